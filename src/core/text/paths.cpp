// SPDX-License-Identifier: GPL-3.0-or-later
// Path helpers over std::filesystem (the executable's location is the process twins').
#include "core/text/paths.h"

#include <string>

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

fs::path absoluteName(const fs::path& name)
{
    // Windows' verbatim forms ("\\?\Z:\...", "\\.\Z:\...") are absolute as they stand;
    // the library would read them as rooted on the current drive ("Z:\?\Z:\...").
    const fs::path::string_type verbatim = fs::path("//?/").make_preferred().native();
    const fs::path::string_type device = fs::path("//./").make_preferred().native();
    if (name.native().starts_with(verbatim) || name.native().starts_with(device)) {
        return name;
    }
    fs::path full = fs::absolute(name);
    // Only Windows' own rewriting (GetFullPathNameW) gives a device's form the name did not have.
    if (full.native().starts_with(device)) {
        full = (fs::current_path() / name.relative_path()).lexically_normal();
    }
    return full;
}

} // namespace qandor::core
