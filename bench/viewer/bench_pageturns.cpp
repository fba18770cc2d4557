// Run by hand, under a display of at least 1920 x 1080 (cmake/testenv.sh --xvfb gives one):
// page turns in the real page view of a 100-page cbz of 1800 x 2700 JPEG pages in a 1920 x 1080
// window. Reports the time from 40 quick next-page requests to the painting of the 41st page
// (with a paint after each request, and with the requests queued at once),
// the pages painted per second while next-page repeats every 40 ms (and any "Loading" message
// painted meanwhile), the memory after 100 turns beside the archive's size, and the quick
// requests again once the go-to flow has been opened and closed (a GL widget there would have the
// window composed through GL from then on; the flow's own GL window leaves it alone).
#include "comicfixtures.h"
#include "configuration.h"
#include "gotoflowwidget.h"
#include "pagerender.h"
#include "render.h"
#include "viewer.h"
#include "zimbrelpageflow3d.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Watches what the view paints: pages (by the pipeline's index at the time) and loading messages.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(Viewer *viewer) : m_viewer(viewer)
    {
        viewer->contentLabel()->installEventFilter(this);
        viewer->messageLabelWidget()->installEventFilter(this);
        m_clock.start();
    }

    void restart()
    {
        m_pages.clear();
        m_lastPainted = -1;
        m_placeholders = 0;
        m_clock.restart();
    }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    int lastPainted() const { return m_lastPainted; }
    qint64 paintedAt(int page) const { return m_pages.value(page, -1); }
    int paintedCount() const { return int(m_pages.size()); }
    int placeholders() const { return m_placeholders; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched == m_viewer->contentLabel() && m_viewer->widget() == m_viewer->contentLabel()
                && m_viewer->currentPagePixmap() && !m_viewer->currentPagePixmap()->isNull()) {
                const int page = m_viewer->pageRender()->currentIndex();
                if (!m_pages.contains(page))
                    m_pages.insert(page, m_clock.elapsed());
                m_lastPainted = page;
            } else if (watched == m_viewer->messageLabelWidget() && m_viewer->widget() == watched
                       && m_viewer->messageLabelWidget()->text().startsWith(QLatin1String("Loading"))) {
                ++m_placeholders;
            }
        }
        return false;
    }

private:
    Viewer *m_viewer;
    QElapsedTimer m_clock;
    QHash<int, qint64> m_pages;
    int m_lastPainted = -1;
    int m_placeholders = 0;
};

// Runs the event loop until `predicate` holds, checking every millisecond: QTest's waits sleep
// between checks, which would delay the timers and paints being measured.
bool runUntil(int ms, const std::function<bool()> &predicate)
{
    if (predicate())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (predicate())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return predicate();
}

bool waitUpTo(int ms, const std::function<bool()> &predicate, const char *what)
{
    if (runUntil(ms, predicate))
        return true;
    std::fprintf(stderr, "timed out waiting for %s: the figure after it is not a measurement\n", what);
    return false;
}

// Opens the comic at its first page and waits until every page's bytes are in memory and the
// ring around the first page is decoded, so what follows measures turning, not extraction.
bool openSettled(Viewer *viewer, const QString &path, PaintWatch &watch)
{
    QSignalSpy extracted(viewer->pageRender(), qOverload<int>(&Render::imageLoaded));
    viewer->open(path, 0);
    return waitUpTo(60000, [&] { return extracted.size() >= 100; }, "the extraction")
        && waitUpTo(20000, [&] { return watch.paintedAt(0) >= 0 && viewer->pageRender()->bufferedImage(3); },
                    "the first page");
}

void repeatEvery40ms(Viewer *viewer, int presses)
{
    int sent = 0;
    QTimer repeat;
    repeat.setInterval(40);
    QObject::connect(&repeat, &QTimer::timeout, viewer, [&] {
        if (sent < presses) {
            viewer->next();
            ++sent;
        }
    });
    repeat.start();
    runUntil(presses * 200, [&] { return sent >= presses; });
    repeat.stop();
}

}

int main(int argc, char **argv)
{
    // As the program does at its start.
    PageRender::returnFreedPagesToTheSystem();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZimbrelBench"));
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelBench"));
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    QSettings settings(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    settings.clear();
    Zimbrel::Configuration::instance().load(&settings);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hundred.cbz"));
    QString error;
    if (!ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipStored,
                                    ComicFixtures::drawnPages(100, QSize(1800, 2700)), &error)) {
        std::fprintf(stderr, "could not make the comic: %s\n", qPrintable(error));
        return 1;
    }
    const double archiveMb = QFileInfo(path).size() / 1048576.0;
    const long startKb = statusKb("VmRSS:");

    auto viewer = std::make_unique<Viewer>();
    viewer->resize(1920, 1080);
    viewer->show();
    if (!QTest::qWaitForWindowExposed(viewer.get()))
        std::fprintf(stderr, "the view was not exposed\n");
    std::printf("page turns, 100 pages of 1800x2700 JPEG (%.1f MB stored cbz), view %dx%d at ratio %.2f, "
                "%d threads\n",
                archiveMb, viewer->width(), viewer->height(), viewer->devicePixelRatioF(),
                QThread::idealThreadCount());

    PaintWatch watch(viewer.get());

    // 1. Forty requests as fast as they come, until the 41st page is painted.
    const auto fortyQuickTurns = [&](const char *when) {
        if (!openSettled(viewer.get(), path, watch))
            return;
        watch.restart();
        for (int i = 0; i < 40; ++i) {
            viewer->next();
            QCoreApplication::processEvents();
        }
        const qint64 requested = watch.elapsedMs();
        if (waitUpTo(30000, [&] { return watch.paintedAt(40) >= 0; }, "page 41"))
            std::printf("40 quick next-page requests to page 41 painted%s: %lld ms (the requests took %lld ms; "
                        "%d pages painted on the way, %d loading messages)\n",
                        when, watch.paintedAt(40), requested, watch.paintedCount(), watch.placeholders());
    };
    fortyQuickTurns("");

    // 1b. The same forty requests arriving together, as queued key events do: paints coalesce.
    if (openSettled(viewer.get(), path, watch)) {
        watch.restart();
        for (int i = 0; i < 40; ++i)
            QMetaObject::invokeMethod(viewer.get(), &Viewer::next, Qt::QueuedConnection);
        if (waitUpTo(30000, [&] { return watch.paintedAt(40) >= 0; }, "page 41"))
            std::printf("40 next-page requests queued at once to page 41 painted: %lld ms (%d pages painted on the "
                        "way, %d loading messages)\n",
                        watch.paintedAt(40), watch.paintedCount(), watch.placeholders());
    }

    // 2. Next page every 40 ms, as a held key repeats: 50 repeats.
    if (openSettled(viewer.get(), path, watch)) {
        watch.restart();
        repeatEvery40ms(viewer.get(), 50);
        waitUpTo(30000, [&] { return watch.paintedAt(50) >= 0; }, "page 51");
        const qint64 ms = watch.paintedAt(50);
        std::printf("next page every 40 ms, 50 repeats: %d pages painted in %lld ms = %.1f pages/s, "
                    "%d loading messages painted\n",
                    watch.paintedCount(), ms, ms > 0 ? watch.paintedCount() * 1000.0 / ms : 0.0,
                    watch.placeholders());
    }

    // 3. Memory after 100 turns: 99 to the last page at the same pace, and one back.
    if (openSettled(viewer.get(), path, watch)) {
        repeatEvery40ms(viewer.get(), 99);
        waitUpTo(30000, [&] { return watch.lastPainted() == 99; }, "the last page");
        viewer->prev();
        waitUpTo(30000, [&] { return watch.lastPainted() == 98; }, "the page before the last");
        runUntil(500, [] { return false; }); // let the ring settle before reading the figure
        const long rssKb = statusKb("VmRSS:");
        std::printf("memory after 100 turns: RSS %.0f MB (%.0f MB at start, peak %.0f MB), archive %.1f MB; "
                    "RSS minus archive %.0f MB\n",
                    rssKb / 1024.0, startKb / 1024.0, statusKb("VmHWM:") / 1024.0, archiveMb,
                    rssKb / 1024.0 - archiveMb);
    }

    // 4. Once the go-to flow has been opened with its switch, has drawn its pages on the screen and
    //    was closed with the switch again, as a reader does: its GL is part of the window.
    ZimbrelFlow3D *flow = viewer->goToFlowWidget()->flow();
    QSignalSpy frames(flow, &ZimbrelFlow3D::frameSwapped);
    viewer->goToFlowSwitch();
    waitUpTo(10000, [&] { return viewer->goToFlowIsVisible(); }, "the go-to flow");
    waitUpTo(20000, [&] { return frames.size() >= 10 && !flow->isAnimating(); }, "the go-to flow's pages");
    std::printf("go-to flow opened: %lld frames drawn\n", qlonglong(frames.size()));
    viewer->goToFlowSwitch();
    waitUpTo(10000, [&] { return !viewer->goToFlowIsVisible(); }, "the go-to flow to close");
    fortyQuickTurns(" after the go-to flow was opened and closed");
    return 0;
}
