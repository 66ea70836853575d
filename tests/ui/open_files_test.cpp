// SPDX-License-Identifier: GPL-3.0-or-later
// Files named on the window's command line ("Open with", the file managers' "Encrypt with
// Qandor" and "Decrypt with Qandor"): which become the key and the sources, which button Enter
// presses, and the files later starts from the menu hand over.
#include "scripted_prompts.h"
#include "support/test_support.h"
#include "support/waits.h"
#include "ui/path_text.h"
#include "ui/window_arguments.h"

#include <QDir>
#include <QPushButton>

#include <filesystem>
#include <vector>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;

// Checks how a window turns file names from its command line into a chosen key and sources. Each
// test gets a temporary folder of small files, hands names to the form, lets it settle, and then
// compares its name fields, labels and buttons with what was expected. The scripted prompts stand
// in for the dialogs and error boxes and record each one, so a test can also require that none
// opened. Table tests that drive the window call restart() for each row, so no selection or
// recorded call carries over from the row before.
class OpenFiles : public FormTest {
protected:
    OpenFiles()
    {
        fs::create_directory(dir / "a folder.ke\u00FF");
        // The files must exist, because missing names are ignored, but their three bytes play no
        // part: no test here runs a command to its end.
        for (const fs::path& file : {key, otherKey, upperKey, source, other, keyLikeSource}) {
            writeFile(file, {1, 2, 3});
        }
    }

    // A fresh window on fresh scripted prompts, for a table row of its own.
    void restart()
    {
        // The raw pointer is taken before the move, which leaves `scripted` null. Assigning `form`
        // then destroys the previous window, so widget pointers found before a restart must not be
        // used after it.
        auto scripted = std::make_unique<ScriptedPrompts>();
        prompts = scripted.get();
        form = std::make_unique<ui::TForm1>(std::move(scripted));
        form->show();
    }

    // Declared before the paths because members are initialised in declaration order and each path
    // is built from this folder.
    TempDir dir;
    const fs::path key = dir / "office.ke\u00FF";
    const fs::path otherKey = dir / "home.ke\u00FF";
    // U+0178 is the capital of U+00FF and lies outside ASCII and Latin-1, so folding only the
    // ASCII letters would not recognise this extension.
    const fs::path upperKey = dir / "SHOUT.KE\u0178";
    const fs::path source = dir / "r\u00E9sum\u00E9 2024.pdf";
    const fs::path other = dir / "notes.txt";
    // Shares its stem with `key` but ends in a plain y, so it must count as a source.
    const fs::path keyLikeSource = dir / "office.key";
};

// Keeps the order given, which matters because the first key and the first source are the ones the
// form names.
QStringList names(const std::vector<fs::path>& files)
{
    QStringList list;
    for (const fs::path& file : files) {
        list.append(ui::toQString(file));
    }
    return list;
}

TEST_F(OpenFiles, KeyFilesBecomeTheKeyAndOtherFilesTheSource)
{
    // Order decides between several keys: {otherKey, source, key} must give otherKey. Several
    // sources are all kept: {other, source} reads "2 files" while the source name stays that of
    // `other`.
    const struct {
        const char* what;
        QStringList arguments;
        fs::path key;    // empty: none chosen
        fs::path source; // empty: none chosen; the first of a batch
        QString label;   // empty: the source's name, or none chosen
    } table[] = {
        {"a key and a source", names({source, key}), key, source, {}},
        {"a key alone", names({key}), key, {}, {}},
        {"a source alone", names({source}), {}, source, {}},
        {"several sources: a batch", names({other, source}), {}, other, QStringLiteral("2 files")},
        {"several keys: the first", names({otherKey, source, key}), otherKey, source, {}},
        {"the extension in capitals", names({upperKey}), upperKey, {}, {}},
        {"another extension is a source", names({keyLikeSource}), {}, keyLikeSource, {}},
        {"missing names are ignored",
         names({dir / "gone.ke\u00FF", dir / "gone.pdf", key, other}),
         key,
         other,
         {}},
        {"an empty name is ignored", {QString(), ui::toQString(key)}, key, {}, {}},
        {"nothing named", {}, {}, {}, {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        restart();
        form->openFiles(row.arguments);
        settle();

        // A null QString equals an empty one, so this holds for either kind of "none chosen".
        EXPECT_EQ(form->kfname, row.key.empty() ? QString() : ui::toQString(row.key));
        EXPECT_EQ(form->GetKey.fileName(), form->kfname); // proposed by the key dialog next time
        // The key's label drops the extension, so office.keÿ reads "office", while a single
        // source's label below keeps its full file name.
        EXPECT_EQ(text("Label_Key"), row.key.empty() ? QStringLiteral("No Key Selected")
                                                     : ui::toQString(row.key.stem()));
        EXPECT_EQ(form->sfname, row.source.empty() ? QString() : ui::toQString(row.source));
        EXPECT_EQ(form->GetSrc.fileName(), form->sfname);
        const QString label = !row.label.isEmpty() ? row.label
                              : row.source.empty() ? QStringLiteral("No File Selected")
                                                   : ui::toQString(row.source.filename());
        EXPECT_EQ(text("Label_File"), label);
        // Both a key and a source are needed; either one alone leaves the commands disabled.
        EXPECT_EQ(commandsEnabled(), !row.key.empty() && !row.source.empty());
        // Choosing files this way is silent, even in the row where some names do not exist.
        EXPECT_TRUE(prompts->calls.empty());
        EXPECT_TRUE(prompts->boxes.empty());
    }
}

TEST_F(OpenFiles, RelativeNamesCountFromTheWorkingFolder)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(ui::toQString(dir.path())));
    form->openFiles({QStringLiteral("office.ke\u00FF"), QStringLiteral("./notes.txt")});
    settle();
    // The working folder belongs to the whole process, so it is put back before the checks and
    // before the temporary folder goes, but only after the form has had its turn to resolve the
    // names.
    QDir::setCurrent(before);

    EXPECT_EQ(ui::toPath(form->kfname), key);
    // Normalised because the stored name may still hold the "./" it was given with:
    // dir/./notes.txt becomes dir/notes.txt.
    EXPECT_EQ(fs::path(ui::toPath(form->sfname)).lexically_normal(), other);
    // An absolute name keeps its meaning now that the working folder has changed back.
    EXPECT_TRUE(ui::toPath(form->sfname).is_absolute());
    EXPECT_TRUE(commandsEnabled());
}

TEST_F(OpenFiles, AFolderIsASourceAsWhenDropped)
{
    // A folder counts by the files inside it: two here, and three together with `source`.
    fs::create_directory(dir / "photos");
    writeFile(dir / "photos" / "a.jpg", {1});
    writeFile(dir / "photos" / "b.jpg", {2});
    const struct {
        const char* what;
        QStringList arguments;
        QString label;
        bool refused; // an error box says there is nothing to process
    } table[] = {
        {"a folder of two files", names({dir / "photos"}), QStringLiteral("2 files"), false},
        {"a folder and a file", names({dir / "photos", source}), QStringLiteral("3 files"), false},
        {"a folder named like a key is no key", names({dir / "a folder.ke\u00FF"}),
         QStringLiteral("No File Selected"), true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        restart();
        form->openFiles(row.arguments);
        settle();
        EXPECT_EQ(text("Label_File"), row.label);
        EXPECT_EQ(text("Label_Key"), QStringLiteral("No Key Selected"));
        // The folder named like a key is empty, so taken as a source it yields nothing and brings
        // up exactly one error box.
        EXPECT_EQ(prompts->boxes.size(), row.refused ? 1U : 0U);
        EXPECT_TRUE(prompts->calls.empty());
    }
}

TEST_F(OpenFiles, CommandLineOptionsAndFiles)
{
    using core::Direction;
    // An error does not stop the parsing: after "--encrpyt" the name "a" is still collected, and
    // with both directions given the later one, Decrypt, is kept beside the error.
    const struct {
        const char* what;
        QStringList arguments;
        QStringList files;
        std::optional<Direction> direction;
        bool help;
        bool error;
    } table[] = {
        {"files alone", {"a.txt", "b.ke\u00FF"}, {"a.txt", "b.ke\u00FF"}, {}, false, false},
        {"--encrypt", {"--encrypt", "a.txt"}, {"a.txt"}, Direction::Encrypt, false, false},
        {"--decrypt after the files",
         {"a", "b", "--decrypt"},
         {"a", "b"},
         Direction::Decrypt,
         false,
         false},
        {"the same option twice", {"--encrypt", "--encrypt"}, {}, Direction::Encrypt, false, false},
        {"both directions",
         {"--encrypt", "--decrypt", "a"},
         {"a"},
         Direction::Decrypt,
         false,
         true},
        {"-- ends the options", {"--", "--decrypt", "-x"}, {"--decrypt", "-x"}, {}, false, false},
        {"a lone - is a name", {"-"}, {"-"}, {}, false, false},
        {"--help", {"--help"}, {}, {}, true, false},
        {"-h", {"a", "-h"}, {"a"}, {}, true, false},
        {"an unknown option", {"--encrpyt", "a"}, {"a"}, {}, false, true},
        {"a name that looks like an option", {"-three.dat"}, {}, {}, false, true},
        {"nothing", {}, {}, {}, false, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        const ui::WindowArguments parsed = ui::parseWindowArguments(row.arguments);
        EXPECT_EQ(parsed.files, row.files);
        EXPECT_EQ(parsed.direction, row.direction);
        EXPECT_EQ(parsed.help, row.help);
        // Only the presence of an error is fixed, not its wording, which is printed if the check
        // fails.
        EXPECT_EQ(!parsed.error.isEmpty(), row.error) << parsed.error.toStdString();
    }
    EXPECT_TRUE(ui::windowUsage().contains(QStringLiteral("--encrypt")));
}

// The command the menu entry was named after is the default button once a key and the sources
// are chosen: Enter in the password box opens its save dialog, and nothing opens before.
TEST_F(OpenFiles, TheCommandAskedForIsTheDefaultButton)
{
    using core::Direction;
    const struct {
        const char* what;
        std::optional<Direction> asked;
        bool keyGiven;        // else chosen afterwards with the key icon
        const char* proposal; // what Enter's save dialog proposes; empty: no dialog
    } table[] = {
        {"encrypt, key and file from the menu", Direction::Encrypt, true, "E_notes.txt"},
        {"decrypt, key and file from the menu", Direction::Decrypt, true, "D_notes.txt"},
        {"encrypt, key chosen afterwards", Direction::Encrypt, false, "E_notes.txt"},
        {"decrypt, key chosen afterwards", Direction::Decrypt, false, "D_notes.txt"},
        {"plain Open with: no default button", std::nullopt, true, ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        restart();
        // Looked up after restart(), since the buttons of the previous window are gone.
        auto* encrypt = find<QPushButton>("Enc_Btn");
        auto* decrypt = find<QPushButton>("Dec_Btn");
        form->openFiles(row.keyGiven ? names({other, key}) : names({other}), row.asked);
        settle();
        EXPECT_TRUE(prompts->calls.empty()) << "a dialog opened by itself";
        if (!row.keyGiven) {
            // The command asked for has to be remembered until the key arrives, without making
            // either button the default in the meantime.
            EXPECT_FALSE(encrypt->isDefault() || decrypt->isDefault()) << "before the key";
            // Queued before the click, because the key dialog takes its answer while the click is
            // being handled.
            prompts->answers.push_back(ui::toQString(key));
            form->Key_iconClick();
        }
        EXPECT_TRUE(commandsEnabled());
        // An empty optional equals no Direction, so the row without a command expects neither
        // button to be the default.
        EXPECT_EQ(encrypt->isDefault(), row.asked == Direction::Encrypt);
        EXPECT_EQ(decrypt->isDefault(), row.asked == Direction::Decrypt);

        // Counted after the key has been chosen, so a call recorded for the key dialog is not
        // mistaken for the save dialog.
        const std::size_t before = prompts->calls.size();
        if (*row.proposal != '\0') {
            prompts->answers.push_back(std::nullopt); // cancels the save dialog
        }
        // Return goes to the password box, not to a button, so only a default button can answer
        // it.
        QTest::keyClick(find<QLineEdit>("Password"), Qt::Key_Return);
        if (*row.proposal == '\0') {
            EXPECT_EQ(prompts->calls.size(), before);
            continue;
        }
        // Must stop the test on failure, as back() on an empty list would be undefined.
        ASSERT_EQ(prompts->calls.size(), before + 1);
        EXPECT_EQ(prompts->calls.back().dialog, &form->SaveFile);
        EXPECT_EQ(prompts->calls.back().fileName, QString::fromUtf8(row.proposal));
        EXPECT_FALSE(fs::exists(dir / row.proposal));
        EXPECT_TRUE(prompts->boxes.empty());
    }
}

// Explorer starts the program once per selected file: the later starts hand their files to the
// window the first one opened, while nobody has touched it.
TEST_F(OpenFiles, LaterStartsFromTheMenuJoinAnUntouchedWindow)
{
    using core::Direction;
    // qWaitFor keeps processing events while it polls, so the window can go on working until the
    // condition holds or the limit passes.
    const auto wait = [](const std::function<bool()>& done) {
        return QTest::qWaitFor(done, static_cast<int>(scaled(kWaitLimit).count()));
    };
    const struct {
        const char* what;
        std::optional<Direction> opened; // how the window was opened
        Direction offered;
        bool touch; // the user typed in the password box first
        bool taken;
    } table[] = {
        {"the same command", Direction::Encrypt, Direction::Encrypt, false, true},
        {"the same command, decrypting", Direction::Decrypt, Direction::Decrypt, false, true},
        {"the other command", Direction::Encrypt, Direction::Decrypt, false, false},
        {"a window the user has typed in", Direction::Encrypt, Direction::Encrypt, true, false},
        {"a window opened without a command", std::nullopt, Direction::Encrypt, false, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        restart();
        form->openFiles(names({source}), row.opened);
        settle();
        if (row.touch) {
            // Two typed letters are enough to count as touched, and the files are then refused
            // although the command matches.
            QTest::keyClicks(find<QLineEdit>("Password"), QStringLiteral("pw"));
        }
        // The two calls act as two later starts. The second must get the same answer as the first,
        // so taking files does not itself count as touching the window.
        EXPECT_EQ(form->takeMenuFiles(row.offered, names({other})), row.taken);
        EXPECT_EQ(form->takeMenuFiles(row.offered, names({key})), row.taken);
        // When taken, `other` joins `source` to make two files and the key adds nothing to the
        // count. When refused, the label still names `source` alone.
        const QString label =
            row.taken ? QStringLiteral("2 files") : ui::toQString(source.filename());
        // Polled, so the label need not be up to date at the moment takeMenuFiles returns.
        EXPECT_TRUE(wait([&] { return text("Label_File") == label; }))
            << text("Label_File").toStdString();
        EXPECT_EQ(form->kfname, row.taken ? ui::toQString(key) : QString());
        EXPECT_TRUE(prompts->calls.empty());
        EXPECT_TRUE(prompts->boxes.empty());
    }
}

} // namespace
} // namespace qandor::test
