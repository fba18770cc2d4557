#ifndef HTTPTESTFIXTURE_H
#define HTTPTESTFIXTURE_H

#include "httprequesthandler.h"
#include "listenersettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

namespace quentra {
class HttpListener;
class StaticFileController;
}

// Handler used by the server tests, chosen by path:
//   /echo      the request as JSON: method, path, version, headers, params, body,
//              and the entries and bytes of its header map
//   /parts?n=N N body parts that are not the last, then return
//   /bulk?size=S&piece=P[&length=1][&last=1][&inparts=1]
//              S bytes of bulkBytes(S) in parts of P bytes; length=1 sets
//              Content-Length first, last=1 writes the final part as the last;
//              inparts=1 writes all parts in one writeInParts() call (then an
//              empty last part when last=1); prepared=1 the same through
//              PreparedParts in a fresh memory file
//   /redirect  redirects to /echo?from=redirect
//   /headers   sets headers out of order, one twice, and a cookie
//   /throw     throws from service()
//   /gate      tells the test it entered (entered), waits for go, then runs onGate
//   anything else goes to the static-file handler when one is set, else 404.
class TestHandler : public quentra::HttpRequestHandler
{
    Q_OBJECT
public:
    using quentra::HttpRequestHandler::HttpRequestHandler;
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;

    quentra::StaticFileController *staticFiles = nullptr;
    QSemaphore entered;
    QSemaphore go;
    std::function<void(quentra::HttpResponse &)> onGate;
};

// Bytes of a known pattern for /bulk.
QByteArray bulkBytes(qsizetype size);

// A listener on a thread of its own, so the test thread may block on clients.
class ServerThread
{
public:
    ServerThread(const quentra::ListenerSettings &settings, quentra::HttpRequestHandler *handler);
    ~ServerThread();
    quint16 port() const { return m_port; }
    bool listening() const { return m_port != 0; }
    // Lives on the server thread; for socket options of the listening socket.
    quentra::HttpListener *listener() const { return m_listener; }
    void stop();

private:
    QThread m_thread;
    QObject *m_context = nullptr;
    quentra::HttpListener *m_listener = nullptr;
    quint16 m_port = 0;
};

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (curl, python3) and returns its output.
ProcessResult runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 30000,
                         const QByteArray &input = QByteArray());
ProcessResult runCurl(const QStringList &arguments, int timeoutMs = 30000);

// Sends raw bytes on a fresh connection and returns all bytes the server sends
// until it closes (or timeoutMs passes).
QByteArray rawExchange(quint16 port, const QByteArray &request, int timeoutMs = 10000);

// Settings fit for tests: loopback, free port, small pool.
quentra::ListenerSettings testSettings();

// Splits "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody" into its parts.
struct ParsedReply {
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};
ParsedReply parseReply(const QByteArray &raw);

// The TCP_NODELAY option of this process's socket that serves the
// connection from clientPort to serverPort on loopback; -1 when none is found.
int serverSideLowDelay(quint16 serverPort, quint16 clientPort);

// Counts of this process's threads and open file descriptors.
int threadCount();
int openFileCount();

#endif
