// SPDX-License-Identifier: GPL-3.0-or-later
// Scripted stand-ins for the window's modal boxes, and a fixture with a fresh window per test.
#pragma once

#include "support/waits.h"
#include "ui/Qandor_code.h"
#include "ui/file_dialog.h"
#include "ui/prompts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qandor::test {

// What a file dialog looked like when it was shown.
struct DialogCall {
    const ui::FileDialog* dialog;
    ui::FileDialog::Kind kind;
    QString fileName;
    QString initialDir;
    QList<ui::FileType> fileTypes;
    int selectedType;
};

struct ErrorBox {
    QString caption;
    QString text;
};

// A scripted answer to a file dialog: a name, several names (where the dialog takes several), or
// nullopt to cancel.
struct Answer {
    std::optional<QStringList> names;
    Answer(std::nullopt_t) {} // NOLINT(google-explicit-constructor): reads as the script's word
    Answer(const QString& name) : names(QStringList{name}) {} // NOLINT(google-explicit-constructor)
    Answer(const std::optional<QString>& name)                // NOLINT(google-explicit-constructor)
    {
        if (name) {
            names = QStringList{*name};
        }
    }
    Answer(const QStringList& several) : names(several) {} // NOLINT(google-explicit-constructor)
};

// A folder dialog as it was shown.
struct FolderCall {
    QString caption;
    QString proposed;
};

// Answers the file dialogs from a script and records every dialog and error box instead of
// showing it.
class ScriptedPrompts final : public ui::Prompts {
public:
    // One answer per dialog, in order: the name (or names) to choose, or nullopt to cancel.
    std::deque<Answer> answers;
    // One answer per folder dialog: the folder to choose, or nullopt to cancel.
    std::deque<std::optional<QString>> folders;
    // One answer per question on existing outputs.
    std::deque<ui::ExistingAnswer> existingAnswers;
    // Runs when a dialog is shown, before it answers (to make it fail, say).
    std::function<void()> onShow;
    // Runs when an error box is shown, before it is recorded.
    std::function<void()> onError;
    // One answer per question, in order: true for Yes.
    std::deque<bool> confirmations;

    std::vector<DialogCall> calls;
    std::vector<ErrorBox> boxes;
    std::vector<QString> questions;
    std::vector<FolderCall> folderCalls;
    std::vector<QStringList> existingQuestions;

    std::optional<QString> chooseFile(QWidget*, const ui::FileDialog& dialog) override
    {
        const std::optional<QStringList> chosen = next(dialog);
        if (!chosen) {
            return std::nullopt;
        }
        if (chosen->size() != 1) {
            ADD_FAILURE() << "several names for a dialog that takes one";
            return std::nullopt;
        }
        return chosen->front();
    }

    std::optional<QStringList> chooseFiles(QWidget*, const ui::FileDialog& dialog) override
    {
        return next(dialog);
    }

    std::optional<QString> chooseFolder(QWidget*, const QString& caption,
                                        const QString& proposed) override
    {
        folderCalls.push_back({caption, proposed});
        if (folders.empty()) {
            ADD_FAILURE() << "a folder dialog opened that the test did not expect";
            return std::nullopt;
        }
        const bool cancel = !folders.front().has_value();
        const QString folder = folders.front().value_or(QString());
        folders.pop_front();
        if (cancel) {
            return std::nullopt;
        }
        return folder;
    }

    ui::ExistingAnswer askExisting(QWidget*, const QString&, const QStringList& names) override
    {
        existingQuestions.push_back(names);
        if (existingAnswers.empty()) {
            ADD_FAILURE() << "a question on existing files came that the test did not expect";
            return ui::ExistingAnswer::Cancel;
        }
        const ui::ExistingAnswer answer = existingAnswers.front();
        existingAnswers.pop_front();
        return answer;
    }

    void showError(QWidget*, const QString& caption, const QString& text) override
    {
        if (onError) {
            onError();
        }
        boxes.push_back({caption, text});
    }

    std::optional<QStringList> next(const ui::FileDialog& dialog)
    {
        calls.push_back({&dialog, dialog.kind(), dialog.fileName(), dialog.initialDir(),
                         dialog.fileTypes(), dialog.selectedType()});
        if (onShow) {
            onShow();
        }
        if (answers.empty()) {
            ADD_FAILURE() << "a file dialog opened that the test did not expect";
            return std::nullopt;
        }
        const bool cancel = !answers.front().names.has_value();
        const QStringList names = answers.front().names.value_or(QStringList());
        answers.pop_front();
        if (cancel) {
            return std::nullopt;
        }
        return names;
    }

    bool confirm(QWidget*, const QString&, const QString& question) override
    {
        questions.push_back(question);
        if (confirmations.empty()) {
            ADD_FAILURE() << "a question came that the test did not expect";
            return false;
        }
        const bool yes = confirmations.front();
        confirmations.pop_front();
        return yes;
    }
};

// Waits until `window` is idle again, its work on the worker ended.
inline void settleWindow(const ui::TForm1& window)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.state() == ui::TForm1::State::Idle; },
                                static_cast<int>(scaled(kWaitLimit).count())))
        << "the window's work never ended";
}

// An error a handler raises and the text of the one box the window's guard shows for it.
struct RaisedError {
    std::function<void()> raise;
    const char* shown;
};

// A fresh window on scripted prompts for every test.
class FormTest : public testing::Test {
protected:
    FormTest()
    {
        auto scripted = std::make_unique<ScriptedPrompts>();
        prompts = scripted.get();
        form = std::make_unique<ui::TForm1>(std::move(scripted));
        form->show();
    }

    template <class Widget = QWidget> Widget* find(const char* name) const
    {
        auto* widget = form->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << "no control named " << name;
        return widget;
    }

    QString text(const char* name) const
    {
        QWidget* widget = find(name);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            return label->text();
        }
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            return edit->text();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            return button->text();
        }
        ADD_FAILURE() << name << " shows no text";
        return {};
    }
    // The x coordinate just past the control's right edge.
    int rightEdge(const char* name) const
    {
        return find(name)->geometry().x() + find(name)->width();
    }
    bool enabled(const char* name) const { return find(name)->isEnabled(); }
    bool commandsEnabled() const { return enabled("Enc_Btn") && enabled("Dec_Btn"); }

    // Waits until the window is idle again: the work a click or a drop started runs on the worker
    // while the window's events flow, as a person waits for the progress window to go.
    void settle() const { settleWindow(*form); }
    // Clicks a control with the mouse, as a user does, and waits for what it started to end.
    void click(const char* name) const
    {
        QTest::mouseClick(find(name), Qt::LeftButton);
        settle();
    }
    // Clicks with a scripted answer for the dialog it opens (nullopt: cancel).
    void choose(const char* name, Answer answer) const
    {
        prompts->answers.push_back(std::move(answer));
        click(name);
        EXPECT_TRUE(prompts->answers.empty()) << name << " opened no dialog";
    }

    // Runs each row's handler under the window's guard: one box, with the row's text and
    // `caption`.
    template <std::size_t N>
    void expectGuardShows(const RaisedError (&table)[N], const char* caption) const
    {
        for (const RaisedError& row : table) {
            SCOPED_TRACE(row.shown);
            prompts->boxes.clear();
            form->guard(row.raise);
            ASSERT_EQ(prompts->boxes.size(), 1U);
            EXPECT_EQ(prompts->boxes[0].text, QString::fromUtf8(row.shown));
            EXPECT_EQ(prompts->boxes[0].caption, QString::fromUtf8(caption));
        }
    }

    ScriptedPrompts* prompts = nullptr;
    std::unique_ptr<ui::TForm1> form;
};

} // namespace qandor::test
