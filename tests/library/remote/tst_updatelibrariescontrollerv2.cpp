// Library update requests over HTTP against the real update coordinator, whose library job is
// held at its start so that "already running" is repeatable.
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "librariesupdatecoordinator.h"
#include "libraryfixtures.h"
#include "remoteupdatecoordinator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace ApiTestClient;

// Sends requests to a running library server and checks the replies, first with no update
// coordinator published and then with one that the test builds itself. Qt Test runs the slots in
// the order they are declared, and that order matters: the 503 checks need the global
// librariesUpdateCoordinator to be null, and createCoordinator() fills it for the tests after it.
// Requests go in over HTTP, while a job hook, two atomic flags and two semaphores let the test
// thread park an update job and free it again. Tests that start an update wait for idle before
// they return, so the next one does not run into a conflict.
class TestUpdateLibrariesControllerV2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutCoordinatorEverythingIsUnavailable_data();
    void withoutCoordinatorEverythingIsUnavailable();
    void createCoordinator();
    void wrongMethodsAreRefused_data();
    void wrongMethodsAreRefused();
    void startWhileRunningConflicts();
    void rescanStartsAndCancelIsAccepted();
    void refusedAndUnknownLibraries();
    void cleanupTestCase();

private:
    QJsonObject json(const ApiReply &reply) const { return QJsonDocument::fromJson(reply.body).object(); }
    bool waitUntilIdle();

    ApiTestLibrary m_library;
    std::unique_ptr<QSettings> m_settings;
    // The coordinator holds raw pointers to this object and to m_settings; both are declared
    // before it, so they are destroyed after it.
    std::unique_ptr<ZimbrelLibraries> m_libraries;
    std::unique_ptr<LibrariesUpdateCoordinator> m_coordinator;
    // The permission callback returns this flag. Both flags are atomic because the callback and
    // the hook can run on a thread other than the test's.
    std::atomic_bool m_mayUpdate { true };
    std::atomic_bool m_holdJobs { false };
    // Gains one permit for each job that reaches the hook while holding is on; m_jobRelease then
    // needs one permit for each job to be let go.
    QSemaphore m_jobEntered;
    QSemaphore m_jobRelease;
};

void TestUpdateLibrariesControllerV2::initTestCase()
{
    QString error;
    QVERIFY2(m_library.build(&error), qPrintable(error));
    QVERIFY2(m_library.startServer(&error), qPrintable(error));
}

void TestUpdateLibrariesControllerV2::withoutCoordinatorEverythingIsUnavailable_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addRow("update all") << QByteArray("POST") << QByteArray("/v2/libraries/update");
    QTest::addRow("status") << QByteArray("GET") << QByteArray("/v2/libraries/update/status/");
    QTest::addRow("cancel") << QByteArray("POST") << QByteArray("/v2/libraries/update/cancel");
    QTest::addRow("one library") << QByteArray("POST") << m_library.libraryPrefix() + "/update";
    QTest::addRow("rescan") << QByteArray("POST") << m_library.libraryPrefix() + "/rescan-xml";
    // GET is also the wrong method for this route, yet 503 is expected and not 405: the missing
    // coordinator is reported before the method is judged.
    QTest::addRow("wrong method too") << QByteArray("GET") << QByteArray("/v2/libraries/update");
}

void TestUpdateLibrariesControllerV2::withoutCoordinatorEverythingIsUnavailable()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QVERIFY(!librariesUpdateCoordinator.load());
    ApiRequestData req;
    req.method = method;
    req.target = target;
    const ApiReply reply = fetch(m_library.port(), req);
    QCOMPARE(reply.status, 503);
    QCOMPARE(reply.reason, QByteArray("Service Unavailable"));
    QCOMPARE(reply.header("content-type"), QByteArray("application/json"));
    QCOMPARE(reply.body, QByteArray("{\"error\":\"updates_unavailable\"}"));
}

void TestUpdateLibrariesControllerV2::createCoordinator()
{
    m_settings = std::make_unique<QSettings>(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
    // The group stays open for the life of the object, so keys used through this pointer resolve
    // below libraryConfig/.
    m_settings->beginGroup(QStringLiteral("libraryConfig"));
    m_libraries = std::make_unique<ZimbrelLibraries>();
    m_coordinator = std::make_unique<LibrariesUpdateCoordinator>(m_settings.get(), m_libraries.get(),
                                                                 [this] { return m_mayUpdate.load(); });
    // A held job first signals that it has arrived and then blocks its own thread. With m_holdJobs
    // off, jobs pass straight through and touch neither semaphore.
    m_coordinator->setJobHook([this](QThread *) {
        if (m_holdJobs) {
            m_jobEntered.release();
            m_jobRelease.acquire();
        }
    });
    m_coordinator->init();
    // Published only after init(), because the server is already running and its routes look at
    // this global.
    librariesUpdateCoordinator = m_coordinator.get();
}

void TestUpdateLibrariesControllerV2::wrongMethodsAreRefused_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("allow");
    QTest::addRow("GET update all") << QByteArray("GET") << QByteArray("/v2/libraries/update") << QByteArray("POST");
    QTest::addRow("POST status") << QByteArray("POST") << QByteArray("/v2/libraries/update/status") << QByteArray("GET");
    QTest::addRow("GET cancel") << QByteArray("GET") << QByteArray("/v2/libraries/update/cancel/") << QByteArray("POST");
    QTest::addRow("PUT library") << QByteArray("PUT") << m_library.libraryPrefix() + "/update" << QByteArray("POST");
    // Method names are case-sensitive in HTTP, so "post" is refused just like PUT.
    QTest::addRow("lower-case post") << QByteArray("post") << m_library.libraryPrefix() + "/rescan-xml"
                                     << QByteArray("POST");
}

void TestUpdateLibrariesControllerV2::wrongMethodsAreRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, allow);
    ApiRequestData req;
    req.method = method;
    req.target = target;
    const ApiReply reply = fetch(m_library.port(), req);
    QCOMPARE(reply.status, 405);
    QCOMPARE(reply.header("allow"), allow);
    QCOMPARE(json(reply), QJsonObject({ { QStringLiteral("error"), QStringLiteral("method_not_allowed") } }));
    // A refused request must not have started an update as a side effect.
    QVERIFY(!m_coordinator->isUpdating());
}

// Polls the status route every 10 ms for up to 30 seconds. A reply other than 200 counts as still
// busy; qWait() keeps this thread's event loop turning between polls, which a plain sleep would
// not.
bool TestUpdateLibrariesControllerV2::waitUntilIdle()
{
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const ApiReply status = get(m_library.port(), "/v2/libraries/update/status");
        if (status.status == 200 && !json(status)[QStringLiteral("running")].toBool())
            return true;
        QTest::qWait(10);
    }
    return false;
}

void TestUpdateLibrariesControllerV2::startWhileRunningConflicts()
{
    // The spy is connected before the request, so an update that ends quickly is still counted.
    QSignalSpy ended(m_coordinator.get(), &LibrariesUpdateCoordinator::updateEnded);
    m_holdJobs = true;
    ApiReply reply = post(m_library.port(), "/v2/libraries/update", QByteArray());
    QCOMPARE(reply.status, 202);
    QCOMPARE(reply.reason, QByteArray("Accepted"));
    QCOMPARE(json(reply), QJsonObject({ { QStringLiteral("status"), QStringLiteral("started") },
                                        { QStringLiteral("running"), true } }));
    // Waits until the job is parked in the hook. From here until the release the update cannot
    // finish, so the two replies below do not depend on timing.
    QVERIFY(m_jobEntered.tryAcquire(1, 30000));

    reply = get(m_library.port(), "/v2/libraries/update/status");
    QCOMPARE(reply.status, 200);
    QCOMPARE(json(reply), QJsonObject({ { QStringLiteral("running"), true } }));

    reply = post(m_library.port(), m_library.libraryPrefix() + "/update", QByteArray());
    QCOMPARE(reply.status, 409);
    QCOMPARE(reply.reason, QByteArray("Conflict"));
    QCOMPARE(json(reply), QJsonObject({ { QStringLiteral("status"), QStringLiteral("already_running") },
                                        { QStringLiteral("running"), true } }));

    // Holding goes off before the permit is given. In the other order a further job could still
    // see the flag set and block with nobody left to release it.
    m_holdJobs = false;
    m_jobRelease.release();
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, 30000);
    // The signal and the status route are separate observations, so idle is also confirmed through
    // the route before the next test starts.
    QVERIFY(waitUntilIdle());
}

void TestUpdateLibrariesControllerV2::rescanStartsAndCancelIsAccepted()
{
    QSignalSpy ended(m_coordinator.get(), &LibrariesUpdateCoordinator::updateEnded);
    m_holdJobs = true;
    ApiReply reply = post(m_library.port(), m_library.libraryPrefix() + "/rescan-xml/", QByteArray());
    QCOMPARE(reply.status, 202);
    QCOMPARE(json(reply)[QStringLiteral("status")].toString(), QStringLiteral("started"));
    QVERIFY(m_jobEntered.tryAcquire(1, 30000));

    // The job is still parked in the hook, so this cancel surely arrives during an update.
    reply = post(m_library.port(), "/v2/libraries/update/cancel", QByteArray());
    QCOMPARE(reply.status, 202);
    QCOMPARE(json(reply), QJsonObject({ { QStringLiteral("status"), QStringLiteral("canceling") } }));

    m_holdJobs = false;
    m_jobRelease.release();
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, 30000);
    QVERIFY(waitUntilIdle());

    // One library's update through its own route.
    reply = post(m_library.port(), m_library.libraryPrefix() + "/update", QByteArray());
    QCOMPARE(reply.status, 202);
    // The spy has counted since the top of the test, so the second update has to bring the total
    // to 2.
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 2, 30000);
    QVERIFY(waitUntilIdle());
}

void TestUpdateLibrariesControllerV2::refusedAndUnknownLibraries()
{
    // With permission withdrawn the status is again 409, but "running" is false and the text
    // differs, which sets it apart from a start during an update.
    m_mayUpdate = false;
    ApiReply reply = post(m_library.port(), "/v2/libraries/update", QByteArray());
    QCOMPARE(reply.status, 409);
    QCOMPARE(json(reply), QJsonObject({ { QStringLiteral("status"), QStringLiteral("update_not_allowed") },
                                        { QStringLiteral("running"), false } }));
    m_mayUpdate = true;

    // Registered after the coordinator loaded its registry: the route passes the library check,
    // the coordinator does not know the library.
    QString error;
    const int late = m_library.addLibrary(QStringLiteral("Late"), { { QStringLiteral("/x.cbz"),
                                                                      ComicFixtures::numberedPages(1),
                                                                      ComicFixtures::Packer::ZipStored } },
                                          &error);
    QVERIFY2(late > 0, qPrintable(error));
    reply = post(m_library.port(), "/v2/library/" + QByteArray::number(late) + "/update", QByteArray());
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.reason, QByteArray("Not Found"));
    QCOMPARE(json(reply), QJsonObject({ { QStringLiteral("error"), QStringLiteral("library_not_found") } }));

    // Never registered: the static files answer, not this route.
    reply = post(m_library.port(), "/v2/library/999/update", QByteArray());
    QCOMPARE(reply.status, 404);
    // A plain text body instead of the JSON error above shows which handler replied, since both
    // give 404.
    QCOMPARE(reply.body, QByteArray("404 not found"));
}

void TestUpdateLibrariesControllerV2::cleanupTestCase()
{
    m_holdJobs = false;
    // A check that fails midway returns from its test with a job possibly still parked. The spare
    // permits free it, so destroying the coordinator does not wait on a blocked job.
    m_jobRelease.release(10);
    m_library.stopServer();
    // The server is stopped and the global cleared before the coordinator goes, so no request can
    // reach a destroyed object.
    librariesUpdateCoordinator = nullptr;
    // Destroyed here and not with the members: the flags and semaphores are declared later and
    // would go first, while the hook still uses them.
    m_coordinator.reset();
}

ZIMBREL_LIBRARY_TEST_MAIN(TestUpdateLibrariesControllerV2)
#include "tst_updatelibrariescontrollerv2.moc"
