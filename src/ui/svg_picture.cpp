// SPDX-License-Identifier: GPL-3.0-or-later
// The window's vector pictures: the logo as a label's picture, the icons as buttons with a focus
// frame.
#include "ui/svg_picture.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPicture>

namespace qandor::ui {

namespace {

constexpr qreal kDisabledOpacity = 0.4;

} // namespace

SvgPicture::SvgPicture(const QString& resource, QWidget* parent) : QLabel(parent)
{
    QSvgRenderer renderer(resource);
    m_valid = renderer.isValid();
    // Recorded at the artwork's own size; the label scales the recording to its own, so the
    // vectors are drawn afresh for every size and pixel ratio.
    const QRect artwork(QPoint(0, 0), renderer.defaultSize());
    QPicture picture;
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(artwork));
    }
    // The artwork's whole area, not just where it has ink, is what fills the label.
    picture.setBoundingRect(artwork);
    setPicture(picture);
    setScaledContents(true);
}

SvgButton::SvgButton(const QString& resource, QWidget* parent)
    : QAbstractButton(parent), m_renderer(resource)
{
    m_renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
}

void SvgButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // Faded, as a disabled button's text is, so the user sees it will not answer a click.
        painter.setOpacity(kDisabledOpacity);
    }
    m_renderer.render(&painter, QRectF(rect()));
    if (hasFocus()) {
        drawFocusFrame(painter);
    }
}

// As a push button in a dialog: Enter acts when pressed, once however long it is held. A Space
// with Ctrl, Alt or Shift is a shortcut meant for something else, not a press.
void SvgButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        event->accept();
        if (!event->isAutoRepeat()) {
            click();
        }
        return;
    }
    if (event->key() == Qt::Key_Space &&
        (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        event->ignore(); // left to the window, as any key a button does not take
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The style's own focus rectangle is a faint dotted line on some styles, lost on a gray window
// and a busy picture; this frame is two device-independent pixels of the highlight colour with a
// light edge inside, so it shows on dark and light artwork alike.
void SvgButton::drawFocusFrame(QPainter& painter) const
{
    painter.save();
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRoundedRect(outer, 3, 3);
    painter.setPen(QPen(palette().color(QPalette::HighlightedText), 1));
    painter.drawRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
    painter.restore();
}

} // namespace qandor::ui
