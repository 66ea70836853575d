// SPDX-License-Identifier: GPL-3.0-or-later
// The window's vector pictures: drawn from SVG, with a focus frame, and seen by assistive
// technology as the buttons or graphics they are.
#include "ui/svg_picture.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QPainter>

namespace qandor::ui {

namespace {

constexpr qreal kDisabledOpacity = 0.4;

// What assistive technology sees of a picture. Qt would present it as static text (a label
// without a pixmap), which a screen reader announces as text that cannot be acted on.
class AccessiblePicture final : public QAccessibleWidget {
public:
    explicit AccessiblePicture(SvgPicture* picture) : QAccessibleWidget(picture) {}

    QAccessible::Role role() const override
    {
        return isControl() ? QAccessible::Button : QAccessible::Graphic;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (activatable()) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& name) override
    {
        if (activatable() && name == pressAction()) {
            // Queued: the action may open a modal dialog, which must not run inside the
            // assistive technology's request.
            QMetaObject::invokeMethod(
                widget(),
                [picture = static_cast<SvgPicture*>(widget())] { emit picture->clicked(); },
                Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    // Only the pictures that take focus are controls; the logo is a picture and nothing more.
    bool isControl() const { return widget()->focusPolicy() != Qt::NoFocus; }
    // A disabled control (while the window is busy) is seen as unavailable and does nothing.
    bool activatable() const { return isControl() && widget()->isEnabled(); }
};

QAccessibleInterface* pictureInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String(SvgPicture::staticMetaObject.className())) {
        if (auto* picture = qobject_cast<SvgPicture*>(object)) {
            return new AccessiblePicture(picture);
        }
    }
    return nullptr;
}

void installAccessibility()
{
    static const bool installed = (QAccessible::installFactory(pictureInterface), true);
    static_cast<void>(installed);
}

} // namespace

SvgPicture::SvgPicture(const QString& resource, QWidget* parent)
    : ClickableLabel(parent), m_renderer(resource)
{
    installAccessibility();
    m_renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
}

void SvgPicture::paintEvent(QPaintEvent*)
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

// The style's own focus rectangle is a faint dotted line on some styles, lost on a gray window
// and a busy picture; this frame is two device-independent pixels of the highlight colour with a
// light edge inside, so it shows on dark and light artwork alike.
void SvgPicture::drawFocusFrame(QPainter& painter) const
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
