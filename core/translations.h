#ifndef TRANSLATIONS_H
#define TRANSLATIONS_H

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>

class QTranslator;

// Finding and loading the programs' translation files ("<prefix>_<code>.qm"). Both GUI
// programs and their options dialogs search the same folders. The folder list is a
// parameter only so that tests can point at files they made; callers keep the default.

// The folder "languages" beside the program, the only place translations are looked for.
QStringList translationDirectories();

// Qt's own search over the locale's UI languages in each folder in turn; true at the
// first folder holding a match.
[[nodiscard]] bool loadTranslatorFromFolders(QTranslator &translator, const QString &baseName, const QLocale &locale,
                                             const QStringList &folders = translationDirectories());

// The language as given ("pt-BR" and "pt_BR" alike), then its language part, then the
// default locale; an empty language goes straight to the default locale.
bool loadTranslatorForLanguage(QTranslator &translator, const QString &baseName, const QString &language,
                               const QStringList &folders = translationDirectories());

// (code, display name) of every translation found, each code once, ordered by display
// name: the language's native name, with its native territory name in brackets when
// the code names one.
QList<QPair<QString, QString>> availableLanguages(const QString &prefix,
                                                  const QStringList &folders = translationDirectories());

#endif
