// The cross-process maintenance lock, held by real second processes.

#include "librarymaintenancelock.h"
#include "maintenancefixtures.h"
#include "smallfilesystem.h"
#include "testsupport.h"

#include <QLockFile>
#include <QProcess>

#include <unistd.h>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace MaintenanceFixtures;

namespace {

// Before any thread starts: a namespace entered later would hold only the calling thread.
const bool privateMounts = SmallFileSystem::enterPrivateMounts();

QString helperPath()
{
    // If the variable is not set, this points to the root folder; the helper then does not start
    // and startHolder() returns false.
    return qEnvironmentVariable("ZIMBREL_BIN_DIR") + QStringLiteral("/dbmaintenancehelper");
}

// Starts a helper that takes `which` lock(s) of `library` and holds them until its input closes.
bool startHolder(QProcess &process, const QString &library, const QString &which,
                 const QString &program = helperPath())
{
    process.start(program, { QStringLiteral("lock"), library, which });
    if (!process.waitForStarted(10000))
        return false;
    // Output may arrive in pieces, so this waits for a whole line before reading.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return false;
    }
    // Returning only after the helper has reported its locks means that a test cannot race against
    // it.
    return process.readLine().trimmed() == "locked";
}

void writeLockFile(const QString &path, const QByteArray &content)
{
    // Closed by its destructor, so the content is written out when the function returns. A failing
    // QVERIFY ends only this helper, not the test that called it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

}

// Tests LibraryMaintenanceLock, which guards a library with two files in its metadata folder:
// maintenance.lock, taken first, and repair.lock. The holder is either a helper process started by
// startHolder() or a record written by hand with writeLockFile(). The tests cover who is reported
// as holder, when a leftover lock may be replaced, and that a failed attempt gives back what it
// had taken.
class tst_LibraryMaintenanceLock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void secondProcessIsRefused_data();
    void secondProcessIsRefused();
    void killedHolderIsTakenOver();
    void holderOnAnotherMachineNeedsRemoval();
    void holderWithoutHostName();
    void unreadableHolderInformation();
    void twoLocksInOneProcess();
    void lockFileThatCannotBeMade_data();
    void lockFileThatCannotBeMade();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString library;
    QString metadata;
};

void tst_LibraryMaintenanceLock::init()
{
    // Replacing the pointer deletes the previous folder, so no lock file is carried into the next
    // test or data row.
    dir = std::make_unique<QTemporaryDir>(TestSupport::memoryFolderTemplate());
    QVERIFY(dir->isValid());
    library = makeLibrary(dir->path(), QStringLiteral("my library"));
    metadata = library + QStringLiteral("/.zimbrellibrary");
}

void tst_LibraryMaintenanceLock::secondProcessIsRefused_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("failedFile");
    // With both files held the failure names maintenance.lock, because that one is tried first.
    QTest::addRow("both") << "both" << "maintenance.lock";
    QTest::addRow("maintenance only") << "maintenance" << "maintenance.lock";
    // Here the first file can be taken and the second cannot, so the attempt has to undo its first
    // half.
    QTest::addRow("repair only") << "repair" << "repair.lock";
}

void tst_LibraryMaintenanceLock::secondProcessIsRefused()
{
    QFETCH(QString, held);
    QFETCH(QString, failedFile);
    QProcess holder;
    QVERIFY(startHolder(holder, library, held));

    const QString expectedHolder = QStringLiteral("dbmaintenancehelper (PID %1) on %2")
                                           .arg(holder.processId()).arg(QSysInfo::machineHostName());
    // Permission to remove stale locks must make no difference while the holder is alive.
    for (const bool removeStale : { false, true }) {
        LibraryMaintenanceLock lock(library);
        QVERIFY(!lock.tryLock(removeStale));
        QCOMPARE(lock.failedLockFile, metadata + QLatin1Char('/') + failedFile);
        QCOMPARE(lock.lockHolder, expectedHolder);
        QVERIFY(lock.lockHolderOnThisHost);
        QCOMPARE(lock.errorMessage(),
                 QStringLiteral("Another maintenance operation is using this library (%1/%2): %3")
                         .arg(metadata, failedFile, expectedHolder));
        // A failed attempt holds nothing.
        if (held == QLatin1String("repair"))
            QVERIFY(!QFileInfo::exists(metadata + QStringLiteral("/maintenance.lock")));
    }

    // The helper holds its locks until its input closes, so this makes it release them and exit.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    {
        LibraryMaintenanceLock lock(library);
        QVERIFY(lock.tryLock(false));
        QVERIFY(lock.failedLockFile.isEmpty());
    }
    // Checked after the inner block, when the destructor has released the lock: no lock file may
    // be left behind.
    QCOMPARE(strayFiles(library), QStringList());
}

void tst_LibraryMaintenanceLock::killedHolderIsTakenOver()
{
    QProcess holder;
    QVERIFY(startHolder(holder, library, QStringLiteral("both")));
    // A killed process cannot clean up, so both files stay on disk, as the next lines confirm.
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(QFileInfo::exists(metadata + QStringLiteral("/maintenance.lock")));
    QVERIFY(QFileInfo::exists(metadata + QStringLiteral("/repair.lock")));

    {
        LibraryMaintenanceLock lock(library);
        // No permission is needed here: the record names this host and a process that no longer
        // runs, which is enough for QLockFile to treat the lock as stale.
        QVERIFY2(lock.tryLock(false), qPrintable(lock.errorMessage()));
    }
    QCOMPARE(strayFiles(library), QStringList());
}

void tst_LibraryMaintenanceLock::holderOnAnotherMachineNeedsRemoval()
{
    // The record QLockFile reads: process id, application name and host name, one per line.
    writeLockFile(metadata + QStringLiteral("/repair.lock"), "4242\nZimbrelLibraryServer\nother-machine.example\n");

    LibraryMaintenanceLock lock(library);
    // Whether a process still runs on another host cannot be checked from here, so the lock counts
    // as held until the caller allows its removal.
    QVERIFY(!lock.tryLock(false));
    QCOMPARE(lock.failedLockFile, metadata + QStringLiteral("/repair.lock"));
    QCOMPARE(lock.lockHolder, QStringLiteral("ZimbrelLibraryServer (PID 4242) on other-machine.example"));
    QVERIFY(!lock.lockHolderOnThisHost);
    QVERIFY(!QFileInfo::exists(metadata + QStringLiteral("/maintenance.lock")));

    // The same object is used again, so a success also has to clear the failure details of the
    // first attempt.
    QVERIFY2(lock.tryLock(true), qPrintable(lock.errorMessage()));
    QVERIFY(lock.failedLockFile.isEmpty());
    QVERIFY(lock.lockHolder.isEmpty());
}

void tst_LibraryMaintenanceLock::holderWithoutHostName()
{
    // A live process named like the console server, recorded without a host name.
    const QString program = dir->filePath(QStringLiteral("ZimbrelLibraryServer"));
    // QLockFile compares the recorded name with that of the running process. The copy makes both
    // agree; otherwise the record would look stale and be taken over.
    QVERIFY(QFile::copy(helperPath(), program));
    // The process locks a different library, so nothing but the handwritten record connects it
    // with the one under test.
    const QString otherLibrary = makeLibrary(dir->path(), QStringLiteral("other"));
    QProcess server;
    QVERIFY(startHolder(server, otherLibrary, QStringLiteral("both"), program));
    writeLockFile(metadata + QStringLiteral("/maintenance.lock"),
                  QByteArray::number(server.processId()) + "\nZimbrelLibraryServer\n\n");

    LibraryMaintenanceLock lock(library);
    QVERIFY(!lock.tryLock(false));
    QCOMPARE(lock.errorMessage(),
             QStringLiteral("Another maintenance operation is using this library (%1/maintenance.lock): "
                            "ZimbrelLibraryServer (PID %2) on unknown host")
                     .arg(metadata).arg(server.processId()));
    // A missing host name is reported as unknown and not taken to be this machine.
    QVERIFY(!lock.lockHolderOnThisHost);

    server.closeWriteChannel();
    QVERIFY(server.waitForFinished(10000));
}

void tst_LibraryMaintenanceLock::unreadableHolderInformation()
{
    // No process id can be read from this, so there is no holder to name and the message ends
    // after the file path.
    writeLockFile(metadata + QStringLiteral("/maintenance.lock"), "not a lock record");

    LibraryMaintenanceLock lock(library);
    QVERIFY(!lock.tryLock(false));
    QVERIFY(lock.lockHolder.isEmpty());
    QCOMPARE(lock.errorMessage(),
             QStringLiteral("Another maintenance operation is using this library (%1/maintenance.lock)").arg(metadata));
    // With permission the unreadable file is replaced as well, so it cannot block the library for
    // good.
    QVERIFY(lock.tryLock(true));
}

void tst_LibraryMaintenanceLock::twoLocksInOneProcess()
{
    auto first = std::make_unique<LibraryMaintenanceLock>(library);
    QVERIFY(first->tryLock(false));
    LibraryMaintenanceLock second(library);
    // Also refused within one process, and even with removal allowed, because the holder is alive.
    QVERIFY(!second.tryLock(true));
    QVERIFY(second.lockHolderOnThisHost);
    first.reset();
    QVERIFY(second.tryLock(false));
    // Taking one file at a time, as the scanner does.
    LibraryMaintenanceLock third(library);
    // second holds both files by now, so asking for just the first one fails too.
    QVERIFY(!third.tryLockFile(third.maintenanceLock, false));
    QCOMPARE(third.failedLockFile, metadata + QStringLiteral("/maintenance.lock"));
}

void tst_LibraryMaintenanceLock::lockFileThatCannotBeMade_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::addRow("full disk") << false << QStringLiteral("No space left on device");
    QTest::addRow("read-only disk") << true << QStringLiteral("Read-only file system");
}

void tst_LibraryMaintenanceLock::lockFileThatCannotBeMade()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    SmallFileSystem disk;
    std::unique_ptr<FileSizeLimit> limit;
    QString onDisk = library;
    QString why;
    // The error is produced in the best way available: a small mounted disk, then a limit on file
    // size, then the folder's permissions.
    if (privateMounts && disk.mount(dir->filePath(QStringLiteral("disk")), 1024 * 1024, &why)) {
        onDisk = makeLibrary(dir->filePath(QStringLiteral("disk")), QStringLiteral("on disk"));
        QVERIFY(readOnly ? disk.setReadOnly(true) : disk.fill());
    } else if (!readOnly) {
        // No file system of our own: every write of this process fails instead.
        reason = QStringLiteral("File too large");
        limit = std::make_unique<FileSizeLimit>(0);
        QVERIFY(limit->isActive());
    } else if (geteuid() != 0) {
        // Without root the folder's mode is enough to refuse.
        reason = QStringLiteral("Permission denied");
        // The folder can still be read and entered, but no file can be created in it.
        QVERIFY(QFile::setPermissions(metadata, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        QSKIP(qPrintable(QStringLiteral("no small file system: ") + why));
    }
    LibraryMaintenanceLock lock(onDisk);
    // Result and message are stored first and checked after limit.reset(), since a failing check
    // might itself have to write output while every write is refused.
    const bool taken = lock.tryLock(true);
    const QString message = lock.errorMessage();
    limit.reset();
    QVERIFY(!taken);
    // Nobody holds it: no stale lock to offer removing, and the reason is the disk's.
    QVERIFY(!lock.isBusy());
    QVERIFY(lock.lockHolder.isEmpty());
    QVERIFY2(!message.startsWith(QStringLiteral("Another maintenance operation")), qPrintable(message));
    // The system's own reason has to appear in the message, so that the user learns what is wrong
    // with the disk.
    QVERIFY2(message.contains(QStringLiteral("could not be created")) && message.contains(reason), qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("maintenance.lock")));
}

QTEST_GUILESS_MAIN(tst_LibraryMaintenanceLock)
#include "tst_librarymaintenancelock.moc"
