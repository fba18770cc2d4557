#include "httpresponse.h"

#include "appendonlymemoryfile.h"
#include "httplog.h"
#include "preparedparts.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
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
    // Bytes sent with "more to come" may wait in the kernel for the next send: the last part
    // must push them out even when it has nothing of its own to send.
    bool heldByKernel = false;
    QByteArray gathered;

    bool aborted() const { return abortFlag && abortFlag->load(); }
    bool directPossible() const
    {
        return direct && !broken && socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState;
    }
    void lose(const char *why);
    void gather(const char *data, qsizetype size);
    void gather(const QByteArray &data) { gather(data.constData(), data.size()); }
    bool sendGathered();
    void sendBody(const QByteArray &data);
    bool sendDirect(const char *data, qsizetype size);
    bool sendPiecesDirect(std::vector<iovec> &pieces);
    bool sendPreparedDirect(const PreparedParts &parts, bool lastPart);
    bool waitWritable(int fd, QElapsedTimer &stalled) const;
    void pushHeld();
    void writeHeaders();
    void startBody(qint64 size, bool lastPart);
    void finishBody();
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
    d->pushHeld();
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

// The client went away (reset, closed, stopped reading) or the server stops: an ordinary end of
// the connection, said once; what the reply still holds is dropped.
void HttpResponse::Private::lose(const char *why)
{
    if (!broken)
        QLOG_DEBUG() << "HttpResponse: reply given up," << why;
    broken = true;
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
            lose(aborted() ? "the server stops" : "the client left or stopped reading");
            return false;
        }
        const qint64 before = socket->bytesToWrite();
        socket->waitForBytesWritten(100);
        if (socket->bytesToWrite() < before)
            stalled.restart();
    }
    if (socket->state() != QAbstractSocket::ConnectedState || socket->write(bytes) < 0) {
        lose("the client left");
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
                    lose("the client left");
            }
            gathered.clear();
            return !broken;
        }
        lose(strerror(errno));
        gathered.clear();
        return false;
    }
    gathered.clear();
    return true;
}

// Every piece, in order, as few system calls as the kernel allows, marked as followed by more.
// When the kernel is full this waits for room, as a write through the socket's buffer would wait
// for it to drain; the socket's own buffer stays empty, so the order on the wire is kept.
bool HttpResponse::Private::sendPiecesDirect(std::vector<iovec> &pieces)
{
    const int fd = int(socket->socketDescriptor());
    size_t first = 0;
    const auto skipSent = [&] {
        while (first < pieces.size() && pieces[first].iov_len == 0)
            ++first;
    };
    skipSent();
    QElapsedTimer stalled;
    stalled.start();
    while (first < pieces.size()) {
        msghdr message {};
        message.msg_iov = pieces.data() + first;
        message.msg_iovlen = qMin(pieces.size() - first, size_t(IOV_MAX));
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_MORE);
        if (sent > 0) {
            heldByKernel = true;
            stalled.restart();
            size_t left = size_t(sent);
            while (first < pieces.size() && left >= pieces[first].iov_len) {
                left -= pieces[first].iov_len;
                ++first;
            }
            if (first < pieces.size()) {
                pieces[first].iov_base = static_cast<char *>(pieces[first].iov_base) + left;
                pieces[first].iov_len -= left;
            }
            skipSent();
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitWritable(fd, stalled))
                continue;
            lose(aborted() ? "the server stops" : "the client left or stopped reading");
            return false;
        }
        lose(strerror(errno));
        return false;
    }
    return true;
}

// What was gathered, then the prepared chunked form straight from the file's memory.
bool HttpResponse::Private::sendPreparedDirect(const PreparedParts &parts, bool lastPart)
{
    if (!gathered.isEmpty()) {
        std::vector<iovec> head { { gathered.data(), size_t(gathered.size()) } };
        const bool sent = sendPiecesDirect(head);
        gathered.clear();
        if (!sent)
            return false;
    }
    const int out = int(socket->socketDescriptor());
    const int in = parts.file()->descriptor();
    off_t position = off_t(parts.offset());
    qint64 left = parts.size() + (lastPart ? PreparedParts::lastChunkSize : 0);
    QElapsedTimer stalled;
    stalled.start();
    while (left > 0) {
        const ssize_t sent = ::sendfile(out, in, &position, size_t(left));
        if (sent > 0) {
            left -= sent;
            stalled.restart();
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitWritable(out, stalled))
                continue;
            lose(aborted() ? "the server stops" : "the client left or stopped reading");
            return false;
        }
        // Zero: the file ended before the range did.
        lose(sent == 0 ? "the prepared parts ended early" : strerror(errno));
        return false;
    }
    // A send without "more to come" pushes out what the header left held back.
    heldByKernel = false;
    return true;
}

// Gives up when the client has read nothing for the stall time or the server stops.
bool HttpResponse::Private::waitWritable(int fd, QElapsedTimer &stalled) const
{
    while (!aborted() && stalled.elapsed() <= stalledWriteMs) {
        pollfd entry { fd, POLLOUT, 0 };
        const int ready = ::poll(&entry, 1, 100);
        if (ready > 0)
            return (entry.revents & POLLOUT) && !(entry.revents & (POLLERR | POLLHUP | POLLNVAL));
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

// Setting the option again sends what the kernel holds back at once.
void HttpResponse::Private::pushHeld()
{
    if (!heldByKernel)
        return;
    heldByKernel = false;
    const int fd = socket ? int(socket->socketDescriptor()) : -1;
    const int on = 1;
    if (fd >= 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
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

void HttpResponse::Private::startBody(qint64 size, bool lastPart)
{
    if (sentHeaders)
        return;
    // A body is framed one way only: a "Transfer-Encoding" the handler
    // set is kept only when the body really goes out chunked.
    if (lastPart) {
        headers.remove("Transfer-Encoding");
        headers.insert("Content-Length", QByteArray::number(size));
    } else {
        const QByteArray connection = headers.value("Connection", headers.value("connection"));
        if (connection.compare("close", Qt::CaseInsensitive) != 0 && !headers.contains("Content-Length")) {
            headers.insert("Transfer-Encoding", "chunked");
            chunkedMode = true;
        } else {
            headers.remove("Transfer-Encoding");
        }
    }
    writeHeaders();
}

void HttpResponse::Private::finishBody()
{
    if (chunkedMode && !bodySuppressed)
        gather("0\r\n\r\n", 5);
    // Sent without "more to come", this also pushes out what the kernel held back.
    if (!gathered.isEmpty() && directPossible() && sendDirect(nullptr, 0))
        heldByKernel = false;
    else
        sendGathered();
    pushHeld();
    if (socket && socket->isOpen())
        socket->flush();
    sentLastPart = true;
}

void HttpResponse::write(const QByteArray &data, bool lastPart)
{
    if (d->sentLastPart)
        return;
    d->startBody(data.size(), lastPart);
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
    if (lastPart)
        d->finishBody();
}

void HttpResponse::writeInParts(const QByteArray &data, qsizetype partSize)
{
    if (d->sentLastPart || data.isEmpty())
        return;
    partSize = partSize > 0 ? qMin(partSize, data.size()) : data.size();
    d->startBody(data.size(), false);
    if (d->bodySuppressed)
        return;
    if (!d->directPossible()) {
        // Views, not copies: write() copies each part before it returns.
        for (qsizetype offset = 0; offset < data.size(); offset += partSize)
            write(QByteArray::fromRawData(data.constData() + offset, qMin(partSize, data.size() - offset)));
        return;
    }
    const qsizetype parts = (data.size() + partSize - 1) / partSize;
    // The framing of every part, written before any piece points into it.
    QByteArray framing;
    std::vector<qsizetype> frameEnds;
    if (d->chunkedMode) {
        frameEnds.reserve(size_t(parts));
        for (qsizetype offset = 0; offset < data.size(); offset += partSize) {
            if (offset > 0)
                framing += "\r\n";
            framing += QByteArray::number(qMin(partSize, data.size() - offset), 16) + "\r\n";
            frameEnds.push_back(framing.size());
        }
        framing += "\r\n";
    }
    std::vector<iovec> pieces;
    pieces.reserve(size_t(parts) * 2 + 2);
    pieces.push_back({ d->gathered.data(), size_t(d->gathered.size()) });
    qsizetype frameStart = 0;
    for (qsizetype i = 0, offset = 0; i < parts; ++i, offset += partSize) {
        if (d->chunkedMode) {
            pieces.push_back({ framing.data() + frameStart, size_t(frameEnds[size_t(i)] - frameStart) });
            frameStart = frameEnds[size_t(i)];
        }
        pieces.push_back({ const_cast<char *>(data.constData()) + offset, size_t(qMin(partSize, data.size() - offset)) });
    }
    if (d->chunkedMode)
        pieces.push_back({ framing.data() + frameStart, size_t(framing.size() - frameStart) });
    d->sendPiecesDirect(pieces);
    d->gathered.clear();
}

void HttpResponse::writeInParts(const PreparedParts &parts, bool lastPart)
{
    if (d->sentLastPart || parts.isNull())
        return;
    d->startBody(parts.data().size(), false);
    if (!d->bodySuppressed && d->chunkedMode && d->directPossible()) {
        d->sendPreparedDirect(parts, lastPart);
        if (lastPart) {
            // The closing chunk went with the parts.
            d->chunkedMode = false;
            d->finishBody();
        }
        return;
    }
    if (!d->bodySuppressed)
        writeInParts(parts.data(), parts.partSize());
    if (lastPart)
        write(QByteArray(), true);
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
    d->pushHeld();
    if (d->socket && d->socket->isOpen())
        d->socket->flush();
}

bool HttpResponse::isConnected() const
{
    return d->socket && d->socket->isOpen() && d->socket->state() == QAbstractSocket::ConnectedState && !d->broken;
}

} // namespace quentra
