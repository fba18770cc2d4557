// Run by hand: the round trip of the viewer's library link against the real console library
// program, on a library of one folder scanned from cbz files made here. Everything (home,
// settings, the endpoint) lives in a temporary folder of this run.
//
//   bench_locallink [comics in the folder] [rounds]
#include "libraryprogram.h"
#include "linkbench.h"
#include "zimbrellocalclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QTemporaryDir home;
    LinkBench::usePrivateHome(home);
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int comics = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 300;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ZimbrelLibraryServer");
    const QString root = home.path() + QStringLiteral("/library");

    if (!LinkBench::makeComics(root + QStringLiteral("/Series"), comics)
        || TestSupport::run(program, { QStringLiteral("create-library"), QStringLiteral("bench"), root }, {}, nullptr, 600000) != 0) {
        std::fprintf(stderr, "could not make the library\n");
        return 1;
    }

    // The first comic's id, asked for until the library answers.
    ComicDB comic;
    QList<ComicDB> siblings;
    TestSupport::LibraryProgram library;
    const bool answered = library.start(program, [&] {
        ZimbrelLocalClient client;
        comic = ComicDB();
        comic.id = 1;
        return client.requestComicInfo(1, comic, siblings, {});
    }, QProcess::SeparateChannels);
    if (!answered) {
        std::fprintf(stderr, "the library did not answer\n");
        return 1;
    }
    std::printf("library of %d comics in one folder; reply of %lld siblings\n", comics, qlonglong(siblings.size()));

    QList<double> requests, sends;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        ZimbrelLocalClient client;
        timer.start();
        const bool ok = client.requestComicInfo(1, comic, siblings, {});
        requests << timer.nsecsElapsed() / 1e6;
        if (!ok)
            std::fprintf(stderr, "request %d failed\n", i);
    }
    for (int i = 0; i < rounds; ++i) {
        ZimbrelLocalClient client;
        comic.info.currentPage = 1 + i % 3;
        timer.start();
        const bool ok = client.sendComicInfo(1, comic);
        sends << timer.nsecsElapsed() / 1e6;
        if (!ok)
            std::fprintf(stderr, "send %d failed\n", i);
        // Each update is a database write in the library; let them not pile up.
        QThread::msleep(5);
    }
    LinkBench::report("request comic and siblings", requests);
    LinkBench::report("send reading state", sends);

    return 0;
}
