/*
 * Subscribes an object to theme changes for as long as its owner lives, then applies the current
 * theme once.
 */
#include "themable.h"

#include "thememanager.h"

void Themable::watchTheme(QObject *owner)
{
    ThemeManager *manager = ThemeManager::instance();
    QObject::connect(manager, &ThemeManager::themeChanged, owner, [this, manager]() {
        theme = manager->currentTheme();
        restyle(theme);
    });
    theme = manager->currentTheme();
    restyle(theme);
}
