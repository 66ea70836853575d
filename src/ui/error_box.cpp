// SPDX-License-Identifier: GPL-3.0-or-later
// The application title and the error box text.
#include "ui/error_box.h"

#include "core/text/paths.h"
#include "ui/path_text.h"

#include <QCoreApplication>

#include <array>
#include <cstddef>
#include <optional>

namespace qandor::ui {

namespace {

// The English texts stay the source texts (the log, the tools and the tests use them); they are
// translated as they reach the window, under this context.
constexpr const char* kContext = "qandor::ui::Errors";

struct Translatable {
    core::ErrorCode code;
    const char* english; // core::errorText(code), for lupdate
};

// Every error code's text, for lupdate and for the lookup, one row for each code at its own place:
// a code without its row fails to build, and the translation test checks that the row's text is
// the code's own and that every language translates it. "I/O error N" is a pattern below.
constexpr std::array<Translatable, static_cast<std::size_t>(core::ErrorCode::kCount)> kErrorTexts{{
    {core::ErrorCode::FileNotFound, QT_TRANSLATE_NOOP("qandor::ui::Errors", "File not found")},
    {core::ErrorCode::InvalidFilename, QT_TRANSLATE_NOOP("qandor::ui::Errors", "Invalid filename")},
    {core::ErrorCode::TooManyOpenFiles,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "Too many open files")},
    {core::ErrorCode::AccessDenied, QT_TRANSLATE_NOOP("qandor::ui::Errors", "File access denied")},
    {core::ErrorCode::ReadBeyondEnd,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "Read beyond end of file")},
    {core::ErrorCode::DiskFull, QT_TRANSLATE_NOOP("qandor::ui::Errors", "Disk full")},
    {core::ErrorCode::InvalidNumericInput,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "Invalid numeric input")},
    {core::ErrorCode::DestinationIsSource,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination is the source file")},
    {core::ErrorCode::DestinationIsKey,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination is the key file")},
    {core::ErrorCode::DestinationHasLinks,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination has other hard links")},
    {core::ErrorCode::DestinationTaken,
     QT_TRANSLATE_NOOP("qandor::ui::Errors",
                       "The destination already exists and was left as it is")},
    {core::ErrorCode::DestinationInUse,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination is open in another program")},
    {core::ErrorCode::NameTaken,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "A file with that name already exists")},
    {core::ErrorCode::PasswordFileTooLong,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "The password file holds more than 1 MiB")},
    {core::ErrorCode::PasswordFileNotText,
     QT_TRANSLATE_NOOP(
         "qandor::ui::Errors",
         "The password file is neither UTF-8 text nor UTF-16 text with a byte order mark")},
    {core::ErrorCode::KeyFolderMissing,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "Its folder does not exist")},
    {core::ErrorCode::KeyFileIsAFolder, QT_TRANSLATE_NOOP("qandor::ui::Errors", "It is a folder")},
    {core::ErrorCode::DateTimeUnformattable,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "The system cannot format the date and time")},
    {core::ErrorCode::DestinationIsLog,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination is the log file")},
    {core::ErrorCode::KeyCannotDecrypt,
     QT_TRANSLATE_NOOP(
         "qandor::ui::Errors",
         "The key file cannot decrypt what it encrypts, so nothing was encrypted with it")},
    {core::ErrorCode::DestinationIsABatchSource,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination is one of the files to process")},
    {core::ErrorCode::SameDestinationTwice,
     QT_TRANSLATE_NOOP("qandor::ui::Errors",
                       "Another file of this batch has the same destination")},
    {core::ErrorCode::DestinationIsAFolder,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "A folder has the destination's name")},
    {core::ErrorCode::DestinationNameTooLong,
     QT_TRANSLATE_NOOP("qandor::ui::Errors", "The destination's name is too long for its folder")},
    {core::ErrorCode::DestinationFolderGone,
     QT_TRANSLATE_NOOP("qandor::ui::Errors",
                       "The destination's folder was removed while the file was written")},
}};

constexpr bool rowsInCodeOrder()
{
    for (std::size_t i = 0; i < kErrorTexts.size(); ++i) {
        if (static_cast<std::size_t>(kErrorTexts[i].code) != i ||
            kErrorTexts[i].english == nullptr) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInCodeOrder(), "kErrorTexts needs one row for each error code, in code order");

QString translated(const core::Fault& error)
{
    if (const std::optional<core::ErrorCode> code = error.code()) {
        return QCoreApplication::translate(kContext,
                                           kErrorTexts.at(static_cast<std::size_t>(*code)).english);
    }
    if (const std::optional<int> number = error.number()) {
        //: An error number of the system that has no text of its own
        return QCoreApplication::translate("qandor::ui::Errors", "I/O error %1").arg(*number);
    }
    return QString::fromStdString(error.english());
}

// The full stop rule, core::withFullStop's, with the language's own full stop.
QString withFullStop(const QString& text)
{
    //: Ends an error message; a language with a full stop of its own (such as 。) puts it here
    const QString stop = QCoreApplication::translate("qandor::ui::Errors", ".");
    return QString::fromStdString(core::withFullStop(text.toStdString(), stop.toStdString()));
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

QString errorText(const core::Fault& error)
{
    return withFullStop(translated(error));
}

QString errorBoxText(const std::exception& error)
{
    if (dynamic_cast<const EWindowError*>(&error) != nullptr) {
        return withFullStop(QString::fromUtf8(error.what()));
    }
    return errorText(core::faultOf(error));
}

QString windowErrorText(const char* english)
{
    return QCoreApplication::translate(kContext, english);
}

QString fileAndError(const QString& file, const QString& error)
{
    //: A file's name, then what went wrong with it: the separator as the language writes it
    //: ("%1 : %2" with a no-break space, a full-width colon)
    return QCoreApplication::translate("qandor::ui::Errors", "%1: %2").arg(file, error);
}

} // namespace qandor::ui
