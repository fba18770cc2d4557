/*
 * Prepares the settings, starts the listener and tears it down again. A start creates the session
 * store and docroot handler, fills in missing listener values, settles on a port, and then builds
 * the listener from those settings and a new request mapper. The two global pointers are set
 * before the listener exists, so request handlers find them filled. Saving the ini file runs on a
 * worker, and both a later start and the destructor wait for a write still in progress.
 */
#include "zimbrelhttpserver.h"

#include "httplistener.h"
#include "qslog.h"
#include "requestmapper.h"
#include "staticfilecontroller.h"
#include "zimbrelhttpsessionstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtConcurrent>

ZimbrelHttpServer *httpServer = nullptr;
// Null until the first start(), and still set after stop(), which removes just the listener. The
// application object owns what both pointers refer to.
ZimbrelHttpSessionStore *sessionStore = nullptr;
quentra::StaticFileController *staticFileController = nullptr;

ZimbrelHttpServer::ZimbrelHttpServer(QObject *parent)
    : QObject(parent)
{
}

ZimbrelHttpServer::~ZimbrelHttpServer()
{
    // The listener goes before the wait for the disk, so no connection is served while the
    // destructor blocks.
    stop();
    // Nothing of the server outlives it, the settings write included.
    m_settingsWrite.waitForFinished();
}

QString ZimbrelHttpServer::settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/"
            + QCoreApplication::applicationName() + ".ini";
}

void ZimbrelHttpServer::start(quint16 temporaryPort)
{
    // What start() makes is parented to the application, not to this server, so the store and the
    // handlers stay valid after stop().
    QObject *owner = QCoreApplication::instance();
    const QString settingsPath = settingsFilePath();

    sessionStore = new ZimbrelHttpSessionStore(owner);

    auto *docrootSettings = new QSettings(settingsPath, QSettings::IniFormat, owner);
    docrootSettings->beginGroup("docroot");
    // Set unconditionally, unlike the listener defaults below: a path edited in the file is
    // replaced at each start by the one under the executable's directory.
    docrootSettings->setValue("path", QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("server/docroot"));
    staticFileController = new quentra::StaticFileController(docrootSettings, owner);

    QLOG_DEBUG() << "ServiceHelper: Starting service";

    // A second object on the same file, because beginGroup() is state of the object and the
    // docroot handler keeps using the first one in its own group.
    auto *listenerSettings = new QSettings(settingsPath, QSettings::IniFormat, owner);
    listenerSettings->beginGroup("listener");
    const std::pair<const char *, QVariant> defaults[] = {
        { "maxRequestSize", QStringLiteral("32000000") },
        { "maxMultiPartSize", QStringLiteral("32000000") },
        { "cleanupInterval", 10000 },
        { "maxThreads", 1000 },
        { "minThreads", 50 },
        { "port", 8080 },
        // What the comics open for remote readers may take in memory, all sessions together.
        { "maxOpenDocumentBytes", QString::number(ZimbrelHttpSessionStore::kDefaultMaxDocumentBytes) },
    };
    for (const auto &[key, value] : defaults) {
        // Values already in the file win; a default fills in a missing key and is then saved with
        // the rest.
        if (!listenerSettings->contains(key))
            listenerSettings->setValue(key, value);
    }

    if (temporaryPort != 0) {
        // The check keeps the configured port across repeated temporary starts. With port 8080,
        // start(9000) saves cachedPort 8080 and sets port 9000; start(9001) leaves cachedPort at
        // 8080; a plain start() then restores 8080 and removes cachedPort. Without the check, the
        // second call would save 9000 as the configured port.
        if (!listenerSettings->contains("cachedPort"))
            listenerSettings->setValue("cachedPort", listenerSettings->value("port").toInt());
        listenerSettings->setValue("port", temporaryPort);
    } else if (listenerSettings->contains("cachedPort")) {
        listenerSettings->setValue("port", listenerSettings->value("cachedPort"));
        listenerSettings->remove("cachedPort");
    }

    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, quint16(listenerSettings->value("port").toUInt()))) {
            QLOG_DEBUG() << "Port is busy.";
            // Port 0 lets the system choose a free port, whose number is stored for the listener
            // to bind. If this fails too, the setting stays as it was.
            if (probe.listen(QHostAddress::Any, 0))
                listenerSettings->setValue("port", probe.serverPort());
        }
        // The probe has to give the port back before the listener below binds the same number.
        probe.close();
    }
    // Called once the port is settled, so the file gets the final values of this start.
    writeSettingsFile(settingsPath);
    bool validBytes = false;
    const qint64 documentBytes = listenerSettings->value("maxOpenDocumentBytes").toLongLong(&validBytes);
    // Text that is no number, zero and negative values are ignored, and the store keeps the
    // default from its constructor.
    if (validBytes && documentBytes > 0)
        sessionStore->setMaxDocumentBytes(documentBytes);

    auto *mapper = new RequestMapper(owner);
    if (m_listener) {
        m_listener->close();
        delete m_listener;
    }
    m_listener = new quentra::HttpListener(listenerSettings, mapper, owner);

    connect(mapper, &RequestMapper::comicUpdated, this, &ZimbrelHttpServer::comicUpdated);
    connect(mapper, &RequestMapper::clientSync, this, &ZimbrelHttpServer::clientSync);

    // A listener that could not bind is kept all the same, so isRunning() tells that a listener
    // exists, not that it is bound.
    if (m_listener->isListening()) {
        QLOG_DEBUG() << "ServiceHelper: Service has started";
    } else {
        QLOG_DEBUG() << "ServiceHelper: Could not launch service";
    }
}

void ZimbrelHttpServer::writeSettingsFile(const QString &settingsPath)
{
    // The listener and the docroot handler read the values from memory; only the file waits for
    // the disk, on a worker, so that a start does not (the write ends with a sync to the disk).
    // The settings objects of a process share their file, so this one writes what start set.
    m_settingsWrite.waitForFinished();
    // The task captures the path by value and opens its own QSettings, so it touches no member of
    // the server from the worker. A failed write comes back as false through the future.
    m_settingsWrite = QtConcurrent::run([settingsPath] {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.sync();
        return settings.status() == QSettings::NoError;
    });
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, settingsPath] {
        const bool written = watcher->result();
        watcher->deleteLater();
        if (!written)
            QLOG_ERROR() << "ServiceHelper: could not write the server settings to" << settingsPath;
        emit settingsWritten(written);
    });
    // Set after the connection is made, so that a write which has already finished is still
    // reported.
    watcher->setFuture(m_settingsWrite);
}

void ZimbrelHttpServer::stop()
{
    QLOG_DEBUG() << "ServiceHelper: Service has been stopped";
    // Clearing the pointer below makes a repeated call, such as the destructor's after an explicit
    // stop(), end here.
    if (!m_listener)
        return;
    m_listener->close();
    delete m_listener;
    m_listener = nullptr;
}

QString ZimbrelHttpServer::getPort() const
{
    if (!m_listener)
        return QStringLiteral("-1");
    return QStringLiteral("%1").arg(m_listener->serverPort());
}
