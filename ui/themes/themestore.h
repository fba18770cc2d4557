#ifndef THEMESTORE_H
#define THEMESTORE_H

#include "thememeta.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Every theme file a GUI program can use: the built-in ones of its resources and the
// user's own in a folder of the data area. Gives each a stable id, lists them in store
// order, reads a theme's JSON at each request, saves, imports and removes user themes.
// One instance per program, owned by its start-up; GUI thread only.
class ThemeStore
{
public:
    struct Entry {
        QString id;
        QString filePath;
        ThemeMeta meta;
    };

    struct ThemeInfo {
        QString id;
        QString displayName;
        ThemeVariant variant = ThemeVariant::Dark;
        bool builtin = false;
    };

    ThemeStore(const QString &builtinFolder, const QString &userFolder, const QString &targetApp);

    void loadBuiltinThemes();
    void loadUserThemes();

    QList<ThemeInfo> availableThemes() const;
    bool contains(const QString &id) const;
    // Read anew at each call; empty when the id is unknown or its file unreadable.
    QJsonObject themeJson(const QString &id) const;

    // Stores a theme as a user theme and gives its id (a fresh "user/" id when the
    // theme's own id is empty, built-in or not a plain "user/" name); an empty id
    // with errorText set when the file could not be written.
    [[nodiscard]] QString saveUserTheme(const QJsonObject &theme, QString *errorText = nullptr);
    // Copies a theme file in under a new id; empty id and errorText on failure.
    [[nodiscard]] QString importThemeFile(const QString &filePath, QString *errorText = nullptr);
    [[nodiscard]] bool removeUserTheme(const QString &id);

    QString builtinFolder() const { return m_builtinFolder; }
    QString userFolder() const { return m_userFolder; }
    QString targetApp() const { return m_targetApp; }

private:
    const Entry *findEntry(const QString &id) const;

    QString m_builtinFolder;
    QString m_userFolder;
    QString m_targetApp;
    QList<Entry> m_builtinEntries;
    QList<Entry> m_userEntries;
};

ThemeMeta readThemeMeta(const QJsonObject &theme);
QJsonObject readJsonObjectFile(const QString &path);
// "builtin_light.json" -> "light".
QString themeIdFromFileName(const QString &fileName);
// "classic" 0, "light" 1, "dark" 2, any other 3.
int themeFamilyOrder(const QString &shortName);

#endif
