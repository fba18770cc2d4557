/*
 * Starts the viewer: sets up process-wide state, theme, command line, log and translation, builds
 * the main window, opens what the command line names and runs the event loop. The order matters,
 * because paths depend on the application names and the window's texts on the installed
 * translator. Both library ids with a path open a library comic, a path alone opens a file or
 * folder, and otherwise the window starts without one. A small event filter measures the time to
 * the first painted page. At the end the window goes before the application object and the logger
 * thread.
 */
#include "mainwindowviewer.h"

#include "appearanceconfiguration.h"
#include "archive/compressedarchive.h"
#include "qslog.h"
#include "pagerender.h"
#include "render.h"
#include "terminationsignals.h"
#include "thememanager.h"
#include "themestore.h"
#include "translations.h"
#include "viewer.h"
#include "viewerlink.h"
#include "zimbrelutils.h"
#include "zimbrelversion.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

#include <algorithm>

namespace {

const QString comicIdOption = QStringLiteral("comicId");
const QString libraryIdOption = QStringLiteral("libraryId");
const QString readingListIdOption = QStringLiteral("readingListId");
const QString logLevelOption = QStringLiteral("loglevel");

QCommandLineOption hiddenOption(const QString &name)
{
    // The third argument is the value name; without it the option would take no value, and the id
    // after it would be read as a path.
    QCommandLineOption option(name, QString(), name);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

// Ids that are not numbers count as 0, as the library program's launcher expects.
qulonglong idValue(const QCommandLineParser &parser, const QString &name)
{
    // A missing or overflowing value fails to convert and so gives 0 as well.
    return parser.value(name).toULongLong();
}

// Reports at debug level when the first page has been painted, in milliseconds since main
// began: how long a user waits for the first picture. Watches only until then.
class FirstPageWatch : public QObject
{
public:
    // As a child of the viewer this object is deleted together with it, so nobody else has to keep
    // or free it.
    FirstPageWatch(Viewer *viewer, const QElapsedTimer &sinceStart)
        : QObject(viewer)
        , m_label(viewer->contentLabel())
        , m_sinceStart(sinceStart)
    {
        // The filter goes in only once a page is ready, so paints of the label before that are not
        // measured. Later pages find m_ready set and change nothing.
        connect(viewer->pageRender(), &Render::currentPageReady, this, [this] {
            if (!m_ready) {
                m_ready = true;
                m_label->installEventFilter(this);
                // Requests a paint after the filter is in place, so there is one to catch even if
                // nothing else repaints the label.
                m_label->update();
            }
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint && !m_reported) {
            m_reported = true;
            m_label->removeEventFilter(this);
            // Reported after this paint has been handled, not before it.
            QTimer::singleShot(0, this, [this] {
                QLOG_DEBUG().noquote() << QStringLiteral("first page shown after %1 ms").arg(m_sinceStart.elapsed());
            });
        }
        // The event is only observed; returning true would swallow the paint and leave the label
        // undrawn.
        return false;
    }

private:
    QLabel *m_label;
    // A reference to main's timer, not a copy, so the timer must outlive the viewer. It does, as
    // main deletes the window before it returns.
    const QElapsedTimer &m_sinceStart;
    bool m_ready = false;
    bool m_reported = false;
};

}

int main(int argc, char *argv[])
{
    // Before any thread starts: a library that quits while the viewer writes to it must not end
    // the viewer.
    Zimbrel::ignoreBrokenPipes();
    QElapsedTimer sinceStart;
    sinceStart.start();
    qInstallMessageHandler(QsLogging::qtMessageToLog);

    // Qt requires this policy before the application object exists. PassThrough keeps a fractional
    // scale such as 1.5 instead of rounding it.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    applyImageAllocationLimit();
    PageRender::returnFreedPagesToTheSystem();

    QApplication app(argc, argv);
    // The names become part of the AppLocalDataLocation path, so they must be set before that path
    // is asked for below; otherwise settings, themes and log would land in another folder.
    QCoreApplication::setApplicationName(QStringLiteral("Zimbrel"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    QCoreApplication::setApplicationVersion(Zimbrel::version());

    QDir().mkpath(userImagePluginFolderPath());
    QCoreApplication::addLibraryPath(QDir(sharedDataFolderPath() + QStringLiteral("/plugins")).absolutePath());

    const QString appLocalData = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString settingsFile = appLocalData + QStringLiteral("/Zimbrel.ini");

    auto *appearance = new AppearanceConfiguration(settingsFile, &app);
    // A local of main, so the address given to the theme manager stays valid through the whole
    // event loop and the window's destruction.
    ThemeStore themeStore(QStringLiteral(":/themes"), appLocalData + QStringLiteral("/themes/user"),
                          QStringLiteral("Zimbrel"));
    themeStore.loadBuiltinThemes();
    themeStore.loadUserThemes();
    // Connects the colour-scheme and selection changes and resolves once, so the first
    // theme exists before any window is built.
    ThemeManager::instance()->initialize(appearance, &themeStore);

    if (QIcon::hasThemeIcon(QStringLiteral("Zimbrel")))
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("Zimbrel")));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({ logLevelOption,
                       QCoreApplication::translate("main", "Set log level. Valid values: trace, info, debug, warn, error."),
                       logLevelOption });
    parser.addPositionalArgument(QStringLiteral("[File|Directory]"),
                                 QCoreApplication::translate("main", "File or directory to open."));
    parser.addOption(hiddenOption(comicIdOption));
    parser.addOption(hiddenOption(libraryIdOption));
    parser.addOption(hiddenOption(readingListIdOption));
    // Ends the process itself for the help and version options and for unknown ones, so the code
    // below runs only with a command line that could be parsed.
    parser.process(app);

    // The log file goes into this folder, so it has to exist before the file destination is made.
    QDir().mkpath(appLocalData);
    QsLogging::Logger &logger = QsLogging::Logger::instance();
    // Without the option everything from trace level up is logged.
    logger.setLoggingLevel(QsLogging::TraceLevel);
    if (parser.isSet(logLevelOption)) {
        static const QList<QPair<QString, QsLogging::Level>> levels = {
            { QStringLiteral("trace"), QsLogging::TraceLevel }, { QStringLiteral("info"), QsLogging::InfoLevel },
            { QStringLiteral("debug"), QsLogging::DebugLevel }, { QStringLiteral("warn"), QsLogging::WarnLevel },
            { QStringLiteral("error"), QsLogging::ErrorLevel },
        };
        const QString value = parser.value(logLevelOption);
        // The match is exact: "debug" is found, "Debug" is not.
        const auto level = std::find_if(levels.begin(), levels.end(), [&value](const auto &entry) { return entry.first == value; });
        // A value we do not know is a usage error, and says so in the exit code.
        if (level == levels.end())
            parser.showHelp(2);
        // showHelp does not return, so `level` points at a real entry here.
        logger.setLoggingLevel(level->second);
    }
    logger.addDestination(QsLogging::makeDebugOutputDestination());
    // 1048576 bytes are 1 MiB, so the current log and its two old ones take about 3 MiB.
    logger.addDestination(QsLogging::makeFileDestination(appLocalData + QStringLiteral("/zimbrel.log"),
                                                         QsLogging::EnableLogRotation,
                                                         QsLogging::MaxSizeBytes(1048576), QsLogging::MaxOldLogCount(2)));

    auto *translator = new QTranslator(&app);
    const QString language = QSettings(settingsFile, QSettings::IniFormat).value(QStringLiteral("UI_LANGUAGE")).toString();
    const bool loaded = loadTranslatorForLanguage(*translator, QStringLiteral("zimbrel"), language);
    // Comes before the window is built, because tr() looks a text up when it is called and texts
    // already set do not change by themselves. With no translation loaded they stay as written in
    // the source.
    QCoreApplication::installTranslator(translator);
    QLOG_DEBUG().noquote() << QStringLiteral("interface language \"%1\": %2")
                                  .arg(language, loaded ? translator->filePath() : QStringLiteral("no translation"));

    auto *window = new Zimbrel::MainWindowViewer();
    // Created before anything is opened, so it cannot miss the first currentPageReady.
    new FirstPageWatch(window->viewer(), sinceStart);

    const QStringList paths = parser.positionalArguments();
    // Both ids are needed for a library comic. With only one of them a path is opened as a plain
    // file or folder.
    if (parser.isSet(comicIdOption) && parser.isSet(libraryIdOption)) {
        if (!paths.isEmpty()) {
            Zimbrel::OpenComicSource source;
            if (parser.isSet(readingListIdOption)) {
                source.kind = Zimbrel::OpenComicSource::ReadingList;
                source.id = idValue(parser, readingListIdOption);
            } else {
                source.kind = Zimbrel::OpenComicSource::Folder;
                source.id = 33; // the library ignores a folder source's id
            }
            const qulonglong comicId = idValue(parser, comicIdOption);
            const qulonglong libraryId = idValue(parser, libraryIdOption);
            QLOG_DEBUG().noquote() << QStringLiteral("opening comic %1 of library %2 (%3 %4) at %5")
                                          .arg(comicId)
                                          .arg(libraryId)
                                          .arg(source.kind == Zimbrel::OpenComicSource::ReadingList
                                                   ? QStringLiteral("reading list")
                                                   : QStringLiteral("folder"))
                                          .arg(source.id)
                                          .arg(paths.first());
            // Here the path is the folder the comic's own path is relative to; the window appends
            // the path the library reports for the comic.
            window->open(paths.first(), qlonglong(comicId), qlonglong(libraryId), source);
        } else {
            QLOG_DEBUG().noquote() << "library ids without a path: nothing to open";
        }
    } else if (!paths.isEmpty()) {
        QLOG_DEBUG().noquote() << QStringLiteral("opening %1").arg(paths.first());
        window->openComicFromPath(paths.first());
    } else {
        QLOG_DEBUG().noquote() << "nothing to open";
    }
    QLOG_DEBUG().noquote() << QStringLiteral("open: \"%1\"%2")
                                  .arg(window->openComicPath(),
                                       window->isLibraryClient()
                                           ? QStringLiteral(" as comic %1 of library").arg(window->libraryComic().id)
                                           : QString());

    window->show();
    QLOG_DEBUG().noquote() << "window shown";
    const int code = QApplication::exec();
    QLOG_DEBUG().noquote() << QStringLiteral("event loop ended with code %1").arg(code);

    // The window has no parent, so nothing else deletes it, and widgets must be gone before the
    // QApplication is.
    delete window;

    if (code == archiveLibraryMissingExitCode) {
        QLOG_ERROR().noquote() << "the archive library could not be loaded from ./utils";
        // The message box below blocks until it is answered; flushing first puts the error into
        // the log before that wait.
        logger.flush();
        QMessageBox::critical(nullptr, QObject::tr("7z lib not found"), QObject::tr("unable to load 7z lib from ./utils"));
    }

    // Stays last, so that messages logged while the window was being destroyed still reach the
    // logger thread.
    logger.shutDownLoggerThread();
    return code;
}
