#ifndef WINDOWTESTSUPPORT_H
#define WINDOWTESTSUPPORT_H

// What the library window's picture tests share: where pictures go and the colours the theme
// files themselves give.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace WindowTest {

inline QString screenshotPath(const QString &name)
{
    QString dir = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// A colour as the built-in theme file `theme` gives it: section, then key.
inline QColor themeFileColor(const QString &theme, const QString &section, const QString &key)
{
    QFile file(QStringLiteral(":/themes/%1.json").arg(theme));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QColor(QJsonDocument::fromJson(file.readAll()).object().value(section).toObject().value(key).toString());
}

}

#endif
