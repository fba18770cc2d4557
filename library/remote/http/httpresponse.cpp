#include "httpresponse.h"

#include "httplog.h"

#include <QElapsedTimer>
#include <QTcpSocket>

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
    QByteArray gathered;

    bool aborted() const { return abortFlag && abortFlag->load(); }
    void gather(const char *data, qsizetype size);
    void gather(const QByteArray &data) { gather(data.constData(), data.size()); }
    bool sendGathered();
    void writeHeaders();
};

HttpResponse::HttpResponse(QTcpSocket *socket, const std::atomic_bool *abortFlag)
    : d(std::make_unique<Private>())
{
    d->socket = socket;
    d->abortFlag = abortFlag;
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
            d->gather(data);
            d->gather("\r\n", 2);
        } else {
            d->gather(data);
        }
    }
    if (lastPart) {
        if (d->chunkedMode && !d->bodySuppressed)
            d->gather("0\r\n\r\n", 5);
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
