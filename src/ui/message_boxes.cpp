// SPDX-License-Identifier: GPL-3.0-or-later
// The window's message boxes on QMessageBox. Their texts keep the translation context of the
// prompts that show them (qandor::ui::QtPrompts).
#include "ui/message_boxes.h"

#include "ui/fitted_text.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace qandor::ui {

namespace {

// Shows `box` no narrower than its title needs. Qt sizes a message box to its layout (and fixes
// that size when it shows it), so the width goes in as a spacer across the layout's last row;
// added last, as Qt rebuilds the layout when a box's parts change.
int execFittingTitle(QMessageBox& box)
{
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(titleBarWidth(box.windowTitle()), 0, QSizePolicy::Fixed,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box.exec();
}

} // namespace

ExistingAnswer askExistingBox(QWidget* parent, const QString& caption, const QStringList& names)
{
    // A count of its own: lupdate misreads a cast among translate()'s arguments.
    const int count = static_cast<int>(names.size());
    // One statement a text: lupdate keeps a translator's comment only there.
    QString head;
    if (count == 1) {
        //: Followed by the file's name
        head = QCoreApplication::translate("qandor::ui::QtPrompts", "This file already exists:");
    } else {
        //: Followed by the list of files (never fewer than 2)
        head = QCoreApplication::translate("qandor::ui::QtPrompts",
                                           "These %n files already exist:", "", count);
    }
    //: Asked once for every file of a batch that exists already; the buttons are Replace, Skip
    //: and Cancel
    const QString question = QCoreApplication::translate(
        "qandor::ui::QtPrompts", "Replace them, skip them, or cancel everything?");
    const QString text =
        head + QStringLiteral("\n\n") + listForDisplay(names) + QStringLiteral("\n\n") + question;
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    if (names.size() > kListedLines) {
        box.setDetailedText(names.join(QLatin1Char('\n')));
    }
    //: A button: write over the files that exist already
    QPushButton* replace =
        box.addButton(QCoreApplication::translate("qandor::ui::QtPrompts", "Replace"),
                      QMessageBox::DestructiveRole);
    //: A button: leave the files that exist already as they are and do the others
    QPushButton* skip = box.addButton(QCoreApplication::translate("qandor::ui::QtPrompts", "Skip"),
                                      QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Enter keeps every existing file; Escape and closing the box cancel.
    box.setDefaultButton(skip);
    box.setEscapeButton(cancel);
    execFittingTitle(box);
    if (box.clickedButton() == replace) {
        return ExistingAnswer::Replace;
    }
    if (box.clickedButton() == skip) {
        return ExistingAnswer::Skip;
    }
    return ExistingAnswer::Cancel;
}

QString listForDisplay(const QStringList& lines)
{
    if (lines.size() <= kListedLines) {
        return lines.join(QLatin1Char('\n'));
    }
    // A count of its own: lupdate misreads a cast among translate()'s arguments.
    const int more = static_cast<int>(lines.size()) - kListedLines;
    return lines.mid(0, kListedLines).join(QLatin1Char('\n')) + QStringLiteral("\n") +
           //: Ends a list cut short: how many more files there are
           QCoreApplication::translate("qandor::ui::QtPrompts", "and %n more", "", more);
}

void showErrorBox(QWidget* parent, const QString& caption, const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const bool tooLong = lines.size() > kListedLines + 2;
    QMessageBox box(QMessageBox::Critical, caption, tooLong ? listForDisplay(lines) : text,
                    QMessageBox::Ok, parent);
    if (tooLong) {
        box.setDetailedText(text);
    }
    execFittingTitle(box);
}

bool confirmBox(QWidget* parent, const QString& caption, const QString& question)
{
    QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::No);
    return execFittingTitle(box) == QMessageBox::Yes;
}

} // namespace qandor::ui
