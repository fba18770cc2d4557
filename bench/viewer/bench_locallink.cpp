// Run by hand: the round trip of the viewer's library link against the real console library
// program, on a library of one folder scanned from cbz files made here. Everything (home,
// settings, the endpoint) lives in a temporary folder of this run.
//
//   bench_locallink [comics in the folder] [rounds]
#include "testsupport.h"
#include "zimbrellocalclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

void report(const char *what, QList<double> ms)
{
    if (ms.isEmpty())
        return;
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("%-40s mean %7.3f ms  median %7.3f ms  p95 %7.3f ms  (%lld rounds)\n", what, sum / ms.size(),
                ms.at(ms.size() / 2), ms.at(qMin<qsizetype>(ms.size() - 1, ms.size() * 95 / 100)), qlonglong(ms.size()));
}

bool makeComics(const QString &folder, int count)
{
    QTemporaryDir work;
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (!image.save(work.filePath(QStringLiteral("page01.jpg")), "JPEG") || !QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        const QString file = folder + QStringLiteral("/Issue %1.cbz").arg(i + 1);
        if (TestSupport::run(QStringLiteral("zip"), { QStringLiteral("-q"), file, QStringLiteral("page01.jpg") }, work.path()) != 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR" }) {
        const QString folder = home.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(folder);
        qputenv(name, folder.toLocal8Bit());
    }
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int comics = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 300;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ZimbrelLibraryServer");
    const QString root = home.path() + QStringLiteral("/library");

    if (!makeComics(root + QStringLiteral("/Series"), comics)
        || TestSupport::run(program, { QStringLiteral("create-library"), QStringLiteral("bench"), root }, {}, nullptr, 600000) != 0) {
        std::fprintf(stderr, "could not make the library\n");
        return 1;
    }

    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess library;
    library.setProgram(program);
    library.setArguments({ QStringLiteral("start"), QStringLiteral("--port"), QString::number(port) });
    library.setStandardOutputFile(QProcess::nullDevice());
    library.setStandardErrorFile(QProcess::nullDevice());
    library.start();
    if (!library.waitForStarted())
        return 1;

    // The first comic's id: asked for until the library answers.
    ComicDB comic;
    QList<ComicDB> siblings;
    QElapsedTimer ready;
    ready.start();
    bool answered = false;
    for (qulonglong id = 1; !answered && ready.elapsed() < 60000;) {
        ZimbrelLocalClient client;
        comic = ComicDB();
        comic.id = id;
        answered = client.requestComicInfo(1, comic, siblings, {});
        if (!answered)
            QThread::msleep(100);
    }
    if (!answered) {
        std::fprintf(stderr, "the library did not answer\n");
        library.kill();
        library.waitForFinished();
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
    report("request comic and siblings", requests);
    report("send reading state", sends);

    library.terminate();
    if (!library.waitForFinished(30000)) {
        library.kill();
        library.waitForFinished();
    }
    return 0;
}
