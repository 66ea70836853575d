// SPDX-License-Identifier: GPL-3.0-or-later
// Long commands: the progress dialog, Cancel, closing the window, a failure half way, and no
// second command meanwhile. A hook holds the worker at a chosen buffer, and short work gets a delay
// longer than any test runs, so nothing here depends on the machine's speed.
#include "command_fixture.h"
#include "core/errors/errors.h"
#include "steered_pacing.h"
#include "support/process.h"
#include "support/waits.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <thread>

namespace qandor::test {
namespace {

// The progress dialog's delay, longer than any test runs, until the object goes.
class LongProgressDelay final {
public:
    LongProgressDelay() { test::setProgressDelay(std::chrono::hours(1)); }
    ~LongProgressDelay() { test::setProgressDelay(std::chrono::milliseconds(0)); }
    LongProgressDelay(const LongProgressDelay&) = delete;
    LongProgressDelay& operator=(const LongProgressDelay&) = delete;
};

// Remembers whether a progress dialog was ever shown.
class ShowWatch final : public QObject {
public:
    ShowWatch() { QApplication::instance()->installEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(object) != nullptr) {
            seen = true;
        }
        return false;
    }
};

class Progress : public Command {
protected:
    Progress() { writeFile(big, bigPlain); }

    QProgressDialog* dialog() const { return form->findChild<QProgressDialog*>(); }
    bool dialogShown() const { return dialog() != nullptr && dialog()->isVisible(); }

    // Runs `step` on the window's thread, while a command is under way, once `ready` holds.
    // Steps run in the order given; each one waits for the one before.
    void during(std::function<bool()> ready, std::function<void()> step)
    {
        m_steps.push_back({std::move(ready), std::move(step)});
        if (m_timer == nullptr) {
            m_timer = new QTimer(form.get());
            QObject::connect(m_timer, &QTimer::timeout, [this] {
                if (m_steps.empty()) {
                    return;
                }
                if (m_steps.front().ready()) {
                    const auto next = std::move(m_steps.front().step);
                    m_steps.erase(m_steps.begin());
                    next();
                }
            });
            m_timer->start(5);
        }
    }
    void expectAllStepsRan()
    {
        EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " steps never ran";
        m_steps.clear();
    }

    const fs::path big = dir / "big.iso";
    const Bytes bigPlain = randomBytes(8 * kMiB + 12345, 3);

private:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> step;
    };
    std::vector<Step> m_steps;
    QTimer* m_timer = nullptr;
};

TEST_F(Progress, CancellingLeavesNoFileAndKeepsTheLogEntry)
{
    const fs::path existing = dir / "D_big.iso";
    const Bytes existingBytes(4321, 0x5A);
    writeFile(existing, existingBytes);
    const struct {
        const char* what;
        const char* button;
        fs::path destination;
        QString title;
        QString label;
        std::function<void(QProgressDialog&)> cancel;
    } table[] = {
        {"Cancel button, new destination", "Enc_Btn", dir / "E_big.iso",
         QStringLiteral("Encrypting"), QStringLiteral("Encrypting E_big.iso"),
         [](QProgressDialog& progress) {
             auto* cancel = progress.findChild<QPushButton*>();
             ASSERT_NE(cancel, nullptr);
             EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
             QTest::mouseClick(cancel, Qt::LeftButton);
         }},
        {"Escape, existing destination", "Dec_Btn", existing, QStringLiteral("Decrypting"),
         QStringLiteral("Decrypting D_big.iso"),
         [](QProgressDialog& progress) { QTest::keyClick(&progress, Qt::Key_Escape); }},
    };
    const std::vector<std::string> before = dir.entries();
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        WorkGate gate(4 * kMiB);
        select(key, big);
        // Held at half way: 12, 25 and 37 % were reported before.
        during([&] { return gate.reached() && dialogShown() && dialog()->value() == 37; },
               [&] {
                   QProgressDialog& progress = *dialog();
                   EXPECT_EQ(progress.windowTitle(), row.title);
                   EXPECT_EQ(progress.labelText(), row.label);
                   EXPECT_EQ(progress.windowModality(), Qt::WindowModal);
                   EXPECT_EQ(progress.minimumDuration(), 500); // short work shows no dialog
                   EXPECT_EQ(progress.maximum(), 100);
                   EXPECT_EQ(QApplication::activeModalWidget(), &progress);
                   row.cancel(progress);
               });
        run(row.button, row.destination);
        expectAllStepsRan();

        EXPECT_TRUE(prompts->boxes.empty()); // the user asked for it: nothing to report
        EXPECT_EQ(dialog(), nullptr);
        // The log records the attempt.
        EXPECT_EQ(logText(), entry("office.ke\u00FF", big, row.destination,
                                   row.button == std::string("Enc_Btn") ? "Encrypt" : "Decrypt",
                                   "No Password"));
        fs::remove(logName);
        EXPECT_EQ(dir.entries(), before) << "a destination or a temporary file was left";
        EXPECT_EQ(readFile(existing), existingBytes);
        expectWiped();
    }
    // The window carries on: the next command runs to its end.
    select(key, big);
    run("Enc_Btn", dir / "E_big.iso");
    EXPECT_EQ(readFile(dir / "E_big.iso"),
              referenceEncrypt(keyringOf(keyBytes, core::Direction::Encrypt), u"", bigPlain));
    EXPECT_TRUE(prompts->boxes.empty());
}

// A click starts the work and returns to the window's own event loop: no loop of its own runs
// inside the handler, where a second click could come in under it. Until the work ends the window
// is working, and says so by its disabled controls.
TEST_F(Progress, TheClickReturnsWhileTheWorkRuns)
{
    WorkGate gate(kMiB);
    select(key, big);
    prompts->answers.push_back(q(dir / "E_big.iso"));
    bool returned = false;
    // Runs at the event loop's next turn: after the click has returned, unless the handler runs
    // a loop of its own, which would reach it first (and hold the work at the gate until its
    // limit).
    QTimer::singleShot(0, form.get(), [&] {
        EXPECT_TRUE(returned) << "the click did not return to the event loop";
    });
    form->Enc_Btn->click();
    returned = true;
    EXPECT_EQ(form->state(), ui::TForm1::State::Working);
    EXPECT_FALSE(commandsEnabled());
    EXPECT_FALSE(enabled("File_icon"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gate.reached(); },
                                static_cast<int>(scaled(kWaitLimit).count())));
    EXPECT_EQ(form->state(), ui::TForm1::State::Working);
    gate.open();
    settle();
    EXPECT_TRUE(commandsEnabled());
    EXPECT_TRUE(enabled("File_icon"));
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_EQ(readFile(dir / "E_big.iso"),
              referenceEncrypt(keyringOf(keyBytes, core::Direction::Encrypt), u"", bigPlain));
    expectWiped();
}

TEST_F(Progress, NoSecondCommandStartsDuringTheWork)
{
    WorkGate gate(kMiB);
    select(key, big);
    form->Password->setText(QStringLiteral("secret"));
    const auto tryToStartCommands = [&] {
        const std::size_t dialogs = prompts->calls.size();
        form->Enc_Btn->click();
        form->Dec_Btn->click();
        QTest::mouseClick(form->Enc_Btn, Qt::LeftButton);
        QTest::keyClick(form->Dec_Btn, Qt::Key_Space);
        form->Enc_BtnClick();
        EXPECT_EQ(prompts->calls.size(), dialogs) << "a second command opened its save dialog";
    };
    // Before the progress dialog appears the window still takes clicks, and after.
    during([&] { return gate.reached(); }, tryToStartCommands);
    during([&] { return dialogShown(); },
           [&] {
               tryToStartCommands();
               gate.open();
           });
    run("Enc_Btn", dir / "E_big.iso");
    expectAllStepsRan();

    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_EQ(readFile(dir / "E_big.iso"),
              referenceEncrypt(keyringOf(keyBytes, core::Direction::Encrypt), u"secret", bigPlain));
    EXPECT_EQ(logText(),
              entry("office.ke\u00FF", big, dir / "E_big.iso", "Encrypt", "Password Used"));
    expectWiped();
}

TEST_F(Progress, AFailureHalfWayIsShownAfterTheProgressClosesAndLeavesNoFile)
{
    WorkGate gate(kMiB);
    select(key, big);
    bool progressGoneFirst = false;
    prompts->onError = [&] { progressGoneFirst = !dialogShown(); };
    during([&] { return dialogShown(); }, [&] { gate.open(); });
    {
        const ScopedFileSizeLimit limit(3 * kMiB);
        run("Dec_Btn", dir / "D_big.iso");
    }
    expectAllStepsRan();

    EXPECT_EQ(boxTexts(), std::vector<QString>{QStringLiteral("Disk full.")});
    EXPECT_TRUE(progressGoneFirst);
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"big.iso", "office.ke\u00FF", "qandor.LOG", "report.pdf"}));
    EXPECT_EQ(logText(),
              entry("office.ke\u00FF", big, dir / "D_big.iso", "Decrypt", "No Password"));
    expectWiped();
}

// Work that ends before the progress dialog's delay shows no dialog at all. The delay is made
// longer than any test may run, so a slow machine cannot make the dialog due; the real delay is
// checked on a held job above.
TEST_F(Progress, ShortWorkShowsNoProgress)
{
    const LongProgressDelay longDelay;
    const ShowWatch watch;
    select(key, source);
    run("Enc_Btn", dir / "E_report.pdf");
    choose("File_icon", q(dir / "E_report.pdf"));
    run("Dec_Btn", dir / "D_E_report.pdf");
    EXPECT_FALSE(watch.seen);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(readFile(dir / "D_E_report.pdf"), plain);
    EXPECT_TRUE(prompts->boxes.empty());
}

TEST_F(Progress, ClosingTheWindowDuringTheWorkAsksBeforeStopping)
{
    WorkGate gate(kMiB);
    select(key, big);
    prompts->confirmations = {false, true};
    during([&] { return dialogShown(); },
           [&] {
               EXPECT_FALSE(form->close()); // "No": the work goes on
               EXPECT_TRUE(form->isVisible());
               EXPECT_TRUE(dialogShown());
               EXPECT_FALSE(form->close()); // "Yes": the work stops, then the window closes
           });
    run("Enc_Btn", dir / "E_big.iso");
    expectAllStepsRan();
    ASSERT_EQ(prompts->questions.size(), 2U);
    EXPECT_EQ(prompts->questions[0],
              QStringLiteral("A file is still being processed. Stop it and close the window?"));

    // The close was posted for when the command had ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); },
                                static_cast<int>(scaled(kWaitLimit).count())));
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"big.iso", "office.ke\u00FF", "qandor.LOG", "report.pdf"}));
    EXPECT_EQ(logText(),
              entry("office.ke\u00FF", big, dir / "E_big.iso", "Encrypt", "No Password"));

    // With no work under way, closing asks nothing.
    form->show();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(prompts->questions.size(), 2U);
}

// Closing the window while a cancelled command winds down: the user has stopped it already, so
// the window asks nothing and closes once the work has ended, leaving no file.
TEST_F(Progress, ClosingAfterCancelAsksNothingAndWaitsForTheWorkToEnd)
{
    WorkGate gate(kMiB, WorkGate::Stop::HoldsOn);
    select(key, big);
    during([&] { return gate.reached() && dialogShown(); },
           [&] {
               QTest::keyClick(dialog(), Qt::Key_Escape);
               EXPECT_FALSE(form->close());
               EXPECT_TRUE(form->isVisible());
               EXPECT_TRUE(prompts->questions.empty())
                   << "closing asked to stop a cancelled command";
               gate.open();
           });
    run("Enc_Btn", dir / "E_big.iso");
    expectAllStepsRan();

    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); },
                                static_cast<int>(scaled(kWaitLimit).count())));
    EXPECT_TRUE(prompts->questions.empty());
    EXPECT_TRUE(prompts->boxes.empty());
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"big.iso", "office.ke\u00FF", "qandor.LOG", "report.pdf"}));
}

} // namespace
} // namespace qandor::test
