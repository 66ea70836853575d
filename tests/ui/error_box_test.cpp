// SPDX-License-Identifier: GPL-3.0-or-later
// The error guard: the box text with its full stop, the caption, and errors of every kind.
#include "core/errors/errors.h"
#include "scripted_prompts.h"
#include "ui/error_box.h"

#include <stdexcept>

namespace qandor::test {
namespace {

using Guard = FormTest;

// Each row pairs a throwing callable with the exact box text. A full stop is added after a
// solidus, a digit or a non-ASCII letter, but not after a full stop, exclamation mark, comma,
// hyphen or space, and empty text stays empty. The thrown int has no what() to show, so it gets a
// fixed text.
TEST_F(Guard, ShowsTheErrorTextWithTheFullStopRule)
{
    const RaisedError table[] = {
        {[] { throw core::EInOutError(core::io::kFileNotFound); }, "File not found."},
        {[] { throw core::EInOutError(core::io::kReadBeyondEnd); }, "Read beyond end of file."},
        {[] { throw core::EInOutError::fromSystemCode(5); }, "I/O error 5."},
        {[] { throw core::ERefused(core::ErrorCode::DestinationIsSource); },
         "The destination is the source file."},
        {[] { throw std::runtime_error("Already ends in a full stop."); },
         "Already ends in a full stop."},
        {[] { throw std::runtime_error("Ends in !"); }, "Ends in !"},
        {[] { throw std::runtime_error("Ends in a comma,"); }, "Ends in a comma,"},
        {[] { throw std::runtime_error("Ends in a hyphen-"); }, "Ends in a hyphen-"},
        {[] { throw std::runtime_error("Ends in a space "); }, "Ends in a space "},
        {[] { throw std::runtime_error("Ends in a solidus/"); }, "Ends in a solidus/."},
        {[] { throw std::runtime_error("Ends in a digit 0"); }, "Ends in a digit 0."},
        {[] { throw std::runtime_error("Ends in \xC3\xBF"); }, "Ends in \xC3\xBF."},
        {[] { throw std::runtime_error(""); }, ""},
        {[] { throw 42; }, "Unexpected error."},
    };
    expectGuardShows(table, "ui_tests");
}

TEST_F(Guard, ShowsNothingWhenTheHandlerSucceeds)
{
    // Without this flag, a guard that never called its handler would pass too, since it would also
    // show no box.
    bool ran = false;
    form->guard([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(prompts->boxes.empty());
}

// The folder goes first, so the dot in "q.d" does not count: "/opt/q.d/my.tool.v2" leaves
// "my.tool.v2", then "my". The first character keeps its case, so "xYZ" gives "xyz", not "Xyz".
TEST(ApplicationTitle, NameWithoutFolderCutAtTheFirstDotRestInLowerCase)
{
    // The accented names are split literals because a C straight after \x89 would be read as
    // another hex digit.
    const struct {
        const char* program;
        const char* title;
    } table[] = {
        {"/usr/bin/qandor", "qandor"},
        {"/opt/Qandor/QANDOR.EXE", "Qandor"},
        {"C:/Programs/Qandor.exe", "Qandor"},
        {"/opt/q.d/my.tool.v2", "my"},
        {"/opt/bin/xYZ", "xyz"},
        {"/opt/bin/\xC3\x89"
         "COLE.bin",
         "\xC3\x89"
         "cole"},
        {"/opt/bin/\xF0\x9F\x94\x91KEY", "\xF0\x9F\x94\x91key"},
        {"/opt/bin/.hidden", ""},
        {"/opt/bin/ui_tests", "ui_tests"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.program);
        EXPECT_EQ(ui::applicationTitle(row.program), QString::fromUtf8(row.title));
    }
}

} // namespace
} // namespace qandor::test
