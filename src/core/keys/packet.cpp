// SPDX-License-Identifier: GPL-3.0-or-later
// The request record's moves, which hand the secrets' blocks over and wipe what they replace.
#include "core/keys/packet.h"

#include <utility>

namespace qandor::core {

packet& packet::operator=(packet&& other) noexcept
{
    if (this != &other) {
        // What this record held is wiped now, not only when its blocks reach the arena.
        wipe();
        sf = std::move(other.sf);
        df = std::move(other.df);
        pw = std::move(other.pw);
        key = std::move(other.key);
    }
    return *this;
}

void packet::wipe() noexcept
{
    pw.clear();
    key.wipe();
}

} // namespace qandor::core
