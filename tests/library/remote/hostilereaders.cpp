#include "hostilereaders.h"

#include "apitestclient.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMutex>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QThread>

#include <cstring>

#include <sys/socket.h>

namespace HostileReaders {

namespace {

// How long a reader waits for the server's next byte before it calls the server stalled.
constexpr int waitMs = 30000;
// What a request body the readers cut off may hold; the server reads it into memory.
constexpr int maxBodyBytes = 262144;

// Follows a reply's framing (Content-Length or chunked) far enough to know where it ends.
class ReplyEnd
{
public:
    void feed(const char *data, qsizetype size)
    {
        while (size > 0 && !m_complete) {
            const qsizetype used = step(data, size);
            data += used;
            size -= used;
        }
    }
    bool complete() const { return m_complete; }
    int status() const { return m_status; }

private:
    enum State { Head, Sized, ChunkLine, ChunkData, ChunkEnd, Trailer };

    qsizetype step(const char *data, qsizetype size)
    {
        if (m_state == Sized || m_state == ChunkData) {
            const qsizetype used = qsizetype(qMin<qint64>(m_left, size));
            m_left -= used;
            if (m_left == 0) {
                m_complete = m_state == Sized;
                m_state = ChunkEnd;
            }
            return used;
        }
        const char *newline = static_cast<const char *>(memchr(data, '\n', size_t(size)));
        const qsizetype used = newline ? qsizetype(newline - data) + 1 : size;
        m_line.append(data, used);
        if (newline)
            lineEnded(m_line.trimmed());
        if (newline)
            m_line.clear();
        return used;
    }

    void lineEnded(const QByteArray &line)
    {
        switch (m_state) {
        case Head:
            if (m_status == 0) {
                m_status = line.split(' ').value(1).toInt();
            } else if (line.isEmpty()) {
                if (m_chunked) {
                    m_state = ChunkLine;
                } else {
                    m_state = Sized;
                    m_complete = m_left == 0;
                }
            } else if (line.toLower().startsWith("content-length:")) {
                m_left = line.mid(15).trimmed().toLongLong();
            } else if (line.toLower() == "transfer-encoding: chunked") {
                m_chunked = true;
            }
            break;
        case ChunkLine:
            m_left = line.toLongLong(nullptr, 16);
            m_state = m_left == 0 ? Trailer : ChunkData;
            break;
        case ChunkEnd:
            m_state = ChunkLine;
            break;
        case Trailer:
            m_complete = line.isEmpty();
            break;
        default:
            break;
        }
    }

    State m_state = Head;
    QByteArray m_line;
    int m_status = 0;
    bool m_chunked = false;
    qint64 m_left = 0;
    bool m_complete = false;
};

// One connection of a reader who leaves early. Only the bytes it asks for leave the kernel: the
// rest of a reply stays unread there, as with a reader whose phone left the network.
class Connection
{
public:
    explicit Connection(bool tls)
        : m_socket(tls ? new QSslSocket : new QTcpSocket)
        , m_tls(tls)
    {
        m_socket->setReadBufferSize(16384);
    }

    bool open(quint16 port)
    {
        if (m_tls) {
            auto *ssl = static_cast<QSslSocket *>(m_socket.get());
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            return ssl->waitForEncrypted(waitMs);
        }
        m_socket->connectToHost(QHostAddress::LocalHost, port);
        return m_socket->waitForConnected(waitMs);
    }

    bool send(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return true;
        m_socket->write(bytes);
        while (m_socket->bytesToWrite() > 0) {
            if (!m_socket->waitForBytesWritten(waitMs))
                return false;
        }
        return true;
    }

    // Reads `count` bytes of the reply, fewer when it ends first; false when the server sent
    // nothing for the wait while the connection stayed open.
    bool receive(qint64 count, ReplyEnd &reply)
    {
        while (count > 0 && !reply.complete()) {
            if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(waitMs))
                return m_socket->state() != QAbstractSocket::ConnectedState;
            const QByteArray got = m_socket->read(qMin<qint64>(count, 16384));
            reply.feed(got.constData(), got.size());
            count -= got.size();
        }
        return true;
    }

    // The connection is reset: with a zero linger the close throws away what is unsent and unread.
    void reset()
    {
        const int fd = int(m_socket->socketDescriptor());
        if (fd >= 0) {
            const linger noLinger { 1, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
        }
        m_socket->abort();
    }

    // Ends the sending side only and reads on until the server closes; false when it stalls.
    bool halfClose()
    {
        const int fd = int(m_socket->socketDescriptor());
        if (fd >= 0)
            ::shutdown(fd, SHUT_WR);
        m_socket->setReadBufferSize(0);
        for (;;) {
            m_socket->readAll();
            if (!m_socket->waitForReadyRead(waitMs))
                break;
        }
        const bool ended = m_socket->state() != QAbstractSocket::ConnectedState;
        m_socket->abort();
        return ended;
    }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_tls;
};

} // namespace

const char *kindName(Kind kind)
{
    static const char *const names[KindCount] = { "request head", "request body", "comic opening", "first-time page",
                                                  "prepared page", "cover", "static file" };
    return names[kind];
}

struct Crowd::Shared {
    Target target;
    quint32 seed = 0;
    std::atomic_bool stop { false };
    QMutex mutex;
    Tally tally;

    void fail(const QString &what)
    {
        QMutexLocker locker(&mutex);
        if (tally.failures.size() < 20)
            tally.failures.append(what);
    }
    void count(Kind kind, bool cut)
    {
        QMutexLocker locker(&mutex);
        ++tally.connections;
        if (cut)
            ++tally.cut[kind];
    }

    QByteArray get(const QByteArray &target, const QByteArray &session) const
    {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nx-request-id: " + session + "\r\n\r\n";
    }
    ApiReply honest(const QByteArray &target, const QByteArray &session)
    {
        ApiRequestData request;
        request.target = target;
        request.tls = this->target.tls;
        request.headers.append({ "x-request-id", session });
        {
            QMutexLocker locker(&mutex);
            ++tally.connections;
        }
        return ApiTestClient::send(this->target.port, request, waitMs);
    }
    QByteArray comic(qulonglong id) const { return target.libraryPrefix + "/comic/" + QByteArray::number(id); }

    // Ends the connection by a reset or a half-close, as `random` says.
    void leave(Connection &connection, QRandomGenerator &random, Kind kind)
    {
        if (random.bounded(2) == 0)
            connection.reset();
        else if (!connection.halfClose())
            fail(QStringLiteral("%1: the server kept a half-closed connection open").arg(QLatin1String(kindName(kind))));
    }

    // Sends `request` whole, reads a random part of its reply (at most about `replySize`) and
    // leaves. The reply's status when its line arrived, 0 when it did not, -1 on failure.
    int cutReply(QRandomGenerator &random, const QByteArray &request, Kind kind, qint64 replySize)
    {
        Connection connection(target.tls);
        if (!connection.open(target.port)) {
            fail(QStringLiteral("%1: no connection").arg(QLatin1String(kindName(kind))));
            return -1;
        }
        if (!connection.send(request)) {
            fail(QStringLiteral("%1: request not taken").arg(QLatin1String(kindName(kind))));
            return -1;
        }
        // Most leave within the first few kilobytes, the others anywhere.
        const qint64 offset = random.bounded(4) != 0 ? random.bounded(4096) : random.bounded(qMax<qint64>(1, replySize));
        ReplyEnd reply;
        if (!connection.receive(offset, reply)) {
            fail(QStringLiteral("%1: the server stalled").arg(QLatin1String(kindName(kind))));
            return -1;
        }
        count(kind, !reply.complete());
        leave(connection, random, kind);
        return reply.status();
    }

    // A request cut off in its head or in its body.
    void cutRequest(QRandomGenerator &random, const QByteArray &session)
    {
        const bool inBody = random.bounded(2) == 1;
        QByteArray request;
        if (inBody) {
            const int size = 1 + int(random.bounded(maxBodyBytes));
            request = "POST /v2/sync HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: "
                    + QByteArray::number(size) + "\r\n\r\n";
            request += QByteArray(int(random.bounded(size)), 'u');
        } else {
            const QByteArray whole = get(comic(target.largeComic) + "/page/0", session);
            request = whole.left(int(random.bounded(whole.size())));
        }
        const Kind kind = inBody ? RequestBody : RequestHead;
        Connection connection(target.tls);
        if (!connection.open(target.port) || !connection.send(request)) {
            fail(QStringLiteral("%1: no connection").arg(QLatin1String(kindName(kind))));
            return;
        }
        count(kind, true);
        leave(connection, random, kind);
    }

    // Opens the large comic (that reply cut too) and asks for its large page a few times: the
    // first reply of a document's page goes out from the page's bytes, the next ones from its
    // prepared parts. One in eight is read whole and compared with the archive entry, and the
    // first one a reader gets at all. The small comic opened at the end takes the large document
    // out of the session.
    void visitLargeComic(QRandomGenerator &random, const QByteArray &session, bool &readWhole)
    {
        const QByteArray page = comic(target.largeComic) + "/page/0";
        if (cutReply(random, get(comic(target.largeComic), session), OpenReply, 2048) < 0)
            return;
        bool served = false;
        const int requests = 1 + int(random.bounded(4));
        for (int i = 0; i < requests && !stop;) {
            int status;
            if (random.bounded(8) == 0 || !readWhole) {
                const ApiReply reply = honest(page, session);
                if (!reply.ok) {
                    fail(QStringLiteral("large page read whole: %1").arg(reply.error));
                    return;
                }
                status = reply.status;
                if (status == 200 && reply.body != target.largePage) {
                    fail(QStringLiteral("large page read whole: %1 bytes differ from the archive entry").arg(reply.body.size()));
                    return;
                }
                if (status == 200) {
                    readWhole = true;
                    QMutexLocker locker(&mutex);
                    ++tally.wholePages;
                }
            } else {
                status = cutReply(random, get(page, session), served ? PreparedPage : FirstPage,
                                  target.largePage.size() + 4096);
            }
            if (status < 0 || status == 404)
                return; // not opened (its request was cut) or taken from the session meanwhile
            if (status == 412) {
                QThread::msleep(2); // still being extracted: asked again, as a reader does
                continue;
            }
            served = served || status == 200;
            ++i;
        }
        const ApiReply small = honest(comic(target.smallComic), session);
        if (!small.ok || small.status != 200)
            fail(QStringLiteral("opening the small comic: %1 %2").arg(small.status).arg(small.error));
    }

    void run(int index)
    {
        QRandomGenerator random(seed + quint32(index) * 7919u);
        const QByteArray session = "hostile-" + QByteArray::number(index);
        bool readWhole = false;
        while (!stop) {
            switch (random.bounded(4)) {
            case 0:
                cutRequest(random, session);
                break;
            case 1:
                if (random.bounded(2) == 0)
                    cutReply(random, get(target.cover, session), Cover, 20000);
                else
                    cutReply(random, get(target.staticFile, session), StaticFile, 20000);
                break;
            default:
                visitLargeComic(random, session, readWhole);
                break;
            }
        }
    }
};

Crowd::Crowd(const Target &target, int threads, quint32 seed)
    : m_shared(std::make_unique<Shared>())
{
    m_shared->target = target;
    m_shared->seed = seed;
    qInfo("hostile readers: %d threads, seed %u (ZIMBREL_STRESS_SEED=%u repeats their choices)", threads, seed, seed);
    for (int i = 0; i < threads; ++i) {
        m_threads.append(QThread::create([shared = m_shared.get(), i] { shared->run(i); }));
        m_threads.last()->start();
    }
}

Crowd::~Crowd()
{
    stop();
}

Tally Crowd::stop()
{
    m_shared->stop = true;
    // The calling thread's events go on meanwhile: the server may need them (deferred deletions).
    for (QThread *thread : std::as_const(m_threads)) {
        while (!thread->wait(10))
            QCoreApplication::processEvents();
        delete thread;
    }
    m_threads.clear();
    QMutexLocker locker(&m_shared->mutex);
    return m_shared->tally;
}

quint32 Crowd::seedFromEnvironment()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("ZIMBREL_STRESS_SEED").toUInt(&ok);
    return ok ? seed : QRandomGenerator::global()->generate();
}

} // namespace HostileReaders
