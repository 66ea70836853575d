// Labels and pictures that answer a click, as the window's icons and selection labels do.
#pragma once

#include <QLabel>
#include <QSvgRenderer>

namespace qandor::ui {

// A label that emits clicked() when the left button is pressed and released over it.
class ClickableLabel : public QLabel {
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

// A picture drawn from an SVG resource, stretched to fill the widget without keeping its
// proportions. Drawn as vectors on every paint, so it stays sharp at any device pixel ratio.
class SvgPicture final : public ClickableLabel {
    Q_OBJECT

public:
    explicit SvgPicture(const QString& resource, QWidget* parent = nullptr);
    bool isValid() const { return m_renderer.isValid(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer m_renderer;
};

} // namespace qandor::ui
