/*
 * Runs the server process from the start command to its ordered shutdown. start() parses the
 * options, sets up logging and translations, gives way to an instance that is already running,
 * opens the HTTP listener, and then recovers and upgrades the registered libraries before it
 * creates the update coordinator and enters the event loop. After the loop the parts go down in a
 * fixed order: the HTTP server first, then the coordinator its handlers can reach, then the local
 * server, and the logger last so that the earlier steps can still log.
 */
#include "servercommands.h"

#include "qrcodetext.h"

#include "databasemanagement.h"
#include "librarystatusreport.h"
#include "librariesupdatecoordinator.h"
#include "networkaddresses.h"
#include "qslog.h"
#include "remoteupdatecoordinator.h"
#include "terminationsignals.h"
#include "httplistener.h"
#include "zimbrelhttpserver.h"
#include "zimbrellibraries.h"
#include "zimbrellocalserver.h"
#include "zimbrelutils.h"

#include "comicdb.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QTranslator>

#include <memory>

using namespace ServerCommands;

namespace ServerCommands {

void logSystemStatus()
{
    QLOG_INFO() << "---------- System & configuration ----------";
    // Split so that each line becomes a log entry of its own.
    const QStringList lines = systemInformation().split(QLatin1Char('\n'));
    for (const QString &line : lines)
        QLOG_INFO() << qPrintable(line);

    logLibrariesStatus();
    QLOG_INFO() << "--------------------------------------------";
}

void printServerAddress(const ZimbrelHttpServer &server)
{
    const QStringList addresses = getGlobalIpAddresses();
    if (addresses.isEmpty()) {
        QLOG_WARN() << "Running, but no global network interfaces were detected";
        return;
    }
    // The first address alone goes into the log line and the QR code. The others are just counted:
    // with three addresses the last line reports 2.
    const QString address = addresses.first() + QLatin1Char(':') + server.getPort();
    QLOG_INFO() << "Running on" << qPrintable(address) << "\n";
    for (const QString &row : qrCodeTextRows(address))
        QLOG_INFO() << qPrintable(row);
    if (addresses.size() > 1)
        QLOG_INFO() << addresses.size() - 1 << "more network interfaces detected";
}

// Treats each registered library on its own: a failure is logged and the loop moves on, so one
// damaged library does not hold up the others.
void recoverAndUpgradeLibraries()
{
    ZimbrelLibraries libraries;
    for (const QString &name : libraries.getNames()) {
        const QString path = libraries.getPath(name);
        QString error;
        // Has to come before the existence and version checks, which would otherwise judge files
        // that a restore left half done.
        if (!DataBaseManagement::recoverInterruptedRestore(path, &error, false)) {
            qWarning() << "Unable to recover interrupted restore for" << path << error;
            continue;
        }
        const QString databasePath = libraryDatabaseFilePath(path);
        // A library whose folder or database is absent, for example on an unmounted drive, is
        // passed over without a message.
        if (!QFileInfo(libraryDataFolderPath(path)).isDir() || !QFileInfo::exists(databasePath))
            continue;
        const QString version = DataBaseManagement::readDatabaseVersion(databasePath);
        // An empty version means that none could be read. Databases at the current version or a
        // newer one are left alone, so just the older ones reach the upgrade.
        if (version.isEmpty()
            || DataBaseManagement::compareVersions(version, QLatin1String(DataBaseManagement::kCurrentVersion)) >= 0)
            continue;
        QString upgradeError;
        if (!DataBaseManagement::updateToCurrentVersion(path, false, &upgradeError))
            QLOG_ERROR() << "Unable to upgrade library" << path << "from version" << version << ":" << upgradeError;
    }
}

int start(QCoreApplication &app, QCommandLineParser &parser, const QStringList &, QSettings *settings,
          QTextStream &out)
{
    // The count of -1 turns the check off, so extra words after "start" are accepted.
    prepareCommand(app, parser, QStringLiteral("start"), QCoreApplication::translate("main", "Start ZimbrelLibraryServer"),
                   {}, -1);

    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // On a first run the folder does not exist yet, and the log file is placed in it.
    QDir().mkpath(dataFolder);
    const QString logPath = dataFolder + QStringLiteral("/zimbrellibrary.log");

    QsLogging::Logger &logger = QsLogging::Logger::instance();
    if (parser.isSet(QStringLiteral("loglevel"))) {
        // An unknown name gives no level. showHelp does not return, so the level is present where
        // it is dereferenced.
        const std::optional<QsLogging::Level> level = QsLogging::levelFromName(parser.value(QStringLiteral("loglevel")));
        if (!level)
            parser.showHelp(Failure);
        logger.setLoggingLevel(*level);
    }
    logger.addDestination(QsLogging::makeDebugOutputDestination());
    logger.addDestination(QsLogging::makeFileDestination(logPath, true, 1048576, 2));

    const QString locale = QLocale::system().name();
    // The application keeps pointers to installed translators, so these must live until the event
    // loop has ended. A failed load leaves a translator empty and the source texts in use.
    QTranslator libraryTranslator;
    QTranslator viewerTranslator;
    (void)libraryTranslator.load(QCoreApplication::applicationDirPath() + QStringLiteral("/languages/zimbrellibrary_")
                                 + locale);
    (void)viewerTranslator.load(QCoreApplication::applicationDirPath() + QStringLiteral("/languages/zimbrel_") + locale);
    QCoreApplication::installTranslator(&libraryTranslator);
    QCoreApplication::installTranslator(&viewerTranslator);

    qRegisterMetaType<ComicDB>("ComicDB");

    QLOG_INFO() << "ZimbrelLibraryServer attempting to start";
    logSystemStatus();

    // A second start is not treated as an error. The logger thread is stopped before each return
    // of this function.
    if (ZimbrelLocalServer::isRunning()) {
        QLOG_WARN() << "another instance of ZimbrelLibrary is running";
        logger.shutDownLoggerThread();
        return Success;
    }
    QLOG_INFO() << "ZimbrelLibrary starting";
    // Installed before the upgrades so that a signal during start-up also ends in the ordered
    // shutdown: the quit waits in the event queue until the loop runs.
    const auto signalNotifier = Zimbrel::onTerminationSignals([&app] {
        QLOG_INFO() << "Termination signal received, shutting down";
        app.exit(0);
    });

    auto server = std::make_unique<ZimbrelHttpServer>();
    // Stays 0 when the option is absent. A given port cannot be 0, because the range check begins
    // at 1, so the two cases remain distinct.
    int port = 0;
    if (parser.isSet(QStringLiteral("port"))) {
        const QString value = parser.value(QStringLiteral("port"));
        bool ok = false;
        port = value.toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            printLine(out, QStringLiteral("Error: ") + value + QStringLiteral(" is not a valid port"));
            parser.showHelp(Failure);
        }
    }
    server->start(quint16(port));
    // Whether the start worked is read from the listener: a missing one, or one that is not
    // listening, counts as a failure.
    quentra::HttpListener *listener = server->listener();
    if (!listener || !listener->isListening()) {
        QLOG_ERROR() << "Unable to start HTTP server:" << qPrintable(listener ? listener->errorString() : QString());
        server.reset();
        logger.shutDownLoggerThread();
        return Failure;
    }

    printServerAddress(*server);
    // Done before the coordinator exists, so that no scheduled update meets a library that is
    // still being upgraded.
    recoverAndUpgradeLibraries();

    auto localServer = std::make_unique<ZimbrelLocalServer>();

    // Declared before the coordinator, which is given a raw pointer to it, so that it is destroyed
    // later.
    auto registry = std::make_unique<ZimbrelLibraries>();
    // Published for the HTTP API until the shutdown below.
    auto coordinator = std::make_unique<LibrariesUpdateCoordinator>(settings, registry.get(), [] { return true; });
    librariesUpdateCoordinator = coordinator.get();
    // Connected before init(), so that the messages of a start-up update are not missed.
    QObject::connect(coordinator.get(), &LibrariesUpdateCoordinator::updateStarted, &app,
                     [] { QLOG_INFO() << "Starting libraries update"; });
    QObject::connect(coordinator.get(), &LibrariesUpdateCoordinator::updateEnded, &app,
                     [] { QLOG_INFO() << "Done updating libraries"; });
    // Starts the schedule and, when "libraryConfig/UPDATE_LIBRARIES_AT_STARTUP" is set, the
    // start-up update: a second request here would run the whole update twice.
    coordinator->init();

    const int code = app.exec();

    QLOG_INFO() << "ZimbrelLibrary closed with exit code :" << code;
    qDebug() << "ServiceHelper: Service has been stopped";
    server->stop();
    server.reset();
    // No handler can reach the coordinator any more; a running update is cancelled (it rolls back)
    // and waited for, so that its lock files are released before the process ends.
    librariesUpdateCoordinator = nullptr;
    coordinator->cancel();
    coordinator.reset();
    localServer->close();
    localServer.reset();
    logger.shutDownLoggerThread();
    return code;
}

}
