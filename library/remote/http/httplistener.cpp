#include "httplistener.h"

#include "httpconnectionhandler.h"
#include "httpconnectionhandlerpool.h"
#include "httplog.h"

#include <QSettings>
#include <QSslSocket>
#include <QTimer>

namespace quentra {

namespace {

// How long a refused connection may take to receive its 503.
constexpr int refusalTimeoutMs = 5000;

} // namespace

HttpListener::HttpListener(const QSettings *settings, HttpRequestHandler *requestHandler, QObject *parent)
    : HttpListener(settings ? ListenerSettings::fromSettings(*settings) : ListenerSettings(), requestHandler, parent)
{
}

HttpListener::HttpListener(const ListenerSettings &settings, HttpRequestHandler *requestHandler, QObject *parent)
    : QTcpServer(parent)
    , m_settings(settings)
    , m_requestHandler(requestHandler)
{
    qRegisterMetaType<quentra::tSocketDescriptor>("quentra::tSocketDescriptor");
    listen();
}

HttpListener::~HttpListener()
{
    close();
    QLOG_DEBUG() << "HttpListener: destroyed";
}

void HttpListener::listen()
{
    if (!m_pool)
        m_pool = new HttpConnectionHandlerPool(m_settings, m_requestHandler, this);
    const QHostAddress address = m_settings.host.isEmpty() ? QHostAddress(QHostAddress::Any)
                                                           : QHostAddress(m_settings.host);
    if (QTcpServer::listen(address, m_settings.port)) {
        QLOG_DEBUG() << QStringLiteral("HttpListener: Listening on port %1").arg(serverPort());
    } else {
        QLOG_ERROR() << QStringLiteral("HttpListener: Cannot bind on port %1: %2").arg(m_settings.port).arg(errorString());
    }
}

void HttpListener::close()
{
    QTcpServer::close();
    QLOG_DEBUG() << "HttpListener: closed";
    delete m_pool;
    m_pool = nullptr;
}

void HttpListener::incomingConnection(qintptr socketDescriptor)
{
    HttpConnectionHandler *handler = m_pool ? m_pool->getConnectionHandler() : nullptr;
    if (handler) {
        QMetaObject::invokeMethod(handler, "handleConnection", Qt::QueuedConnection,
                                  Q_ARG(quentra::tSocketDescriptor, socketDescriptor));
        return;
    }

    QLOG_DEBUG() << "HttpListener: Too many incoming connections";
    const bool tls = m_pool && m_pool->hasTls();
    QTcpSocket *socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    auto refuse = [socket] {
        socket->write("HTTP/1.1 503 too many connections\r\nConnection: close\r\n\r\nToo many connections\r\n");
        socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(refusalTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    if (tls) {
        // The refusal is sent over TLS as well, or the client sees garbage.
        auto *ssl = static_cast<QSslSocket *>(socket);
        ssl->setSslConfiguration(m_pool->sslConfiguration());
        connect(ssl, &QSslSocket::encrypted, ssl, refuse);
        ssl->startServerEncryption();
    } else {
        refuse();
    }
}

} // namespace quentra
