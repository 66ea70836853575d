// SPDX-License-Identifier: GPL-3.0-or-later
// Linux's file managers start the program once with every selected file (%F), so nothing is
// handed over: each start opens its own window.
#include "ui/menu_handoff.h"

namespace qandor::ui {

struct MenuHandoff::State {};

MenuHandoff::MenuHandoff() = default;
MenuHandoff::~MenuHandoff() = default;

bool MenuHandoff::offer(const MenuFiles& /*files*/)
{
    return false;
}

// Taken by value as the Windows twin takes it, to keep it; here nothing is kept.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void MenuHandoff::listen(MenuReceiver /*receiver*/) {}

} // namespace qandor::ui
