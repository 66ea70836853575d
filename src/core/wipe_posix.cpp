// secureWipe on POSIX systems: explicit_bzero is the C library's wipe that no optimiser removes.
#include "core/wipe.h"

#include <string.h> // NOLINT(modernize-deprecated-headers): explicit_bzero is POSIX, not C++

namespace qandor::core {

void secureWipe(std::span<std::uint8_t> bytes) noexcept
{
    // An empty span may hold no pointer at all, and explicit_bzero's pointer must not be null.
    if (!bytes.empty()) {
        ::explicit_bzero(bytes.data(), bytes.size());
    }
}

} // namespace qandor::core
