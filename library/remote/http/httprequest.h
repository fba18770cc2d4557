#ifndef QUENTRA_HTTPREQUEST_H
#define QUENTRA_HTTPREQUEST_H

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QMap>
#include <QMultiMap>

#include <memory>

class QTemporaryFile;

namespace quentra {

struct ListenerSettings;

// One HTTP request of a connection, parsed incrementally from the bytes the
// connection receives. Handlers see it read-only; it lives on the connection
// thread for the time of one request.
class HttpRequest
{
    Q_DISABLE_COPY(HttpRequest)
public:
    enum RequestStatus {
        WaitForRequest, // waiting for the request line
        WaitForHeader,
        WaitForBody,
        Complete,
        AbortSize, // answered 413
        AbortBroken, // answered 400
        AbortHeaderSize // request line and headers beyond maxHeaderBytes, answered 431
    };

    // Most bytes of request line and headers together, a limit of the kit. A request whose head
    // goes beyond it is refused before more of it is read.
    static constexpr qsizetype maxHeaderBytes = 64 * 1024;

    // The size limits come from "maxRequestSize" and "maxMultiPartSize".
    explicit HttpRequest(const ListenerSettings &settings);
    HttpRequest(qint64 maxRequestSize, qint64 maxMultiPartSize);
    ~HttpRequest();

    // Consumes received bytes and returns how many belong to this request; the
    // rest (a pipelined next request) is the caller's. Once the request is
    // complete or aborted it consumes nothing more: a size abort takes no more
    // than one byte beyond the limit it passed.
    qsizetype feed(QByteArrayView data);

    RequestStatus getStatus() const;

    // The first word of the request line, as sent.
    QByteArray getMethod() const;
    // The target without its query string, URL-decoded once.
    QByteArray getPath() const;
    // The target exactly as sent, query string included.
    const QByteArray &getRawPath() const;
    QByteArray getVersion() const;

    // Header names are kept in lower case; lookups ignore case. Of several
    // headers with one name the last received is returned.
    QByteArray getHeader(const QByteArray &name) const;
    QList<QByteArray> getHeaders(const QByteArray &name) const;
    const QMultiMap<QByteArray, QByteArray> &getHeaderMap() const;

    // Query string parameters, then those of a form-encoded body. Of several
    // values of one name getParameter returns the last one given.
    QByteArray getParameter(const QByteArray &name) const;
    QList<QByteArray> getParameters(const QByteArray &name) const;
    const QMultiMap<QByteArray, QByteArray> &getParameterMap() const;

    // The raw body of a request that is not multipart.
    const QByteArray &getBody() const;

    // Cookies of the "Cookie" headers, which are removed from the headers.
    QByteArray getCookie(const QByteArray &name) const;
    const QMap<QByteArray, QByteArray> &getCookieMap() const;

    // A file uploaded in a multipart body under this field name, or null; the
    // request owns it. Its field also appears as a parameter holding the
    // file name.
    QTemporaryFile *getUploadedFile(const QByteArray &fieldName) const;

    QHostAddress getPeerAddress() const;
    void setPeerAddress(const QHostAddress &address);

    // "+" becomes a blank, then "%" with two hexadecimal digits becomes that
    // byte; any other "%" stays as it is.
    static QByteArray urlDecode(const QByteArray &source);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quentra

#endif
