// SPDX-License-Identifier: GPL-3.0-or-later
// The main window `TForm1`: its controls, the key and source selections, the Encrypt and Decrypt
// commands with their log entry, and the password generator.
#pragma once

#include "command/batch.h"
#include "core/keys/keyring.h"
#include "core/keys/packet.h"
#include "ui/clickable_label.h"
#include "ui/command_work.h"
#include "ui/file_dialog.h"
#include "ui/prompts.h"
#include "ui/svg_picture.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qandor::ui {

// The characters a generated password is drawn from, in this order (index 83 is the reverse
// solidus).
inline constexpr std::u16string_view pullme =
    u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -_()!@#$%^&*+=?,.<>/\\[]{}|~";
static_assert(pullme.size() == 90);

inline constexpr int kMinPasswordLength = 13;
inline constexpr int kMaxPasswordLength = 41;

// The right edge the two selection labels keep while their text grows to the left.
inline constexpr int kSelectionLabelRight = 353;

class TForm1 final : public QWidget {
    Q_OBJECT

public:
    // What the window is doing, which alone decides what may start. Idle: anything. Listing (the
    // chosen files and folders are looked at on the worker), Working (a command, from its click to
    // its end, its dialogs included) and Closing (a close waits for the work it has stopped):
    // nothing, and the controls that would start something are disabled and the drops refused, so
    // a click is refused where the user sees it. Back to Idle, the enabling rule applies again.
    enum class State { Idle, Listing, Working, Closing };
    State state() const { return m_state; }

    // `prompts` shows the file dialogs and the error box; the default is Qt's own.
    explicit TForm1(std::unique_ptr<Prompts> prompts = std::make_unique<QtPrompts>(),
                    QWidget* parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The one place where errors end: runs `body` and shows anything it throws in the error box
    // (its text with the full stop rule, the application title as caption). The window then
    // carries on. Every handler runs through here, so no exception ever reaches Qt's event loop.
    void guard(const std::function<void()>& body) noexcept;

    // The handlers, called through guard() by their controls.
    void Password_iconClick();
    void Key_iconClick();
    void File_iconClick();
    void Enc_BtnClick();
    void Dec_BtnClick();
    void Label_KeyClick();
    void Label_FileClick();

    // What choosing `name` in the key dialog does: GetKey remembers it, `kfname` and the label
    // take it, and the enabling rule applies. A key file dropped on the window goes the same way.
    void selectKey(const QString& name);
    // The same for the source and GetSrc.
    void selectSource(const QString& name);
    // Several files or folders chosen at once (the source dialog, a drop). What stands for one
    // file is selectSource() of that file; more become a batch: `sfname` and GetSrc take the
    // first file, Label_File says how many, and its tooltip and description list them. A choice
    // that holds no file is refused and the selection stays as it was. Names are looked at on the
    // worker thread, the window listing meanwhile; one that is gone is reported there and left
    // out. A choice made while the window is not idle is ignored.
    void selectSources(const QStringList& names);
    // The files of the batch chosen; empty when one file (`sfname`) is chosen.
    const std::vector<command::SourceFile>& batchSources() const { return m_sources; }

    // Files named on the command line, taken as drops would be: a key file (`*.keÿ`) becomes the
    // key (the first one counts), other files and folders the sources, several of them a batch.
    // Names that do not exist are ignored; they are looked at on the worker. `asked` is the command
    // the file manager's menu entry was named after (--encrypt, --decrypt): its button becomes the
    // default one (Enter presses it) once a key and the sources are chosen. Nothing runs by itself.
    void openFiles(const QStringList& names, std::optional<core::Direction> asked = std::nullopt);
    // Files of a later start from the menu (Explorer starts the program once per selected file).
    // The window takes them, beside those it was opened with, while the user has not touched it
    // and they ask for the same command; then it comes to the front and returns true. Otherwise
    // false, and the later start opens a window of its own: files never join a selection the
    // user has worked with, and no command starts behind another.
    bool takeMenuFiles(core::Direction direction, const QStringList& names) noexcept;

protected:
    // While a cipher routine runs, closing asks whether to stop it; the window closes once it has
    // stopped.
    void closeEvent(QCloseEvent* event) override;
    // Enter where no button has the focus (the password box passes it on) presses the default
    // button, as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The constructor's steps.
    void setUpLook();
    void fitTextsToFont();
    void setUpKeyboard();
    void describeControls();
    void setUpDrops();
    void setUpDialogs();
    void connectHandlers();

    // Runs `body`; the text of anything it throws, as the error box would show it.
    std::optional<QString> attempt(const std::function<void()>& body) noexcept;
    // Leaving Idle disables every control that starts a selection or a command, and the drops;
    // back to Idle they come back, the menu's waiting files are taken and a close waiting for the
    // work goes ahead.
    void setState(State state);
    // Runs one step of the work under way through the guard. When it started no further work on
    // the worker, the work has ended: the window is idle again before anything it threw is shown.
    void step(const std::function<void()>& body);
    // Starts `work` on the worker under the progress window and returns; `then` is the next step,
    // on the window's thread once the work has ended without throwing.
    void startWork(const QString& title, const QString& label,
                   std::function<void(WorkReport&)> work, std::function<void()> then);
    // What a listing found: the files the names stand for, the names that are there, and those
    // that are gone (a drop is taken by its address alone).
    struct Listed {
        command::Expansion found;
        std::vector<std::filesystem::path> given;
        std::vector<command::Failure> missing;
    };
    // Run on the worker: looks at `given` for selectSources() and openFiles().
    static Listed listSources(std::vector<std::filesystem::path> given,
                              const std::atomic<bool>* stop);
    // The end of a listing: what was found becomes the selection (see selectSources()).
    void chooseListed(Listed listed);

    // The steps both commands share; they differ only by direction.
    void command(core::Direction direction);
    // Proposes E_ or D_ and the source's name in the save dialog; `dfname` ends as the name
    // chosen. False when the dialog was cancelled.
    bool chooseDestination(core::Direction direction, const std::filesystem::path& source);
    std::optional<std::filesystem::path> chooseBatchFolder(core::Direction direction);
    // The password part of the log entry, for the command starting now.
    void notePasswordPart();
    // What a command runs over, and where its outputs go: the save dialog's choice for the one
    // source `sfname`, or one folder for a batch.
    struct Request {
        std::vector<std::filesystem::path> given;
        command::Placement placement;
    };
    // The one driver of both commands: the files are looked at and planned on the worker, the
    // outputs that exist asked about once (unless the save dialog did), then run on one session
    // under one progress window, and every failure told: a single file's as its own error, a
    // batch's in one box.
    void run(core::Direction direction, Request request);
    struct CommandRun;
    // Its steps after planning: the question on existing outputs and the run; then what failed.
    void runPlanned(const std::shared_ptr<CommandRun>& work);
    void reportFailures(CommandRun& work);
    // One question for every planned output that exists already, before anything is written:
    // replace them, skip them (they leave the plan) or cancel (false).
    bool settleExistingOutputs(std::vector<command::PlannedFile>& plan,
                               const std::filesystem::path& into);
    // Runs `plan` on `session`, reporting to the progress window; `eachFile` ("Encrypting"...)
    // names each file in it as it starts, where set.
    command::BatchResult runPlan(command::Session& session,
                                 const std::vector<command::PlannedFile>& plan, WorkReport& report,
                                 const std::optional<QString>& eachFile);
    // One box listing the folders that could not be read and the files that failed, if any.
    void reportBatchFailures(core::Direction direction, const command::BatchResult& result);
    void applyEnablingRule();
    // Chooses the files the menu has given so far, once the window is idle.
    void applyMenuFiles();
    // The user did something in the window: later starts from the menu no longer join it.
    void touched() { m_touched = true; }
    // Sets a selection label's text and sizes it to that text with its right edge kept in place.
    static void showSelection(QLabel& label, const QString& text);

    // Declared before the dialogs, which hold a reference to it.
    std::unique_ptr<Prompts> m_prompts;
    QString m_title;
    State m_state = State::Idle;
    // The work running on the worker thread, if any; it deletes itself once it has ended.
    QPointer<Worker> m_work;
    // Tells the work to stop (Cancel, or closing the window).
    std::atomic<bool> m_stop{false};
    // What the end of the work puts back: the buttons' state and the focus before it began.
    bool m_commandsWereEnabled = false;
    QPointer<QWidget> m_focusBeforeBusy;
    // The batch chosen (empty for one file), and the files and folders it was chosen as, which
    // a command looks at again once it knows where its outputs go.
    std::vector<command::SourceFile> m_sources;
    std::vector<std::filesystem::path> m_given;
    // The command the menu asked for, every file the menu has given, whether later ones wait to
    // be chosen, and whether the user has done anything in the window yet.
    std::optional<core::Direction> m_asked;
    QStringList m_menuFiles;
    bool m_menuPending = false;
    bool m_touched = false;

public:
    // The controls, in the order of the form; the window owns them.
    SvgPicture* Logo;
    SvgButton* Key_icon;
    SvgButton* File_icon;
    SvgButton* Password_icon;
    ClickableLabel* Label_Key;
    QLineEdit* Password;
    ClickableLabel* Label_File;
    QPushButton* Enc_Btn;
    QPushButton* Dec_Btn;
    QLabel* Optional;
    FileDialog GetSrc;
    FileDialog GetKey;
    FileDialog SaveFile;
    QLabel* LOL;

    // The selections: full names of the chosen key file and source file, empty until chosen.
    QString kfname;
    QString sfname;

    // The running command's state, overwritten by the next one. `sendme` holds the key and the
    // password only while a command runs: it is filled on the worker, where the session reads
    // the key file and takes the password, and wiped there when the session ends. It stays in
    // place; the work holds its address, so nothing of it is ever copied or moved. `TheKey` is its
    // keyring, not a copy of it.
    QString dfname;     // the proposed destination name, then the chosen full name
    QString lfname;     // the log's full name, worked out for each command
    QString tempstring; // the password part of the log entry's last line
    core::packet sendme;
    core::Keyring& TheKey = sendme.key;
};

} // namespace qandor::ui
