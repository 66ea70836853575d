// SPDX-License-Identifier: GPL-3.0-or-later
// Texts that may be longer than the place drawn for them, as translations often are.
#pragma once

#include <QString>

class QLabel;

namespace qandor::ui {

// Shows `text` in `label`, sized to it, at most `width` pixels wide: a longer text is elided in the
// middle and shown whole in the label's tooltip, so nothing is cut without a way to read it. The
// tooltip is cleared when the text fits.
void setFittedText(QLabel& label, const QString& text, int width);

// The width a window needs for its title bar to show `title` whole: the title in the title bar's
// font, beside the window's icon and three caption buttons as Windows draws them, the widest of
// the desktops Qandor runs on. A dialog sized to its contents alone cuts a long translated title
// ("Cripto…afando") or one longer than a short error.
int titleBarWidth(const QString& title);

} // namespace qandor::ui
