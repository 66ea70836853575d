// SPDX-License-Identifier: GPL-3.0-or-later
// The system's random source on Windows: BCryptGenRandom with the system's preferred generator
// (no algorithm handle to open or leak).
#include "core/errors/errors.h"
#include "core/secrets/system_random.h"

#include <windows.h>
// bcrypt.h takes its types from windows.h.
#include <bcrypt.h>

#include <algorithm>
#include <limits>

namespace qandor::core {

void systemRandom(std::span<std::uint8_t> bytes)
{
    // The call takes a 32-bit length.
    constexpr std::size_t kMostPerCall = std::numeric_limits<ULONG>::max();
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t n = std::min(bytes.size() - done, kMostPerCall);
        const NTSTATUS status = ::BCryptGenRandom(
            nullptr, bytes.data() + done, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            throw EInOutError::fromSystemCode(static_cast<int>(status));
        }
        done += n;
    }
}

} // namespace qandor::core
