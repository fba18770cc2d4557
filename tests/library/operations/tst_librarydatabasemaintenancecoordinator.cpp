/*
 * Tests how LibraryDatabaseMaintenanceCoordinator backs up, restores and repairs a library
 * database, using real SQLite files in a temporary folder. Before each test, init builds a library
 * whose database holds a folder row named live and registers it as Comics. A test scripts the
 * answers to file choosers and boxes, passes them on with setAskers and starts an operation; the
 * first questions are asked inside that call, so the answers must be in place by then. The work
 * itself ends later, so tests wait on signals or recorded boxes before they read the database to
 * see whether the row is still live or has become restored.
 */
#include "librarydatabasemaintenancecoordinator.h"
#include "libraryfixtures.h"
#include "operationtestsupport.h"
#include "testsupport.h"

#include <QDateTime>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// A library whose root folder holds one subfolder named `marker`, so a restore shows in the rows.
bool makeLibrary(const QString &root, const QString &marker, LibraryFixtures::Library *library)
{
    if (!LibraryFixtures::createEmpty(root, library))
        return false;
    bool ok = false;
    // Both %1 take the marker, so "live" gives a row named live with the path /live under folder
    // 1, the root. The marker goes into the SQL text as it stands and so has to be a plain word
    // without an apostrophe. A failed statement shows in ok, which becomes the result.
    LibraryFixtures::sqlite(library->databaseFile,
                            QStringLiteral("INSERT INTO folder (parentId, name, path) VALUES (1, '%1', '/%1');").arg(marker),
                            &ok);
    return ok;
}

// Leaves out row 1, the root, so a library from makeLibrary gives just its marker: live for the
// test's own database, restored for the one used as a backup. Comparing this text tells whether a
// restore replaced the content.
QString folderNames(const QString &database)
{
    return LibraryFixtures::sqlite(database, QStringLiteral("SELECT group_concat(name, ',') FROM folder WHERE id > 1;"));
}

// Overwrites the first 4096 bytes, which include the header by which SQLite recognises its files,
// so the file no longer opens as a database. ReadWrite leaves whatever follows in place, where
// WriteOnly would empty the file. The bytes are flushed when f is destroyed on return, before the
// caller goes on.
void damage(const QString &file)
{
    QFile f(file);
    if (f.open(QIODevice::ReadWrite)) {
        f.seek(0);
        f.write(QByteArray(4096, '\x5a'));
    }
}

// A maintenance lock that a program on another computer holds.
bool holdLockElsewhere(const QString &root)
{
    // QFile creates no folders, so the library must already have its .zimbrellibrary folder; init
    // has built it by the time a test calls this.
    QFile lock(root + QStringLiteral("/.zimbrellibrary/maintenance.lock"));
    if (!lock.open(QIODevice::WriteOnly))
        return false;
    // The last line names a computer other than this one. That is what leads to the question about
    // another computer in lockHeldElsewhereIsProbablyInUse.
    lock.write("4242\nZimbrelLibraryServer\nsomewhere-else.example\n");
    return true;
}

}

// Test functions and data rows each get their own window, registry, library and scripted answers
// from init, so they can run in any order; only m_dir and m_round carry over from one to the next.
class TestLibraryDatabaseMaintenanceCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void backupProposesNameAndWrites();
    void backupOfUnreadableDatabaseSaysUnknown();
    void backupFailureIsShown();
    void cancelledChoicesDoNothing();
    void restoreReloadsThenOffersUpdate();
    void restoreOverInvalidDatabaseAsksOnce();
    void restoreOfInvalidBackupIsReported();
    void lockHeldElsewhereIsProbablyInUse();
    void salvageOutcomes();
    void recoveryOffer();
    void progressGoesBeforeTheAnswer_data();
    void progressGoesBeforeTheAnswer();

private:
    LibraryDatabaseMaintenanceCoordinator *coordinator();

    // One folder for the whole run, removed together with the test object. Names inside it carry
    // m_round or belong to a single test, so that no test meets the files of another.
    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ZimbrelLibraries> m_libraries;
    // Plays the user: gives the scripted answers and records what was asked, a box as title|text
    // with its icon and default button in parallel lists. A box without a scripted answer gets its
    // default button, and a file chooser without one counts as cancelled.
    ScriptedOperationAskers m_askers;
    LibraryFixtures::Library m_library;
    // Counts the calls of init, starting at 1 for the first test, and numbers the folders and
    // files made for that round.
    int m_round = 0;
};

// Qt Test runs no test function when a check fails here, so a missing sqlite3 program stops the
// whole run at once.
void TestLibraryDatabaseMaintenanceCoordinator::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestSupport::haveProgram(QStringLiteral("sqlite3")));
}

// Runs before each test function and each data row. The scripted askers are replaced as a whole,
// so neither unused answers nor recorded boxes of the last test reach the next one.
void TestLibraryDatabaseMaintenanceCoordinator::init()
{
    m_window = std::make_unique<QWidget>();
    m_libraries = std::make_unique<ZimbrelLibraries>();
    m_askers = ScriptedOperationAskers();
    const QString root = m_dir.filePath(QStringLiteral("library%1").arg(++m_round));
    QVERIFY(makeLibrary(root, QStringLiteral("live"), &m_library));
    m_libraries->addLibrary(QStringLiteral("Comics"), root);
}

// Call it only after init, as it passes on plain pointers to the registry and the window, which
// the test object owns and which must stay alive while the coordinator works. A test that wraps a
// question calls setAskers again on the result.
LibraryDatabaseMaintenanceCoordinator *TestLibraryDatabaseMaintenanceCoordinator::coordinator()
{
    auto *result = new LibraryDatabaseMaintenanceCoordinator(m_libraries.get(), m_window.get(),
                                                             [] { return QStringLiteral("Comics"); });
    result->setAskers(m_askers.askers());
    return result;
}

void TestLibraryDatabaseMaintenanceCoordinator::backupProposesNameAndWrites()
{
    LibraryDatabaseMaintenanceCoordinator *maintenance = coordinator();
    QSignalSpy availability(maintenance, &LibraryDatabaseMaintenanceCoordinator::backupAvailabilityChanged);
    const QString destination = m_dir.filePath(QStringLiteral("manual.zdb"));
    QString proposed;
    m_askers.files.saveAnswers = {destination};
    OperationAskers askers = m_askers.askers();
    // Copied before saveFile is replaced and captured by value; a wrapper that looked up
    // askers.files.saveFile instead would call itself. The wrapper is needed because the recorded
    // question holds the caption and filter but not the proposed path.
    const auto record = askers.files.saveFile;
    askers.files.saveFile = [&proposed, record](QWidget *parent, const QString &caption, const QString &dir,
                                                const QString &filter) {
        proposed = dir;
        return record(parent, caption, dir, filter);
    };
    maintenance->setAskers(askers);

    // Lower bound for the time in the proposed name; the upper bound is read after the call.
    const QDateTime before = QDateTime::currentDateTime();
    maintenance->backupLibrary(m_library.path, QStringLiteral("Backup"));
    // The chooser is asked inside backupLibrary, so this needs no wait.
    QCOMPARE(m_askers.files.fileQuestions, QStringList{QStringLiteral("Backup|Zimbrel library database (*.zdb)")});
    const QString version = LibraryFixtures::sqlite(m_library.databaseFile, QStringLiteral("SELECT version FROM db_info;"));
    QVERIFY(!version.isEmpty());
    const QString name = QFileInfo(proposed).fileName();
    QCOMPARE(QFileInfo(proposed).absolutePath(), QDir::homePath());
    QVERIFY2(name.endsWith(QStringLiteral("-db-%1-manual.zdb").arg(version)), qPrintable(name));
    // Eight characters of prefix are skipped, then 15 are read: eight date digits, a hyphen and
    // six time digits. The stamp has no milliseconds, so a backup begun at 12:00:00.700 is stamped
    // 12:00:00, which is earlier than before; the second taken off allows for that.
    const QDateTime stamp = QDateTime::fromString(name.mid(8, 15), QStringLiteral("yyyyMMdd-HHmmss"));
    QVERIFY(stamp.isValid() && stamp >= before.addSecs(-1) && stamp <= QDateTime::currentDateTime());

    // The backup goes on after backupLibrary returns. The two signals frame it, false when it
    // begins and true when it has ended, so the box and the file are checked only after the
    // second.
    QTRY_COMPARE_WITH_TIMEOUT(availability.size(), 2, 30000);
    QCOMPARE(availability.at(0).first().toBool(), false);
    QCOMPARE(availability.at(1).first().toBool(), true);
    QCOMPARE(m_askers.boxes, QStringList{QStringLiteral("Backup|The library database backup was created at:\n%1").arg(destination)});
    // Reads the copy without the coordinator: quick_check answers ok for a sound database, and the
    // folder row shows that the library's content came along, not just a valid but empty file.
    QCOMPARE(LibraryFixtures::sqlite(destination, QStringLiteral("PRAGMA quick_check;")), QStringLiteral("ok"));
    QCOMPARE(folderNames(destination), QStringLiteral("live"));
}

// Checks only the name, no backup is made. With the header gone no version can be read, and the
// name says unknown in its place. The section call drops the three parts before it, prefix, date
// and time, so the result does not depend on the clock.
void TestLibraryDatabaseMaintenanceCoordinator::backupOfUnreadableDatabaseSaysUnknown()
{
    damage(m_library.databaseFile);
    QCOMPARE(LibraryDatabaseMaintenanceCoordinator::manualBackupFileName(
                 DataBaseManagement::readDatabaseVersion(m_library.databaseFile))
                 .section(QLatin1Char('-'), 3),
             QStringLiteral("db-unknown-manual.zdb"));
}

// The destination lies in a folder that does not exist, so the copy cannot be written.
// Availability must still go false and then true, or backups would stay switched off after one
// failure.
void TestLibraryDatabaseMaintenanceCoordinator::backupFailureIsShown()
{
    LibraryDatabaseMaintenanceCoordinator *maintenance = coordinator();
    QSignalSpy availability(maintenance, &LibraryDatabaseMaintenanceCoordinator::backupAvailabilityChanged);
    m_askers.files.saveAnswers = {m_dir.filePath(QStringLiteral("no/such/folder/manual.zdb"))};
    maintenance->setAskers(m_askers.askers());
    maintenance->backupLibrary(m_library.path, QStringLiteral("Backup"));
    QTRY_COMPARE_WITH_TIMEOUT(availability.size(), 2, 30000);
    QCOMPARE(m_askers.boxes.size(), 1);
    QVERIFY2(m_askers.boxes.first().startsWith(QStringLiteral("Backup|Unable to create the library database backup:\n")),
             qPrintable(m_askers.boxes.first()));
    QCOMPARE(m_askers.icons.first(), QMessageBox::Critical);
}

// Three ways to back out: the backup's chooser, the restore's chooser, and the question after a
// backup was chosen. None may start any work, so neither signal may arrive.
void TestLibraryDatabaseMaintenanceCoordinator::cancelledChoicesDoNothing()
{
    LibraryDatabaseMaintenanceCoordinator *maintenance = coordinator();
    QSignalSpy availability(maintenance, &LibraryDatabaseMaintenanceCoordinator::backupAvailabilityChanged);
    QSignalSpy started(maintenance, &LibraryDatabaseMaintenanceCoordinator::maintenanceStarted);
    maintenance->backupLibrary(m_library.path, QStringLiteral("Backup"));
    maintenance->restoreLibraryFromBackup(QStringLiteral("Comics"), m_library.path, QStringLiteral("Restore"));
    // The backup chosen, then Cancel on the question about the other programs.
    m_askers.files.openAnswers = {m_dir.filePath(QStringLiteral("some.zdb"))};
    // The chosen some.zdb is never created, yet the question still comes: it is asked before the
    // start of the work that would need the file.
    maintenance->setAskers(m_askers.askers());
    maintenance->restoreLibraryFromBackup(QStringLiteral("Comics"), m_library.path, QStringLiteral("Restore"));
    // One box in all, so the two cancelled choosers before it led to no question.
    QCOMPARE(m_askers.boxes.size(), 1);
    QVERIFY(m_askers.boxes.first().startsWith(QStringLiteral("Restore|Close ZimbrelLibraryServer")));
    QCOMPARE(m_askers.defaults.first(), QMessageBox::Cancel);
    QVERIFY(availability.isEmpty());
    QVERIFY(started.isEmpty());
    // Entry 0 is the backup's chooser and entry 1 that of the first restore.
    QCOMPARE(m_askers.files.fileQuestions.at(1),
             QStringLiteral("Restore|Zimbrel library database (*.zdb)"));
}

// Follows a restore to its end and checks the order: the library is reloaded first, and only then
// is the update offered.
void TestLibraryDatabaseMaintenanceCoordinator::restoreReloadsThenOffersUpdate()
{
    // A backup holding another folder than the live database.
    LibraryFixtures::Library other;
    QVERIFY(makeLibrary(m_dir.filePath(QStringLiteral("other%1").arg(m_round)), QStringLiteral("restored"), &other));
    LibraryDatabaseMaintenanceCoordinator *maintenance = coordinator();
    QSignalSpy started(maintenance, &LibraryDatabaseMaintenanceCoordinator::maintenanceStarted);
    QSignalSpy reload(maintenance, &LibraryDatabaseMaintenanceCoordinator::libraryReloadRequested);
    QSignalSpy update(maintenance, &LibraryDatabaseMaintenanceCoordinator::libraryUpdateRequested);
    m_askers.files.openAnswers = {other.databaseFile};
    // Yes is for the question about the other programs. The update question finds no answer left
    // and takes its default, Yes, which is what brings libraryUpdateRequested.
    m_askers.answers = {QMessageBox::Yes};
    // Stays -1 if the update question never comes, so that case cannot pass for a count of
    // reloads.
    int reloadsWhenAsked = -1;
    OperationAskers askers = m_askers.askers();
    const auto record = askers.question;
    // Counts the reloads at the moment of the question. A check after the end could not tell a
    // reload before the question from one after it.
    askers.question = [&, record](QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                                  OperationAskers::Buttons buttons, OperationAskers::Button defaultButton,
                                  const QString &detail) {
        if (text.contains(QLatin1String("Update the library now?")))
            reloadsWhenAsked = reload.size();
        return record(parent, icon, title, text, buttons, defaultButton, detail);
    };
    maintenance->setAskers(askers);
    maintenance->restoreLibraryFromBackup(QStringLiteral("Comics"), m_library.path, QStringLiteral("Restore"));
    // maintenanceStarted is sent before restoreLibraryFromBackup returns, so it is checked without
    // a wait.
    QCOMPARE(started.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(update.size(), 1, 30000);
    QCOMPARE(reloadsWhenAsked, 1);
    QCOMPARE(reload.first().first().toString(), QStringLiteral("Comics"));
    QCOMPARE(m_askers.boxes.constLast(),
             QStringLiteral("Restore|The library database was restored successfully. Update the library now?"));
    QCOMPARE(m_askers.defaults.constLast(), QMessageBox::Yes);
    QCOMPARE(folderNames(m_library.databaseFile), QStringLiteral("restored"));
}

// Restores twice over a damaged database. The first run is refused at the question about the
// invalid database and must leave everything alone; the second agrees and must go through.
void TestLibraryDatabaseMaintenanceCoordinator::restoreOverInvalidDatabaseAsksOnce()
{
    LibraryFixtures::Library other;
    QVERIFY(makeLibrary(m_dir.filePath(QStringLiteral("other%1").arg(m_round)), QStringLiteral("restored"), &other));
    damage(m_library.databaseFile);
    LibraryDatabaseMaintenanceCoordinator *maintenance = coordinator();
    QSignalSpy cancelled(maintenance, &LibraryDatabaseMaintenanceCoordinator::invalidDatabaseRestoreCancelled);
    QSignalSpy reload(maintenance, &LibraryDatabaseMaintenanceCoordinator::libraryReloadRequested);

    // Cancel, the default, on the question about the invalid database.
    m_askers.files.openAnswers = {other.databaseFile};
    // Covers only the question about the other programs, so the next one falls to its default.
    m_askers.answers = {QMessageBox::Yes};
    maintenance->setAskers(m_askers.askers());
    maintenance->restoreLibraryFromBackup(QStringLiteral("Comics"), m_library.path, QStringLiteral("Restore"));
    QVERIFY(cancelled.wait(30000));
    QCOMPARE(m_askers.boxes.constLast(),
             QStringLiteral("Restore|The current library database is invalid. Restore the selected backup anyway?"));
    QCOMPARE(m_askers.defaults.constLast(), QMessageBox::Cancel);
    QVERIFY(reload.isEmpty());

    // Yes restores with the confirmation, and asks no more about the invalid database.
    m_askers.clearBoxes();
    m_askers.files.openAnswers = {other.databaseFile};
    // In order: go on despite the other programs, restore over the invalid database, no update
    // afterwards.
    m_askers.answers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No};
    maintenance->setAskers(m_askers.askers());
    maintenance->restoreLibraryFromBackup(QStringLiteral("Comics"), m_library.path, QStringLiteral("Restore"));
    QVERIFY(reload.wait(30000));
    // The reload request comes before the last question, so the third box may still be on its way
    // when reload.wait returns. Exactly three boxes also proves that the invalid database was
    // asked about once.
    QTRY_COMPARE_WITH_TIMEOUT(m_askers.boxes.size(), 3, 30000);
    QVERIFY(m_askers.boxes.at(1).contains(QLatin1String("is invalid")));
    QVERIFY(m_askers.boxes.at(2).contains(QLatin1String("restored successfully")));
    // Still the one from the first run.
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(folderNames(m_library.databaseFile), QStringLiteral("restored"));
}

void TestLibraryDatabaseMaintenanceCoordinator::restoreOfInvalidBackupIsReported()
{
    const QString bogus = m_dir.filePath(QStringLiteral("bogus%1.zdb").arg(m_round));
    QFile file(bogus);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is not a library database");
    // Closing flushes the text to disk; the restore opens the file by its name and would otherwise
    // find it empty.
    file.close();
    LibraryDatabaseMaintenanceCoordinator *maintenance = coordinator();
    QSignalSpy reload(maintenance, &LibraryDatabaseMaintenanceCoordinator::libraryReloadRequested);
    m_askers.files.openAnswers = {bogus};
    m_askers.answers = {QMessageBox::Yes};
    maintenance->setAskers(m_askers.askers());
    maintenance->restoreLibraryFromBackup(QStringLiteral("Comics"), m_library.path, QStringLiteral("Restore"));
    // A reload is requested after a failed restore too. The two boxes are the question about the
    // programs and the error, and the database must still hold its old row.
    QVERIFY(reload.wait(30000));
    QCOMPARE(m_askers.boxes.size(), 2);
    QCOMPARE(m_askers.icons.constLast(), QMessageBox::Critical);
    QCOMPARE(folderNames(m_library.databaseFile), QStringLiteral("live"));
}

// The first restore stops at the lock question and leaves the database untouched, though a reload
// is still requested; the second agrees to remove the lock and succeeds.
void TestLibraryDatabaseMaintenanceCoordinator::lockHeldElsewhereIsProbablyInUse()
{
    QVERIFY(holdLockElsewhere(m_library.path));
    LibraryDatabaseMaintenanceCoordinator *maintenance = coordinator();
    QSignalSpy reload(maintenance, &LibraryDatabaseMaintenanceCoordinator::libraryReloadRequested);
    LibraryFixtures::Library other;
    QVERIFY(makeLibrary(m_dir.filePath(QStringLiteral("other%1").arg(m_round)), QStringLiteral("restored"), &other));
    m_askers.files.openAnswers = {other.databaseFile};
    // Yes to the programs question; the lock question is left at its default.
    m_askers.answers = {QMessageBox::Yes};
    maintenance->setAskers(m_askers.askers());
    maintenance->restoreLibraryFromBackup(QStringLiteral("Comics"), m_library.path, QStringLiteral("Restore"));
    QVERIFY(reload.wait(30000));
    QCOMPARE(m_askers.boxes.size(), 2);
    QVERIFY2(m_askers.boxes.at(1).contains(QLatin1String("another computer, which is probably still using")),
             qPrintable(m_askers.boxes.at(1)));
    QCOMPARE(m_askers.defaults.at(1), QMessageBox::Cancel);
    QCOMPARE(folderNames(m_library.databaseFile), QStringLiteral("live"));

    // Yes removes the lock and runs the restore again.
    QSignalSpy update(maintenance, &LibraryDatabaseMaintenanceCoordinator::libraryUpdateRequested);
    m_askers.files.openAnswers = {other.databaseFile};
    // In order: go on despite the other programs, remove the lock, no update afterwards.
    m_askers.answers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No};
    maintenance->setAskers(m_askers.askers());
    maintenance->restoreLibraryFromBackup(QStringLiteral("Comics"), m_library.path, QStringLiteral("Restore"));
    // The boxes of the first restore were not cleared, so the last box is checked here, not a
    // fixed index. The list is never empty at this point, which constLast needs.
    QTRY_VERIFY_WITH_TIMEOUT(m_askers.boxes.constLast().contains(QLatin1String("restored successfully")), 30000);
    QVERIFY(update.isEmpty());
    QCOMPARE(folderNames(m_library.databaseFile), QStringLiteral("restored"));
}

// Repairs a sound database and then a ruined one. The sound one ends with a reload, the ruined one
// with databaseSalvageFailed and no reload.
void TestLibraryDatabaseMaintenanceCoordinator::salvageOutcomes()
{
    LibraryDatabaseMaintenanceCoordinator *maintenance = coordinator();
    QSignalSpy reload(maintenance, &LibraryDatabaseMaintenanceCoordinator::libraryReloadRequested);
    QSignalSpy failed(maintenance, &LibraryDatabaseMaintenanceCoordinator::databaseSalvageFailed);

    // "Attempt repair" on a database that is fine.
    m_askers.customAnswers = {0};
    maintenance->setAskers(m_askers.askers());
    maintenance->offerDatabaseRecovery(QStringLiteral("Comics"), QStringLiteral("Restore"));
    QVERIFY(reload.wait(30000));
    // Box 0 is the offer itself and box 1 the result.
    QTRY_COMPARE_WITH_TIMEOUT(m_askers.boxes.size(), 2, 30000);
    QCOMPARE(m_askers.boxes.at(1), QStringLiteral("Library database repair|The library database is already valid."));
    QCOMPARE(folderNames(m_library.databaseFile), QStringLiteral("live"));

    // A file that is no database at all cannot be repaired.
    damage(m_library.databaseFile);
    m_askers.clearBoxes();
    m_askers.customAnswers = {0};
    maintenance->setAskers(m_askers.askers());
    maintenance->offerDatabaseRecovery(QStringLiteral("Comics"), QStringLiteral("Restore"));
    QVERIFY(failed.wait(30000));
    QCOMPARE(m_askers.boxes.size(), 2);
    const QString box = m_askers.boxes.at(1);
    QVERIFY2(box.startsWith(QStringLiteral("Library database repair failed|The library database could not be repaired:\n")),
             qPrintable(box));
    QVERIFY(box.endsWith(QStringLiteral("\n\nYou can restore a backup from the Library menu or recreate the library.")));
    QCOMPARE(m_askers.icons.at(1), QMessageBox::Critical);
    // Only the reload from the sound database; the failed repair added none.
    QCOMPARE(reload.size(), 1);
}

void TestLibraryDatabaseMaintenanceCoordinator::recoveryOffer()
{
    LibraryDatabaseMaintenanceCoordinator *maintenance = coordinator();
    QSignalSpy reload(maintenance, &LibraryDatabaseMaintenanceCoordinator::libraryReloadRequested);
    QSignalSpy started(maintenance, &LibraryDatabaseMaintenanceCoordinator::maintenanceStarted);
    // No custom answer is scripted, so the offer is declined and nothing may follow it.
    maintenance->offerDatabaseRecovery(QStringLiteral("Comics"), QStringLiteral("Restore"));
    QCOMPARE(m_askers.boxes.size(), 1);
    QVERIFY(m_askers.boxes.first().startsWith(
        QStringLiteral("Library database damaged|The database of library 'Comics' is damaged")));
    QCOMPARE(m_askers.icons.first(), QMessageBox::Warning);
    QVERIFY(m_askers.files.fileQuestions.isEmpty());

    // "Restore a backup..." leads to the restore's file question in the library's backups folder.
    QString folder;
    OperationAskers askers = m_askers.askers();
    // Answers 1, the restore button, only if the offer has three buttons with the restore second
    // and Cancel third. A changed layout gives -1 instead, the chooser does not open, and the
    // check of folder below fails.
    askers.customQuestion = [](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                               const OperationAskers::CustomButtons &buttons) {
        return buttons.size() == 3 && buttons.at(1).text == QLatin1String("Restore a backup...")
                && buttons.at(2).standard == QMessageBox::Cancel
            ? 1
            : -1;
    };
    // Notes the folder in which the chooser would open, then returns an empty string as a
    // cancelled chooser does, so the restore ends before any work starts.
    askers.files.openFile = [&folder](QWidget *, const QString &, const QString &dir, const QString &) {
        folder = dir;
        return QString();
    };
    maintenance->setAskers(askers);
    maintenance->offerDatabaseRecovery(QStringLiteral("Comics"), QStringLiteral("Restore"));
    QCOMPARE(folder, m_library.dataFolder + QStringLiteral("/backups"));
    QVERIFY(started.isEmpty());
    QVERIFY(reload.isEmpty());
}

void TestLibraryDatabaseMaintenanceCoordinator::progressGoesBeforeTheAnswer_data()
{
    QTest::addColumn<QString>("operation"); // "restore" or "repair"
    QTest::addColumn<QString>("backup");    // "good", "bogus"; for a repair: "fine", "damaged"
    QTest::addColumn<QString>("lastBox");   // the start of the box that ends the operation
    QTest::addRow("restored") << "restore" << "good" << "Restore|The library database was restored successfully.";
    // The row does not fix the error text, so its lastBox also matches the title of the question
    // that opens a restore; the wait in the test allows for that.
    QTest::addRow("restore refused") << "restore" << "bogus" << "Restore|";
    QTest::addRow("repair of a valid database") << "repair" << "fine" << "Library database repair|The library database is already valid.";
    QTest::addRow("repair failed") << "repair" << "damaged" << "Library database repair failed|";
}

// The progress box is window-modal: a question or result shown while it is still there, or still
// to be shown, sits behind it and cannot be answered.
void TestLibraryDatabaseMaintenanceCoordinator::progressGoesBeforeTheAnswer()
{
    QFETCH(QString, operation);
    QFETCH(QString, backup);
    QFETCH(QString, lastBox);
    LibraryDatabaseMaintenanceCoordinator *maintenance = coordinator();
    QString backupFile;
    // The "fine" rows match no branch: the database stays sound and backupFile empty, as a repair
    // asks for no file.
    if (backup == QLatin1String("good")) {
        LibraryFixtures::Library other;
        QVERIFY(makeLibrary(m_dir.filePath(QStringLiteral("other%1").arg(m_round)), QStringLiteral("restored"), &other));
        backupFile = other.databaseFile;
    } else if (backup == QLatin1String("bogus")) {
        backupFile = m_dir.filePath(QStringLiteral("bogus%1.zdb").arg(m_round));
        QFile file(backupFile);
        // The file is flushed when it goes out of scope at the end of this branch, before the
        // restore starts.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a database") > 0);
    } else if (backup == QLatin1String("damaged")) {
        damage(m_library.databaseFile);
    }
    m_askers.files.openAnswers = {backupFile};
    // One script serves all rows. A restore takes Yes for the other programs and, if it succeeds,
    // No for the update; a repair is started by custom button 0.
    m_askers.answers = {QMessageBox::Yes, QMessageBox::No};
    m_askers.customAnswers = {0};
    QStringList progressWhenAsked;
    OperationAskers askers = m_askers.askers();
    const auto record = askers.question;
    askers.question = [&, record](QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                                  OperationAskers::Buttons buttons, OperationAskers::Button defaultButton,
                                  const QString &detail) {
        // Looks for progress boxes below the window at the moment of each question. Hidden ones
        // are found as well, so a box still waiting to be shown counts too. Title and label are
        // kept, so a failure tells which question met which progress box.
        for (QProgressDialog *progress : m_window->findChildren<QProgressDialog *>())
            progressWhenAsked << title + QLatin1Char('|') + progress->labelText();
        return record(parent, icon, title, text, buttons, defaultButton, detail);
    };
    maintenance->setAskers(askers);
    if (operation == QLatin1String("restore"))
        maintenance->restoreLibraryFromBackup(QStringLiteral("Comics"), m_library.path, QStringLiteral("Restore"));
    else
        maintenance->offerDatabaseRecovery(QStringLiteral("Comics"), QStringLiteral("Restore"));
    // Restore questions begin with "Restore|", so for the refused restore the very first box would
    // already match. Asking for more than one box makes the wait last until the result.
    QTRY_VERIFY_WITH_TIMEOUT(!m_askers.boxes.isEmpty() && m_askers.boxes.constLast().startsWith(lastBox)
                                 && m_askers.boxes.size() > 1,
                             30000);
    QCOMPARE(progressWhenAsked, QStringList());
    // None may be left over after the end either, shown or hidden.
    QVERIFY(m_window->findChildren<QProgressDialog *>().isEmpty());
}

// The class is declared in a .cpp file, so the output of moc has to be included below it, or the
// Q_OBJECT parts would be undefined at link time.
QTEST_MAIN(TestLibraryDatabaseMaintenanceCoordinator)
#include "tst_librarydatabasemaintenancecoordinator.moc"
