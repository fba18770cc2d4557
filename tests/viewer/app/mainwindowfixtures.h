#ifndef MAINWINDOWFIXTURES_H
#define MAINWINDOWFIXTURES_H

// What the main window's tests share: the settings file read and written from outside the
// window, a start that never leaves the machine, and waiting until an open shows its page.

#include "configuration.h"
#include "mainwindowviewer.h"
#include "viewer.h"

#include <QDate>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace MainWindowFixtures {

inline void writeSetting(const char *key, const QVariant &value)
{
    QSettings settings(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(key), value);
}

inline QVariant storedSetting(const char *key)
{
    QSettings settings(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(key));
}

// A fresh settings file whose version check is done for today and points at nothing.
inline void freshSettings()
{
    QFile::remove(Zimbrel::Configuration::settingsFilePath());
    writeSetting("VERSION_CHECK_URL", QStringLiteral("http://127.0.0.1:9/version"));
    writeSetting("LAST_VERSION_CHECK", QDate::currentDate());
}

// Runs `open` and waits for the comic's page count and its first picture (or the strip).
inline bool waitLoaded(Zimbrel::MainWindowViewer &window, const std::function<void()> &open)
{
    Viewer *viewer = window.viewer();
    QSignalSpy loaded(viewer, &Viewer::comicLoaded);
    open();
    if (loaded.isEmpty() && !loaded.wait(10000))
        return false;
    return QTest::qWaitFor([viewer] { return viewer->currentPagePixmap() != nullptr || viewer->isContinuousScroll(); },
                           10000);
}

}

#endif
