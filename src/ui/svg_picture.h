// SPDX-License-Identifier: GPL-3.0-or-later
// The window's pictures (logo, key, folder, password), drawn from their SVG resources.
#pragma once

#include "ui/clickable_label.h"

#include <QSvgRenderer>

namespace qandor::ui {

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
