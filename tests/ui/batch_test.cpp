// SPDX-License-Identifier: GPL-3.0-or-later
// Several sources in the window: the selection's label, one folder dialog, one question on
// existing outputs, one progress window with Cancel, one box for every failure, and each output
// and log entry as a single-file command makes them.
#include "command/batch.h"
#include "command_fixture.h"
#include "core/errors/errors.h"
#include "steered_pacing.h"
#include "support/waits.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qandor::test {
namespace {

class Batch : public Command {
protected:
    Batch()
    {
        fs::create_directories(docs / "sub" / "deeper");
        for (const auto& [name, size] : files) {
            writeFile(docs / name, randomBytes(size, size + 3));
        }
    }

    // Clicks a command button, answering its folder dialog (nullopt: cancel).
    void runBatch(const char* button, const std::optional<fs::path>& folder)
    {
        prompts->folders.push_back(folder ? std::optional(q(*folder)) : std::nullopt);
        click(button);
        EXPECT_TRUE(prompts->folders.empty()) << button << " opened no folder dialog";
    }

    std::string entries(const std::string& polarity, const fs::path& into,
                        const std::string& prefix, const std::string& passwordPart) const
    {
        std::string text;
        for (const auto& [name, size] : files) {
            text += (text.empty() ? "" : kStars + "\r\n") + entry("office.ke\u00FF", docs / name,
                                                                  into / withPrefix(prefix, name),
                                                                  polarity, passwordPart);
        }
        return text;
    }

    const fs::path docs = dir / "my docs";
    const fs::path out = dir / "out";
    // Mixed sizes in nested folders; names with spaces, non-ASCII letters and a leading dash.
    const std::vector<std::pair<std::string, std::size_t>> files{
        {"empty", 0},
        {"one byte", 1},
        {"sub/-dash \u00E9t\u00E9.txt", 70000},
        {"sub/deeper/big.bin", 3 * kMiB + 5},
    };
};

TEST_F(Batch, AFolderRoundTripsFileByFileAsSingleCommandsDo)
{
    choose("Key_icon", q(key));
    form->selectSources({q(docs)});
    settle();
    EXPECT_EQ(text("Label_File"), QStringLiteral("4 files"));
    EXPECT_EQ(find("Label_File")->toolTip(),
              QStringLiteral("empty\none byte\nsub/-dash \u00E9t\u00E9.txt\nsub/deeper/big.bin"));
    EXPECT_EQ(find("Label_File")->accessibleDescription(),
              QStringLiteral(
                  "4 files: empty, one byte, sub/-dash \u00E9t\u00E9.txt, sub/deeper/big.bin"));
    EXPECT_EQ(find("Label_File")->geometry().right() + 1, ui::kSelectionLabelRight);
    EXPECT_TRUE(commandsEnabled());
    form->Password->setText(QStringLiteral("p\u00E4ss"));

    runBatch("Enc_Btn", out);
    ASSERT_EQ(prompts->folderCalls.size(), 1U);
    EXPECT_EQ(prompts->folderCalls[0].proposed, q(docs)); // the first source's folder
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_TRUE(prompts->existingQuestions.empty());
    for (const auto& [name, size] : files) {
        SCOPED_TRACE(name);
        fs::create_directories(dir / "single");
        EXPECT_EQ(readFile(out / withPrefix("E_", name)),
                  runOnFiles(dir / "single", core::Direction::Encrypt, keyBytes, u"p\u00E4ss",
                             readFile(docs / name)));
    }
    EXPECT_EQ(logText(), entries("Encrypt", out, "E_", "Password Used"));
    expectWiped();

    // Back again: the encrypted folder, decrypted into another.
    fs::remove(logName);
    form->selectSources({q(out)});
    settle();
    runBatch("Dec_Btn", dir / "back");
    EXPECT_EQ(prompts->folderCalls.back().proposed, q(out));
    for (const auto& [name, size] : files) {
        EXPECT_EQ(readFile(dir / "back" / withPrefix("D_E_", name)), readFile(docs / name)) << name;
    }
    EXPECT_TRUE(prompts->boxes.empty());
    expectWiped();

    // A cancelled folder dialog does nothing at all.
    fs::remove_all(dir / "back");
    fs::remove(logName);
    runBatch("Dec_Btn", std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "back"));
    EXPECT_EQ(logText(), "");
}

// Every file access of a command (the log's name, the key, planning, the entry, the routine) is
// the worker's: the entry's clock is read on the thread that writes the entry.
TEST_F(Batch, OneFileAndABatchDoTheirFileWorkOffTheWindowsThread)
{
    std::mutex mutex;
    std::vector<std::thread::id> entryThreads;
    log::setClock([&] {
        const std::lock_guard lock(mutex);
        entryThreads.push_back(std::this_thread::get_id());
        return kEntryTime;
    });
    select(key, source);
    run("Enc_Btn", dir / "E_report.pdf");
    choose("Key_icon", q(key));
    form->selectSources({q(docs)});
    settle();
    runBatch("Enc_Btn", out);
    EXPECT_TRUE(prompts->boxes.empty());
    const std::lock_guard lock(mutex);
    EXPECT_FALSE(entryThreads.empty());
    for (const std::thread::id id : entryThreads) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

// A rerun into an output folder inside the chosen folder neither takes that folder's files as
// sources (E_E_...) nor fails them: they are the outputs it refreshes.
TEST_F(Batch, AnOutputFolderInsideTheChosenFolderIsNoSourceOnARerun)
{
    const fs::path inside = docs / "encrypted";
    choose("Key_icon", q(key));
    form->selectSources({q(docs)});
    settle();
    runBatch("Enc_Btn", inside);
    const std::vector<std::string> first = tree(inside);
    ASSERT_EQ(first.size(), files.size());

    writeFile(docs / "one byte", {0x7A});
    form->selectSources({q(docs)});
    settle();
    prompts->existingAnswers.push_back(ui::ExistingAnswer::Replace);
    runBatch("Enc_Btn", inside);
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_EQ(tree(inside), first);
    fs::create_directories(dir / "single");
    EXPECT_EQ(readFile(inside / "E_one byte"),
              runOnFiles(dir / "single", core::Direction::Encrypt, keyBytes, u"", Bytes{0x7A}));
}

TEST_F(Batch, SeveralFilesChosenInTheDialogAreOneBatchAndOneFileIsAsBefore)
{
    choose("Key_icon", q(key));
    choose("File_icon", QStringList{q(source), q(docs / "one byte")});
    EXPECT_EQ(text("Label_File"), QStringLiteral("2 files"));
    EXPECT_EQ(form->sfname, q(source));
    // A cancelled dialog keeps the batch.
    choose("File_icon", std::nullopt);
    EXPECT_EQ(text("Label_File"), QStringLiteral("2 files"));
    runBatch("Enc_Btn", out);
    EXPECT_EQ(tree(out), (std::vector<std::string>{"E_one byte", "E_report.pdf"}));

    // One file chosen again: the label, tooltip and command are a single file's.
    choose("File_icon", QStringList{q(source)});
    EXPECT_EQ(text("Label_File"), QStringLiteral("report.pdf"));
    EXPECT_EQ(find("Label_File")->toolTip(), QString());
    EXPECT_TRUE(form->batchSources().empty());
    run("Enc_Btn", dir / "single.bin");
    EXPECT_EQ(proposed(), QStringLiteral("E_report.pdf"));
    EXPECT_EQ(readFile(dir / "single.bin"), readFile(out / "E_report.pdf"));
}

TEST_F(Batch, ExistingOutputsAreReplacedSkippedOrEverythingCancelledAsAnswered)
{
    const Bytes old(7, 0x42);
    const struct {
        const char* what;
        ui::ExistingAnswer answer;
        std::vector<std::string> written; // outputs the run writes
    } table[] = {
        {"replace",
         ui::ExistingAnswer::Replace,
         {"E_empty", "E_one byte", "sub/E_-dash \u00E9t\u00E9.txt", "sub/deeper/E_big.bin"}},
        {"skip", ui::ExistingAnswer::Skip, {"E_one byte", "sub/deeper/E_big.bin"}},
        {"cancel", ui::ExistingAnswer::Cancel, {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        fs::remove_all(out);
        fs::remove(logName);
        fs::create_directories(out / "sub");
        writeFile(out / "E_empty", old);
        writeFile(out / "sub/E_-dash \u00E9t\u00E9.txt", old);
        select(key, source);
        form->selectSources({q(docs)});
        settle();
        prompts->existingAnswers.push_back(row.answer);
        runBatch("Enc_Btn", out);
        ASSERT_FALSE(prompts->existingQuestions.empty());
        EXPECT_EQ(prompts->existingQuestions.back(),
                  (QStringList{QStringLiteral("E_empty"),
                               QStringLiteral("sub/E_-dash \u00E9t\u00E9.txt")}));
        EXPECT_TRUE(prompts->boxes.empty());
        std::string expectedLog;
        for (const auto& [name, size] : files) {
            const fs::path output = withPrefix("E_", name);
            const bool written = std::find(row.written.begin(), row.written.end(),
                                           output.string()) != row.written.end();
            if (written) {
                EXPECT_EQ(readFile(out / output),
                          referenceEncrypt(keyringOf(keyBytes, core::Direction::Encrypt), u"",
                                           readFile(docs / name)))
                    << name;
                expectedLog +=
                    (expectedLog.empty() ? "" : kStars + "\r\n") +
                    entry("office.ke\u00FF", docs / name, out / output, "Encrypt", "No Password");
            } else if (fs::exists(out / output)) {
                EXPECT_EQ(readFile(out / output), old) << name;
            }
        }
        // Cancel: nothing written, nothing logged.
        EXPECT_EQ(logText(), expectedLog);
    }
}

TEST_F(Batch, AFailingSourceFailsAloneAndEveryFailureIsInOneBox)
{
    // Root reads any file whatever its mode, so these sources fail otherwise: one gone since it
    // was chosen, one whose full name is past the length rule (the command-line tests and the
    // command path's own check an unreadable one as an unprivileged user).
    writeFile(dir / "gone", {1});
    const fs::path deep = dir / std::string(200, 'd');
    fs::create_directory(deep);
    const fs::path tooLong = deep / std::string(100, 'n');
    writeFile(tooLong, {2});
    choose("Key_icon", q(key));
    choose("File_icon", QStringList{q(source), q(dir / "gone"), q(tooLong), q(docs / "one byte")});
    fs::remove(dir / "gone");
    runBatch("Dec_Btn", out);
    EXPECT_EQ(tree(out), (std::vector<std::string>{"D_one byte", "D_report.pdf"}));
    EXPECT_EQ(boxTexts(),
              std::vector<QString>{QStringLiteral("2 files could not be decrypted:\n\n") +
                                   q(dir / "gone") + QStringLiteral(": File not found.\n") +
                                   q(tooLong) + QStringLiteral(": Invalid filename.")});
    // Every file was begun, so every one has its entry.
    const std::string log = logText();
    for (const std::string name : {"report.pdf", "gone", "one byte"}) {
        EXPECT_NE(log.find("Output File | " + (out / ("D_" + name)).string() + "\r\n"),
                  std::string::npos)
            << name;
    }
    expectWiped();
}

TEST_F(Batch, AnOutputThatIsTheKeyOrTheLogIsRefusedForThatFileOnly)
{
    writeFile(logName, {});
    fs::create_symlink(logName, dir / "E_report.pdf");
    fs::create_symlink(key, dir / "E_one byte");
    choose("Key_icon", q(key));
    choose("File_icon", QStringList{q(source), q(docs / "one byte"), q(docs / "empty")});
    runBatch("Enc_Btn", dir.path());
    // Refused outputs are not asked about, though they exist.
    EXPECT_TRUE(prompts->existingQuestions.empty());
    EXPECT_EQ(boxTexts(),
              std::vector<QString>{
                  QStringLiteral("2 files could not be encrypted:\n\n") + q(source) +
                  QStringLiteral(": The destination is the log file.\n") + q(docs / "one byte") +
                  QStringLiteral(": The destination is the key file.")});
    EXPECT_EQ(readFile(key), keyBytes);
    // The log existed (empty), so its first entry comes after a separator.
    EXPECT_EQ(logText(), kStars + "\r\n" +
                             entry("office.ke\u00FF", docs / "empty", dir / "E_empty", "Encrypt",
                                   "No Password"));
}

TEST_F(Batch, CancelStopsAtOnceKeepsFinishedFilesAndLeavesNoPartialOne)
{
    // Held one MiB into the big file, the last one.
    const WorkGate gate(1 + 70000 + kMiB);
    QString label;
    int percent = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* progress = form->findChild<QProgressDialog*>();
        if (!gate.reached() || progress == nullptr || !progress->isVisible() ||
            !progress->labelText().contains(QStringLiteral("4 of 4"))) {
            return;
        }
        label = progress->labelText();
        percent = progress->value();
        timer.stop();
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    });
    timer.start(5);
    choose("Key_icon", q(key));
    form->selectSources({q(docs)});
    settle();
    runBatch("Enc_Btn", out);

    EXPECT_EQ(label, QStringLiteral("Encrypting file 4 of 4: sub/deeper/big.bin"));
    // Overall, by bytes: past the three small files, short of the held point.
    EXPECT_GE(percent, static_cast<int>((1 + 70000) * 100 / (1 + 70000 + 3 * kMiB + 5)));
    EXPECT_LT(percent, 100);
    EXPECT_TRUE(prompts->boxes.empty()); // the user asked for it
    EXPECT_EQ(tree(out),
              (std::vector<std::string>{"E_empty", "E_one byte", "sub/E_-dash \u00E9t\u00E9.txt"}));
    EXPECT_EQ(readFile(out / "sub/E_-dash \u00E9t\u00E9.txt"),
              referenceEncrypt(keyringOf(keyBytes, core::Direction::Encrypt), u"",
                               readFile(docs / "sub/-dash \u00E9t\u00E9.txt")));
    EXPECT_EQ(logText(), entries("Encrypt", out, "E_", "No Password"));
    expectWiped();
}

// Holds each of the window's works as it starts, the first `kHolds` of them, each at a gate
// of its own.
class StartGates final {
public:
    static constexpr std::size_t kHolds = 3;

    StartGates()
    {
        test::setWorkHook(
            [this](std::uint64_t done, std::uint64_t total, const std::atomic<bool>& stop) {
                if (done == 0 && total == 0) {
                    const std::size_t work = m_started.fetch_add(1);
                    if (work < kHolds) {
                        m_gates.at(work).hold(stop);
                    }
                }
            });
    }
    ~StartGates() { test::setWorkHook({}); }
    StartGates(const StartGates&) = delete;
    StartGates& operator=(const StartGates&) = delete;

    // The gate of the next work not yet let go, once that work is held there.
    Gate* held()
    {
        if (m_released < kHolds && m_gates.at(m_released).reached()) {
            return &m_gates.at(m_released++);
        }
        return nullptr;
    }
    std::size_t released() const { return m_released; }

private:
    std::array<Gate, kHolds> m_gates;
    std::atomic<std::size_t> m_started{0};
    std::size_t m_released = 0;
};

// While the window lists chosen folders or runs a command, everything that would start another
// selection or command is disabled and drops are refused, so a click is refused where the user
// sees it; once the work ends the controls come back and the click works. A click that reached
// an enabled Encrypt and did nothing would be lost without a word.
TEST_F(Batch, WhileBusyEveryStartingControlIsDisabledAndNoClickIsLost)
{
    const char* const starters[] = {"Enc_Btn",       "Dec_Btn",   "Key_icon",  "File_icon",
                                    "Password_icon", "Label_Key", "Label_File"};
    const auto dragTaken = [this](QWidget* target) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(q(source))});
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        return enter.isAccepted();
    };
    // Each time a work is held: what the window shows, and a click on Encrypt meanwhile.
    StartGates gates;
    std::vector<std::string> seen;
    bool encryptTookAClick = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        Gate* const gate = gates.held();
        if (gate == nullptr) {
            return;
        }
        for (const char* name : starters) {
            if (enabled(name)) {
                seen.push_back(std::string(name) + " enabled");
            }
        }
        for (QWidget* target : {static_cast<QWidget*>(form.get()), find("Key_icon")}) {
            if (dragTaken(target)) {
                seen.push_back(target->objectName().toStdString() + " takes drops");
            }
        }
        encryptTookAClick = encryptTookAClick || enabled("Enc_Btn");
        // Not waited for: the work goes on only once the gate opens.
        QTest::mouseClick(find("Enc_Btn"), Qt::LeftButton);
        gate->open();
    });
    timer.start(5);

    // Encrypt is enabled by the one file chosen before; the folder is listed on the worker.
    select(key, source);
    ASSERT_TRUE(commandsEnabled());
    form->selectSources({q(docs)});
    settle();
    EXPECT_EQ(gates.released(), 1U);
    EXPECT_EQ(seen, std::vector<std::string>{});
    // Were a click taken during the listing, its folder dialog would have opened.
    EXPECT_FALSE(encryptTookAClick);
    EXPECT_TRUE(prompts->folderCalls.empty());
    EXPECT_EQ(text("Label_File"), QStringLiteral("4 files"));
    for (const char* name : starters) {
        EXPECT_TRUE(enabled(name)) << name << " after the listing";
    }
    EXPECT_TRUE(dragTaken(form.get()));

    // The same while the batch is planned and run, and the focus comes back to Encrypt.
    form->activateWindow();
    ASSERT_TRUE(
        QTest::qWaitForWindowActive(form.get(), static_cast<int>(scaled(kWaitLimit).count())));
    find("Enc_Btn")->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), find("Enc_Btn"));
    runBatch("Enc_Btn", out);
    timer.stop();
    EXPECT_EQ(gates.released(), 3U); // the listing, the planning and the run
    EXPECT_EQ(seen, std::vector<std::string>{});
    EXPECT_EQ(prompts->folderCalls.size(), 1U);
    EXPECT_EQ(tree(out).size(), files.size());
    for (const char* name : starters) {
        EXPECT_TRUE(enabled(name)) << name << " after the batch";
    }
    EXPECT_TRUE(dragTaken(find("Key_icon")));
    // The window's own focus: the progress window may have left another window active.
    EXPECT_EQ(form->focusWidget(), find("Enc_Btn"));
}

// Cancel while chosen folders are listed, or while a batch is planned, stops that work before it
// looks at another name (a large tree would otherwise be walked to its end first): nothing is
// chosen, planned or written, and nothing is reported.
TEST_F(Batch, CancelWhileFilesAreListedOrPlannedStopsBeforeAnotherNameIsLookedAt)
{
    // The first listing and the planning are cancelled as they start; the second listing goes.
    StartGates gates;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        Gate* const gate = gates.held();
        if (gate == nullptr) {
            return;
        }
        if (gates.released() != 2) {
            // As the progress window's Cancel button does (it may not show yet).
            auto* progress = form->findChild<QProgressDialog*>();
            if (progress != nullptr) {
                Q_EMIT progress->canceled();
            }
        }
        gate->open();
    });
    timer.start(5);
    choose("Key_icon", q(key));
    const std::size_t before = namesLookedAt();

    form->openFiles({q(docs)});

    settle();
    EXPECT_EQ(gates.released(), 1U);
    EXPECT_EQ(namesLookedAt(), before);
    EXPECT_TRUE(form->batchSources().empty());
    EXPECT_NE(text("Label_File"), QStringLiteral("4 files"));

    form->openFiles({q(docs)});

    settle();
    EXPECT_EQ(gates.released(), 2U);
    const std::size_t listed = namesLookedAt();
    EXPECT_GT(listed, before);
    EXPECT_EQ(text("Label_File"), QStringLiteral("4 files"));
    runBatch("Enc_Btn", out);
    timer.stop();
    EXPECT_EQ(gates.released(), 3U);
    EXPECT_EQ(namesLookedAt(), listed);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_FALSE(fs::exists(logName));
}

} // namespace
} // namespace qandor::test
