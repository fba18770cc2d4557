// What remote readers cost the server, over real sockets to the real server: memory and open
// latency as 100,000 new session ids arrive (put straight into the server's store), memory with 64 readers each holding an 11 MB comic,
// 3, 8 and 16 readers of comics of their own over a budget for three of them (pages/s and peak
// memory beside the budget), and the readers' load (updates, replaced comics, a large comic
// re-opened) run for longer than the suite's stress test does.
// Run by hand: bench_remotereading [load seconds] [seconds per crowd]
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "libraryfixtures.h"
#include "remotereadingload.h"
#include "zimbrelhttpserver.h"
#include "zimbrelhttpsession.h"
#include "zimbrelhttpsessionstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

namespace {

// Puts sessions and open comics on a server running in this same process and prints what they cost
// in memory and time. main builds one library and runs crowdedBudget, readers, sessions and the
// long load one after the other, all against the global sessionStore, so what one part leaves in
// the store is there for the next. residentMiB reads the whole process, which means server, client
// threads and the bench's own reference pages together. The parts send their requests from
// onThreads workers, because the main thread has to keep handling events for the server meanwhile.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line reads like "VmRSS:   204800 kB": the six characters of the label are cut, the
        // first word of the rest is the number, and 204800 / 1024 gives 200 MiB. Where the file
        // cannot be opened or has no such line the result is 0, so the memory columns show 0
        // instead of failing.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

ApiReply request(quint16 port, const QByteArray &target, const QByteArray &session)
{
    ApiRequestData data;
    data.target = target;
    data.headers.append({ "x-request-id", session });
    return ApiTestClient::send(port, data, 60000);
}

// Runs `work(index)` on `count` threads while this thread's event loop runs.
void onThreads(int count, const std::function<void(int)> &work)
{
    QList<QThread *> threads;
    // work is captured by reference, which holds because this function does not return before each
    // thread has been joined.
    for (int i = 0; i < count; ++i)
        threads.append(QThread::create([&work, i] { work(i); }));
    for (QThread *thread : std::as_const(threads))
        thread->start();
    for (QThread *thread : std::as_const(threads)) {
        // wait(5) gives up after 5 ms if the thread still runs. The short event loop then handles
        // what is pending on this thread, such as new connections, and the zero timer ends it
        // again. A plain wait() would leave the server unable to accept while the workers wait for
        // its answers. Between two rounds a connection can wait up to 5 ms, which is part of the
        // latencies measured through this function.
        while (!thread->wait(5)) {
            QEventLoop spin;
            QTimer::singleShot(0, &spin, &QEventLoop::quit);
            spin.exec();
        }
        delete thread;
    }
}

// The listener accepts on this thread, so the requests go from another one.
double openMedianMs(quint16 port, const QByteArray &comic, const QByteArray &session)
{
    QList<double> samples;
    onThreads(1, [&](int) {
        // The odd count gives a true middle value: after sorting, index 20 has 20 samples on each
        // side. The list needs no lock, since one worker fills it and it is read after the join.
        for (int i = 0; i < 41; ++i) {
            QElapsedTimer timer;
            timer.start();
            request(port, comic, session);
            samples.append(timer.nsecsElapsed() / 1e6);
        }
    });
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

void sessions(ApiTestLibrary &library, const QByteArray &comic)
{
    const quint16 port = library.port();
    std::printf("-- 100,000 new session ids (cap %d sessions)\n", sessionStore->maxSessions());
    std::printf("%10s %12s %10s %14s\n", "ids", "sessions", "RSS MiB", "open p50 ms");
    std::printf("%10d %12d %10.1f %14.2f\n", 0, sessionStore->count(), residentMiB(), openMedianMs(port, comic, "probe"));
    std::atomic<int> sent { 0 };
    for (const int target : { 10000, 25000, 50000, 100000 }) {
        // Each round adds only the ids the earlier rounds have not sent, so the number in the
        // first column is the running total.
        const int from = sent.load();
        // Straight into the store the request mapper fills: 100,000 connections would only
        // measure the loopback's port reuse.
        onThreads(8, [&](int t) {
            // The eight threads share the range by stride: from 10000, thread 3 inserts 10003,
            // 10011, 10019 and so on. No id is inserted twice and none is left out up to target -
            // 1.
            for (int i = from + t; i < target; i += 8)
                sessionStore->insertSession("id-" + QByteArray::number(i));
        });
        sent = target;
        std::printf("%10d %12d %10.1f %14.2f\n", target, sessionStore->count(), residentMiB(),
                    openMedianMs(port, comic, "probe"));
        std::fflush(stdout);
    }
}

void readers(ApiTestLibrary &library, const QString &relative, int count)
{
    const quint16 port = library.port();
    const QByteArray comic = library.libraryPrefix() + "/comic/" + QByteArray::number(library.comicId(relative));
    QString error;
    // The expected pages are loaded before the first memory reading, so this reference copy is not
    // charged to the readers.
    const QList<QByteArray> pages = ApiTestLibrary::pagesInReadingOrder(library.archivePath(relative), &error);
    const double before = residentMiB();
    std::atomic<int> wrong { 0 };
    onThreads(count, [&](int r) {
        const QByteArray session = "reader-" + QByteArray::number(r);
        if (request(port, comic, session).status != 200) {
            // wrong counts refused opens as well as differing pages. A reader that cannot open
            // leaves at once and asks for no pages, so with a count above zero the memory per
            // reader is no longer the cost of a full set of readers.
            ++wrong;
            return;
        }
        for (int p = 0; p < pages.size(); ++p) {
            ApiReply reply;
            do {
                reply = request(port, comic + "/page/" + QByteArray::number(p), session);
            } while (reply.status == 412);
            // The body is compared without looking at the status, so an error reply counts as a
            // wrong page too.
            if (reply.body != pages.at(p))
                ++wrong;
        }
    });
    // Taken after the reader threads have ended but without releasing their sessions, so the
    // growth is what the store keeps for them. A rise from 200 MiB to 904 MiB with 64 readers
    // would print as 11 MiB per reader.
    const double after = residentMiB();
    const double comicMiB = QFileInfo(library.archivePath(relative)).size() / 1048576.0;
    std::printf("-- %d readers, each holding one %.1f MiB comic (%lld pages)\n", count, comicMiB,
                static_cast<long long>(pages.size()));
    std::printf("RSS before %.1f MiB, after %.1f MiB: %.1f MiB per reader; documents count %.1f MiB; "
                "budget %.0f MiB; wrong pages %d\n",
                before, after, (after - before) / count, sessionStore->documentBytes() / 1048576.0,
                sessionStore->maxDocumentBytes() / 1048576.0, wrong.load());
    std::fflush(stdout);
}

// Readers of comics of their own, more of them than the budget holds: each reads its comic's
// pages in turn, opening it again when its turn is over (404) and from the start after the
// last page, for `seconds`.
void crowdedBudget(ApiTestLibrary &library, const QStringList &comics, int seconds)
{
    const quint16 port = library.port();
    QHash<QString, QList<QByteArray>> expected;
    qint64 largest = 0;
    for (const QString &comic : comics) {
        QString error;
        expected.insert(comic, ApiTestLibrary::pagesInReadingOrder(library.archivePath(comic), &error));
        largest = qMax(largest, QFileInfo(library.archivePath(comic)).size());
    }
    // The largest comic sets the budget, so any three of them fit. With files of 11 MiB it is 33
    // MiB: the row with 3 readers fits, while those with 8 and 16 have to take turns.
    const qint64 budget = largest * 3;
    sessionStore->setMaxDocumentBytes(budget);
    std::printf("-- crowded budget: %.1f MiB, room for 3 of the %.1f MiB comics; %d s per row\n",
                budget / 1048576.0, largest / 1048576.0, seconds);
    std::printf("%8s %10s %10s %12s %14s %16s %10s\n", "readers", "pages/s", "opens", "wrong/fail",
                "peak RSS MiB", "peak over start", "peak docs");
    for (const int readers : { 3, 8, 16 }) {
        // Each reader takes comics.at(r), so a row needs at least as many comics as readers.
        if (readers > comics.size())
            break;
        std::atomic_bool stop { false };
        // Written by many reader threads at once, hence atomic. peakRss and peakDocuments below
        // are plain because only the sampler writes them and this thread reads them after the
        // join.
        std::atomic<qint64> pages { 0 }, opens { 0 }, wrong { 0 };
        double peakRss = 0;
        qint64 peakDocuments = 0;
        const double startRss = residentMiB();
        QElapsedTimer clock;
        clock.start();
        // One thread more than there are readers: the last index is the sampler, which returns
        // before the code that looks up a comic for r. It is also the row's clock, as the readers
        // go on until it sets stop.
        onThreads(readers + 1, [&](int r) {
            if (r == readers) { // the sampler
                while (clock.elapsed() < seconds * 1000) {
                    peakRss = std::max(peakRss, residentMiB());
                    peakDocuments = std::max(peakDocuments, sessionStore->documentBytes());
                    QThread::msleep(10);
                }
                stop = true;
                return;
            }
            const QString comic = comics.at(r);
            const QList<QByteArray> &want = expected[comic];
            const QByteArray session = "crowd-" + QByteArray::number(readers) + "-" + QByteArray::number(r);
            const QByteArray base = library.libraryPrefix() + "/comic/" + QByteArray::number(library.comicId(comic));
            // Kept outside the loop over opens, so a reader that loses its turn goes on where it
            // was: refused at page 12, it opens the comic again and asks for page 12.
            int next = 0;
            while (!stop) {
                const ApiReply opened = request(port, base, session);
                // 503 is taken as no room for now: the open is tried again at once and counts
                // neither as an open nor as wrong. Any status other than 200 and 503 counts as
                // wrong and ends this reader for the row.
                if (opened.status == 503)
                    continue;
                if (opened.status != 200) {
                    ++wrong;
                    return;
                }
                ++opens;
                while (!stop) {
                    ApiReply reply;
                    do {
                        reply = request(port, base + "/page/" + QByteArray::number(next), session);
                    } while (reply.status == 412 && !stop);
                    if (reply.status != 200)
                        break; // its turn is over (or the bench is)
                    if (reply.body != want.at(next))
                        ++wrong;
                    ++pages;
                    // With 20 pages, page 19 is followed by (19 + 1) % 20 = 0, which also marks
                    // the end of the comic.
                    next = (next + 1) % int(want.size());
                    if (next == 0)
                        break; // read to its end: opens it again
                }
            }
        });
        // Measured again instead of using seconds, because requests under way when stop was set
        // still finish and their pages are counted.
        const double elapsed = clock.elapsed() / 1000.0;
        std::printf("%8d %10.1f %10lld %12lld %14.1f %16.1f %10.1f\n", readers, pages / elapsed,
                    static_cast<long long>(opens.load()), static_cast<long long>(wrong.load()), peakRss,
                    peakRss - startRss, peakDocuments / 1048576.0);
        std::fflush(stdout);
        // The next row starts without the documents of this one.
        for (int r = 0; r < readers; ++r) {
            if (const auto session = sessionStore->getSession("crowd-" + QByteArray::number(readers) + "-"
                                                              + QByteArray::number(r)))
                session->releaseDocuments();
        }
        QElapsedTimer drain;
        drain.start();
        // Releasing may take effect later than the call, so this waits for the count to reach zero
        // while events are handled, but no longer than 10 s. Documents left over would count in
        // the next row's peaks.
        while (sessionStore->documentCount() > 0 && drain.elapsed() < 10000) {
            QEventLoop spin;
            QTimer::singleShot(5, &spin, &QEventLoop::quit);
            spin.exec();
        }
    }
    // The parts that follow share this store and expect its normal budget; readers prints it
    // beside its own figures.
    sessionStore->setMaxDocumentBytes(ZimbrelHttpSessionStore::kDefaultMaxDocumentBytes);
}

} // namespace

int main(int argc, char *argv[])
{
    LibraryFixtures::IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    const int loadSeconds = argc > 1 ? qMax(1, atoi(argv[1])) : 120;
    const int crowdSeconds = argc > 2 ? qMax(1, atoi(argv[2])) : 20;

    ApiTestLibrary library;
    QTemporaryDir work;
    QList<ComicFixtures::Entry> pages;
    for (int i = 0; i < 20; ++i)
        pages.append({ QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), ComicFixtures::noisePage(QSize(700, 1000), quint32(i), "JPG", 90) });
    const QString eleven = QStringLiteral("/Bench/eleven.cbz");
    library.addComic({ eleven, pages, ComicFixtures::Packer::ZipStored });
    // Sixteen comics of their own for the crowded budget, each as large as the one above.
    QStringList crowd;
    for (int c = 0; c < 16; ++c) {
        QList<ComicFixtures::Entry> own;
        // The number passed for each page is unique: comic 0 uses 1000 to 1019, comic 15 uses 1300
        // to 1319, and the first comic uses 0 to 19.
        for (int i = 0; i < 20; ++i)
            own.append({ QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                         ComicFixtures::noisePage(QSize(700, 1000), quint32(1000 + c * 20 + i), "JPG", 90) });
        crowd.append(QStringLiteral("/Crowd/comic %1.cbz").arg(c + 1));
        library.addComic({ crowd.last(), own, ComicFixtures::Packer::ZipStored });
    }
    QString error;
    // The order matters: prepare gets the library before build, and the server starts on what was
    // built. The first step that fails stops the chain and leaves its text in error.
    if (!RemoteReadingLoad::prepare(library, work.path(), &error) || !library.build(&error)
        || !library.startServer(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray small = library.libraryPrefix() + "/comic/"
            + QByteArray::number(library.comicId(QStringLiteral("/Series/issue 1.cbz")));
    ApiTestClient::get(library.port(), "/v2/version", "probe");

    // Goes first because it waits for the store to hold no documents at all between rows. readers
    // releases nothing when it ends, so running it earlier would make each of those waits last its
    // full 10 s for as long as its documents stay.
    crowdedBudget(library, crowd, crowdSeconds);
    readers(library, eleven, 64);
    sessions(library, small);

    std::printf("-- readers under updates and replacements for %d s\n", loadSeconds);
    std::fflush(stdout);
    const RemoteReadingLoad::Result result = RemoteReadingLoad::run(library, work.path(), loadSeconds, 10);
    std::printf("%lld opens, %lld pages, %lld large open-and-page pairs, %lld replacements, %lld updates, "
                "%lld stale, %lld failures; RSS %.1f MiB\n",
                result.opens, result.pages, result.largeOpens, result.replacements, result.updates, result.stale,
                static_cast<long long>(result.failures.size()), residentMiB());
    for (const QString &failure : result.failures)
        std::printf("  %s\n", qPrintable(failure));
    // Only failures of the long load decide the exit code; wrong pages in the earlier parts are
    // just printed.
    return result.failures.isEmpty() ? 0 : 1;
}
