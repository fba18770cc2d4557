#ifndef THEMEMANAGER_H
#define THEMEMANAGER_H

#include "theme.h"

#include <QMetaObject>
#include <QObject>

class AppearanceConfiguration;
class ThemeStore;

// Holds the process's current theme: resolves it from the user's choice and the colour
// scheme, builds it from the store's files and announces every change with themeChanged.
// One instance per process (instance()); configuration and store are not owned.
// GUI thread only.
class ThemeManager : public QObject
{
    Q_OBJECT
public:
    static ThemeManager *instance();

    // Once at start-up, before any themed widget exists; resolves at once.
    void initialize(AppearanceConfiguration *configuration, ThemeStore *store);

    // The theme of id, else the built-in theme of the fallback variant, else the default.
    Theme loadTheme(const QString &id, ThemeVariant fallback) const;

    const Theme &currentTheme() const { return m_currentTheme; }
    // For live previews: no settings read, no scheme touched; the next resolution wins.
    void setCurrentTheme(const Theme &theme);

    AppearanceConfiguration *appearanceConfiguration() const { return m_configuration; }
    ThemeStore *themeStore() const { return m_store; }

    // The palette-lightness rule used when the platform reports no scheme.
    static bool paletteIsDark(const QPalette &palette);

signals:
    void themeChanged();

private slots:
    void resolveTheme();

private:
    ThemeManager();

    AppearanceConfiguration *m_configuration = nullptr;
    ThemeStore *m_store = nullptr;
    Theme m_currentTheme;
    QMetaObject::Connection m_schemeConnection;
    QMetaObject::Connection m_selectionConnection;
};

#endif
