// Taking one local file dropped on the window as a selection.
#include "ui/drop_target.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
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

// While a dialog or a running command's progress holds the window, a drop would change the
// selection under a command that has already proposed its destination from the old one.
bool modalWindowOpen()
{
    return QApplication::activeModalWidget() != nullptr ||
           QGuiApplication::modalWindow() != nullptr;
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
    const QFileInfo file(urls.front().toLocalFile());
    if (!file.isAbsolute() || !file.exists() || file.isDir()) {
        return std::nullopt;
    }
    return file.filePath();
}

DropTarget::DropTarget(QWidget* widget, std::function<void(const QString&)> select)
    : QObject(widget), m_select(std::move(select))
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
        if (modalWindowOpen()) {
            drag->ignore();
            return true;
        }
        const std::optional<QString> file = draggedFile(drag->mimeData());
        const std::optional<Qt::DropAction> action = harmlessAction(drag->possibleActions());
        if (!file || !action) {
            drag->ignore();
            return true;
        }
        drag->setDropAction(*action);
        drag->accept();
        if (event->type() == QEvent::Drop) {
            m_select(*file);
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace qandor::ui
