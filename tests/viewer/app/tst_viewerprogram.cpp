// The real viewer program, started as a child process under this test's own X server, each run
// with a home, XDG folders and temporary folder of its own. What it did is read from its log
// (debug lines on its standard error and in "zimbrel.log"), its settings file, the X windows it
// shows (xdotool) and, for library comics, the real console library program and its database.
#include "comicfixtures.h"
#include "libraryprogram.h"
#include "testsupport.h"
#include "viewerlink.h"
#include "xscreen.h"
#include "zimbrelversion.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QColor>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>

namespace {

// The folders one run sees as its own. The window checks for a new version when it is built:
// the check is pointed at a closed port here, so it never leaves this machine. The what's-new
// dialog of a first start is taken as seen, so the window is the program's only one.
class Sandbox
{
public:
    Sandbox()
    {
        for (const char *sub : { "home", "config", "data", "cache", "tmp" })
            QDir().mkpath(m_dir.filePath(QLatin1String(sub)));
        QDir().mkpath(appLocalData());
        QSettings(settingsFile(), QSettings::IniFormat)
            .setValue("VERSION_CHECK_URL", QStringLiteral("http://127.0.0.1:%1/version.txt").arg(TestSupport::freePort()));
        QSettings(path(QStringLiteral("data/Zimbrel/ZimbrelCommon.ini")), QSettings::IniFormat)
            .setValue("LAST_VERSION_INSTALLED", Zimbrel::version());
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &sub) const { return m_dir.filePath(sub); }
    QString appLocalData() const { return path(QStringLiteral("data/Zimbrel/Zimbrel")); }
    QString settingsFile() const { return appLocalData() + QStringLiteral("/Zimbrel.ini"); }
    QString logFile() const { return appLocalData() + QStringLiteral("/zimbrel.log"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        return env;
    }

    QString readLog() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
};

QString xdotool(const QStringList &arguments)
{
    QByteArray out;
    if (TestSupport::run(QStringLiteral("xdotool"), arguments, {}, &out, 10000) != 0)
        return QString();
    return QString::fromUtf8(out).trimmed();
}

// One run of a program; killed when the test leaves early.
class Run
{
public:
    Run(const QString &program, const QStringList &arguments, const Sandbox &sandbox)
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessEnvironment(sandbox.environment());
        m_process.start();
    }
    ~Run()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool started() { return m_process.waitForStarted(); }

    // Waits until the program's standard error holds `text`.
    bool waitForLine(const QString &text, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_errors.contains(text)) {
            if (m_process.state() == QProcess::NotRunning || timer.elapsed() > timeoutMs) {
                m_errors += QString::fromUtf8(m_process.readAllStandardError());
                return m_errors.contains(text);
            }
            m_process.waitForReadyRead(100);
            m_errors += QString::fromUtf8(m_process.readAllStandardError());
        }
        return true;
    }

    // The first visible X window of the process, with this title when one is given.
    QString waitForWindow(const QString &name = QString(), int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        QStringList arguments = { QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), QString::number(m_process.processId()) };
        // Titles hold no pattern characters.
        if (!name.isEmpty())
            arguments << QStringLiteral("--name") << QLatin1Char('^') + name + QLatin1Char('$');
        while (timer.elapsed() < timeoutMs && m_process.state() == QProcess::Running) {
            const QString found = xdotool(arguments).section(QLatin1Char('\n'), 0, 0);
            if (!found.isEmpty())
                return found;
            QTest::qWait(100);
        }
        return QString();
    }

    // Gives the window the keyboard and presses keys there, one after the other, as a user would.
    bool pressKey(const QString &window, const QString &key) { return pressKeys(window, { key }); }
    bool pressKeys(const QString &window, const QStringList &keys)
    {
        if (window.isEmpty())
            return false;
        xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window });
        return TestSupport::run(QStringLiteral("xdotool"), QStringList{ QStringLiteral("key") } + keys, {}, nullptr, 10000) == 0;
    }

    // The exit code, or -1 when it had to be killed or crashed.
    int finish(int timeoutMs = 30000)
    {
        if (!m_process.waitForFinished(timeoutMs)) {
            m_process.kill();
            m_process.waitForFinished();
            return -1;
        }
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    const QString &errors() const { return m_errors; }
    const QString &output() const { return m_output; }

private:
    QProcess m_process;
    QString m_errors;
    QString m_output;
};

bool makeCbz(const QString &path, int pages)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipDeflated, ComicFixtures::numberedPages(pages));
}

// Page i of the coloured comic: one plain colour, a hue of its own.
QColor pageColour(int index)
{
    return QColor::fromHsv(index * 18, 255, 255);
}

bool makeColouredCbz(const QString &path, int pages)
{
    QList<ComicFixtures::Entry> entries;
    for (int i = 0; i < pages; ++i)
        entries.append({ QStringLiteral("page_%1.png").arg(i + 1, 3, 10, QLatin1Char('0')), ComicFixtures::plainPage(pageColour(i)) });
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipStored, entries);
}

// The program in a folder of its own, beside whatever the case puts there (or leaves out):
// a hard link where the file system allows one, else a copy.
QString placeProgram(const QString &program, const QString &folder)
{
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/Zimbrel");
    if (::link(QFile::encodeName(program).constData(), QFile::encodeName(target).constData()) == 0
        || QFile::copy(program, target))
        return target;
    return QString();
}

} // namespace

class tst_ViewerProgram : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_files;
    QString m_first;  // a 3-page cbz
    QString m_second; // another
    QString m_images; // a folder of two images

    QString program() const { return TestSupport::binDir() + QStringLiteral("/Zimbrel"); }
    QString server() const { return TestSupport::binDir() + QStringLiteral("/ZimbrelLibraryServer"); }

    // Runs the viewer until its window is up (and its first page, when `page`), then closes the
    // window with Escape. Returns the exit code.
    int runAndClose(Run &run, bool page)
    {
        if (!run.started())
            return -100;
        const QString window = run.waitForWindow();
        if (window.isEmpty())
            return -101;
        if (page && !run.waitForLine(QStringLiteral("first page shown")))
            return -102;
        if (!run.pressKey(window, QStringLiteral("Escape")))
            return -103;
        return run.finish();
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : { "xdotool", "zip", "sqlite3", "import" })
            QVERIFY2(TestSupport::haveProgram(QLatin1String(tool)), tool);
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under its own X server");
        QVERIFY(QFileInfo(program()).isExecutable());
        m_first = m_files.filePath(QStringLiteral("comics/first.cbz"));
        m_second = m_files.filePath(QStringLiteral("comics/second.cbz"));
        QVERIFY(makeCbz(m_first, 3));
        QVERIFY(makeCbz(m_second, 4));
        m_images = m_files.filePath(QStringLiteral("images"));
        QVERIFY(QDir().mkpath(m_images));
        for (int i = 0; i < 2; ++i) {
            QImage image(50, 70, QImage::Format_RGB32);
            image.fill(i == 0 ? Qt::darkRed : Qt::darkBlue);
            QVERIFY(image.save(m_images + QStringLiteral("/%1.png").arg(i + 1)));
        }
    }

    // What a first start leaves in "Zimbrel.ini", and who wrote it:
    // - the twelve keys the settings object fills in when the window loads it;
    // - the options dialog, restored while the window is built: the page flow's Classic preset
    //   (FLOW_TYPE_GL, its eleven parameters and PERFORMANCE, as the flow options store a preset
    //   when none is stored) and the two image levels whose controls move from their start
    //   value to the default (CONTRAST, GAMMA; brightness stays at 0 and is not written);
    // - LAST_VERSION_CHECK, the day of the version check made while the window is built;
    // - GEOMETRY, when the window closes;
    // - VERSION_CHECK_URL, put there by this test.
    // Nothing else: no shortcuts, no appearance group, no recent files, no fit mode.
    void freshSettingsFile()
    {
        Sandbox sandbox;
        Run run(program(), { QStringLiteral("--loglevel"), QStringLiteral("debug") }, sandbox);
        QCOMPARE(runAndClose(run, false), 0);

        QSettings settings(sandbox.settingsFile(), QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        const QSet<QString> found(keys.begin(), keys.end());
        const QSet<QString> loaded = { "PATH", "GO_TO_FLOW_SIZE", "MAG_GLASS_SIZE", "MAG_GLASS_ZOOM",
                                       "MAG_GLASS_CIRCULAR", "MAG_GLASS_RING", "MAG_GLASS_EDGE_EASE", "FLOW_TYPE",
                                       "FULLSCREEN", "DOUBLE_PAGE", "SHOW_TOOLBARS", "QUICK_NAVI_MODE" };
        const QSet<QString> options = { "FLOW_TYPE_GL", "X_ROTATION", "Y_POSITION", "COVER_DISTANCE", "CENTRAL_DISTANCE",
                                        "ZOOM_LEVEL", "Y_COVER_OFFSET", "Z_COVER_OFFSET", "COVER_ROTATION",
                                        "FADE_OUT_DIST", "LIGHT_STRENGTH", "MAX_ANGLE", "PERFORMANCE", "CONTRAST", "GAMMA" };
        const QSet<QString> others = { "LAST_VERSION_CHECK", "GEOMETRY", "VERSION_CHECK_URL" };
        QCOMPARE(found, loaded | options | others);
        QCOMPARE(settings.value("FLOW_TYPE_GL").toInt(), 0);
        QCOMPARE(settings.value("PERFORMANCE").toInt(), 1);
        QCOMPARE(settings.value("CONTRAST").toInt(), 100);
        QCOMPARE(settings.value("GAMMA").toInt(), 100);
        QCOMPARE(settings.value("LAST_VERSION_CHECK").toDate(), QDate::currentDate());
        QCOMPARE(settings.value("PATH").toString(), QStringLiteral("."));
        QCOMPARE(settings.value("GO_TO_FLOW_SIZE").toSize(), QSize(126, 200));
        QCOMPARE(settings.value("MAG_GLASS_SIZE").toSize(), QSize(350, 175));
        QCOMPARE(settings.value("MAG_GLASS_ZOOM").toDouble(), 0.5);
        QCOMPARE(settings.value("MAG_GLASS_CIRCULAR").toBool(), false);
        QCOMPARE(settings.value("MAG_GLASS_RING").toBool(), true);
        QCOMPARE(settings.value("MAG_GLASS_EDGE_EASE").toBool(), true);
        QCOMPARE(settings.value("FLOW_TYPE").toInt(), 0);
        QCOMPARE(settings.value("FULLSCREEN").toBool(), false);
        QCOMPARE(settings.value("DOUBLE_PAGE").toBool(), false);
        QCOMPARE(settings.value("SHOW_TOOLBARS").toBool(), true);
        QCOMPARE(settings.value("QUICK_NAVI_MODE").toBool(), false);
        QVERIFY(!settings.value("GEOMETRY").toByteArray().isEmpty());
    }

    // The level named on the command line decides what reaches "zimbrel.log"; a level the
    // program does not know is a usage error found before any window exists.
    void logLevels_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("debugLines");
        QTest::addRow("debug") << "debug" << true;
        QTest::addRow("trace") << "trace" << true;
        QTest::addRow("error") << "error" << false;
    }
    void logLevels()
    {
        QFETCH(QString, level);
        QFETCH(bool, debugLines);
        Sandbox sandbox;
        Run run(program(), { QStringLiteral("--loglevel"), level }, sandbox);
        QCOMPARE(runAndClose(run, false), 0);
        const QString log = sandbox.readLog();
        QVERIFY(QFileInfo::exists(sandbox.logFile()));
        QCOMPARE(log.contains(QStringLiteral("DEBUG ")), debugLines);
        QCOMPARE(log.contains(QStringLiteral("window shown")), debugLines);
        // The same lines go to the debug output.
        QCOMPARE(run.errors().contains(QStringLiteral("window shown")), debugLines);
    }

    void unknownLogLevel_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addRow("capital letter") << "Debug";
        QTest::addRow("warning") << "warning";
        QTest::addRow("empty") << "";
    }
    void unknownLogLevel()
    {
        QFETCH(QString, level);
        Sandbox sandbox;
        Run run(program(), { QStringLiteral("--loglevel=") + level, m_first }, sandbox);
        QVERIFY(run.started());
        QCOMPARE(run.finish(), 2);
        // The help, as the parser wraps it.
        const QString help = run.output().simplified();
        QVERIFY2(help.contains(QStringLiteral("--loglevel <loglevel> Set log level. Valid values: trace, info, debug, warn, error.")),
                 qPrintable(run.output()));
        QVERIFY(help.contains(QStringLiteral("[File|Directory] File or directory to open.")));
        // The library launcher's options stay out of the help.
        QVERIFY(!help.contains(QStringLiteral("comicId")));
        // No window was built: building it fills the settings file, and it logs.
        QCOMPARE(QSettings(sandbox.settingsFile(), QSettings::IniFormat).allKeys(), QStringList{ "VERSION_CHECK_URL" });
        QVERIFY(!QFileInfo::exists(sandbox.logFile()));
    }

    // The parser's own options end the program before anything is built.
    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("printed");
        QTest::addRow("help") << "--help" << "[File|Directory] File or directory to open.";
        QTest::addRow("version") << "--version" << QStringLiteral("Zimbrel %1").arg(Zimbrel::version());
    }
    void helpAndVersion()
    {
        QFETCH(QString, option);
        QFETCH(QString, printed);
        Sandbox sandbox;
        Run run(program(), { option, m_first }, sandbox);
        QVERIFY(run.started());
        QCOMPARE(run.finish(), 0);
        QVERIFY2(run.output().simplified().contains(printed), qPrintable(run.output()));
        QCOMPARE(QSettings(sandbox.settingsFile(), QSettings::IniFormat).allKeys(), QStringList{ "VERSION_CHECK_URL" });
    }

    // A full log is moved aside before it passes 1 MiB; two old logs are kept.
    void logRotation()
    {
        Sandbox sandbox;
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        const QByteArray full = QByteArray(1048576 - 10, 'x') + '\n';
        QVERIFY(write(sandbox.logFile(), full));
        QVERIFY(write(sandbox.logFile() + QStringLiteral(".1"), "older\n"));
        QVERIFY(write(sandbox.logFile() + QStringLiteral(".2"), "oldest\n"));
        Run run(program(), { QStringLiteral("--loglevel"), QStringLiteral("debug") }, sandbox);
        QCOMPARE(runAndClose(run, false), 0);
        QFile moved(sandbox.logFile() + QStringLiteral(".1"));
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QVERIFY(moved.readAll().startsWith(full));
        QFile older(sandbox.logFile() + QStringLiteral(".2"));
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("older\n"));
        QVERIFY(!QFileInfo::exists(sandbox.logFile() + QStringLiteral(".3")));
        QVERIFY(sandbox.readLog().contains(QStringLiteral("window shown")));
        QVERIFY(QFileInfo(sandbox.logFile()).size() < 1048576);
    }

    // What the command line names is what the window opens.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QString>("opened"); // the window's open comic afterwards
        QTest::addColumn<bool>("page");
        // %1 the first comic, %2 the second, %3 the image folder
        QTest::addRow("nothing") << QStringList{} << "nothing to open" << "" << false;
        QTest::addRow("a comic file") << QStringList{ "%1" } << "opening %1" << "%1" << true;
        QTest::addRow("an image folder") << QStringList{ "%3" } << "opening %3" << "" << true;
        QTest::addRow("two paths: only the first") << QStringList{ "%1", "%2" } << "opening %1" << "%1" << true;
        QTest::addRow("comic id without library id") << QStringList{ "--comicId=5", "%1" } << "opening %1" << "%1" << true;
        QTest::addRow("library id without comic id") << QStringList{ "--libraryId=2", "%1" } << "opening %1" << "%1" << true;
        QTest::addRow("ids without a path") << QStringList{ "--comicId=5", "--libraryId=2" }
                                            << "library ids without a path: nothing to open" << "" << false;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, decision);
        QFETCH(QString, opened);
        QFETCH(bool, page);
        const auto fill = [this](QString text) {
            return text.replace(QStringLiteral("%1"), m_first).replace(QStringLiteral("%2"), m_second)
                .replace(QStringLiteral("%3"), m_images);
        };
        for (QString &argument : arguments)
            argument = fill(argument);
        Sandbox sandbox;
        Run run(program(), QStringList{ QStringLiteral("--loglevel=debug") } + arguments, sandbox);
        QCOMPARE(runAndClose(run, page), 0);
        QVERIFY2(run.errors().contains(fill(decision)), qPrintable(run.errors()));
        if (!opened.isEmpty())
            QVERIFY2(run.errors().contains(QStringLiteral("open: \"%1\"\n").arg(fill(opened))), qPrintable(run.errors()));
        if (arguments.isEmpty() || !page)
            QVERIFY(run.errors().contains(QStringLiteral("open: \"\"\n")));
        QVERIFY(!run.errors().contains(QStringLiteral("as comic")));
        QCOMPARE(run.errors().contains(QStringLiteral("first page shown")), page);
        QVERIFY(!run.errors().contains(QStringLiteral("opening ") + m_second));
    }

    // Comic and library ids with the library's root: the comic is asked of the running library,
    // which alone knows its file, and its reading state goes back when the window closes.
    void libraryComic_data()
    {
        QTest::addColumn<bool>("fromList");
        QTest::addRow("from its folder") << false;
        QTest::addRow("from a reading list") << true;
    }
    void libraryComic()
    {
        QFETCH(bool, fromList);
        Sandbox sandbox;
        const QString root = sandbox.path(QStringLiteral("library"));
        QVERIFY(makeCbz(root + QStringLiteral("/Series/Issue 1.cbz"), 3));
        QVERIFY(makeCbz(root + QStringLiteral("/Series/Issue 2.cbz"), 4));
        {
            QProcess create;
            create.setProcessEnvironment(sandbox.environment());
            create.start(server(), { QStringLiteral("create-library"), QStringLiteral("comics"), root });
            QVERIFY(create.waitForFinished(60000));
            QCOMPARE(create.exitCode(), 0);
        }
        const QString database = root + QStringLiteral("/.zimbrellibrary/library.zdb");
        const QString comicId = TestSupport::sqlite(database, QStringLiteral("SELECT id FROM comic WHERE path = '/Series/Issue 2.cbz'"));
        QVERIFY(comicId.toULongLong() != 0);
        const QString opened = QStringLiteral("SELECT ci.lastTimeOpened IS NOT NULL FROM comic c JOIN comic_info ci "
                                              "ON c.comicInfoId = ci.id WHERE c.id = %1")
                                   .arg(comicId);
        QCOMPARE(TestSupport::sqlite(database, opened), QStringLiteral("0"));
        QString listId;
        if (fromList) {
            listId = QString::number(TestSupport::addReadingList(database, QStringLiteral("Picks"), { comicId.toULongLong() }));
            QVERIFY(listId.toULongLong() != 0);
        }

        Run library(server(), { QStringLiteral("start"), QStringLiteral("--port"), QString::number(TestSupport::freePort()) }, sandbox);
        QVERIFY(library.started());
        // Ready once its local endpoint takes connections.
        const QString endpoint = sandbox.path(QStringLiteral("tmp/")) + QLatin1String(viewerLinkEndpointName);
        QElapsedTimer timer;
        timer.start();
        bool listening = false;
        while (!listening && timer.elapsed() < 60000) {
            QLocalSocket probe;
            probe.connectToServer(endpoint);
            listening = probe.waitForConnected(200);
            if (!listening)
                QTest::qWait(100);
        }
        QVERIFY(listening);

        QStringList arguments = { QStringLiteral("--loglevel=debug"), QStringLiteral("--comicId=") + comicId,
                                  QStringLiteral("--libraryId=1"), root };
        if (fromList)
            arguments << QStringLiteral("--readingListId=") + listId;
        Run viewer(program(), arguments, sandbox);
        QCOMPARE(runAndClose(viewer, true), 0);
        const QString source = fromList ? QStringLiteral("reading list %1").arg(listId) : QStringLiteral("folder 33");
        QVERIFY2(viewer.errors().contains(QStringLiteral("opening comic %1 of library 1 (%2) at %3").arg(comicId, source, root)),
                 qPrintable(viewer.errors()));
        QVERIFY2(viewer.errors().contains(QStringLiteral("open: \"%1/Series/Issue 2.cbz\" as comic %2 of library")
                                              .arg(root, comicId)),
                 qPrintable(viewer.errors()));

        // The window's close sent the reading state back.
        QString state;
        timer.restart();
        while (timer.elapsed() < 10000) {
            state = TestSupport::sqlite(database, opened);
            if (state == QLatin1String("1"))
                break;
            QTest::qWait(100);
        }
        QCOMPARE(state, QStringLiteral("1"));
    }

    // Ids that are not numbers count as 0; with no library running the request fails, the user
    // is told, and the window still opens, empty.
    void libraryNotRunning()
    {
        Sandbox sandbox;
        const QString root = QFileInfo(m_first).absolutePath();
        Run run(program(), { QStringLiteral("--loglevel=debug"), QStringLiteral("--comicId=five"),
                             QStringLiteral("--libraryId=1"), root },
                sandbox);
        QVERIFY(run.started());
        QVERIFY(run.waitForLine(QStringLiteral("opening comic 0 of library 1 (folder 33) at %1").arg(root)));
        const QString box = run.waitForWindow(QStringLiteral("Connection Error"));
        QVERIFY2(!box.isEmpty(), "the connection error is shown");
        QVERIFY(run.pressKey(box, QStringLiteral("Return")));
        QVERIFY(run.waitForLine(QStringLiteral("window shown")));
        QVERIFY(run.errors().contains(QStringLiteral("open: \"\"\n")));
        QVERIFY(run.pressKey(run.waitForWindow(), QStringLiteral("Escape")));
        QCOMPARE(run.finish(), 0);
    }

    // The go-to flow, opened with its key on a window the size of the screen, shows the pages
    // around the current one on the X screen, read from outside the program: the current
    // page's colour at the centre of the flow, its neighbours' on either side. The flow draws
    // in a native window of its own inside the page view, which slides in from the bottom edge.
    void goToFlowShowsPages()
    {
        Sandbox sandbox;
        const QString comic = sandbox.path(QStringLiteral("comics/colours.cbz"));
        QVERIFY(makeColouredCbz(comic, 20));
        // 630 x 390: the flow above a 50-pixel bar, centred at the bottom of the page view.
        QSettings(sandbox.settingsFile(), QSettings::IniFormat).setValue("GO_TO_FLOW_SIZE", QSize(126, 200));
        Run run(program(), { QStringLiteral("--loglevel=debug"), comic }, sandbox);
        QVERIFY(run.started());
        const QString window = run.waitForWindow();
        QVERIFY(!window.isEmpty());
        QVERIFY(run.waitForLine(QStringLiteral("first page shown")));
        xdotool({ QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0") });
        xdotool({ QStringLiteral("windowsize"), window, QStringLiteral("1920"), QStringLiteral("1080") });
        QTRY_COMPARE_WITH_TIMEOUT(xdotool({ QStringLiteral("getwindowgeometry"), window }).section(QLatin1Char('\n'), 1).simplified(),
                                  QStringLiteral("Position: 0,0 (screen: 0) Geometry: 1920x1080"), 30000);
        // Nine pages on, then the flow: X delivers the keys in order.
        QStringList keys(9, QStringLiteral("Right"));
        keys << QStringLiteral("s");
        QVERIFY(run.pressKeys(window, keys));

        const QRect flowArea(QPoint((1920 - 630) / 2, 1080 - 390), QSize(630, 340));
        const QRect inside = flowArea.adjusted(8, 8, -8, -8);
        QImage screen;
        const auto keep = qScopeGuard([&] { TestSupport::keepScreenshot(screen, QStringLiteral("gotoflow")); });
        int current = 0, before = 0, after = 0;
        const auto flowShowsPage = [&](int page) {
            return [&, page](const QImage &shot) {
                current = TestSupport::pixelsOf(shot, inside, pageColour(page));
                before = TestSupport::pixelsOfHue(shot, inside, pageColour(page - 1));
                after = TestSupport::pixelsOfHue(shot, inside, pageColour(page + 1));
                // The centre card is some 160 x 240 pixels; the turned cards beside it far less.
                return current > 10000 && before > 500 && after > 500;
            };
        };
        const auto counts = [&] {
            return QStringLiteral("current page: %1 pixels, the one before: %2, the one after: %3 in the flow's area")
                .arg(current).arg(before).arg(after);
        };
        QVERIFY2(TestSupport::waitForScreen(flowShowsPage(9), 120000, &screen), qPrintable(counts()));

        // Closed, a page on and opened again: the flow comes back where it belongs, on the new page.
        QVERIFY(run.pressKey(window, QStringLiteral("s")));
        const auto flowGone = [&](const QImage &shot) {
            return TestSupport::pixelsOfHue(shot, inside, pageColour(8)) == 0 && TestSupport::pixelsOfHue(shot, inside, pageColour(10)) == 0;
        };
        QVERIFY(TestSupport::waitForScreen(flowGone, 120000, &screen));
        QVERIFY(run.pressKeys(window, { QStringLiteral("Right"), QStringLiteral("s") }));
        QVERIFY2(TestSupport::waitForScreen(flowShowsPage(10), 120000, &screen), qPrintable(counts()));
    }

    // Without its archive library the program ends with code 700 after its critical box, which is
    // found on this test's X server by its title and answered with Return. The window's close
    // handling never ran, so no geometry was stored.
    void missingArchiveLibrary_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addRow("English") << "" << "7z lib not found";
        QTest::addRow("a translated interface") << "es" << "Falta la biblioteca 7z";
    }
    void missingArchiveLibrary()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        Sandbox sandbox;
        // The program alone in its folder: no utils/7z.so beside it.
        const QString copy = placeProgram(program(), sandbox.path(QStringLiteral("program")));
        QVERIFY(!copy.isEmpty());
        QVERIFY(!QFileInfo::exists(sandbox.path(QStringLiteral("program/utils"))));
        if (!language.isEmpty()) {
            QString error;
            QVERIFY2(TestSupport::makeTranslation(sandbox.path(QStringLiteral("program/languages/zimbrel_es.qm")),
                                                  language, QStringLiteral("QObject"),
                                                  { { QStringLiteral("7z lib not found"), title } }, &error),
                     qPrintable(error));
            QSettings(sandbox.settingsFile(), QSettings::IniFormat).setValue("UI_LANGUAGE", language);
        }

        Run run(copy, { QStringLiteral("--loglevel=debug"), m_first }, sandbox);
        QVERIFY(run.started());
        if (!language.isEmpty())
            QVERIFY(run.waitForLine(QStringLiteral("interface language \"es\": %1/languages/zimbrel_es.qm")
                                        .arg(sandbox.path(QStringLiteral("program")))));
        QVERIFY(run.waitForLine(QStringLiteral("event loop ended with code 700")));
        QVERIFY(run.waitForLine(QStringLiteral("the archive library could not be loaded from ./utils")));
        const QString box = run.waitForWindow(title);
        QVERIFY2(!box.isEmpty(), "the critical box is shown");
        QVERIFY(run.pressKey(box, QStringLiteral("Return")));
        QCOMPARE(run.finish(), 700 & 0xff); // an exit status keeps 8 bits
        const QString log = sandbox.readLog();
        QVERIFY(log.contains(QStringLiteral("Error Loading 7z.dll")));
        QVERIFY(log.contains(QStringLiteral("the archive library could not be loaded from ./utils")));
        QVERIFY(!QSettings(sandbox.settingsFile(), QSettings::IniFormat).contains("GEOMETRY"));
    }
};

QTEST_GUILESS_MAIN(tst_ViewerProgram)
#include "tst_viewerprogram.moc"
