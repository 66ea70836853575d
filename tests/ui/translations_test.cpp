// SPDX-License-Identifier: GPL-3.0-or-later
// The window in the user's language: the translation files are complete and current, the language
// follows the user's list, every language fits the window, and a German window (the suite runs
// under LANGUAGE=de) writes the English log.
#include "command/batch.h"
#include "command/command.h"
#include "command_fixture.h"
#include "core/errors/errors.h"
#include "core/files/files.h"
#include "core/files/newfile.h"
#include "steered_pacing.h"
#include "support/waits.h"
#include "ui/command_work.h"
#include "ui/error_box.h"
#include "ui/fitted_text.h"
#include "ui/languages.h"
#include "ui/message_boxes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QTranslator>
#include <QXmlStreamReader>

#include <map>
#include <ostream>

// Failures show the texts themselves (found by argument-dependent lookup, so outside any
// namespace).
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qandor::test {
namespace {

const QString kTranslations = QStringLiteral(QANDOR_TRANSLATIONS_DIR);

QStringList tsFiles()
{
    return QDir(kTranslations).entryList({QStringLiteral("qandor_*.ts")}, QDir::Files, QDir::Name);
}

QByteArray contents(const QString& name)
{
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// "%1" to "%99" and "%n", each as often as it occurs, in order of their names.
QString placeholders(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%(?:[1-9][0-9]?|n)"));
    QStringList found;
    for (const QRegularExpressionMatch& match : marker.globalMatch(text)) {
        found << match.captured();
    }
    found.sort();
    return found.join(u' ');
}

// One message of a .ts file: its source and every form of its translation.
struct Message {
    QString source;
    QString type; // the translation's type: empty when finished
    QStringList translations;
};

std::vector<Message> messages(const QString& name)
{
    std::vector<Message> found;
    QXmlStreamReader xml(contents(name));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("message")) {
            found.emplace_back();
        } else if (xml.name() == QLatin1String("source")) {
            found.back().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            Message& message = found.back();
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            // A plural translation holds one <numerusform> per form, any other its text.
            QString text;
            bool plural = false;
            while (!xml.atEnd() && !(xml.readNext() == QXmlStreamReader::EndElement &&
                                     xml.name() == QLatin1String("translation"))) {
                if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
                    plural = true;
                    message.translations << xml.readElementText();
                } else if (xml.isCharacters()) {
                    text += xml.text();
                }
            }
            if (!plural) {
                message.translations << text;
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << name.toStdString() << ": " << xml.errorString().toStdString();
    return found;
}

TEST(TranslationFiles, EveryTextIsTranslatedWithItsPlaceholdersAndNoNewLineBreak)
{
    const QStringList files = tsFiles();
    EXPECT_GE(files.size(), 10);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const std::vector<Message> found = messages(kTranslations + u'/' + file);
        EXPECT_GT(found.size(), 50U);
        for (const Message& message : found) {
            SCOPED_TRACE(message.source.toStdString());
            // "unfinished" has no translation yet; "obsolete" and "vanished" left the code.
            EXPECT_EQ(message.type, QString());
            EXPECT_FALSE(message.translations.isEmpty());
            for (const QString& translation : message.translations) {
                EXPECT_FALSE(translation.isEmpty());
                EXPECT_EQ(placeholders(translation), placeholders(message.source))
                    << translation.toStdString();
                EXPECT_LE(translation.count(u'\n'), message.source.count(u'\n'))
                    << translation.toStdString();
            }
        }
    }
}

// lupdate run over the code changes nothing: no text of the code is missing from a .ts file (the
// template of a new language, qandor.ts, included), and no text that left the code is still in one.
TEST(TranslationFiles, AreCurrentWithTheCode)
{
    const TempDir copies;
    QStringList arguments = QStringLiteral(QANDOR_LUPDATE_ARGUMENTS).split(u'|');
    arguments << QStringLiteral("-ts");
    const QStringList files = tsFiles() << QStringLiteral("qandor.ts");
    for (const QString& file : files) {
        const QString copy = q(copies.path()) + u'/' + file;
        ASSERT_TRUE(QFile::copy(kTranslations + u'/' + file, copy));
        arguments << copy;
    }
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::ForwardedChannels);
    lupdate.start(QStringLiteral(QANDOR_LUPDATE), arguments);
    ASSERT_TRUE(lupdate.waitForFinished(-1));
    ASSERT_EQ(lupdate.exitCode(), 0);
    for (const QString& file : files) {
        EXPECT_EQ(contents(q(copies.path()) + u'/' + file), contents(kTranslations + u'/' + file))
            << file.toStdString() << " is not current: run `make translations` and translate";
    }
}

// The translators' comments ("//:" lines before a text, one comment of consecutive lines) of the
// code lupdate reads, joined as lupdate joins them.
QSet<QString> codeComments()
{
    QStringList files{QStringLiteral(QANDOR_SOURCE_DIR "/Qandor.cpp")};
    const QDir ui(QStringLiteral(QANDOR_SOURCE_DIR "/ui"));
    for (const QString& name : ui.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h")})) {
        files << ui.filePath(name);
    }
    static const QRegularExpression marker(QStringLiteral("^\\s*//:\\s?(.*)$"));
    QSet<QString> found;
    for (const QString& file : files) {
        QStringList comment;
        for (const QString& line : QString::fromUtf8(contents(file)).split(u'\n')) {
            const QRegularExpressionMatch match = marker.match(line);
            if (match.hasMatch()) {
                comment << match.captured(1).trimmed();
            } else if (!comment.isEmpty()) {
                found << comment.join(u' ');
                comment.clear();
            }
        }
    }
    return found;
}

// Every comment the code gives a translator reaches every language: lupdate drops one it cannot
// tie to a text, such as one inside a ?: expression.
TEST(TranslationFiles, KeepEveryTranslatorComment)
{
    const QSet<QString> comments = codeComments();
    EXPECT_GT(comments.size(), 20);
    const QStringList files = tsFiles() << QStringLiteral("qandor.ts");
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QSet<QString> kept;
        QXmlStreamReader xml(contents(kTranslations + u'/' + file));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                xml.name() == QLatin1String("extracomment")) {
                kept << xml.readElementText().simplified();
            }
        }
        for (const QString& comment : comments) {
            EXPECT_TRUE(kept.contains(comment.simplified())) << comment.toStdString();
        }
    }
}

TEST(Languages, FollowTheUserOrderWithEnglishAsTheFallback)
{
    const QStringList offered{QStringLiteral("de"), QStringLiteral("pt_BR"),
                              QStringLiteral("zh_CN")};
    const struct {
        QStringList wanted;
        const char* chosen;
    } table[] = {
        {{QStringLiteral("de-DE")}, "de"},
        {{QStringLiteral("de-AT"), QStringLiteral("en-US")}, "de"},
        {{QStringLiteral("en-US"), QStringLiteral("de-DE")}, ""}, // English first: the texts' own
        {{QStringLiteral("nl-NL"), QStringLiteral("pt-BR")}, "pt_BR"},
        {{QStringLiteral("pt-PT")}, "pt_BR"}, // the same language and script
        {{QStringLiteral("zh-Hans-CN")}, "zh_CN"},
        {{QStringLiteral("zh-TW")}, ""}, // another script
        {{QStringLiteral("C")}, ""},
        {{}, ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.wanted.join(u',').toStdString());
        EXPECT_EQ(ui::chooseLanguage(row.wanted, offered), QString::fromLatin1(row.chosen));
    }
}

// Takes the suite's translators (German) out for its life, puts them back after, and removes the
// ones installed meanwhile.
class WithoutTranslations final {
public:
    WithoutTranslations() : m_suite(installed())
    {
        for (QTranslator* translator : m_suite) {
            QCoreApplication::removeTranslator(translator);
        }
    }
    ~WithoutTranslations()
    {
        for (QTranslator* translator : installed()) {
            if (!m_suite.contains(translator)) {
                QCoreApplication::removeTranslator(translator);
                delete translator;
            }
        }
        for (QTranslator* translator : m_suite) {
            QCoreApplication::installTranslator(translator);
        }
    }
    WithoutTranslations(const WithoutTranslations&) = delete;
    WithoutTranslations& operator=(const WithoutTranslations&) = delete;

    // How many translators were installed since.
    qsizetype added() const { return installed().size() - m_suite.size(); }

    static QList<QTranslator*> installed()
    {
        return QCoreApplication::instance()->findChildren<QTranslator*>(QString(),
                                                                        Qt::FindDirectChildrenOnly);
    }

private:
    const QList<QTranslator*> m_suite;
};

// Qt's buttons speak the language of the window's own texts, never a later one of the user's
// list: an English window gets none of Qt's translations, a German one Qt's German, a Portuguese
// one (pt_PT served by pt_BR) Qt's pt_BR. Qt's translations are Debian's qt6-translations-l10n.
TEST(Languages, QtButtonsSpeakTheWindowLanguage)
{
    const struct {
        QStringList wanted;
        const char* cancel; // a box's Cancel button
        const char* ours;   // the Encrypt button
    } table[] = {
        {{QStringLiteral("nl")}, "Cancel", "Encrypt"},
        {{QStringLiteral("nl"), QStringLiteral("de")}, "Abbrechen", "Verschlüsseln"},
        {{QStringLiteral("pt-PT")}, "Cancelar", "Criptografar"},
        {{QStringLiteral("zh-TW")}, "Cancel", "Encrypt"},
        {{QStringLiteral("en-US"), QStringLiteral("de")}, "Cancel", "Encrypt"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.wanted.join(u':').toStdString());
        const WithoutTranslations bare;
        ui::installTranslations(*QCoreApplication::instance(), row.wanted);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                  QString::fromUtf8(row.cancel));
        EXPECT_EQ(QCoreApplication::translate("qandor::ui::TForm1", "Encrypt"),
                  QString::fromUtf8(row.ours));
        // At most one translator for Qandor's texts and one for Qt's.
        EXPECT_LE(bare.added(), 2);
    }
}

// Puts one language's translation over the German of the suite for its life.
class ScopedLanguage final {
public:
    explicit ScopedLanguage(const QString& language)
    {
        EXPECT_TRUE(m_translator.load(QStringLiteral(":/translations/qandor_") + language));
        QCoreApplication::installTranslator(&m_translator);
    }
    ~ScopedLanguage() { QCoreApplication::removeTranslator(&m_translator); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    QTranslator m_translator;
};

// Every error code, walked from the first to the last, as the window shows it: in English the
// code's own text (the tools' words) with its full stop, and in every language a translation of
// its own, so that a code added without one fails here for each language that lacks it.
TEST(TranslationFiles, EveryErrorCodeIsShownTranslatedInEveryLanguage)
{
    const QStringList languages = ui::availableLanguages();
    EXPECT_EQ(languages.size(), tsFiles().size());
    constexpr auto kCodes = static_cast<std::size_t>(core::ErrorCode::kCount);
    EXPECT_GT(kCodes, 20U);
    const WithoutTranslations bare;
    for (std::size_t i = 0; i < kCodes; ++i) {
        const auto code = static_cast<core::ErrorCode>(i);
        EXPECT_EQ(ui::errorText(code),
                  QString::fromStdString(core::withFullStop(core::errorText(code))));
    }
    for (const QString& language : languages) {
        SCOPED_TRACE(language.toStdString());
        const ScopedLanguage translated(language);
        // The English text with this language's own full stop, as an untranslated text shows.
        const QString stop = QCoreApplication::translate("qandor::ui::Errors", ".");
        for (std::size_t i = 0; i < kCodes; ++i) {
            const auto code = static_cast<core::ErrorCode>(i);
            const QString english = QString::fromUtf8(core::errorText(code));
            EXPECT_NE(ui::errorText(code), english + stop)
                << "no " << language.toStdString() << " translation of error code " << i << " ("
                << english.toStdString() << ")";
        }
    }
}

// No text is cut without a way to read it: the buttons' texts fit their fixed size, and a label
// stays inside the window and out of the buttons' way, elided with its whole text in the tooltip
// where it is too long.
TEST(Languages, EveryLanguageFitsTheWindow)
{
    for (const QString& language : ui::availableLanguages()) {
        SCOPED_TRACE(language.toStdString());
        const ScopedLanguage translated(language);
        ui::TForm1 form(std::make_unique<ScriptedPrompts>());
        form.show();
        const QRect window = form.rect();
        for (QPushButton* button : {form.Enc_Btn, form.Dec_Btn}) {
            EXPECT_NE(button->text(),
                      QString::fromLatin1(button == form.Enc_Btn ? "Encrypt" : "Decrypt"));
            // The style's margins around the text, as the English texts have them.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 12, button->width())
                << button->text().toStdString();
        }
        for (QLabel* label : {form.Optional, form.LOL, static_cast<QLabel*>(form.Label_Key),
                              static_cast<QLabel*>(form.Label_File)}) {
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_TRUE(window.contains(label->geometry())) << label->text().toStdString();
            if (label->text().contains(QChar(0x2026))) {
                EXPECT_FALSE(label->toolTip().isEmpty());
            }
        }
        EXPECT_LT(form.LOL->geometry().right(), form.Enc_Btn->x());
    }
}

// The room a title needs in a title bar: the title in the title bar's font beside Windows' three
// caption buttons (46 pixels each at 100 %), the most any desktop Qandor runs on takes.
int titleRoom(const QString& title)
{
    return QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) +
           3 * 46;
}

// What a person sees of a progress window: its title, width and percentage, once it is shown at
// 30 % done. The work waits at 30 % until the window has been seen.
struct SeenProgress {
    QString title;
    int width = 0;
    QString percentage;
};

SeenProgress progressAt30(const QString& title, const QString& label)
{
    SeenProgress seen;
    QWidget parent;
    parent.show();
    Gate shown;
    QTimer look;
    look.callOnTimeout([&] {
        auto* dialog = parent.findChild<QProgressDialog*>();
        auto* bar = dialog == nullptr ? nullptr : dialog->findChild<QProgressBar*>();
        if (dialog != nullptr && dialog->isVisible() && bar != nullptr && bar->value() == 30) {
            seen = {dialog->windowTitle(), dialog->width(), bar->text()};
            shown.open();
        }
    });
    look.start(5);
    std::atomic<bool> stop{false};
    test::setProgressDelay(std::chrono::milliseconds(1));
    bool ended = false;
    new ui::Worker(
        &parent, title, label, stop,
        [&](ui::WorkReport& report) {
            report.bytes(30, 100);
            shown.hold(stop);
        },
        [&](std::exception_ptr) { ended = true; });
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ended; }, static_cast<int>(scaled(kWaitLimit).count())));
    test::setProgressDelay(std::chrono::milliseconds(0));
    EXPECT_TRUE(shown.reached());
    return seen;
}

// The progress window is as wide as its title needs, in every language and for every title, and
// its percentage is written as the language writes one.
TEST(Languages, ProgressWindowsFitTheirTitlesAndWriteTheirPercentage)
{
    const std::map<QString, QString> percentages{
        {QStringLiteral("de"), QStringLiteral("30\u00A0%")},
        {QStringLiteral("fr"), QStringLiteral("30\u00A0%")},
        {QStringLiteral("tr"), QStringLiteral("%30")},
        {QStringLiteral("ja"), QStringLiteral("30%")},
    };
    for (const QString& language : ui::availableLanguages()) {
        SCOPED_TRACE(language.toStdString());
        const ScopedLanguage translated(language);
        for (const char* source : {"Encrypting", "Decrypting", "Looking for files"}) {
            const QString title = QCoreApplication::translate("qandor::ui::TForm1", source);
            SCOPED_TRACE(title.toStdString());
            const SeenProgress seen =
                progressAt30(title, QCoreApplication::translate("qandor::ui::TForm1", "%1 %2")
                                        .arg(title, QStringLiteral("a.txt")));
            EXPECT_EQ(seen.title, title);
            EXPECT_GE(seen.width, titleRoom(title));
            const auto percentage = percentages.find(language);
            if (percentage != percentages.end()) {
                EXPECT_EQ(seen.percentage, percentage->second);
            }
        }
    }
}

// A message box with a short text is still as wide as its title needs.
TEST(Languages, AShortErrorBoxFitsItsTitle)
{
    const ScopedLanguage chinese(QStringLiteral("zh_CN"));
    const QString title = QCoreApplication::translate("qandor::ui::TForm1", "Qandor Encrytpion");
    int width = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        box->accept();
    });
    ui::showErrorBox(nullptr, title, ui::errorText(core::ErrorCode::FileNotFound));
    EXPECT_GE(width, titleRoom(title));
}

TEST(FittedText, ElidesInTheMiddleAndShowsTheWholeTextInTheTooltip)
{
    QLabel label;
    const QString longText = QStringLiteral("The beginning of a long text and its very end");
    ui::setFittedText(label, longText, 60);
    EXPECT_LE(label.width(), 60);
    EXPECT_TRUE(label.text().startsWith(u'T'));
    EXPECT_TRUE(label.text().endsWith(u'd'));
    EXPECT_TRUE(label.text().contains(QChar(0x2026)));
    EXPECT_EQ(label.toolTip(), longText);

    ui::setFittedText(label, QStringLiteral("Short"), 200);
    EXPECT_EQ(label.text(), QStringLiteral("Short"));
    EXPECT_EQ(label.toolTip(), QString());
}

using GermanWindow = Command;

TEST_F(GermanWindow, ShowsGermanTextsAndWritesTheEnglishLog)
{
    EXPECT_EQ(text("Enc_Btn"), QStringLiteral("Verschlüsseln"));
    EXPECT_EQ(text("Dec_Btn"), QStringLiteral("Entschlüsseln"));
    EXPECT_EQ(text("Label_Key"), QStringLiteral("Kein Schlüssel ausgewählt"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Qandor-Verschlüsselung"));
    EXPECT_EQ(form->Key_icon->accessibleName(), QStringLiteral("Schlüssel wählen"));

    const fs::path encrypted = dir / "E_report.pdf";
    const fs::path decrypted = dir / "D_E_report.pdf";
    select(key, source);
    type(find("Password"), QStringLiteral("geheim"));
    run("Enc_Btn", encrypted);
    EXPECT_EQ(proposed(), QStringLiteral("E_report.pdf"));
    choose("File_icon", q(encrypted));
    run("Dec_Btn", decrypted);
    EXPECT_EQ(proposed(), QStringLiteral("D_E_report.pdf"));
    EXPECT_EQ(readFile(decrypted), plain);
    EXPECT_TRUE(prompts->boxes.empty());
    // Byte for byte the entries an English window writes.
    EXPECT_EQ(logText(),
              entry("office.ke\u00FF", source, encrypted, "Encrypt", "Password Used") + kStars +
                  "\r\n" +
                  entry("office.ke\u00FF", encrypted, decrypted, "Decrypt", "Password Used"));
}

TEST_F(GermanWindow, ShowsErrorsInGermanWithTheFullStopRule)
{
    const RaisedError table[] = {
        {[] { throw core::EInOutError(core::io::kFileNotFound); }, "Datei nicht gefunden."},
        {[] { throw core::EInOutError::fromSystemCode(5); }, "E/A-Fehler 5."},
        {[] { throw core::ERefused(core::ErrorCode::DestinationIsSource); },
         "Das Ziel ist die Quelldatei."},
        {[] { throw std::runtime_error("Not one of the program's texts"); },
         "Not one of the program's texts."},
        {[] { throw 42; }, "Unerwarteter Fehler."},
    };
    expectGuardShows(table, "l10n_tests");
    // A list cut short counts the rest in German plurals.
    QStringList names;
    for (int i = 0; i < ui::kListedLines + 5; ++i) {
        names << QString::number(i);
    }
    EXPECT_TRUE(ui::listForDisplay(names).endsWith(QStringLiteral("\nund 5 weitere")));
    // A batch's failures and refusals reach the window as codes, in German too, with one full stop.
    EXPECT_EQ(ui::errorText(core::ErrorCode::AccessDenied),
              QStringLiteral("Dateizugriff verweigert."));
    EXPECT_EQ(ui::errorText(core::ErrorCode::DestinationTaken),
              QStringLiteral("Das Ziel ist bereits vorhanden und wurde unverändert gelassen."));
}

// A file's name and its error are separated as each language writes it: French with a no-break
// space before the colon, Chinese and Japanese with a full-width colon.
TEST_F(GermanWindow, SeparatesAFileAndItsErrorAsTheLanguageWrites)
{
    const struct {
        const char* language;
        const char* separator;
    } table[] = {
        {"de", ": "},
        {"fr", "\u00A0: "},
        {"ja", "\uFF1A"},
        {"zh_CN", "\uFF1A"},
    };
    writeFile(dir / "gone", {1});
    for (const auto& row : table) {
        SCOPED_TRACE(row.language);
        const ScopedLanguage translated(QString::fromLatin1(row.language));
        prompts->boxes.clear();
        writeFile(dir / "gone", {1});
        choose("Key_icon", q(key));
        choose("File_icon", QStringList{q(source), q(dir / "gone")});
        fs::remove(dir / "gone");
        const fs::path out = dir / row.language;
        fs::create_directory(out);
        prompts->folders.push_back(q(out));
        click("Enc_Btn");
        ASSERT_EQ(prompts->boxes.size(), 1U);
        const QString error = ui::errorText(core::ErrorCode::FileNotFound);
        EXPECT_TRUE(prompts->boxes[0].text.endsWith(q(dir / "gone") +
                                                    QString::fromUtf8(row.separator) + error))
            << prompts->boxes[0].text.toStdString();
    }
}

TEST(ErrorBox, EndsAnErrorWithTheLanguageOwnFullStop)
{
    const ScopedLanguage chinese(QStringLiteral("zh_CN"));
    EXPECT_EQ(ui::errorBoxText(core::EInOutError(core::io::kFileNotFound)),
              QStringLiteral("找不到文件。"));
    EXPECT_EQ(ui::errorText(core::ErrorCode::FileNotFound), QStringLiteral("找不到文件。"));
    EXPECT_EQ(ui::errorBoxText(core::EInOutError::fromSystemCode(28)),
              QStringLiteral("I/O 错误 28。"));
    // A text of the window's own that ends in the language's full stop gets no second one.
    EXPECT_EQ(ui::errorBoxText(ui::EWindowError(QStringLiteral("找不到文件。"))),
              QStringLiteral("找不到文件。"));
}

} // namespace
} // namespace qandor::test
