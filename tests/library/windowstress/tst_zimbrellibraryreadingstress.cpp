// The library manager's HTTP server under the load its console counterpart is tested with:
// remote readers opening comics and reading their pages while the window itself runs library
// updates (asked for over its API) and a comic is replaced under them, and other readers leave in
// the middle of their requests and replies. The real program is the
// server, a child process on this test's virtual X server sharing the test's isolated folders.
// It must stay up, serve every page as its archive entry, and keep its memory bounded.
// ZIMBREL_STRESS_SECONDS sets how long the load runs.
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "libraryfixtures.h"
#include "programsandbox.h"
#include "remotereadingload.h"
#include "zimbrellibraries.h"
#include "zimbrelutils.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A field of /proc/<pid>/status in KiB, or -1.
qint64 statusKib(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// How much the window may grow under the load: a few of the large pages decoded at once
// (54 MB each), never one for each of the thousands opened. The sanitizer keeps freed memory
// in quarantine for a while (256 MB by default) and pads every allocation.
#ifdef __SANITIZE_ADDRESS__
constexpr qint64 allowedGrowthMib = 1024;
#else
constexpr qint64 allowedGrowthMib = 320;
#endif

bool updateRunning(quint16 port, bool *running)
{
    const ApiReply reply = ApiTestClient::get(port, "/v2/libraries/update/status/", "updater");
    if (!reply.ok || reply.status != 200)
        return false;
    *running = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("running")).toBool();
    return true;
}

}

class TestZimbrelLibraryReadingStress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readersStayCorrectUnderUpdatesAndReplacements();

private:
    // One update of the library run by the window, from the request to its end.
    bool updateInTheWindow();

    ApiTestLibrary m_library;
    QTemporaryDir m_work;
    quint16 m_port = 0;
    std::unique_ptr<ProgramSandbox::Run> m_window;
};

void TestZimbrelLibraryReadingStress::initTestCase()
{
    // The program's own organisation, so that its settings and this test's are the same files.
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    QString error;
    QVERIFY2(RemoteReadingLoad::prepare(m_library, m_work.path(), &error), qPrintable(error));
    QVERIFY2(m_library.build(&error), qPrintable(error));

    m_port = quint16(TestSupport::freePort());
    QVERIFY(m_port != 0);
    {
        QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("listener/port"), m_port);
        settings.setValue(QStringLiteral("listener/host"), QStringLiteral("127.0.0.1"));
        settings.sync();
        QSettings common(QDir(sharedDataFolderPath()).filePath(QStringLiteral("ZimbrelCommon.ini")), QSettings::IniFormat);
        common.setValue(QStringLiteral("LAST_VERSION_INSTALLED"), Zimbrel::version());
    }
    m_window = std::make_unique<ProgramSandbox::Run>(ProgramSandbox::program(QStringLiteral("ZimbrelLibrary")), QStringList(),
                                                     QProcessEnvironment::systemEnvironment());
    QVERIFY(m_window->started());
    // Ready once its server lists the library this test made.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->running()
                                     || ApiTestClient::get(m_port, "/v2/libraries", "probe").body.contains("\"Comics\""),
                             120000);
    QVERIFY2(m_window->running(), qPrintable(m_window->output()));
}

void TestZimbrelLibraryReadingStress::cleanupTestCase()
{
    m_window.reset();
}

bool TestZimbrelLibraryReadingStress::updateInTheWindow()
{
    const ApiReply started = ApiTestClient::post(m_port, m_library.libraryPrefix() + "/update", QByteArray(), "updater");
    if (!started.ok || started.status != 202) {
        qWarning() << "update request:" << started.status << started.error << started.body;
        return false;
    }
    bool answered = true;
    bool running = true;
    const bool ended = QTest::qWaitFor([&] { return !(answered = updateRunning(m_port, &running)) || !running; }, 120000);
    return ended && answered;
}

void TestZimbrelLibraryReadingStress::readersStayCorrectUnderUpdatesAndReplacements()
{
    const int seconds = qEnvironmentVariableIsSet("ZIMBREL_STRESS_SECONDS")
            ? qMax(1, qEnvironmentVariableIntValue("ZIMBREL_STRESS_SECONDS"))
            : 20;
    const qint64 pid = m_window->processId();
    const qint64 startKib = statusKib(pid, "VmRSS");
    QVERIFY(startKib > 0);
    qint64 peakKib = startKib;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] { peakKib = qMax(peakKib, statusKib(pid, "VmRSS")); });
    sampler.start(100);

    RemoteReadingLoad::Server server;
    server.port = m_port;
    server.update = [this] { return updateInTheWindow(); };
    server.hostileReaders = 2;
    server.seed = HostileReaders::Crowd::seedFromEnvironment();
    const RemoteReadingLoad::Result result = RemoteReadingLoad::run(m_library, m_work.path(), seconds, 10, server);
    sampler.stop();
    const qint64 endKib = statusKib(pid, "VmRSS");
    qInfo("%lld opens, %lld pages, %lld large open-and-page pairs, %lld replacements, %lld updates, %lld stale",
          result.opens, result.pages, result.largeOpens, result.replacements, result.updates, result.stale);
    qInfo("%lld connections of readers who left, %lld large pages read whole", result.hostile.connections,
          result.hostile.wholePages);
    qInfo("window resident: %.1f MiB at the start, %.1f MiB at most, %.1f MiB at the end, high-water %.1f MiB",
          startKib / 1024.0, peakKib / 1024.0, endKib / 1024.0, statusKib(pid, "VmHWM") / 1024.0);
    QVERIFY2(m_window->running(), qPrintable(m_window->output()));
    QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join(QLatin1Char('\n'))));
    QVERIFY(result.updates > 0);
    QVERIFY(result.replacements > 0);
    QVERIFY2(peakKib - startKib <= allowedGrowthMib * 1024,
             qPrintable(QStringLiteral("grew by %1 MiB").arg((peakKib - startKib) / 1024)));
}

ZIMBREL_LIBRARY_TEST_MAIN(TestZimbrelLibraryReadingStress)
#include "tst_zimbrellibraryreadingstress.moc"
