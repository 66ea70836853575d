// SPDX-License-Identifier: GPL-3.0-or-later
// The window's pictures (logo, key, folder, password), drawn from their SVG resources.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QSvgRenderer>

namespace qandor::ui {

// A picture and nothing more (the logo): a label showing the SVG as recorded vectors, stretched to
// fill it without keeping its proportions, so it stays sharp at any device pixel ratio. Being a
// label with a picture, assistive technology sees it as a graphic.
class SvgPicture final : public QLabel {
    Q_OBJECT

public:
    explicit SvgPicture(const QString& resource, QWidget* parent = nullptr);
    bool isValid() const { return m_valid; }

private:
    bool m_valid = false;
};

// A clickable icon (key, folder, password): a push button whose face is the SVG, stretched to fill
// it and drawn as vectors on every paint. Mouse, Space, Enter and assistive technology's press
// act on it as on any button; with keyboard focus it draws a frame over its edge.
class SvgButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SvgButton(const QString& resource, QWidget* parent = nullptr);
    bool isValid() const { return m_renderer.isValid(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void drawFocusFrame(QPainter& painter) const;

    QSvgRenderer m_renderer;
};

} // namespace qandor::ui
