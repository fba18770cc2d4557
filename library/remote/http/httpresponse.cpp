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

    bool aborted() const { return abortFlag && abortFlag->load(); }
    bool writeToSocket(const QByteArray &data);
    void writeHeaders();
};

HttpResponse::HttpResponse(QTcpSocket *socket, const std::atomic_bool *abortFlag)
    : d(std::make_unique<Private>())
{
    d->socket = socket;
    d->abortFlag = abortFlag;
}

HttpResponse::~HttpResponse() = default;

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

// Waits while the socket holds too much, so a large body never piles up in
// memory; gives up when the client stops reading or the server stops.
bool HttpResponse::Private::writeToSocket(const QByteArray &data)
{
    if (broken || !socket || !socket->isOpen())
        return false;
    qsizetype done = 0;
    while (done < data.size()) {
        QElapsedTimer stalled;
        stalled.start();
        while (socket->bytesToWrite() > maxQueuedBytes) {
            if (aborted() || socket->state() != QAbstractSocket::ConnectedState
                || stalled.elapsed() > stalledWriteMs) {
                broken = true;
                return false;
            }
            const qint64 before = socket->bytesToWrite();
            socket->waitForBytesWritten(100);
            if (socket->bytesToWrite() < before)
                stalled.restart();
        }
        if (socket->state() != QAbstractSocket::ConnectedState) {
            broken = true;
            return false;
        }
        const qsizetype piece = qMin<qsizetype>(data.size() - done, 65536);
        const qint64 written = socket->write(data.constData() + done, piece);
        if (written < 0) {
            broken = true;
            return false;
        }
        done += written;
    }
    return true;
}

void HttpResponse::Private::writeHeaders()
{
    QByteArray buffer;
    buffer.reserve(256);
    buffer += "HTTP/1.1 ";
    buffer += QByteArray::number(statusCode);
    buffer += ' ';
    buffer += statusText;
    buffer += "\r\n";
    // QMap iterates in ascending byte order of the names.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        buffer += it.key();
        buffer += ": ";
        buffer += it.value();
        buffer += "\r\n";
    }
    for (const QByteArray &cookie : std::as_const(cookies)) {
        buffer += "Set-Cookie: ";
        buffer += cookie;
        buffer += "\r\n";
    }
    buffer += "\r\n";
    writeToSocket(buffer);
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
            d->writeToSocket(QByteArray::number(data.size(), 16) + "\r\n");
            d->writeToSocket(data);
            d->writeToSocket("\r\n");
        } else {
            d->writeToSocket(data);
        }
    }
    if (lastPart) {
        if (d->chunkedMode && !d->bodySuppressed)
            d->writeToSocket("0\r\n\r\n");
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
    if (d->socket && d->socket->isOpen())
        d->socket->flush();
}

bool HttpResponse::isConnected() const
{
    return d->socket && d->socket->isOpen() && d->socket->state() == QAbstractSocket::ConnectedState && !d->broken;
}

} // namespace quentra
