// Path helpers over std::filesystem, with the executable's location per platform.
#include "core/paths.h"

#include "core/errors.h"

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qandor::core {

namespace fs = std::filesystem;

namespace {

// Position of the extension's "." in a name part, or npos. A leading dot is part of the
// extension too (".keÿ" has the name "" and the extension ".keÿ"), as the name rule counts
// from the last dot wherever it stands.
std::size_t extensionDot(const fs::path::string_type& leaf)
{
    return leaf.rfind(static_cast<fs::path::value_type>('.'));
}

} // namespace

fs::path namePart(const fs::path& name)
{
    return name.filename();
}

fs::path nameWithoutExtension(const fs::path& name)
{
    const fs::path::string_type leaf = name.filename().native();
    const std::size_t dot = extensionDot(leaf);
    return dot == fs::path::string_type::npos ? fs::path(leaf) : fs::path(leaf.substr(0, dot));
}

fs::path folderPart(const fs::path& name)
{
    return name.parent_path();
}

fs::path replaceExtension(const fs::path& name, std::string_view extension)
{
    const fs::path::string_type leaf = name.filename().native();
    const std::size_t dot = extensionDot(leaf);
    const fs::path stem =
        dot == fs::path::string_type::npos ? fs::path(leaf) : fs::path(leaf.substr(0, dot));
    fs::path result = name.parent_path() / stem;
    result += fs::path(std::string(extension));
    return result;
}

fs::path executablePath()
{
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
        throw EInOutError::fromSystemCode(static_cast<int>(GetLastError()));
    }
    buffer.resize(length);
    return fs::path(buffer);
#else
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        throw ioErrorFromErrno(ec.value(), "/proc/self/exe");
    }
    return self;
#endif
}

} // namespace qandor::core
