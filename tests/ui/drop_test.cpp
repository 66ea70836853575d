// SPDX-License-Identifier: GPL-3.0-or-later
// Files dragged onto the window: which drags are taken, and that a drop selects as the dialogs do.
#include "scripted_prompts.h"
#include "steered_pacing.h"
#include "support/log_hooks.h"
#include "support/test_support.h"
#include "ui/path_text.h"

#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace qandor::test {
namespace {

// What happened to one drag, delivered as Qt delivers it.
struct Drag {
    QWidget* target = nullptr; // the control that got it; null when none takes drops there
    bool entered = false;      // the drag was accepted on entering, so the cursor allows a drop
    bool dropped = false;      // the drop was accepted
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags `data` to `at` in the window's coordinates and drops it there. Qt hands drag events to the
// control under the cursor or, when that one takes no drops, to its nearest parent that does. The
// drop is sent even when the drag was refused, to show that it still changes nothing.
Drag dragAndDrop(QWidget* window, QPoint at, const QMimeData& data,
                 Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
{
    Drag drag;
    QWidget* target = window->childAt(at);
    if (target == nullptr) {
        target = window;
    }
    while (target != window && !target->acceptDrops()) {
        target = target->parentWidget();
    }
    if (!target->acceptDrops()) {
        return drag;
    }
    drag.target = target;
    const QPointF local = target->mapFrom(window, QPointF(at));
    QDragEnterEvent enter(local.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    drag.entered = enter.isAccepted();
    // Qt follows every enter with a move that starts from the enter's answer.
    QDragMoveEvent move(local.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(enter.dropAction());
    move.setAccepted(enter.isAccepted());
    QApplication::sendEvent(target, &move);
    drag.entered = drag.entered && move.isAccepted();

    QDropEvent drop(local, offered, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    drag.dropped = drop.isAccepted();
    drag.action = drop.dropAction();
    // What a drop chose is looked at on the worker.
    if (const auto* form = qobject_cast<const ui::TForm1*>(window)) {
        settleWindow(*form);
    }
    return drag;
}

std::unique_ptr<QMimeData> urls(const QList<QUrl>& list)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(list);
    return data;
}

QUrl fileUrl(const std::filesystem::path& name)
{
    return QUrl::fromLocalFile(ui::toQString(name));
}

class Drop : public FormTest {
protected:
    Drop()
    {
        writeFile(key, randomKeyFile(1));
        writeFile(source, randomBytes(100, 2));
        writeFile(other, randomBytes(10, 3));
    }
    Drop(const Drop&) = delete;
    Drop& operator=(const Drop&) = delete;

    // A fresh window on fresh scripted prompts, for a table row of its own.
    void restart()
    {
        auto scripted = std::make_unique<ScriptedPrompts>();
        prompts = scripted.get();
        form = std::make_unique<ui::TForm1>(std::move(scripted));
        form->show();
    }

    QPoint centreOf(const char* name) const { return find(name)->geometry().center(); }

    // Drops `file` at the centre of the named control (or the window's own background).
    Drag dropAt(const char* name, const std::filesystem::path& file) const
    {
        const QPoint at = name == nullptr ? background : centreOf(name);
        return dragAndDrop(form.get(), at, *urls({fileUrl(file)}));
    }

    // A point of the window where no control lies.
    const QPoint background{300, 5};

    TempDir dir;
    const std::filesystem::path key = dir / "office.ke\u00FF";
    const std::filesystem::path source = dir / "report.pdf";
    const std::filesystem::path other = dir / "notes.txt";
};

TEST_F(Drop, AFileOnTheKeyIconOrLabelBecomesTheKey)
{
    for (const char* on : {"Key_icon", "Label_Key"}) {
        SCOPED_TRACE(on);
        restart();
        const Drag drag = dropAt(on, key);
        EXPECT_EQ(drag.target, find(on));
        EXPECT_TRUE(drag.entered);
        EXPECT_TRUE(drag.dropped);

        const QString name = ui::toQString(key);
        EXPECT_EQ(form->kfname, name);
        EXPECT_EQ(form->GetKey.fileName(), name); // proposed by the key dialog next time
        EXPECT_EQ(text("Label_Key"), QStringLiteral("office"));
        EXPECT_EQ(rightEdge("Label_Key"), ui::kSelectionLabelRight);
        EXPECT_TRUE(form->sfname.isEmpty());
        EXPECT_EQ(text("Label_File"), QStringLiteral("No File Selected"));
        EXPECT_FALSE(commandsEnabled());
    }
}

TEST_F(Drop, AFileAnywhereElseBecomesTheSource)
{
    find<QLineEdit>("Password")->setText(QStringLiteral("typed"));
    const char* places[] = {"Logo",     "File_icon", "Label_File", "Password_icon", "Password",
                            "Optional", "LOL",       "Enc_Btn",    "Dec_Btn",       nullptr};
    int round = 0;
    for (const char* on : places) {
        SCOPED_TRACE(on == nullptr ? "window" : on);
        const auto file = dir / ("source " + std::to_string(++round) + ".dat");
        writeFile(file, randomBytes(5, 4));
        const Drag drag = dropAt(on, file);
        EXPECT_EQ(drag.target, form.get());
        EXPECT_TRUE(drag.entered);
        EXPECT_TRUE(drag.dropped);

        const QString name = ui::toQString(file);
        EXPECT_EQ(form->sfname, name);
        EXPECT_EQ(form->GetSrc.fileName(), name);
        EXPECT_EQ(text("Label_File"), QString::fromStdString(file.filename().string()));
        EXPECT_EQ(rightEdge("Label_File"), ui::kSelectionLabelRight);
        EXPECT_TRUE(form->kfname.isEmpty());
        EXPECT_EQ(text("Password"), QStringLiteral("typed")); // no path lands in the password
    }
    EXPECT_TRUE(prompts->calls.empty());
    EXPECT_TRUE(prompts->boxes.empty());

    // The source dialog then proposes the dropped name, as after choosing it there.
    choose("File_icon", std::nullopt);
    EXPECT_EQ(prompts->calls.back().fileName, form->sfname);
    EXPECT_EQ(text("Label_File"), QStringLiteral("source 10.dat"));
}

TEST_F(Drop, TheEnablingRuleAppliesAfterDrops)
{
    const struct {
        const char* name;
        bool keyByDrop;
        bool sourceByDrop;
        bool keyFirst;
    } table[] = {
        {"both dropped, key first", true, true, true},
        {"both dropped, source first", true, true, false},
        {"key chosen, source dropped", false, true, true},
        {"source chosen, key dropped", true, false, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        restart();
        const std::function<void()> pickKey = [&] {
            if (row.keyByDrop) {
                dropAt("Key_icon", key);
            } else {
                choose("Key_icon", ui::toQString(key));
            }
        };
        const std::function<void()> pickSource = [&] {
            if (row.sourceByDrop) {
                dropAt(nullptr, source);
            } else {
                choose("File_icon", ui::toQString(source));
            }
        };
        (row.keyFirst ? pickKey : pickSource)();
        EXPECT_FALSE(enabled("Enc_Btn"));
        EXPECT_FALSE(enabled("Dec_Btn"));
        (row.keyFirst ? pickSource : pickKey)();
        EXPECT_TRUE(enabled("Enc_Btn"));
        EXPECT_TRUE(enabled("Dec_Btn"));
        EXPECT_EQ(form->kfname, ui::toQString(key));
        EXPECT_EQ(form->sfname, ui::toQString(source));
    }
}

TEST_F(Drop, RefusedDragsChangeNothing)
{
    const auto folder = dir / "folder";
    std::filesystem::create_directory(folder);

    auto textOnly = std::make_unique<QMimeData>();
    textOnly->setText(ui::toQString(source));
    const struct {
        const char* name;
        std::unique_ptr<QMimeData> data;
        Qt::DropActions offered;
        bool sourcesTake = false;
    } table[] = {
        // What a key cannot be, but the sources can (taken elsewhere on the window: see below).
        // A drag is judged by its addresses alone: a folder or a name that is gone is taken, and
        // the work that follows says what is wrong with it (see below).
        {"two files", urls({fileUrl(source), fileUrl(other)}), Qt::CopyAction, true},
        {"the same file twice", urls({fileUrl(source), fileUrl(source)}), Qt::CopyAction, true},
        {"a file and a folder", urls({fileUrl(source), fileUrl(folder)}), Qt::CopyAction, true},
        {"a web address", urls({QUrl(QStringLiteral("https://example.com/report.pdf"))}),
         Qt::CopyAction},
        {"a file on another machine",
         urls({QUrl(QStringLiteral("file://fileserver") + ui::toQString(source))}), Qt::CopyAction},
        {"no address at all", urls({}), Qt::CopyAction},
        {"a file name as text", std::move(textOnly), Qt::CopyAction},
        // Answering "move" would let the drag's source delete its file.
        {"a file that may only be moved", urls({fileUrl(source)}), Qt::MoveAction},
    };

    choose("Key_icon", QStringLiteral("/keys/chosen.ke\u00FF"));
    find<QLineEdit>("Password")->setText(QStringLiteral("typed"));
    // Everything a drop could change, as one line that reads well in a failure.
    const auto before = [this] {
        return QStringList{
            form->kfname,      form->sfname,       form->GetKey.fileName(), form->GetSrc.fileName(),
            text("Label_Key"), text("Label_File"), text("Password")}
            .join(QStringLiteral(" | "))
            .toStdString();
    };
    const std::string state = before();
    for (const auto& row : table) {
        for (const char* on : {"Key_icon", "Label_Key", "Password", "Logo"}) {
            if (row.sourcesTake && (on == std::string("Password") || on == std::string("Logo"))) {
                continue;
            }
            SCOPED_TRACE(std::string(row.name) + " on " + on);
            const Drag drag = dragAndDrop(form.get(), centreOf(on), *row.data, row.offered);
            EXPECT_NE(drag.target, nullptr);
            EXPECT_FALSE(drag.entered);
            EXPECT_FALSE(drag.dropped);
            EXPECT_EQ(before(), state);
            EXPECT_FALSE(commandsEnabled());
        }
    }
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_EQ(prompts->calls.size(), 1U);
}

// Several files, or a folder, dropped anywhere but on the key become the sources: a batch, or the
// one file they stand for, selected exactly as the source dialog selects it.
TEST_F(Drop, SeveralFilesOrAFolderDroppedElsewhereBecomeTheSources)
{
    const auto folder = dir / "folder";
    std::filesystem::create_directories(folder / "sub");
    writeFile(folder / "sub" / "deep.txt", randomBytes(5, 4));
    const auto lone = dir / "lone";
    std::filesystem::create_directory(lone);
    writeFile(lone / "only.txt", randomBytes(5, 5));
    const struct {
        const char* name;
        QList<QUrl> dropped;
        QString label;
        QString sfname;
        QString tip;
    } table[] = {
        {"two files",
         {fileUrl(source), fileUrl(other)},
         QStringLiteral("2 files"),
         ui::toQString(source),
         QStringLiteral("report.pdf\nnotes.txt")},
        {"a file and a folder",
         {fileUrl(other), fileUrl(folder)},
         QStringLiteral("2 files"),
         ui::toQString(other),
         QStringLiteral("notes.txt\nsub/deep.txt")},
        {"the same file twice is one file",
         {fileUrl(source), fileUrl(source)},
         QStringLiteral("report.pdf"),
         ui::toQString(source),
         QString()},
        {"a folder holding one file is that file",
         {fileUrl(lone)},
         QStringLiteral("only.txt"),
         ui::toQString(lone / "only.txt"),
         QString()},
    };
    for (const auto& row : table) {
        for (const char* on : {"Password", "Logo"}) {
            SCOPED_TRACE(std::string(row.name) + " on " + on);
            restart();
            const Drag drag = dragAndDrop(form.get(), centreOf(on), *urls(row.dropped));
            EXPECT_TRUE(drag.entered);
            EXPECT_TRUE(drag.dropped);
            EXPECT_EQ(text("Label_File"), row.label);
            EXPECT_EQ(find("Label_File")->toolTip(), row.tip);
            EXPECT_EQ(form->sfname, row.sfname);
            EXPECT_EQ(form->GetSrc.fileName(), row.sfname);
            EXPECT_EQ(form->batchSources().size(), row.tip.isEmpty() ? 0U : 2U);
            EXPECT_TRUE(form->kfname.isEmpty());
        }
    }
    // A folder with no file in it selects nothing and says so.
    restart();
    std::filesystem::create_directory(dir / "empty");
    EXPECT_TRUE(dragAndDrop(form.get(), background, *urls({fileUrl(dir / "empty")})).dropped);
    EXPECT_EQ(text("Label_File"), QStringLiteral("No File Selected"));
    ASSERT_EQ(prompts->boxes.size(), 1U);
    EXPECT_EQ(prompts->boxes[0].text,
              QStringLiteral("There is no file to process in what was chosen."));
}

// A drag is judged by its addresses alone, never by looking at the disk on the window's thread:
// a name that is gone (or a folder, on the key) is taken, and the work that follows on the worker
// says what is wrong with it. The window's selection stays as it was.
TEST_F(Drop, ADragIsJudgedByItsAddressAndTheWorkerReportsWhatIsGone)
{
    const auto missing = dir / "missing.pdf";
    const auto folder = dir / "folder";
    std::filesystem::create_directory(folder);
    const auto linkToFolder = dir / "link to folder";
    std::filesystem::create_directory_symlink(folder, linkToFolder);

    // Dropped where the sources go: the listing, held on the worker, finds it gone.
    choose("File_icon", ui::toQString(source));
    std::mutex mutex;
    std::vector<std::thread::id> listedOn;
    test::setWorkHook([&](std::uint64_t, std::uint64_t, const std::atomic<bool>&) {
        const std::lock_guard lock(mutex);
        listedOn.push_back(std::this_thread::get_id());
    });
    for (const char* on : {"Password", "Logo"}) {
        SCOPED_TRACE(on);
        prompts->boxes.clear();
        const Drag drag = dragAndDrop(form.get(), centreOf(on), *urls({fileUrl(missing)}));
        EXPECT_TRUE(drag.entered);
        EXPECT_TRUE(drag.dropped);
        EXPECT_EQ(form->sfname, ui::toQString(source));
        EXPECT_EQ(text("Label_File"), QStringLiteral("report.pdf"));
        ASSERT_EQ(prompts->boxes.size(), 1U);
        EXPECT_EQ(prompts->boxes[0].text,
                  ui::toQString(missing) + QStringLiteral(": File not found."));
    }
    // With a file that is there, the rest is chosen and the gone one still said.
    prompts->boxes.clear();
    EXPECT_TRUE(
        dragAndDrop(form.get(), background, *urls({fileUrl(other), fileUrl(missing), fileUrl(key)}))
            .dropped);
    EXPECT_EQ(text("Label_File"), QStringLiteral("2 files"));
    ASSERT_EQ(prompts->boxes.size(), 1U);
    EXPECT_EQ(prompts->boxes[0].text, ui::toQString(missing) + QStringLiteral(": File not found."));
    test::setWorkHook({});
    {
        const std::lock_guard lock(mutex);
        ASSERT_EQ(listedOn.size(), 3U);
        for (const std::thread::id id : listedOn) {
            EXPECT_NE(id, std::this_thread::get_id());
        }
    }

    // On the key: the name is the key; the command reads the key file on the worker and says.
    const LogHooks logHooks(dir / "qandor",
                            std::chrono::sys_days{std::chrono::year{2024} / 3 / 14});
    const struct {
        const char* what;
        std::filesystem::path dropped;
        QString label;
        QString error;
    } table[] = {
        {"a file that does not exist", missing, QStringLiteral("missing"),
         QStringLiteral("File not found.")},
        {"a folder", folder, QStringLiteral("folder"), QStringLiteral("File access denied.")},
        {"a link to a folder", linkToFolder, QStringLiteral("link to folder"),
         QStringLiteral("File access denied.")},
    };
    for (const auto& row : table) {
        for (const char* on : {"Key_icon", "Label_Key"}) {
            SCOPED_TRACE(std::string(row.what) + " on " + on);
            restart();
            choose("File_icon", ui::toQString(source));
            const Drag drag = dropAt(on, row.dropped);
            EXPECT_TRUE(drag.entered);
            EXPECT_TRUE(drag.dropped);
            EXPECT_EQ(form->kfname, ui::toQString(row.dropped));
            EXPECT_EQ(text("Label_Key"), row.label);
            EXPECT_TRUE(prompts->boxes.empty());
            choose("Enc_Btn", ui::toQString(dir / "E_report.pdf"));
            ASSERT_EQ(prompts->boxes.size(), 1U);
            EXPECT_EQ(prompts->boxes[0].text, row.error);
            EXPECT_FALSE(std::filesystem::exists(dir / "E_report.pdf"));
        }
    }
}

// A drop during a dialog (the save dialog of a command, say) would change the source under a
// command that has already proposed its destination from the old one.
TEST_F(Drop, NothingIsTakenWhileAModalWindowIsOpen)
{
    auto dialog = std::make_unique<QDialog>(form.get());
    dialog->setModal(true);
    dialog->show();
    ASSERT_EQ(QApplication::activeModalWidget(), dialog.get());
    for (const char* on : {"Key_icon", "Logo"}) {
        SCOPED_TRACE(on);
        const Drag drag = dropAt(on, source);
        EXPECT_FALSE(drag.entered);
        EXPECT_FALSE(drag.dropped);
    }
    EXPECT_TRUE(form->kfname.isEmpty());
    EXPECT_TRUE(form->sfname.isEmpty());

    dialog.reset();
    EXPECT_TRUE(dropAt("Logo", source).dropped);
    EXPECT_EQ(form->sfname, ui::toQString(source));
}

// The window only reads the dropped file's name, so it never answers "move".
TEST_F(Drop, ADropIsACopyOrALinkNeverAMove)
{
    const struct {
        Qt::DropActions offered;
        Qt::DropAction answer;
    } table[] = {
        {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction},
        {Qt::MoveAction | Qt::CopyAction, Qt::CopyAction},
        {Qt::MoveAction | Qt::LinkAction, Qt::LinkAction},
        {Qt::LinkAction, Qt::LinkAction},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.offered.toInt());
        for (const char* on : {"Key_icon", "Logo"}) {
            const Drag drag =
                dragAndDrop(form.get(), centreOf(on), *urls({fileUrl(source)}), row.offered);
            EXPECT_TRUE(drag.dropped) << on;
            EXPECT_EQ(drag.action, row.answer) << on;
        }
    }
}

// A command after drops reads, writes and logs exactly what it does after the same choices made
// in the dialogs: the log records the names the dialogs remember, which a drop sets too.
TEST_F(Drop, ACommandAfterDropsMatchesOneAfterDialogChoices)
{
    const LogHooks logHooks(dir / "qandor",
                            std::chrono::sys_days{std::chrono::year{2024} / 3 / 14});
    const auto logName = dir / "qandor.LOG";
    struct Outcome {
        QString proposed;
        Bytes written;
        Bytes logged;
        QString password;
    };
    // Selects the key and the source one way or the other, then runs the command into `out`.
    const auto runAfter = [&](bool drops, const char* button, const std::filesystem::path& out) {
        restart();
        if (drops) {
            EXPECT_TRUE(dropAt("Label_Key", key).dropped);
            EXPECT_TRUE(dropAt("Password", source).dropped);
        } else {
            choose("Key_icon", ui::toQString(key));
            choose("File_icon", ui::toQString(source));
        }
        find<QLineEdit>("Password")->setText(QStringLiteral("same password"));
        std::filesystem::remove(logName);
        choose(button, ui::toQString(out));
        EXPECT_TRUE(prompts->boxes.empty());
        return Outcome{prompts->calls.back().fileName, readFile(out), readFile(logName),
                       text("Password")};
    };
    for (const char* button : {"Enc_Btn", "Dec_Btn"}) {
        SCOPED_TRACE(button);
        const auto out = dir / "out.bin";
        const Outcome chosen = runAfter(false, button, out);
        std::filesystem::remove(out);
        const Outcome dropped = runAfter(true, button, out);
        EXPECT_EQ(dropped.proposed, chosen.proposed);
        EXPECT_EQ(dropped.written, chosen.written);
        EXPECT_EQ(dropped.logged, chosen.logged);
        EXPECT_EQ(dropped.password, QStringLiteral("same password"));
        EXPECT_EQ(dropped.written.size(), readFile(source).size());
        std::filesystem::remove(out);
    }
    // The entry names what was dropped.
    const Bytes logged = readFile(logName);
    const std::string entry(logged.begin(), logged.end());
    EXPECT_NE(entry.find("Using Key | office.ke\u00FF"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Input File | " + source.string()), std::string::npos) << entry;
}

TEST_F(Drop, ThePasswordBoxTakesNoDrops)
{
    auto* password = find<QLineEdit>("Password");
    EXPECT_FALSE(password->acceptDrops());
    // A file manager offers the path as text too; none of it reaches the password.
    auto data = urls({fileUrl(source)});
    data->setText(ui::toQString(source));
    const Drag drag = dragAndDrop(form.get(), centreOf("Password"), *data);
    EXPECT_EQ(drag.target, form.get());
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(form->sfname, ui::toQString(source));
}

} // namespace
} // namespace qandor::test
