/*
 * Exercises LibraryRepairCoordinator on real libraries built in a temporary directory, checking
 * the signals it emits and the message boxes it asks for. Before each test, init() builds a fresh
 * library of two comics and resets the scripted askers that record the boxes. A test then harms
 * that library on disk, gets a coordinator from coordinator(), and starts a repair. Spies are
 * attached before the start so that no early signal is missed, and results are awaited with
 * timeouts.
 */
#include "comicinforepairer.h"
#include "librarycreator.h"
#include "libraryrepaircoordinator.h"
#include "operationtestsupport.h"
#include "scanfixtures.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace ScanFixtures;

namespace {

QString metadata(const QString &root)
{
    return root + QStringLiteral("/.zimbrellibrary");
}

// A cover file is named by the comic's hash, so the path has to be looked up in the library's
// database. Call this only while that database exists and can be read.
QString coverOf(const QString &root, const QString &fileName)
{
    const QString hash = sql(root, QStringLiteral("SELECT hash FROM comic_info ci JOIN comic c ON c.comicInfoId = ci.id "
                                                  "WHERE c.fileName = '%1'")
                                       .arg(fileName));
    return metadata(root) + QStringLiteral("/covers/") + hash + QStringLiteral(".jpg");
}

}

class TestLibraryRepairCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void summaryOfARepair();
    void failedComicsAreListed();
    void lockLeftElsewhereIsOffered();
    void damagedDatabaseGoesToRecovery();

private:
    LibraryRepairCoordinator *coordinator();

    QTemporaryDir m_dir;
    // The settings file lies inside m_dir. Members are destroyed in reverse order, so the settings
    // object goes before its directory is removed.
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ZimbrelLibraries> m_libraries;
    ScriptedOperationAskers m_askers;
    QString m_root;
    // Counts the init() calls so that no two tests share a directory. In the second round the
    // library is library2 and the comics are made with 21 and 22.
    int m_round = 0;
};

void TestLibraryRepairCoordinator::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
}

void TestLibraryRepairCoordinator::init()
{
    m_window = std::make_unique<QWidget>();
    m_libraries = std::make_unique<ZimbrelLibraries>();
    // A new object drops the boxes and answers left by the previous test, so that first() refers
    // to this test's own boxes.
    m_askers = ScriptedOperationAskers();
    m_root = m_dir.filePath(QStringLiteral("library%1").arg(++m_round));
    QVERIFY(makeCbz(m_root + QStringLiteral("/Series/one.cbz"), 3, m_round * 10 + 1));
    QVERIFY(makeCbz(m_root + QStringLiteral("/Series/two.cbz"), 4, m_round * 10 + 2));
    LibraryCreator creator(m_settings.get());
    creator.createLibrary(m_root, metadata(m_root));
    creator.start();
    QVERIFY(creator.wait(120000));
    // Proves that the covers were there to begin with. Without this, a test that deletes one could
    // not tell a repair from a cover that was never made.
    QVERIFY(QFileInfo::exists(coverOf(m_root, QStringLiteral("one.cbz"))));
    // This name has to match the one that the callback in coordinator() returns, because that is
    // how the repair finds m_root.
    m_libraries->addLibrary(QStringLiteral("Shelf"), m_root);
}

LibraryRepairCoordinator *TestLibraryRepairCoordinator::coordinator()
{
    auto *result = new LibraryRepairCoordinator(m_settings.get(), m_libraries.get(), m_window.get(),
                                                [] { return QStringLiteral("Shelf"); });
    result->setAskers(m_askers.askers());
    return result;
}

void TestLibraryRepairCoordinator::summaryOfARepair()
{
    // The path is kept because the same file must exist again once the repair has ended.
    const QString cover = coverOf(m_root, QStringLiteral("one.cbz"));
    QVERIFY(QFile::remove(cover));
    LibraryRepairCoordinator *repair = coordinator();
    QSignalSpy started(repair, &LibraryRepairCoordinator::repairStarted);
    QSignalSpy finished(repair, &LibraryRepairCoordinator::repairFinished);
    QSignalSpy processed(repair, &LibraryRepairCoordinator::comicProcessed);
    repair->repairCurrentLibrary(QStringLiteral("Repair library"));
    QCOMPARE(started.size(), 1);
    // A second request while the first runs does nothing.
    repair->repairCurrentLibrary(QStringLiteral("Repair library"));
    QCOMPARE(started.size(), repair->isRunning() ? 1 : 2);
    QTRY_VERIFY_WITH_TIMEOUT(!repair->isRunning() && finished.size() == started.size(), 60000);
    // The box is awaited separately, as it may be recorded later than the finished signal.
    QTRY_COMPARE_WITH_TIMEOUT(m_askers.boxes.size(), started.size(), 30000);
    // Boxes are recorded as title, a bar, then text. Only the cover of one.cbz was deleted, so one
    // comic is repaired and two.cbz adds to none of the counts.
    QCOMPARE(m_askers.boxes.first(), QStringLiteral("Repair library|Repaired: 1\nFailed: 0\nMissing files: 0"));
    QCOMPARE(m_askers.details.first(), QString());
    QCOMPARE(m_askers.icons.first(), QMessageBox::Information);
    QVERIFY(QFileInfo::exists(cover));
    QVERIFY(!processed.isEmpty());
    QCOMPARE(processed.first().first().toString(), QStringLiteral("/Series/one.cbz"));
}

void TestLibraryRepairCoordinator::failedComicsAreListed()
{
    // A comic whose file no longer opens cannot get its cover back.
    QVERIFY(QFile::remove(coverOf(m_root, QStringLiteral("two.cbz"))));
    // The missing cover makes the comic need a repair, and the unreadable content makes that
    // repair fail. The file still exists, so it counts as failed and not as missing.
    QVERIFY(writeFile(m_root + QStringLiteral("/Series/two.cbz"), QByteArray(2048, 'x')));
    LibraryRepairCoordinator *repair = coordinator();
    QSignalSpy finished(repair, &LibraryRepairCoordinator::repairFinished);
    repair->repairCurrentLibrary(QStringLiteral("Repair library"));
    QVERIFY(finished.wait(60000));
    QTRY_COMPARE_WITH_TIMEOUT(m_askers.boxes.size(), 1, 30000);
    QCOMPARE(m_askers.boxes.first(), QStringLiteral("Repair library|Repaired: 0\nFailed: 1\nMissing files: 0"));
    QCOMPARE(m_askers.details.first(), QStringLiteral("/Series/two.cbz"));
}

void TestLibraryRepairCoordinator::lockLeftElsewhereIsOffered()
{
    // The lock is in place before the repair starts, and closing it makes sure its content has
    // been written out.
    QFile lock(metadata(m_root) + QStringLiteral("/repair.lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write("4242\nZimbrelLibrary\nsomewhere-else.example\n");
    lock.close();
    QVERIFY(QFile::remove(coverOf(m_root, QStringLiteral("one.cbz"))));

    LibraryRepairCoordinator *repair = coordinator();
    QSignalSpy finished(repair, &LibraryRepairCoordinator::repairFinished);
    repair->repairCurrentLibrary(QStringLiteral("Repair library"));
    QVERIFY(finished.wait(60000));
    QTRY_COMPARE_WITH_TIMEOUT(m_askers.boxes.size(), 1, 30000);
    QVERIFY2(m_askers.boxes.first().contains(QLatin1String("Remove the lock and continue?")), qPrintable(m_askers.boxes.first()));
    QCOMPARE(m_askers.defaults.first(), QMessageBox::No);
    // With no answer scripted the lock stays in force: the repair finishes without restoring the
    // cover.
    QVERIFY(!QFileInfo::exists(coverOf(m_root, QStringLiteral("one.cbz"))));

    // Yes repairs the same library again with the left lock removed.
    m_askers.answers = {QMessageBox::Yes};
    // The askers are handed over again once the answer is set. Clearing the boxes puts the
    // question at index 0 and the summary at index 1.
    repair->setAskers(m_askers.askers());
    m_askers.clearBoxes();
    repair->repairCurrentLibrary(QStringLiteral("Repair library"));
    QTRY_COMPARE_WITH_TIMEOUT(m_askers.boxes.size(), 2, 60000);
    QCOMPARE(m_askers.boxes.at(1), QStringLiteral("Repair library|Repaired: 1\nFailed: 0\nMissing files: 0"));
    QVERIFY(QFileInfo::exists(coverOf(m_root, QStringLiteral("one.cbz"))));
}

void TestLibraryRepairCoordinator::damagedDatabaseGoesToRecovery()
{
    QFile database(metadata(m_root) + QStringLiteral("/library.zdb"));
    // ReadWrite does not truncate, so only the first 4096 bytes are overwritten and anything after
    // them stays.
    QVERIFY(database.open(QIODevice::ReadWrite));
    database.write(QByteArray(4096, '\x5a'));
    database.close();
    LibraryRepairCoordinator *repair = coordinator();
    QSignalSpy recovery(repair, &LibraryRepairCoordinator::databaseRecoveryRequested);
    QSignalSpy finished(repair, &LibraryRepairCoordinator::repairFinished);
    repair->repairCurrentLibrary(QStringLiteral("Repair library"));
    QVERIFY(recovery.wait(60000));
    QCOMPARE(recovery.first().first().toString(), QStringLiteral("Shelf"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    // Damage is reported through the signal carrying the library's name, without a summary or a
    // question.
    QVERIFY(m_askers.boxes.isEmpty());
}

QTEST_MAIN(TestLibraryRepairCoordinator)
#include "tst_libraryrepaircoordinator.moc"
