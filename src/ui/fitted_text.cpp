// SPDX-License-Identifier: GPL-3.0-or-later
// Eliding a label's text to the width it has.
#include "ui/fitted_text.h"

#include <QApplication>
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

int titleBarWidth(const QString& title)
{
    // Windows 10 and 11 draw each caption button 46 pixels wide at 100 %; the icon with its
    // margins and the space between title and buttons take about as much again.
    constexpr int kCaptionButtons = 3 * 46;
    constexpr int kIconAndMargins = 56;
    // Qt's own message box measures its title in this font, the platform's for title bars.
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    return metrics.horizontalAdvance(title) + kCaptionButtons + kIconAndMargins;
}

} // namespace qandor::ui
