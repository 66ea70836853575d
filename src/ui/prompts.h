// SPDX-License-Identifier: GPL-3.0-or-later
// The seam between the window and its modal boxes: Qt's own (QtPrompts) or a test's script.
#pragma once

#include "ui/message_boxes.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace qandor::ui {

class FileDialog;

// The modal boxes of the window. The real ones are Qt's; tests put scripted ones in their place,
// which answer without blocking and record what they were asked.
class Prompts {
public:
    virtual ~Prompts() = default;
    // Shows `dialog` and returns the full name chosen, or nothing when the user cancelled.
    virtual std::optional<QString> chooseFile(QWidget* parent, const FileDialog& dialog) = 0;
    // The same for an open dialog where several files may be chosen at once (at least one).
    virtual std::optional<QStringList> chooseFiles(QWidget* parent, const FileDialog& dialog) = 0;
    // A folder dialog opening at `proposed`; the full name chosen, or nothing when cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& caption,
                                                const QString& proposed) = 0;
    // One question for every output of a batch that already exists (`names`): Replace, Skip or
    // Cancel.
    virtual ExistingAnswer askExisting(QWidget* parent, const QString& caption,
                                       const QStringList& names) = 0;
    // A critical message box with one OK button; returns when it is closed.
    virtual void showError(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A question with Yes and No (the default); true for Yes.
    virtual bool confirm(QWidget* parent, const QString& caption, const QString& question) = 0;
};

} // namespace qandor::ui
