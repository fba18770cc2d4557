#include "httplistener.h"

#include "httpconnectionhandler.h"
#include "httpconnectionhandlerpool.h"
#include "httplog.h"
#include "terminationsignals.h"

#include <QSettings>
#include <QSslSocket>
#include <QTimer>

#include <memory>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace quentra {

namespace {

// How long a refused connection may take to receive its 503.
constexpr int refusalTimeoutMs = 5000;
// Refused connections kept open at once while their 503 goes out.
constexpr int maxRefusing = 256;
// Connections the system completes for us while we have not accepted them yet. With the usual 50,
// a burst of clients (handlers being started meanwhile) overflows the queue, and the clients'
// requests wait for a retransmission, a fifth of a second or more, before they are even seen.
constexpr int listenBacklog = 1024;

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
    // Whoever hosts the kit: prepared parts go out with sendfile, which has no flag against the
    // signal a client that left would raise.
    Zimbrel::ignoreBrokenPipes();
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
    setListenBacklogSize(listenBacklog);
    if (QTcpServer::listen(address, m_settings.port)) {
        QLOG_DEBUG() << QStringLiteral("HttpListener: Listening on port %1").arg(serverPort());
    } else {
        QLOG_ERROR() << QStringLiteral("HttpListener: Cannot bind on port %1: %2").arg(m_settings.port).arg(errorString());
    }
}

void HttpListener::close()
{
    QTcpServer::close();
    const QList<QTcpSocket *> refusals = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket *socket : refusals) {
        socket->disconnect();
        delete socket;
    }
    m_refusing = 0;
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
    if (m_refusing >= maxRefusing) {
        // A flood of refusals must not use up the descriptors too.
        ::close(int(socketDescriptor));
        return;
    }
    const bool tls = m_pool && m_pool->hasTls();
    QTcpSocket *socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        ::close(int(socketDescriptor));
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    ++m_refusing;
    auto finished = std::make_shared<bool>(false);
    auto finish = [this, socket, finished] {
        if (std::exchange(*finished, true))
            return;
        --m_refusing;
        socket->abort();
        socket->deleteLater();
    };
    // The request the client already sent is read and dropped: closing with
    // unread bytes would reset the connection, and the reset can destroy the
    // reply before the client reads it. Once the reply is out our side ends,
    // and the socket goes when the client closes, or at the time-out.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, socket, finish);
    connect(socket, &QAbstractSocket::errorOccurred, socket, finish);
    QTimer::singleShot(refusalTimeoutMs, socket, finish);
    auto refuse = [socket, tls] {
        socket->write("HTTP/1.1 503 too many connections\r\nConnection: close\r\n\r\nToo many connections\r\n");
        if (tls) {
            socket->disconnectFromHost();
            return;
        }
        socket->flush();
        if (socket->bytesToWrite() == 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        else
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                if (socket->bytesToWrite() == 0)
                    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
            });
    };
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
