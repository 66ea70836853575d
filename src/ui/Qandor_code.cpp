// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: layout, selections, the enabling rule, the error guard, the two commands with
// their log entry, and the password generator.
#include "ui/Qandor_code.h"

#include "command/command.h"
#include "core/errors/errors.h"
#include "core/files/files.h"
#include "core/keys/password.h"
#include "core/secrets/random_bytes.h"
#include "core/secrets/wipe.h"
#include "core/text/paths.h"
#include "log/log.h"
#include "ui/artwork.h"
#include "ui/command_work.h"
#include "ui/drop_target.h"
#include "ui/error_box.h"
#include "ui/fitted_text.h"
#include "ui/open_files.h"
#include "ui/path_text.h"
#include "ui/work_pacing.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <limits>
#include <span>
#include <string_view>

namespace qandor::ui {

namespace {

// A folder (or a drop) that holds no file to process: translated where it is raised.
constexpr const char* kNoFiles =
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "There is no file to process in what was chosen");
constexpr const char* kUnexpectedError =
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "Unexpected error");

// The password box's text straight into the command's own block, with no std::u16string between
// them that would keep a short password inside itself.
core::Password passwordOf(const QString& text)
{
    return core::Password(std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()),
                                              static_cast<std::size_t>(text.size())));
}

// Tahoma where it exists; elsewhere the closest common sans serif faces, narrow ones first,
// so the texts keep close to the widths the layout was drawn for.
QFont windowFont()
{
    QFont font(QStringList{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                           QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial"),
                           QStringLiteral("DejaVu Sans")},
               8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

template <class Control>
Control* place(Control* control, const char* name, int x, int y, int w, int h)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(x, y, w, h);
    return control;
}

SvgPicture* newPicture(TForm1* form, const char* resource)
{
    artwork::load();
    return new SvgPicture(QString::fromLatin1(resource), form);
}

SvgButton* icon(TForm1* form, const char* resource, const char* name, int x, int y,
                const QString& tip)
{
    artwork::load();
    auto* picture = place(new SvgButton(QString::fromLatin1(resource), form), name, x, y, 32, 32);
    picture->setToolTip(tip);
    picture->setAccessibleName(tip);
    picture->setAccessibleDescription(tip);
    picture->setCursor(Qt::PointingHandCursor);
    // Tab stops after the password box and the buttons, activated by Space or Enter, so
    // everything the mouse does can be done from the keyboard. A click acts without taking the
    // focus, so typing after a click on the password icon still goes into the password box.
    picture->setFocusPolicy(Qt::TabFocus);
    return picture;
}

QLabel* fixedLabel(TForm1* form, const char* name, int x, int y, const QString& text)
{
    auto* label = new QLabel(text, form);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

std::vector<std::filesystem::path> pathsOf(const QStringList& names)
{
    std::vector<std::filesystem::path> paths;
    paths.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) {
        paths.push_back(toPath(name));
    }
    return paths;
}

// The progress window's title for a command.
QString doingText(core::Direction direction)
{
    // One statement a text: lupdate keeps a translator's comment only there.
    if (direction == core::Direction::Encrypt) {
        //: The progress window's title while a file is encrypted
        return TForm1::tr("Encrypting");
    }
    //: The progress window's title while a file is decrypted
    return TForm1::tr("Decrypting");
}

} // namespace

TForm1::TForm1(std::unique_ptr<Prompts> prompts, QWidget* parent)
    : QWidget(parent), m_prompts(std::move(prompts)),
      m_title(applicationTitle(core::executablePath())),
      Logo(place(newPicture(this, artwork::kLogo), "Logo", 0, 0, 249, 201)),
      //: The key icon's tooltip and its name for screen readers: choose the key file
      Key_icon(icon(this, artwork::kKey, "Key_icon", 359, 21, tr("Select Key"))),
      //: The folder icon's tooltip and its name for screen readers: choose the file to process
      File_icon(icon(this, artwork::kFolder, "File_icon", 359, 70, tr("Select File"))),
      Password_icon(icon(this, artwork::kPassword, "Password_icon", 0, 207,
                         //: The padlock icon's tooltip and its name for screen readers
                         tr("Click for Randomly Generated Password"))),
      Label_Key(place(new ClickableLabel(this), "Label_Key", 275, 29, 78, 13)),
      Password(place(new QLineEdit(this), "Password", 38, 207, 363, 21)),
      Label_File(place(new ClickableLabel(this), "Label_File", 277, 78, 76, 13)),
      //: A button 99 pixels wide: keep it short
      Enc_Btn(place(new QPushButton(tr("Encrypt"), this), "Enc_Btn", 272, 120, 99, 25)),
      //: A button 99 pixels wide: keep it short
      Dec_Btn(place(new QPushButton(tr("Decrypt"), this), "Dec_Btn", 272, 167, 99, 25)),
      //: Under the password box
      Optional(fixedLabel(this, "Optional", 294, 227, tr("(Password is Optional)"))),
      GetSrc(FileDialog::Kind::Open, *m_prompts, this),
      GetKey(FileDialog::Kind::Open, *m_prompts, this),
      SaveFile(FileDialog::Kind::Save, *m_prompts, this),
      //: The tagline under the logo, about 190 pixels wide at most; render it freely
      LOL(fixedLabel(this, "LOL", 72, 188, tr("Cracking this code is Inconceivable!")))
{
    setObjectName(QStringLiteral("Form1"));
    //: The window's title; its misspelling is this program's own, a translation need not keep it
    setWindowTitle(tr("Qandor Encrytpion"));
    setUpLook();
    fitTextsToFont();
    setUpKeyboard();
    describeControls();
    setUpDrops();
    setUpDialogs();
    connectHandlers();
}

void TForm1::setUpLook()
{
    setWindowIcon(artwork::applicationIcon());
    setFont(windowFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(colours);
    setAutoFillBackground(true);
    resize(409, 248);
}

void TForm1::fitTextsToFont()
{
    // The text labels were placed before the window's font was set; size them again for it,
    // within the room they have: the password box's width, and the tagline up to the buttons.
    const int passwordRight = Password->geometry().x() + Password->width();
    setFittedText(*Optional, Optional->text(), Password->width());
    setFittedText(*LOL, LOL->text(), Enc_Btn->x() - LOL->x());
    // Drawn to end under the password box's right edge in Tahoma; a wider fallback font would
    // push it past the window's edge, so it then ends there instead.
    Optional->move(std::min(Optional->x(), passwordRight - Optional->width()), Optional->y());
    LOL->raise(); // lies over the lower edge of the logo
    showSelection(*Label_Key, tr("No Key Selected"));
    showSelection(*Label_File, tr("No File Selected"));
    for (ClickableLabel* label : {Label_Key, Label_File}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setCursor(Qt::PointingHandCursor);
    }
}

void TForm1::setUpKeyboard()
{
    Password->setEchoMode(QLineEdit::Normal); // a generated password must be read to be noted
    // No limit of its own: Qt's default of 32,767 characters would cut a longer pasted password
    // without a word, and the cut one encrypts differently.
    Password->setMaxLength(std::numeric_limits<int>::max());
    Enc_Btn->setEnabled(false);
    Dec_Btn->setEnabled(false);
    setTabOrder(Password, Enc_Btn);
    setTabOrder(Enc_Btn, Dec_Btn);
    setTabOrder(Dec_Btn, Key_icon);
    setTabOrder(Key_icon, File_icon);
    setTabOrder(File_icon, Password_icon);
    Password->setFocus();
    // Enter presses a focused button, as Space does.
    Enc_Btn->setAutoDefault(true);
    Dec_Btn->setAutoDefault(true);
}

void TForm1::describeControls()
{
    //: For screen readers
    Logo->setAccessibleName(tr("Qandor logo"));
    //: For screen readers: what the logo shows
    Logo->setAccessibleDescription(tr("A shield holding a Q whose tail is a key"));
    //: For screen readers: the label that shows the chosen key file
    Label_Key->setAccessibleName(tr("Key file"));
    //: For screen readers: the label that shows the chosen file to encrypt or decrypt
    Label_File->setAccessibleName(tr("Source file"));
    //: For screen readers: the password box
    Password->setAccessibleName(tr("Password"));
    //: For screen readers: the password box may stay empty
    Password->setAccessibleDescription(tr("Optional"));
}

// A file dropped on the key icon or label becomes the key; anywhere else, the source. The
// password box takes no drops of its own, so a dropped path never lands in the password.
void TForm1::setUpDrops()
{
    Password->setAcceptDrops(false);
    const auto onDrop = [this](void (TForm1::*select)(const QString&)) {
        return [this, select](const QString& file) {
            touched();
            guard([&] { (this->*select)(file); });
        };
    };
    new DropTarget(this, std::function<void(const QStringList&)>([this](const QStringList& files) {
                       touched();
                       guard([&] { selectSources(files); });
                   }));
    new DropTarget(Key_icon, onDrop(&TForm1::selectKey));
    new DropTarget(Label_Key, onDrop(&TForm1::selectKey));
}

void TForm1::setUpDialogs()
{
    GetSrc.setAllowsSeveral(true);
    //: A file type in the key file dialog
    GetKey.setFileTypes({{tr("Key File"), QStringLiteral("*") + keyFileExtension()},
                         //: A file type in the key file dialog
                         {tr("All files"), QStringLiteral("*.*")}});
    GetKey.setSelectedType(0);
}

void TForm1::connectHandlers()
{
    const auto wire = [this](auto* control, auto signal, void (TForm1::*handler)()) {
        connect(control, signal, this, [this, handler] {
            touched();
            guard([this, handler] { (this->*handler)(); });
        });
    };
    wire(Password_icon, &SvgButton::clicked, &TForm1::Password_iconClick);
    wire(Key_icon, &SvgButton::clicked, &TForm1::Key_iconClick);
    wire(File_icon, &SvgButton::clicked, &TForm1::File_iconClick);
    wire(Enc_Btn, &QPushButton::clicked, &TForm1::Enc_BtnClick);
    wire(Dec_Btn, &QPushButton::clicked, &TForm1::Dec_BtnClick);
    wire(Label_Key, &ClickableLabel::clicked, &TForm1::Label_KeyClick);
    wire(Label_File, &ClickableLabel::clicked, &TForm1::Label_FileClick);
    connect(Password, &QLineEdit::textEdited, this, [this] { touched(); });
}

TForm1::~TForm1()
{
    // The work reads the window's members: it is stopped and its thread joined first.
    delete m_work.data();
}

void TForm1::guard(const std::function<void()>& body) noexcept
{
    if (const std::optional<QString> text = attempt(body)) {
        m_prompts->showError(this, m_title, *text);
    }
}

std::optional<QString> TForm1::attempt(const std::function<void()>& body) noexcept
{
    try {
        body();
        return std::nullopt;
    } catch (const core::ECancelled&) {
        // The user stopped the routine; it left no file, and there is nothing to report.
        return std::nullopt;
    } catch (const std::exception& error) {
        // The I/O error and the refusals both derive from std::exception.
        return errorBoxText(error);
    } catch (...) {
        return errorBoxText(EWindowError(windowErrorText(kUnexpectedError)));
    }
}

void TForm1::setState(State state)
{
    const bool wasIdle = m_state == State::Idle;
    const bool wasClosing = m_state == State::Closing;
    m_state = state;
    const bool idle = state == State::Idle;
    if (wasIdle == idle) {
        return;
    }
    if (!idle) {
        m_stop.store(false);
        m_commandsWereEnabled = Enc_Btn->isEnabled();
        m_focusBeforeBusy = focusWidget();
    }
    for (QWidget* control : std::initializer_list<QWidget*>{Key_icon, File_icon, Password_icon,
                                                            Label_Key, Label_File}) {
        control->setEnabled(idle);
    }
    for (QWidget* target : std::initializer_list<QWidget*>{this, Key_icon, Label_Key}) {
        target->setAcceptDrops(idle);
    }
    // What the buttons showed before comes back, then the rule, which only ever enables them.
    Enc_Btn->setEnabled(idle && m_commandsWereEnabled);
    Dec_Btn->setEnabled(idle && m_commandsWereEnabled);
    if (!idle) {
        return;
    }
    applyEnablingRule();
    // Disabling a control moves the focus away from it; a keyboard user finds it back where it
    // was (Encrypt, say, after pressing it with Space).
    if (m_focusBeforeBusy != nullptr && m_focusBeforeBusy->isEnabled()) {
        m_focusBeforeBusy->setFocus();
    }
    m_focusBeforeBusy = nullptr;
    if (m_menuPending) {
        QMetaObject::invokeMethod(this, &TForm1::applyMenuFiles, Qt::QueuedConnection);
    }
    if (wasClosing) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TForm1::step(const std::function<void()>& body)
{
    const std::optional<QString> text = attempt(body);
    if (m_work == nullptr) {
        setState(State::Idle);
    }
    if (text) {
        m_prompts->showError(this, m_title, *text);
    }
}

void TForm1::startWork(const QString& title, const QString& label,
                       std::function<void(WorkReport&)> work, std::function<void()> then)
{
    m_work = new Worker(this, title, label, m_stop, std::move(work),
                        [this, then = std::move(then)](std::exception_ptr failure) {
                            m_work = nullptr;
                            step([&] {
                                if (failure) {
                                    std::rethrow_exception(failure);
                                }
                                then();
                            });
                        });
}

void TForm1::Password_iconClick()
{
    // The system's source through core's unbiased draw, whose block of random bytes is wiped.
    core::RandomBytes random;
    const int length =
        kMinPasswordLength + random.below(kMaxPasswordLength - kMinPasswordLength + 1);
    // Drawn into a buffer of ours that is wiped, then handed to the box as its one copy.
    std::array<char16_t, kMaxPasswordLength> drawn{};
    for (int i = 0; i < length; ++i) {
        drawn[static_cast<std::size_t>(i)] = pullme[random.below(pullme.size())];
    }
    Password->setText(QString::fromUtf16(drawn.data(), length));
    core::secureWipe(std::as_writable_bytes(std::span(drawn)));
}

void TForm1::Key_iconClick()
{
    // Set every time, so the dialog opens beside the program whatever was chosen before.
    GetKey.setInitialDir(toQString(core::folderPart(core::executablePath())));
    if (GetKey.execute()) {
        selectKey(GetKey.fileName());
    }
    applyEnablingRule();
}

void TForm1::File_iconClick()
{
    // A cancelled dialog still holds the name of its last successful use (or none), and that
    // name is the selection either way, unless a batch was chosen: that stays.
    const bool chosen = GetSrc.execute();
    if (chosen && GetSrc.fileNames().size() > 1) {
        selectSources(GetSrc.fileNames());
        return;
    }
    if (!chosen && !m_sources.empty()) {
        return;
    }
    selectSource(GetSrc.fileName());
}

void TForm1::Enc_BtnClick()
{
    command(core::Direction::Encrypt);
}

void TForm1::Dec_BtnClick()
{
    command(core::Direction::Decrypt);
}

void TForm1::Label_KeyClick()
{
    Key_iconClick();
}

void TForm1::Label_FileClick()
{
    File_iconClick();
}

void TForm1::selectKey(const QString& name)
{
    GetKey.setFileName(name);
    kfname = name;
    showSelection(*Label_Key, toQString(core::nameWithoutExtension(toPath(kfname))));
    applyEnablingRule();
}

void TForm1::selectSource(const QString& name)
{
    m_sources.clear();
    m_given.clear();
    Label_File->setToolTip(QString());
    GetSrc.setFileName(name);
    sfname = name;
    showSelection(*Label_File, toQString(core::namePart(toPath(sfname))));
    applyEnablingRule();
}

void TForm1::openFiles(const QStringList& names, std::optional<core::Direction> asked)
{
    m_asked = asked;
    if (asked) {
        m_menuFiles = names;
    }
    if (names.isEmpty()) {
        applyEnablingRule();
        return;
    }
    if (m_state != State::Idle) {
        return;
    }
    setState(State::Listing);
    step([&] {
        struct Opened {
            OpenedFiles files;
            std::optional<Listed> listed;
        };
        const auto opened = std::make_shared<Opened>();
        //: The progress window's title while the files of chosen folders are listed
        const QString looking = tr("Looking for files");
        startWork(
            looking, looking,
            [this, opened, names](WorkReport&) {
                opened->files = sortOpenedFiles(names);
                const QStringList& sources = opened->files.sources;
                // Several files, or a folder, become one batch, as they do when dropped.
                if (sources.size() > 1 || (sources.size() == 1 && opened->files.folder)) {
                    opened->listed = listSources(pathsOf(sources), &m_stop);
                }
            },
            [this, opened] {
                if (!opened->files.keys.isEmpty()) {
                    selectKey(opened->files.keys.front());
                }
                if (opened->listed) {
                    chooseListed(std::move(*opened->listed));
                } else if (!opened->files.sources.isEmpty()) {
                    selectSource(opened->files.sources.front());
                }
            });
    });
}

bool TForm1::takeMenuFiles(core::Direction direction, const QStringList& names) noexcept
{
    if (m_touched || m_asked != direction) {
        return false;
    }
    m_menuFiles.append(names);
    if (!m_menuPending) {
        m_menuPending = true;
        // Chosen once this message is answered, so the copy that sent it may end meanwhile.
        QMetaObject::invokeMethod(this, &TForm1::applyMenuFiles, Qt::QueuedConnection);
    }
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
    return true;
}

void TForm1::applyMenuFiles()
{
    // A listing or a command runs: the window calls again once it is idle.
    if (!m_menuPending || m_state != State::Idle) {
        return;
    }
    m_menuPending = false;
    openFiles(m_menuFiles, m_asked);
}

void TForm1::selectSources(const QStringList& names)
{
    if (m_state != State::Idle) {
        return;
    }
    setState(State::Listing);
    step([&] {
        const auto listed = std::make_shared<Listed>();
        //: The progress window's title while the files of chosen folders are listed
        const QString looking = tr("Looking for files");
        // A folder may hold many files on a slow disk: it is searched on the worker. Cancel (or
        // closing the window) stops the search at the next name: nothing is chosen.
        startWork(
            looking, looking,
            [this, listed, given = pathsOf(names)](WorkReport&) {
                *listed = listSources(given, &m_stop);
            },
            [this, listed] { chooseListed(std::move(*listed)); });
    });
}

TForm1::Listed TForm1::listSources(std::vector<std::filesystem::path> given,
                                   const std::atomic<bool>* stop)
{
    Listed listed;
    for (std::filesystem::path& name : given) {
        std::error_code error;
        // A link whose target is gone is there: it fails later with its own error.
        if (std::filesystem::symlink_status(name, error).type() ==
            std::filesystem::file_type::not_found) {
            listed.missing.push_back({name, core::ErrorCode::FileNotFound, nullptr});
        } else {
            listed.given.push_back(std::move(name));
        }
    }
    listed.found = command::expandSources(listed.given, {}, stop, watchName);
    return listed;
}

void TForm1::chooseListed(Listed listed)
{
    command::Expansion& found = listed.found;
    if (found.files.empty()) {
        listed.missing.insert(listed.missing.end(), found.failures.begin(), found.failures.end());
        if (!listed.missing.empty()) {
            const command::Failure& first = listed.missing.front();
            throw EWindowError(fileAndError(toQString(first.file), errorText(first.error)));
        }
        throw EWindowError(windowErrorText(kNoFiles));
    }
    if (found.files.size() == 1 && found.failures.empty()) {
        selectSource(toQString(found.files.front().path()));
    } else {
        m_sources = std::move(found.files);
        m_given = std::move(listed.given);
        sfname = toQString(m_sources.front().path());
        GetSrc.setFileName(sfname);
        QStringList shown;
        for (const command::SourceFile& file : m_sources) {
            shown << toQString(file.relative());
        }
        //: The file label when several files are chosen (never fewer than 2)
        const QString count = tr("%n files", nullptr, static_cast<int>(m_sources.size()));
        showSelection(*Label_File, count);
        const QString list = listForDisplay(shown);
        Label_File->setToolTip(list);
        Label_File->setAccessibleDescription(count + QStringLiteral(": ") +
                                             shown.join(QStringLiteral(", ")));
        applyEnablingRule();
    }
    // The rest is chosen; what was gone is said, so nothing drops out of a choice unseen.
    if (!listed.missing.empty()) {
        const command::Failure& first = listed.missing.front();
        throw EWindowError(fileAndError(toQString(first.file), errorText(first.error)));
    }
}

void TForm1::command(core::Direction direction)
{
    // The state refuses it; the buttons are disabled meanwhile, so no click of a person ends here.
    if (m_state != State::Idle) {
        return;
    }
    setState(State::Working);
    step([&] {
        Request request;
        if (m_sources.empty()) {
            const std::filesystem::path source = toPath(sfname);
            if (!chooseDestination(direction, source)) {
                return;
            }
            request.given = {source};
            request.placement.chosen = toPath(dfname);
        } else {
            const std::optional<std::filesystem::path> into = chooseBatchFolder(direction);
            if (!into) {
                return;
            }
            request.given = m_given;
            request.placement.into = *into;
        }
        run(direction, std::move(request));
    });
}

// A command under way, shared by its steps on either thread (one at a time).
struct TForm1::CommandRun {
    core::Direction direction;
    Request request;
    std::filesystem::path keyFile;
    // The password box as it was read; the worker makes the session's password of it.
    QString typed;
    QString doing;
    QString label;
    // A batch names each file in the progress window as it starts.
    std::optional<QString> eachFile;
    std::filesystem::path logFile;
    std::vector<command::PlannedFile> plan;
    std::vector<command::Failure> unreadFolders;
    command::BatchResult result;
};

void TForm1::run(core::Direction direction, Request request)
{
    notePasswordPart();
    const auto work = std::make_shared<CommandRun>();
    work->direction = direction;
    work->request = std::move(request);
    work->keyFile = toPath(kfname);
    work->doing = doingText(direction);
    work->label = work->doing;
    const std::optional<std::filesystem::path>& chosen = work->request.placement.chosen;
    if (chosen) {
        //: The progress window's text: "Encrypting" or "Decrypting", then the file's name
        work->label = tr("%1 %2").arg(work->doing, toQString(core::namePart(*chosen)));
    } else {
        work->eachFile = work->doing;
    }
    // The password is read now, after the dialog, exactly as typed; the session wipes what the
    // worker makes of it with the key material when it ends.
    work->typed = Password->text();
    // One file is a batch of one, planned and run on the worker like any batch: its save dialog
    // has asked about an existing file, and planning records which file that was. A batch's
    // selection is looked at again now that the folder is known: an output folder inside a chosen
    // folder is no source, so a rerun into it never encrypts its own earlier outputs.
    startWork(
        work->doing, work->label,
        [this, work](WorkReport&) {
            work->logFile = log::logFileName();
            const command::Placement& placement = work->request.placement;
            std::vector<command::SourceFile> sources;
            if (placement.chosen) {
                const std::filesystem::path& source = work->request.given.front();
                sources.emplace_back(source, source, source.filename());
            } else {
                command::Expansion found = command::expandSources(
                    work->request.given, {*placement.into}, &m_stop, watchName);
                work->unreadFolders = std::move(found.failures);
                sources = std::move(found.files);
            }
            work->plan = command::planOutputs(sources, work->direction, placement, work->keyFile,
                                              work->logFile, &m_stop);
        },
        [this, work] { runPlanned(work); });
}

void TForm1::runPlanned(const std::shared_ptr<CommandRun>& work)
{
    lfname = toQString(work->logFile);
    // Cancel (or closing the window) while the files were looked at ends the command: at the next
    // name looked at (the walk and planning throw ECancelled), or here if it came as they ended.
    const std::optional<std::filesystem::path>& into = work->request.placement.into;
    if (m_stop.load() || (into && !settleExistingOutputs(work->plan, *into))) {
        return;
    }
    startWork(
        work->doing, work->label,
        [this, work](WorkReport& report) {
            // `sendme` is filled here, on the worker, and stays where it is.
            command::Session session(work->direction, work->keyFile, passwordOf(work->typed),
                                     work->logFile, sendme);
            work->result = runPlan(session, work->plan, report, work->eachFile);
        },
        [this, work] { reportFailures(*work); });
}

void TForm1::reportFailures(CommandRun& work)
{
    command::BatchResult& result = work.result;
    if (work.request.placement.chosen) {
        if (!result.failures.empty()) {
            // Shown as a single command's error always was: its own text, in the error box.
            const command::Failure& failure = result.failures.front();
            if (failure.cause) {
                std::rethrow_exception(failure.cause);
            }
            throw EWindowError(errorText(failure.error));
        }
        return;
    }
    result.failures.insert(result.failures.begin(), work.unreadFolders.begin(),
                           work.unreadFolders.end());
    reportBatchFailures(work.direction, result);
}

bool TForm1::chooseDestination(core::Direction direction, const std::filesystem::path& source)
{
    dfname = toQString(command::outputPrefix(direction)) + toQString(core::namePart(source));
    SaveFile.setFileName(dfname);
    if (!SaveFile.execute()) {
        return false;
    }
    dfname = SaveFile.fileName();
    return true;
}

void TForm1::notePasswordPart()
{
    // A box of spaces is a password too: nothing is trimmed.
    tempstring = QString::fromLatin1(log::passwordPart(!Password->text().isEmpty()));
}

std::optional<std::filesystem::path> TForm1::chooseBatchFolder(core::Direction direction)
{
    const std::optional<QString> folder = m_prompts->chooseFolder(
        this,
        direction == core::Direction::Encrypt ? tr("Folder for the encrypted files")
                                              : tr("Folder for the decrypted files"),
        toQString(core::folderPart(m_sources.front().path())));
    if (!folder) {
        return std::nullopt;
    }
    return toPath(*folder);
}

bool TForm1::settleExistingOutputs(std::vector<command::PlannedFile>& plan,
                                   const std::filesystem::path& into)
{
    QStringList existing;
    for (const command::PlannedFile& file : plan) {
        if (file.exists && !file.refusal) {
            existing << toQString(file.destination().lexically_relative(into));
        }
    }
    if (existing.isEmpty()) {
        return true;
    }
    switch (m_prompts->askExisting(this, m_title, existing)) {
    case ExistingAnswer::Cancel:
        return false;
    case ExistingAnswer::Skip:
        std::erase_if(
            plan, [](const command::PlannedFile& file) { return file.exists && !file.refusal; });
        break;
    case ExistingAnswer::Replace:
        break;
    }
    return true;
}

command::BatchResult TForm1::runPlan(command::Session& session,
                                     const std::vector<command::PlannedFile>& plan,
                                     WorkReport& report, const std::optional<QString>& eachFile)
{
    command::BatchOptions options;
    options.stop = &m_stop;
    std::size_t shown = plan.size();
    options.progress = [&](const command::BatchProgress& at) {
        if (eachFile && at.index != shown) {
            shown = at.index;
            //: "Encrypting" or "Decrypting", the file's number, how many, its name
            report.label(tr("%1 file %2 of %3: %4")
                             .arg(*eachFile)
                             .arg(at.index + 1)
                             .arg(at.count)
                             .arg(toQString(at.file->source.relative())));
        }
        report.bytes(at.done, at.total);
    };
    return command::runBatch(session, plan, options);
}

void TForm1::reportBatchFailures(core::Direction direction, const command::BatchResult& result)
{
    const std::vector<command::Failure>& failures = result.failures;
    if (failures.empty()) {
        return;
    }
    QStringList lines;
    for (const command::Failure& failure : failures) {
        lines << fileAndError(toQString(failure.file), errorText(failure.error));
    }
    // Whole sentences for each direction and count, so every language can word them its own way.
    const bool encrypt = direction == core::Direction::Encrypt;
    const int count = static_cast<int>(failures.size());
    // One statement a text: lupdate keeps a translator's comment only there.
    QString head;
    if (count == 1 && encrypt) {
        //: Followed by the file's name and its error
        head = tr("1 file could not be encrypted:");
    } else if (count == 1) {
        //: Followed by the file's name and its error
        head = tr("1 file could not be decrypted:");
    } else if (encrypt) {
        //: Followed by the list of files and their errors (never fewer than 2)
        head = tr("%n files could not be encrypted:", nullptr, count);
    } else {
        //: Followed by the list of files and their errors (never fewer than 2)
        head = tr("%n files could not be decrypted:", nullptr, count);
    }
    m_prompts->showError(this, m_title,
                         head + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_work == nullptr) {
        event->accept();
        return;
    }
    event->ignore();
    // A command the user has already cancelled is only winding down: the window closes once it
    // has, without asking again to stop it.
    if (!m_stop.load() &&
        !m_prompts->confirm(this, m_title,
                            tr("A file is still being processed. Stop it and close the window?"))) {
        return;
    }
    if (m_work == nullptr) {
        // The work ended while the question was open.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    m_stop.store(true);
    setState(State::Closing);
}

void TForm1::applyEnablingRule()
{
    // Read again when the window is idle once more (setState()).
    if (m_state != State::Idle) {
        return;
    }
    if (!sfname.isEmpty() && !kfname.isEmpty()) {
        Enc_Btn->setEnabled(true);
        Dec_Btn->setEnabled(true);
        if (m_asked) {
            (*m_asked == core::Direction::Encrypt ? Enc_Btn : Dec_Btn)->setDefault(true);
        }
    }
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        for (QPushButton* button : {Enc_Btn, Dec_Btn}) {
            if (button->isDefault() && button->isEnabled()) {
                event->accept();
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void TForm1::showSelection(QLabel& label, const QString& text)
{
    // Grows to the left up to the window's edge.
    setFittedText(label, text, kSelectionLabelRight);
    // Read out after the label's name ("Key file"), also when the label shows nothing. Setting
    // it tells assistive technology of the change.
    //: For screen readers: the key or file label when nothing is chosen
    label.setAccessibleDescription(text.isEmpty() ? tr("None") : text);
    const QSize size = label.sizeHint();
    label.setGeometry(kSelectionLabelRight - size.width(), label.y(), size.width(), size.height());
}

} // namespace qandor::ui
