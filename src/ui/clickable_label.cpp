// SPDX-License-Identifier: GPL-3.0-or-later
// Click and key handling for the labels and pictures of the window that act like buttons.
#include "ui/clickable_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace qandor::ui {

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {}

void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

// A click is a press and a release on the same control, as with a button: dragging off it
// before letting go cancels the click.
void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            emit clicked();
        }
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

namespace {

bool isEnterKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

bool isPlainSpace(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Space &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

// As with a push button: Enter acts when pressed, Space when let go, and a held key does not
// repeat the action.
void ClickableLabel::keyPressEvent(QKeyEvent* event)
{
    if (focusPolicy() != Qt::NoFocus && (isEnterKey(*event) || isPlainSpace(*event))) {
        event->accept();
        if (event->isAutoRepeat()) {
            return;
        }
        if (isEnterKey(*event)) {
            emit clicked();
        } else {
            m_spaceDown = true;
        }
        return;
    }
    QLabel::keyPressEvent(event);
}

void ClickableLabel::keyReleaseEvent(QKeyEvent* event)
{
    if (m_spaceDown && isPlainSpace(*event)) {
        event->accept();
        if (!event->isAutoRepeat()) {
            m_spaceDown = false;
            emit clicked();
        }
        return;
    }
    QLabel::keyReleaseEvent(event);
}

// A Space pressed here and let go elsewhere is no click.
void ClickableLabel::focusOutEvent(QFocusEvent* event)
{
    m_spaceDown = false;
    QLabel::focusOutEvent(event);
}

} // namespace qandor::ui
