// The library window's resident memory while a user browses a library of 500 comics with real
// cover pictures in 25 folders: folder clicks, grid and classic toggles, searches typed and
// cleared, Favorites, a label and a reading list, in a fixed order. It prints the resident size
// at the start, every few actions and at the end. In this process, with a home of its own, on a
// private Xvfb started here (or on $DISPLAY when set); the HTTP server is not started.
//   bench_librarymemory [actions (default 239)] [milliseconds per action (default 400)]
// With ZIMBREL_BENCH_EXIT_AT_END set it ends without tearing the window down, so that a heap
// profiler (heaptrack) reports what the window still held after the walk.
#include "librarywindow.h"

#include "libraryfixtures.h"
#include "models/comicmodel.h"
#include "models/foldermodel.h"
#include "models/foldermodelproxy.h"
#include "models/readinglistmodel.h"
#include "views/zimbrelcontentviewsmanager.h"
#include "whatsnewdialog.h"
#include "xvfbserver.h"
#include "zimbrelfoldersview.h"
#include "zimbrelreadinglistsview.h"
#include "zimbrelsearchlineedit.h"
#include "largeblocks.h"
#include "zimbrelversion.h"
#include "librarywindowactions.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFolders = 25;
constexpr int kPerFolder = 20;

long statusKiB(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

long residentKiB()
{
    return statusKiB("VmRSS:");
}

// Resident memory of the process's own (anonymous) pages, and of mapped files such as libraries.
QByteArray split()
{
    return QStringLiteral("%1 MiB own, %2 MiB of files")
        .arg(statusKiB("RssAnon:") / 1024)
        .arg(statusKiB("RssFile:") / 1024)
        .toUtf8();
}

// A cover as the scanner writes them: 480 pixels wide, a page's proportions, a picture of its own.
bool writeCover(const QString &file, int seed)
{
    QImage image(480, 740, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 160, 200));
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i) {
        painter.fillRect((seed * 13 + i * 29) % 460, (i * 71 + seed) % 720, 40, 30,
                         QColor::fromHsv((seed + i * 50) % 360, 255, 120));
    }
    painter.end();
    return image.save(file, "JPG", 85);
}

bool makeLibrary(const QString &path)
{
    LibraryFixtures::Library library;
    if (!LibraryFixtures::createEmpty(path, &library))
        return false;
    if (!QDir().mkpath(library.dataFolder + QStringLiteral("/covers")))
        return false;
    QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
    db.transaction();
    QList<qulonglong> ids;
    int seed = 0;
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = QStringLiteral("Series %1").arg(f, 2, 10, QLatin1Char('0'));
        LibraryFixtures::addFolder(db, library, QStringLiteral("/"), folder);
        for (int c = 0; c < kPerFolder; ++c) {
            const QString relative = QLatin1Char('/') + folder;
            ids << LibraryFixtures::addComic(db, library, relative, QStringLiteral("Issue %1.cbz").arg(c + 1));
            const QString hash = library.hashes.value(relative + QStringLiteral("/Issue %1.cbz").arg(c + 1));
            if (!writeCover(library.dataFolder + QStringLiteral("/covers/") + hash + QStringLiteral(".jpg"), seed++))
                return false;
        }
    }
    const qulonglong label = DBHelper::insertLabel(QStringLiteral("Best"), 1, db);
    const qulonglong list = DBHelper::insertReadingList(QStringLiteral("Summer"), 0, 0, db);
    QSqlQuery query(db);
    for (int i = 0; i < 60; ++i) {
        const qulonglong id = ids.at((i * 7) % ids.size());
        query.exec(QStringLiteral("INSERT INTO comic_default_reading_list (default_reading_list_id, comic_id, ordering) "
                                  "VALUES (1, %1, %2)").arg(id).arg(i));
        query.exec(QStringLiteral("INSERT INTO comic_label (label_id, comic_id, ordering) VALUES (%1, %2, %3)")
                       .arg(label).arg(ids.at((i * 11) % ids.size())).arg(i));
        query.exec(QStringLiteral("INSERT INTO comic_reading_list (reading_list_id, comic_id, ordering) VALUES (%1, %2, %3)")
                       .arg(list).arg(ids.at((i * 13) % ids.size())).arg(i));
    }
    const bool ok = db.commit();
    query = QSqlQuery();
    DataBaseManagement::removeConnection(db);
    return ok;
}

QModelIndex listNamed(LibraryWindow &window, const QString &name)
{
    QAbstractItemModel *model = window.listsModelProxy;
    QList<QModelIndex> pending { QModelIndex() };
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeFirst();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (index.data(Qt::DisplayRole).toString() == name)
                return index;
            pending << index;
        }
    }
    return {};
}

}

int main(int argc, char **argv)
{
    TestSupport::XvfbServer xvfb;
    if (!xvfb.useUnlessDisplaySet()) {
        std::printf("could not start Xvfb\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // As the program's start does.
    Zimbrel::returnLargeBlocksWhenFreed(128 * 1024);
    LibraryFixtures::IsolatedEnvironment environment;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    QSettings(whatsNewSettingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("LAST_VERSION_INSTALLED"), Zimbrel::version());
    QSettings(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini"),
              QSettings::IniFormat)
        .setValue(QStringLiteral("libraryConfig/SERVER_ON"), false);

    const int actions = argc > 1 ? std::max(1, atoi(argv[1])) : 239;
    const int pause = argc > 2 ? std::max(0, atoi(argv[2])) : 400;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("comics"));
    if (!makeLibrary(path)) {
        std::printf("could not make the library\n");
        return 1;
    }
    LibraryFixtures::registerLibrary(QStringLiteral("Comics"), path);

    const long before = residentKiB();
    LibraryWindow window;
    window.resize(1600, 1000);
    window.show();
    QTest::qWait(2000);
    const long started = residentKiB();
    std::printf("library window memory, %d comics with covers in %d folders, %d actions, %d ms each\n",
                kFolders * kPerFolder, kFolders, actions, pause);
    std::printf("  before the window: %6ld MiB; window shown: %6ld MiB (%s)\n", before / 1024, started / 1024,
                split().constData());

    const QStringList lists { QStringLiteral("Favorites"), QStringLiteral("Best"), QStringLiteral("Summer") };
    QElapsedTimer clock;
    clock.start();
    long peak = started;
    for (int i = 0; i < actions; ++i) {
        switch (i % 8) {
        case 0:
        case 3:
        case 6: {
            const QModelIndex folder = window.foldersModel->index((i * 7) % window.foldersModel->rowCount(), 0);
            window.foldersView->setCurrentIndex(window.foldersModelProxy->mapFromSource(folder));
            break;
        }
        case 1:
        case 5:
            window.actions.toggleComicsViewAction->trigger();
            break;
        case 2:
            window.searchEdit->setText(QStringLiteral("Issue %1").arg(1 + i % 9));
            break;
        case 4:
            window.clearSearchField(true);
            [[fallthrough]];
        case 7: {
            const QModelIndex list = listNamed(window, lists.at((i / 4) % lists.size()));
            if (list.isValid())
                window.listsView->setCurrentIndex(list);
            break;
        }
        }
        QTest::qWait(pause);
        const long now = residentKiB();
        peak = std::max(peak, now);
        if (i % 20 == 19)
            std::printf("  after %3d actions, %5.1f s: %6ld MiB (%s)\n", i + 1, clock.elapsed() / 1000.0, now / 1024,
                        split().constData());
    }
    window.clearSearchField(true);
    QTest::qWait(pause);
    const long end = residentKiB();
    std::printf("  at the end: %6ld MiB (%s; peak %ld MiB; aim at most 350 MiB), %s shown\n", end / 1024, split().constData(),
                std::max(peak, end) / 1024, window.contentViewsManager->stack()->currentWidget()->metaObject()->className());
    // What is still held at this point shows as "leaked" in a heap profiler.
    if (qEnvironmentVariableIsSet("ZIMBREL_BENCH_EXIT_AT_END")) {
        std::fflush(stdout);
        std::_Exit(0);
    }
    return 0;
}
