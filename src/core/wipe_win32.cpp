// secureWipe on Windows: SecureZeroMemory is the system's wipe that no optimiser removes.
#include "core/wipe.h"

#include <windows.h>

namespace qandor::core {

void secureWipe(std::span<std::uint8_t> bytes) noexcept
{
    ::SecureZeroMemory(bytes.data(), bytes.size());
}

} // namespace qandor::core
