// SPDX-License-Identifier: GPL-3.0-or-later
// Encrypt and Decrypt through the window's real handlers: the proposed names, the bytes written,
// the log entry, and what each failure leaves on disk.
#include "command_fixture.h"
#include "core/errors/errors.h"
#include "core/text/paths.h"
#include "steered_pacing.h"

#include <QPushButton>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;

// Points XDG_STATE_HOME at `folder` until the object goes, so a log that cannot lie beside the
// program never reaches the real home folder.
class StateFolderVariable final {
public:
    explicit StateFolderVariable(const fs::path& folder)
    {
        if (const char* old = std::getenv("XDG_STATE_HOME")) {
            m_old = old;
        }
        ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    ~StateFolderVariable()
    {
        if (m_old) {
            ::setenv("XDG_STATE_HOME", m_old->c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
    }
    StateFolderVariable(const StateFolderVariable&) = delete;
    StateFolderVariable& operator=(const StateFolderVariable&) = delete;

private:
    std::optional<std::string> m_old;
};

TEST_F(Command, EncryptThenDecryptGivesTheSourceBackAndLogsBoth)
{
    const fs::path encrypted = dir / "E_report.pdf";
    const fs::path decrypted = dir / "D_E_report.pdf";
    writeFile(encrypted, Bytes(10, 0xEE)); // an existing destination is replaced without a question
    select(key, source);
    // Typed after the selections: the command reads the box when it runs.
    const std::u16string password = u"p\u00E4ss w\u00F6rd \u20AC";
    type(find("Password"), QString::fromStdU16String(password));

    run("Enc_Btn", encrypted);
    EXPECT_EQ(proposed(), QStringLiteral("E_report.pdf")); // no folder, wherever the source lies
    EXPECT_EQ(readFile(encrypted),
              referenceEncrypt(keyringOf(keyBytes, core::Direction::Encrypt), password, plain));
    EXPECT_EQ(form->dfname, q(encrypted));
    EXPECT_EQ(form->lfname, q(logName));
    EXPECT_EQ(form->tempstring, QStringLiteral("Password Used"));
    expectWiped();

    choose("File_icon", q(encrypted));
    run("Dec_Btn", decrypted);
    EXPECT_EQ(proposed(), QStringLiteral("D_E_report.pdf"));
    EXPECT_EQ(readFile(decrypted), plain);
    expectWiped();

    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_EQ(logText(),
              entry("office.ke\u00FF", source, encrypted, "Encrypt", "Password Used") + kStars +
                  "\r\n" +
                  entry("office.ke\u00FF", encrypted, decrypted, "Decrypt", "Password Used"));
    // The window keeps its selections and password for the next command.
    EXPECT_EQ(text("Password"), QString::fromStdU16String(password));
    EXPECT_TRUE(commandsEnabled());
    // Nothing but the expected files: no temporary file left anywhere.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"D_E_report.pdf", "E_report.pdf", "office.ke\u00FF",
                                        "qandor.LOG", "report.pdf"}));
}

// The letters a to z over and over, `length` characters in all.
std::u16string longPassword(std::size_t length)
{
    std::u16string password;
    for (std::size_t i = 0; i < length; ++i) {
        password += static_cast<char16_t>(u'a' + i % 26);
    }
    return password;
}

TEST_F(Command, ThePasswordBoxDecidesTheMixingAndTheLogLine)
{
    const struct {
        const char* what;
        std::u16string password;
        const char* logged;
    } table[] = {
        {"empty", u"", "No Password"},
        {"only spaces", u"   ", "Password Used"},
        {"one character mixes nothing but is logged", u"x", "Password Used"},
        {"leading and trailing spaces are kept", u"  ab  ", "Password Used"},
        // Past the 32,767 characters at which a line edit stops by default, and of another length
        // modulo 256, so a cut password would mix differently.
        {"a very long one is kept whole", longPassword(40001), "Password Used"},
    };
    std::string expectedLog;
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        const fs::path out = dir / "out.bin";
        select(key, source);
        form->Password->setText(QString::fromStdU16String(row.password));
        run("Enc_Btn", out);
        EXPECT_EQ(readFile(out), referenceEncrypt(keyringOf(keyBytes, core::Direction::Encrypt),
                                                  row.password, plain));
        EXPECT_EQ(form->tempstring, QString::fromLatin1(row.logged));
        expectedLog += (expectedLog.empty() ? "" : kStars + "\r\n") +
                       entry("office.ke\u00FF", source, out, "Encrypt", row.logged);
    }
    EXPECT_EQ(logText(), expectedLog);
    EXPECT_TRUE(prompts->boxes.empty());
}

TEST_F(Command, CancellingTheSaveDialogReadsLogsAndWritesNothing)
{
    // A key file that does not exist: reading it would show "File not found".
    select(dir / "missing.ke\u00FF", source);
    for (const char* button : {"Enc_Btn", "Dec_Btn"}) {
        SCOPED_TRACE(button);
        run(button, std::nullopt);
    }
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_FALSE(fs::exists(logName));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"office.ke\u00FF", "report.pdf"}));
    EXPECT_EQ(form->dfname, QStringLiteral("D_report.pdf")); // the proposal stays
    expectWiped();
}

// Every way a command can fail, and the trace it leaves: the error box, the log entry (only
// once the key is loaded) and never a destination, new or partial.
TEST_F(Command, FailuresLeaveTheDescribedTrace)
{
    const fs::path oneKeyring = dir / "half.ke\u00FF";
    writeFile(oneKeyring, Bytes(keyBytes.begin(), keyBytes.begin() + 65536));
    const fs::path shortKey = dir / "short.ke\u00FF";
    writeFile(shortKey, Bytes(65535, 1));
    const fs::path linkToSource = dir / "link.pdf";
    fs::create_symlink(source, linkToSource);
    const fs::path hardLinkToKey = dir / "key copy";
    fs::create_hard_link(key, hardLinkToKey);
    const fs::path existing = dir / "existing.bin";
    const Bytes existingBytes(100, 0x55);
    writeFile(existing, existingBytes);
    const fs::path fileAsFolder = dir / "plain file";
    writeFile(fileAsFolder, {1});
    // Opened on the window's thread (the key) or by its worker (the source), a FIFO without a
    // writer would wait for good: refused at once instead, as every input that is no regular file.
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        const char* what;
        const char* button;
        fs::path keyFile;
        fs::path sourceFile;
        fs::path destination;
        fs::path program; // where the log goes: beside it
        const char* box;
        bool logged;
    } table[] = {
        {"decrypting with a one-keyring key file", "Dec_Btn", oneKeyring, source, dir / "D.bin",
         dir / "qandor", "Read beyond end of file.", false},
        {"encrypting with a key file short of a keyring", "Enc_Btn", shortKey, source,
         dir / "E.bin", dir / "qandor", "Read beyond end of file.", false},
        {"a missing key file", "Enc_Btn", dir / "gone.ke\u00FF", source, dir / "E.bin",
         dir / "qandor", "File not found.", false},
        {"the source as destination", "Enc_Btn", key, source, source, dir / "qandor",
         "The destination is the source file.", false},
        {"a link to the source as destination", "Dec_Btn", key, source, linkToSource,
         dir / "qandor", "The destination is the source file.", false},
        {"the key file as destination", "Dec_Btn", key, source, key, dir / "qandor",
         "The destination is the key file.", false},
        {"a hard link to the key file as destination", "Enc_Btn", key, source, hardLinkToKey,
         dir / "qandor", "The destination is the key file.", false},
        {"a log folder that is a file, beside the program and as state folder", "Enc_Btn", key,
         source, dir / "E.bin", fileAsFolder / "qandor", "Invalid filename.", false},
        {"a missing source", "Enc_Btn", key, dir / "gone.pdf", dir / "E.bin", dir / "qandor",
         "File not found.", true},
        {"a missing source keeps an existing destination", "Dec_Btn", key, dir / "gone.pdf",
         existing, dir / "qandor", "File not found.", true},
        {"a destination in a missing folder", "Enc_Btn", key, source, dir / "no" / "E.bin",
         dir / "qandor", "Invalid filename.", true},
        {"a folder as destination", "Enc_Btn", key, source, dir / "folder", dir / "qandor",
         "File access denied.", true},
        {"a FIFO as key file", "Enc_Btn", fifo, source, dir / "E.bin", dir / "qandor",
         "File access denied.", false},
        {"a FIFO as source", "Dec_Btn", key, fifo, dir / "D.bin", dir / "qandor",
         "File access denied.", true},
        {"an endless device as source", "Enc_Btn", key, "/dev/zero", dir / "E.bin", dir / "qandor",
         "File access denied.", true},
    };
    fs::create_directory(dir / "folder");
    // A log that cannot lie beside the program goes to the state folder: here one that cannot be
    // made either.
    const StateFolderVariable stateFolder(fileAsFolder / "state");
    const std::vector<std::string> before = dir.entries();
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        prompts->boxes.clear();
        fs::remove(logName);
        log::setExecutablePath(row.program);
        select(row.keyFile, row.sourceFile);
        run(row.button, row.destination);

        EXPECT_EQ(boxTexts(), std::vector<QString>{QString::fromLatin1(row.box)});
        const fs::path rowLog = core::replaceExtension(row.program, ".LOG");
        EXPECT_EQ(fs::exists(rowLog), row.logged);
        if (row.logged) {
            EXPECT_EQ(logText(),
                      entry(core::namePart(row.keyFile).string(), row.sourceFile, row.destination,
                            row.button == std::string("Enc_Btn") ? "Encrypt" : "Decrypt",
                            "No Password"));
        }
        expectWiped();
        if (row.logged) {
            fs::remove(rowLog);
        }
        // Nothing new, and the source, the key and an existing destination as they were.
        EXPECT_EQ(dir.entries(), before);
        EXPECT_EQ(readFile(source), plain);
        EXPECT_EQ(readFile(key), keyBytes);
        EXPECT_EQ(readFile(existing), existingBytes);
    }
}

TEST_F(Command, AnEmptySourceGivesAnEmptyDestinationAndAnEntry)
{
    const fs::path empty = dir / "empty.txt";
    writeFile(empty, {});
    select(key, empty);
    run("Enc_Btn", dir / "E_empty.txt");
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_EQ(readFile(dir / "E_empty.txt"), Bytes{});
    EXPECT_EQ(logText(),
              entry("office.ke\u00FF", empty, dir / "E_empty.txt", "Encrypt", "No Password"));
}

// As root every folder is writable, so the command runs as an unprivileged user in a child. The
// program's folder is not writable, so the log goes to the state folder, which is not either.
TEST_F(Command, AnUnwritableLogFolderStopsTheCommandBeforeAnyDestination)
{
    const fs::path program = dir / "program" / "qandor";
    const fs::path out = dir / "out";
    const fs::path state = dir / "state";
    fs::create_directory(program.parent_path());
    fs::create_directory(out);
    fs::create_directory(state);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::permissions(program.parent_path(), fs::perms::owner_read | fs::perms::owner_exec |
                                               fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(state, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
    fs::permissions(out, fs::perms::all);
    log::setExecutablePath(program);
    select(key, source);

    for (const char* button : {"Enc_Btn", "Dec_Btn"}) {
        SCOPED_TRACE(button);
        const int status = runInChild(
            [&] {
                ::setenv("XDG_STATE_HOME", state.c_str(), 1);
                // The command's worker hands back through the event loop, but painting in a
                // forked child would wait for Qt's paint threads, which fork did not copy: the
                // window is hidden and the progress window never due.
                form->hide();
                test::setProgressDelay(std::chrono::hours(1));
                prompts->answers.push_back(q(out / "result.bin"));
                form->findChild<QPushButton*>(QString::fromLatin1(button))->click();
                if (!QTest::qWaitFor([&] { return form->state() == ui::TForm1::State::Idle; },
                                     static_cast<int>(scaled(kWaitLimit).count()))) {
                    return 40;
                }
                if (prompts->boxes.size() != 1) {
                    return 10 + static_cast<int>(prompts->boxes.size());
                }
                if (prompts->boxes.front().text != QStringLiteral("File access denied.")) {
                    return 20;
                }
                return prompts->answers.empty() ? 0 : 30;
            },
            true);
        EXPECT_EQ(status, 0);
    }
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_TRUE(fs::is_empty(program.parent_path()));
    EXPECT_TRUE(fs::is_empty(state));
}

} // namespace
} // namespace qandor::test
