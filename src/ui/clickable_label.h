// SPDX-License-Identifier: GPL-3.0-or-later
// Labels that answer a click and the keys of a push button, as the window's icons and selection
// labels do.
#pragma once

#include <QLabel>

namespace qandor::ui {

// A label that emits clicked() when the left button is pressed and released over it. Given a
// focus policy it also answers the keys of a push button: Space (on release) and Enter.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_pressed = false;
    bool m_spaceDown = false;
};

} // namespace qandor::ui
