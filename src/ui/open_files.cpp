// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting the files named on the command line into key files and sources.
#include "ui/open_files.h"

#include "core/keys/keygen.h"

#include <QFileInfo>

namespace qandor::ui {

QString keyFileExtension()
{
    return QString::fromUtf8(core::kKeyFileExtension.data(),
                             static_cast<qsizetype>(core::kKeyFileExtension.size()));
}

bool isKeyFileName(const QString& name)
{
    return name.endsWith(keyFileExtension(), Qt::CaseInsensitive);
}

OpenedFiles sortOpenedFiles(const QStringList& names)
{
    OpenedFiles files;
    for (const QString& name : names) {
        const QFileInfo file(name);
        // An empty name would stand for the working folder.
        if (name.isEmpty() || !file.exists()) {
            continue;
        }
        if (file.isDir()) {
            files.folder = true;
            files.sources.append(file.absoluteFilePath());
            continue;
        }
        (isKeyFileName(name) ? files.keys : files.sources).append(file.absoluteFilePath());
    }
    return files;
}

} // namespace qandor::ui
