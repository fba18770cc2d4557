#include "httpconnectionhandlerpool.h"

#include "httpconnectionhandler.h"
#include "httplog.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QThread>

namespace quentra {

HttpConnectionHandlerPool::HttpConnectionHandlerPool(const ListenerSettings &settings,
                                                     HttpRequestHandler *requestHandler, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_requestHandler(requestHandler)
    , m_stopping(std::make_shared<std::atomic_bool>(false))
{
    loadTlsConfiguration();
    // The handlers the cleanup keeps are there from the start: a thread started while a client
    // waits for its first reply delays that reply. The starter makes them, so that the program's
    // own start-up does not wait for them.
    m_wantedSize = qMin(m_settings.minThreads, m_settings.maxThreads);
    m_starter = std::thread([this, owner = QThread::currentThread()] { runStarter(owner); });
    m_cleanupTimer.setInterval(m_settings.cleanupInterval);
    connect(&m_cleanupTimer, &QTimer::timeout, this, &HttpConnectionHandlerPool::cleanup);
    m_cleanupTimer.start();
}

HttpConnectionHandlerPool::~HttpConnectionHandlerPool()
{
    m_cleanupTimer.stop();
    m_stopping->store(true);
    {
        QMutexLocker locker(&m_mutex);
        m_starterWake.wakeAll();
    }
    m_starter.join();
    QMutexLocker locker(&m_mutex);
    // Every thread is asked first, so they wind down together and the whole
    // stop is bounded by one wait, not one per handler.
    for (HttpConnectionHandler *handler : std::as_const(m_pool))
        handler->requestEnd();
    QDeadlineTimer deadline(stopWaitMs);
    for (HttpConnectionHandler *handler : std::as_const(m_pool)) {
        if (handler->shutdown(int(deadline.remainingTime())))
            delete handler;
    }
    m_pool.clear();
}

namespace {

// Idle handlers kept ready beside `busy` busy ones.
qsizetype spareFor(qsizetype busy)
{
    return busy >= HttpConnectionHandlerPool::spareFromBusy ? busy / 2 : 0;
}

} // namespace

HttpConnectionHandler *HttpConnectionHandlerPool::newHandler() const
{
    return new HttpConnectionHandler(m_settings, m_requestHandler, m_useTls ? &m_sslConfiguration : nullptr,
                                     m_stopping);
}

HttpConnectionHandler *HttpConnectionHandlerPool::getConnectionHandler()
{
    QMutexLocker locker(&m_mutex);
    HttpConnectionHandler *found = nullptr;
    qsizetype busy = 0;
    for (HttpConnectionHandler *handler : std::as_const(m_pool)) {
        if (handler->isBusy())
            ++busy;
        else if (!found)
            found = handler;
    }
    if (!found) {
        if (m_pool.size() >= m_settings.maxThreads)
            return nullptr;
        // The starter is behind: this connection cannot wait for it.
        found = newHandler();
        m_pool.append(found);
    }
    found->setBusy();
    ++busy;
    if (const qsizetype spare = spareFor(busy))
        wantPoolSize(busy + spare);
    return found;
}

void HttpConnectionHandlerPool::wantPoolSize(qsizetype size)
{
    size = qMin(size, qsizetype(m_settings.maxThreads));
    if (size <= m_pool.size() || size <= m_wantedSize)
        return;
    m_wantedSize = size;
    m_starterWake.wakeOne();
}

// Starts handlers while the pool is smaller than wanted. Each is made without the mutex, so
// connections are handed out meanwhile; its thread object then belongs to the pool's thread, as
// one the pool made itself would.
void HttpConnectionHandlerPool::runStarter(QThread *owner)
{
    QMutexLocker locker(&m_mutex);
    for (;;) {
        while (!m_stopping->load() && m_pool.size() >= m_wantedSize) {
            m_wantedSize = 0;
            m_starterWake.wait(&m_mutex);
        }
        if (m_stopping->load())
            return;
        locker.unlock();
        HttpConnectionHandler *handler = newHandler();
        handler->thread()->moveToThread(owner);
        locker.relock();
        if (m_stopping->load() || m_pool.size() >= m_settings.maxThreads) {
            locker.unlock();
            delete handler;
            locker.relock();
            continue;
        }
        m_pool.append(handler);
    }
}

int HttpConnectionHandlerPool::handlerCount() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_pool.size());
}

void HttpConnectionHandlerPool::cleanup()
{
    QMutexLocker locker(&m_mutex);
    qsizetype busy = 0;
    for (HttpConnectionHandler *handler : std::as_const(m_pool))
        busy += handler->isBusy() ? 1 : 0;
    // The spares of a crowd still being served stay; growth still pending beyond the handlers
    // kept from the start is given up.
    const qsizetype keep = qMax(qsizetype(m_settings.minThreads), spareFor(busy));
    m_wantedSize = qMin(m_wantedSize, qMax(m_pool.size(), qsizetype(qMin(m_settings.minThreads, m_settings.maxThreads))));
    qsizetype idle = 0;
    for (HttpConnectionHandler *handler : std::as_const(m_pool)) {
        if (handler->isBusy())
            continue;
        if (++idle > keep) {
            m_pool.removeOne(handler);
            if (handler->shutdown(stopWaitMs))
                delete handler;
            QLOG_DEBUG() << QStringLiteral("HttpConnectionHandlerPool: Removed connection handler (0x%1), pool size is now %2")
                                    .arg(quintptr(handler), 0, 16)
                                    .arg(m_pool.size());
            break;
        }
    }
}

void HttpConnectionHandlerPool::loadTlsConfiguration()
{
    if (m_settings.sslKeyFile.isEmpty() || m_settings.sslCertFile.isEmpty())
        return;
    if (!QSslSocket::supportsSsl()) {
        QLOG_ERROR() << "HttpConnectionHandlerPool: TLS is not supported on this system";
        return;
    }
    QFile certFile(m_settings.sslCertFile);
    if (!certFile.open(QIODevice::ReadOnly)) {
        QLOG_ERROR() << QStringLiteral("HttpConnectionHandlerPool: cannot open sslCertFile %1").arg(m_settings.sslCertFile);
        return;
    }
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    QFile keyFile(m_settings.sslKeyFile);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        QLOG_ERROR() << QStringLiteral("HttpConnectionHandlerPool: cannot open sslKeyFile %1").arg(m_settings.sslKeyFile);
        return;
    }
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        QLOG_ERROR() << "HttpConnectionHandlerPool: the TLS certificate or key cannot be read";
        return;
    }

    m_sslConfiguration = QSslConfiguration::defaultConfiguration();
    m_sslConfiguration.setLocalCertificate(certificate);
    m_sslConfiguration.setPrivateKey(key);
    m_sslConfiguration.setPeerVerifyMode(m_settings.verifyPeer && m_settings.caCertFile.isEmpty()
                                                 ? QSslSocket::VerifyPeer
                                                 : QSslSocket::VerifyNone);
    m_sslConfiguration.setProtocol(QSsl::AnyProtocol);

    if (!m_settings.caCertFile.isEmpty()) {
        QFile caFile(m_settings.caCertFile);
        if (!caFile.open(QIODevice::ReadOnly)) {
            QLOG_ERROR() << QStringLiteral("HttpConnectionHandlerPool: cannot open caCertFile %1").arg(m_settings.caCertFile);
        } else {
            const QSslCertificate ca(&caFile, QSsl::Pem);
            m_sslConfiguration.addCaCertificate(ca);
            if (m_settings.verifyPeer)
                m_sslConfiguration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        }
    }
    m_useTls = true;
    QLOG_DEBUG() << "HttpConnectionHandlerPool: SSL settings loaded";
}

} // namespace quentra
