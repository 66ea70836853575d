// SPDX-License-Identifier: GPL-3.0-or-later
// The command path every front end shares: what it refuses, in which order, what it logs, and
// that it leaves no key material or password behind.
#include "command/command.h"
#include "core/errors/errors.h"
#include "log/log.h"
#include "support/log_hooks.h"
#include "support/test_support.h"
#include "support/wipe_checking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::Direction;

class CommandPath : public ::testing::Test {
protected:
    CommandPath()
    {
        writeFile(key, keyBytes);
        writeFile(source, plain);
    }

    // Runs one file through a fresh session and returns the refusal's text ("" when none).
    std::string runOne(Direction direction, const fs::path& keyFile, const fs::path& from,
                       const fs::path& to, std::u16string password = u"pw",
                       std::optional<fs::path> log = std::nullopt,
                       core::SecretArena& passwordArena = core::secretArena())
    {
        if (!log) {
            log = logName;
        }
        try {
            command::Session session(direction, keyFile, core::Password(password, passwordArena),
                                     log, sendme);
            session.process(from, to);
        } catch (const core::ERefused& refused) {
            return refused.what();
        }
        return {};
    }
    std::string logText() const { return textOf(logName); }

    TempDir dir;
    const LogHooks hooks{dir / "qandor", [] {
                             using namespace std::chrono;
                             return sys_days{year{2024} / March / 14} + hours{9} + minutes{26} +
                                    seconds{53};
                         }()};
    const fs::path key = dir / "office.ke\u00FF";
    const fs::path source = dir / "report.pdf";
    const fs::path logName = dir / "qandor.LOG";
    const Bytes keyBytes = randomKeyFile(5);
    const Bytes plain = randomBytes(70000, 6);
    core::packet sendme;
};

TEST_F(CommandPath, RoundTripMatchesTheReferenceAndLogsEachStep)
{
    ASSERT_EQ(runOne(Direction::Encrypt, key, source, dir / "E_report.pdf"), "");
    EXPECT_EQ(readFile(dir / "E_report.pdf"),
              referenceEncrypt(keyringOf(keyBytes, Direction::Encrypt), u"pw", plain));
    ASSERT_EQ(runOne(Direction::Decrypt, key, dir / "E_report.pdf", dir / "D_E_report.pdf", u""),
              "");
    EXPECT_EQ(readFile(dir / "D_E_report.pdf"),
              referenceDecrypt(keyringOf(keyBytes, Direction::Decrypt), u"",
                               readFile(dir / "E_report.pdf")));
    const std::string stamp = kLoggedMoment + " | Using Key | office.ke\u00FF\r\n";
    EXPECT_EQ(logText(), stamp + "Input File | " + source.string() + "\r\nOutput File | " +
                             (dir / "E_report.pdf").string() + "\r\nEncrypt | Password Used\r\n" +
                             std::string(50, '*') + "\r\n" + stamp + "Input File | " +
                             (dir / "E_report.pdf").string() + "\r\nOutput File | " +
                             (dir / "D_E_report.pdf").string() + "\r\nDecrypt | No Password\r\n");
}

TEST_F(CommandPath, ADestinationThatIsAnInputIsRefusedBeforeTheKeyIsReadOrAnythingLogged)
{
    fs::create_hard_link(source, dir / "source-link");
    writeFile(logName, {});
    struct Case {
        const char* what;
        fs::path destination;
        std::string refusal;
    };
    std::vector<Case> cases = {
        {"the source", source, "The destination is the source file"},
        {"a hard link to the source", dir / "source-link", "The destination is the source file"},
        {"the key file", key, "The destination is the key file"},
        {"the log", logName, "The destination is the log file"},
    };
    if (!kWindows) { // symbolic links need a privilege there
        fs::create_symlink(key, dir / "key-link");
        fs::create_symlink(logName, dir / "log-link");
        cases.push_back(
            {"a link to the key file", dir / "key-link", "The destination is the key file"});
        cases.push_back({"a link to the log", dir / "log-link", "The destination is the log file"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Direction direction : {Direction::Encrypt, Direction::Decrypt}) {
            EXPECT_EQ(runOne(direction, key, source, c.destination), c.refusal);
        }
    }
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(readFile(source), plain);
    EXPECT_EQ(readFile(key), keyBytes);
    // Refused before the key is read: a missing key file does not get to say "File not found".
    EXPECT_EQ(runOne(Direction::Encrypt, dir / "missing.key", source, source),
              "The destination is the source file");
}

TEST_F(CommandPath, EncryptRefusesAKeyThatCannotDecryptWhatItEncrypts)
{
    Bytes notPermutation = keyBytes;
    notPermutation[300] = notPermutation[301]; // row E1 holds a value twice
    Bytes notInverse = keyBytes;
    std::swap(notInverse[core::kKeyringSize + 7], notInverse[core::kKeyringSize + 8]);
    const Bytes encryptionHalfOnly(keyBytes.begin(), keyBytes.begin() + core::kKeyringSize);
    for (const auto& [what, bytes] :
         {std::pair{"an encryption row that is no permutation", notPermutation},
          std::pair{"a decryption row that does not invert", notInverse},
          std::pair{"no decryption half", encryptionHalfOnly}}) {
        SCOPED_TRACE(what);
        writeFile(dir / "bad.key", bytes);
        EXPECT_EQ(runOne(Direction::Encrypt, dir / "bad.key", source, dir / "out"),
                  core::errorText(core::ErrorCode::KeyCannotDecrypt));
        EXPECT_FALSE(fs::exists(dir / "out"));
        EXPECT_EQ(logText(), "");
    }
    // Decrypt takes any key file: it may be the only way back to a damaged key's files.
    writeFile(dir / "bad.key", notInverse);
    EXPECT_EQ(runOne(Direction::Decrypt, dir / "bad.key", source, dir / "out"), "");
    EXPECT_TRUE(fs::exists(dir / "out"));
}

TEST_F(CommandPath, KeyAndPasswordAreWipedHoweverTheSessionEnds)
{
    // The password's block comes from an arena of its own, which counts the blocks out.
    core::SecretArena memory(std::size_t{1} << 20U);
    EXPECT_EQ(runOne(Direction::Encrypt, key, source, dir / "out", u"hunter2", logName, memory),
              "");
    EXPECT_TRUE(allZero(sendme.key));
    EXPECT_TRUE(sendme.pw.empty());
    EXPECT_EQ(ioCodeOf([&] {
                  runOne(Direction::Encrypt, key, dir / "missing", dir / "out2", u"hunter2",
                         logName, memory);
              }),
              2);
    EXPECT_TRUE(allZero(sendme.key));
    EXPECT_TRUE(sendme.pw.empty());
    // Both passwords' blocks went back to the arena, which wipes every block it takes back.
    EXPECT_EQ(memory.blocksOut(), 0U);
}

TEST_F(CommandPath, ASessionReadsTheKeyOnceForSeveralFilesAndLogsEach)
{
    writeFile(dir / "second", randomBytes(10, 7));
    {
        command::Session session(Direction::Encrypt, key, core::Password(), std::nullopt, sendme);
        session.process(source, dir / "E_1");
        // The session's keyring is the record's, in the secrets' arena.
        EXPECT_TRUE(core::secretArena().contains(sendme.key.data()));
        // Once read, the key stays in memory for the session: the file may go.
        fs::remove(key);
        session.process(dir / "second", dir / "E_2");
    }
    EXPECT_EQ(readFile(dir / "E_2"),
              referenceEncrypt(keyringOf(keyBytes, Direction::Encrypt), u"", randomBytes(10, 7)));
    EXPECT_EQ(logText(), ""); // no log was asked for
}

} // namespace
} // namespace qandor::test
