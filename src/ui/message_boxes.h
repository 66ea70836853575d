// SPDX-License-Identifier: GPL-3.0-or-later
// The window's message boxes: the one question on a batch's existing outputs, the error box and the
// yes-or-no question, and the cut-short lists their texts show.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace qandor::ui {

// What to do with outputs that already exist, asked once for a whole batch.
enum class ExistingAnswer { Replace, Skip, Cancel };

// At most this many lines of a list go into a box's or a tooltip's text.
inline constexpr int kListedLines = 20;

// `lines` for a box or a tooltip: the first kListedLines, then "and N more".
QString listForDisplay(const QStringList& lines);

// Replace, Skip or Cancel, asked once for every output of a batch that exists already (`names`).
// Enter skips; Escape and closing the box cancel.
ExistingAnswer askExistingBox(QWidget* parent, const QString& caption, const QStringList& names);

// A critical box with one OK button; returns when it is closed. A text of many lines (a batch's
// failures) shows its first lines, the rest under "Show Details", so the box never grows past the
// screen.
void showErrorBox(QWidget* parent, const QString& caption, const QString& text);

// A question with Yes and No (the default); true for Yes.
bool confirmBox(QWidget* parent, const QString& caption, const QString& question);

} // namespace qandor::ui
