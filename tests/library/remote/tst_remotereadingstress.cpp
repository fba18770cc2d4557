// Remote readers under load over real HTTP: small comics and their pages read by several readers,
// one reader re-opening a comic of one very large page, a comic replaced under the readers,
// library updates indexing large pages, and readers who leave in the middle of requests and
// replies meanwhile. The server must stay up and every page it
// serves must equal its archive entry. ZIMBREL_STRESS_SECONDS sets how long the load runs.
#include "apitestlibrary.h"
#include "libraryfixtures.h"
#include "remotereadingload.h"

#include <QTemporaryDir>
#include <QTest>

class TestRemoteReadingStress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readersStayCorrectUnderUpdatesAndReplacements();

private:
    ApiTestLibrary m_library;
    QTemporaryDir m_work;
};

void TestRemoteReadingStress::initTestCase()
{
    QString error;
    QVERIFY2(RemoteReadingLoad::prepare(m_library, m_work.path(), &error), qPrintable(error));
    QVERIFY2(m_library.build(&error), qPrintable(error));
    QVERIFY2(m_library.startServer(&error), qPrintable(error));
}

void TestRemoteReadingStress::readersStayCorrectUnderUpdatesAndReplacements()
{
    const int seconds = qEnvironmentVariableIsSet("ZIMBREL_STRESS_SECONDS")
            ? qMax(1, qEnvironmentVariableIntValue("ZIMBREL_STRESS_SECONDS"))
            : 20;
    RemoteReadingLoad::Server server;
    server.hostileReaders = 2;
    server.seed = HostileReaders::Crowd::seedFromEnvironment();
    const RemoteReadingLoad::Result result = RemoteReadingLoad::run(m_library, m_work.path(), seconds, 10, server);
    qInfo("%lld opens, %lld pages, %lld large open-and-page pairs, %lld replacements, %lld updates, %lld stale",
          result.opens, result.pages, result.largeOpens, result.replacements, result.updates, result.stale);
    qInfo("%lld connections of readers who left, %lld large pages read whole", result.hostile.connections,
          result.hostile.wholePages);
    QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join(QLatin1Char('\n'))));
    QVERIFY(result.updates > 0);
    QVERIFY(result.replacements > 0);
}

ZIMBREL_LIBRARY_TEST_MAIN(TestRemoteReadingStress)
#include "tst_remotereadingstress.moc"
