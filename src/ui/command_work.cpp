// SPDX-License-Identifier: GPL-3.0-or-later
// The worker thread of a command, its progress dialog and the hand-over of its outcome.
#include "ui/command_work.h"

#include "core/errors/errors.h"
#include "ui/fitted_text.h"
#include "ui/work_pacing.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProgressBar>
#include <QProgressDialog>

#include <exception>
#include <thread>
#include <utility>

namespace qandor::ui {

namespace {

constexpr int kSteps = 100;

// Used on the worker only; hands what it hears to the dialog on the window's thread.
class DialogReport final : public WorkReport {
public:
    DialogReport(QProgressDialog& dialog, QProgressBar& bar, std::atomic<bool>& stop)
        : m_dialog(dialog), m_bar(bar), m_stop(stop)
    {}

    // Before any of the work, so that the pacing may hold work that reports no bytes (a folder's
    // search).
    void starting() { paceWork(0, 0, m_stop); }

    void bytes(std::uint64_t done, std::uint64_t total) override
    {
        paceWork(done, total, m_stop);
        // A stop asked for after the last buffer still wins: the user was told nothing would be
        // written.
        if (m_stop.load()) {
            throw core::ECancelled();
        }
        const int percent = total == 0 ? kSteps : static_cast<int>(done * kSteps / total);
        if (percent != m_reported) {
            m_reported = percent;
            // The bar's own value, not the dialog's setValue(): a modal dialog's setValue() lets
            // events through, and among them the end of the work, which deletes the dialog under
            // it. The dialog shows all the same, by its own clock, once its delay has passed.
            QMetaObject::invokeMethod(
                &m_dialog,
                [&bar = m_bar, &stop = m_stop, percent] {
                    // A cancelled dialog stays closed.
                    if (!stop.load()) {
                        bar.setValue(percent);
                    }
                },
                Qt::QueuedConnection);
        }
    }

    void label(const QString& text) override
    {
        QMetaObject::invokeMethod(
            &m_dialog, [&dialog = m_dialog, text] { dialog.setLabelText(text); },
            Qt::QueuedConnection);
    }

private:
    QProgressDialog& m_dialog;
    QProgressBar& m_bar;
    std::atomic<bool>& m_stop;
    int m_reported = 0;
};

std::unique_ptr<QProgressDialog> newProgress(const QString& label, QWidget* parent)
{
    //: The progress window's button that stops the work
    return std::make_unique<QProgressDialog>(
        label, QCoreApplication::translate("qandor::ui::Progress", "Cancel"), 0, kSteps, parent);
}

// Names the dialog, makes Cancel and Escape set `stop`, and starts the clock that shows it once
// the work has lasted the progress delay. Returns its bar.
QProgressBar& prepareProgress(QProgressDialog& progress, const QString& title,
                              std::atomic<bool>& stop)
{
    progress.setObjectName(QStringLiteral("Progress"));
    progress.setWindowTitle(title);
    progress.setMinimumWidth(titleBarWidth(title));
    auto* bar = new QProgressBar(&progress);
    //: The progress bar's percentage, %p its number: "%p %" with a no-break space, "%%p", as the
    //: language writes a percentage
    bar->setFormat(QCoreApplication::translate("qandor::ui::Progress", "%p%"));
    progress.setBar(bar);
    progress.setRange(0, kSteps);
    // Modal to the window, so no second command can start from it while this one runs.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(static_cast<int>(progressDelay().count()));
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const auto requestStop = [&stop] { stop.store(true); };
    QObject::connect(&progress, &QProgressDialog::canceled, requestStop);
    // Escape rejects the dialog without a "canceled" signal.
    QObject::connect(&progress, &QDialog::rejected, requestStop);
    progress.setValue(0);
    return *bar;
}

} // namespace

Worker::Worker(QWidget* parent, const QString& title, const QString& label, std::atomic<bool>& stop,
               std::function<void(WorkReport&)> work, std::function<void(std::exception_ptr)> done)
    : QObject(parent), m_stop(stop), m_work(std::move(work)), m_done(std::move(done)),
      m_progress(newProgress(label, parent))
{
    QProgressBar& bar = prepareProgress(*m_progress, title, m_stop);
    auto report = std::make_unique<DialogReport>(*m_progress, bar, m_stop);
    DialogReport& reporting = *report;
    m_report = std::move(report);
    m_thread = std::thread([this, &reporting] {
        // Nothing may leave the thread: the outcome is handed to the window's thread.
        try {
            reporting.starting();
            m_work(reporting);
        } catch (...) {
            m_failure = std::current_exception();
        }
        // Dropped by Qt when this object is gone by then: its destructor has joined the thread.
        QMetaObject::invokeMethod(this, &Worker::finish, Qt::QueuedConnection);
    });
}

Worker::~Worker()
{
    if (m_thread.joinable()) {
        // The window goes (or the application quits) under the work: stop it rather than wait it
        // out, and tell no one.
        m_stop.store(true);
        m_thread.join();
    }
}

void Worker::finish()
{
    m_thread.join();
    // The dialog is gone before anything the work left is shown (an error box, the next step).
    m_progress.reset();
    m_report.reset();
    m_work = nullptr;
    const auto done = std::move(m_done);
    m_done = nullptr;
    deleteLater();
    if (done) {
        done(std::exchange(m_failure, nullptr));
    }
}

} // namespace qandor::ui
