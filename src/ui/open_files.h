// SPDX-License-Identifier: GPL-3.0-or-later
// Files named on the window's command line, as a desktop's "Open with" passes them.
#pragma once

#include <QString>
#include <QStringList>

namespace qandor::ui {

// The key file's extension (core::kKeyFileExtension), which the key dialog lists under "Key File".
QString keyFileExtension();

// True when `name` ends in the key file's extension (in any case, as the dialog's mask matches).
bool isKeyFileName(const QString& name);

// Named files sorted as drops on the window would be: key files and the rest (the sources, which
// may be folders), each as a full name in the order given. A name that does not exist is left
// out. Relative names count from the working folder.
struct OpenedFiles {
    QStringList keys;
    QStringList sources;
    // One of the sources is a folder, which is searched for its files as a batch.
    bool folder = false;
};
OpenedFiles sortOpenedFiles(const QStringList& names);

} // namespace qandor::ui
