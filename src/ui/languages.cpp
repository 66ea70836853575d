// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing and loading the translations of the window's texts.
#include "ui/languages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qandor::ui {

namespace {

constexpr char kPrefix[] = "qandor_";

bool servesLanguage(const QLocale& wanted, const QLocale& offered)
{
    return wanted.language() == offered.language() && wanted.script() == offered.script();
}

// Loads the first of `names` (the user's order) found in any of `folders` into a translator owned
// by `application`.
bool install(QCoreApplication& application, const QStringList& names, const QStringList& folders)
{
    for (const QString& name : names) {
        for (const QString& folder : folders) {
            auto* translator = new QTranslator(&application);
            if (translator->load(name, folder)) {
                QCoreApplication::installTranslator(translator);
                return true;
            }
            delete translator;
        }
    }
    return false;
}

// Qt's own files for the user's languages, in their order, up to English (Qt's own language).
QStringList qtFiles(const QStringList& languages)
{
    QStringList names;
    for (const QString& language : languages) {
        const QLocale locale(language);
        if (locale.language() == QLocale::English || locale.language() == QLocale::C) {
            break;
        }
        // QTranslator::load() also tries the name cut at its last "_" ("qtbase_de" for
        // "qtbase_de_AT").
        names << QStringLiteral("qtbase_") + locale.name();
    }
    return names;
}

} // namespace

QString chooseLanguage(const QStringList& languages, const QStringList& available)
{
    for (const QString& language : languages) {
        const QLocale wanted(language);
        if (wanted.language() == QLocale::English || wanted.language() == QLocale::C) {
            return {};
        }
        if (available.contains(wanted.name())) {
            return wanted.name();
        }
        for (const QString& offered : available) {
            if (servesLanguage(wanted, QLocale(offered))) {
                return offered;
            }
        }
    }
    return {};
}

QStringList availableLanguages()
{
    QStringList languages;
    const QStringList files =
        QDir(QString::fromLatin1(kTranslationsResource))
            .entryList({QString::fromLatin1(kPrefix) + QStringLiteral("*.qm")}, QDir::Files,
                       QDir::Name);
    for (const QString& file : files) {
        languages << QFileInfo(file).completeBaseName().mid(qsizetype{sizeof kPrefix} - 1);
    }
    return languages;
}

QString installTranslations(QCoreApplication& application)
{
    return installTranslations(application, QLocale::system().uiLanguages());
}

QString installTranslations(QCoreApplication& application, const QStringList& languages)
{
    // A copy that carries Qt's files beside itself (the Windows zip) uses those; an installed one
    // uses the system's (Debian: qt6-translations-l10n).
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    install(application, qtFiles(languages),
            {beside, QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
    QString chosen = chooseLanguage(languages, availableLanguages());
    if (!chosen.isEmpty()) {
        install(application, {QString::fromLatin1(kPrefix) + chosen},
                {QString::fromLatin1(kTranslationsResource)});
    }
    return chosen;
}

} // namespace qandor::ui
