// SPDX-License-Identifier: GPL-3.0-or-later
// qandor-cli.exe with the path forms only Windows has: drives that are not there, names Windows
// reads as devices, names it cannot open as listed, long paths and their "\\?\" forms, and
// streams. The program runs as a process of its own, as a user runs it, in the test's folder.
#include "support/process.h"
#include "support/test_support.h"
#include "support/waits.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;

class WindowsPaths : public ::testing::Test {
protected:
    WindowsPaths()
    {
        writeFile(dir / "k.key", randomKeyFile(3));
        writeFile(dir / "a.txt", {'a'});
        writeFile(dir / "b.txt", {'b'});
    }
    // The temporary folder's removal goes by ordinary names, which would reach the devices.
    ~WindowsPaths() override
    {
        for (const std::wstring& name : m_verbatim) {
            ::DeleteFileW(name.c_str());
        }
    }
    WindowsPaths(const WindowsPaths&) = delete;
    WindowsPaths& operator=(const WindowsPaths&) = delete;

    // A file made through the "\\?\" form, which Windows takes as it stands: the only way a
    // Windows program can make a file named like a device (con.txt) or ending in a dot or a
    // space, as a Linux folder seen through a drive letter, a share or another program may hold.
    void makeVerbatim(const fs::path& name, const std::string& content)
    {
        const std::wstring verbatim = L"\\\\?\\" + name.native();
        const HANDLE file = ::CreateFileW(verbatim.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot make " << utf8(name);
        m_verbatim.push_back(verbatim);
        DWORD written = 0;
        const BOOL wrote = ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()),
                                       &written, nullptr);
        ::CloseHandle(file);
        ASSERT_TRUE(wrote != 0 && written == content.size());
    }

    // One run in the test's folder; a run that does not end within the limit fails the test
    // (a loop that spins never ends by itself).
    int run(const std::vector<std::string>& args)
    {
        ToolOptions options;
        options.workingDirectory = dir.path();
        options.timeout = std::chrono::seconds(60);
        const ToolRun done = runTool(QANDOR_CLI_EXE, args, options);
        EXPECT_FALSE(done.timedOut) << shown(args) << " did not end";
        err = done.err;
        return done.status;
    }

    TempDir dir;
    const std::string full = utf8(dir.path());
    std::string err;

private:
    std::vector<std::wstring> m_verbatim;
};

// A removed USB stick or a lost network drive: every form of a name on a drive that is not
// there fails at once, file by file, where a folder's walk up to the root went round for ever.
TEST_F(WindowsPaths, ADriveThatIsNotThereFailsAtOnce)
{
    for (const wchar_t* root : {L"A:\\", L"X:\\"}) {
        if (::GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR) {
            GTEST_SKIP() << "this system has a drive " << utf8(root);
        }
    }
    const struct {
        std::vector<std::string> args;
        std::string err;
    } table[] = {
        {{"X:\\b.txt"}, "X:\\b.txt: Invalid filename.\n"},
        {{"x:b"}, "x:b: Invalid filename.\n"},
        {{"a:b"}, "a:b: Invalid filename.\n"}, // a file "a:b" is a name on drive A:
        {{"--output", "X:\\out", "a.txt"}, "a.txt: Invalid filename.\n"},
        {{"--into", "X:\\d", "a.txt", "b.txt"},
         "a.txt: Invalid filename.\nb.txt: Invalid filename.\n"},
    };
    for (const auto& c : table) {
        std::vector<std::string> args{"encrypt", "--key", "k.key"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(shown(args));
        EXPECT_EQ(run(args), 1);
        EXPECT_EQ(err, c.err);
    }
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "k.key"}));
}

// A name Windows reads as a device, given relative as a user types it, fails as the full path
// does, and the batch goes on with the next file.
TEST_F(WindowsPaths, ADeviceNameFailsAloneAndTheBatchGoesOn)
{
    for (const std::string device : {"con.txt", "nul", "aux.txt", "COM1.txt", "lpt1.txt"}) {
        SCOPED_TRACE(device);
        makeVerbatim(dir / device, "x");
        EXPECT_EQ(run({"encrypt", "--key", "k.key", "a.txt", device, "b.txt"}), 1);
        EXPECT_EQ(err, device + ": File access denied.\n");
        EXPECT_TRUE(fs::exists(dir / "E_a.txt"));
        EXPECT_TRUE(fs::exists(dir / "E_b.txt"));
        EXPECT_EQ(run({"encrypt", "--key", "k.key", "--force", full + "\\" + device}), 1);
        EXPECT_EQ(err, full + "\\" + device + ": File access denied.\n");
        fs::remove(dir / "E_a.txt");
        fs::remove(dir / "E_b.txt");
    }
    EXPECT_EQ(run({"encrypt", "--key", "k.key", "--output", "NUL", "a.txt"}), 1);
    EXPECT_EQ(err, "a.txt: File access denied.\n");
}

// A folder's walk leaves nothing out in silence: every name it lists that Windows cannot open,
// and every file whose full path is past the name rule's 259 units, is a failure with its cause.
TEST_F(WindowsPaths, AFolderWalkListsEveryFileItCannotTake)
{
    fs::create_directories(dir / "t");
    writeFile(dir / "t" / "ok.txt", {'o'});
    const std::vector<std::string> unopenable{"COM1.txt", "con.txt", "dot.", "nul.txt", "space "};
    for (const std::string& name : unopenable) {
        makeVerbatim(dir / "t" / name, "x");
    }
    // A folder short enough to be listed, holding a file whose full path is 300 units long. The
    // file's name stays well inside a folder's 255 units whatever the temporary folder's length,
    // so its output's name is no fault of its own.
    const fs::path deep = dir / "t" / "deep" / std::string(120, 'd');
    const std::string deepName(300 - utf8(deep).size() - 1, 'f');
    fs::create_directories(deep);
    makeVerbatim(deep / deepName, "x");

    EXPECT_EQ(run({"encrypt", "--key", "k.key", "--recursive", "--into", "out", "t"}), 1);
    // The names the walk cannot take first, as it meets them; the deep file when its turn comes.
    std::string expected;
    for (const std::string& name : unopenable) {
        expected += "t\\" + name + ": Invalid filename.\n";
    }
    expected += "t\\deep\\" + std::string(120, 'd') + "\\" + deepName + ": Invalid filename.\n";
    EXPECT_EQ(err, expected);
    EXPECT_EQ(tree(dir / "out"), (std::vector<std::string>{"E_ok.txt"}));
}

// Windows' verbatim forms name the same files: "\\?\" (which also lifts MAX_PATH) and "\\.\"
// before a drive.
TEST_F(WindowsPaths, VerbatimPathsNameTheSameFiles)
{
    for (const std::string prefix : {"\\\\?\\", "\\\\.\\"}) {
        SCOPED_TRACE(prefix);
        ASSERT_EQ(run({"encrypt", "--key", prefix + full + "\\k.key", prefix + full + "\\a.txt"}),
                  0)
            << err;
        ASSERT_EQ(run({"decrypt", "--key", "k.key", "--into", prefix + full + "\\back",
                       prefix + full + "\\E_a.txt"}),
                  0)
            << err;
        EXPECT_EQ(readFile(dir / "back" / "D_E_a.txt"), Bytes{'a'});
        fs::remove(dir / "E_a.txt");
        fs::remove_all(dir / "back");
    }
}

// Every program declares itself able to take paths past MAX_PATH, so that where the system
// allows it the C runtime's own calls reach a deep folder as the file layer does.
TEST_F(WindowsPaths, TheProgramsAreLongPathAware)
{
    // RT_MANIFEST, resource 1: a program's own manifest.
    const HMODULE program =
        ::LoadLibraryExW(fs::path(QANDOR_CLI_EXE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    const HRSRC found = ::FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const auto* text = static_cast<const char*>(::LockResource(::LoadResource(program, found)));
    const std::string manifest(text, ::SizeofResource(program, found));
    ::FreeLibrary(program);
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                            "WindowsSettings\">true</longPathAware>"),
              std::string::npos)
        << manifest;
}

// A colon after anything but a drive letter names a stream of a file: "a.txt::$DATA" is a.txt's
// own content. No output, log or key may be one.
TEST_F(WindowsPaths, StreamNamesAreRefused)
{
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } table[] = {
        {{"--output", "a.txt::$DATA", "b.txt"}, 1, "b.txt: Invalid filename.\n"},
        {{"--output", "a.txt:alt", "b.txt"}, 1, "b.txt: Invalid filename.\n"},
        // A log that cannot be written stops the command before any file, naming the log.
        {{"--log", "a.txt:log", "b.txt"},
         2,
         "qandor-cli: --log a.txt:log cannot be written: Invalid filename.\n"},
    };
    for (const auto& c : table) {
        std::vector<std::string> args{"encrypt", "--key", "k.key"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(shown(args));
        EXPECT_EQ(run(args), c.status);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(readFile(dir / "a.txt"), Bytes{'a'});
    }
    EXPECT_EQ(run({"encrypt", "--key", "k.key:alt", "b.txt"}), 1);
    EXPECT_EQ(err, "qandor-cli: k.key:alt: Invalid filename.\n");
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "k.key"}));
}

// Each message names what the user gave and the real fault: a log that is a device is no file for
// entries, a name too long for any folder is not a missing source, and a key file that is a
// device is named as typed.
TEST_F(WindowsPaths, MessagesNameTheRealFault)
{
    for (const std::string log : {"NUL", "\\\\.\\NUL", "con.LOG"}) {
        SCOPED_TRACE(log);
        EXPECT_EQ(run({"encrypt", "--key", "k.key", "--log", log, "a.txt"}), 2);
        EXPECT_TRUE(err.starts_with("qandor-cli: --log ") &&
                    err.ends_with(" is not a regular file (a folder, pipe or device) and cannot "
                                  "take log entries\n"))
            << err;
    }
    EXPECT_EQ(run({"encrypt", "--key", "k.key", "--output", std::string(256, 'o'), "a.txt"}), 1);
    EXPECT_EQ(err, "a.txt: The destination's name is too long for its folder.\n");
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", "k.key"}));

    ToolOptions options;
    options.workingDirectory = dir.path();
    const ToolRun keygen = runTool(QANDOR_KEYGEN_EXE, {"NUL"}, options);
    EXPECT_EQ(keygen.status, 1) << keygen;
    EXPECT_EQ(keygen.err, "Cannot make the key file \"NUL\": file access denied.\n");
}

} // namespace
} // namespace qandor::test
