/*
 * Finds translation files in a list of folders, and either loads one of them or lists them by
 * language. Loading tries the language as given, then its bare language part, then the default
 * locale; one step goes through the folders in order before the next step begins.
 */
#include "translations.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>

#include <algorithm>

QStringList translationDirectories()
{
    return { QCoreApplication::applicationDirPath() + QStringLiteral("/languages") };
}

bool loadTranslatorFromFolders(QTranslator &translator, const QString &baseName, const QLocale &locale,
                               const QStringList &folders)
{
    for (const QString &folder : folders) {
        if (translator.load(locale, baseName, QStringLiteral("_"), folder, QString()))
            return true;
    }
    return false;
}

bool loadTranslatorForLanguage(QTranslator &translator, const QString &baseName, const QString &language,
                               const QStringList &folders)
{
    const QString trimmed = language.trimmed();
    if (!trimmed.isEmpty()) {
        QString name = trimmed;
        // "pt-BR" becomes "pt_BR", so that the cut at the underscore below finds the language part
        // "pt".
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (loadTranslatorFromFolders(translator, baseName, QLocale(name), folders))
            return true;
        const QString languagePart = name.section(QLatin1Char('_'), 0, 0);
        // A plain "pt" is its own language part, so the same search is not run twice.
        if (languagePart != name && loadTranslatorFromFolders(translator, baseName, QLocale(languagePart), folders))
            return true;
    }
    return loadTranslatorFromFolders(translator, baseName, QLocale(), folders);
}

QList<QPair<QString, QString>> availableLanguages(const QString &prefix, const QStringList &folders)
{
    // The prefix is escaped because it is meant literally; (.+) asks for at least one character,
    // so "<prefix>_.qm" counts as no language.
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(prefix)
                                     + QStringLiteral("_(.+)\\.qm$"));
    QStringList codes;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        for (const QString &file : dir.entryList({ prefix + QStringLiteral("_*.qm") }, QDir::Files)) {
            const QRegularExpressionMatch match = pattern.match(file);
            if (match.hasMatch() && !codes.contains(match.captured(1)))
                codes << match.captured(1);
        }
    }

    QList<QPair<QString, QString>> languages;
    for (const QString &code : codes) {
        const QLocale locale(code);
        QString name = locale.nativeLanguageName();
        if (name.isEmpty())
            name = QLocale::languageToString(locale.language());
        if (name.isEmpty())
            name = code;
        if (locale.territory() != QLocale::AnyTerritory && !locale.nativeTerritoryName().isEmpty())
            name = QStringLiteral("%1 (%2)").arg(name, locale.nativeTerritoryName());
        languages.append({ code, name });
    }
    QCollator collator;
    // Stable, so languages whose names compare equal keep the order in which the folders gave
    // them.
    std::stable_sort(languages.begin(), languages.end(), [&collator](const auto &a, const auto &b) {
        return collator.compare(a.second, b.second) < 0;
    });
    return languages;
}
