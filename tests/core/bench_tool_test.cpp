// qandor-bench as a process: exit codes, the error box's words on standard error, the password.
#include "support/process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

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

    std::string p(const char* name) const { return (dir / name).string(); }

    TempDir dir;
    Bytes key = randomKeyFile(31);
    Bytes plain = randomBytes(100000, 32);
};

TEST_F(BenchTool, RoundTripWithAPasswordFileTakenExactly)
{
    // The newline is part of the password.
    writeFile(dir / "pw", {'s', 0xC3, 0xA9, 'c', '\n'});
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
         "qandor-bench: the password file is not valid UTF-8\n"},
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
