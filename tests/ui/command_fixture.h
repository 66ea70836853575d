// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh window for running commands: its log, key file and source in a fresh folder, a fixed
// clock, and helpers that read what a command left behind.
#pragma once

#include "core/keys/keyring.h"
#include "log/log.h"
#include "scripted_prompts.h"
#include "steered_pacing.h"
#include "support/log_hooks.h"
#include "support/test_support.h"
#include "support/waits.h"
#include "ui/path_text.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qandor::test {

namespace fs = std::filesystem;

// Expected text is written out by hand, never built with the code's own constants.
inline const std::string kStars(50, '*');

inline QString q(const fs::path& name)
{
    return ui::toQString(name);
}

// One log entry as it must read; dates and times are in the C.UTF-8 locale and UTC (ctest sets
// both), at the fixed clock below.
inline std::string entry(const std::string& keyName, const fs::path& source,
                         const fs::path& destination, const std::string& polarity,
                         const std::string& passwordPart)
{
    return "03/14/24 @ 09:26:53 | Using Key | " + keyName + "\r\nInput File | " + source.string() +
           "\r\nOutput File | " + destination.string() + "\r\n" + polarity + " | " + passwordPart +
           "\r\n";
}

// Types text into a control key by key, as a keyboard with those characters would.
inline void type(QWidget* control, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(control, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(control, &release);
    }
}

// Holds the window's worker once it has done `at` bytes (see Gate), for the object's life. A stop
// lets it go, unless the gate holds past it: a worker slow to reach its next buffer after Cancel.
class WorkGate final : public Gate {
public:
    enum class Stop { Releases, HoldsOn };

    explicit WorkGate(std::uint64_t at, Stop onStop = Stop::Releases)
    {
        test::setWorkHook(
            [this, at, onStop](std::uint64_t done, std::uint64_t, const std::atomic<bool>& stop) {
                if (done >= at) {
                    hold(onStop == Stop::Releases ? stop : m_neverStops);
                }
            });
    }
    ~WorkGate() { test::setWorkHook({}); }
    WorkGate(const WorkGate&) = delete;
    WorkGate& operator=(const WorkGate&) = delete;

private:
    const std::atomic<bool> m_neverStops{false};
};

// The moment every entry of these tests is dated.
inline const std::chrono::system_clock::time_point kEntryTime = [] {
    using namespace std::chrono;
    return sys_days{year{2024} / March / 14} + hours{9} + minutes{26} + seconds{53};
}();

// A fresh window whose log lies in a fresh folder, next to the key file and the source. A test may
// move the log elsewhere (log::setExecutablePath); it comes back when the test ends.
class Command : public FormTest {
protected:
    Command()
    {
        writeFile(key, keyBytes);
        writeFile(source, plain);
    }

    void select(const fs::path& keyFile, const fs::path& sourceFile)
    {
        choose("Key_icon", q(keyFile));
        choose("File_icon", q(sourceFile));
    }
    // Clicks a command button and answers its save dialog (nullopt: cancel).
    void run(const char* button, const std::optional<fs::path>& destination)
    {
        const std::size_t shown = prompts->calls.size();
        choose(button, destination ? std::optional(q(*destination)) : std::nullopt);
        ASSERT_EQ(prompts->calls.size(), shown + 1);
        EXPECT_EQ(prompts->calls.back().dialog, &form->SaveFile);
        EXPECT_EQ(prompts->calls.back().kind, ui::FileDialog::Kind::Save);
    }
    // The name the last save dialog proposed.
    QString proposed() const { return prompts->calls.back().fileName; }
    std::string logText() const { return textOf(logName); }
    std::vector<QString> boxTexts() const
    {
        std::vector<QString> texts;
        for (const ErrorBox& box : prompts->boxes) {
            EXPECT_EQ(box.caption, QStringLiteral("ui_tests"));
            texts.push_back(box.text);
        }
        return texts;
    }
    void expectWiped() const
    {
        EXPECT_TRUE(allZero(form->sendme.key));
        EXPECT_TRUE(form->sendme.pw.empty());
    }

    TempDir dir;
    const LogHooks logHooks{dir / "qandor", kEntryTime};
    const fs::path logName = dir / "qandor.LOG";
    const fs::path key = dir / "office.ke\u00FF";
    const fs::path source = dir / "report.pdf";
    const Bytes keyBytes = randomKeyFile(7);
    const Bytes plain = randomBytes(3 * 65536 + 1234, 11);
};

} // namespace qandor::test
