// qandor-bench as a process: exit codes, the error box's words on standard error, the password.
#include "support/test_support.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;

class BenchTool : public ::testing::Test {
protected:
    BenchTool()
    {
        writeFile(dir / "k.key", key);
        writeFile(dir / "plain", plain);
    }

    // Runs the tool and returns its exit status; its standard error lands in `err`.
    int run(const std::string& arguments)
    {
        const fs::path errFile = dir / "stderr.txt";
        const std::string command = std::string(QANDOR_BENCH_EXE) + " " + arguments + " 2>" +
                                    errFile.string() + " >/dev/null";
        const int status = std::system(command.c_str());
        std::ifstream in(errFile);
        std::stringstream text;
        text << in.rdbuf();
        err = text.str();
        fs::remove(errFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string p(const char* name) const { return (dir / name).string(); }

    TempDir dir;
    Bytes key = randomKeyFile(31);
    Bytes plain = randomBytes(100000, 32);
    std::string err;
};

TEST_F(BenchTool, RoundTripWithAPasswordFileTakenExactly)
{
    // The newline is part of the password.
    writeFile(dir / "pw", {'s', 0xC3, 0xA9, 'c', '\n'});
    ASSERT_EQ(run("encrypt " + p("k.key") + " " + p("plain") + " " + p("enc") +
                  " --password-file " + p("pw")),
              0)
        << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(readFile(dir / "enc"),
              referenceEncrypt(keyringOf(key, core::Direction::Encrypt), u"s\u00e9c\n", plain));
    ASSERT_EQ(run("decrypt " + p("k.key") + " " + p("enc") + " " + p("dec") + " --password-file " +
                  p("pw") + " --threads 2"),
              0)
        << err;
    EXPECT_EQ(readFile(dir / "dec"), plain);
}

TEST_F(BenchTool, FailuresPrintTheErrorBoxText)
{
    writeFile(dir / "one.key", Bytes(core::kKeyringSize, 0));
    writeFile(dir / "bad-pw", {0xFF});
    const struct {
        std::string arguments;
        int status;
        std::string message;
    } table[] = {
        {"encrypt " + p("missing.key") + " " + p("plain") + " " + p("o"), 1, "File not found.\n"},
        {"decrypt " + p("one.key") + " " + p("plain") + " " + p("o"), 1,
         "Read beyond end of file.\n"},
        {"encrypt " + p("k.key") + " " + p("plain") + " " + p("nope/o"), 1, "Invalid filename.\n"},
        {"encrypt " + p("k.key") + " " + p("plain") + " " + p("plain"), 1,
         "The destination is the source file.\n"},
        {"encrypt " + p("k.key") + " " + p("plain") + " " + p("k.key"), 1,
         "The destination is the key file.\n"},
        {"encrypt " + p("k.key") + " " + p("plain") + " " + p("o") + " --password-file " +
             p("bad-pw"),
         2, "qandor-bench: the password file is not valid UTF-8\n"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(run(c.arguments), c.status);
        EXPECT_EQ(err, c.message);
        EXPECT_FALSE(fs::exists(dir / "o"));
    }
    EXPECT_EQ(readFile(dir / "plain"), plain);
    EXPECT_EQ(readFile(dir / "k.key"), key);
}

TEST_F(BenchTool, WrongCallsShowUsage)
{
    for (const std::string arguments : {"", "shuffle a b c", "encrypt a b", "encrypt a b c d e",
                                        "encrypt a b c --threads 0", "encrypt a b c --bogus"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(run(arguments), 2);
        EXPECT_EQ(err.rfind("usage: qandor-bench", 0), 0U) << err;
    }
}

} // namespace
} // namespace qandor::test
