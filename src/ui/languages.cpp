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

// Loads the first of `names` found in any of `folders` into a translator owned by `application`.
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
    QString chosen = chooseLanguage(languages, availableLanguages());
    if (chosen.isEmpty()) {
        // English, the texts' own language, and Qt's: a Qt translation for a later language of
        // the list would put its buttons into English boxes.
        return chosen;
    }
    install(application, {QString::fromLatin1(kPrefix) + chosen},
            {QString::fromLatin1(kTranslationsResource)});
    // Qt's for the same language, so that one box never mixes two. A copy that carries Qt's files
    // beside itself (the Windows zip and MSI) uses those; an installed one the system's (Debian:
    // qt6-translations-l10n).
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    install(application, {QStringLiteral("qtbase_") + chosen},
            {beside, QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
    return chosen;
}

} // namespace qandor::ui
