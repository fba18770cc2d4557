/*
 * Gives the HTTP tests a real server to talk to and the means to look at it from outside. A
 * handler answers fixed test paths, and a listener built from the test settings runs on a thread
 * of its own, so the test's thread can block on a client meanwhile. Requests go in through curl or
 * a plain socket, and raw bytes that come back can be split into status, headers and body. Other
 * helpers read the process's own /proc entries to count threads and descriptors or to inspect the
 * server's end of a connection.
 */
#include "httptestfixture.h"

#include "appendonlymemoryfile.h"
#include "preparedparts.h"

#include "httplistener.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "staticfilecontroller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>

#include <stdexcept>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// Compares the path with the fixed routes first and falls back to staticFiles only when none
// matches, so a static file named like a route is never reached through here. With staticFiles
// unset, an unknown path gets the 404.
void TestHandler::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    const QByteArray path = request.getPath();
    if (path == "/echo") {
        QJsonObject reply;
        reply["method"] = QString::fromLatin1(request.getMethod());
        reply["path"] = QString::fromUtf8(request.getPath());
        reply["version"] = QString::fromLatin1(request.getVersion());
        QJsonObject headers;
        for (auto it = request.getHeaderMap().cbegin(); it != request.getHeaderMap().cend(); ++it)
            headers[QString::fromLatin1(it.key())] = QString::fromUtf8(request.getHeader(it.key()));
        reply["headers"] = headers;
        // What the request holds of its headers: entries and their bytes.
        qsizetype headerBytes = 0;
        for (auto it = request.getHeaderMap().cbegin(); it != request.getHeaderMap().cend(); ++it)
            headerBytes += it.key().size() + it.value().size();
        reply["headerEntries"] = qint64(request.getHeaderMap().size());
        reply["headerBytes"] = qint64(headerBytes);
        QJsonObject params;
        // uniqueKeys() visits a repeated name once: for "a=1&a=2", "params" holds one array "a"
        // with both values, while "last" below holds the single value that getParameter() picks.
        for (const QByteArray &name : request.getParameterMap().uniqueKeys()) {
            QJsonArray values;
            for (const QByteArray &v : request.getParameters(name))
                values.append(QString::fromUtf8(v));
            params[QString::fromUtf8(name)] = values;
        }
        reply["params"] = params;
        reply["last"] = QJsonObject();
        QJsonObject last;
        for (const QByteArray &name : request.getParameterMap().uniqueKeys())
            last[QString::fromUtf8(name)] = QString::fromUtf8(request.getParameter(name));
        reply["last"] = last;
        reply["body"] = QString::fromUtf8(request.getBody());
        QJsonObject cookies;
        for (auto it = request.getCookieMap().cbegin(); it != request.getCookieMap().cend(); ++it)
            cookies[QString::fromUtf8(it.key())] = QString::fromUtf8(it.value());
        reply["cookies"] = cookies;
        response.setHeader("Content-Type", "application/json");
        response.write(QJsonDocument(reply).toJson(QJsonDocument::Compact), true);
    } else if (path == "/parts") {
        // A missing or non-numeric "n" converts to 0 and writes nothing. None of these writes is
        // flagged as the last one, so ending the reply is left to the caller of service().
        const int n = request.getParameter("n").toInt();
        for (int i = 0; i < n; ++i)
            response.write("part" + QByteArray::number(i) + ";");
    } else if (path == "/bulk") {
        const QByteArray bytes = bulkBytes(request.getParameter("size").toLongLong());
        // At least 1, because a missing "piece" converts to 0 and the loop over the offsets below
        // would then never advance.
        const qsizetype piece = qMax<qsizetype>(1, request.getParameter("piece").toLongLong());
        const bool last = request.getParameter("last") == "1";
        if (request.getParameter("length") == "1")
            response.setHeader("Content-Length", qint64(bytes.size()));
        if (request.getParameter("prepared") == "1") {
            const quentra::PreparedParts parts =
                    quentra::PreparedParts::prepare(quentra::AppendOnlyMemoryFile::create(), bytes, piece);
            if (parts.isNull()) {
                response.setStatus(500, "not prepared");
                response.write("not prepared", true);
                return;
            }
            // "last=with" ends the reply in the same call as the parts.
            response.writeInParts(parts, request.getParameter("last") == "with");
            if (last)
                response.write(QByteArray(), true);
        } else if (request.getParameter("inparts") == "1") {
            response.writeInParts(bytes, piece);
            if (last)
                response.write(QByteArray(), true);
        } else {
            // With size=10, piece=4 and last=1 the offsets are 0, 4 and 8, and only the write at 8
            // carries the flag, since 8 + 4 >= 10. With size 0 the loop writes nothing, whatever
            // "last" says.
            for (qsizetype offset = 0; offset < bytes.size(); offset += piece)
                response.write(bytes.mid(offset, piece), last && offset + piece >= bytes.size());
        }
    } else if (path == "/redirect") {
        response.redirect("/echo?from=redirect");
    } else if (path == "/headers") {
        response.setHeader("Zeta", "last");
        response.setHeader("Alpha", "first");
        response.setHeader("X-Mixed", "one");
        response.setHeader("X-Mixed", "replaced");
        response.setCookie("session", "session=abc; HttpOnly");
        response.write("with headers", true);
    } else if (path == "/throw") {
        response.setStatus(200, "OK");
        throw std::runtime_error("handler failure");
    } else if (path == "/gate") {
        // Announces the arrival before blocking, so a test can wait on "entered", act while the
        // request is held here, and then release "go". In the reverse order both sides would wait
        // for each other.
        entered.release();
        go.acquire();
        if (onGate)
            onGate(response);
        else
            response.write("gate passed", true);
    } else if (staticFiles) {
        staticFiles->service(request, response);
    } else {
        response.setStatus(404, "not found");
        response.write("404 not found", true);
    }
}

QByteArray bulkBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The bytes depend on the index alone, so a test can rebuild the expected body from its size.
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
    // is (7936 + 1) & 0xff = 1.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 251) & 0xff);
    return bytes;
}

ServerThread::ServerThread(const quentra::ListenerSettings &settings, quentra::HttpRequestHandler *handler)
{
    m_thread.setObjectName("TestServer");
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // The listener is created on the server's thread, so it belongs to that thread's event loop.
    // The blocking call makes the captures by reference valid and has m_port set before the
    // constructor returns; it stays 0 when listening failed.
    QMetaObject::invokeMethod(
            m_context,
            [&] {
                m_listener = new quentra::HttpListener(settings, handler);
                m_port = m_listener->isListening() ? m_listener->serverPort() : 0;
            },
            Qt::BlockingQueuedConnection);
}

ServerThread::~ServerThread()
{
    stop();
}

void ServerThread::stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit stop(): m_context
    // is already gone by then.
    if (!m_thread.isRunning())
        return;
    // The listener is deleted on the thread it lives in, while that thread's event loop still
    // runs, hence before quit(). Calling stop() from the server's own thread would deadlock on
    // this blocking call.
    QMetaObject::invokeMethod(
            m_context,
            [&] {
                delete m_listener;
                m_listener = nullptr;
                delete m_context;
                m_context = nullptr;
            },
            Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

ProcessResult runProgram(const QString &program, const QStringList &arguments, int timeoutMs, const QByteArray &input)
{
    ProcessResult result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return result;
    if (!input.isEmpty())
        process.write(input);
    // The program sees the end of its input; without this, one that reads stdin to the end would
    // run into the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = process.readAllStandardError();
        return result;
    }
    // A crash is reported as -1, because exitCode() means something only after a normal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

ProcessResult runCurl(const QStringList &arguments, int timeoutMs)
{
    // No proxy from the environment, no user curlrc.
    QStringList args { "-q", "--noproxy", "*", "-s", "--http1.1", "--max-time", "20" };
    // The caller's arguments come last: curl honours -q only as its first argument, and a later
    // --max-time replaces the 20 seconds.
    args << arguments;
    return runProgram("curl", args, timeoutMs);
}

// Returns whatever arrived until the server closed or the time ran out, so a connection the server
// keeps open costs the full timeoutMs. Empty when the connection fails.
QByteArray rawExchange(quint16 port, const QByteArray &request, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(100))
            reply += socket.readAll();
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            reply += socket.readAll();
            break;
        }
    }
    return reply;
}

quentra::ListenerSettings testSettings()
{
    quentra::ListenerSettings s;
    s.host = "127.0.0.1";
    // Port 0 lets the system choose a free port; ServerThread reads the actual one back.
    s.port = 0;
    s.minThreads = 1;
    s.maxThreads = 20;
    s.cleanupInterval = 1000;
    s.readTimeout = 10000;
    s.maxRequestSize = 16000;
    s.maxMultiPartSize = 1000000;
    return s;
}

QByteArray ParsedReply::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

// The body is kept as received, so a chunked reply still contains its chunk framing. Without the
// blank line that ends the head, the result stays at its defaults.
ParsedReply parseReply(const QByteArray &raw)
{
    ParsedReply reply;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    reply.status = status.value(1).toInt();
    // For "HTTP/1.1 404 not found" this skips 8 + 3 characters and two spaces, which keeps a
    // reason of several words whole.
    reply.reason = lines.value(0).trimmed().mid(status.value(0).size() + status.value(1).size() + 2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            reply.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
    }
    reply.body = raw.mid(end + 4);
    return reply;
}

int threadCount()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

int openFileCount()
{
    // System is needed because the links of sockets and pipes lead to no existing file, and QDir
    // leaves such links out otherwise.
    return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// Works only while the server runs in this process. Returns 1 or 0 for TCP_NODELAY on or off, and
// -1 when no descriptor matches or the option can't be read.
int serverSideLowDelay(quint16 serverPort, quint16 clientPort)
{
    const QStringList fds = QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : fds) {
        const int fd = name.toInt();
        sockaddr_in local {}, peer {};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) != 0 || local.sin_family != AF_INET
            || ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0)
            continue;
        // The client's socket may be in this process too, with the two ports swapped, so both are
        // compared to pick the server's end.
        if (ntohs(local.sin_port) != serverPort || ntohs(peer.sin_port) != clientPort)
            continue;
        int value = 0;
        socklen_t size = sizeof value;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) != 0)
            return -1;
        return value != 0 ? 1 : 0;
    }
    return -1;
}
