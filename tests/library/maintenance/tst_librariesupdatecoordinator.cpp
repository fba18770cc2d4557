/*
 * Runs LibrariesUpdateCoordinator on three small real libraries and checks which requests it
 * accepts, when its schedule starts an update, and what cancelling or a failing library leaves
 * behind. Work happens on another thread, so tests watch the updateStarted, updateEnded and
 * libraryJobFailed signals through spies and wait for updateEnded before reading a database.
 * FakeClock replaces real time and check() triggers the schedule by hand, so no test waits for
 * minutes to pass. TaskGate holds a task at its start when a test needs it to be running for
 * certain. Settings and clock are put in place before the coordinator's init().
 */
#include "librariesupdatecoordinator.h"
#include "librarycreator.h"
#include "scanfixtures.h"
#include "xmlinfolibraryscanner.h"
#include "zimbrellibraries.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

using namespace ScanFixtures;
using Coordinator = LibrariesUpdateCoordinator;

namespace {

// A library with `count` comics, made by a real creation.
bool makeLibrary(const QString &root, int count, int seed, QSettings *settings)
{
    // Seeds stay distinct as long as a library has at most ten comics: init() passes seeds 1 to 3
    // with two comics each, which gives 10, 11, 20, 21, 30 and 31. Comics added later by the tests
    // use 90 and up.
    for (int i = 0; i < count; ++i) {
        if (!makeCbz(root + QStringLiteral("/c%1.cbz").arg(i), 1, seed * 10 + i))
            return false;
    }
    LibraryCreator creator(settings);
    creator.createLibrary(root, root + QStringLiteral("/.zimbrellibrary"));
    creator.start();
    // Waiting for the thread makes creation synchronous, so the database check below looks at a
    // finished library.
    creator.wait();
    return QFileInfo::exists(root + QStringLiteral("/.zimbrellibrary/library.zdb"));
}

// A fake clock the tests move by hand.
struct FakeClock {
    // Both values are held by shared pointer because clock() hands out functions that keep using
    // them. The tests declare the coordinator before the FakeClock, so the FakeClock is destroyed
    // first while the coordinator still holds those functions.
    std::shared_ptr<std::atomic<qint64>> ms = std::make_shared<std::atomic<qint64>>(0);
    std::shared_ptr<QTime> time = std::make_shared<QTime>(12, 0);
    Coordinator::Clock clock() const
    {
        // Copies of the pointers, not this, go into the lambdas. Moving the time through the
        // struct is still seen by the coordinator, since both sides point at the same value.
        auto m = ms;
        auto t = time;
        return { [m] { return m->load(); }, [t] { return *t; } };
    }
};

// Runs one pass of the schedule through the meta-object system, by slot name, so renaming the slot
// breaks this at run time and not at compile time. The direct connection means the pass is over
// when this returns, although an update it started may still be running.
void check(Coordinator &coordinator)
{
    QVERIFY(QMetaObject::invokeMethod(&coordinator, "checkUpdatePolicy", Qt::DirectConnection));
}

// Holds the next task at its start until released.
struct TaskGate {
    // entered tells the test that a task has reached the gate; release lets it go on. Every task
    // start uses up one permit of release, and a permit may be given in advance.
    QSemaphore entered;
    QSemaphore release;
    void attach(Coordinator &coordinator)
    {
        // A direct connection runs the lambda on the thread that emits updateStarted, so acquire()
        // blocks the task itself and not the test. The lambda keeps a pointer to this gate, which
        // must therefore stay alive and in place while the coordinator can still start tasks.
        QObject::connect(
            &coordinator, &Coordinator::updateStarted, &coordinator,
            [this] {
                entered.release();
                release.acquire();
            },
            Qt::DirectConnection);
    }
};

} // namespace

// Qt Test calls init() before and cleanup() after every test and every data row, so each one gets
// fresh libraries, settings and ids. Entries of m_roots and m_ids with the same index belong to
// the same library.
class TestLibrariesUpdateCoordinator : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void requestResults_data();
    void requestResults();
    void resultsWhileRunning();
    void oneTaskUnderConcurrentRequests();
    void periodicIntervals();
    void intervalOutOfTableNeverTriggers();
    void timeOfDay();
    void updateAtStartUp_data();
    void updateAtStartUp();
    void updatesEveryLibrary();
    void libraryRefusedByTheCheckIsSkipped();
    void cancelRollsBackCurrentAndSkipsRest();
    void cancelBeforeJobRunsIsNotLost();
    void failuresAreReported();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<ZimbrelLibraries> m_libraries;
    // Stands for the permission that the coordinator asks about through a callback; a test can
    // change it while a task is running, hence the atomic.
    std::atomic_bool m_allowed { true };
    QStringList m_roots;
    QList<int> m_ids;
};

void TestLibrariesUpdateCoordinator::init()
{
    m_dir = std::make_unique<QTemporaryDir>(TestSupport::memoryFolderTemplate());
    m_settings = settings(m_dir->path());
    m_allowed = true;
    m_roots.clear();
    m_ids.clear();
    // Registrations of the previous test are dropped before new ones are made, since they live in
    // a settings file outside m_dir and would point to folders that no longer exist.
    QSettings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat).remove(QStringLiteral("LIBRARIES"));
    for (int i = 0; i < 3; ++i) {
        const QString root = m_dir->path() + QStringLiteral("/library %1").arg(i);
        QVERIFY(makeLibrary(root, 2, i + 1, m_settings.get()));
        m_roots << root;
        m_ids << LibraryFixtures::registerLibrary(QStringLiteral("Library %1").arg(i), root);
    }
    // Created after the three registrations. Tests that register a further library afterwards call
    // load() before they use it.
    m_libraries = std::make_unique<ZimbrelLibraries>();
}

void TestLibrariesUpdateCoordinator::cleanup()
{
    // Reverse order of creation. QSettings writes pending changes when it is destroyed, so it goes
    // before the folder it was created for.
    m_libraries.reset();
    m_settings.reset();
    m_dir.reset();
}

void TestLibrariesUpdateCoordinator::requestResults_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("knownId");
    QTest::addColumn<int>("result");
    QTest::addRow("all, allowed") << "all" << true << true << int(Coordinator::Started);
    QTest::addRow("all, not allowed") << "all" << false << true << int(Coordinator::NotAllowed);
    QTest::addRow("one, allowed") << "one" << true << true << int(Coordinator::Started);
    QTest::addRow("one, not allowed") << "one" << false << true << int(Coordinator::NotAllowed);
    // Both reasons to refuse apply here, and the unknown id wins: the id is checked before the
    // permission.
    QTest::addRow("one, unknown id, not allowed")
        << "one" << false << false << int(Coordinator::LibraryNotFound);
    QTest::addRow("rescan, allowed") << "rescan" << true << true << int(Coordinator::Started);
    QTest::addRow("rescan, not allowed") << "rescan" << false << true << int(Coordinator::NotAllowed);
    QTest::addRow("rescan, unknown id") << "rescan" << true << false << int(Coordinator::LibraryNotFound);
}

void TestLibrariesUpdateCoordinator::requestResults()
{
    QFETCH(QString, request);
    QFETCH(bool, allowed);
    QFETCH(bool, knownId);
    QFETCH(int, result);
    m_allowed = allowed;
    Coordinator coordinator(m_settings.get(), m_libraries.get(), [this] { return m_allowed.load(); });
    QSignalSpy ended(&coordinator, &Coordinator::updateEnded);
    // 999 is not among the registered ids.
    const int id = knownId ? m_ids.at(1) : 999;
    int actual = -1;
    if (request == QLatin1String("all"))
        actual = coordinator.updateLibraries();
    else if (request == QLatin1String("one"))
        actual = coordinator.updateSingleLibrary(id);
    else
        actual = coordinator.rescanLibraryForXMLInfo(id);
    QCOMPARE(actual, result);
    // A started task must end before the coordinator and the libraries go out of use; a refused
    // request must not leave the coordinator marked as updating.
    if (result == Coordinator::Started)
        QTRY_COMPARE(ended.size(), 1);
    else
        QVERIFY(!coordinator.isUpdating());
}

// A running task takes precedence over every other reason to refuse. With permission withdrawn and
// even with the unknown id 999, the answer is AlreadyRunning and not NotAllowed or
// LibraryNotFound.
void TestLibrariesUpdateCoordinator::resultsWhileRunning()
{
    Coordinator coordinator(m_settings.get(), m_libraries.get(), [this] { return m_allowed.load(); });
    TaskGate gate;
    gate.attach(coordinator);
    QSignalSpy ended(&coordinator, &Coordinator::updateEnded);
    QCOMPARE(coordinator.updateSingleLibrary(m_ids.first()), Coordinator::Started);
    // Waits up to 30 seconds for the task to arrive at the gate; from then on it cannot finish
    // until the test gives a permit.
    QVERIFY(gate.entered.tryAcquire(1, 30000));
    QVERIFY(coordinator.isUpdating());
    m_allowed = false;
    QCOMPARE(coordinator.updateLibraries(), Coordinator::AlreadyRunning);
    QCOMPARE(coordinator.updateSingleLibrary(999), Coordinator::AlreadyRunning);
    QCOMPARE(coordinator.rescanLibraryForXMLInfo(m_ids.first()), Coordinator::AlreadyRunning);
    gate.release.release();
    QTRY_COMPARE(ended.size(), 1);
    QTRY_VERIFY(!coordinator.isUpdating());
    m_allowed = true;
    // The finished task makes room for the next one.
    gate.release.release();
    // The permit given just before lets this second task pass the gate without stopping.
    QCOMPARE(coordinator.updateLibraries(), Coordinator::Started);
    QTRY_COMPARE(ended.size(), 2);
}

// Eight requests compete from pool threads and exactly one may win. The gate keeps the winner
// running until all answers are in; without it a quick task could end early and a later request
// would rightly start a second one.
void TestLibrariesUpdateCoordinator::oneTaskUnderConcurrentRequests()
{
    Coordinator coordinator(m_settings.get(), m_libraries.get(), [] { return true; });
    TaskGate gate;
    gate.attach(coordinator);
    QSignalSpy started(&coordinator, &Coordinator::updateStarted);
    QList<QFuture<int>> requests;
    for (int i = 0; i < 8; ++i)
        requests << QtConcurrent::run([&coordinator, i, this] {
            // Odd i asks for all libraries and even i for a single one, so both kinds of request
            // compete: i = 0, 2, 4, 6 pick the ids at index 0, 2, 1, 0.
            return int(
                i % 2 ? coordinator.updateLibraries() : coordinator.updateSingleLibrary(m_ids.at(i % 3)));
        });
    int startedCount = 0;
    int busyCount = 0;
    for (QFuture<int> &request : requests) {
        // result() blocks until that request has been answered, so the gate opens only after all
        // eight have returned.
        const int result = request.result();
        startedCount += result == Coordinator::Started;
        busyCount += result == Coordinator::AlreadyRunning;
    }
    QCOMPARE(startedCount, 1);
    QCOMPARE(busyCount, 7);
    gate.release.release();
    QTRY_VERIFY(!coordinator.isUpdating());
    QCOMPARE(started.size(), 1);
}

void TestLibrariesUpdateCoordinator::periodicIntervals()
{
    m_settings->setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_PERIODICALLY"), true);
    // The setting is an index into a table of intervals and not a number of minutes; the steps
    // below show that 0 stands for half an hour.
    m_settings->setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_PERIODICALLY_INTERVAL"), 0);
    Coordinator coordinator(m_settings.get(), m_libraries.get(), [] { return true; });
    FakeClock clock;
    coordinator.setClock(clock.clock());
    QSignalSpy started(&coordinator, &Coordinator::updateStarted);
    QSignalSpy ended(&coordinator, &Coordinator::updateEnded);
    *clock.ms = 5000;
    // The interval counts from the time init() sees. At 1,804,999 ms more than 1,800,000 have
    // passed since zero but not since 5000, so nothing may start yet; at 1,805,000 the first
    // update is due.
    coordinator.init();

    const qint64 halfHour = 30 * 60 * 1000;
    struct Step {
        qint64 at;
        int startedSoFar;
    };
    // Checks every minute; the first update at least 30 minutes after init, the next 30 minutes
    // after that update started.
    const QList<Step> steps = { { 5000 + halfHour - 60000, 0 }, { 5000 + halfHour - 1, 0 },
        { 5000 + halfHour, 1 }, { 5000 + halfHour + 60000, 1 }, { 5000 + 2 * halfHour - 1, 1 },
        { 5000 + 2 * halfHour + 30000, 2 } };
    for (const Step &step : steps) {
        *clock.ms = step.at;
        check(coordinator);
        // For a step that starts an update this waits until it has ended, so the next check does
        // not meet a running task. For the other steps it holds at once, and the line after it
        // shows that nothing was started.
        QTRY_COMPARE(ended.size(), step.startedSoFar);
        QCOMPARE(started.size(), step.startedSoFar);
    }
}

// Index 7 has no interval, so periodic updates stay off however much time passes, here up to 720
// hours. The time-of-day rule must go on working beside it.
void TestLibrariesUpdateCoordinator::intervalOutOfTableNeverTriggers()
{
    m_settings->setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_PERIODICALLY"), true);
    m_settings->setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_PERIODICALLY_INTERVAL"), 7);
    m_settings->setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_AT_CERTAIN_TIME"), true);
    m_settings->setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_AT_CERTAIN_TIME_TIME"), QTime(6, 0));
    Coordinator coordinator(m_settings.get(), m_libraries.get(), [] { return true; });
    FakeClock clock;
    coordinator.setClock(clock.clock());
    QSignalSpy started(&coordinator, &Coordinator::updateStarted);
    QSignalSpy ended(&coordinator, &Coordinator::updateEnded);
    coordinator.init();
    for (qint64 hours : { 1, 24, 24 * 30 }) {
        *clock.ms = hours * 3600 * 1000;
        check(coordinator);
    }
    QCOMPARE(started.size(), 0);
    *clock.time = QTime(6, 0, 42);
    // The clock stands at 6:00:42 and the setting at 6:00, so the match is by hour and minute and
    // ignores the seconds.
    check(coordinator);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(started.size(), 1);
}

void TestLibrariesUpdateCoordinator::timeOfDay()
{
    m_settings->setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_AT_CERTAIN_TIME"), true);
    m_settings->setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_AT_CERTAIN_TIME_TIME"), QTime(3, 15));
    Coordinator coordinator(m_settings.get(), m_libraries.get(), [] { return true; });
    FakeClock clock;
    coordinator.setClock(clock.clock());
    QSignalSpy started(&coordinator, &Coordinator::updateStarted);
    QSignalSpy ended(&coordinator, &Coordinator::updateEnded);
    TaskGate gate;
    gate.attach(coordinator);
    coordinator.init();

    // None of these may match 3:15: one second too early, the same time in the afternoon, and a
    // minute late. A missed minute is not made up for afterwards.
    for (const QTime &time : { QTime(3, 14, 59), QTime(15, 15), QTime(3, 16) }) {
        *clock.time = time;
        check(coordinator);
    }
    QCOMPARE(started.size(), 0);
    *clock.time = QTime(3, 15, 1);
    check(coordinator);
    // Once the task is at the gate it is certain to be running still when the next check comes.
    QVERIFY(gate.entered.tryAcquire(1, 30000));
    QCOMPARE(started.size(), 1);
    // A second check within the same minute finds the task running.
    *clock.time = QTime(3, 15, 50);
    check(coordinator);
    QCOMPARE(started.size(), 1);
    gate.release.release();
    QTRY_COMPARE(ended.size(), 1);
}

void TestLibrariesUpdateCoordinator::updateAtStartUp_data()
{
    QTest::addColumn<bool>("atStartUp");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("tasks");
    QTest::addRow("asked") << true << true << 1;
    QTest::addRow("not asked") << false << true << 0;
    QTest::addRow("asked, not allowed") << true << false << 0;
}

// init() itself may start the update here, with no call to check(). The permission applies to this
// start too, so a row that asks for it without being allowed expects no task.
void TestLibrariesUpdateCoordinator::updateAtStartUp()
{
    QFETCH(bool, atStartUp);
    QFETCH(bool, allowed);
    QFETCH(int, tasks);
    m_settings->setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_AT_STARTUP"), atStartUp);
    m_allowed = allowed;
    Coordinator coordinator(m_settings.get(), m_libraries.get(), [this] { return m_allowed.load(); });
    QSignalSpy started(&coordinator, &Coordinator::updateStarted);
    QSignalSpy ended(&coordinator, &Coordinator::updateEnded);
    coordinator.init();
    QCOMPARE(started.size(), 0 + (tasks ? started.size() : 0));
    QTRY_COMPARE(ended.size(), tasks);
    QCOMPARE(started.size(), tasks);
}

void TestLibrariesUpdateCoordinator::updatesEveryLibrary()
{
    for (int i = 0; i < m_roots.size(); ++i)
        QVERIFY(makeCbz(m_roots.at(i) + QStringLiteral("/added.cbz"), 2, 90 + i));
    // A registered library whose folder is gone is skipped silently.
    LibraryFixtures::registerLibrary(QStringLiteral("Gone"), m_dir->path() + QStringLiteral("/gone"));
    // The libraries object was built before this registration, so the list has to be read again
    // for the missing folder to take part.
    m_libraries->load();
    Coordinator coordinator(m_settings.get(), m_libraries.get(), [] { return true; });
    QSignalSpy ended(&coordinator, &Coordinator::updateEnded);
    QSignalSpy failures(&coordinator, &Coordinator::libraryJobFailed);
    QCOMPARE(coordinator.updateLibraries(), Coordinator::Started);
    QTRY_COMPARE(ended.size(), 1);
    // A folder that is gone counts as skipped and not as failed, unlike a folder that exists
    // without its database, which failuresAreReported() covers.
    QCOMPARE(failures.size(), 0);
    for (const QString &root : m_roots)
        QCOMPARE(sql(root, QStringLiteral("SELECT COUNT(*) FROM comic WHERE fileName = 'added.cbz'")),
            QStringLiteral("1"));
}

void TestLibrariesUpdateCoordinator::libraryRefusedByTheCheckIsSkipped()
{
    // The check runs on the update thread for each library; the one it refuses is left as it is.
    for (int i = 0; i < m_roots.size(); ++i)
        QVERIFY(makeCbz(m_roots.at(i) + QStringLiteral("/added.cbz"), 2, 90 + i));
    // The coordinator passes cleaned paths to the check, so the path to refuse is put in the same
    // form before the two are compared.
    const QString refused = QDir::cleanPath(m_roots.at(1));
    Coordinator coordinator(m_settings.get(), m_libraries.get(), [] { return true; });
    QMutex mutex;
    QStringList asked;
    // The callback runs on the update thread while the list belongs to the test, hence the mutex
    // on both sides. It refers to local variables, so the task has to end before this test
    // returns.
    coordinator.setLibraryCheck([&](const QString &path) {
        QMutexLocker locker(&mutex);
        asked << path;
        return path != refused;
    });
    QSignalSpy ended(&coordinator, &Coordinator::updateEnded);
    QCOMPARE(coordinator.updateLibraries(), Coordinator::Started);
    QTRY_COMPARE(ended.size(), 1);
    {
        QMutexLocker locker(&mutex);
        // Shows that the library was left alone because the check refused it, and not because it
        // was never reached.
        QVERIFY(asked.contains(refused));
    }
    for (int i = 0; i < m_roots.size(); ++i)
        QCOMPARE(sql(m_roots.at(i), QStringLiteral("SELECT COUNT(*) FROM comic WHERE fileName = 'added.cbz'")),
            QString::fromLatin1(i == 1 ? "0" : "1"));
}

void TestLibrariesUpdateCoordinator::cancelRollsBackCurrentAndSkipsRest()
{
    QStringList dumps;
    for (int i = 0; i < m_roots.size(); ++i) {
        // Each dump is taken before the new comic appears on disk, so it records the state that a
        // cancelled update has to leave behind.
        dumps << dump(m_roots.at(i));
        QVERIFY(makeCbz(m_roots.at(i) + QStringLiteral("/added.cbz"), 2, 90 + i));
    }
    Coordinator coordinator(m_settings.get(), m_libraries.get(), [] { return true; });
    // The first library job cancels the task from inside, as soon as it adds a comic.
    coordinator.setJobHook([&coordinator](QThread *job) {
        // The hook receives each job as a plain QThread. The direct connection makes cancel() run
        // inside the comicAdded signal, while the job is still in the middle of its changes.
        if (auto *creator = qobject_cast<LibraryCreator *>(job))
            QObject::connect(
                creator, &LibraryCreator::comicAdded, creator, [&coordinator] { coordinator.cancel(); },
                Qt::DirectConnection);
    });
    QSignalSpy ended(&coordinator, &Coordinator::updateEnded);
    QCOMPARE(coordinator.updateLibraries(), Coordinator::Started);
    QTRY_COMPARE(ended.size(), 1);
    for (int i = 0; i < m_roots.size(); ++i)
        QCOMPARE(dump(m_roots.at(i)), dumps.at(i));

    // The next request starts normally.
    coordinator.setJobHook({});
    // The hook has been cleared, otherwise this job would cancel itself as well. Its success also
    // shows that an earlier cancel does not carry over to a new request.
    QCOMPARE(coordinator.updateSingleLibrary(m_ids.at(2)), Coordinator::Started);
    QTRY_COMPARE(ended.size(), 2);
    QCOMPARE(sql(m_roots.at(2), QStringLiteral("SELECT COUNT(*) FROM comic WHERE fileName = 'added.cbz'")),
        QStringLiteral("1"));
}

void TestLibrariesUpdateCoordinator::cancelBeforeJobRunsIsNotLost()
{
    const QString before = dump(m_roots.at(0));
    QVERIFY(makeCbz(m_roots.at(0) + QStringLiteral("/added.cbz"), 2, 90));
    Coordinator coordinator(m_settings.get(), m_libraries.get(), [] { return true; });
    // The cancel lands after the job is set up, before its thread has begun its run.
    coordinator.setJobHook([&coordinator](QThread *) { coordinator.cancel(); });
    QSignalSpy ended(&coordinator, &Coordinator::updateEnded);
    QCOMPARE(coordinator.updateSingleLibrary(m_ids.at(0)), Coordinator::Started);
    QTRY_COMPARE(ended.size(), 1);
    // added.cbz is on disk, so an update that ignored the early cancel would have changed the
    // database.
    QCOMPARE(dump(m_roots.at(0)), before);
}

void TestLibrariesUpdateCoordinator::failuresAreReported()
{
    // A registered library folder without its database.
    const QString broken = m_dir->path() + QStringLiteral("/no database");
    // Only the inner folder is made, without library.zdb, so the library looks present but cannot
    // be opened.
    QVERIFY(QDir().mkpath(broken + QStringLiteral("/.zimbrellibrary")));
    const int id = LibraryFixtures::registerLibrary(QStringLiteral("Broken"), broken);
    m_libraries->load();
    Coordinator coordinator(m_settings.get(), m_libraries.get(), [] { return true; });
    QSignalSpy ended(&coordinator, &Coordinator::updateEnded);
    QSignalSpy failures(&coordinator, &Coordinator::libraryJobFailed);

    QCOMPARE(coordinator.updateSingleLibrary(id), Coordinator::Started);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(failures.size(), 1);
    // The first argument of the signal is the library path and the last is the message. A failed
    // job still leads to updateEnded, so waiting for that signal works on failure too.
    QCOMPARE(failures.first().first().toString(), broken);

    // The rescan takes a different route from the update but must report in the same way: one more
    // failure, two in total.
    QCOMPARE(coordinator.rescanLibraryForXMLInfo(id), Coordinator::Started);
    QTRY_COMPARE(ended.size(), 2);
    QCOMPARE(failures.size(), 2);
    QVERIFY(failures.last().last().toString().contains(QLatin1String("Unable to open database")));
}

int main(int argc, char *argv[])
{
    LibraryFixtures::IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    // Qt uses the application name for default storage paths, so it is set before the test object
    // and its libraries exist.
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    TestLibrariesUpdateCoordinator test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_librariesupdatecoordinator.moc"
