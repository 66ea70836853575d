// SPDX-License-Identifier: GPL-3.0-or-later
// The window's texts in the user's language: Qandor's own translations and Qt's.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace qandor::ui {

// The folder of Qandor's own compiled translations, embedded in the program.
inline constexpr char kTranslationsResource[] = ":/translations";

// The first of `languages` (BCP 47 names, the user's order) that `available` (locale names such as
// "de" or "pt_BR") can serve: the same name, or else the same language in the same script
// ("pt_PT" takes "pt_BR", "zh_TW" does not take "zh_CN"). Empty when English comes first, since
// English is the texts' own language, or when none can be served.
QString chooseLanguage(const QStringList& languages, const QStringList& available);

// The translations Qandor carries (their locale names), from the embedded folder.
QStringList availableLanguages();

// Installs the translators for `languages` (by default the system's UI languages, as
// QLocale::uiLanguages() gives them: LANGUAGE and LANG on Linux, the display language on Windows)
// on `application`, which owns them: Qandor's own texts in the language chooseLanguage() settles
// on, and Qt's (its dialogs and standard buttons) in that same language, from the folder
// "translations" beside the program where it exists (a portable copy, the Windows zip and MSI),
// else from Qt's own translations folder. None at all when that is English. Returns the language
// chosen, empty for English.
QString installTranslations(QCoreApplication& application);
QString installTranslations(QCoreApplication& application, const QStringList& languages);

} // namespace qandor::ui
