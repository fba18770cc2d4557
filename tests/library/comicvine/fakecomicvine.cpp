/*
 * Plays a small HTTP server on the loopback address, driven by the owning thread's event loop.
 * Bytes of a connection gather in a per-socket buffer until the headers are complete; the request
 * is then parsed, recorded and given to the handler of its exact path or to the fallback. The
 * handler's reply goes to answer(), which writes it, spoils it on purpose or sets it aside for
 * releaseHeld(), according to its kind. listen() has to succeed before url() or baseUrl() yields
 * an address a client can reach.
 */
#include "fakecomicvine.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

FakeComicVine::FakeComicVine()
{
    // Installs the 404 fallback, so a path without a route finds a callable handler from the first
    // request on.
    reset();
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Buffers are keyed by the socket's address, which a later socket may get again, so
            // the entry goes when the socket does.
            connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
        }
    });
}

FakeComicVine::~FakeComicVine()
{
    m_server.close();
}

void FakeComicVine::reset()
{
    m_routes.clear();
    m_requests.clear();
    // Dropped held replies are never sent; their sockets stay open without an answer.
    m_held.clear();
    m_fallback = [](const Request &) {
        Reply reply;
        reply.status = 404;
        reply.contentType = "text/html";
        reply.body = "<html><body>Not here</body></html>";
        return reply;
    };
}

bool FakeComicVine::listen()
{
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString FakeComicVine::baseUrl() const
{
    return url(QStringLiteral("/api"));
}

QString FakeComicVine::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void FakeComicVine::route(const QString &path, Handler handler)
{
    m_routes.insert(path, std::move(handler));
}

QList<FakeComicVine::Request> FakeComicVine::requestsTo(const QString &path) const
{
    QList<Request> found;
    for (const Request &request : m_requests) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

FakeComicVine::Reply FakeComicVine::json(const QByteArray &body, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

void FakeComicVine::onData(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // The headers may come in several pieces; what has arrived stays in the buffer for the next
    // readyRead.
    if (end < 0)
        return;
    // Splitting at the line feed leaves a carriage return on each line, which the trimmed() calls
    // below take off.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.clear();
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');

    Request request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    const qsizetype question = request.target.indexOf('?');
    request.rawQuery = question < 0 ? QByteArray() : request.target.mid(question + 1);
    const QUrl url(QString::fromLatin1("http://fake") + QString::fromLatin1(request.target));
    request.path = url.path();
    // Kept encoded so that an escaped separator stays inside its value: "query=a%26b" is one item,
    // not "query=a" and "b".
    request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "user-agent")
            request.userAgent = line.mid(colon + 1).trimmed();
    }
    m_requests.append(request);

    // The reply is worked out before requestReceived goes out, and written after it.
    const Handler handler = m_routes.value(request.path, m_fallback);
    const Reply reply = handler(request);
    emit requestReceived(request.path);
    answer(socket, reply);
}

void FakeComicVine::answer(QTcpSocket *socket, const Reply &reply)
{
    using Kind = Reply::Kind;
    if (reply.kind == Kind::Silent)
        return;
    if (reply.kind == Kind::Held) {
        // The client may hang up while the reply waits, hence the guarded pointer.
        m_held.append({ QPointer<QTcpSocket>(socket), reply });
        return;
    }
    const QByteArray reason = reply.status == 200 ? "OK" : "Status";
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason + "\r\nContent-Type: "
        + reply.contentType + "\r\nConnection: close\r\n";
    if (reply.kind == Kind::NeverEnds) {
        // Announced below the scraper's answer limit, so that only time ends it.
        socket->write(head + "Content-Length: 1000000\r\n\r\n" + reply.body.left(16));
        // Bytes keep coming, so only the client's own time limit ends the transfer.
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        timer->start(50);
        return;
    }
    if (reply.kind == Kind::Unannounced) {
        // With no length announced, closing the connection is what marks the end of the body.
        socket->write(head + "\r\n" + reply.body);
        socket->disconnectFromHost();
        return;
    }
    if (reply.kind == Kind::Truncated) {
        // A body of 100 bytes is announced as 100 and cut off after 50.
        socket->write(head + "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n"
                      + reply.body.left(reply.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    socket->write(head + "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body);
    socket->disconnectFromHost();
}

void FakeComicVine::releaseHeld()
{
    // The list is emptied before anything is sent, so a reply held meanwhile waits for the next
    // call.
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, reply] : held) {
        if (socket) {
            Reply complete = reply;
            // Left as Held, the reply would go straight back into the list.
            complete.kind = Reply::Kind::Complete;
            answer(socket, complete);
        }
    }
}
