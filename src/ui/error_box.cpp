// The application title and the error box text.
#include "ui/error_box.h"

#include "core/errors.h"
#include "core/paths.h"
#include "ui/path_text.h"

namespace qandor::ui {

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
    return QString::fromUtf8(core::withFullStop(what));
}

} // namespace qandor::ui
