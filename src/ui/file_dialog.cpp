// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialog settings and the Qt dialogs that show them.
#include "ui/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace qandor::ui {

QString nameFilter(const FileType& type)
{
#ifdef _WIN32
    const QString& mask = type.mask;
#else
    const QString mask = type.mask == QLatin1String("*.*") ? QStringLiteral("*") : type.mask;
#endif
    return QStringLiteral("%1 (%2)").arg(type.name, mask);
}

namespace {

// Qt's only mode that takes several names insists that each one exists. One name keeps the
// freedom of the single-file dialog: a name that does not exist yet is accepted, and the command
// reports it like any source it cannot open.
class SeveralFilesDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && !QFileInfo::exists(files.front())) {
            // Past QFileDialog's own accept() on purpose: it is the check that refuses the name.
            // NOLINTNEXTLINE(bugprone-parent-virtual-call)
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

// The settings a FileDialog holds, given to Qt's dialog.
void configure(QFileDialog& box, const FileDialog& dialog, QFileDialog::FileMode mode,
               const QString& lastFolder)
{
    const bool save = dialog.kind() == FileDialog::Kind::Save;
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(mode);
    if (save) {
        box.setOption(QFileDialog::DontConfirmOverwrite);
    }

    QStringList filters;
    for (const FileType& type : dialog.fileTypes()) {
        filters << nameFilter(type);
    }
    if (!filters.isEmpty()) {
        box.setNameFilters(filters);
        box.selectNameFilter(filters.value(dialog.selectedType(), filters.front()));
    }

    const QString& remembered = dialog.fileName();
    if (!dialog.initialDir().isEmpty()) {
        // A set folder wins over the folder of the remembered name, so the dialog opens there
        // every time; the remembered name is proposed only when it lies in that folder.
        box.setDirectory(dialog.initialDir());
        const QFileInfo info(remembered);
        if (!remembered.isEmpty() && info.isAbsolute() &&
            QDir(info.absolutePath()) == QDir(dialog.initialDir())) {
            box.selectFile(info.fileName());
        }
    } else {
        // A full name opens its own folder; a bare one is proposed in the dialog's own choice,
        // the folder where the last dialog closed.
        if (!QFileInfo(remembered).isAbsolute() && !lastFolder.isEmpty()) {
            box.setDirectory(lastFolder);
        }
        if (!remembered.isEmpty()) {
            box.selectFile(remembered);
        }
    }
}

} // namespace

QStringList QtPrompts::run(QFileDialog& box)
{
    const bool accepted = box.exec() == QDialog::Accepted;
    QStringList chosen = accepted ? box.selectedFiles() : QStringList();
    // Qt's own dialog writes the folders it went through (history, lastVisited) into its settings
    // file (QtProject.conf) when it is destroyed: a trail of where encrypted files live. Both are
    // emptied first, and the last folder is kept here, for this run only.
    m_lastFolder = box.directory().absolutePath();
    box.setHistory({});
    box.setDirectory(QString());
    chosen.removeAll(QString());
    return chosen;
}

std::optional<QString> QtPrompts::chooseFile(QWidget* parent, const FileDialog& dialog)
{
    QFileDialog box(parent);
    // Neither kind insists on an existing file, and saving over a file asks nothing: the
    // destination is only replaced once it is completely written.
    configure(box, dialog, QFileDialog::AnyFile, m_lastFolder);
    const QStringList chosen = run(box);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen.front();
}

std::optional<QStringList> QtPrompts::chooseFiles(QWidget* parent, const FileDialog& dialog)
{
    SeveralFilesDialog box(parent);
    configure(box, dialog, QFileDialog::ExistingFiles, m_lastFolder);
    QStringList chosen = run(box);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen;
}

std::optional<QString> QtPrompts::chooseFolder(QWidget* parent, const QString& caption,
                                               const QString& proposed)
{
    QFileDialog box(parent, caption, proposed);
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(QFileDialog::Directory);
    box.setOption(QFileDialog::ShowDirsOnly);
    const QStringList chosen = run(box);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen.front();
}

ExistingAnswer QtPrompts::askExisting(QWidget* parent, const QString& caption,
                                      const QStringList& names)
{
    return askExistingBox(parent, caption, names);
}

void QtPrompts::showError(QWidget* parent, const QString& caption, const QString& text)
{
    showErrorBox(parent, caption, text);
}

bool QtPrompts::confirm(QWidget* parent, const QString& caption, const QString& question)
{
    return confirmBox(parent, caption, question);
}

FileDialog::FileDialog(Kind kind, Prompts& prompts, QWidget* parent)
    : m_kind(kind), m_prompts(prompts), m_parent(parent)
{}

bool FileDialog::execute()
{
    if (m_allowsSeveral && m_kind == Kind::Open) {
        std::optional<QStringList> chosen = m_prompts.chooseFiles(m_parent, *this);
        if (!chosen || chosen->isEmpty()) {
            return false;
        }
        m_fileNames = std::move(*chosen);
        m_fileName = m_fileNames.front();
        return true;
    }
    std::optional<QString> chosen = m_prompts.chooseFile(m_parent, *this);
    if (!chosen) {
        return false;
    }
    setFileName(*chosen);
    return true;
}

} // namespace qandor::ui
