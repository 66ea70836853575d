// SPDX-License-Identifier: GPL-3.0-or-later
// The system's random source on Linux: getrandom, which blocks only until the pool is first seeded.
#include "core/errors/errors.h"
#include "core/secrets/system_random.h"

#include <sys/random.h>

#include <cerrno>

namespace qandor::core {

void systemRandom(std::span<std::uint8_t> bytes)
{
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + total, bytes.size() - total, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EInOutError::fromSystemCode(errno);
        }
        total += static_cast<std::size_t>(n);
    }
}

} // namespace qandor::core
