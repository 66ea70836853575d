// SPDX-License-Identifier: GPL-3.0-or-later
// The request record's moves, which hand the secrets over and wipe where they were.
#include "core/keys/packet.h"

#include "core/secrets/wipe.h"

#include <utility>

namespace qandor::core {

packet::packet(packet&& other) noexcept
    : sf(std::move(other.sf)), df(std::move(other.df)), pw(std::move(other.pw)), key(other.key)
{
    other.wipe();
}

packet& packet::operator=(packet&& other) noexcept
{
    if (this != &other) {
        wipe();
        sf = std::move(other.sf);
        df = std::move(other.df);
        pw = std::move(other.pw);
        key = other.key;
        other.wipe();
    }
    return *this;
}

void packet::wipe() noexcept
{
    pw.clear();
    secureWipe(key);
}

} // namespace qandor::core
