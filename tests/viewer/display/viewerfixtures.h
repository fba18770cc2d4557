#ifndef VIEWERFIXTURES_H
#define VIEWERFIXTURES_H

// What the page view's tests share: the viewer's settings file behind its configuration, a
// fresh shown Viewer, and waiting until a page is on screen.

#include "configuration.h"
#include "render.h"
#include "viewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace ViewerFixtures {

// The viewer's own names and settings file, loaded into its configuration.
inline std::unique_ptr<QSettings> viewerSettings()
{
    QCoreApplication::setOrganizationName("Zimbrel");
    QCoreApplication::setApplicationName("Zimbrel");
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    auto settings = std::make_unique<QSettings>(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    Zimbrel::Configuration::instance().load(settings.get());
    return settings;
}

// A 400 x 300 Viewer, shown (the caller waits for it to be exposed), over settings holding only unanimated scrolling.
inline Viewer *shownViewer(QSettings *settings)
{
    settings->clear();
    settings->setValue("DISABLE_SCROLL_ANIMATION", true);
    settings->sync();
    auto *viewer = new Viewer;
    viewer->resize(400, 300);
    viewer->show();
    return viewer;
}

// The paged view shows a decoded picture of `page`.
inline bool waitForPagedPage(Viewer *viewer, int page)
{
    return QTest::qWaitFor(
        [&] {
            const QPixmap *shown = viewer->currentPagePixmap();
            return viewer->widget() == viewer->contentLabel() && shown && !shown->isNull()
                && viewer->pageRender()->currentIndex() == page;
        },
        10000);
}

}

#endif
