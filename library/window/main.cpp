#include "librarywindow.h"
#include "startupreport.h"
#include "terminationsignals.h"

#include "appearanceconfiguration.h"
#include "archive/compressedarchive.h"
#include "comicdb.h"
#include "largeblocks.h"
#include "qslog.h"
#include "thememanager.h"
#include "themestore.h"
#include "translations.h"
#include "zimbrelhttpserver.h"
#include "zimbrellocalserver.h"
#include "zimbrelutils.h"
#include "zimbrelversion.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

namespace {

// A usage error, so the exit code says so; the parser prints the help text first.
constexpr int unknownLogLevelExitCode = 1;

}

int main(int argc, char *argv[])
{
    // Before any thread starts: a reader or a viewer that leaves in the middle of a reply must not
    // end the library.
    Zimbrel::ignoreBrokenPipes();
    // From the size of a cover as the views draw it: browsing decodes hundreds of covers, and
    // remote readers fetch pages of megabytes.
    Zimbrel::returnLargeBlocksWhenFreed(128 * 1024);
    qInstallMessageHandler(QsLogging::qtMessageToLog);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    applyImageAllocationLimit();
    QApplication app(argc, argv);

    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    QCoreApplication::setApplicationVersion(Zimbrel::version());

    QDir().mkpath(userImagePluginFolderPath());
    QCoreApplication::addLibraryPath(QDir(sharedDataFolderPath() + QStringLiteral("/plugins")).absolutePath());

    const QString appLocalData = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString settingsFile = appLocalData + QStringLiteral("/ZimbrelLibrary.ini");

    // Its defaults are builtin/light, builtin/dark and builtin/classic.
    auto *appearance = new AppearanceConfiguration(settingsFile, &app);
    ThemeStore themeStore(QStringLiteral(":/themes"), appLocalData + QStringLiteral("/themes/user"),
                          QStringLiteral("ZimbrelLibrary"));
    themeStore.loadBuiltinThemes();
    themeStore.loadUserThemes();
    ThemeManager::instance()->initialize(appearance, &themeStore);

    if (QIcon::hasThemeIcon(QStringLiteral("ZimbrelLibrary")))
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ZimbrelLibrary")));

    QDir().mkpath(appLocalData);
    QsLogging::Logger &logger = QsLogging::Logger::instance();
    logger.setLoggingLevel(QsLogging::ErrorLevel);
    logger.addDestination(QsLogging::makeDebugOutputDestination());
    logger.addDestination(QsLogging::makeFileDestination(appLocalData + QStringLiteral("/zimbrellibrary.log"),
                                                         QsLogging::EnableLogRotation, QsLogging::MaxSizeBytes(1048576),
                                                         QsLogging::MaxOldLogCount(2)));

    static QTranslator translator;
    QCoreApplication::removeTranslator(&translator);
    const QSettings startSettings(settingsFile, QSettings::IniFormat);
    const QString language = startSettings.value(QStringLiteral("libraryConfig/UI_LANGUAGE")).toString();
    // Read before the window sets its defaults, which a settings object made later would write
    // out on the spot.
    const bool serverOn = startSettings.value(QStringLiteral("libraryConfig/SERVER_ON"), true).toBool();
    (void)loadTranslatorForLanguage(translator, QStringLiteral("zimbrellibrary"), language);
    QCoreApplication::installTranslator(&translator);

    qRegisterMetaType<ComicDB>("ComicDB");

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({ QStringLiteral("loglevel"),
                       QCoreApplication::translate("main", "Set log level. Valid values: trace, info, debug, warn, error."),
                       QStringLiteral("loglevel"), QStringLiteral("warning") });
    parser.process(app);
    if (parser.isSet(QStringLiteral("loglevel"))) {
        const std::optional<QsLogging::Level> level = QsLogging::levelFromName(parser.value(QStringLiteral("loglevel")));
        if (!level)
            parser.showHelp(unknownLogLevelExitCode);
        logger.setLoggingLevel(*level);
    }

    QLOG_INFO() << "ZimbrelLibrary attempting to start";
    writeStartupReport();

    if (ZimbrelLocalServer::isRunning()) {
        QLOG_WARN() << "another instance of ZimbrelLibrary is running";
        logger.shutDownLoggerThread();
        return 0;
    }
    QLOG_INFO() << "ZimbrelLibrary starting";

    httpServer = new ZimbrelHttpServer();

    auto *localServer = new ZimbrelLocalServer();
    auto *window = new LibraryWindow();

    QObject::connect(localServer, &ZimbrelLocalServer::comicUpdated, window, &LibraryWindow::updateViewsOnComicUpdate,
                     Qt::QueuedConnection);
    QObject::connect(httpServer, &ZimbrelHttpServer::comicUpdated, window, &LibraryWindow::updateViewsOnComicUpdateWithId,
                     Qt::QueuedConnection);
    QObject::connect(httpServer, &ZimbrelHttpServer::clientSync, window, &LibraryWindow::updateViewsOnClientSync,
                     Qt::QueuedConnection);

    // Ended by a signal (the end of a desktop session, Ctrl-C) as by its Quit action: a kill in
    // the middle of a settings write would leave its lock file for the next start to wait on.
    auto signalNotifier = Zimbrel::onTerminationSignals([window] {
        QLOG_INFO() << "Termination signal received, shutting down";
        window->closeApp();
    });

    // Hidden only where a tray icon can bring it back: otherwise nothing could reach the
    // window while the process holds the single-instance endpoint.
    if (!window->shouldStartInTray())
        window->show();
    QLOG_DEBUG() << "window shown:" << window->isVisible();

    // After the window: nothing in it needs the server, and readers are served from the event
    // loop, which starts after this either way.
    if (serverOn)
        httpServer->start(0);

    app.installEventFilter(window);

    const int code = QApplication::exec();
    // The window goes below: a signal during the shutdown must not reach it.
    signalNotifier.reset();
    QLOG_INFO() << "ZimbrelLibrary closed with exit code :" << code;

    if (code == archiveLibraryMissingExitCode)
        QMessageBox::critical(nullptr, QObject::tr("7z lib not found"), QObject::tr("unable to load 7z lib from ./utils"));

    httpServer->stop();
    delete httpServer;
    httpServer = nullptr;
    localServer->close();
    delete localServer;
    delete window;
    logger.shutDownLoggerThread();
    return code;
}
