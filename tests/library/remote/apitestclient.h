#ifndef APITESTCLIENT_H
#define APITESTCLIENT_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// A small blocking HTTP/1.1 client over a real TCP socket to 127.0.0.1, for the API tests. It
// keeps what the tests look at: status, reason, headers, the body and, for chunked replies, the
// size of every chunk. `send` blocks the calling thread; `fetch` runs `send` on a worker thread
// and keeps the calling thread's event loop running meanwhile (handlers may need the main
// thread, and deferred deletions run there).
struct ApiReply {
    bool ok = false; // a complete reply arrived
    QString error;
    int status = 0;
    QByteArray reason;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool chunked = false;
    QList<qsizetype> chunkSizes; // without the final empty chunk

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
};

struct ApiRequestData {
    QByteArray method = "GET";
    QByteArray target; // sent as is (already percent-encoded where wanted)
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool sendContentLength = true;
    bool tls = false; // over TLS, any certificate taken
};

namespace ApiTestClient {

ApiReply send(quint16 port, const ApiRequestData &request, int timeoutMs = 20000);
ApiReply fetch(quint16 port, const ApiRequestData &request, int timeoutMs = 20000);

// Shorthands running through fetch.
ApiReply get(quint16 port, const QByteArray &target, const QByteArray &requestId = QByteArray());
ApiReply post(quint16 port, const QByteArray &target, const QByteArray &body,
              const QByteArray &requestId = QByteArray(), const QByteArray &contentType = QByteArray());

} // namespace ApiTestClient

#endif
