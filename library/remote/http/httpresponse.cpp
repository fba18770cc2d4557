#include "httpresponse.h"

#include "httplog.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>

#include <cerrno>

#include <sys/socket.h>
#include <sys/uio.h>

namespace quentra {

namespace {

// Held-back bytes above which a writer waits for the client to read.
constexpr qint64 maxQueuedBytes = 16384;
// A client that reads nothing for this long is given up.
constexpr int stalledWriteMs = 30000;
// Header, chunk framing and body parts are gathered up to this size before
// they go to the socket: a reply leaves in a few large writes instead of a
// small write per header, size line and part.
constexpr qsizetype gatherLimit = 262144;
// Parts from this size on are sent without copying them where the socket allows.
constexpr qsizetype directMinimum = 32768;

} // namespace

struct HttpResponse::Private {
    QTcpSocket *socket = nullptr;
    const std::atomic_bool *abortFlag = nullptr;
    QMap<QByteArray, QByteArray> headers;
    QMap<QByteArray, QByteArray> cookies;
    int statusCode = 200;
    QByteArray statusText = "OK";
    bool sentHeaders = false;
    bool sentLastPart = false;
    bool chunkedMode = false;
    bool broken = false;
    bool bodySuppressed = false;
    // Plain TCP: large parts go from the caller's bytes straight to the
    // descriptor together with what was gathered before them, no copy.
    bool direct = false;
    QByteArray gathered;

    bool aborted() const { return abortFlag && abortFlag->load(); }
    bool directPossible() const
    {
        return direct && !broken && socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState;
    }
    void gather(const char *data, qsizetype size);
    void gather(const QByteArray &data) { gather(data.constData(), data.size()); }
    bool sendGathered();
    void sendBody(const QByteArray &data);
    bool sendDirect(const char *data, qsizetype size);
    void writeHeaders();
};

HttpResponse::HttpResponse(QTcpSocket *socket, const std::atomic_bool *abortFlag)
    : d(std::make_unique<Private>())
{
    d->socket = socket;
    d->abortFlag = abortFlag;
    d->direct = socket && !qobject_cast<QSslSocket *>(socket) && socket->socketDescriptor() != -1;
}

HttpResponse::~HttpResponse()
{
    d->sendGathered();
}

void HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    d->headers.insert(name, value);
}

void HttpResponse::setHeader(const QByteArray &name, qint64 value)
{
    d->headers.insert(name, QByteArray::number(value));
}

const QMap<QByteArray, QByteArray> &HttpResponse::getHeaders() const
{
    return d->headers;
}

void HttpResponse::clearHeaders()
{
    d->headers.clear();
}

void HttpResponse::setStatus(int statusCode, const QByteArray &description)
{
    d->statusCode = statusCode;
    d->statusText = description;
}

int HttpResponse::getStatusCode() const
{
    return d->statusCode;
}

void HttpResponse::setCookie(const QByteArray &name, const QByteArray &value)
{
    if (!name.isEmpty())
        d->cookies.insert(name, value);
}

// Copies into the gathering buffer, sending it whenever it is full; the
// caller's bytes are never kept.
void HttpResponse::Private::gather(const char *data, qsizetype size)
{
    while (size > 0 && !broken) {
        // Small replies grow as they need; a large part gets the whole buffer
        // at once rather than growing it by copies.
        if (size >= 16384 && gathered.capacity() < gatherLimit)
            gathered.reserve(gatherLimit);
        const qsizetype piece = qMin(size, gatherLimit - gathered.size());
        gathered.append(data, piece);
        data += piece;
        size -= piece;
        if (gathered.size() >= gatherLimit)
            sendGathered();
    }
}

// Waits while the socket holds too much, so a large body never piles up in
// memory; gives up when the client stops reading or the server stops. The
// gathered bytes are handed over whole: the socket shares them, no copy.
bool HttpResponse::Private::sendGathered()
{
    if (gathered.isEmpty())
        return !broken;
    QByteArray bytes = std::move(gathered);
    gathered = QByteArray();
    if (broken || !socket || !socket->isOpen())
        return false;
    QElapsedTimer stalled;
    stalled.start();
    while (socket->bytesToWrite() > maxQueuedBytes) {
        if (aborted() || socket->state() != QAbstractSocket::ConnectedState || stalled.elapsed() > stalledWriteMs) {
            broken = true;
            return false;
        }
        const qint64 before = socket->bytesToWrite();
        socket->waitForBytesWritten(100);
        if (socket->bytesToWrite() < before)
            stalled.restart();
    }
    if (socket->state() != QAbstractSocket::ConnectedState || socket->write(bytes) < 0) {
        broken = true;
        return false;
    }
    return true;
}

void HttpResponse::Private::sendBody(const QByteArray &data)
{
    if (data.size() >= directMinimum && directPossible()) {
        sendDirect(data.constData(), data.size());
        return;
    }
    gather(data);
}

// Gathered bytes and the part in one system call, as far as the kernel takes
// them; the socket queues the rest. Only used while the socket queues nothing,
// so the order of bytes on the wire is kept.
bool HttpResponse::Private::sendDirect(const char *data, qsizetype size)
{
    const int fd = int(socket->socketDescriptor());
    iovec pieces[2] = { { gathered.data(), size_t(gathered.size()) }, { const_cast<char *>(data), size_t(size) } };
    int first = 0;
    const auto skipSent = [&] {
        while (first < 2 && pieces[first].iov_len == 0)
            ++first;
    };
    skipSent();
    while (first < 2) {
        msghdr message {};
        message.msg_iov = pieces + first;
        message.msg_iovlen = size_t(2 - first);
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent > 0) {
            size_t left = size_t(sent);
            while (first < 2 && left >= pieces[first].iov_len) {
                left -= pieces[first].iov_len;
                ++first;
            }
            if (first < 2) {
                pieces[first].iov_base = static_cast<char *>(pieces[first].iov_base) + left;
                pieces[first].iov_len -= left;
            }
            skipSent();
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The kernel is full: the rest waits in the socket's buffer, and
            // the next part is held back there as any other write.
            for (; first < 2; ++first) {
                if (pieces[first].iov_len > 0
                    && socket->write(static_cast<const char *>(pieces[first].iov_base), qint64(pieces[first].iov_len)) < 0)
                    broken = true;
            }
            gathered.clear();
            return !broken;
        }
        broken = true;
        gathered.clear();
        return false;
    }
    gathered.clear();
    return true;
}

void HttpResponse::Private::writeHeaders()
{
    gather("HTTP/1.1 ", 9);
    gather(QByteArray::number(statusCode));
    gather(" ", 1);
    gather(statusText);
    gather("\r\n", 2);
    // QMap iterates in ascending byte order of the names.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        gather(it.key());
        gather(": ", 2);
        gather(it.value());
        gather("\r\n", 2);
    }
    for (const QByteArray &cookie : std::as_const(cookies)) {
        gather("Set-Cookie: ", 12);
        gather(cookie);
        gather("\r\n", 2);
    }
    gather("\r\n", 2);
    sentHeaders = true;
}

void HttpResponse::write(const QByteArray &data, bool lastPart)
{
    if (d->sentLastPart)
        return;
    if (!d->sentHeaders) {
        // A body is framed one way only: a "Transfer-Encoding" the handler
        // set is kept only when the body really goes out chunked.
        if (lastPart) {
            d->headers.remove("Transfer-Encoding");
            d->headers.insert("Content-Length", QByteArray::number(data.size()));
        } else {
            const QByteArray connection = d->headers.value("Connection", d->headers.value("connection"));
            if (connection.compare("close", Qt::CaseInsensitive) != 0 && !d->headers.contains("Content-Length")) {
                d->headers.insert("Transfer-Encoding", "chunked");
                d->chunkedMode = true;
            } else {
                d->headers.remove("Transfer-Encoding");
            }
        }
        d->writeHeaders();
    }
    if (!data.isEmpty() && !d->bodySuppressed) {
        if (d->chunkedMode) {
            d->gather(QByteArray::number(data.size(), 16));
            d->gather("\r\n", 2);
            d->sendBody(data);
            d->gather("\r\n", 2);
        } else {
            d->sendBody(data);
        }
    }
    if (lastPart) {
        if (d->chunkedMode && !d->bodySuppressed)
            d->gather("0\r\n\r\n", 5);
        if (d->directPossible())
            d->sendDirect(nullptr, 0);
        else
            d->sendGathered();
        if (d->socket && d->socket->isOpen())
            d->socket->flush();
        d->sentLastPart = true;
    }
}

void HttpResponse::setBodySuppressed(bool suppressed)
{
    d->bodySuppressed = suppressed;
}

bool HttpResponse::hasSentLastPart() const
{
    return d->sentLastPart;
}

void HttpResponse::redirect(const QByteArray &url)
{
    setStatus(303, "See Other");
    setHeader("Location", url);
    write("Redirect", true);
}

void HttpResponse::flush()
{
    d->sendGathered();
    if (d->socket && d->socket->isOpen())
        d->socket->flush();
}

bool HttpResponse::isConnected() const
{
    return d->socket && d->socket->isOpen() && d->socket->state() == QAbstractSocket::ConnectedState && !d->broken;
}

} // namespace quentra
