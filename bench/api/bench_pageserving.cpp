// Page-serving latency of the HTTP API over real sockets to the real server: the first page of a
// comic that was not open yet (open request, then page requests until the page is ready), and
// pages of a comic whose pages are all extracted, each with 1 and with 32 concurrent readers.
// Run by hand: bench_pageserving [iterations]
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "libraryfixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// Measures how long one page takes to arrive over HTTP and prints percentiles. main builds and
// starts one library with a single comic, then runs a cold and a warm pass through runClients for
// 1 and for 32 clients. Each pass has its own Samples, which the client threads fill under its
// mutex; report sorts and reads it without the lock, so it must run after runClients has joined
// the threads. The session id decides what is measured: a new id for each cold iteration, one id
// per client in the warm pass.
struct Samples {
    QMutex mutex;
    QList<double> ms;
    int failures = 0;
    void add(double value)
    {
        QMutexLocker locker(&mutex);
        ms.append(value);
    }
    void fail()
    {
        QMutexLocker locker(&mutex);
        ++failures;
    }
};

void report(const char *name, Samples &samples)
{
    std::sort(samples.ms.begin(), samples.ms.end());
    // The index is the fraction of the count, cut to a whole number: with 40 samples p50 takes
    // index 20 and p95 index 38. The clamp keeps a q of 1.0 inside the list, and an empty list
    // gives 0.
    const auto at = [&](double q) {
        return samples.ms.isEmpty() ? 0.0 : samples.ms.at(qMin(qsizetype(q * samples.ms.size()), samples.ms.size() - 1));
    };
    std::printf("%-34s n=%4lld  p50=%8.2f ms  p95=%8.2f ms  max=%8.2f ms  failures=%d\n", name,
                static_cast<long long>(samples.ms.size()), at(0.50), at(0.95),
                samples.ms.isEmpty() ? 0.0 : samples.ms.last(), samples.failures);
    std::fflush(stdout);
}

// Runs `work(client)` on `clients` threads at once while the main thread's event loop runs.
template<typename Work>
void runClients(int clients, Work work)
{
    QList<QThread *> threads;
    for (int c = 0; c < clients; ++c)
        threads.append(QThread::create([=] { work(c); }));
    QEventLoop loop;
    int finished = 0;
    for (QThread *thread : std::as_const(threads)) {
        // The signal comes from the ending thread, but loop as context object queues the slot to
        // the thread that owns loop. So finished needs no lock, and a thread that ends early
        // cannot call quit before exec has started.
        QObject::connect(thread, &QThread::finished, &loop, [&] {
            if (++finished == clients)
                loop.quit();
        });
        thread->start();
    }
    loop.exec();
    for (QThread *thread : std::as_const(threads)) {
        // finished is emitted shortly before the thread really ends, and destroying a QThread that
        // still runs aborts the program, so wait comes first.
        thread->wait();
        delete thread;
    }
}

ApiReply request(quint16 port, const QByteArray &target, const QByteArray &session)
{
    ApiRequestData req;
    req.target = target;
    req.headers.append({ "x-request-id", session });
    return ApiTestClient::send(port, req);
}

} // namespace

int main(int argc, char *argv[])
{
    LibraryFixtures::IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    // atoi gives 0 for text that is not a number, which the lower bound turns into one iteration.
    const int iterations = argc > 1 ? qMax(1, atoi(argv[1])) : 40;

    ApiTestLibrary library;
    QList<ComicFixtures::Entry> pages;
    for (int i = 0; i < 40; ++i)
        pages.append({ QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')), ComicFixtures::noisePage(QSize(400, 400), quint32(i), "JPG", 95) });
    library.addComic({ QStringLiteral("/Bench/big pages.cbz"), pages, ComicFixtures::Packer::ZipStored });
    QString error;
    if (!library.build(&error) || !library.startServer(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    const quint16 port = library.port();
    const QByteArray comic = library.libraryPrefix() + "/comic/"
            + QByteArray::number(library.comicId(QStringLiteral("/Bench/big pages.cbz")));
    std::printf("40 pages of about %lld bytes, stored cbz; %d iterations per client\n",
                static_cast<long long>(pages.first().data.size()), iterations);

    for (const int clients : { 1, 32 }) {
        Samples cold;
        runClients(clients, [&](int c) {
            for (int i = 0; i < iterations; ++i) {
                // The client count is part of the id, so client 0 of the 32-client pass does not
                // meet the sessions of the 1-client pass: "cold-1-0-5" and "cold-32-0-5" differ.
                const QByteArray session = "cold-" + QByteArray::number(clients) + '-' + QByteArray::number(c) + '-'
                        + QByteArray::number(i);
                QElapsedTimer timer;
                timer.start();
                if (request(port, comic, session).status != 200) {
                    cold.fail();
                    continue;
                }
                ApiReply page;
                // 412 is the answer while the page is not ready. The loop asks again without a
                // pause, so the sample covers the open, the extraction and the round trips spent
                // on polling.
                do {
                    page = request(port, comic + "/page/0", session);
                } while (page.status == 412);
                if (page.status == 200)
                    cold.add(timer.nsecsElapsed() / 1e6);
                else
                    cold.fail();
            }
        });
        report(clients == 1 ? "cold first page, 1 client" : "cold first page, 32 clients", cold);

        Samples warm;
        runClients(clients, [&](int c) {
            const QByteArray session = "warm-" + QByteArray::number(clients) + '-' + QByteArray::number(c);
            request(port, comic, session);
            // Asks for each page until the answer is no longer 412, before any clock starts, so
            // the loop below does not time extraction.
            for (int p = 0; p < 40; ++p) {
                while (request(port, comic + "/page/" + QByteArray::number(p), session).status == 412) { }
            }
            for (int i = 0; i < iterations * 5; ++i) {
                QElapsedTimer timer;
                timer.start();
                // 7 and 40 share no factor, so 40 steps in a row touch all 40 pages once: client 0
                // reads 0, 7, 14, 21, 28, 35, 2 and so on. Adding c makes the clients start on
                // different pages.
                const ApiReply page = request(port, comic + "/page/" + QByteArray::number((i * 7 + c) % 40), session);
                if (page.status == 200)
                    warm.add(timer.nsecsElapsed() / 1e6);
                else
                    warm.fail();
            }
        });
        report(clients == 1 ? "warm page, 1 client" : "warm page, 32 clients", warm);
    }
    library.stopServer();
    return 0;
}
