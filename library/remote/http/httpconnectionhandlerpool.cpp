#include "httpconnectionhandlerpool.h"

#include "httpconnectionhandler.h"
#include "httplog.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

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
    // waits for its first reply delays that reply. They are started once the event loop runs, so
    // that the program's own start-up does not wait for them.
    QTimer::singleShot(0, this, [this] {
        QMutexLocker locker(&m_mutex);
        while (m_pool.size() < qMin(m_settings.minThreads, m_settings.maxThreads) && !m_stopping->load())
            m_pool.append(new HttpConnectionHandler(m_settings, m_requestHandler,
                                                    m_useTls ? &m_sslConfiguration : nullptr, m_stopping));
    });
    m_cleanupTimer.setInterval(m_settings.cleanupInterval);
    connect(&m_cleanupTimer, &QTimer::timeout, this, &HttpConnectionHandlerPool::cleanup);
    m_cleanupTimer.start();
}

HttpConnectionHandlerPool::~HttpConnectionHandlerPool()
{
    m_cleanupTimer.stop();
    m_stopping->store(true);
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

HttpConnectionHandler *HttpConnectionHandlerPool::getConnectionHandler()
{
    QMutexLocker locker(&m_mutex);
    for (HttpConnectionHandler *handler : std::as_const(m_pool)) {
        if (!handler->isBusy()) {
            handler->setBusy();
            return handler;
        }
    }
    if (m_pool.size() >= m_settings.maxThreads)
        return nullptr;
    auto *handler = new HttpConnectionHandler(m_settings, m_requestHandler, m_useTls ? &m_sslConfiguration : nullptr,
                                              m_stopping);
    handler->setBusy();
    m_pool.append(handler);
    return handler;
}

int HttpConnectionHandlerPool::handlerCount() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_pool.size());
}

void HttpConnectionHandlerPool::cleanup()
{
    QMutexLocker locker(&m_mutex);
    int idle = 0;
    for (HttpConnectionHandler *handler : std::as_const(m_pool)) {
        if (handler->isBusy())
            continue;
        if (++idle > m_settings.minThreads) {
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
