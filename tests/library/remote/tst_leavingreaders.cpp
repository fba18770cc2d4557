// The console server, as a process of its own, under readers who leave at any byte: they reset or
// half-close their connections in request heads, in bodies and in every kind of reply, plain and
// over TLS, while the remote reading load's readers go on and every page they get is compared with
// its archive entry. A reader leaving is the ordinary end of its connection: the server keeps
// serving, says so at debug level, and stops in order at the end. ZIMBREL_STRESS_SECONDS sets how
// long each load runs, ZIMBREL_STRESS_SEED repeats the leaving readers' choices.
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "libraryfixtures.h"
#include "libraryprogram.h"
#include "remotereadingload.h"
#include "testsupport.h"
#include "zimbrellibraries.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestLeavingReaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverOutlivesReadersWhoLeave_data();
    void serverOutlivesReadersWhoLeave();

private:
    ApiTestLibrary m_library;
    QTemporaryDir m_work;
};

void TestLeavingReaders::initTestCase()
{
    // The program's own organisation, so that its settings and this test's are the same files.
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    QString error;
    QVERIFY2(RemoteReadingLoad::prepare(m_library, m_work.path(), &error), qPrintable(error));
    QVERIFY2(m_library.build(&error), qPrintable(error));
    QByteArray out;
    QCOMPARE(TestSupport::run(QStringLiteral("openssl"),
                              { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                                m_work.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
                                m_work.filePath(QStringLiteral("cert.pem")), QStringLiteral("-days"), QStringLiteral("2"),
                                QStringLiteral("-subj"), QStringLiteral("/CN=localhost") },
                              {}, &out),
             0);
}

void TestLeavingReaders::serverOutlivesReadersWhoLeave_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("seconds");
    QTest::addRow("plain") << false << 15;
    QTest::addRow("tls") << true << 10;
}

void TestLeavingReaders::serverOutlivesReadersWhoLeave()
{
    QFETCH(bool, tls);
    QFETCH(int, seconds);
    if (qEnvironmentVariableIsSet("ZIMBREL_STRESS_SECONDS"))
        seconds = qMax(1, qEnvironmentVariableIntValue("ZIMBREL_STRESS_SECONDS"));
    const quint16 port = quint16(TestSupport::freePort());
    QVERIFY(port != 0);
    {
        QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("listener"));
        settings.setValue(QStringLiteral("port"), port);
        settings.setValue(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("sslKeyFile"), tls ? m_work.filePath(QStringLiteral("key.pem")) : QString());
        settings.setValue(QStringLiteral("sslCertFile"), tls ? m_work.filePath(QStringLiteral("cert.pem")) : QString());
        settings.endGroup();
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    const QString log = m_work.filePath(QStringLiteral("server-%1.log").arg(QLatin1String(QTest::currentDataTag())));
    QProcess server;
    server.setProgram(TestSupport::binDir() + QStringLiteral("/ZimbrelLibraryServer"));
    server.setArguments({ QStringLiteral("start"), QStringLiteral("--loglevel"), QStringLiteral("debug") });
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(log);
    server.start();
    QVERIFY(server.waitForStarted());
    const auto serves = [&] {
        ApiRequestData request;
        request.target = "/v2/libraries";
        request.tls = tls;
        return ApiTestClient::fetch(port, request).body.contains("\"Comics\"");
    };
    QTRY_VERIFY_WITH_TIMEOUT(server.state() != QProcess::Running || serves(), 60000);
    QCOMPARE(server.state(), QProcess::Running);

    RemoteReadingLoad::Server load;
    load.port = port;
    load.tls = tls;
    load.hostileReaders = 4;
    load.seed = HostileReaders::Crowd::seedFromEnvironment();
    const RemoteReadingLoad::Result result = RemoteReadingLoad::run(m_library, m_work.path(), seconds, 4, load);
    qInfo("%lld opens, %lld pages, %lld large open-and-page pairs, %lld updates, %lld stale",
          result.opens, result.pages, result.largeOpens, result.updates, result.stale);
    QString cuts;
    for (int kind = 0; kind < HostileReaders::KindCount; ++kind)
        cuts += QStringLiteral(" %1 %2,").arg(result.hostile.cut[size_t(kind)]).arg(QLatin1String(
                HostileReaders::kindName(HostileReaders::Kind(kind))));
    qInfo("leaving readers: %lld connections, %lld large pages read whole; left in:%s", result.hostile.connections,
          result.hostile.wholePages, qPrintable(cuts));

    QVERIFY2(server.state() == QProcess::Running,
             qPrintable(QStringLiteral("the server ended (status %1, code %2) under readers who left")
                                .arg(server.exitStatus() == QProcess::CrashExit ? QStringLiteral("killed by a signal")
                                                                                 : QStringLiteral("exit"))
                                .arg(server.exitCode())));
    QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join(QLatin1Char('\n'))));
    for (int kind = 0; kind < HostileReaders::KindCount; ++kind)
        QVERIFY2(result.hostile.cut[size_t(kind)] > 0, HostileReaders::kindName(HostileReaders::Kind(kind)));
    QVERIFY(result.hostile.wholePages > 0);
    QVERIFY(serves());

    // Stopped as its user stops it, in order.
    server.terminate();
    QVERIFY(server.waitForFinished(60000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY2(written.readAll().contains("HttpResponse: reply given up"), "a reader who left is said at debug level");
}

ZIMBREL_LIBRARY_TEST_MAIN(TestLeavingReaders)
#include "tst_leavingreaders.moc"
