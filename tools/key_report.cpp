// SPDX-License-Identifier: GPL-3.0-or-later
// Words for the key tools; kept out of the core, which has no user-facing text of its own.
#include "key_report.h"

namespace qandor::tools {

// Turns numbers and key check results into English text for messages. withThousands groups a
// number's digits, and describe uses it for sizes and byte offsets while it picks a sentence by
// the check's fault.
std::string withThousands(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    // Goes from the right, so a comma put in never shifts the places still to come. 1234567
    // becomes 1234,567 at i = 7 and 1,234,567 at i = 4; three digits or fewer stay as they are.
    for (std::size_t i = digits.size(); i > 3; i -= 3) {
        digits.insert(i - 3, 1, ',');
    }
    return digits;
}

std::string describe(const core::KeyCheck& check)
{
    const std::string row = std::to_string(check.row);
    switch (check.fault) {
    case core::KeyCheck::Fault::None: {
        std::string text = "usable: every encryption row is a permutation and every decryption "
                           "row its inverse";
        // A longer file is still usable, and the note says how much of it plays no part.
        if (check.length > core::kKeyFileSize) {
            text += " (the " + withThousands(check.length - core::kKeyFileSize) +
                    " bytes past byte " + withThousands(core::kKeyFileSize) + " are ignored)";
        }
        return text;
    }
    case core::KeyCheck::Fault::TooShort:
        return "not usable: it holds " + withThousands(check.length) +
               " bytes, and a key file needs " + withThousands(core::kKeyFileSize);
    case core::KeyCheck::Fault::NotPermutation:
        // The row number is widened to 64 bits before it is multiplied into a byte offset. One
        // value at two positions is enough to prove that the row is no permutation.
        return "not usable: encryption row E" + row + " (from byte " +
               withThousands(std::uint64_t{check.row} * core::kRowSize) +
               ") is not a permutation, as value " + std::to_string(check.value) +
               " stands at positions " + std::to_string(check.first) + " and " +
               std::to_string(check.second);
    case core::KeyCheck::Fault::NotInverse:
        // The decryption rows follow the whole encryption keyring in the file, hence kKeyringSize
        // in the offset. A true inverse would lead from the value through E and D back to the same
        // value.
        return "not usable: decryption row D" + row + " (from byte " +
               withThousands(core::kKeyringSize + std::uint64_t{check.row} * core::kRowSize) +
               ") does not invert E" + row + ", as D" + row + "[E" + row + "[" +
               std::to_string(check.value) + "]] is " + std::to_string(check.wrong) + ", not " +
               std::to_string(check.value);
    }
    // Reached only for a fault that no case above names.
    return {};
}

} // namespace qandor::tools
