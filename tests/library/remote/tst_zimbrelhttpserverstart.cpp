// Start, stop and port handling of the program's HTTP server, with its
// settings file in an isolated folder and ports chosen by the system.
#include "libraryfixtures.h"
#include "logcapture.h"
#include "zimbrelhttpserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

// Starts and stops a real server object and checks which port it ends up on and what its settings
// file then holds. Each test presets values through the settings helpers, creates the global
// httpServer and calls start(), where 0 means the configured port and another number is a port for
// that start. Results are read back through getPort(), the settings, the raw file or a curl
// request. init() removes the settings file before each test and data row, and cleanup() stops and
// deletes the server, also when a check has failed halfway.
class tst_ZimbrelHttpServerStart : public QObject
{
    Q_OBJECT

private:
    static quint16 freePort()
    {
        // Listening on port 0 makes the system pick an unused port. The probe closes on return,
        // which releases the number for the server to bind. 0 is returned when not even that
        // works.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, 0))
            return 0;
        return probe.serverPort();
    }
    static QVariant listenerValue(const QString &key)
    {
        // The prefix selects the group in the INI file, so "port" is read as listener/port, the
        // line port= under [listener]. A missing key gives an invalid QVariant, which
        // temporaryPortCycle() relies on.
        QSettings settings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat);
        return settings.value("listener/" + key);
    }
    static void setListenerValue(const QString &key, const QVariant &value)
    {
        QSettings settings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat);
        settings.setValue("listener/" + key, value);
    }
    // A GET through the running server, answered by the program's own handlers.
    static int statusOf(quint16 port, const QString &path)
    {
        QProcess curl;
        // Connected before the start, so that a curl that ends at once is still counted.
        QSignalSpy done(&curl, &QProcess::finished);
        // -q skips the user's curl configuration and --noproxy keeps a proxy out of the way. The
        // body is discarded and -w prints just the code, so standard output is a bare number, or
        // 000 when no HTTP answer came.
        curl.start("curl", { "-q", "--noproxy", "*", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                             QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path) });
        // The wait runs the event loop. Its 20 seconds exceed curl's own limit of 10, so -1 means
        // that curl never finished or never started, while 0 means that it found no HTTP answer.
        if (done.isEmpty() && !done.wait(20000))
            return -1;
        return curl.readAllStandardOutput().toInt();
    }

private slots:
    void init();
    void cleanup();
    void defaultsWrittenOnce();
    void settingsFileWrittenAfterStart_data();
    void settingsFileWrittenAfterStart();
    void freeConfiguredPortIsUsed();
    void busyPortIsReplaced();
    void temporaryPortCycle();
    void servesAndStops();
};

void tst_ZimbrelHttpServerStart::init()
{
    QFile::remove(ZimbrelHttpServer::settingsFilePath());
    // The parent folder must exist before a test writes settings there or puts a folder in the
    // file's place.
    QDir().mkpath(QFileInfo(ZimbrelHttpServer::settingsFilePath()).absolutePath());
}

void tst_ZimbrelHttpServerStart::cleanup()
{
    if (httpServer) {
        httpServer->stop();
        delete httpServer;
        // The pointer is global, so it must be null again or the next cleanup() would delete the
        // same server twice.
        httpServer = nullptr;
    }
}

void tst_ZimbrelHttpServerStart::defaultsWrittenOnce()
{
    // The port is preset so the test never binds a fixed one.
    setListenerValue("port", freePort());
    httpServer = new ZimbrelHttpServer;
    // "-1" is the port of a server that is not listening, here before the first start and below
    // after stop().
    QCOMPARE(httpServer->getPort(), QStringLiteral("-1"));
    httpServer->start(0);
    QVERIFY(httpServer->getPort().toInt() > 0);
    {
        QSettings settings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat);
        QCOMPARE(settings.value("listener/maxRequestSize").toString(), QStringLiteral("32000000"));
        QCOMPARE(settings.value("listener/maxMultiPartSize").toString(), QStringLiteral("32000000"));
        QCOMPARE(settings.value("listener/cleanupInterval").toInt(), 10000);
        QCOMPARE(settings.value("listener/maxThreads").toInt(), 1000);
        QCOMPARE(settings.value("listener/minThreads").toInt(), 50);
        // cachedPort belongs to starts on a temporary port; start(0) on a free configured port
        // leaves none behind.
        QVERIFY(!settings.contains("listener/cachedPort"));
        QCOMPARE(settings.value("docroot/path").toString(),
                 QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("server/docroot"));
    }
    httpServer->stop();
    QCOMPARE(httpServer->getPort(), QStringLiteral("-1"));

    // A second start rewrites only the docroot path.
    setListenerValue("maxThreads", 7);
    {
        QSettings settings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat);
        settings.setValue("docroot/path", "/elsewhere");
    }
    httpServer->start(0);
    // The 7 set between the two starts survives, so a default is written only where the key has no
    // value yet.
    QCOMPARE(listenerValue("maxThreads").toInt(), 7);
    QCOMPARE(listenerValue("minThreads").toInt(), 50);
    QSettings settings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(settings.value("docroot/path").toString(),
             QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("server/docroot"));
}

void tst_ZimbrelHttpServerStart::settingsFileWrittenAfterStart_data()
{
    QTest::addColumn<bool>("blocked");
    QTest::addRow("writable") << false;
    // A folder where the file goes: the server still listens, and the failed write is told.
    QTest::addRow("blocked by a folder") << true;
}

void tst_ZimbrelHttpServerStart::settingsFileWrittenAfterStart()
{
    QFETCH(bool, blocked);
    const QString path = ZimbrelHttpServer::settingsFilePath();
    // A port for this start only, so that the blocked file needs no port of its own.
    const quint16 port = freePort();
    // With a folder at the path, the settings file cannot be opened for writing.
    if (blocked)
        QVERIFY(QDir().mkpath(path));
    auto log = std::make_shared<CapturingDestination>();
    QsLogging::Logger::instance().addDestination(log);

    httpServer = new ZimbrelHttpServer;
    QSignalSpy written(httpServer, &ZimbrelHttpServer::settingsWritten);
    httpServer->start(port);
    QCOMPARE(httpServer->getPort(), QString::number(port));
    // wait() counts only signals that arrive during the call. A settingsWritten emitted inside
    // start() would not satisfy it, so this also proves that the write is reported after start()
    // has returned.
    QVERIFY(written.wait(30000));
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().first().toBool(), !blocked);

    // True for exactly one log line that names the settings path. The destination is removed
    // before the comparison, so a failed check does not leave it attached for later tests.
    const bool errorLogged = log->lines().filter(path).size() == 1;
    QsLogging::Logger::instance().removeAllDestinations();
    QCOMPARE(errorLogged, blocked);
    if (blocked) {
        // What the start set is still held in memory, unwritten: the next tests start afresh.
        httpServer->stop();
        // The folder has to go first, or the sync() below would fail on it just as the server's
        // write did.
        QVERIFY(QDir(path).removeRecursively());
        QSettings settings(path, QSettings::IniFormat);
        settings.clear();
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        return;
    }
    // Settings objects of one process share what they hold, so the file is read as bytes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Inside the file the group is a section header, so the keys are compared without it:
    // listener/minThreads appears as the line minThreads=50.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : { QByteArray("port=") + QByteArray::number(port), QByteArray("minThreads=50"),
                                    QByteArray("maxThreads=1000"),
                                    "path=" + QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("server/docroot").toUtf8() })
        QVERIFY2(lines.contains(line), line.constData());
}

void tst_ZimbrelHttpServerStart::freeConfiguredPortIsUsed()
{
    const quint16 port = freePort();
    setListenerValue("port", port);
    httpServer = new ZimbrelHttpServer;
    httpServer->start(0);
    QCOMPARE(httpServer->getPort(), QString::number(port));
    QCOMPARE(listenerValue("port").toInt(), int(port));
}

void tst_ZimbrelHttpServerStart::busyPortIsReplaced()
{
    // Stays open until the test returns, so the configured port is taken during the whole start.
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::Any, 0));
    setListenerValue("port", other.serverPort());
    httpServer = new ZimbrelHttpServer;
    httpServer->start(0);
    const int port = httpServer->getPort().toInt();
    QVERIFY(port > 0);
    QVERIFY(port != other.serverPort());
    // For good: the settings name the new port.
    QCOMPARE(listenerValue("port").toInt(), port);
}

void tst_ZimbrelHttpServerStart::temporaryPortCycle()
{
    const quint16 configured = freePort();
    setListenerValue("port", configured);
    httpServer = new ZimbrelHttpServer;

    const quint16 first = freePort();
    httpServer->start(first);
    QCOMPARE(httpServer->getPort(), QString::number(first));
    // While a temporary port is in use, port holds it and cachedPort keeps the configured one.
    // With 40001 configured and 40002 passed to start(), the file has port=40002 and
    // cachedPort=40001.
    QCOMPARE(listenerValue("cachedPort").toInt(), int(configured));
    QCOMPARE(listenerValue("port").toInt(), int(first));
    httpServer->stop();

    const quint16 second = freePort();
    // A second temporary start must not cache the first temporary port. With 40003 passed now,
    // cachedPort is still 40001 and only port changes.
    httpServer->start(second);
    QCOMPARE(listenerValue("cachedPort").toInt(), int(configured));
    QCOMPARE(listenerValue("port").toInt(), int(second));
    httpServer->stop();

    // Without a temporary port the cached value moves back: port is 40001 again, cachedPort is
    // removed, and the server listens on 40001.
    httpServer->start(0);
    QCOMPARE(listenerValue("port").toInt(), int(configured));
    QVERIFY(!listenerValue("cachedPort").isValid());
    QCOMPARE(httpServer->getPort(), QString::number(configured));
}

void tst_ZimbrelHttpServerStart::servesAndStops()
{
    setListenerValue("port", freePort());
    httpServer = new ZimbrelHttpServer;
    httpServer->start(0);
    const quint16 port = quint16(httpServer->getPort().toInt());
    // A path of no route and no file: the program's handlers answer 404.
    QCOMPARE(statusOf(port, "/no-such-file.css"), 404);
    QCOMPARE(statusOf(port, "/v2/version"), 200);
    httpServer->stop();
    // curl prints 000 when the connection is refused, which toInt() turns into 0.
    QCOMPARE(statusOf(port, "/v2/version"), 0); // nobody listens
    httpServer->stop(); // harmless twice
}

int main(int argc, char *argv[])
{
    // Constructed before the application and destroyed after it, so the isolated folders exist for
    // the whole run.
    LibraryFixtures::IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    tst_ZimbrelHttpServerStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zimbrelhttpserverstart.moc"
