/*
 * Writes one HTTP request to a local socket and takes the reply apart by hand, without an HTTP
 * library, so that reason texts and chunk sizes stay visible. A reader buffers the incoming bytes
 * and hands them out as lines or counted blocks, and the send step uses it for the status line,
 * the headers and the body in turn. The shorthands build a request and run that blocking step on a
 * worker thread while the caller's event loop goes on.
 */
#include "apitestclient.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace {

// Bytes that arrive beyond the part asked for stay in the buffer for the next call, so one Reader
// must serve the whole reply. It only refers to the socket, which has to outlive it.
class Reader
{
public:
    Reader(QTcpSocket &socket, QDeadlineTimer deadline)
        : m_socket(socket)
        , m_deadline(deadline)
    {
    }

    // Reads more bytes; false at end of stream or time-out.
    bool more()
    {
        // Waiting data is taken even if the peer has already closed the connection; only an empty,
        // closed socket means the end.
        if (m_socket.bytesAvailable() == 0) {
            if (m_socket.state() != QAbstractSocket::ConnectedState)
                return false;
            const qint64 left = m_deadline.remainingTime();
            // A deadline without end reports a negative time, which is replaced by 30 seconds a
            // wait. After a failed wait the socket is checked once more, as data may still have
            // come in.
            if (left == 0 || !m_socket.waitForReadyRead(int(qMin<qint64>(left < 0 ? 30000 : left, 30000))))
                return m_socket.bytesAvailable() > 0 ? appendAvailable() : false;
        }
        return appendAvailable();
    }

    bool line(QByteArray &out)
    {
        for (;;) {
            // The line is handed out without its CRLF. An unfinished line stays in the buffer and
            // the call fails.
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end >= 0) {
                out = m_buffer.left(end);
                m_buffer.remove(0, end + 2);
                return true;
            }
            if (!more())
                return false;
        }
    }

    bool bytes(qsizetype count, QByteArray &out)
    {
        while (m_buffer.size() < count) {
            if (!more())
                return false;
        }
        out = m_buffer.left(count);
        m_buffer.remove(0, count);
        return true;
    }

    QByteArray rest()
    {
        while (more()) { }
        QByteArray all = m_buffer;
        m_buffer.clear();
        return all;
    }

private:
    bool appendAvailable()
    {
        const QByteArray data = m_socket.readAll();
        m_buffer += data;
        return !data.isEmpty();
    }

    QTcpSocket &m_socket;
    // One deadline covers the whole reply and is not renewed for each read.
    QDeadlineTimer m_deadline;
    QByteArray m_buffer;
};

} // namespace

namespace ApiTestClient {

ApiReply send(quint16 port, const ApiRequestData &request, int timeoutMs)
{
    ApiReply reply;
    // The socket's real type follows request.tls, which is what makes the casts to QSslSocket
    // below valid.
    const std::unique_ptr<QTcpSocket> owned = request.tls ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    QTcpSocket &socket = *owned;
    if (request.tls) {
        auto &ssl = static_cast<QSslSocket &>(socket);
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    } else {
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    if (request.tls ? !static_cast<QSslSocket &>(socket).waitForEncrypted(timeoutMs) : !socket.waitForConnected(timeoutMs)) {
        reply.error = QStringLiteral("connect: ") + socket.errorString();
        return reply;
    }
    QByteArray raw = request.method + ' ' + request.target + " HTTP/1.1\r\n";
    raw += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    for (const auto &header : request.headers)
        raw += header.first + ": " + header.second + "\r\n";
    // A POST with an empty body still announces a length of 0. Turning sendContentLength off lets
    // a test send a body without announcing it.
    if (request.sendContentLength && (!request.body.isEmpty() || request.method == "POST"))
        raw += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    raw += "\r\n" + request.body;
    socket.write(raw);
    // The wait also returns false when nothing is left to write, so it counts as a failure only if
    // bytes are still pending.
    if (!socket.waitForBytesWritten(timeoutMs) && socket.bytesToWrite() > 0) {
        reply.error = QStringLiteral("write: ") + socket.errorString();
        return reply;
    }

    Reader reader(socket, QDeadlineTimer(timeoutMs));
    QByteArray statusLine;
    if (!reader.line(statusLine)) {
        reply.error = QStringLiteral("no status line");
        return reply;
    }
    const QList<QByteArray> words = statusLine.split(' ');
    if (words.size() < 2 || !words.at(0).startsWith("HTTP/")) {
        reply.error = QStringLiteral("bad status line: ") + QString::fromLatin1(statusLine);
        return reply;
    }
    reply.status = words.at(1).toInt();
    // The reason may contain blanks, so it is cut from the line and not taken from the words: in
    // "HTTP/1.1 412 opening file" it starts at 8 + 3 + 2 = 13.
    reply.reason = statusLine.mid(words.at(0).size() + words.at(1).size() + 2);
    for (;;) {
        QByteArray line;
        if (!reader.line(line)) {
            reply.error = QStringLiteral("headers cut off");
            return reply;
        }
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        // Only the first colon divides, so values may contain more. A repeated header replaces the
        // earlier one.
        reply.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }

    // A reply to HEAD may state a length, but no body follows; reading on would only run into the
    // deadline.
    if (request.method == "HEAD") {
        reply.ok = true;
        return reply;
    }
    if (reply.header("transfer-encoding").toLower() == "chunked") {
        reply.chunked = true;
        for (;;) {
            QByteArray sizeLine;
            if (!reader.line(sizeLine)) {
                reply.error = QStringLiteral("chunk size cut off");
                return reply;
            }
            bool ok = false;
            // The size is hexadecimal and may be followed by an extension after ";": "1a;x=y"
            // gives 26.
            const qsizetype size = sizeLine.split(';').at(0).trimmed().toLongLong(&ok, 16);
            if (!ok) {
                reply.error = QStringLiteral("bad chunk size");
                return reply;
            }
            QByteArray data;
            if (size > 0 && !reader.bytes(size, data)) {
                reply.error = QStringLiteral("chunk cut off");
                return reply;
            }
            QByteArray crlf;
            // Takes the CRLF after the chunk's data. After the chunk of size 0 it takes the blank
            // line that ends the reply.
            if (!reader.line(crlf)) {
                reply.error = QStringLiteral("chunk end cut off");
                return reply;
            }
            if (size == 0)
                break;
            reply.body += data;
            reply.chunkSizes.append(size);
        }
    } else if (reply.hasHeader("content-length")) {
        const qsizetype length = reply.header("content-length").toLongLong();
        if (!reader.bytes(length, reply.body)) {
            reply.error = QStringLiteral("body cut off");
            return reply;
        }
    } else {
        // With neither chunks nor a length, the end of the connection marks the end of the body.
        reply.body = reader.rest();
    }
    reply.ok = true;
    return reply;
}

ApiReply fetch(quint16 port, const ApiRequestData &request, int timeoutMs)
{
    ApiReply reply;
    QEventLoop loop;
    // The socket is created and used wholly inside this thread. The reply is written through a
    // reference, so it may be read only after wait().
    QThread *worker = QThread::create([&] { reply = send(port, request, timeoutMs); });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // If the thread ends between this check and exec(), the quit is still queued for the loop and
    // ends it at once.
    if (!worker->isFinished())
        loop.exec();
    worker->wait();
    delete worker;
    return reply;
}

ApiReply get(quint16 port, const QByteArray &target, const QByteArray &requestId)
{
    ApiRequestData req;
    req.target = target;
    if (!requestId.isEmpty())
        req.headers.append({ "X-Request-Id", requestId });
    return fetch(port, req);
}

ApiReply post(quint16 port, const QByteArray &target, const QByteArray &body, const QByteArray &requestId,
              const QByteArray &contentType)
{
    ApiRequestData req;
    req.method = "POST";
    req.target = target;
    req.body = body;
    if (!requestId.isEmpty())
        req.headers.append({ "X-Request-Id", requestId });
    if (!contentType.isEmpty())
        req.headers.append({ "Content-Type", contentType });
    return fetch(port, req);
}

} // namespace ApiTestClient
