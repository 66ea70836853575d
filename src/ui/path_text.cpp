// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions between Qt's strings and std::filesystem paths.
#include "ui/path_text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace qandor::ui {

std::filesystem::path toPath(const QString& name)
{
#ifdef _WIN32
    // Qt's dialogs give names with "/"; what the window hands on (to the command, the log and its
    // messages) uses the system's separator, as qandor-cli's names do.
    return {QDir::toNativeSeparators(name).toStdWString()};
#else
    const QByteArray bytes = QFile::encodeName(name);
    return {std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))};
#endif
}

QString toQString(const std::filesystem::path& name)
{
#ifdef _WIN32
    return QString::fromStdWString(name.native());
#else
    const std::string& bytes = name.native();
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
#endif
}

} // namespace qandor::ui
