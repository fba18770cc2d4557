#ifndef THEMEMETA_H
#define THEMEMETA_H

#include <QMetaType>
#include <QString>

// How the current theme is chosen; the numbers are the stored values.
enum class ThemeMode : int {
    FollowSystem = 0,
    Light = 1,
    Dark = 2,
    ForcedTheme = 3,
};

// Whether a theme is meant for a light or a dark colour scheme.
enum class ThemeVariant : qint32 {
    Light = 0,
    Dark = 1,
};

// The identity of a theme, read from a theme file's "meta" object. Shared by the
// theme store's list and by every program's theme record.
struct ThemeMeta {
    QString id;
    QString displayName;
    ThemeVariant variant = ThemeVariant::Light;
    QString targetApp;
    QString version;
};

#endif
