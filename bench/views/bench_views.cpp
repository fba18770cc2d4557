// The comics views over a 10,000-comic folder: bench_views [runs] [--unprepared]
// [--only=classic,grid,info,switch] (needs a display: xvfb-run -a)
// Builds a library database with one folder of 10,000 comics, each with its own cover file, in a
// temporary folder, and prints as median (p50) and 95th percentile (p95):
//  - showing the folder in the classic view in the phases a user sees, each timed from setModel:
//    the table painted by the window's own repaint, the flow's first frame swapped to the screen
//    and its first frame swapped with the centre cover drawn (no grab: a grab would render and
//    read back the flow's GL frame on top); the model's load is timed apart,
//  - showing it in the grid and the information view (from setModel to the first frame drawn
//    with the content); the grid is a hidden page until its first show, as the views manager
//    keeps it, and is drawn once while hidden first, as the manager does in a quiet moment
//    (--unprepared leaves that out; software GL makes the first show of a scene slow, so
//    compare the first show of both runs),
//  - switching to each view with the views manager (the work of the switch and its first
//    frame, apart from the manager's 100 ms transition page, which is a fixed pause by design),
//  - the memory held while scrolling the grid from top to bottom (resident size before, its peak
//    during and after the scroll), which covers on screen and the image cache should bound.
#include "views/contentviewshost.h"
#include "databasemanagement.h"
#include "models/comicmodel.h"
#include "views/classiccomicsview.h"
#include "views/comicsviewtransition.h"
#include "views/gridcomicsview.h"
#include "views/infocomicsview.h"
#include "views/zimbrelcontentviewsmanager.h"
#include "views/comicflowwidget.h"
#include "imageloader3d.h"
#include "zimbrelcomicflow3d.h"
#include "zimbreltableview.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSettings>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace {

constexpr int folderComics = 10000;

QTextStream out(stdout);

struct Figures {
    QList<double> samples;
    void add(double ms) { samples.append(ms); }
    double percentile(double p) const
    {
        QList<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(p * (sorted.size() - 1) + 0.5)));
    }
    void print(const QString &name) const
    {
        out << QStringLiteral("%1: p50 %2 ms, p95 %3 ms (%4 runs)\n")
                   .arg(name, -52)
                   .arg(percentile(0.5), 0, 'f', 1)
                   .arg(percentile(0.95), 0, 'f', 1)
                   .arg(samples.size());
        out.flush();
    }
};

// The machine's load while measuring: the figures mean little without it.
QString loadAverage()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(loadavg.readAll()).section(QLatin1Char(' '), 0, 2);
}

qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4 : 0;
}

bool populate(const QString &dataPath, qulonglong *folderId)
{
    QSqlDatabase db = DataBaseManagement::loadDatabase(dataPath);
    if (!db.isOpen() || !db.transaction())
        return false;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QSqlQuery folder(db);
    folder.prepare(QStringLiteral("INSERT INTO folder (id, parentId, name, path, added, updated, numChildren) "
                                  "VALUES (2, 1, 'Big', '/Big', :added, :added, :count)"));
    folder.bindValue(QStringLiteral(":added"), now);
    folder.bindValue(QStringLiteral(":count"), folderComics);
    if (!folder.exec())
        return false;
    *folderId = 2;
    QSqlQuery info(db);
    info.prepare(QStringLiteral("INSERT INTO comic_info (id, hash, title, number, series, numPages, added, read) "
                                "VALUES (:id, :hash, :title, :number, 'Big', 24, :added, 0)"));
    QSqlQuery comic(db);
    comic.prepare(QStringLiteral("INSERT INTO comic (id, parentId, comicInfoId, fileName, path) "
                                 "VALUES (:id, 2, :id, :fileName, :path)"));
    const QString covers = dataPath + QStringLiteral("/covers");
    QDir().mkpath(covers);
    for (int c = 1; c <= folderComics; ++c) {
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(c), QCryptographicHash::Sha1).toHex()) + QStringLiteral("5000000");
        info.bindValue(QStringLiteral(":id"), c);
        info.bindValue(QStringLiteral(":hash"), hash);
        info.bindValue(QStringLiteral(":title"), QStringLiteral("Big issue %1").arg(c));
        info.bindValue(QStringLiteral(":number"), c);
        info.bindValue(QStringLiteral(":added"), now);
        comic.bindValue(QStringLiteral(":id"), c);
        comic.bindValue(QStringLiteral(":fileName"), QStringLiteral("big %1.cbz").arg(c));
        comic.bindValue(QStringLiteral(":path"), QStringLiteral("/Big/big %1.cbz").arg(c));
        if (!info.exec() || !comic.exec())
            return false;
        // A cover of the scanner's size (480 wide), each its own colour.
        QImage cover(480, 720, QImage::Format_RGB32);
        cover.fill(QColor::fromHsv((c * 37) % 360, 200, 220));
        if (!cover.save(covers + QLatin1Char('/') + hash + QStringLiteral(".jpg"), "JPG", 75))
            return false;
    }
    const bool ok = db.commit();
    DataBaseManagement::removeConnection(db);
    return ok;
}

// What returning to the event loop does between two user actions: events, then the objects
// deleted later (delegates scrolled out of the grid and their covers).
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits until the QML widget drew a frame after its updates were enabled again.
bool waitForFrame(QQuickWidget *widget)
{
    QElapsedTimer guard;
    guard.start();
    while (!widget->updatesEnabled() && guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    widget->update();
    (void)widget->grabFramebuffer(); // renders the current scene now
    return true;
}

// Notes when a widget has been painted by the window's repaint: a paint event marks it, and
// an event posted ahead of all others from there comes once the repaint (painting into the
// backing store and flushing it to the screen) has returned, before anything else queued
// (the flow's frames, say) runs.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    QElapsedTimer *clock = nullptr;
    qint64 paintedAt = -1; // on `clock`, after the first paint since it was started

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return false;
    }
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (clock && clock->isValid() && paintedAt < 0)
            paintedAt = clock->nsecsElapsed();
        return true;
    }
};

// Until the flow stopped moving and holds every cover it loads around its centre. Both wake
// the loop meanwhile: the animation timer, and the loader when it has decoded.
void waitForFlowIdle(ZimbrelComicFlow3D *flow)
{
    const auto idle = [flow] {
        if (flow->isAnimating() || flow->imageLoader()->isBusy())
            return false;
        const FlowScene &scene = flow->scene();
        const QList<int> around = FlowScene::nearestFirst(
            scene.centerIndex, ZimbrelComicFlow3D::windowForPerformance(flow->performanceLevel()), scene.count());
        return std::all_of(around.begin(), around.end(), [&scene](int slide) { return scene.loaded.value(slide); });
    };
    while (!idle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

class Host : public ContentViewsHost
{
public:
    ComicModel *model = nullptr;
    QToolBar toolBar;
    QAction toggle;
    ComicModel *comicModel() const override { return model; }
    QAction *windowAction(const QString &identifier) const override
    {
        return identifier == QLatin1String("TOGGLE_COMICS_VIEW_ACTION_ZL") ? const_cast<QAction *>(&toggle) : nullptr;
    }
    QWidget *comicsToolBar() const override { return const_cast<QToolBar *>(&toolBar); }
    QWidget *sideBar() const override { return nullptr; }
    QString searchText() const override { return {}; }
    QObject *optionsDialog() const override { return nullptr; }
    void setComicActionsDisabled(bool) override { }
    void setSelectionActionsEnabled(bool) override { }
};

}

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    for (const char *name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    const QStringList arguments = QCoreApplication::arguments();
    const bool prepare = !arguments.contains(QStringLiteral("--unprepared"));
    const int runs = arguments.size() > 1 && arguments.at(1).toInt() > 0 ? arguments.at(1).toInt() : 10;
    // --only=classic,grid,info,switch runs those parts alone.
    QStringList only;
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("--only=")))
            only = argument.mid(7).split(QLatin1Char(','));
    }
    const auto wanted = [&only](const QString &part) { return only.isEmpty() || only.contains(part); };

    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Comics");
    const QString dataPath = libraryDataFolderPath(root);
    QDir().mkpath(dataPath);
    {
        QSqlDatabase db = DataBaseManagement::createDatabase(libraryDatabaseFilePath(root));
        DataBaseManagement::removeConnection(db);
    }
    qulonglong folderId = 0;
    out << "building a library of " << folderComics << " comics with covers...\n";
    out.flush();
    if (!populate(dataPath, &folderId)) {
        out << "could not build the library\n";
        return 1;
    }

    ComicModel model;
    model.loadFolder(folderId, dataPath);
    out << "folder rows: " << model.rowCount() << "; load average " << loadAverage() << "\n";

    // Showing the folder in each view.
    if (wanted(QStringLiteral("classic"))) {
        // What a user sees, phase by phase, each from setModel on: the table painted by the
        // window's own repaint (its raster backing store), the flow's first GL frame swapped,
        // and the first frame swapped with the centre cover decoded and drawn.
        Figures load, table, flowFirst, flowCover;
        ClassicComicsView view;
        view.resize(1400, 900);
        ZimbrelComicFlow3D *flow = view.comicFlowWidget()->flow();
        PaintWatch tablePaints(view.table()->viewport());
        QElapsedTimer clock;
        tablePaints.clock = &clock;
        qint64 firstSwap = -1, coverSwap = -1;
        QObject::connect(flow, &ZimbrelFlow3D::frameSwapped, flow, [&] {
            if (!clock.isValid())
                return;
            if (firstSwap < 0)
                firstSwap = clock.nsecsElapsed();
            const int centre = flow->centerIndex();
            if (coverSwap < 0 && flow->scene().isSlide(centre) && flow->scene().loaded.value(centre))
                coverSwap = clock.nsecsElapsed();
        });
        // The window's first frame sets up the flow's GL (shaders compiled by software GL): part
        // of showing the window, before any folder; timed apart.
        {
            clock.start();
            view.show();
            while (firstSwap < 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            out << QStringLiteral("%1: %2 ms\n")
                       .arg(QStringLiteral("classic view: first frame, no comics"), -52)
                       .arg(firstSwap / 1e6, 0, 'f', 1);
            clock.invalidate();
            waitForFlowIdle(flow);
        }
        for (int run = 0; run < runs; ++run) {
            ComicModel fresh;
            QElapsedTimer loadTimer;
            loadTimer.start();
            fresh.loadFolder(folderId, dataPath);
            load.add(loadTimer.nsecsElapsed() / 1e6);
            firstSwap = coverSwap = tablePaints.paintedAt = -1;
            clock.start();
            view.setModel(&fresh);
            while (tablePaints.paintedAt < 0 || coverSwap < 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            table.add(tablePaints.paintedAt / 1e6);
            flowFirst.add(firstSwap / 1e6);
            flowCover.add(coverSwap / 1e6);
            clock.invalidate();
            if (run == 0)
                out << QStringLiteral("%1: table %2 ms, flow frame %3 ms, with cover %4 ms\n")
                           .arg(QStringLiteral("classic view: first show of the folder"), -52)
                           .arg(table.samples.first(), 0, 'f', 1)
                           .arg(flowFirst.samples.first(), 0, 'f', 1)
                           .arg(flowCover.samples.first(), 0, 'f', 1);
            waitForFlowIdle(flow);
            view.setModel(&model);
            settle();
            waitForFlowIdle(flow);
        }
        load.print(QStringLiteral("classic view: load the folder (ComicModel)"));
        table.print(QStringLiteral("classic view: show, table painted"));
        flowFirst.print(QStringLiteral("classic view: show, flow's first frame"));
        flowCover.print(QStringLiteral("classic view: show, flow's frame with cover"));
    }
    if (wanted(QStringLiteral("grid"))) {
        // As the views manager keeps it: a hidden page of a shown stack until it is switched to,
        // behind the classic view, whose flow has the window draw with GL from the start.
        Figures grid;
        QStackedWidget stack;
        auto *otherPage = new ClassicComicsView;
        auto *view = new GridComicsView;
        stack.addWidget(otherPage);
        stack.addWidget(view);
        stack.resize(1400, 900);
        stack.show();
        while (!stack.windowHandle() || !stack.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        stack.repaint();
        settle();
        if (prepare) {
            QElapsedTimer timer;
            timer.start();
            view->prepareFirstShow(&model, stack.size());
            out << QStringLiteral("%1: %2 ms\n")
                       .arg(QStringLiteral("grid view: draw while hidden (first draw)"), -52)
                       .arg(timer.nsecsElapsed() / 1e6, 0, 'f', 1);
            // Its second draw, with the covers, comes a moment later: still the quiet moment.
            QElapsedTimer later;
            later.start();
            while (later.elapsed() < 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        for (int run = 0; run < runs; ++run) {
            ComicModel fresh;
            fresh.loadFolder(folderId, dataPath);
            QElapsedTimer timer;
            timer.start();
            view->setModel(&fresh);
            stack.setCurrentWidget(view);
            waitForFrame(view->quickWidget());
            grid.add(timer.nsecsElapsed() / 1e6);
            if (run == 0)
                out << QStringLiteral("%1: %2 ms\n")
                           .arg(prepare ? QStringLiteral("grid view: first show") : QStringLiteral("grid view: first show, not prepared"), -52)
                           .arg(grid.samples.first(), 0, 'f', 1);
            view->setModel(&model);
            waitForFrame(view->quickWidget());
            settle();
        }
        grid.print(QStringLiteral("grid view: show the folder"));

        // Memory while scrolling the grid from top to bottom.
        QQuickItem *gridItem = view->quickWidget()->rootObject()->findChild<QQuickItem *>(QStringLiteral("grid"));
        const qint64 before = residentKiB();
        qint64 peak = before;
        const qreal height = gridItem->property("contentHeight").toReal();
        const qreal step = gridItem->height();
        QElapsedTimer scroll;
        scroll.start();
        int screens = 0;
        for (qreal y = gridItem->property("originY").toReal(); y < height; y += step) {
            gridItem->setProperty("contentY", y);
            // Every screen is laid out (its tiles made and their covers requested); every tenth
            // is also drawn, which software GL makes slow.
            settle();
            if (++screens % 10 == 0)
                (void)view->quickWidget()->grabFramebuffer();
            peak = std::max(peak, residentKiB());
        }
        out << QStringLiteral("grid view: scroll %1 rows top to bottom in %2 ms; resident %3 MiB before, peak %4 MiB, "
                              "%5 MiB after\n")
                   .arg(qRound(height / gridItem->property("cellHeight").toReal()))
                   .arg(scroll.elapsed())
                   .arg(before / 1024.0, 0, 'f', 1)
                   .arg(peak / 1024.0, 0, 'f', 1)
                   .arg(residentKiB() / 1024.0, 0, 'f', 1);
        out.flush();
    }
    if (wanted(QStringLiteral("info"))) {
        Figures info;
        InfoComicsView view;
        view.resize(1400, 900);
        view.show();
        for (int run = 0; run < runs; ++run) {
            ComicModel fresh;
            fresh.loadFolder(folderId, dataPath);
            QElapsedTimer timer;
            timer.start();
            view.setModel(&fresh);
            (void)view.quickWidget()->grabFramebuffer();
            info.add(timer.nsecsElapsed() / 1e6);
            view.setModel(&model);
            settle();
        }
        info.print(QStringLiteral("information view: show the folder"));
    }

    // View switches through the manager.
    if (wanted(QStringLiteral("switch"))) {
        QSettings settings(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                + QStringLiteral("/ZimbrelLibrary.ini"),
            QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("libraryConfig"));
        Host host;
        host.model = &model;
        ZimbrelContentViewsManager manager(&settings, &host);
        manager.currentComicsView()->setToolBar(&host.toolBar);
        manager.currentComicsView()->setModel(&model);
        manager.stack()->resize(1400, 900);
        manager.stack()->show();
        // Per view switched to; into the classic view, until its table is painted (its flow
        // draws on by itself after that, as on the first show).
        Figures switches[3];
        const QString names[3] = { QStringLiteral("views manager: switch to classic (beyond the pause)"),
                                   QStringLiteral("views manager: switch to grid (beyond the pause)"),
                                   QStringLiteral("views manager: switch to info (beyond the pause)") };
        for (int run = 0; run < runs * 3; ++run) {
            QElapsedTimer timer;
            qint64 transitionShown = 0;
            auto watch = QObject::connect(manager.stack(), &QStackedWidget::currentChanged, [&](int) {
                if (manager.stack()->currentWidget() == static_cast<QWidget *>(manager.transitionPage()))
                    transitionShown = timer.nsecsElapsed();
            });
            const int before = manager.comicsViewKind();
            std::unique_ptr<PaintWatch> tablePaints;
            if (before == 2 && manager.classic()) {
                tablePaints = std::make_unique<PaintWatch>(manager.classic()->table()->viewport());
                tablePaints->clock = &timer;
            }
            timer.start();
            manager.toggleComicsView();
            while (manager.comicsViewKind() == before || manager.stack()->currentWidget() != manager.currentComicsView())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (auto *quick = manager.currentComicsView()->quickWidget(); manager.comicsViewKind() != 0) {
                waitForFrame(quick);
            } else if (tablePaints) {
                while (tablePaints->paintedAt < 0)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            } else {
                (void)manager.currentComicsView()->grab();
            }
            QObject::disconnect(watch);
            // The manager waits 100 ms on its blank page before it switches.
            const qint64 shown = tablePaints ? tablePaints->paintedAt : timer.nsecsElapsed();
            switches[manager.comicsViewKind()].add((shown - transitionShown) / 1e6 - 100.0);
            settle();
            if (manager.comicsViewKind() == 0)
                waitForFlowIdle(manager.classic()->comicFlowWidget()->flow());
        }
        for (int kind : { 1, 2, 0 })
            switches[kind].print(names[kind]);
    }
    out << "load average " << loadAverage() << "\n";
    return 0;
}
