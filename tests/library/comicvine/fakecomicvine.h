#ifndef FAKECOMICVINE_H
#define FAKECOMICVINE_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>

class QTcpSocket;

// A stand-in for the Comic Vine web service on 127.0.0.1, started by each test: it answers
// with what the test's handlers return and records every request it gets. Lives on the
// test's main thread, so the test must spin its event loop while a client waits.
class FakeComicVine : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;    // path and query exactly as sent
        QString path;         // decoded path, "/api/search/"
        QByteArray rawQuery;  // the query as sent, without "?"
        QUrlQuery query;
        QByteArray userAgent;
    };

    struct Reply {
        enum class Kind {
            Complete,  // status line, headers and the whole body
            Truncated, // announces the whole body, sends half of it and closes
            NeverEnds, // announces a long body and sends a little of it now and then
            Silent,    // never answers
            Held,      // answered when the test calls releaseHeld(): the slow answer
            Unannounced, // the whole body without a Content-Length, ended by closing
        };
        int status = 200;
        QByteArray contentType = "application/json; charset=utf-8";
        QByteArray body;
        Kind kind = Kind::Complete;
    };
    using Handler = std::function<Reply(const Request &)>;

    FakeComicVine();
    ~FakeComicVine() override;

    [[nodiscard]] bool listen();
    // "http://127.0.0.1:<port>/api", the base address the scraper's settings take.
    QString baseUrl() const;
    // An address on this server, for cover pictures.
    QString url(const QString &path) const;

    // Exact path ("/api/search/"); the last route given for a path wins.
    void route(const QString &path, Handler handler);
    // Answers every path without a route; by default 404 with an HTML page.
    void setFallback(Handler handler) { m_fallback = std::move(handler); }
    // Forgets every route and the fallback (back to the 404 page) and the recorded requests.
    void reset();

    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }
    // Sends the held replies in the order they were held.
    void releaseHeld();
    int heldCount() const { return int(m_held.size()); }

    static Reply json(const QByteArray &body, int status = 200);

signals:
    void requestReceived(const QString &path);

private:
    void onData(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Reply &reply);

    QTcpServer m_server;
    QHash<QString, Handler> m_routes;
    Handler m_fallback;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<std::pair<QPointer<QTcpSocket>, Reply>> m_held;
};

#endif
