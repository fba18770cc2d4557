// Warm page latency of the real API page route of a real library against
// nginx serving the same page file, in one run: wrk with 1, 32 and 256
// keep-alive connections on loopback, ours and nginx alternated over several
// rounds; requests/s, p50 and p99 of each run, and the server's processor time
// per request (steadier than the rates on a shared machine), then ours as
// ratios to nginx (min, median and max over the rounds).
//
//   bench_pagelatency [seconds per run=5] [rounds=3] [connection counts=1,32,256] [--shared-processors]
//
// wrk gets processors of its own (see splitProcessorsForClient); --shared-processors lets it
// and the servers share them all.
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "benchnginx.h"
#include "libraryfixtures.h"
#include "qslog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sched.h>

namespace {

// An incompressible JPEG of about the given size, as a large scanned page is.
QByteArray noiseJpeg(qsizetype atLeast)
{
    for (int side = 400;; side += 4) {
        QImage image(side, side, QImage::Format_RGB32);
        // RGB32 ignores the top byte, so random words are random colours.
        QRandomGenerator(quint32(side)).fillRange(reinterpret_cast<quint32 *>(image.bits()), image.sizeInBytes() / 4);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        if (bytes.size() >= atLeast)
            return bytes;
    }
}

constexpr int clientThreads = 4;

// Gives wrk the first clientThreads of the processors this process may use and keeps the
// servers (this process's threads and nginx, which inherits the mask) on the rest, so the rates
// compare the servers rather than how the scheduler interleaves them with the client. Called
// before any thread starts; returns the client's processors for taskset, or nothing (shared
// processors) when there are too few to split.
QString splitProcessorsForClient()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2 * clientThreads)
        return QString();
    cpu_set_t servers = allowed;
    QStringList client;
    for (int cpu = 0; cpu < CPU_SETSIZE && client.size() < clientThreads; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_CLR(cpu, &servers);
            client.append(QString::number(cpu));
        }
    }
    if (::sched_setaffinity(0, sizeof servers, &servers) != 0)
        return QString();
    return client.join(u',');
}

struct WrkResult {
    bool ok = false;
    double p50Ms = 0;
    double p99Ms = 0;
    double requestsPerSecond = 0;
    long long bad = 0; // non-2xx replies and socket errors
    double cpuPerRequestUs = 0; // the server's, not wrk's
    // wrk's: both servers share the processors with it, so a server that leaves it less makes
    // the rate fall without serving any slower.
    double clientCpuPerRequestUs = 0;
    QString output;
};

double milliseconds(const QString &value)
{
    static const QRegularExpression number(QStringLiteral("^([0-9.]+)(us|ms|s)$"));
    const QRegularExpressionMatch m = number.match(value);
    if (!m.hasMatch())
        return -1;
    const double v = m.captured(1).toDouble();
    return m.captured(2) == "us" ? v / 1000 : m.captured(2) == "s" ? v * 1000 : v;
}

// Runs wrk while this thread's event loop goes on: the server under test
// accepts its connections on this thread.
WrkResult runWrk(const QString &wrk, const QString &clientProcessors, const QString &url, int connections, int seconds,
                 const QByteArray &header)
{
    QStringList args { "-t", QString::number(qMin(connections, clientThreads)), "-c", QString::number(connections), "-d",
                       QStringLiteral("%1s").arg(seconds), "--latency", "--timeout", "10s" };
    if (!header.isEmpty())
        args << "-H" << QString::fromLatin1(header);
    args << url;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    if (clientProcessors.isEmpty()) {
        process.start(wrk, args);
    } else {
        args.prepend(wrk);
        args.prepend(clientProcessors);
        args.prepend(QStringLiteral("-c"));
        process.start(QStringLiteral("taskset"), args);
    }
    loop.exec();
    WrkResult result;
    result.output = QString::fromLocal8Bit(process.readAll());
    const QRegularExpression p50(QStringLiteral("\\n\\s*50%\\s+(\\S+)"));
    const QRegularExpression p99(QStringLiteral("\\n\\s*99%\\s+(\\S+)"));
    const QRegularExpression rate(QStringLiteral("Requests/sec:\\s+([0-9.]+)"));
    const QRegularExpression non2xx(QStringLiteral("Non-2xx or 3xx responses:\\s+([0-9]+)"));
    const QRegularExpression errors(QStringLiteral("Socket errors: connect (\\d+), read (\\d+), write (\\d+), timeout (\\d+)"));
    result.p50Ms = milliseconds(p50.match(result.output).captured(1));
    result.p99Ms = milliseconds(p99.match(result.output).captured(1));
    result.requestsPerSecond = rate.match(result.output).captured(1).toDouble();
    result.bad = non2xx.match(result.output).captured(1).toLongLong();
    const QRegularExpressionMatch e = errors.match(result.output);
    for (int i = 1; e.hasMatch() && i <= 4; ++i)
        result.bad += e.captured(i).toLongLong();
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && result.p50Ms >= 0
            && result.p99Ms >= 0 && result.requestsPerSecond > 0;
    return result;
}

void printRow(int connections, const char *server, const WrkResult &r)
{
    if (!r.ok) {
        std::printf("%5d  %-6s  wrk failed:\n%s\n", connections, server, qPrintable(r.output));
        return;
    }
    std::printf("%5d  %-6s  %9.0f  %8.3f  %8.3f  %8.1f  %8.1f  %8lld\n", connections, server, r.requestsPerSecond,
                r.p50Ms, r.p99Ms, r.cpuPerRequestUs, r.clientCpuPerRequestUs, r.bad);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    bool sharedProcessors = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--shared-processors") == 0)
            sharedProcessors = true;
        else
            arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const QString clientProcessors = sharedProcessors ? QString() : splitProcessorsForClient();
    LibraryFixtures::IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::OffLevel);
    const int seconds = arguments.size() > 0 ? qMax(1, arguments.at(0).toInt()) : 5;
    const int rounds = arguments.size() > 1 ? qMax(1, arguments.at(1).toInt()) : 3;

    const QString wrk = QStandardPaths::findExecutable("wrk");
    if (wrk.isEmpty()) {
        std::fprintf(stderr, "wrk is not installed\n");
        return 1;
    }
    const QByteArray page = noiseJpeg(568 * 1000);
    ApiTestLibrary library;
    library.addComic({ QStringLiteral("/Bench/one page.cbz"), { { QStringLiteral("p001.jpg"), page } },
                       ComicFixtures::Packer::ZipStored });
    QString error;
    if (!library.build(&error) || !library.startServer(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray session = "bench-page-latency";
    const QByteArray comic = library.libraryPrefix() + "/comic/"
            + QByteArray::number(library.comicId(QStringLiteral("/Bench/one page.cbz")));
    if (ApiTestClient::get(library.port(), comic, session).status != 200) {
        std::fprintf(stderr, "the comic did not open\n");
        return 1;
    }
    const QByteArray pagePath = comic + "/page/0";
    ApiReply first;
    for (int i = 0; i < 2000; ++i) {
        first = ApiTestClient::get(library.port(), pagePath, session);
        if (first.status != 412)
            break;
    }
    if (first.status != 200 || first.body != page) {
        std::fprintf(stderr, "the page route answered %d with %lld bytes, not the page\n", first.status,
                     static_cast<long long>(first.body.size()));
        return 1;
    }

    QTemporaryDir dir;
    const QString docroot = dir.filePath("docroot");
    QDir().mkpath(docroot);
    QFile file(docroot + "/page.jpg");
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size())
        return 1;
    file.close();
    BenchNginx nginx;
    const bool haveNginx = nginx.start(docroot, dir.filePath("nginx"), "/page.jpg", &error);
    if (!haveNginx)
        std::printf("no nginx comparison: %s\n", qPrintable(error));

    std::printf("warm page of %lld bytes, wrk %d s per run, %d rounds, keep-alive connections on loopback\n",
                static_cast<long long>(page.size()), seconds, rounds);
    if (clientProcessors.isEmpty())
        std::printf("wrk and the servers share the processors\n");
    else
        std::printf("wrk on processors %s, the servers on the others\n", qPrintable(clientProcessors));
    std::printf("round  conns  server      req/s    p50 ms    p99 ms  cpu us/r  wrk us/r  bad\n");
    const QString ours = QStringLiteral("http://127.0.0.1:%1%2").arg(library.port()).arg(QString::fromLatin1(pagePath));
    const QString theirs = QStringLiteral("http://127.0.0.1:%1/page.jpg").arg(nginx.port());
    QList<int> connectionCounts { 1, 32, 256 };
    if (arguments.size() > 2) {
        connectionCounts.clear();
        for (const QString &count : arguments.at(2).split(u','))
            connectionCounts.append(qMax(1, count.toInt()));
    }
    // Per connection count: ratios of ours to nginx, one per round.
    QHash<int, QList<double>> rate, p50, p99, cpu;
    // Processor time of a server over one wrk run, per request served.
    const auto measured = [&](const std::function<qint64()> &cpuNow, const QString &url, int connections,
                              const QByteArray &header) {
        const qint64 before = cpuNow();
        const qint64 clientBefore = reapedChildrenCpuMicroseconds();
        WrkResult r = runWrk(wrk, clientProcessors, url, connections, seconds, header);
        const qint64 used = cpuNow() - before;
        const qint64 clientUsed = reapedChildrenCpuMicroseconds() - clientBefore;
        if (r.ok) {
            r.cpuPerRequestUs = double(used) / (r.requestsPerSecond * seconds);
            r.clientCpuPerRequestUs = double(clientUsed) / (r.requestsPerSecond * seconds);
        }
        return r;
    };
    for (int round = 1; round <= rounds; ++round) {
        for (const int connections : connectionCounts) {
            // Who goes first alternates, so neither always runs on a machine warmed by the other.
            const bool oursFirst = round % 2 == 1;
            WrkResult a, b;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == oursFirst) {
                    a = measured(ownCpuMicroseconds, ours, connections, "x-request-id: " + session);
                    std::printf("%5d  ", round);
                    printRow(connections, "ours", a);
                } else if (haveNginx) {
                    b = measured([&] { return nginx.cpuMicroseconds(); }, theirs, connections, QByteArray());
                    std::printf("%5d  ", round);
                    printRow(connections, "nginx", b);
                }
            }
            if (a.ok && b.ok) {
                rate[connections].append(a.requestsPerSecond / b.requestsPerSecond);
                p50[connections].append(a.p50Ms / b.p50Ms);
                p99[connections].append(a.p99Ms / b.p99Ms);
                cpu[connections].append(a.cpuPerRequestUs / b.cpuPerRequestUs);
            }
        }
    }
    if (haveNginx) {
        const auto spread = [](QList<double> values) {
            if (values.isEmpty())
                return QStringLiteral("-");
            std::sort(values.begin(), values.end());
            return QStringLiteral("%1/%2/%3")
                    .arg(values.first(), 0, 'f', 2)
                    .arg(values.at(values.size() / 2), 0, 'f', 2)
                    .arg(values.last(), 0, 'f', 2);
        };
        std::printf("ours as ratio to nginx, min/median/max over the rounds\n");
        std::printf("conns  req/s            p50              p99              cpu per request\n");
        for (const int connections : connectionCounts)
            std::printf("%5d  %-15s  %-15s  %-15s  %-15s\n", connections, qPrintable(spread(rate.value(connections))),
                        qPrintable(spread(p50.value(connections))), qPrintable(spread(p99.value(connections))),
                        qPrintable(spread(cpu.value(connections))));
    }
    std::fflush(stdout);
    nginx.stop();
    library.stopServer();
    return 0;
}
