// SPDX-License-Identifier: GPL-3.0-or-later
// The password generator: its character table, its lengths and its unbiased draws.
#include "core/secrets/random_bytes.h"
#include "scripted_prompts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <set>
#include <span>
#include <vector>

namespace qandor::test {
namespace {

using ui::pullme;

TEST(Pullme, HoldsTheNinetyCharactersInOrder)
{
    std::u16string expected;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        expected += c;
    }
    for (char16_t c = u'0'; c <= u'9'; ++c) {
        expected += c;
    }
    for (char16_t c = u'A'; c <= u'Z'; ++c) {
        expected += c;
    }
    // Space, hyphen-minus, low line, parentheses, ..., solidus, reverse solidus, ..., tilde.
    for (const int code :
         {0x20, 0x2D, 0x5F, 0x28, 0x29, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x2B,
          0x3D, 0x3F, 0x2C, 0x2E, 0x3C, 0x3E, 0x2F, 0x5C, 0x5B, 0x5D, 0x7B, 0x7D, 0x7C, 0x7E}) {
        expected += static_cast<char16_t>(code);
    }
    EXPECT_EQ(std::u16string(pullme), expected);
    EXPECT_EQ(pullme[83], u'\\');
    EXPECT_EQ(std::set<char16_t>(pullme.begin(), pullme.end()).size(), 90U);
}

// Every byte fed once, lowest first: the accepted ones must hit every result equally often,
// which a plain modulo of the byte cannot do for these bounds (the password's lengths and
// characters use 29 and 90).
TEST(RandomBelow, EveryResultEquallyLikely)
{
    for (const unsigned bound : {1U, 2U, 3U, 29U, 90U, 100U, 128U, 200U, 255U, 256U}) {
        SCOPED_TRACE(bound);
        // Each byte value once, then a marker that a draw never returns.
        std::vector<std::uint8_t> bytes(256);
        std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
        bool given = false;
        core::RandomBytes random([&](std::span<std::uint8_t> block) {
            ASSERT_FALSE(given) << "asked for more than every byte";
            std::fill(block.begin(), block.end(), std::uint8_t{0});
            std::copy_n(bytes.begin(), std::min(block.size(), bytes.size()), block.begin());
            given = true;
        });
        const unsigned accepted = 256 - 256 % bound;
        std::vector<unsigned> counts(bound, 0);
        for (unsigned i = 0; i < accepted; ++i) {
            const unsigned result = random.below(bound);
            ASSERT_LT(result, bound);
            ++counts[result];
        }
        for (unsigned value = 0; value < bound; ++value) {
            EXPECT_EQ(counts[value], 256 / bound) << "result " << value;
        }
    }
}

// The bytes from the largest multiple of the bound up are drawn again, and only those.
TEST(RandomBelow, DrawsOnlyTheHighestBytesAgain)
{
    const struct {
        unsigned bound;
        std::vector<std::uint8_t> bytes;
        unsigned result;
        std::size_t used;
    } table[] = {
        {90, {180, 255, 179}, 89, 3}, // 256 mod 90 = 76: 180..255 drawn again
        {90, {0}, 0, 1},              //
        {29, {232, 231}, 28, 2},      // 256 mod 29 = 24: 232..255 drawn again
        {29, {255, 5}, 5, 2},         //
        {128, {255}, 127, 1},         // a power of two rejects nothing
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.bound);
        std::size_t used = 0;
        // Each block is one value throughout, so `used` counts the values the draw went through.
        core::RandomBytes random([&](std::span<std::uint8_t> bytes) {
            std::fill(bytes.begin(), bytes.end(), row.bytes.at(used++));
        });
        EXPECT_EQ(random.below(row.bound), row.result);
        EXPECT_EQ(used, row.used);
    }
}

using PasswordIcon = FormTest;

TEST_F(PasswordIcon, ClicksGiveEveryLengthFromThirteenToFortyOne)
{
    auto* box = find<QLineEdit>("Password");
    box->setText(QStringLiteral("typed by hand"));
    std::set<qsizetype> lengths;
    std::set<QChar> used;
    QString previous = box->text();
    for (int i = 0; i < 3000; ++i) {
        click("Password_icon");
        const QString password = box->text();
        ASSERT_GE(password.size(), ui::kMinPasswordLength) << password.toStdString();
        ASSERT_LE(password.size(), ui::kMaxPasswordLength) << password.toStdString();
        for (const QChar c : password) {
            ASSERT_NE(pullme.find(c.unicode()), std::u16string_view::npos)
                << "not in pullme: " << password.toStdString();
            used.insert(c);
        }
        ASSERT_NE(password, previous);
        previous = password;
        lengths.insert(password.size());
    }
    EXPECT_EQ(lengths.size(), 29U);
    EXPECT_EQ(*lengths.begin(), 13);
    EXPECT_EQ(*lengths.rbegin(), 41);
    // About 81,000 characters drawn: every one of the 90 shows up.
    EXPECT_EQ(used.size(), 90U);
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_TRUE(prompts->calls.empty());
}

} // namespace
} // namespace qandor::test
