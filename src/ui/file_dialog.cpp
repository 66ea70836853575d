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
    } else if (!remembered.isEmpty()) {
        // A full name opens its own folder; a bare one is proposed in the dialog's own choice.
        box.selectFile(remembered);
    }

    if (box.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = box.selectedFiles();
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
