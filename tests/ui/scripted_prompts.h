// Scripted stand-ins for the window's modal boxes, and a fixture with a fresh window per test.
#pragma once

#include "ui/Qandor_code.h"
#include "ui/file_dialog.h"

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

// Answers the file dialogs from a script and records every dialog and error box instead of
// showing it.
class ScriptedPrompts final : public ui::Prompts {
public:
    // One answer per dialog, in order: the name to choose, or nullopt to cancel.
    std::deque<std::optional<QString>> answers;
    // Runs when a dialog is shown, before it answers (to make it fail, say).
    std::function<void()> onShow;

    std::vector<DialogCall> calls;
    std::vector<ErrorBox> boxes;

    std::optional<QString> chooseFile(QWidget*, const ui::FileDialog& dialog) override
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
        const bool cancel = !answers.front().has_value();
        const QString name = answers.front().value_or(QString());
        answers.pop_front();
        if (cancel) {
            return std::nullopt;
        }
        return name;
    }

    void showError(QWidget*, const QString& caption, const QString& text) override
    {
        boxes.push_back({caption, text});
    }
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

    // Clicks a control with the mouse, as a user does.
    void click(const char* name) const { QTest::mouseClick(find(name), Qt::LeftButton); }
    // Clicks with a scripted answer for the dialog it opens (nullopt: cancel).
    void choose(const char* name, std::optional<QString> answer) const
    {
        prompts->answers.push_back(std::move(answer));
        click(name);
        EXPECT_TRUE(prompts->answers.empty()) << name << " opened no dialog";
    }

    ScriptedPrompts* prompts = nullptr;
    std::unique_ptr<ui::TForm1> form;
};

} // namespace qandor::test
