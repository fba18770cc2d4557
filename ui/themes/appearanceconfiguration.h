#ifndef APPEARANCECONFIGURATION_H
#define APPEARANCECONFIGURATION_H

#include "thememeta.h"

#include <QObject>
#include <QString>

// The user's theme choice, all four values at once.
struct ThemeSelection {
    ThemeMode mode = ThemeMode::FollowSystem;
    QString lightThemeId = QStringLiteral("builtin/light");
    QString darkThemeId = QStringLiteral("builtin/dark");
    QString fixedThemeId = QStringLiteral("builtin/classic");
};

// Keeps the theme choice of group "Appearance" in the program's INI file: read once at
// construction, each change written at once and announced with selectionChanged.
// Nothing is written before the first change. GUI thread only.
class AppearanceConfiguration : public QObject
{
    Q_OBJECT
public:
    explicit AppearanceConfiguration(const QString &settingsFilePath, QObject *parent = nullptr);

    void load();
    ThemeSelection selection() const { return m_selection; }

    void setThemeMode(ThemeMode mode);
    void setLightThemeId(const QString &id);
    void setDarkThemeId(const QString &id);
    void setFixedThemeId(const QString &id);

    static QString modeText(ThemeMode mode);
    static ThemeMode modeFromText(const QString &text);

signals:
    void selectionChanged();

private:
    void writeValue(const QString &key, const QString &text);
    void setId(QString &member, const QString &key, const QString &id);

    QString m_settingsFilePath;
    ThemeSelection m_selection;
};

#endif
