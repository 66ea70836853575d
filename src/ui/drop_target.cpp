// SPDX-License-Identifier: GPL-3.0-or-later
// Taking local files dropped on the window as a selection. A drag is judged by its addresses
// alone: the window's thread never looks at the disk (a drag moves over it many times a second,
// and a slow or gone network folder would freeze it), and the listing on the worker reports a
// name that is not there.
#include "ui/drop_target.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace qandor::ui {

namespace {

bool isOnThisMachine(const QUrl& url)
{
    if (!url.isLocalFile()) {
        return false;
    }
#ifdef _WIN32
    // A host names a share (\\server\share), which Windows opens like any local path.
    return true;
#else
    // Elsewhere a host in a file URL is another machine, whose path means nothing here.
    const QString host = url.host();
    return host.isEmpty() || host == QLatin1String("localhost");
#endif
}

// The action a drop is answered with. The window only reads the file's name, so it asks for a
// copy (or else a link): answering "move" would let the drag's source delete its file.
std::optional<Qt::DropAction> harmlessAction(Qt::DropActions possible)
{
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (possible.testFlag(action)) {
            return action;
        }
    }
    return std::nullopt;
}

// Qt hands a drag that a control refuses on to its parent: the window's own target must not take
// what the key icon or its label refused (two files dropped on the key are no source).
bool overAnotherTarget(const QWidget* widget, const QObject* self, QPoint at)
{
    for (const QWidget* under = widget->childAt(at); under != nullptr && under != widget;
         under = under->parentWidget()) {
        const auto* target = under->findChild<DropTarget*>(QString(), Qt::FindDirectChildrenOnly);
        if (target != nullptr && target != self) {
            return true;
        }
    }
    return false;
}

// While a dialog or a running command's progress holds the window, a drop would change the
// selection under a command that has already proposed its destination from the old one. A busy
// window turns its targets' drops off; a drag that entered before still arrives here.
bool refusingDrops(const QWidget* widget)
{
    return QApplication::activeModalWidget() != nullptr ||
           QGuiApplication::modalWindow() != nullptr ||
           (widget != nullptr && !widget->acceptDrops());
}

} // namespace

std::optional<QString> draggedFile(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls()) {
        return std::nullopt;
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !isOnThisMachine(urls.front())) {
        return std::nullopt;
    }
    const QString name = urls.front().toLocalFile();
    if (!QDir::isAbsolutePath(name)) {
        return std::nullopt;
    }
    return name;
}

std::optional<QStringList> draggedSources(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) {
        return std::nullopt;
    }
    QStringList names;
    for (const QUrl& url : data->urls()) {
        if (!isOnThisMachine(url)) {
            return std::nullopt;
        }
        const QString name = url.toLocalFile();
        if (!QDir::isAbsolutePath(name)) {
            return std::nullopt;
        }
        if (!names.contains(name)) {
            names << name;
        }
    }
    return names;
}

DropTarget::DropTarget(QWidget* widget, std::function<void(const QString&)> select)
    : QObject(widget), m_select(std::move(select))
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

DropTarget::DropTarget(QWidget* widget, std::function<void(const QStringList&)> selectSeveral)
    : QObject(widget), m_selectSeveral(std::move(selectSeveral))
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Enter and move are both answered, so a drag that moves between targets is judged again.
        auto* drag = static_cast<QDropEvent*>(event);
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (refusingDrops(widget) ||
            (widget != nullptr && overAnotherTarget(widget, this, drag->position().toPoint()))) {
            drag->ignore();
            return true;
        }
        std::optional<QStringList> files;
        if (m_selectSeveral) {
            files = draggedSources(drag->mimeData());
        } else if (const std::optional<QString> file = draggedFile(drag->mimeData())) {
            files = QStringList{*file};
        }
        const std::optional<Qt::DropAction> action = harmlessAction(drag->possibleActions());
        if (!files || !action) {
            drag->ignore();
            return true;
        }
        drag->setDropAction(*action);
        drag->accept();
        if (event->type() == QEvent::Drop) {
            if (m_selectSeveral) {
                m_selectSeveral(*files);
            } else {
                m_select(files->front());
            }
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace qandor::ui
