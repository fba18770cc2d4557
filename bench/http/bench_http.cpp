// Keep-alive load on the HTTP kit: C connections on loopback fetch a static
// 100 KiB file for S seconds; reports requests per second and p50/p99
// latency, then the same against nginx when it is installed.
//
//   bench_http [connections=200] [seconds=10]
//   bench_http serve <docroot>       (the server process; prints its port)
#include "benchnginx.h"
#include "httplistener.h"
#include "httprequest.h"
#include "httprequesthandler.h"
#include "httpresponse.h"
#include "qslog.h"
#include "staticfilecontroller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Shared by the file's content, the server's cache limit and the printed heading, so they change
// together.
constexpr int fileSize = 100 * 1024;

// Passes each request straight to the static file controller, with no routing in between. The
// controller is borrowed and must outlive the handler.
class FilesOnly : public quentra::HttpRequestHandler
{
public:
    explicit FilesOnly(quentra::StaticFileController *files)
        : m_files(files)
    {
    }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override
    {
        m_files->service(request, response);
    }

private:
    quentra::StaticFileController *m_files;
};

// Runs the server process until its standard input closes. The listener is declared after the
// handler, the controller and the settings it depends on, so it is destroyed before them.
int serve(const QString &docroot)
{
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::OffLevel);
    QTemporaryDir dir;
    QSettings docrootSettings(dir.filePath("bench.ini"), QSettings::IniFormat);
    docrootSettings.beginGroup("docroot");
    docrootSettings.setValue("path", docroot);
    // Twice the file size, so the benchmark file stays below the limit.
    docrootSettings.setValue("maxCachedFileSize", 2 * fileSize);
    quentra::StaticFileController files(&docrootSettings);
    FilesOnly handler(&files);
    quentra::ListenerSettings settings;
    settings.host = "127.0.0.1";
    // Port 0 lets the system pick a free port, which is why the real one is printed for the parent
    // to read.
    settings.port = 0;
    settings.maxThreads = 1000;
    settings.minThreads = 50;
    settings.cleanupInterval = 10000;
    quentra::HttpListener listener(settings, &handler);
    if (!listener.isListening())
        return 1;
    std::fprintf(stdout, "%d\n", listener.serverPort());
    // Standard output is a pipe here and therefore buffered; without the flush the parent would
    // wait for the port in vain.
    std::fflush(stdout);
    // Ends when the parent closes our standard input.
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    // readAll() blocks until end of file, so it needs a thread of its own. The quit is queued
    // because it has to run on the application's thread.
    std::unique_ptr<QThread> watcher(QThread::create([&] {
        input.readAll();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }));
    watcher->start();
    const int rc = QCoreApplication::exec();
    // The thread uses the local input, so it must end before this function returns.
    watcher->wait();
    return rc;
}

// One client connection: sends a request, reads the whole reply, repeats.
class Client : public QObject
{
public:
    // Create it on the thread whose event loop will drive it. The latencies and the failure count
    // are written without a lock, so they may be shared only by clients of that same thread. The
    // pointers are borrowed and must outlive the client.
    Client(quint16 port, const QByteArray &request, std::atomic_bool *running, std::vector<qint64> *latencies,
           int *failures)
        : m_request(request)
        , m_running(running)
        , m_latencies(latencies)
        , m_failures(failures)
    {
        connect(&m_socket, &QTcpSocket::connected, this, [this] { send(); });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
            // Counts a broken connection once and does not reconnect. Errors after the run has
            // stopped are part of closing down and don't count.
            if (m_running->load() && !m_done) {
                ++*m_failures;
                m_done = true;
            }
        });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

private:
    void send()
    {
        // The run ends between replies: a client finishes the one in flight, then closes here
        // instead of sending again.
        if (!m_running->load()) {
            m_done = true;
            m_socket.disconnectFromHost();
            return;
        }
        m_buffer.clear();
        // -1 means the head of the reply has not been read yet.
        m_expected = -1;
        m_timer.start();
        m_socket.write(m_request);
    }
    // Runs for each arriving piece of a reply, so it gathers bytes until the head, and then the
    // body, is complete.
    void read()
    {
        m_buffer += m_socket.readAll();
        if (m_expected < 0) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = m_buffer.left(end);
            if (!head.startsWith("HTTP/1.1 200")) {
                ++*m_failures;
            }
            const qsizetype at = head.toLower().indexOf("content-length:");
            // 15 is the length of "content-length:". Lowering the case keeps the offsets, so they
            // also fit the original head. If this is the last header, no '\r' follows and the
            // negative length makes mid() take the rest. A missing header counts as length 0.
            m_expected = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            // Drops the head and its 4-byte end mark, so the buffer size below is the body size
            // alone.
            m_buffer.remove(0, end + 4);
        }
        if (m_buffer.size() >= m_expected) {
            // One request is outstanding at a time, so bytes beyond the stated length are a
            // failure. Latencies are kept in microseconds.
            if (m_buffer.size() != m_expected)
                ++*m_failures;
            else
                m_latencies->push_back(m_timer.nsecsElapsed() / 1000);
            send();
        }
    }

    QTcpSocket m_socket;
    QByteArray m_request;
    QByteArray m_buffer;
    qint64 m_expected = -1;
    QElapsedTimer m_timer;
    std::atomic_bool *m_running;
    std::vector<qint64> *m_latencies;
    int *m_failures;
    bool m_done = false;
};

// Latencies are in microseconds and, as load() returns them, sorted ascending.
struct LoadResult {
    std::vector<qint64> latencies;
    int failures = 0;
    double seconds = 0;
};

LoadResult load(quint16 port, const QByteArray &path, int connections, int seconds)
{
    // Half the processors, kept within 1 to 8: 12 give 6 threads, 32 give 8, and 1 gives 1.
    const int threads = qMax(1, qMin(8, QThread::idealThreadCount() / 2));
    std::atomic_bool running { true };
    std::vector<std::unique_ptr<QThread>> workers;
    // One slot per thread avoids locking. Both vectors get their full size before a thread starts,
    // because the clients keep pointers to the slots.
    std::vector<std::vector<qint64>> latencies(threads);
    std::vector<int> failures(threads, 0);
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    QElapsedTimer clock;
    clock.start();
    for (int t = 0; t < threads; ++t) {
        // The remainder goes to the first threads: 200 connections on 6 threads make 34, 34, 33,
        // 33, 33, 33.
        const int share = connections / threads + (t < connections % threads ? 1 : 0);
        auto thread = std::unique_ptr<QThread>(QThread::create([&, t, share] {
            // Built inside the thread so that the sockets belong to it and its event loop serves
            // them.
            std::vector<std::unique_ptr<Client>> clients;
            for (int i = 0; i < share; ++i)
                clients.push_back(std::make_unique<Client>(port, request, &running, &latencies[t], &failures[t]));
            QEventLoop loop;
            QTimer stop;
            stop.setInterval(50);
            // The flag cannot wake an event loop, so the loop looks at it every 50 ms.
            QObject::connect(&stop, &QTimer::timeout, &loop, [&] {
                if (!running.load())
                    loop.quit();
            });
            stop.start();
            loop.exec();
            // Half a second more of event handling lets replies in flight arrive and their clients
            // disconnect before they are destroyed.
            QEventLoop drain;
            QTimer::singleShot(500, &drain, &QEventLoop::quit);
            drain.exec();
        }));
        thread->start();
        workers.push_back(std::move(thread));
    }
    QThread::sleep(seconds);
    running = false;
    // Read before the wait, so that the threads' closing time does not lower the rate.
    const double elapsed = clock.nsecsElapsed() / 1e9;
    for (auto &w : workers)
        w->wait();
    LoadResult result;
    result.seconds = elapsed;
    for (int t = 0; t < threads; ++t) {
        result.latencies.insert(result.latencies.end(), latencies[t].begin(), latencies[t].end());
        result.failures += failures[t];
    }
    std::sort(result.latencies.begin(), result.latencies.end());
    return result;
}

void report(const char *name, const LoadResult &r)
{
    const auto pct = [&](double p) -> double {
        if (r.latencies.empty())
            return 0;
        // With 1000 sorted samples p99 reads index 990. The min() keeps the index inside the list,
        // and the division turns microseconds into milliseconds.
        return r.latencies[std::min(r.latencies.size() - 1, size_t(p * double(r.latencies.size())))] / 1000.0;
    };
    std::printf("%-8s requests %8zu  req/s %9.0f  p50 %7.2f ms  p99 %7.2f ms  failed %d\n", name, r.latencies.size(),
                double(r.latencies.size()) / r.seconds, pct(0.50), pct(0.99), r.failures);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "serve")
        return serve(args.value(2));

    const int connections = args.size() > 1 ? args.value(1).toInt() : 200;
    const int seconds = args.size() > 2 ? args.value(2).toInt() : 10;

    QTemporaryDir dir;
    const QString docroot = dir.filePath("docroot");
    QDir().mkpath(docroot);
    QFile file(docroot + "/file.bin");
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    QByteArray content(fileSize, 0);
    for (int i = 0; i < fileSize; ++i)
        content[i] = char('a' + i % 26);
    file.write(content);
    // Closing flushes the content to disk before a server reads it.
    file.close();

    std::printf("%d keep-alive connections, %d s, GET of a %d byte static file\n", connections, seconds, fileSize);

    QProcess server;
    // The same executable serves from a second process, so client and server do not share an event
    // loop.
    server.start(QCoreApplication::applicationFilePath(), { "serve", docroot });
    if (!server.waitForStarted() || !server.waitForReadyRead(10000))
        return 1;
    const quint16 port = quint16(server.readLine().trimmed().toUInt());
    report("kit", load(port, "/file.bin", connections, seconds));
    // End of file on its input tells the server to quit; it is killed if it has not ended after 15
    // seconds.
    server.closeWriteChannel();
    if (!server.waitForFinished(15000))
        server.kill();

    BenchNginx nginx;
    QString error;
    // nginx serves the same docroot under the same load. Being unable to start it is not an error:
    // the kit's own result is already printed.
    if (!nginx.start(docroot, dir.filePath("nginx"), "/file.bin", &error)) {
        std::printf("nginx   no comparison: %s\n", qPrintable(error));
        return 0;
    }
    report("nginx", load(nginx.port(), "/file.bin", connections, seconds));
    nginx.stop();
    return 0;
}
