// SPDX-License-Identifier: GPL-3.0-or-later
// The window's pictures, embedded as Qt resources, and the application icon made from them.
#pragma once

#include <QIcon>

namespace qandor::ui::artwork {

inline constexpr char kLogo[] = ":/artwork/logo.svg";
inline constexpr char kKey[] = ":/artwork/key.svg";
inline constexpr char kFolder[] = ":/artwork/folder.svg";
inline constexpr char kPassword[] = ":/artwork/password.svg";
inline constexpr char kApplication[] = ":/artwork/qandor.svg";

// Registers the resources; a static library's resources are not linked in without it.
void load();

// The application icon rendered at the sizes desktops ask for, so no image plugin is needed.
QIcon applicationIcon();

} // namespace qandor::ui::artwork
