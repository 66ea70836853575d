// SPDX-License-Identifier: GPL-3.0-or-later
// The password type: its units live in one block of its own, which a move hands over and which
// comes back wiped however the password ends.
#include "core/keys/password.h"
#include "core/text/text.h"
#include "support/wipe_checking.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

namespace qandor::test {
namespace {

// Every way a password can end, for a short one (which a std::u16string would keep inside itself
// and copy on a move: "hunter2") and a long one. Each row's blocks must all go back to the arena.
TEST(Password, EveryBlockComesBackWipedHoweverThePasswordEnds)
{
    static_assert(!std::is_copy_constructible_v<core::Password>);
    static_assert(std::is_nothrow_move_constructible_v<core::Password>);
    {
        // The check itself sees a block freed unwiped.
        WipeCheckingMemory memory;
        {
            const std::pmr::u16string unwiped(300, u'k', &memory);
        }
        ASSERT_EQ(memory.blocksBackUnwiped(), 1U);
    }
    using Ending = void (*)(core::Password&);
    const struct {
        const char* what;
        Ending end;
    } endings[] = {
        {"destroyed", [](core::Password&) {}},
        {"cleared", [](core::Password& pw) { pw.clear(); }},
        {"given other units", [](core::Password& pw) { pw = u"other"; }},
        {"moved into another, which is destroyed",
         [](core::Password& pw) { const core::Password taken(std::move(pw)); }},
        {"replaced by a move", [](core::Password& pw) { pw = core::Password(u"next"); }},
    };
    for (const std::u16string& units : {std::u16string(u"hunter2"), std::u16string(300, u'k')}) {
        for (const auto& ending : endings) {
            SCOPED_TRACE(std::string(ending.what) + ", " + std::to_string(units.size()) + " units");
            core::SecretArena arena(std::size_t{1} << 20U);
            {
                core::Password pw(units, arena);
                EXPECT_EQ(pw, units);
                EXPECT_TRUE(arena.contains(pw.units().data()));
                ending.end(pw);
            }
            // Every block went back to the arena, which wipes what it takes back.
            EXPECT_EQ(arena.blocksOut(), 0U);
        }
    }
}

// A move hands the block itself over and leaves nothing where it was.
TEST(Password, AMoveHandsTheBlockOver)
{
    core::SecretArena arena(std::size_t{1} << 20U);
    core::Password first(u"hunter2", arena);
    const char16_t* block = first.units().data();
    core::Password second(std::move(first));
    EXPECT_EQ(second.units().data(), block);
    EXPECT_TRUE(first.empty()); // NOLINT(bugprone-use-after-move): what a move leaves is the point
    core::Password third(arena);
    third = std::move(second);
    EXPECT_EQ(third.units().data(), block);
    EXPECT_EQ(third, u"hunter2");
    EXPECT_EQ(arena.blocksOut(), 1U);
}

// Strict UTF-8 into the password's own block, the same units as the text helper gives.
TEST(Password, FromUtf8DecodesAsTheTextHelper)
{
    const char* const valid[] = {"", "a", "hunter2", "p\u00E4ssw\u00F6rd\u20AC",
                                 "\U0001F511 \u0442\u0430\u0439\u043D\u0430"};
    for (const char* text : valid) {
        SCOPED_TRACE(text);
        const std::string_view view(text);
        const auto password = core::Password::fromUtf8(
            {reinterpret_cast<const std::uint8_t*>(view.data()), view.size()});
        ASSERT_TRUE(password.has_value());
        EXPECT_EQ(*password, core::utf8ToUtf16(view).value());
    }
    const std::vector<std::vector<std::uint8_t>> invalid{
        {0xC3, 0x28}, {0xFF}, {0xED, 0xA0, 0x80}, {0xC0, 0xAF}, {'a', 0xE2, 0x82}};
    for (const auto& bytes : invalid) {
        EXPECT_FALSE(core::Password::fromUtf8(bytes).has_value());
    }
}

} // namespace
} // namespace qandor::test
