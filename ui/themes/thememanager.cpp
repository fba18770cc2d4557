/*
 * Decides which theme is current and tells the themed objects. Changes of the user's selection or
 * of the colour scheme lead to resolveTheme, which picks an id, loads the theme, sets the matching
 * scheme and then emits themeChanged. Without a configuration nothing is resolved and the theme
 * stays as it was.
 */
#include "thememanager.h"

#include "appearanceconfiguration.h"
#include "colorschemesource.h"
#include "themestore.h"

#include <QGuiApplication>
#include <QPalette>

ThemeManager *ThemeManager::instance()
{
    static ThemeManager manager;
    return &manager;
}

ThemeManager::ThemeManager()
{
    qRegisterMetaType<Theme>("Theme");
}

void ThemeManager::initialize(AppearanceConfiguration *configuration, ThemeStore *store)
{
    // Dropping the old connections keeps a repeated call from resolving twice per change; on the
    // first call they are empty and this does nothing.
    disconnect(m_schemeConnection);
    disconnect(m_selectionConnection);
    m_configuration = configuration;
    m_store = store;
    // Queued: a scheme change caused by a resolution comes back after it has returned.
    m_schemeConnection = connect(ColorSchemeSource::instance(), &ColorSchemeSource::colorSchemeChanged,
                                 this, &ThemeManager::resolveTheme, Qt::QueuedConnection);
    if (m_configuration != nullptr)
        m_selectionConnection = connect(m_configuration, &AppearanceConfiguration::selectionChanged,
                                        this, &ThemeManager::resolveTheme);
    resolveTheme();
}

bool ThemeManager::paletteIsDark(const QPalette &palette)
{
    const auto lightness = [&palette](QPalette::ColorRole role) {
        return palette.color(QPalette::Active, role).lightness();
    };
    // Dark means a background darker than its text: Window at 50 with WindowText at 220 is dark.
    // Base and Text get a second say when the first pair does not decide for dark.
    if (lightness(QPalette::Window) < lightness(QPalette::WindowText))
        return true;
    return lightness(QPalette::Base) < lightness(QPalette::Text);
}

void ThemeManager::resolveTheme()
{
    if (m_configuration == nullptr)
        return;
    const ThemeSelection selection = m_configuration->selection();

    ColorSchemeSource *source = ColorSchemeSource::instance();
    bool systemDark = false;
    // This can still be the scheme set explicitly by an earlier resolution. On a switch to
    // FollowSystem, setting Unknown below signals a change, and the queued call then resolves
    // again from the platform's reading or the palette.
    switch (source->colorScheme()) {
    case ColorScheme::Dark:
        systemDark = true;
        break;
    case ColorScheme::Light:
        systemDark = false;
        break;
    case ColorScheme::Unknown:
        systemDark = paletteIsDark(QGuiApplication::palette());
        break;
    }
    const ThemeVariant systemVariant = systemDark ? ThemeVariant::Dark : ThemeVariant::Light;

    QString id;
    // FollowSystem and ForcedTheme keep this variant; the Light and Dark modes replace it with
    // their own.
    ThemeVariant fallback = systemVariant;
    switch (selection.mode) {
    case ThemeMode::FollowSystem:
        id = systemDark ? selection.darkThemeId : selection.lightThemeId;
        break;
    case ThemeMode::Light:
        id = selection.lightThemeId;
        fallback = ThemeVariant::Light;
        break;
    case ThemeMode::Dark:
        id = selection.darkThemeId;
        fallback = ThemeVariant::Dark;
        break;
    case ThemeMode::ForcedTheme:
        id = selection.fixedThemeId;
        break;
    }

    // Loaded before the scheme is chosen, because a forced theme's own variant decides between
    // light and dark.
    const Theme theme = loadTheme(id, fallback);

    ColorScheme scheme = ColorScheme::Unknown;
    switch (selection.mode) {
    case ThemeMode::FollowSystem:
        break;
    case ThemeMode::Light:
        scheme = ColorScheme::Light;
        break;
    case ThemeMode::Dark:
        scheme = ColorScheme::Dark;
        break;
    case ThemeMode::ForcedTheme:
        scheme = theme.meta.variant == ThemeVariant::Dark ? ColorScheme::Dark : ColorScheme::Light;
        break;
    }
    // Comes before the announcement so that widgets restyle with the new scheme already set.
    source->setColorScheme(scheme);

    // Must precede the signal: listeners fetch the theme through currentTheme().
    m_currentTheme = theme;
    emit themeChanged();
}

Theme ThemeManager::loadTheme(const QString &id, ThemeVariant fallback) const
{
    if (m_store != nullptr && m_store->contains(id)) {
        const QJsonObject json = m_store->themeJson(id);
        // A listed file may have become unreadable since; its empty object leads on to the
        // built-in theme.
        if (!json.isEmpty())
            return themeFromJson(json);
    }
    const QString fallbackId = fallback == ThemeVariant::Dark ? QStringLiteral("builtin/dark")
                                                              : QStringLiteral("builtin/light");
    if (m_store != nullptr && m_store->contains(fallbackId)) {
        const QJsonObject json = m_store->themeJson(fallbackId);
        if (!json.isEmpty())
            return themeFromJson(json);
    }
    return Theme();
}

void ThemeManager::setCurrentTheme(const Theme &theme)
{
    m_currentTheme = theme;
    emit themeChanged();
}
