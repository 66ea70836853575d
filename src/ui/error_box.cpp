// SPDX-License-Identifier: GPL-3.0-or-later
// The application title and the error box text.
#include "ui/error_box.h"

#include "core/paths.h"
#include "ui/path_text.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace qandor::ui {

namespace {

// The English texts stay the source texts (the log, the tools and the tests use them); they are
// translated as they reach the window, under this context.
constexpr const char* kContext = "qandor::ui::Errors";

// Every error text of the file services, the command path and the window, for lupdate: the
// texts themselves live where they are raised (core/errors.*, core/files.h, command/*.h), and the
// window's translation test checks that each one has a translation. "I/O error N" is translated
// as a pattern below.
[[maybe_unused]] constexpr const char* kErrorTexts[] = {
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "File not found"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "Invalid filename"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "Too many open files"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "File access denied"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "Read beyond end of file"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "Disk full"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "Invalid numeric input"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination is the source file"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination is the key file"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination is the log file"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination has other hard links"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination is open in another program"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination is one of the files to process"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "Another file of this batch has the same destination"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "A file with that name already exists"),
    QT_TRANSLATE_NOOP(
        "qandor::ui::Errors",
        "The key file cannot decrypt what it encrypts, so nothing was encrypted with it"),
    QT_TRANSLATE_NOOP("qandor::ui::Errors", "The system cannot format the date and time"),
};

QString translated(const QString& english)
{
    static const QRegularExpression numbered(QStringLiteral("^I/O error (-?[0-9]+)$"));
    const QRegularExpressionMatch match = numbered.match(english);
    if (match.hasMatch()) {
        //: An error number of the system that has no text of its own
        return QCoreApplication::translate("qandor::ui::Errors", "I/O error %1")
            .arg(match.captured(1));
    }
    const QByteArray source = english.toUtf8();
    return QCoreApplication::translate(kContext, source.constData());
}

// The full stop rule: one is added unless the text already ends in a character whose code is at
// most that of "." (or in the language's own full stop).
QString withFullStop(const QString& text)
{
    //: Ends an error message; a language with a full stop of its own (such as 。) puts it here
    const QString stop = QCoreApplication::translate("qandor::ui::Errors", ".");
    if (text.isEmpty() || text.back().unicode() <= u'.' || text.endsWith(stop)) {
        return text;
    }
    return text + stop;
}

} // namespace

QString applicationTitle(const std::filesystem::path& program)
{
    QString title = toQString(core::namePart(program));
    const qsizetype dot = title.indexOf(u'.');
    if (dot >= 0) {
        title.truncate(dot);
    }
    // The first character may be a surrogate pair; it stays whole and untouched.
    const qsizetype first = title.isEmpty() ? 0 : (title.front().isHighSurrogate() ? 2 : 1);
    return title.left(first) + title.mid(first).toLower();
}

QString errorBoxText(const char* what)
{
    return withFullStop(translated(QString::fromUtf8(what)));
}

QString failureText(const std::string& error)
{
    QString english = QString::fromStdString(error);
    if (english.endsWith(u'.')) {
        english.chop(1);
    }
    return withFullStop(translated(english));
}

QString fileAndError(const QString& file, const QString& error)
{
    //: A file's name, then what went wrong with it: the separator as the language writes it
    //: ("%1 : %2" with a no-break space, a full-width colon)
    return QCoreApplication::translate("qandor::ui::Errors", "%1: %2").arg(file, error);
}

} // namespace qandor::ui
