// The library window switching folders in a library of 50,000 comics in 500 folders of 100: the
// time from a folder's selection in the tree until its comics are loaded and the comics view
// shows them, for folders taken across the library, then the root. In this process, with a home
// of its own, on a private Xvfb started here (or on $DISPLAY when set); the what's-new dialog is
// taken as seen and the HTTP server is not started, so nothing outside the machine is reached.
#include "librarywindow.h"

#include "libraryfixtures.h"
#include "models/comicmodel.h"
#include "models/foldermodel.h"
#include "models/foldermodelproxy.h"
#include "views/zimbrelcontentviewsmanager.h"
#include "whatsnewdialog.h"
#include "xvfbserver.h"
#include "zimbrelfoldersview.h"
#include "zimbrelversion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool makeLibrary(const QString &path, int folders, int perFolder)
{
    LibraryFixtures::Library library;
    if (!LibraryFixtures::createEmpty(path, &library))
        return false;
    QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
    db.transaction();
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("Series %1").arg(f, 3, 10, QLatin1Char('0'));
        LibraryFixtures::addFolder(db, library, QStringLiteral("/"), folder);
        for (int c = 0; c < perFolder; ++c)
            LibraryFixtures::addComic(db, library, QLatin1Char('/') + folder, QStringLiteral("Issue %1.cbz").arg(c + 1));
    }
    const bool ok = db.commit();
    DataBaseManagement::removeConnection(db);
    return ok;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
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
    LibraryFixtures::IsolatedEnvironment environment;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    QSettings(whatsNewSettingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("LAST_VERSION_INSTALLED"), Zimbrel::version());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big"));
    if (!makeLibrary(path, 500, 100)) {
        std::printf("could not make the library\n");
        return 1;
    }
    LibraryFixtures::registerLibrary(QStringLiteral("Big"), path);

    LibraryWindow window;
    window.show();
    QCoreApplication::processEvents();

    const int switches = argc > 1 ? std::max(1, atoi(argv[1])) : 25;
    std::vector<double> times;
    for (int i = 0; i < switches; ++i) {
        const QModelIndex folder = window.foldersModel->index((i * 37) % window.foldersModel->rowCount(), 0);
        const QModelIndex proxy = window.foldersModelProxy->mapFromSource(folder);
        QElapsedTimer timer;
        timer.start();
        window.foldersView->setCurrentIndex(proxy);
        // Shown once the events the switch queued (the view's model reset, layout) are handled.
        QCoreApplication::processEvents();
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (window.comicsModel->rowCount() != 100) {
            std::printf("folder %d shows %d comics\n", i, window.comicsModel->rowCount());
            return 1;
        }
    }
    QElapsedTimer root;
    root.start();
    window.setRootIndex();
    QCoreApplication::processEvents();
    const double rootTime = root.nsecsElapsed() / 1e6;

    std::printf("library window folder switch, 50,000 comics in 500 folders of 100, %d switches, view kind %d\n", switches,
                window.contentViewsManager->comicsViewKind());
    std::printf("  folder of 100 comics shown: %7.1f ms (median; min %.1f, max %.1f; aim 100 ms)\n", median(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    std::printf("  back to the library root:   %7.1f ms\n", rootTime);
    return 0;
}
