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

} // namespace qandor::ui
