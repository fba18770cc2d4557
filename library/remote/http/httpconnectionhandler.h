#ifndef QUENTRA_HTTPCONNECTIONHANDLER_H
#define QUENTRA_HTTPCONNECTIONHANDLER_H

#include "listenersettings.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>
#include <QSslConfiguration>

#include <atomic>
#include <memory>

class QTcpSocket;
class QThread;
class QTimer;

namespace quentra {

class HttpRequest;
class HttpRequestHandler;

using tSocketDescriptor = qintptr;

// Serves one connection at a time on a thread of its own: reads requests,
// calls the root handler's service() for each and keeps the connection alive
// when the response allows it. Created and deleted by the pool on the main
// thread; the handler object, its socket and timer live on its thread.
class HttpConnectionHandler : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(HttpConnectionHandler)
public:
    // sslConfiguration null: plain TCP. stopping is raised by the pool when
    // the server stops.
    HttpConnectionHandler(const ListenerSettings &settings, HttpRequestHandler *requestHandler,
                          const QSslConfiguration *sslConfiguration,
                          std::shared_ptr<std::atomic_bool> stopping);
    ~HttpConnectionHandler() override;

    bool isBusy() const { return m_busy.load(); }
    void setBusy() { m_busy.store(true); }

    // Asks the thread to end the connection and quit once the request being
    // served (if any) returns.
    void requestEnd();
    // requestEnd(), then waits up to timeoutMs. Returns false when the thread
    // is still busy; the handler then deletes itself when its thread ends,
    // and the caller must forget it without deleting it.
    [[nodiscard]] bool shutdown(int timeoutMs);

public slots:
    void handleConnection(quentra::tSocketDescriptor socketDescriptor);

private slots:
    void read();
    void deadlineReached();
    void disconnected();
    void endOnThread();

private:
    void readTimeout();
    void requestDeadlinePassed();
    void startReadDeadline();
    void startRequestDeadline();
    void stopDeadlines();
    void armDeadlineTimer();
    void processBuffer();
    void serviceRequest();
    void answerFixed(const QByteArray &statusLine, const QByteArray &body);
    void closeConnection();
    void becomeIdle();
    void serveInPlace();
    bool receiveInPlace(int descriptor);

    bool m_inService = false;
    bool m_closing = false;
    bool m_endPending = false;
    bool m_orphaned = false;
    // Set when closeConnection() has already told the pool the handler is free: the pool may
    // have handed it the next connection since, so becoming idle must not say so again.
    bool m_releasedEarly = false;
    // Plain TCP: the thread waits on the connection itself between requests (serveInPlace).
    bool m_inPlace = false;
    // Wakes a wait in place, so an end asked for from another thread is seen at once.
    int m_wakeDescriptor = -1;
    std::atomic_bool m_endRequested{false};
    // Held while the end is queued: Qt wakes the thread only after queuing, so the thread must
    // not end (and free its event dispatcher) before that wake-up is done.
    QMutex m_endQueueing;

    ListenerSettings m_settings;
    HttpRequestHandler *m_requestHandler;
    QSslConfiguration m_sslConfiguration;
    bool m_useTls;
    std::shared_ptr<std::atomic_bool> m_stopping;
    std::atomic_bool m_busy{false};
    QThread *m_thread;
    QTcpSocket *m_socket = nullptr;
    // Longest silence: moved on by arriving body bytes and each answered request.
    QDeadlineTimer m_readDeadline { QDeadlineTimer::Forever };
    // From the first byte of a request until it is complete: unlike the read
    // deadline, arriving bytes do not move it.
    QDeadlineTimer m_requestDeadline { QDeadlineTimer::Forever };
    QTimer *m_deadlineTimer;
    QDeadlineTimer m_timerDue;
    std::unique_ptr<HttpRequest> m_currentRequest;
    QByteArray m_pending;
};

} // namespace quentra

Q_DECLARE_METATYPE(quentra::tSocketDescriptor)

#endif
