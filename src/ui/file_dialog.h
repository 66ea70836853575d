// SPDX-License-Identifier: GPL-3.0-or-later
// The window's file dialogs: what each one remembers, and the modal boxes that show them.
#pragma once

#include "ui/message_boxes.h"
#include "ui/prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QFileDialog;
class QWidget;

namespace qandor::ui {

// A file type a dialog offers: its name and its mask ("Key File", "*.keÿ").
struct FileType {
    QString name;
    QString mask;
    friend bool operator==(const FileType&, const FileType&) = default;
};

// QFileDialog (the platform's native dialog where the desktop offers one) and the message boxes of
// message_boxes.h.
class QtPrompts final : public Prompts {
public:
    std::optional<QString> chooseFile(QWidget* parent, const FileDialog& dialog) override;
    std::optional<QStringList> chooseFiles(QWidget* parent, const FileDialog& dialog) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& caption,
                                        const QString& proposed) override;
    ExistingAnswer askExisting(QWidget* parent, const QString& caption,
                               const QStringList& names) override;
    void showError(QWidget* parent, const QString& caption, const QString& text) override;
    bool confirm(QWidget* parent, const QString& caption, const QString& question) override;

private:
    // Shows the dialog; the names chosen, none when it was cancelled.
    QStringList run(QFileDialog& box);

    // The folder the last file dialog closed in, for this run only: a dialog given no folder opens
    // there, as Qt's would, but nothing of it is written to any settings file.
    QString m_lastFolder;
};

// The name filter Qt shows for a file type. "*.*" means every file on Windows, where it comes
// from; elsewhere it would hide names without a dot, so it becomes "*" there.
QString nameFilter(const FileType& type);

// One file dialog of the window (GetSrc, GetKey, SaveFile). It keeps its settings and the file
// name from its last successful use for the life of the window.
class FileDialog final {
public:
    enum class Kind { Open, Save };

    FileDialog(Kind kind, Prompts& prompts, QWidget* parent);

    Kind kind() const { return m_kind; }
    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& name)
    {
        m_fileName = name;
        m_fileNames = QStringList{name};
    }
    // The folder the dialog opens in; empty leaves the choice to the dialog.
    const QString& initialDir() const { return m_initialDir; }
    void setInitialDir(const QString& folder) { m_initialDir = folder; }
    const QList<FileType>& fileTypes() const { return m_fileTypes; }
    void setFileTypes(const QList<FileType>& types) { m_fileTypes = types; }
    // Index into fileTypes() of the type selected when the dialog opens.
    int selectedType() const { return m_selectedType; }
    void setSelectedType(int index) { m_selectedType = index; }

    // An open dialog may let the user choose several files at once.
    bool allowsSeveral() const { return m_allowsSeveral; }
    void setAllowsSeveral(bool several) { m_allowsSeveral = several; }
    // Every name chosen in the last successful use (fileName() is the first).
    const QStringList& fileNames() const { return m_fileNames; }

    // Shows the dialog. True when a file was chosen: fileName() then holds its full name (the
    // first one's, when several were chosen, and fileNames() holds them all). On cancel both keep
    // what they held before.
    bool execute();

private:
    Kind m_kind;
    Prompts& m_prompts;
    QWidget* m_parent;
    QString m_fileName;
    QStringList m_fileNames;
    bool m_allowsSeveral = false;
    QString m_initialDir;
    QList<FileType> m_fileTypes;
    int m_selectedType = 0;
};

} // namespace qandor::ui
