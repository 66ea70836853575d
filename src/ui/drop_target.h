// SPDX-License-Identifier: GPL-3.0-or-later
// Files dragged onto the window: which drags a control takes, and what a drop on it selects.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace qandor::ui {

// The one local file a drag carries, as a full name; nothing when it carries several URLs, a URL
// of another machine or no URL at all. Judged by the URL alone: whether the name is there, and
// what it is, is found out off the window's thread.
std::optional<QString> draggedFile(const QMimeData* data);

// The local files and folders a drag carries, as full names, each once; nothing when any of its
// URLs is not a full name on this machine, or when it carries no URL at all. Judged by the URLs
// alone, as draggedFile().
std::optional<QStringList> draggedSources(const QMimeData* data);

// Lets `widget` take drags of one local file and hands a dropped file to `select`. Every other
// drag, and every drag while a modal window is open, is refused as soon as it enters, so the
// cursor shows it, and a drop of it does nothing. Owned by the widget.
class DropTarget final : public QObject {
    Q_OBJECT

public:
    DropTarget(QWidget* widget, std::function<void(const QString&)> select);
    // Takes drags of several files and folders instead (draggedSources()).
    DropTarget(QWidget* widget, std::function<void(const QStringList&)> selectSeveral);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> m_select;
    std::function<void(const QStringList&)> m_selectSeveral;
};

} // namespace qandor::ui
