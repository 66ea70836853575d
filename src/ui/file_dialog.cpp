// The file dialog settings and the Qt boxes that show them.
#include "ui/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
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

std::optional<QString> QtPrompts::chooseFile(QWidget* parent, const FileDialog& dialog)
{
    QFileDialog box(parent);
    const bool save = dialog.kind() == FileDialog::Kind::Save;
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Neither kind insists on an existing file, and saving over a file asks nothing: the
    // destination is only replaced once it is completely written.
    box.setFileMode(QFileDialog::AnyFile);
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
        if (!QFileInfo(remembered).isAbsolute() && !m_lastFolder.isEmpty()) {
            box.setDirectory(m_lastFolder);
        }
        if (!remembered.isEmpty()) {
            box.selectFile(remembered);
        }
    }

    const bool accepted = box.exec() == QDialog::Accepted;
    const QStringList chosen = accepted ? box.selectedFiles() : QStringList();
    // Qt's own dialog writes the folders it went through (history, lastVisited) into its settings
    // file (QtProject.conf) when it is destroyed: a trail of where encrypted files live. Both are
    // emptied first, and the last folder is kept here, for this run only.
    m_lastFolder = box.directory().absolutePath();
    box.setHistory({});
    box.setDirectory(QString());
    if (chosen.isEmpty() || chosen.front().isEmpty()) {
        return std::nullopt;
    }
    return chosen.front();
}

void QtPrompts::showError(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtPrompts::confirm(QWidget* parent, const QString& caption, const QString& question)
{
    QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

FileDialog::FileDialog(Kind kind, Prompts& prompts, QWidget* parent)
    : m_kind(kind), m_prompts(prompts), m_parent(parent)
{}

bool FileDialog::execute()
{
    std::optional<QString> chosen = m_prompts.chooseFile(m_parent, *this);
    if (!chosen) {
        return false;
    }
    m_fileName = std::move(*chosen);
    return true;
}

} // namespace qandor::ui
