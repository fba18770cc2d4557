#ifndef QUENTRA_HTTPRESPONSE_H
#define QUENTRA_HTTPRESPONSE_H

#include <QByteArray>
#include <QMap>

#include <atomic>
#include <memory>

class QTcpSocket;

namespace quentra {

class PreparedParts;

// The response to one request, written to the connection's socket. Headers,
// framing and parts are gathered into large writes, sent when enough has
// gathered, at the last part or at flush(). A response without Content-Length
// whose first write is not the last part is sent chunked. Lives on the
// connection thread.
class HttpResponse
{
    Q_DISABLE_COPY(HttpResponse)
public:
    // abortFlag, when given, is raised by the server when it stops: writes
    // then give up instead of waiting for a slow client.
    explicit HttpResponse(QTcpSocket *socket, const std::atomic_bool *abortFlag = nullptr);
    ~HttpResponse();

    // Sets or replaces one header; names are compared byte for byte.
    void setHeader(const QByteArray &name, const QByteArray &value);
    void setHeader(const QByteArray &name, qint64 value);
    const QMap<QByteArray, QByteArray> &getHeaders() const;
    void clearHeaders();

    // The default is 200 "OK".
    void setStatus(int statusCode, const QByteArray &description = QByteArray());
    int getStatusCode() const;

    // One "Set-Cookie" line per name; value is the whole cookie text after
    // "Set-Cookie: ".
    void setCookie(const QByteArray &name, const QByteArray &value);

    // Sends a part of the body; lastPart ends the response. Writing after the
    // last part, or after the client left, does nothing. data is copied before
    // write returns, so it may view bytes the caller owns.
    void write(const QByteArray &data, bool lastPart = false);
    // Sends data as consecutive body parts of at most partSize bytes, none of them the last,
    // framed exactly as that many write() calls would frame them. On plain TCP with nothing held
    // back, what was gathered, every part and its framing leave in one system call, straight from
    // data; the last part then follows them at once. data need only live for the call.
    void writeInParts(const QByteArray &data, qsizetype partSize);
    // The same for a body whose chunked form was prepared beforehand: a chunked reply on plain TCP
    // with nothing held back sends it with one call that hands its memory to the kernel. lastPart
    // ends the response, in that same call.
    void writeInParts(const PreparedParts &parts, bool lastPart = false);
    bool hasSentLastPart() const;

    // 303 "See Other" to the address, "Redirect" as the last part.
    void redirect(const QByteArray &url);

    // Sends what has been gathered so far.
    void flush();
    bool isConnected() const;

    // Set by the connection handler for HEAD requests: headers are sent as
    // for the full response, the body never is.
    void setBodySuppressed(bool suppressed);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quentra

#endif
