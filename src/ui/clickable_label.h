// Labels and pictures that answer a click, as the window's icons and selection labels do.
#pragma once

#include <QLabel>
#include <QSvgRenderer>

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

// A picture drawn from an SVG resource, stretched to fill the widget without keeping its
// proportions. Drawn as vectors on every paint, so it stays sharp at any device pixel ratio.
// With keyboard focus it draws a focus frame over its edge. Assistive technology sees a focusable
// picture as a push button (name, description, a press action) and any other as a graphic.
class SvgPicture final : public ClickableLabel {
    Q_OBJECT

public:
    explicit SvgPicture(const QString& resource, QWidget* parent = nullptr);
    bool isValid() const { return m_renderer.isValid(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawFocusFrame(QPainter& painter) const;

    QSvgRenderer m_renderer;
};

} // namespace qandor::ui
