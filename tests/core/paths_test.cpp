// SPDX-License-Identifier: GPL-3.0-or-later
// Path helpers and UTF-8 decoding.
#include "core/text/paths.h"
#include "core/text/text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using namespace qandor::core;

// Only the last dot starts an extension, so "archive.tar.gz" keeps "archive.tar". A leading dot
// counts too: ".hidden" has an empty bare name, where std::filesystem's stem() would return
// ".hidden".
TEST(Paths, NameParts)
{
    const struct {
        fs::path full;
        fs::path name;
        fs::path bare;
        fs::path folder;
    } table[] = {
        {"/a/b/report.pdf", "report.pdf", "report", "/a/b"},
        {"/keys/qandor.ke\xC3\xBF", "qandor.ke\xC3\xBF", "qandor", "/keys"},
        {"/a/archive.tar.gz", "archive.tar.gz", "archive.tar", "/a"},
        {"/a/noext", "noext", "noext", "/a"},
        {"/a/.hidden", ".hidden", "", "/a"},
    };
    for (const auto& c : table) {
        EXPECT_EQ(namePart(c.full), c.name);
        EXPECT_EQ(nameWithoutExtension(c.full), c.bare);
        EXPECT_EQ(folderPart(c.full), c.folder);
    }
}

TEST(Paths, ReplaceExtension)
{
    EXPECT_EQ(replaceExtension("/opt/q/qandor", ".LOG"), fs::path("/opt/q/qandor.LOG"));
    EXPECT_EQ(replaceExtension("/opt/q/qandor.exe", ".LOG"), fs::path("/opt/q/qandor.LOG"));
    // The dot in the folder "q.d" must not be taken for an extension: ".LOG" is appended to the
    // name and the folder stays whole.
    EXPECT_EQ(replaceExtension("/opt/q.d/qandor", ".LOG"), fs::path("/opt/q.d/qandor.LOG"));
}

TEST(Paths, ExecutablePathIsThisTest)
{
    // Tied to the test binary's file name, so renaming that binary breaks this check.
    EXPECT_EQ(namePart(executablePath()), kWindows ? "core_tests.exe" : "core_tests");
}

TEST(Text, Utf8ToUtf16)
{
    EXPECT_EQ(utf8ToUtf16("p\xC3\xA4ss\xE2\x82\xAC"), std::u16string(u"p\u00e4ss\u20ac"));
    // U+1F511 lies past U+FFFF, so four bytes become two units, the surrogate pair D83D DD11.
    EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x94\x91"), std::u16string(u"\U0001F511"));
    EXPECT_EQ(utf8ToUtf16("line\n"), std::u16string(u"line\n"));
    // In order: a byte that leads nothing, a sequence cut short, an overlong '/', the surrogate
    // U+D800, and U+110000, one past the last code point.
    for (const char* invalid : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        EXPECT_FALSE(utf8ToUtf16(invalid).has_value()) << invalid;
    }
}

} // namespace
} // namespace qandor::test
