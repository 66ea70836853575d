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
    // that holds no file is refused and the selection stays as it was. Folders are searched on
    // the worker thread; a choice made while a command runs is ignored.
    void selectSources(const QStringList& names);
    // The files of the batch chosen; empty when one file (`sfname`) is chosen.
    const std::vector<command::SourceFile>& batchSources() const { return m_sources; }

    // Files named on the command line, taken as drops would be: a key file (`*.keÿ`) becomes the
    // key (the first one counts), other files and folders the sources, several of them a batch.
    // Names that do not exist are ignored. `asked` is the command the file manager's menu entry
    // was named after (--encrypt, --decrypt): its button becomes the default one (Enter presses
    // it) once a key and the sources are chosen. Nothing runs by itself.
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
    class Busy;

    // The constructor's steps.
    void setUpLook();
    void fitTextsToFont();
    void setUpKeyboard();
    void describeControls();
    void setUpDrops();
    void setUpDialogs();
    void connectHandlers();

    // The steps both commands share; they differ only by direction.
    void command(core::Direction direction);
    // The command over the one source `sfname`: its save dialog, then the file as a batch of one
    // on the worker, its failure shown in the error box.
    void singleCommand(core::Direction direction);
    // Proposes E_ or D_ and the source's name in the save dialog; `dfname` ends as the name
    // chosen. False when the dialog was cancelled.
    bool chooseDestination(core::Direction direction, const std::filesystem::path& source);
    // The password part of the log entry, for the command starting now.
    void notePasswordPart();
    // The command over several sources: one destination folder, one question for existing
    // outputs, one progress window, one box for every failure.
    void batchCommand(core::Direction direction);
    std::optional<std::filesystem::path> chooseBatchFolder(core::Direction direction);
    // One question for every planned output that exists already, before anything is written:
    // replace them, skip them (they leave the plan) or cancel (false).
    bool settleExistingOutputs(std::vector<command::PlannedFile>& plan,
                               const std::filesystem::path& into);
    // Runs `work` on the worker thread under the progress window (every file access of a command
    // happens there, so a slow disk never freezes the window) and returns the result it sets.
    command::BatchResult
    onWorker(const QString& title, const QString& label,
             const std::function<void(WorkReport&, command::BatchResult&)>& work);
    // Runs `plan` on `session`, reporting to the progress window; `eachFile` ("Encrypting"...)
    // names each file in it as it starts, where set.
    command::BatchResult runPlan(command::Session& session,
                                 const std::vector<command::PlannedFile>& plan, WorkReport& report,
                                 const std::optional<QString>& eachFile);
    // One box listing the folders that could not be read and the files that failed, if any.
    void reportBatchFailures(core::Direction direction, const command::BatchResult& result);
    // Disables (or enables again) every control that starts a selection or a command, and the
    // drops; see Busy.
    void showBusy(bool busy);
    void applyEnablingRule();
    // Chooses the files the menu has given so far, once no search or command runs.
    void applyMenuFiles();
    // The user did something in the window: later starts from the menu no longer join it.
    void touched() { m_touched = true; }
    // Sets a selection label's text and sizes it to that text with its right edge kept in place.
    static void showSelection(QLabel& label, const QString& text);

    // Declared before the dialogs, which hold a reference to it.
    std::unique_ptr<Prompts> m_prompts;
    QString m_title;
    // A command (from its click to its end) or a search of chosen folders is under way: no
    // second one starts meanwhile.
    bool m_commandRunning = false;
    // Its cipher routine is running on the worker thread.
    bool m_routineRunning = false;
    // Tells the routine to stop (Cancel, or closing the window).
    std::atomic<bool> m_stop{false};
    // The window was closed during a routine and closes once the command has ended.
    bool m_closeWhenDone = false;
    // What showBusy() puts back when the window is no longer busy.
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
    // password only while a command runs (the session wipes them when it ends); `TheKey` is its
    // keyring, not a copy of it.
    QString dfname;     // the proposed destination name, then the chosen full name
    QString lfname;     // the log's full name, worked out for each command
    QString tempstring; // the password part of the log entry's last line
    core::packet sendme;
    core::Keyring& TheKey = sendme.key;
};

} // namespace qandor::ui
