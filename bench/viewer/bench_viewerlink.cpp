// Run by hand: the library link as the viewer's main window uses it, against the real console
// library program on a library of one folder scanned from cbz files made here. Measures the
// window's open by ids (two-process round trip, the comic and its siblings, and the start of
// the page display) and moving to the next comic (report of the reading state, then the open).
// Everything (home, settings, the endpoint) lives in a temporary folder of this run.
//
//   bench_viewerlink [comics in the folder] [rounds]
#include "configuration.h"
#include "mainwindowviewer.h"
#include "libraryprogram.h"
#include "linkbench.h"
#include "testsupport.h"
#include "viewer.h"
#include "zimbrellocalclient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QTemporaryDir home;
    LinkBench::usePrivateHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Zimbrel"));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int comics = std::max(2, argc > 1 ? std::atoi(argv[1]) : 200);
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 100);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ZimbrelLibraryServer");
    const QString root = home.path() + QStringLiteral("/library");

    if (!LinkBench::makeComics(root + QStringLiteral("/Series"), comics)
        || TestSupport::run(program, {QStringLiteral("create-library"), QStringLiteral("bench"), root}, {}, nullptr, 600000) != 0) {
        std::fprintf(stderr, "could not make the library\n");
        return 1;
    }
    const qlonglong firstId =
            TestSupport::sqlite(root + QStringLiteral("/.zimbrellibrary/library.zdb"), QStringLiteral("SELECT min(id) FROM comic"))
                    .toLongLong();

    TestSupport::LibraryProgram library;
    const bool answered = library.start(program, [&] {
        ZimbrelLocalClient client;
        ComicDB comic;
        comic.id = qulonglong(firstId);
        QList<ComicDB> siblings;
        return client.requestComicInfo(1, comic, siblings, {});
    }, QProcess::SeparateChannels);
    if (!answered) {
        std::fprintf(stderr, "the library did not answer\n");
        return 1;
    }

    {
        QSettings settings(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("VERSION_CHECK_URL"), QStringLiteral("http://127.0.0.1:9/version"));
        settings.setValue(QStringLiteral("LAST_VERSION_CHECK"), QDate::currentDate());
    }
    const auto quiet = [](QMessageBox::Icon, const QString &, const QString &text) {
        std::fprintf(stderr, "told: %s\n", qPrintable(text));
    };
    const Zimbrel::OpenComicSource folder{Zimbrel::OpenComicSource::Folder, 33};

    // As at start-up: a window that shows nothing yet opens a library comic by its ids.
    QList<double> opens, loads, nexts;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        Zimbrel::MainWindowViewer window;
        window.tell = quiet;
        QSignalSpy loaded(window.viewer(), &Viewer::comicLoaded);
        timer.start();
        window.open(root, firstId + i % comics, 1, folder);
        opens << timer.nsecsElapsed() / 1e6;
        if (loaded.isEmpty() && !loaded.wait(10000))
            std::fprintf(stderr, "open %d did not load\n", i);
        loads << timer.nsecsElapsed() / 1e6;
        if (i == 0)
            std::printf("library of %d comics in one folder; the window holds %lld siblings\n", comics,
                        qlonglong(window.libraryComicSiblings().size()));
    }

    // Moving through the folder: each step reports the comic left, then opens the next.
    Zimbrel::MainWindowViewer window;
    window.tell = quiet;
    window.open(root, firstId, 1, folder);
    for (int i = 0; i < rounds && i + 1 < comics; ++i) {
        QSignalSpy loaded(window.viewer(), &Viewer::comicLoaded);
        timer.start();
        window.openNextComic();
        nexts << timer.nsecsElapsed() / 1e6;
        if (loaded.isEmpty() && !loaded.wait(10000))
            std::fprintf(stderr, "next %d did not load\n", i);
        // Each report is a database write in the library; let them not pile up.
        QThread::msleep(5);
    }
    LinkBench::report("open by ids (request, start of the open)", opens);
    LinkBench::report("open by ids, until the page count is known", loads);
    LinkBench::report("next comic (report, then open)", nexts);

    return 0;
}
