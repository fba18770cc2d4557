#ifndef BUILTINTHEME_H
#define BUILTINTHEME_H

#include "theme.h"
#include "thememanager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Makes one of the shipped library themes ("builtin_dark", "builtin_light", ...) the
// process's current theme; every themed widget restyles at once.
inline Theme useBuiltinTheme(const QString &name)
{
    QFile file(QStringLiteral(":/themes/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no built-in theme %s", qPrintable(name));
    const Theme theme = themeFromJson(QJsonDocument::fromJson(file.readAll()).object());
    ThemeManager::instance()->setCurrentTheme(theme);
    return theme;
}

inline void useTheme(const Theme &theme)
{
    ThemeManager::instance()->setCurrentTheme(theme);
}

#endif
