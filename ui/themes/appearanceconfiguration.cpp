/*
 * Holds the theme choice in memory and mirrors it to an INI group. Loading fills the selection
 * without a signal; each setter compares, updates the member, writes that one key and then emits
 * selectionChanged. Because the member changes first, a listener that calls selection() gets the
 * new choice.
 */
#include "appearanceconfiguration.h"

#include <QSettings>

namespace {
// These names are the file format: after a rename, load would miss the values already stored and
// use its fallbacks.
const QString groupName = QStringLiteral("Appearance");
const QString modeKey = QStringLiteral("ThemeMode");
const QString lightKey = QStringLiteral("LightThemeId");
const QString darkKey = QStringLiteral("DarkThemeId");
const QString fixedKey = QStringLiteral("FixedThemeId");
}

AppearanceConfiguration::AppearanceConfiguration(const QString &settingsFilePath, QObject *parent)
    : QObject(parent)
    , m_settingsFilePath(settingsFilePath)
{
    load();
}

void AppearanceConfiguration::load()
{
    QSettings settings(m_settingsFilePath, QSettings::IniFormat);
    settings.beginGroup(groupName);
    // A missing or unknown mode becomes FollowSystem, whatever mode was held before.
    m_selection.mode = modeFromText(settings.value(modeKey, QStringLiteral("FollowSystem")).toString());
    // The current member is the fallback for an id. At construction that is the built-in id; on a
    // later load a missing key leaves the present id in place.
    m_selection.lightThemeId = settings.value(lightKey, m_selection.lightThemeId).toString();
    m_selection.darkThemeId = settings.value(darkKey, m_selection.darkThemeId).toString();
    m_selection.fixedThemeId = settings.value(fixedKey, m_selection.fixedThemeId).toString();
    settings.endGroup();
}

QString AppearanceConfiguration::modeText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("Light");
    case ThemeMode::Dark:
        return QStringLiteral("Dark");
    case ThemeMode::ForcedTheme:
        return QStringLiteral("ForcedTheme");
    case ThemeMode::FollowSystem:
        break;
    }
    // FollowSystem breaks out of the switch to here, so the function returns a text for a value
    // outside the cases as well.
    return QStringLiteral("FollowSystem");
}

// Reverses modeText and has to accept the same spellings; the comparison is case-sensitive, so
// "dark" reads as FollowSystem.
ThemeMode AppearanceConfiguration::modeFromText(const QString &text)
{
    if (text == QLatin1String("Light"))
        return ThemeMode::Light;
    if (text == QLatin1String("Dark"))
        return ThemeMode::Dark;
    if (text == QLatin1String("ForcedTheme"))
        return ThemeMode::ForcedTheme;
    return ThemeMode::FollowSystem;
}

void AppearanceConfiguration::setThemeMode(ThemeMode mode)
{
    // Setting the same mode again neither touches the file nor signals.
    if (mode == m_selection.mode)
        return;
    m_selection.mode = mode;
    writeValue(modeKey, modeText(mode));
    emit selectionChanged();
}

void AppearanceConfiguration::setLightThemeId(const QString &id)
{
    setId(m_selection.lightThemeId, lightKey, id);
}

void AppearanceConfiguration::setDarkThemeId(const QString &id)
{
    setId(m_selection.darkThemeId, darkKey, id);
}

void AppearanceConfiguration::setFixedThemeId(const QString &id)
{
    setId(m_selection.fixedThemeId, fixedKey, id);
}

// The member is a reference into m_selection and must be paired with its own key, or the next load
// would put the id in another field.
void AppearanceConfiguration::setId(QString &member, const QString &key, const QString &id)
{
    if (id == member)
        return;
    member = id;
    writeValue(key, id);
    emit selectionChanged();
}

void AppearanceConfiguration::writeValue(const QString &key, const QString &text)
{
    // A fresh settings object per write: the value reaches the file when it goes.
    QSettings settings(m_settingsFilePath, QSettings::IniFormat);
    settings.beginGroup(groupName);
    settings.setValue(key, text);
    settings.endGroup();
}
