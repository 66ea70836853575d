// SPDX-License-Identifier: GPL-3.0-or-later
// Eliding a label's text to the width it has.
#include "ui/fitted_text.h"

#include <QFontMetrics>
#include <QLabel>

namespace qandor::ui {

void setFittedText(QLabel& label, const QString& text, int width)
{
    label.setText(text);
    label.adjustSize();
    if (label.width() <= width) {
        label.setToolTip(QString());
        return;
    }
    // What the label adds around its text (margins, indent) is kept out of the elided width.
    const int around = label.width() - QFontMetrics(label.font()).horizontalAdvance(text);
    label.setText(QFontMetrics(label.font()).elidedText(text, Qt::ElideMiddle, width - around));
    label.adjustSize();
    label.setToolTip(text);
}

} // namespace qandor::ui
