// SPDX-License-Identifier: GPL-3.0-or-later
// Loading of the embedded artwork and the application icon.
#include "ui/artwork.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Q_INIT_RESOURCE names a function at global scope, so it cannot be used inside a namespace.
static void loadArtworkResources()
{
    Q_INIT_RESOURCE(artwork);
}

namespace qandor::ui::artwork {

void load()
{
    static const bool loaded = (loadArtworkResources(), true);
    static_cast<void>(loaded);
}

QIcon applicationIcon()
{
    load();
    QSvgRenderer renderer{QString::fromLatin1(kApplication)};
    QIcon icon;
    for (const int side : {16, 20, 24, 32, 40, 48, 64, 96, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace qandor::ui::artwork
