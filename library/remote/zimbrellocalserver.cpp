/*
 * Accepts viewer connections on a local endpoint and gives each socket to a thread of its own,
 * which is deleted once it finishes. A program that wants a single instance has to ask isRunning()
 * before it creates this object, because on Unix the constructor removes the endpoint's name even
 * if another process is using it.
 */
#include "zimbrellocalserver.h"

#include "qslog.h"
#include "terminationsignals.h"
#include "zimbrelclientconnectionworker.h"

#include <QLocalServer>
#include <QLocalSocket>

ZimbrelLocalServer::ZimbrelLocalServer(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    qRegisterMetaType<ComicDB>("ComicDB");
    // A viewer that quits while its answer is written must not end the library.
    Zimbrel::ignoreBrokenPipes();
    // On Unix a crashed process leaves its socket file behind, and listen() would then fail.
    QLocalServer::removeServer(QLatin1String(viewerLinkEndpointName));
    // Reading state of the user's libraries is theirs alone.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(QLatin1String(viewerLinkEndpointName))) {
        QLOG_ERROR() << "Unable to create local server" << m_server->errorString();
    }
    connect(m_server, &QLocalServer::newConnection, this, &ZimbrelLocalServer::sendResponse);
}

ZimbrelLocalServer::~ZimbrelLocalServer() = default;

bool ZimbrelLocalServer::isRunning()
{
    auto *socket = new QLocalSocket();
    socket->connectToServer(QLatin1String(viewerLinkEndpointName), QIODevice::ReadWrite);
    const bool running = socket->waitForConnected(500);
    delete socket;
    return running;
}

bool ZimbrelLocalServer::isListening()
{
    return m_server->isListening();
}

void ZimbrelLocalServer::sendResponse()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The socket starts as a child of the server, and Qt does not move an object that has a
        // parent to another thread.
        socket->setParent(nullptr);
        auto *worker = new ZimbrelClientConnectionWorker(socket);
        socket->moveToThread(worker);
        connect(worker, &ZimbrelClientConnectionWorker::comicUpdated, this, &ZimbrelLocalServer::comicUpdated);
        // The worker object belongs to this thread, so its deletion runs in this thread's event
        // loop after run() has ended.
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start(); // with the priority of this thread
        QLOG_TRACE() << "connection incoming";
    }
}

void ZimbrelLocalServer::close()
{
    // Stops new connections; workers already started carry on.
    m_server->close();
}
