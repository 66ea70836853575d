// SPDX-License-Identifier: GPL-3.0-or-later
// The selection labels, which answer a click as the icons beside them do.
#pragma once

#include <QLabel>

namespace qandor::ui {

// A label that emits clicked() when the left button is pressed and released over it. It takes no
// focus: the icon beside it is the control the keyboard and assistive technology reach.
class ClickableLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

} // namespace qandor::ui
