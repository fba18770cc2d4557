#include "httpconnectionhandler.h"

#include "blockingcall.h"
#include "httplog.h"
#include "httprequest.h"
#include "httprequesthandler.h"
#include "httpresponse.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <climits>
#include <exception>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quentra {

namespace {

// Bounds what one read pass pulls from the socket, so a client that pipelines
// without end cannot make the connection buffer grow without end. As large as
// the bound of a request's head: a connection holds at most twice that of a
// request still arriving, its body aside.
constexpr qint64 socketReadBufferSize = HttpRequest::maxHeaderBytes;

// Longest wait in place without a look at the events posted to the thread: nothing it serves
// needs them sooner, but a deferred delete must not wait for the connection's end.
constexpr int inPlaceSliceMs = 1000;

QString pointerText(const void *p)
{
    return QStringLiteral("0x%1").arg(quintptr(p), 0, 16);
}

QByteArray headerIgnoringCase(const QMap<QByteArray, QByteArray> &headers, QByteArrayView name)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QByteArray();
}

bool headerPresent(const QMap<QByteArray, QByteArray> &headers, QByteArrayView name)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

HttpConnectionHandler::HttpConnectionHandler(const ListenerSettings &settings, HttpRequestHandler *requestHandler,
                                             const QSslConfiguration *sslConfiguration,
                                             std::shared_ptr<std::atomic_bool> stopping)
    : m_settings(settings)
    , m_requestHandler(requestHandler)
    , m_sslConfiguration(sslConfiguration ? *sslConfiguration : QSslConfiguration())
    , m_useTls(sslConfiguration != nullptr)
    , m_stopping(std::move(stopping))
    , m_thread(new QThread)
    , m_deadlineTimer(new QTimer(this))
{
    qRegisterMetaType<quentra::tSocketDescriptor>("quentra::tSocketDescriptor");
    m_deadlineTimer->setSingleShot(true);
    m_deadlineTimer->setTimerType(Qt::PreciseTimer);
    connect(m_deadlineTimer, &QTimer::timeout, this, &HttpConnectionHandler::deadlineReached);
    if (!m_useTls)
        m_wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread->setObjectName(QStringLiteral("HttpConnection"));
    moveToThread(m_thread);
    m_thread->start();
}

HttpConnectionHandler::~HttpConnectionHandler()
{
    if (m_orphaned) {
        // Deleted on its own thread as that thread ends.
        m_thread->deleteLater();
        if (m_wakeDescriptor >= 0)
            ::close(m_wakeDescriptor);
        return;
    }
    if (m_thread->isRunning()) {
        requestEnd();
        m_thread->wait();
    }
    delete m_thread;
    if (m_wakeDescriptor >= 0)
        ::close(m_wakeDescriptor);
}

void HttpConnectionHandler::requestEnd()
{
    if (!m_endRequested.exchange(true)) {
        QMutexLocker locker(&m_endQueueing);
        QMetaObject::invokeMethod(this, &HttpConnectionHandler::endOnThread, Qt::QueuedConnection);
        if (m_wakeDescriptor >= 0) {
            const quint64 one = 1;
            (void)!::write(m_wakeDescriptor, &one, sizeof one);
        }
    }
}

bool HttpConnectionHandler::shutdown(int timeoutMs)
{
    requestEnd();
    if (m_thread->wait(QDeadlineTimer(qMax(0, timeoutMs))))
        return true;
    auto claimed = std::make_shared<std::atomic_bool>(false);
    connect(
            m_thread, &QThread::finished, m_thread,
            [this, claimed] {
                if (!claimed->exchange(true)) {
                    m_orphaned = true;
                    delete this;
                }
            },
            Qt::DirectConnection);
    if (m_thread->isFinished() && !claimed->exchange(true))
        return true; // ended after all: the caller deletes it
    QLOG_WARN() << QStringLiteral("HttpConnectionHandler (%1): still busy while the server stops, left to end on its own")
                           .arg(pointerText(this));
    return false;
}

void HttpConnectionHandler::endOnThread()
{
    // A handler that runs an event loop of its own may bring us here from
    // inside service(): the socket is still in use, so end after it returns.
    if (m_inService) {
        m_endPending = true;
        return;
    }
    stopDeadlines();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
    m_currentRequest.reset();
    m_pending.clear();
    m_busy.store(false);
    {
        QMutexLocker locker(&m_endQueueing); // the caller's wake-up is done
    }
    QThread::currentThread()->quit();
}

void HttpConnectionHandler::handleConnection(quentra::tSocketDescriptor socketDescriptor)
{
    detail::setThreadStopFlag(m_stopping);
    if (m_socket) {
        // A handler is only given a connection when idle; a leftover socket
        // would be a bug, so end it rather than serve two at once.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    QTcpSocket *socket = m_useTls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        QLOG_ERROR() << QStringLiteral("HttpConnectionHandler (%1): cannot initialize socket: %2")
                                .arg(pointerText(this), socket->errorString());
        delete socket;
        ::close(int(socketDescriptor));
        m_busy.store(false);
        return;
    }
    // Replies leave in a few large writes; without this their last small
    // segment would wait for the client's delayed acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket = socket;
    m_closing = false;
    m_releasedEarly = false;
    m_socket->setReadBufferSize(socketReadBufferSize);
    m_pending.clear();
    m_currentRequest.reset();
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnectionHandler::read);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnectionHandler::disconnected);
    if (m_stopping && m_stopping->load()) {
        m_socket->abort();
        becomeIdle();
        return;
    }
    if (m_useTls) {
        auto *ssl = static_cast<QSslSocket *>(m_socket);
        ssl->setSslConfiguration(m_sslConfiguration);
        ssl->startServerEncryption();
    }
    startReadDeadline();
    serveInPlace();
}

void HttpConnectionHandler::read()
{
    // A write inside service() may deliver readyRead again: those bytes stay
    // in the socket's bounded buffer until the request being served is done.
    if (!m_socket || m_inService || m_closing)
        return;
    // Read into the pending bytes' own room, which a connection keeps from request to request,
    // rather than a fresh buffer of readAll()'s size each time.
    const qint64 available = m_socket->bytesAvailable();
    if (available > 0) {
        const qsizetype before = m_pending.size();
        m_pending.resize(before + qsizetype(available));
        const qint64 got = m_socket->read(m_pending.data() + before, available);
        m_pending.resize(before + qsizetype(qMax<qint64>(0, got)));
    }
    processBuffer();
    serveInPlace();
}

// A plain connection waits for its next request here, on its own descriptor, rather than in the
// event loop: the loop's sources, timers and socket notifier cost more than the rest of a small
// request. Events posted to the thread are delivered between waits; an end asked for from
// another thread wakes the wait and leaves the rest to the event loop.
void HttpConnectionHandler::serveInPlace()
{
    if (m_useTls || m_inPlace || m_wakeDescriptor < 0 || !m_socket)
        return;
    m_inPlace = true;
    const QTcpSocket *const socket = m_socket;
    const int descriptor = int(m_socket->socketDescriptor());
    while (m_socket == socket && !m_closing && !m_inService && !m_endRequested.load()
           && !(m_stopping && m_stopping->load())) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_socket != socket || m_closing || m_endRequested.load())
            break;
        // Bytes the socket took in before the wait began.
        if (m_socket->bytesAvailable() > 0) {
            read();
            continue;
        }
        const QDeadlineTimer next = qMin(m_readDeadline, m_requestDeadline);
        int timeout = inPlaceSliceMs;
        if (!next.isForever()) {
            // Rounded up: a wait that ended before the deadline would only wait again.
            const qint64 ms = (qMax<qint64>(0, next.remainingTimeNSecs()) + 999999) / 1000000;
            timeout = int(qMin<qint64>(ms, timeout));
        }
        pollfd entries[2] { { descriptor, POLLIN, 0 }, { m_wakeDescriptor, POLLIN, 0 } };
        const int ready = ::poll(entries, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (entries[1].revents)
            break;
        if (ready == 0) {
            if (!next.isForever() && next.hasExpired())
                deadlineReached();
            continue;
        }
        if (!receiveInPlace(descriptor)) {
            // The client closed its side or the connection failed: as the socket's
            // disconnected signal would say.
            becomeIdle();
            break;
        }
        processBuffer();
    }
    m_inPlace = false;
    if (m_socket)
        armDeadlineTimer();
}

// False when the connection has ended. Reads what one pass of the socket would take.
bool HttpConnectionHandler::receiveInPlace(int descriptor)
{
    const qsizetype before = m_pending.size();
    m_pending.resize(before + qsizetype(socketReadBufferSize));
    ssize_t got;
    do {
        got = ::recv(descriptor, m_pending.data() + before, size_t(socketReadBufferSize), MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    m_pending.resize(before + qsizetype(qMax<ssize_t>(0, got)));
    if (got > 0)
        return true;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void HttpConnectionHandler::processBuffer()
{
    while (m_socket && !m_pending.isEmpty()) {
        if (!m_currentRequest) {
            m_currentRequest = std::make_unique<HttpRequest>(m_settings);
            m_currentRequest->setPeerAddress(m_socket->peerAddress());
            startRequestDeadline();
        }
        const qsizetype used = m_currentRequest->feed(m_pending);
        m_pending.remove(0, used);
        switch (m_currentRequest->getStatus()) {
        case HttpRequest::WaitForBody:
            startReadDeadline();
            break;
        case HttpRequest::AbortSize:
            answerFixed("HTTP/1.1 413 entity too large", "413 Entity too large");
            return;
        case HttpRequest::AbortBroken:
            answerFixed("HTTP/1.1 400 bad request", "400 Bad request");
            return;
        case HttpRequest::AbortHeaderSize:
            answerFixed("HTTP/1.1 431 Request Header Fields Too Large", "431 Request Header Fields Too Large");
            return;
        case HttpRequest::Complete:
            serviceRequest();
            break;
        default:
            break;
        }
        if (used == 0 && m_currentRequest)
            break;
    }
    // Bytes read while the connection was being served are parsed now (a wait in place reads
    // them itself).
    if (m_socket && !m_inPlace && m_socket->bytesAvailable() > 0 && !m_inService)
        QMetaObject::invokeMethod(this, &HttpConnectionHandler::read, Qt::QueuedConnection);
}

void HttpConnectionHandler::serviceRequest()
{
    m_readDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    m_requestDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    std::unique_ptr<HttpRequest> request = std::move(m_currentRequest);
    HttpResponse response(m_socket, m_stopping.get());

    const bool closeAfter = request->getHeader("Connection").compare("close", Qt::CaseInsensitive) == 0
            || request->getVersion().compare("HTTP/1.0", Qt::CaseInsensitive) == 0;
    if (closeAfter)
        response.setHeader("Connection", "close");
    // A body after the headers of a HEAD reply would be read as the start of
    // the next reply on the connection.
    response.setBodySuppressed(request->getMethod() == "HEAD");

    m_inService = true;
    try {
        m_requestHandler->service(*request, response);
    } catch (...) {
        QLOG_ERROR() << QStringLiteral("HttpConnectionHandler (%1): An uncatched exception occured in the request handler")
                                .arg(pointerText(this));
    }
    if (!response.hasSentLastPart())
        response.write(QByteArray(), true);
    m_inService = false;
    if (m_endPending) {
        endOnThread();
        return;
    }

    if (!m_socket)
        return;
    // A reply given up (the client left in the middle of it) ends the connection here: the socket
    // may not have noticed yet, and nothing more can be said on it.
    if (m_socket->state() != QAbstractSocket::ConnectedState || !response.isConnected()) {
        m_pending.clear();
        becomeIdle();
        return;
    }
    const QMap<QByteArray, QByteArray> &headers = response.getHeaders();
    const bool keepAlive = !closeAfter
            && headerIgnoringCase(headers, "Connection").compare("close", Qt::CaseInsensitive) != 0
            && (headerPresent(headers, "Content-Length")
                || headerIgnoringCase(headers, "Transfer-Encoding").compare("chunked", Qt::CaseInsensitive) == 0);
    if (keepAlive && !(m_stopping && m_stopping->load())) {
        startReadDeadline();
    } else {
        m_pending.clear();
        closeConnection();
    }
}

void HttpConnectionHandler::answerFixed(const QByteArray &statusLine, const QByteArray &body)
{
    m_readDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    m_requestDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    m_currentRequest.reset();
    m_pending.clear();
    if (!m_socket)
        return;
    m_closing = true;
    m_socket->write(statusLine + "\r\nConnection: close\r\n\r\n" + body + "\r\n");
    // The client may still be sending the request we refused. Closing with
    // unread bytes makes the system reset the connection, which can destroy
    // the reply before the client reads it: end our side, then drain for a
    // moment. What the client still sends meanwhile is dropped, never kept.
    if (!m_useTls && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->waitForBytesWritten(1000);
        if (m_socket && m_socket->bytesToWrite() == 0) {
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
            QDeadlineTimer drain(1000);
            m_socket->skip(m_socket->bytesAvailable());
            while (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && !drain.hasExpired()) {
                if (m_socket->waitForReadyRead(int(qMax<qint64>(1, drain.remainingTime()))) && m_socket)
                    m_socket->skip(m_socket->bytesAvailable());
            }
        }
    }
    closeConnection();
}

void HttpConnectionHandler::startReadDeadline()
{
    m_readDeadline.setRemainingTime(m_settings.readTimeout, Qt::PreciseTimer);
    armDeadlineTimer();
}

void HttpConnectionHandler::startRequestDeadline()
{
    m_requestDeadline.setRemainingTime(m_settings.requestTimeout, Qt::PreciseTimer);
    armDeadlineTimer();
}

void HttpConnectionHandler::stopDeadlines()
{
    m_readDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    m_requestDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    m_deadlineTimer->stop();
}

// One timer for both deadlines, set for the earlier one. A deadline moved later leaves the timer
// as it is: it goes off early, finds nothing passed and is set again, so a connection busy with
// request after request does not set a timer anew for each of them.
void HttpConnectionHandler::armDeadlineTimer()
{
    if (m_inPlace)
        return; // the wait in place keeps the deadlines itself
    const QDeadlineTimer next = qMin(m_readDeadline, m_requestDeadline);
    if (next.isForever() || (m_deadlineTimer->isActive() && m_timerDue <= next))
        return;
    m_timerDue = next;
    // Rounded up: a timer that went off before the deadline would only be set again.
    const qint64 milliseconds = (qMax<qint64>(0, next.remainingTimeNSecs()) + 999999) / 1000000;
    m_deadlineTimer->start(int(qMin<qint64>(milliseconds, INT_MAX)));
}

void HttpConnectionHandler::deadlineReached()
{
    if (!m_requestDeadline.isForever() && m_requestDeadline.hasExpired())
        requestDeadlinePassed();
    else if (!m_readDeadline.isForever() && m_readDeadline.hasExpired())
        readTimeout();
    else
        armDeadlineTimer();
}

void HttpConnectionHandler::readTimeout()
{
    QLOG_DEBUG() << QStringLiteral("HttpConnectionHandler (%1): read timeout occured").arg(pointerText(this));
    m_requestDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    m_currentRequest.reset();
    m_pending.clear();
    closeConnection();
}

void HttpConnectionHandler::requestDeadlinePassed()
{
    QLOG_DEBUG() << QStringLiteral("HttpConnectionHandler (%1): request not complete within %2 ms")
                            .arg(pointerText(this))
                            .arg(m_settings.requestTimeout);
    m_readDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    m_currentRequest.reset();
    m_pending.clear();
    closeConnection();
}

// Gives unsent bytes up to a second, then closes; the disconnected signal
// makes the handler idle.
void HttpConnectionHandler::closeConnection()
{
    if (!m_socket)
        return;
    m_closing = true;
    if (m_socket->bytesToWrite() > 0 && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->waitForBytesWritten(1000);
    if (!m_socket)
        return;
    // Free for the next client before the peer can see the close: a client
    // that reconnects at once is not refused for a connection that is gone.
    // A new connection is only taken up once this slot has returned.
    m_releasedEarly = true;
    m_busy.store(false);
    m_socket->disconnectFromHost();
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState) {
        if (!m_socket->waitForDisconnected(1000) && m_socket)
            m_socket->abort();
    }
    if (m_socket)
        becomeIdle();
}

void HttpConnectionHandler::disconnected()
{
    // May arrive from inside a write of the handler: the socket stays until
    // the request being served returns.
    if (m_inService)
        return;
    becomeIdle();
}

void HttpConnectionHandler::becomeIdle()
{
    stopDeadlines();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->close();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_currentRequest.reset();
    m_pending.clear();
    // Storing false again after an early release could free a handler that the pool has just
    // given the next connection, and a third one would then be queued onto it as well.
    if (!m_releasedEarly)
        m_busy.store(false);
}

} // namespace quentra
