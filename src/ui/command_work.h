// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a command's cipher routine (or a batch of them) off the window's thread, with a progress
// dialog and Cancel.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

class QProgressDialog;
class QWidget;

namespace qandor::ui {

// What work running under the progress dialog tells it, from the worker thread.
class WorkReport {
public:
    virtual ~WorkReport() = default;
    // Bytes done of the whole work: moves the percentage. Passes through paceWork first, and throws
    // core::ECancelled once a stop has been asked for.
    virtual void bytes(std::uint64_t done, std::uint64_t total) = 0;
    // Replaces the dialog's text (the file under way of a batch).
    virtual void label(const QString& text) = 0;
};

// Runs `work` on a thread of its own and returns at once, so the window's own event loop goes on
// (no loop of its own runs inside a handler). What the work reports moves a modal progress dialog
// (title `title`, text `label`, a percentage and Cancel), which appears once the work has lasted
// progressDelay(); Cancel, Escape or setting `stop` make its next report throw ECancelled.
// When the work has ended and the dialog has closed, `done` is called on the window's thread with
// whatever the work threw (null when nothing), so it ends in the window's guard like any other
// error. Destroying the object before then stops the work and waits for its thread; `done` is then
// not called.
class Worker final : public QObject {
    Q_OBJECT

public:
    Worker(QWidget* parent, const QString& title, const QString& label, std::atomic<bool>& stop,
           std::function<void(WorkReport&)> work, std::function<void(std::exception_ptr)> done);
    ~Worker() override;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

private:
    void finish();

    std::atomic<bool>& m_stop;
    std::function<void(WorkReport&)> m_work;
    std::function<void(std::exception_ptr)> m_done;
    std::unique_ptr<QProgressDialog> m_progress;
    std::unique_ptr<WorkReport> m_report;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace qandor::ui
