// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-bench as a process: exit codes, the error box's words on standard error, the password.
#include "core/text/text.h"
#include "support/process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

class BenchTool : public ::testing::Test {
protected:
    BenchTool()
    {
        writeFile(dir / "k.key", key);
        writeFile(dir / "plain", plain);
    }

    static ToolRun run(const Arguments& arguments) { return runTool(QANDOR_BENCH_EXE, arguments); }

    // A file's full name as an argument: UTF-8, as the tools take their arguments everywhere.
    std::string p(const std::string& name) const { return utf8(dir / name); }

    TempDir dir;
    Bytes key = randomKeyFile(31);
    Bytes plain = randomBytes(100000, 32);
};

TEST_F(BenchTool, RoundTripWithAPasswordFileByEveryToolsRule)
{
    // The final line break is not part of the password, as with qandor-cli; the line break
    // before it is.
    writeFile(dir / "pw", {'s', 0xC3, 0xA9, 'c', '\n', '\r', '\n'});
    const ToolRun encrypted =
        run({"encrypt", p("k.key"), p("plain"), p("enc"), "--password-file", p("pw")});
    ASSERT_EQ(encrypted.status, 0) << encrypted;
    EXPECT_EQ(encrypted.err, "");
    EXPECT_EQ(readFile(dir / "enc"),
              referenceEncrypt(keyringOf(key, core::Direction::Encrypt), u"s\u00e9c\n", plain));
    const ToolRun decrypted = run(
        {"decrypt", p("k.key"), p("enc"), p("dec"), "--password-file", p("pw"), "--threads", "2"});
    ASSERT_EQ(decrypted.status, 0) << decrypted;
    EXPECT_EQ(readFile(dir / "dec"), plain);
}

// The same bytes on every system: this test runs against the Linux build and, under wine, against
// the Windows one, and each time the tool must write exactly the independent implementation's known
// answers and the one-byte reference's output, here with names and passwords outside ASCII (which
// on Windows go through wide arguments, UTF-16 names and the password file's UTF-8).
TEST_F(BenchTool, KnownAnswersAndNonAsciiNamesAndPasswordsGiveTheSameBytesEverywhere)
{
    const Bytes knownKey = readFile(fs::path(QANDOR_TEST_DATA) / "key.bin");
    writeFile(dir / "clé 🔑.key", knownKey);
    const auto cases = knownAnswers();
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE("known answer with a password of " + std::to_string(c.units) + " units");
        writeFile(dir / "тайна.txt", c.plain);
        writeFile(dir / "mot de passe é", Bytes(c.passwordUtf8.begin(), c.passwordUtf8.end()));
        const ToolRun encrypted =
            run({"encrypt", p("clé 🔑.key"), p("тайна.txt"), p("E_résumé Ωmega"), "--password-file",
                 p("mot de passe é")});
        ASSERT_EQ(encrypted.status, 0) << encrypted;
        EXPECT_EQ(readFile(dir / "E_résumé Ωmega"), c.cipher);
        const ToolRun decrypted =
            run({"decrypt", p("clé 🔑.key"), p("E_résumé Ωmega"), p("D_E_résumé Ωmega"),
                 "--password-file", p("mot de passe é")});
        ASSERT_EQ(decrypted.status, 0) << decrypted;
        EXPECT_EQ(readFile(dir / "D_E_résumé Ωmega"), c.plain);
    }

    const auto E = keyringOf(key, core::Direction::Encrypt);
    const auto D = keyringOf(key, core::Direction::Decrypt);
    for (const auto& c : kWideTextCases) {
        SCOPED_TRACE(c.name);
        const std::string name(c.name);
        const std::u16string pw = core::utf8ToUtf16(c.password).value();
        const Bytes data = randomBytes(c.size, c.size);
        writeFile(dir / name, data);
        writeFile(dir / (name + ".pw"), Bytes(c.password, c.password + std::strlen(c.password)));
        ASSERT_EQ(run({"encrypt", p("k.key"), p(name), p("E_" + name), "--password-file",
                       p(name + ".pw")})
                      .status,
                  0);
        const Bytes cipher = readFile(dir / ("E_" + name));
        EXPECT_EQ(cipher, referenceEncrypt(E, pw, data));
        ASSERT_EQ(run({"decrypt", p("k.key"), p("E_" + name), p("D_" + name), "--password-file",
                       p(name + ".pw")})
                      .status,
                  0);
        EXPECT_EQ(readFile(dir / ("D_" + name)), referenceDecrypt(D, pw, cipher));
        EXPECT_EQ(readFile(dir / ("D_" + name)), data);
    }
}

TEST_F(BenchTool, FailuresPrintTheErrorBoxText)
{
    writeFile(dir / "one.key", Bytes(core::kKeyringSize, 0));
    writeFile(dir / "bad-pw", {0xFF});
    const struct {
        Arguments arguments;
        int status;
        std::string message;
    } table[] = {
        {{"encrypt", p("missing.key"), p("plain"), p("o")}, 1, "File not found.\n"},
        {{"decrypt", p("one.key"), p("plain"), p("o")}, 1, "Read beyond end of file.\n"},
        {{"encrypt", p("k.key"), p("plain"), p("nope/o")}, 1, "Invalid filename.\n"},
        {{"encrypt", p("k.key"), p("plain"), p("plain")},
         1,
         "The destination is the source file.\n"},
        {{"encrypt", p("k.key"), p("plain"), p("k.key")}, 1, "The destination is the key file.\n"},
        {{"encrypt", p("k.key"), p("plain"), p("o"), "--password-file", p("bad-pw")},
         2,
         "qandor-bench: The password file is neither UTF-8 text nor UTF-16 text with a byte "
         "order mark\n"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(shown(c.arguments));
        const ToolRun failed = run(c.arguments);
        EXPECT_EQ(failed.status, c.status) << failed;
        EXPECT_EQ(failed.err, c.message);
        EXPECT_FALSE(fs::exists(dir / "o"));
    }
    EXPECT_EQ(readFile(dir / "plain"), plain);
    EXPECT_EQ(readFile(dir / "k.key"), key);
}

TEST_F(BenchTool, WrongCallsShowUsage)
{
    const Arguments table[] = {
        {},
        {"shuffle", "a", "b", "c"},
        {"encrypt", "a", "b"},
        {"encrypt", "a", "b", "c", "d", "e"},
        {"encrypt", "a", "b", "c", "--threads", "0"},
        {"encrypt", "a", "b", "c", "--bogus"},
    };
    for (const Arguments& arguments : table) {
        SCOPED_TRACE(shown(arguments));
        const ToolRun wrong = run(arguments);
        EXPECT_EQ(wrong.status, 2) << wrong;
        EXPECT_EQ(wrong.err.rfind("usage: qandor-bench", 0), 0U) << wrong.err;
    }
}

} // namespace
} // namespace qandor::test
