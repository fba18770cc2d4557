#ifndef QUENTRA_HTTPLISTENER_H
#define QUENTRA_HTTPLISTENER_H

#include "listenersettings.h"

#include <QTcpServer>

class QSettings;

namespace quentra {

class HttpConnectionHandlerPool;
class HttpRequestHandler;

// Accepts TCP connections on the main thread and hands each to an idle
// connection handler of the pool; answers 503 when none is left. Listens from
// its constructor on; close() stops accepting and ends every connection.
class HttpListener : public QTcpServer
{
    Q_OBJECT
    Q_DISABLE_COPY(HttpListener)
public:
    // settings: the "listener" group, already entered. The request handler
    // must outlive the listener.
    HttpListener(const QSettings *settings, HttpRequestHandler *requestHandler, QObject *parent = nullptr);
    HttpListener(const ListenerSettings &settings, HttpRequestHandler *requestHandler, QObject *parent = nullptr);
    ~HttpListener() override;

    // Binds "host" at "port"; done by the constructor.
    void listen();
    // Stops accepting and deletes the handler pool, ending every connection.
    void close();

    const ListenerSettings &settings() const { return m_settings; }
    // The pool of the current listening period, or null.
    HttpConnectionHandlerPool *pool() const { return m_pool; }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    ListenerSettings m_settings;
    HttpRequestHandler *m_requestHandler;
    HttpConnectionHandlerPool *m_pool = nullptr;
    int m_refusing = 0;
};

} // namespace quentra

#endif
