#ifndef QUENTRA_HTTPCONNECTIONHANDLERPOOL_H
#define QUENTRA_HTTPCONNECTIONHANDLERPOOL_H

#include "listenersettings.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <thread>

namespace quentra {

class HttpConnectionHandler;
class HttpRequestHandler;

// The connection handlers of one listener, each with its own thread; "minThreads"
// of them from the start. Lives on the main thread; the handler list is guarded by
// a mutex. Once many connections are served at once, a starter thread keeps spare
// idle handlers ready ahead of demand (never more than "maxThreads" in all), so a
// growing crowd of clients does not wait for threads to start; the cleanup trims
// idle ones as before. Deleting the pool ends every connection: blocked handlers
// are told to give up and each thread is waited for, within a bound.
class HttpConnectionHandlerPool : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(HttpConnectionHandlerPool)
public:
    HttpConnectionHandlerPool(const ListenerSettings &settings, HttpRequestHandler *requestHandler,
                              QObject *parent = nullptr);
    ~HttpConnectionHandlerPool() override;

    // An idle handler, marked busy; a new one while fewer than "maxThreads"
    // exist; else null.
    HttpConnectionHandler *getConnectionHandler();

    int handlerCount() const;
    bool hasTls() const { return m_useTls; }
    const QSslConfiguration &sslConfiguration() const { return m_sslConfiguration; }

    // Longest time the destructor waits for one busy handler thread.
    static constexpr int stopWaitMs = 3000;
    // Connections served at once from which spare handlers are kept ready: half as many as are
    // busy. Below it, handlers are started as connections need them.
    static constexpr int spareFromBusy = 16;

private:
    void cleanup();
    void loadTlsConfiguration();
    HttpConnectionHandler *newHandler() const;
    // Called with the mutex held: wakes the starter when the pool should grow to `size`.
    void wantPoolSize(qsizetype size);
    void runStarter(QThread *owner);

    ListenerSettings m_settings;
    HttpRequestHandler *m_requestHandler;
    QList<HttpConnectionHandler *> m_pool;
    mutable QMutex m_mutex;
    QTimer m_cleanupTimer;
    QSslConfiguration m_sslConfiguration;
    bool m_useTls = false;
    std::shared_ptr<std::atomic_bool> m_stopping;
    // The pool size the starter works towards; guarded by m_mutex.
    qsizetype m_wantedSize = 0;
    QWaitCondition m_starterWake;
    std::thread m_starter;
};

} // namespace quentra

#endif
