/*
 * Drives MoveWorker over real files, a real library database and the journal each run leaves, all
 * inside a temporary folder. A typical case plans or lists moves, passes them to run(), checks
 * disk, rows and journal, and then calls undo() or finishInterruptedRun() with that journal and
 * compares the outcome with a snapshot taken beforehand. Some cases call process() directly on the
 * test's own thread instead. Every test gets a fresh library root from init(); mounts, immutable
 * flags and folders outside it are noted in members, and cleanup() releases whatever is noted
 * there, even after a failure or a skip.
 */
#include "fileoperations.h"
#include "foldermodel.h"
#include "journalwriter.h"
#include "moveworker.h"
#include "organizefixtures.h"
#include "organizerecovery.h"
#include "organizelibraryupdate.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace OrganizeFiles;
using namespace OrganizeFixtures;

namespace {

// The part in angle brackets drops out when its field is empty: number 1 of Batman becomes "Batman
// #001", while Hellboy without a number becomes plain "Hellboy". A missing publisher or series is
// not dropped but named, as "Unknown Publisher" or "Unknown Series".
const QString kOrganize = QStringLiteral("{publisher}/{series}/{series}< #{number:000}>");

// A run as the dialog starts it: on a thread of its own, with the database-update callback.
struct RunResult {
    QList<FileMove> done;
    QList<FileFailure> failures;
    QStringList removed;
    QString journal;
    // Set when the journal could not be created at all, so no file was moved. writeError is for a
    // journal that opened and then ran out of room, after some files had already moved.
    QString openError;
    QString writeError;
    bool databaseUpdated = false;
    QString databaseError;
    // One for each planned move, whether it succeeded or not: five moves that all succeed give 5,
    // and a cycle of three that fails as a whole still gives 3.
    int progressSignals = 0;
    int updatingSignals = 0;
};

// Blocks until the worker is through and returns a copy of its results. With withDatabase false
// the callback stays unset: files and journal change but the rows do not, which is how a library
// looks when a run was cut off before its database update.
RunResult run(const QString &root, const QString &base, const QList<FileMove> &moves, bool prune, bool withDatabase = true)
{
    QThread thread;
    // Created without a parent, because Qt refuses to move an object that has a parent to another
    // thread. run() therefore has to delete it itself.
    auto *worker = new MoveWorker;
    worker->libraryPath = root;
    worker->basePath = base;
    worker->moves = moves;
    worker->pruneEmptiedFolders = prune;
    if (withDatabase)
        worker->databaseUpdater = [root](const QList<FileMove> &done, const QList<QString> &removed, const QString &journal,
                                      QString *error) {
            return updateLibraryDatabase(done, removed, root, journal, {}, {}, error);
        };
    worker->moveToThread(&thread);
    RunResult result;
    // The receiver is the QThread object, which lives in the calling thread, so the queued
    // increments run here and not on the worker's thread. That keeps the counters in one thread
    // without a lock, but they only advance while this thread processes events.
    QObject::connect(worker, &MoveWorker::progress, &thread, [&result] { ++result.progressSignals; }, Qt::QueuedConnection);
    QObject::connect(worker, &MoveWorker::updatingLibrary, &thread, [&result] { ++result.updatingSignals; }, Qt::QueuedConnection);
    QObject::connect(&thread, &QThread::started, worker, &MoveWorker::process);
    QSignalSpy finished(worker, &MoveWorker::finished);
    thread.start();
    // Waits at most two minutes. A timeout only prints the warning; thread.wait() below still
    // blocks until process() has returned, so the fields are not read while the worker is changing
    // them.
    if (!finished.wait(120000))
        qWarning() << "the run did not finish";
    thread.quit();
    thread.wait();
    // Signals that were queued after the waiting loop ended are still undelivered here. Without
    // this step the last progress could be missing from the counters.
    QCoreApplication::processEvents();
    // The thread has ended by now, so the worker's fields can be read, and the worker deleted,
    // from this thread.
    result.done = worker->doneMoves;
    result.failures = worker->failures;
    result.removed = worker->removedFolders;
    result.journal = worker->journalPath;
    result.openError = worker->journalOpenError;
    result.writeError = worker->journalWriteError;
    result.databaseUpdated = worker->databaseUpdated;
    result.databaseError = worker->databaseError;
    delete worker;
    return result;
}

// True means the files are back where they belong, not that nothing was reported: a comic whose
// row is gone is listed in failures while the call still succeeds. False comes with an error text,
// either for files that could not be moved back or for a journal that could not be read.
bool undo(const QString &root, const QString &journal, QList<FileFailure> *failures, QString *error)
{
    return undoLastRun(root, journal, failures, error, {}, {});
}

// SQLite answers with the single row "ok" when it finds no damage. Unlike integrity_check, this
// does not compare the indexes with their tables.
QString quickCheck(const QString &root)
{
    return sql(root, "PRAGMA quick_check");
}

}

// Qt Test calls init() and cleanup() around every test slot, and around each row of a slot that
// has a _data partner. No row may therefore rely on files or members that an earlier row left
// behind.
class tst_MoveWorker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void organizeRunAndUndo();
    void folderTreeFollowsARunAndItsUndo();
    void databaseHeldByAnotherProgram();
    void finishWhenIdentitiesNoLongerMatch();
    void copyOntoAFullFileSystem();
    void renameCycleAndUndo();
    void moveAcrossFileSystems();
    void moveFileCases();
    void journalFullMidRun();
    void journalCannotBeOpened();
    void everyMoveFails();
    void prunesEmptiedFoldersOnly_data();
    void prunesEmptiedFoldersOnly();
    void undoRefusesPathsOutsideTheLibrary_data();
    void undoRefusesPathsOutsideTheLibrary();
    void undoSkipsAVanishedComic();
    void undoAfterFailedDatabaseUpdate();
    void undoOfAFileMovedBackByHand();
    void temporaryNames();
    void swapAcrossFileSystems();
    void cycleThatCannotFinishIsPutBack();
    void undoLeavesSwappedFilesThatChanged();
    void copyThatDiffersKeepsTheOriginal_data();
    void copyThatDiffersKeepsTheOriginal();
    void copyCutOffBeforeTheOriginalWasDeleted_data();
    void copyCutOffBeforeTheOriginalWasDeleted();
    void cycleThroughATemporaryNameFailingMidway();
    void caseOnlyRenameWhereCaseIsIgnored_data();
    void caseOnlyRenameWhereCaseIsIgnored();

private:
    // One level below the temporary folder, which leaves room beside the library for things that
    // must lie outside it, such as lib-other, outside.cbz and the image for the mounted file
    // system.
    QString root() const { return m_dir->path() + "/lib"; }
    // A folder on another file system than the test's own, removed after the test.
    bool makeFolderOnShm()
    {
        // The test's own folder is passed along because the result has to lie on a different file
        // system from it. An empty answer makes this return false, and the callers then fail in
        // QVERIFY instead of skipping.
        const QString folderTemplate = TestSupport::otherFileSystemFolderTemplate(m_dir->path());
        if (folderTemplate.isEmpty())
            return false;
        QTemporaryDir far(folderTemplate);
        // The local object is destroyed when this function returns and would take the folder with
        // it. With automatic removal off the folder stays, and cleanup() deletes it through m_shm.
        far.setAutoRemove(false);
        m_shm = far.path();
        return far.isValid();
    }
    // A folder on a file system that ignores letter case, mounted from an image; empty when none
    // can be mounted here.
    QString mountCaseInsensitiveFolder()
    {
        const QString image = m_dir->path() + "/case.img";
        const QString mount = m_dir->path() + "/case";
        if (!QDir().mkpath(mount))
            return {};
        QFile file(image);
        // 32 << 20 is 33554432 bytes, or 32 MiB. Only the length is set here; the mkfs programs
        // below write the file system into it.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(32 << 20))
            return {};
        file.close();
        // vfat comes first because it ignores letter case without further setup. If the program is
        // missing, or formatting or mounting fails, control falls through to ext4 on the same
        // image.
        if (TestSupport::haveProgram("mkfs.vfat") && TestSupport::run("mkfs.vfat", { image }) == 0
            && TestSupport::run("mount", { "-t", "vfat", "-o", "loop", image, mount }) == 0) {
            m_mount = mount;
            return mount;
        }
        if (TestSupport::run("mkfs.ext4", { "-q", "-F", "-O", "casefold", image }) == 0
            && TestSupport::run("mount", { "-o", "loop", image, mount }) == 0) {
            // Noted before the folder flag is tried. If chattr then fails, the function returns an
            // empty path and the test skips, but cleanup() still has a mount to release.
            m_mount = mount;
            // ext4 ignores letter case only inside folders that carry the +F flag, and the flag
            // can be set only on an empty folder. So lib is created and marked here, before any
            // library is written into it.
            if (QDir().mkpath(mount + "/lib") && TestSupport::run("chattr", { "+F", mount + "/lib" }) == 0)
                return mount;
        }
        return {};
    }
    // Assigning a new folder in init() deletes the previous test's folder. Mounts and immutable
    // files inside the old one must be released before that, which is what cleanup() does.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Mount point to release after the test, empty when nothing is mounted. A test that sets it
    // before mounting has to clear it again if the mount fails, or cleanup() would try to unmount
    // a plain folder.
    QString m_mount;
    QString m_shm;
    // The file that carries the immutable flag, if there is one. While the flag is set not even
    // root can delete the file, so the temporary folder could not be removed.
    QString m_immutable;
};

void tst_MoveWorker::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(root()));
}

// Qt Test runs this after failed and skipped tests too, so each step works from a member that is
// empty when there is nothing to undo, and empties it again for the next test.
void tst_MoveWorker::cleanup()
{
    if (!m_immutable.isEmpty())
        TestSupport::run("chattr", { "-i", m_immutable });
    m_immutable.clear();
    if (!m_mount.isEmpty())
        TestSupport::run("umount", { m_mount });
    m_mount.clear();
    // The check for an empty path matters: QDir with an empty path stands for the current working
    // folder, and removeRecursively() would then delete that.
    if (!m_shm.isEmpty())
        QDir(m_shm).removeRecursively();
    m_shm.clear();
}

// The full round trip: new, reused, emptied and kept folders in one run, checked on disk, in the
// database and in the journal, followed by an undo that has to restore every id and path.
void tst_MoveWorker::organizeRunAndUndo()
{
    // An existing folder of the pattern's publisher: the run reuses it, the undo leaves it on disk.
    QVERIFY(QDir().mkpath(root() + "/in/Marvel"));
    // The resulting paths show what the values mean: the first is the series, the second the
    // number and the fourth the publisher. So a.cbz goes to DC/Batman/Batman #001.cbz, and e.cbz,
    // where all are empty, to Unknown Publisher/Unknown Series/Unknown Series.cbz.
    QVERIFY(makeLibrary(root(), {
                                    { "/in/a.cbz", { "Batman", "1", "", "DC" } },
                                    { "/in/b.cbz", { "Batman", "2", "", "DC" } },
                                    { "/in/Old/Sub/c.cbz", { "X-Men", "1", "", "Marvel" } },
                                    { "/in/keep/d.cbz", { "Hellboy", "", "", "" } },
                                    { "/in/keep/e.cbz", { "", "", "", "" } },
                                }));
    // Hidden files keep their folder: "keep" stays although its comics leave.
    QVERIFY(touch(root() + "/in/keep/.hidden"));
    // Both snapshots include ids and parents, so the comparison after the undo also catches rows
    // that were deleted and inserted again under a new id with the right path.
    const QStringList foldersBefore = folderRows(root());
    const QString comicsBefore = sql(root(), "SELECT id, path, parentId, fileName, comicInfoId FROM comic ORDER BY id");
    const QString base = root() + "/in";
    const QList<FileMove> moves = planMoves(root(), base, OrganizeIntoFolders, kOrganize);
    QCOMPARE(moves.size(), 5);

    const RunResult result = run(root(), base, moves, true);
    QVERIFY(result.failures.isEmpty());
    QVERIFY(result.writeError.isEmpty());
    QVERIFY2(result.databaseUpdated, qPrintable(result.databaseError));
    QCOMPARE(result.done.size(), 5);
    QCOMPARE(result.updatingSignals, 1);
    QCOMPARE(result.progressSignals, 5);
    // The order is part of the check: a folder can be removed only once it is empty, so Sub has to
    // go before Old. The folder keep is absent because of its hidden file.
    QCOMPARE(result.removed, QStringList({ base + "/Old/Sub", base + "/Old" }));
    QCOMPARE(filesOnDisk(root()), QStringList({ "/in/DC/Batman/Batman #001.cbz", "/in/DC/Batman/Batman #002.cbz",
                                      "/in/Marvel/X-Men/X-Men #001.cbz", "/in/Unknown Publisher/Hellboy/Hellboy.cbz",
                                      "/in/Unknown Publisher/Unknown Series/Unknown Series.cbz", "/in/keep/.hidden" }));
    QVERIFY(!QFileInfo::exists(base + "/Old"));
    QVERIFY(QFileInfo::exists(base + "/keep"));
    // The database follows: rows name the files, new folders have rows, the emptied ones lost theirs.
    QString why;
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
    QCOMPARE(sql(root(), "SELECT count(*) FROM folder WHERE path IN ('/in/Old', '/in/Old/Sub')"), QString("0"));
    // The inner comparison yields 1 in SQLite when the new Batman folder hangs under the new DC
    // folder. A wrong parent gives 0, and a missing parent row gives NULL.
    QCOMPARE(sql(root(), "SELECT parentId = (SELECT id FROM folder WHERE path = '/in/DC') FROM folder WHERE path = '/in/DC/Batman'"),
        QString("1"));
    QCOMPARE(quickCheck(root()), QString("ok"));
    // The journal holds the database's folder changes after a second footer.
    Journal journal;
    QVERIFY(readJournal(root(), result.journal, &journal));
    QVERIFY(journal.complete);
    QCOMPARE(journal.removedFolders.size(), 2);
    // DC, DC/Batman, Marvel (on disk, but without a row: the scanner leaves out empty folders),
    // Marvel/X-Men, Unknown Publisher and its two.
    QCOMPARE(journal.createdFolders.size(), 7);
    QCOMPARE(sql(root(), "SELECT id FROM folder WHERE path = '/in/Marvel'").toULongLong(), journal.createdFolders.first()); // parents first
    QCOMPARE(QString::fromUtf8(readAll(result.journal)).count("\"type\":\"footer\""), 2);
    QCOMPARE(journal.moves.size(), 5);

    QList<FileFailure> failures;
    QString error;
    QVERIFY2(undo(root(), result.journal, &failures, &error), qPrintable(error));
    QVERIFY(failures.isEmpty());
    QCOMPARE(filesOnDisk(root()), QStringList({ "/in/Old/Sub/c.cbz", "/in/a.cbz", "/in/b.cbz", "/in/keep/.hidden",
                                      "/in/keep/d.cbz", "/in/keep/e.cbz" }));
    QVERIFY(QFileInfo::exists(base + "/Marvel")); // it was there before the run
    QVERIFY(!QFileInfo::exists(base + "/DC"));
    QCOMPARE(folderRows(root()), foldersBefore); // the same ids, paths and parents
    QCOMPARE(sql(root(), "SELECT id, path, parentId, fileName, comicInfoId FROM comic ORDER BY id"), comicsBefore);
    QVERIFY(!QFile::exists(result.journal));
    QCOMPARE(quickCheck(root()), QString("ok"));
}

void tst_MoveWorker::folderTreeFollowsARunAndItsUndo()
{
    // The folder tree as the window reloads it after a run and after its undo: every folder's
    // count of children and first cover are the database's, which match the folders' contents.
    QVERIFY(makeLibrary(root(), { { "/in/a.cbz", { "Batman", "1", "", "DC" } }, { "/in/b.cbz", { "Batman", "2", "", "DC" } },
                                    { "/in/Old/c.cbz", { "Robin", "1", "", "DC" } }, { "/in/keep/d.cbz", { "Hellboy", "", "", "" } } }));
    FolderModel model;
    model.loadLibrary(libraryDataFolderPath(root()));
    // Appends each difference to why and returns whether why is still empty. It does not clear the
    // string first, so callers must pass an empty one; the three calls below can share it because
    // each must succeed before the next is reached.
    auto treeMatchesDatabase = [&](QString *why) {
        QStringList seen;
        // A lambda held in auto cannot name itself in its own body. Going through std::function
        // lets walk descend into the children of each folder.
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                const QString path = FolderModel::folderPathForIndex(index);
                // In SQLite, joining any text with NULL gives NULL. Without ifnull a folder that
                // has no cover would lose its count as well, instead of reading as "0|".
                const QString stored = sql(root(), QString("SELECT numChildren || '|' || ifnull(firstChildHash, '') FROM folder "
                                                           "WHERE path = %1").arg(quoted(path)));
                const QString hash = stored.section('|', 1);
                const QString cover = index.data(FolderModel::CoverPathRole).toString();
                // The model offers a cover path while the database holds a hash. If the path
                // contains the hash, the hash is put in its place: a stored "2|abc" and a path
                // containing abc both read "2|abc". Otherwise the whole path stays in the text and
                // shows up in the message. With no stored hash, the cover must be empty to match.
                const QString shown = index.data(FolderModel::NumChildrenRole).toString() + '|'
                    + (!hash.isEmpty() && cover.contains(hash) ? hash : cover);
                if (stored != shown)
                    *why += path + ": tree " + shown + ", database " + stored + "; ";
                seen << path;
                walk(index);
            }
        };
        // Starts at the invisible root and fills seen. The queries that follow select only folders
        // that break a rule, so a sound database adds nothing to why. The row with id 1 is left
        // out both as a folder and as a child.
        walk({});
        // The database's counts are the folders' contents.
        *why += sql(root(), "SELECT group_concat(path, ', ') FROM folder f WHERE id <> 1 AND numChildren <> "
                            "(SELECT count(*) FROM comic WHERE parentId = f.id) + (SELECT count(*) FROM folder c WHERE c.parentId = f.id AND c.id <> 1)");
        *why += sql(root(), "SELECT group_concat(path, ', ') FROM folder f WHERE id <> 1 AND ifnull(firstChildHash, '') = '' "
                            "AND numChildren > 0");
        // Both lists are sorted the same way before they are compared, since the tree's order and
        // SQLite's ORDER BY need not agree with QStringList's. The comparison then finds folders
        // that only the tree or only the table has.
        seen.sort();
        QStringList rows = sql(root(), "SELECT path FROM folder WHERE id <> 1 ORDER BY path").split('\n', Qt::SkipEmptyParts);
        rows.sort();
        if (seen != rows)
            *why += "tree " + seen.join(',') + " rows " + rows.join(',');
        return why->isEmpty();
    };
    QString why;
    QVERIFY2(treeMatchesDatabase(&why), qPrintable(why));
    const QString base = root() + "/in";
    const RunResult result = run(root(), base, planMoves(root(), base, OrganizeIntoFolders, kOrganize), true);
    QVERIFY(result.failures.isEmpty());
    QVERIFY(result.databaseUpdated);
    // The model was loaded before the run, so it has to read the database again before the tree
    // can be compared with the new rows. The same holds after the undo.
    model.reloadFromDatabase();
    QVERIFY2(treeMatchesDatabase(&why), qPrintable(why));
    QList<FileFailure> failures;
    QString error;
    QVERIFY2(undo(root(), result.journal, &failures, &error), qPrintable(error));
    model.reloadFromDatabase();
    QVERIFY2(treeMatchesDatabase(&why), qPrintable(why));
}

void tst_MoveWorker::databaseHeldByAnotherProgram()
{
    // A real sqlite3 holds a write transaction on the library database for the whole run: the
    // files move, the database cannot follow, and the run is offered to be finished at the next
    // opening, which settles it once the other program let go.
    QVERIFY(makeLibrary(root(), { { "/in/a.cbz", { "Batman", "1", "", "DC" } }, { "/in/b.cbz", { "Robin", "1", "", "DC" } } }));
    const QString rowsBefore = sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id");
    // A separate process is used so that the lock belongs to another program's connection, just as
    // it would outside the test.
    QProcess holder;
    holder.start("sqlite3", { libraryDatabaseFilePath(root()) });
    QVERIFY(holder.waitForStarted());
    // BEGIN IMMEDIATE takes the write lock at once, not at the first change. The SELECT comes
    // last, so when its line arrives through the pipe the lock is known to be held, and the run
    // cannot start too early.
    holder.write("BEGIN IMMEDIATE;\nUPDATE comic SET path = path;\nSELECT 'held';\n");
    while (!holder.canReadLine())
        QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    const QString base = root() + "/in";
    const RunResult result = run(root(), base, planMoves(root(), base, OrganizeIntoFolders, kOrganize), true);
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(result.done.size(), 2);
    QVERIFY(!result.databaseUpdated);
    QVERIFY(!result.databaseError.isEmpty());
    QVERIFY(QFile::exists(base + "/DC/Batman/Batman #001.cbz"));
    // While it is held, the database is unchanged and the run cannot be settled yet.
    const InterruptedRun interrupted = findInterruptedRun(root());
    // The files have moved but the rows have not, so the run counts as interrupted and is found
    // through its own journal, with both comics still waiting for their rows.
    QCOMPARE(interrupted.journalPath, result.journal);
    QCOMPARE(interrupted.comicCount, 2);
    QList<FileFailure> failures;
    QString error;
    // The refused attempt must leave the journal in place, because the second attempt further down
    // needs it. The check after it confirms that the run is still on offer.
    QVERIFY(!finishInterruptedRun(root(), result.journal, &failures, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(findInterruptedRun(root()).isValid());

    // The rollback throws away the holder's own update. The rows compared next therefore show
    // whether the run or the refused attempt changed anything.
    holder.write("ROLLBACK;\n.quit\n");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id"), rowsBefore);
    // Starts the second attempt with an empty list, so that entries from the refused one cannot be
    // mistaken for new failures.
    failures.clear();
    QVERIFY2(finishInterruptedRun(root(), result.journal, &failures, &error), qPrintable(error));
    QVERIFY(failures.isEmpty());
    QString why;
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
    QCOMPARE(sql(root(), "SELECT path FROM comic ORDER BY path"), QString("/in/DC/Batman/Batman #001.cbz\n/in/DC/Robin/Robin #001.cbz"));
    QVERIFY(!findInterruptedRun(root()).isValid());
    QCOMPARE(quickCheck(root()), QString("ok"));
}

void tst_MoveWorker::finishWhenIdentitiesNoLongerMatch()
{
    // The file system was mounted again under another device number: the recorded identities
    // match no file, and the run is finished from what exists where.
    QVERIFY(makeLibrary(root(), { { "/in/a.cbz", { "Batman", "1", "", "DC" } }, { "/in/b.cbz", { "Robin", "1", "", "DC" } } }));
    const QString base = root() + "/in";
    // No database callback, so the run stays open for finishInterruptedRun() with its files
    // already at their new places.
    const RunResult result = run(root(), base, planMoves(root(), base, OrganizeIntoFolders, kOrganize), true, false);
    QCOMPARE(result.done.size(), 2);
    QString journalText = QString::fromUtf8(readAll(result.journal));
    // Only the digits in the "file" values change, and they become 7 in every record. Paths, comic
    // ids and footers stay as written, so the journal remains readable and the paths are what is
    // left to go by.
    journalText.replace(QRegularExpression("\"file\":\"[0-9]+\""), "\"file\":\"7\"");
    QVERIFY(touch(result.journal, journalText.toUtf8()));
    QVERIFY(findInterruptedRun(root()).isValid());
    QList<FileFailure> failures;
    QString error;
    QVERIFY2(finishInterruptedRun(root(), result.journal, &failures, &error), qPrintable(error));
    QVERIFY(failures.isEmpty());
    QString why;
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
    QCOMPARE(sql(root(), "SELECT path FROM comic ORDER BY path"), QString("/in/DC/Batman/Batman #001.cbz\n/in/DC/Robin/Robin #001.cbz"));
}

void tst_MoveWorker::copyOntoAFullFileSystem()
{
    // A folder of the library is a tiny file system with no room for the comic: the copy fails,
    // its partial file goes, the original stays with its row, and nothing is left to settle.
    QVERIFY(makeLibrary(root(), { { "/in/a.cbz", { "Far", "1", "", "" } } }));
    QVERIFY(touch(root() + "/in/a.cbz", QByteArray(256 << 10, 'x')));
    m_mount = root() + "/Far";
    QVERIFY(QDir().mkpath(m_mount));
    // 64 KiB of space for a comic of 256 << 10 = 262144 bytes, so the copy cannot fit whatever the
    // file system keeps for itself. m_mount was set just before and is cleared on failure, as
    // nothing is mounted then.
    if (TestSupport::run("mount", { "-t", "tmpfs", "-o", "size=64k", "tmpfs", m_mount }) != 0) {
        m_mount.clear();
        QSKIP("cannot mount a small file system here");
    }
    const QString rowsBefore = sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id");
    const RunResult result = run(root(), root(), planMoves(root(), root(), OrganizeIntoFolders, "{series}/{number:00}"), true);
    QCOMPARE(result.failures.size(), 1);
    QVERIFY(result.done.isEmpty());
    QCOMPARE(readAll(root() + "/in/a.cbz"), QByteArray(256 << 10, 'x'));
    // Hidden entries are listed as well, so a partial copy left under a dotted name would also be
    // found.
    QVERIFY(QDir(m_mount).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id"), rowsBefore);
    QVERIFY(!findInterruptedRun(root()).isValid());
}

void tst_MoveWorker::renameCycleAndUndo()
{
    QVERIFY(makeLibrary(root(), {
                                    { "/S/A.cbz", { "B", "", "", "" } },
                                    { "/S/B.cbz", { "C", "", "", "" } },
                                    { "/S/C.cbz", { "A", "", "", "" } },
                                    { "/S/batman.cbz", { "Batman", "", "", "" } },
                                    { "/S/D.cbz", { "E", "", "", "" } },
                                    { "/S/E.cbz", { "D", "", "", "" } },
                                }));
    // The run mostly trades names among the same files, so a list of names could look right with
    // the contents mixed up. The saved bytes show which file ended up where.
    const QByteArray d = readAll(root() + "/S/D.cbz");
    const QByteArray e = readAll(root() + "/S/E.cbz");
    const QByteArray a = readAll(root() + "/S/A.cbz");
    const QByteArray b = readAll(root() + "/S/B.cbz");
    const QByteArray c = readAll(root() + "/S/C.cbz");
    const QString comicsBefore = sql(root(), "SELECT id, path, parentId, fileName FROM comic ORDER BY id");
    // With this pattern each file takes its series as its name. That gives a cycle of three (A to
    // B, B to C, C to A), a swap of D and E, and batman.cbz, which changes only its letter case.
    const QList<FileMove> moves = planMoves(root(), root(), RenameInPlace, "{series}");
    QCOMPARE(moves.size(), 6);
    const RunResult result = run(root(), root(), moves, false);
    QVERIFY(result.failures.isEmpty());
    QVERIFY(result.databaseUpdated);
    QCOMPARE(readAll(root() + "/S/B.cbz"), a);
    QCOMPARE(readAll(root() + "/S/C.cbz"), b);
    QCOMPARE(readAll(root() + "/S/A.cbz"), c);
    QVERIFY(QFile::exists(root() + "/S/Batman.cbz"));
    QVERIFY(!QFile::exists(root() + "/S/batman.cbz"));
    QCOMPARE(readAll(root() + "/S/E.cbz"), d);
    QCOMPARE(readAll(root() + "/S/D.cbz"), e);
    // Only Batman.cbz is new in this list. It also shows that no temporary name was left behind by
    // the cycle, the swap or the change of letter case.
    QCOMPARE(filesOnDisk(root()), QStringList({ "/S/A.cbz", "/S/B.cbz", "/S/Batman.cbz", "/S/C.cbz", "/S/D.cbz", "/S/E.cbz" }));
    QString why;
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));

    QList<FileFailure> failures;
    QString error;
    QVERIFY2(undo(root(), result.journal, &failures, &error), qPrintable(error));
    QCOMPARE(readAll(root() + "/S/A.cbz"), a);
    QCOMPARE(readAll(root() + "/S/B.cbz"), b);
    QCOMPARE(readAll(root() + "/S/C.cbz"), c);
    QCOMPARE(sql(root(), "SELECT id, path, parentId, fileName FROM comic ORDER BY id"), comicsBefore);
    QCOMPARE(readAll(root() + "/S/D.cbz"), d);
    QCOMPARE(readAll(root() + "/S/E.cbz"), e);
    QCOMPARE(filesOnDisk(root()), QStringList({ "/S/A.cbz", "/S/B.cbz", "/S/C.cbz", "/S/D.cbz", "/S/E.cbz", "/S/batman.cbz" }));
}

void tst_MoveWorker::moveAcrossFileSystems()
{
    // A folder of the library lives on another file system: the files are copied, compared and
    // their originals deleted.
    QVERIFY(makeFolderOnShm());
    QVERIFY(makeLibrary(root(), { { "/in/a.cbz", { "Far", "1", "", "" } }, { "/in/b.cbz", { "Far", "2", "", "" } } }));
    // The link makes the other file system appear as the folder Far of the library. The pattern's
    // first part is the series, here also "Far", so the planned target /Far/01.cbz leads through
    // the link.
    QVERIFY(QFile::link(m_shm, root() + "/Far"));
    const QByteArray a = readAll(root() + "/in/a.cbz");
    const QList<FileMove> moves = planMoves(root(), root(), OrganizeIntoFolders, "{series}/{number:00}");
    const RunResult result = run(root(), root(), moves, true);
    QVERIFY(result.failures.isEmpty());
    QVERIFY(result.databaseUpdated);
    QCOMPARE(readAll(m_shm + "/01.cbz"), a);
    QVERIFY(!QFile::exists(root() + "/in/a.cbz"));
    QCOMPARE(QDir(m_shm).entryList(QDir::Files | QDir::Hidden), QStringList({ "01.cbz", "02.cbz" }));
    QString why;
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));

    QList<FileFailure> failures;
    QString error;
    QVERIFY2(undo(root(), result.journal, &failures, &error), qPrintable(error));
    QCOMPARE(readAll(root() + "/in/a.cbz"), a);
    QVERIFY(QDir(m_shm).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
}

// Calls moveFile() directly, without a worker, journal or database, to pin down what a single move
// does with taken names, missing sources and other file systems. The steps build on one another:
// two.cbz has to survive every refused move up to the end.
void tst_MoveWorker::moveFileCases()
{
    const QString dir = m_dir->path();
    QString error;
    QVERIFY(touch(dir + "/same.cbz", "x"));
    // Source and target are the same path. This counts as a success and must not run into the rule
    // that an existing target is refused.
    QVERIFY(moveFile(dir + "/same.cbz", dir + "/same.cbz", &error));

    // A rename never replaces a file.
    QVERIFY(touch(dir + "/one.cbz", "one"));
    QVERIFY(touch(dir + "/two.cbz", "two"));
    QVERIFY(!moveFile(dir + "/one.cbz", dir + "/two.cbz", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(dir + "/two.cbz"), QByteArray("two"));
    QCOMPARE(readAll(dir + "/one.cbz"), QByteArray("one"));

    // Only the letter case differs: through a temporary name and back.
    QVERIFY(moveFile(dir + "/one.cbz", dir + "/ONE.cbz", &error));
    QCOMPARE(readAll(dir + "/ONE.cbz"), QByteArray("one"));
    QVERIFY(!QFile::exists(dir + "/one.cbz"));
    QVERIFY(!QFile::exists(dir + "/one.cbz.zimbrel-organize"));
    // Where letter case matters, a file spelled the other way is another file: never replaced.
    QVERIFY(touch(dir + "/TWO.cbz", "TWO"));
    QVERIFY(!moveFile(dir + "/two.cbz", dir + "/TWO.cbz", &error));
    // The reason is the system's own text for an existing file in the current locale, so the
    // expected text is built from EEXIST and not written out.
    QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EEXIST)));
    QCOMPARE(readAll(dir + "/two.cbz"), QByteArray("two"));
    QCOMPARE(readAll(dir + "/TWO.cbz"), QByteArray("TWO"));
    QVERIFY(!QFile::exists(dir + "/two.cbz.zimbrel-organize"));
    QVERIFY(QFile::remove(dir + "/TWO.cbz"));

    // A missing source fails with the copy's reason too, and leaves nothing behind.
    QVERIFY(!moveFile(dir + "/absent.cbz", dir + "/there.cbz", &error));
    QVERIFY(!QFile::exists(dir + "/there.cbz"));

    // Across file systems into an existing name: refused, both files kept.
    QVERIFY(makeFolderOnShm());
    QVERIFY(touch(m_shm + "/two.cbz", "other"));
    QVERIFY(!moveFile(dir + "/two.cbz", m_shm + "/two.cbz", &error));
    QCOMPARE(readAll(m_shm + "/two.cbz"), QByteArray("other"));
    QCOMPARE(readAll(dir + "/two.cbz"), QByteArray("two"));
    // 3 << 20 is 3145728 bytes. Byte i is i * 7 cut to eight bits, so the values run 0, 7, 14 and
    // so on; a copy that was short, left as zeros or shifted by one byte would not compare equal.
    QByteArray big(3 << 20, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    QVERIFY(touch(dir + "/big.cbz", big));
    QVERIFY2(moveFile(dir + "/big.cbz", m_shm + "/big.cbz", &error), qPrintable(error));
    QCOMPARE(readAll(m_shm + "/big.cbz"), big);
    QVERIFY(!QFile::exists(dir + "/big.cbz"));
    QCOMPARE(QDir(m_shm).entryList(QDir::Files | QDir::Hidden), QStringList({ "big.cbz", "two.cbz" }));

    // Takes the first free name: the plain suffix, then -1, then -2. The file made next blocks the
    // first name and the folder blocks the second, which shows that folders count as taken too.
    QCOMPARE(temporaryPathFor(dir + "/t"), dir + "/t.zimbrel-organize");
    QVERIFY(touch(dir + "/t.zimbrel-organize"));
    QVERIFY(QDir().mkpath(dir + "/t.zimbrel-organize-1"));
    QCOMPARE(temporaryPathFor(dir + "/t"), dir + "/t.zimbrel-organize-2");
}

// The main rule under test is that a file may leave its place only if its move is in the journal.
// When the journal has no more room the run has to stop moving, and the shortened journal must
// still be enough for a complete undo.
void tst_MoveWorker::journalFullMidRun()
{
    QList<QPair<QString, Metadata>> comics;
    // Gives c01.cbz to c60.cbz, with the numbers 1 to 60 as metadata. Sixty records are meant to
    // be more than the space left for the journal can hold.
    for (int i = 1; i <= 60; ++i)
        comics.append({ QString("/in/c%1.cbz").arg(i, 2, 10, QLatin1Char('0')), { "Series", QString::number(i), "", "" } });
    QVERIFY(makeLibrary(root(), comics));
    const QStringList filesBefore = filesOnDisk(root());
    // The journal folder is a tiny file system, nearly full: the journal runs out of room mid-run.
    m_mount = journalFolderPath(root());
    QVERIFY(QDir().mkpath(m_mount));
    if (TestSupport::run("mount", { "-t", "tmpfs", "-o", "size=64k", "tmpfs", m_mount }) != 0) {
        m_mount.clear();
        QSKIP("cannot mount a small file system here");
    }
    {
        QFile filler(m_mount + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        // 60 * 1024 = 61440 of the 65536 bytes are taken, which leaves 4096. That is enough to
        // open the journal and record some moves, but not all sixty.
        filler.write(QByteArray(60 * 1024, 'f'));
        filler.close();
    }
    const QList<FileMove> moves = planMoves(root(), root() + "/in", OrganizeIntoFolders, "{series}/{series} #{number:000}");
    QCOMPARE(moves.size(), 60);
    const RunResult result = run(root(), root() + "/in", moves, true);
    QVERIFY(result.openError.isEmpty());
    QVERIFY(!result.writeError.isEmpty());
    QVERIFY(result.done.size() > 0);
    // Together with the line above, this requires a stop in the middle. With 0 or 60 moves done,
    // the checks below would prove nothing about running out of room.
    QVERIFY(result.done.size() < 60);

    // Every file that left its place is in the journal; the others never moved.
    Journal journal;
    QVERIFY(readJournal(root(), result.journal, &journal));
    QSet<quint64> recorded;
    for (const FileMove &m : std::as_const(journal.moves))
        recorded.insert(m.comicId);
    int moved = 0;
    for (const FileMove &m : moves) {
        const bool atOld = QFile::exists(m.from);
        const bool atNew = QFile::exists(m.to);
        // The two flags must differ: a file at both places would be a leftover copy, and one at
        // neither would be lost.
        QVERIFY2(atOld != atNew, qPrintable(m.from));
        if (atNew) {
            ++moved;
            // Checked in one direction only: each file that moved needs a record. A record whose
            // file did not move would pass here.
            QVERIFY2(recorded.contains(m.comicId), qPrintable(m.to));
        }
    }
    QCOMPARE(moved, int(result.done.size()));
    QVERIFY(!journal.complete);
    // The database followed the moves that were made.
    QVERIFY(result.databaseUpdated);
    QString why;
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));

    QList<FileFailure> failures;
    QString error;
    // The journal is incomplete, yet it must undo everything: all sixty files return to their
    // places, and the Series folder made for them goes.
    QVERIFY2(undo(root(), result.journal, &failures, &error), qPrintable(error));
    QCOMPARE(filesOnDisk(root()), filesBefore);
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
    QVERIFY(!QFileInfo::exists(root() + "/in/Series"));
}

// The journal has to be open before anything on disk changes. If it cannot be opened, no file
// moves, no target folder is made and the database callback is not called.
void tst_MoveWorker::journalCannotBeOpened()
{
    QVERIFY(touch(root() + "/a.cbz"));
    QVERIFY(QDir().mkpath(libraryDataFolderPath(root())));
    // A plain file stands where the journal folder belongs, so the folder cannot be created and
    // opening the journal fails.
    QVERIFY(touch(journalFolderPath(root()), "in the way"));
    bool called = false;
    MoveWorker worker;
    worker.libraryPath = root();
    worker.basePath = root();
    worker.moves = { { 1, root() + "/a.cbz", root() + "/New/b.cbz" } };
    worker.databaseUpdater = [&called](const QList<FileMove> &, const QList<QString> &, const QString &, QString *) {
        called = true;
        return true;
    };
    QSignalSpy finished(&worker, &MoveWorker::finished);
    // Called directly, so process() runs on this thread and has emitted finished by the time it
    // returns. The spy can be checked at once without an event loop.
    worker.process();
    QCOMPARE(finished.size(), 1);
    QVERIFY(!worker.journalOpenError.isEmpty());
    QVERIFY(worker.journalPath.isEmpty());
    QVERIFY(QFile::exists(root() + "/a.cbz"));
    QVERIFY(!QFileInfo::exists(root() + "/New"));
    QVERIFY(!called);
    // With no file moved the rows already match the disk, so this reads true although the callback
    // was not called. A caller that sees false can take it that the database is behind.
    QVERIFY(worker.databaseUpdated);
}

void tst_MoveWorker::everyMoveFails()
{
    bool called = false;
    MoveWorker worker;
    worker.libraryPath = root();
    worker.basePath = root();
    // Neither source exists. The targets would need the folders A and A/B, so the test also covers
    // folders that were created for moves that then fail.
    worker.moves = { { 1, root() + "/gone1.cbz", root() + "/A/B/x.cbz" }, { 2, root() + "/gone2.cbz", root() + "/A/y.cbz" } };
    worker.databaseUpdater = [&called](const QList<FileMove> &, const QList<QString> &, const QString &, QString *) {
        called = true;
        return true;
    };
    worker.process();
    QCOMPARE(worker.failures.size(), 2);
    QCOMPARE(worker.failures.first().path, root() + "/gone1.cbz");
    QVERIFY(worker.doneMoves.isEmpty());
    QVERIFY(!called);
    QVERIFY(!QFileInfo::exists(root() + "/A")); // created for the moves, removed again
    // The journal takes back the moves that failed.
    Journal journal;
    QVERIFY(readJournal(root(), worker.journalPath, &journal));
    QVERIFY(journal.moves.isEmpty());
    // A run in which every move fails still ends in the regular way: its journal is closed and
    // complete, but holds no moves.
    QVERIFY(journal.complete);
}

void tst_MoveWorker::prunesEmptiedFoldersOnly_data()
{
    QTest::addColumn<QStringList>("extra"); // files left beside the moved comic
    QTest::addColumn<QStringList>("removed");
    // Each row lists what else lies in the folders and which folders may then go, deepest first.
    // The order counts, because the test compares the lists as they are.
    QTest::addRow("chain removed bottom-up") << QStringList() << QStringList { "/Base/Old/Sub", "/Base/Old" };
    QTest::addRow("hidden file keeps both") << QStringList { "/Base/Old/Sub/.keep" } << QStringList();
    QTest::addRow("sibling keeps the parent") << QStringList { "/Base/Old/other.txt" } << QStringList { "/Base/Old/Sub" };
}

// The comic moves up from Base/Old/Sub to Base, so Sub and then Old may become empty. The extra
// files decide how far up the removal gets before a folder still has contents.
void tst_MoveWorker::prunesEmptiedFoldersOnly()
{
    QFETCH(QStringList, extra);
    QFETCH(QStringList, removed);
    QVERIFY(touch(root() + "/Base/Old/Sub/c.cbz"));
    for (const QString &path : extra)
        QVERIFY(touch(root() + path));
    MoveWorker worker;
    worker.libraryPath = root();
    worker.basePath = root() + "/Base";
    worker.moves = { { 1, root() + "/Base/Old/Sub/c.cbz", root() + "/Base/c.cbz" } };
    worker.pruneEmptiedFolders = true;
    // No databaseUpdater is set and there is no library database here; the move and the removal of
    // folders have to work without either.
    worker.process();
    QStringList expected;
    for (const QString &path : removed)
        expected.append(root() + path);
    QCOMPARE(worker.removedFolders, expected);
    QVERIFY(QFileInfo::exists(root() + "/Base"));
    // The base itself is never removed, even when it is left empty.
    QCOMPARE(removeEmptiedFolders({ root() + "/Base" }, root() + "/Base"), QStringList());
    QCOMPARE(removeEmptiedFolders({ root() + "/Base/Old/Sub" }, root() + "/Base/Old/Sub"), QStringList());
}

void tst_MoveWorker::undoRefusesPathsOutsideTheLibrary_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Paths in the journal are relative to the library root, so "/../outside.cbz" resolves to a
    // file beside lib. The rows put such a path in from or in to, since the undo touches both
    // places.
    QTest::addRow("back to outside") << "move" << "/../outside.cbz" << "/in.cbz";
    QTest::addRow("from outside") << "move" << "/in.cbz" << "/../../etc/x.cbz";
    // The root ends in "/lib" and this path resolves to "/lib-other/x.cbz" next to it. A
    // comparison of the leading text alone would accept it, because "/lib-other" begins with
    // "/lib"; the check has to respect the boundary of the folder name.
    QTest::addRow("a sibling folder sharing the prefix") << "move" << "/../lib-other/x.cbz" << "/in.cbz";
    QTest::addRow("swap with a file outside") << "exchange" << "/in.cbz" << "/../outside.cbz";
    QTest::addRow("swap from outside") << "exchange" << "/../lib-other/x.cbz" << "/in.cbz";
}

void tst_MoveWorker::undoRefusesPathsOutsideTheLibrary()
{
    QFETCH(QString, type);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QVERIFY(touch(root() + "/in.cbz", "in"));
    QVERIFY(QDir().mkpath(m_dir->path() + "/lib-other"));
    // Files outside for a swap to trade with; a move back must not create them.
    const bool exchange = type == "exchange";
    if (exchange) {
        QVERIFY(touch(m_dir->path() + "/outside.cbz", "outside"));
        QVERIFY(touch(m_dir->path() + "/lib-other/x.cbz", "other"));
    }
    // The journal is written by hand, since the paths under test are not ones a planned run would
    // produce. It has a valid footer, so it is the paths that must cause the refusal and not a
    // damaged journal.
    JournalWriter writer(root());
    QVERIFY(writer.open(root()));
    // A swap record names the files as they stand now, as if the swap had been made.
    const QString identityFrom = QString::number(fileIdentity(QDir::cleanPath(root() + to)));
    // The two are crossed on purpose: after a swap, the file that came from "from" stands at "to".
    // So fromFile is read at "to" and toFile at "from". With identities that did not fit, the undo
    // could leave the files alone for that reason, and the path check would go untested.
    const QString identityTo = QString::number(fileIdentity(QDir::cleanPath(root() + from)));
    QVERIFY(writer.writeRecord({ { "type", type }, { "comicId", 1 }, { "otherComicId", 2 }, { "from", from }, { "to", to },
        { "fromFile", identityFrom }, { "toFile", identityTo } }));
    writer.writeFooter();

    QList<FileFailure> failures;
    QString error;
    QVERIFY(!undo(root(), writer.journalPath, &failures, &error));
    QCOMPARE(error, QString("1 file(s) could not be moved back"));
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().reason.contains("outside the library"), qPrintable(failures.first().reason));
    QCOMPARE(readAll(root() + "/in.cbz"), QByteArray("in"));
    // The helper gives empty bytes for a file that does not exist, which an empty file would give
    // as well. The check of QFile::exists() below tells the two apart.
    QCOMPARE(readAll(m_dir->path() + "/outside.cbz"), exchange ? QByteArray("outside") : QByteArray());
    QCOMPARE(readAll(m_dir->path() + "/lib-other/x.cbz"), exchange ? QByteArray("other") : QByteArray());
    QCOMPARE(QFile::exists(m_dir->path() + "/outside.cbz"), exchange);
    // The journal is kept after a failed undo; only a successful one removes it.
    QVERIFY(QFile::exists(writer.journalPath));
}

void tst_MoveWorker::undoSkipsAVanishedComic()
{
    QVERIFY(makeLibrary(root(), { { "/a.cbz", { "A", "", "", "" } }, { "/b.cbz", { "B", "", "", "" } },
                                    { "/c.cbz", { "C", "", "", "" } } }));
    const QList<FileMove> moves = planMoves(root(), root(), OrganizeIntoFolders, "{series}/{series}");
    const RunResult result = run(root(), root(), moves, true);
    QVERIFY(result.databaseUpdated);
    // The comic of B leaves the library before the undo.
    const QString gone = sql(root(), "SELECT id FROM comic WHERE path = '/B/B.cbz'");
    // Both statements go through one call because changes() counts rows only for its own
    // connection. The answer 1 confirms that exactly one comic was deleted and that the path above
    // was found.
    QCOMPARE(sql(root(), "DELETE FROM comic WHERE id = " + gone + "; SELECT changes();"), QString("1"));

    QList<FileFailure> failures;
    QString error;
    QVERIFY2(undo(root(), result.journal, &failures, &error), qPrintable(error));
    // Every file is back; the two rows that remain follow; the vanished one is reported, not fatal.
    QCOMPARE(filesOnDisk(root()), QStringList({ "/a.cbz", "/b.cbz", "/c.cbz" }));
    QCOMPARE(sql(root(), "SELECT path FROM comic ORDER BY path"), QString("/a.cbz\n/c.cbz"));
    QCOMPARE(failures.size(), 1);
    // The report names the place the file was moved back to, not the one it held after the run.
    QCOMPARE(failures.first().path, root() + "/b.cbz");
    QCOMPARE(sql(root(), "SELECT count(*) FROM folder WHERE path IN ('/A', '/B', '/C')"), QString("0"));
}

void tst_MoveWorker::undoAfterFailedDatabaseUpdate()
{
    QVERIFY(makeLibrary(root(), { { "/a.cbz", { "A", "", "", "" } }, { "/b.cbz", { "B", "", "", "" } } }));
    // The text dump covers all tables, so the comparison after the run would catch a change in any
    // of them, not only in the comic rows.
    const QString dumpBefore = sql(root(), ".dump");
    QList<FileMove> moves = planMoves(root(), root(), OrganizeIntoFolders, "{series}/{series}");
    // Only one of the two moves gets the unknown id. The other one could be applied on its own, so
    // the unchanged dump below shows that a single failure takes back the whole update.
    moves.last().comicId = 9999; // a comic the database does not know
    const RunResult result = run(root(), root(), moves, true);
    QCOMPARE(result.done.size(), 2);
    QVERIFY(!result.databaseUpdated);
    QCOMPARE(result.databaseError, QString("a comic entry could not be updated"));
    QCOMPARE(sql(root(), ".dump"), dumpBefore); // rolled back as a whole

    QList<FileFailure> failures;
    QString error;
    // The unknown comic is reported by the undo; its file is back all the same.
    QVERIFY(undo(root(), result.journal, &failures, &error));
    // Two files moved but only one is reported: the known comic returns without complaint, and
    // only the id 9999 finds no row.
    QCOMPARE(failures.size(), 1);
    QCOMPARE(filesOnDisk(root()), QStringList({ "/a.cbz", "/b.cbz" }));
    QString why;
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
}

void tst_MoveWorker::undoOfAFileMovedBackByHand()
{
    QVERIFY(makeLibrary(root(), { { "/a.cbz", { "A", "", "", "" } }, { "/b.cbz", { "B", "", "", "" } } }));
    const RunResult result = run(root(), root(), planMoves(root(), root(), OrganizeIntoFolders, "{series}/{series}"), true);
    // Puts one file back before the undo starts. The undo must accept that A/A.cbz is gone and
    // a.cbz already in place without reporting it, and still bring back the other file.
    QVERIFY(QFile::rename(root() + "/A/A.cbz", root() + "/a.cbz"));
    QList<FileFailure> failures;
    QString error;
    QVERIFY2(undo(root(), result.journal, &failures, &error), qPrintable(error));
    QVERIFY(failures.isEmpty());
    QCOMPARE(filesOnDisk(root()), QStringList({ "/a.cbz", "/b.cbz" }));
    QString why;
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
    // The journal is gone after a successful undo: the same run cannot be undone twice.
    QVERIFY(!undo(root(), result.journal, &failures, &error));
    QCOMPARE(error, QString("the record of the last organize run could not be read"));
}

void tst_MoveWorker::temporaryNames()
{
    // A file already holds the first temporary name: a cycle that has to park a file (its names
    // meet only when letter case is ignored) parks it under the next one.
    QVERIFY(touch(root() + "/A.cbz", "a"));
    QVERIFY(touch(root() + "/B.cbz", "b"));
    QVERIFY(touch(root() + "/A.cbz.zimbrel-organize", "someone's"));
    // The targets differ from the other file's name only in letter case: A.cbz goes to b.cbz while
    // B.cbz exists, and B.cbz goes to a.cbz. No library was made and the ids are invented, so the
    // run has no database callback.
    const RunResult result = run(root(), root(), { { 1, root() + "/A.cbz", root() + "/b.cbz" }, { 2, root() + "/B.cbz", root() + "/a.cbz" } },
        false, false);
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(readAll(root() + "/A.cbz.zimbrel-organize"), QByteArray("someone's"));
    QVERIFY(!QFile::exists(root() + "/A.cbz.zimbrel-organize-1"));
    Journal journal;
    QVERIFY(readJournal(root(), result.journal, &journal));
    // Two files take three records: A.cbz goes to its temporary name, B.cbz takes its final name,
    // and then the parked file takes its own.
    QCOMPARE(journal.moves.size(), 3);
    QCOMPARE(journal.moves.first().to, QString("/A.cbz.zimbrel-organize-1"));
    QCOMPARE(readAll(root() + "/b.cbz"), QByteArray("a"));
    QCOMPARE(readAll(root() + "/a.cbz"), QByteArray("b"));
}

void tst_MoveWorker::swapAcrossFileSystems()
{
    // Two files trade places between file systems: they cannot be swapped in one step, so the
    // run takes the way through a temporary name and copies.
    QVERIFY(makeFolderOnShm());
    QVERIFY(QDir().mkpath(root() + "/Near"));
    QVERIFY(QFile::link(m_shm, root() + "/Far"));
    QVERIFY(touch(root() + "/Near/x.cbz", "near"));
    QVERIFY(touch(root() + "/Far/x.cbz", "far"));
    // Each file's target is the other's present name. Both ids are made up, as only the files and
    // the journal matter here.
    const RunResult result = run(root(), root(), { { 1, root() + "/Near/x.cbz", root() + "/Far/x.cbz" }, { 2, root() + "/Far/x.cbz", root() + "/Near/x.cbz" } },
        false, false);
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(readAll(m_shm + "/x.cbz"), QByteArray("near"));
    QCOMPARE(readAll(root() + "/Near/x.cbz"), QByteArray("far"));
    // Hidden files are listed on both sides, so neither a temporary name nor a half-made copy
    // could go unnoticed.
    QCOMPARE(QDir(m_shm).entryList(QDir::Files | QDir::Hidden), QStringList({ "x.cbz" }));
    QCOMPARE(QDir(root() + "/Near").entryList(QDir::Files | QDir::Hidden), QStringList({ "x.cbz" }));
    Journal journal;
    QVERIFY(readJournal(root(), result.journal, &journal));
    QVERIFY(journal.exchanges.isEmpty()); // the swap that could not be made is taken back
    // The three steps are: Near/x.cbz parks under a temporary name beside itself, Far/x.cbz is
    // copied to Near, and the parked file is copied to Far.
    QCOMPARE(journal.moves.size(), 3);
    QCOMPARE(journal.moves.first().to, QString("/Near/x.cbz.zimbrel-organize"));
}

void tst_MoveWorker::cycleThatCannotFinishIsPutBack()
{
    // The last file of a cycle cannot be renamed (immutable, even for root): the swap already
    // made is turned back, all three stay where they were and are reported.
    QVERIFY(makeLibrary(root(), { { "/A.cbz", { "B", "", "", "" } }, { "/B.cbz", { "C", "", "", "" } }, { "/C.cbz", { "A", "", "", "" } } }));
    const QString comicsBefore = sql(root(), "SELECT id, path, parentId, fileName FROM comic ORDER BY id");
    QHash<QString, QByteArray> before;
    for (const QString &name : QStringList { "A", "B", "C" })
        before.insert(name, readAll(root() + "/" + name + ".cbz"));
    const QList<FileMove> moves = planMoves(root(), root(), RenameInPlace, "{series}");
    QCOMPARE(moves.size(), 3);
    // Setting the flag needs root rights and a file system that supports it. Where either is
    // missing, the case is skipped.
    if (TestSupport::run("chattr", { "+i", root() + "/C.cbz" }) != 0)
        QSKIP("files cannot be made immutable here");
    // Noted only after the flag was really set, so cleanup() can lift it if one of the checks
    // below ends the test early.
    m_immutable = root() + "/C.cbz";
    const RunResult result = run(root(), root(), moves, false);
    QCOMPARE(result.failures.size(), 3);
    // A cycle succeeds or fails as a whole, so A and B are reported with the error that C.cbz
    // caused, although both could have been renamed by themselves.
    for (const FileFailure &failure : result.failures)
        QCOMPARE(failure.reason, QString::fromLocal8Bit(std::strerror(EPERM)));
    QVERIFY(result.done.isEmpty());
    QCOMPARE(result.progressSignals, 3);
    for (const QString &name : QStringList { "A", "B", "C" })
        QCOMPARE(readAll(root() + "/" + name + ".cbz"), before.value(name));
    QCOMPARE(sql(root(), "SELECT id, path, parentId, fileName FROM comic ORDER BY id"), comicsBefore);

    // The journal still names the swap that was made and turned back; the undo sees the files
    // where they were and leaves them.
    QCOMPARE(TestSupport::run("chattr", { "-i", m_immutable }), 0);
    m_immutable.clear();
    Journal journal;
    QVERIFY(readJournal(root(), result.journal, &journal));
    // A swap that was made and then turned back keeps its record, unlike one that could not be
    // made at all. The undo must therefore look at where the files are and not trust the record
    // alone.
    QCOMPARE(journal.exchanges.size(), 1);
    QList<FileFailure> failures;
    QString error;
    QVERIFY2(undo(root(), result.journal, &failures, &error), qPrintable(error));
    QVERIFY(failures.isEmpty());
    for (const QString &name : QStringList { "A", "B", "C" })
        QCOMPARE(readAll(root() + "/" + name + ".cbz"), before.value(name));
    QCOMPARE(sql(root(), "SELECT id, path, parentId, fileName FROM comic ORDER BY id"), comicsBefore);
}

// A swap is undone only when both files are still the ones that were traded. Trading back blindly
// would move the new file to A.cbz, where it has never been.
void tst_MoveWorker::undoLeavesSwappedFilesThatChanged()
{
    // After a swap someone put another file in one of the places: the undo cannot tell what to
    // trade and leaves both files.
    QVERIFY(touch(root() + "/A.cbz", "a"));
    QVERIFY(touch(root() + "/B.cbz", "b"));
    const RunResult result = run(root(), root(), { { 1, root() + "/A.cbz", root() + "/B.cbz" }, { 2, root() + "/B.cbz", root() + "/A.cbz" } },
        false, false);
    QVERIFY(result.failures.isEmpty());
    // Made before the old one goes, so it cannot be given the old one's inode.
    QVERIFY(touch(root() + "/B.cbz.new", "new"));
    // std::rename is used because on POSIX systems it replaces an existing target, which
    // QFile::rename refuses to do. B.cbz then has the same name but is a different file.
    QCOMPARE(std::rename(qPrintable(root() + "/B.cbz.new"), qPrintable(root() + "/B.cbz")), 0);
    QList<FileFailure> failures;
    QString error;
    QVERIFY(!undo(root(), result.journal, &failures, &error));
    QCOMPARE(error, QString("1 file(s) could not be moved back"));
    // A swap is one record for two files, so it gives one failure, under the record's first path.
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.first().path, root() + "/A.cbz");
    QCOMPARE(readAll(root() + "/A.cbz"), QByteArray("b"));
    QCOMPARE(readAll(root() + "/B.cbz"), QByteArray("new"));
    QVERIFY(QFile::exists(result.journal));
}

void tst_MoveWorker::copyThatDiffersKeepsTheOriginal_data()
{
    QTest::addColumn<QString>("spoil");
    // Only this row keeps the length of the original, so it alone shows that the contents are
    // compared and not just the sizes.
    QTest::addRow("one byte changed, same size") << "byte";
    QTest::addRow("cut short") << "short";
    QTest::addRow("one byte more") << "long";
    QTest::addRow("emptied") << "empty";
}

void tst_MoveWorker::copyThatDiffersKeepsTheOriginal()
{
    // A copy to another file system that does not match its original when compared: the original
    // stays, the copy goes, the run reports the file and the library keeps its row.
    QFETCH(QString, spoil);
    QVERIFY(makeFolderOnShm());
    QVERIFY(makeLibrary(root(), { { "/in/a.cbz", { "Far", "1", "", "" } } }));
    QVERIFY(QFile::link(m_shm, root() + "/Far"));
    const QByteArray original = readAll(root() + "/in/a.cbz");
    // Makes sure the rows differ in effect: with more than two bytes, cutting one off still leaves
    // a file that is not empty, and the middle byte lies inside it.
    QVERIFY(original.size() > 2);
    const QString comicsBefore = sql(root(), "SELECT id, path, parentId, fileName FROM comic ORDER BY id");
    const QList<FileMove> moves = planMoves(root(), root(), OrganizeIntoFolders, "{series}/{number:00}");
    QCOMPARE(moves.size(), 1);
    QStringList spoilt;
    // The worker calls the hook with the path of the finished copy, before comparing it. It
    // captures local variables by reference, which works because run() does not return until the
    // worker has stopped.
    setCopyVerificationHook([&](const QString &copy) {
        QByteArray data = readAll(copy);
        // XOR with a value other than zero changes every possible byte: 0x41, for example, becomes
        // 0x1b. No comic content can make this row pass by chance.
        if (spoil == "byte")
            data[data.size() / 2] = char(data.at(data.size() / 2) ^ 0x5a);
        else if (spoil == "short")
            data.chop(1);
        else if (spoil == "long")
            data.append('x');
        else
            data.clear();
        QFile file(copy);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size())
            spoilt.append(copy);
    });
    // The hook outlives this function unless it is cleared, and it refers to local variables. The
    // guard clears it even when a failing check returns early, and it is declared after those
    // variables so that it runs before they are gone.
    const auto unhook = qScopeGuard([] { setCopyVerificationHook({}); });
    const RunResult result = run(root(), root(), moves, true);
    // One entry shows that the hook ran exactly once and its write succeeded. Without this check,
    // a failure from some other cause could look like the expected one.
    QCOMPARE(spoilt.size(), 1);
    QVERIFY2(spoilt.first().startsWith(root() + "/Far/"), qPrintable(spoilt.first()));
    QCOMPARE(result.failures.size(), 1);
    QCOMPARE(result.failures.first().path, root() + "/in/a.cbz");
    QCOMPARE(result.failures.first().reason, QString("the copy did not have the same contents as the original"));
    QVERIFY(result.done.isEmpty());
    QCOMPARE(readAll(root() + "/in/a.cbz"), original);
    QVERIFY(QDir(m_shm).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QCOMPARE(sql(root(), "SELECT id, path, parentId, fileName FROM comic ORDER BY id"), comicsBefore);
    Journal journal;
    QVERIFY(readJournal(root(), result.journal, &journal));
    // The record of the failed move has been taken back, so neither an undo nor a later finish
    // will look for a file at the target.
    QVERIFY(journal.moves.isEmpty());
}

void tst_MoveWorker::copyCutOffBeforeTheOriginalWasDeleted_data()
{
    QTest::addColumn<bool>("finish"); // the choice at the next opening: finish, else undo
    QTest::addRow("finish") << true;
    QTest::addRow("undo") << false;
}

void tst_MoveWorker::copyCutOffBeforeTheOriginalWasDeleted()
{
    // A move to another file system cut off after its copy took the target's name and before the
    // original was deleted: two good copies. Finishing keeps the copy; undoing keeps the original,
    // where it fails today on the other file system ("Invalid cross-device link").
    QFETCH(bool, finish);
    QVERIFY(makeFolderOnShm());
    QVERIFY(makeLibrary(root(), { { "/in/a.cbz", { "Far", "1", "", "" } } }));
    QVERIFY(QFile::link(m_shm, root() + "/Far"));
    const QByteArray a = readAll(root() + "/in/a.cbz");
    const QString rowsBefore = sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id");
    const QList<FileMove> moves = planMoves(root(), root(), OrganizeIntoFolders, "{series}/{number:00}");
    // The run itself succeeds; leaving out the database callback and putting the original back
    // afterwards together build the state of a run that was cut off.
    const RunResult result = run(root(), root(), moves, false, false);
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(readAll(m_shm + "/01.cbz"), a);
    // The state of the kill: the original is back beside its copy.
    QVERIFY(touch(root() + "/in/a.cbz", a));

    const InterruptedRun interrupted = findInterruptedRun(root());
    // The run is offered for settling because the rows still name the old place, even though the
    // journal was closed in the regular way.
    QCOMPARE(interrupted.journalPath, result.journal);
    QCOMPARE(interrupted.comicCount, 1);
    QList<FileFailure> failures;
    QString error;
    // Either choice must leave exactly one of the two files and a row that names it. Keeping both
    // would leave a file in the library without a row.
    if (finish) {
        QVERIFY2(finishInterruptedRun(root(), result.journal, &failures, &error), qPrintable(error));
        QVERIFY(!QFile::exists(root() + "/in/a.cbz"));
        QCOMPARE(readAll(m_shm + "/01.cbz"), a);
        QCOMPARE(sql(root(), "SELECT path FROM comic"), QString("/Far/01.cbz"));
    } else {
        QVERIFY2(undo(root(), result.journal, &failures, &error), qPrintable(error));
        QCOMPARE(readAll(root() + "/in/a.cbz"), a);
        QVERIFY(QDir(m_shm).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QCOMPARE(sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id"), rowsBefore);
    }
    QVERIFY(failures.isEmpty());
    QString why;
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
    QVERIFY(!findInterruptedRun(root()).isValid());
}

void tst_MoveWorker::cycleThroughATemporaryNameFailingMidway()
{
    // A cycle of three across two file systems cannot be swapped, so its first file parks under a
    // temporary name. The copy of the second move fails: the move already made is taken back and
    // the parked file returns, so no two comic rows end up with one path.
    QVERIFY(makeFolderOnShm());
    QVERIFY(makeLibrary(root(), { { "/Near/A.cbz", {} }, { "/Near/C.cbz", {} }, { "/Far/B.cbz", {} } }));
    // makeLibrary() created Far as an ordinary folder. Its comic moves to the other file system
    // and a link of the same name replaces the folder, so the rows already written still name the
    // right path.
    QVERIFY(QFile::rename(root() + "/Far/B.cbz", m_shm + "/B.cbz"));
    QVERIFY(QDir().rmdir(root() + "/Far"));
    QVERIFY(QFile::link(m_shm, root() + "/Far"));
    // The moves are listed by hand but carry the real ids, so a wrong database update would change
    // actual rows and show up in the comparison with rowsBefore.
    const auto ids = TestSupport::comicIds(libraryDatabaseFilePath(root()));
    QHash<QString, QByteArray> before;
    for (const QString &path : QStringList { "/Near/A.cbz", "/Near/C.cbz", "/Far/B.cbz" })
        before.insert(path, readAll(root() + path));
    const QString rowsBefore = sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id");
    // Spoils only the copy that is to become /Near/C.cbz. The path is searched and not compared,
    // so a copy that still has an addition to its name matches as well.
    setCopyVerificationHook([](const QString &copy) {
        if (copy.contains("/Near/C.cbz"))
            QFile(copy).resize(1);
    });
    auto unhook = qScopeGuard([] { setCopyVerificationHook({}); });
    // With A.cbz parked, the only free name is A's, so C.cbz must move there first; then B.cbz can
    // be copied to C's place. That copy fails, so C.cbz has to go back before the parked file can
    // return to A.cbz.
    const RunResult result = run(root(), root(),
        { { ids.value("/Near/A.cbz"), root() + "/Near/A.cbz", root() + "/Far/B.cbz" },
            { ids.value("/Far/B.cbz"), root() + "/Far/B.cbz", root() + "/Near/C.cbz" },
            { ids.value("/Near/C.cbz"), root() + "/Near/C.cbz", root() + "/Near/A.cbz" } },
        false);
    QCOMPARE(result.failures.size(), 3);
    QVERIFY(result.done.isEmpty());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(readAll(root() + it.key()) == it.value(), qPrintable(it.key()));
    // Selects paths that more than one comic row holds. An empty answer means that every comic
    // still has a path of its own.
    QCOMPARE(sql(root(), "SELECT path FROM comic GROUP BY path HAVING count(*) > 1"), QString());
    QCOMPARE(sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id"), rowsBefore);
    QString why;
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
    QCOMPARE(QDir(root() + "/Near").entryList(QDir::Files | QDir::Hidden), QStringList({ "A.cbz", "C.cbz" }));
    QCOMPARE(QDir(m_shm).entryList(QDir::Files | QDir::Hidden), QStringList({ "B.cbz" }));

    // The journal still undoes to the same state.
    unhook.dismiss();
    // Cleared before the undo, so that no copy made by the undo would be cut short as well. The
    // guard is dismissed above because its work is done here.
    setCopyVerificationHook({});
    QList<FileFailure> failures;
    QString error;
    QVERIFY2(undo(root(), result.journal, &failures, &error), qPrintable(error));
    QVERIFY(failures.isEmpty());
    QCOMPARE(sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id"), rowsBefore);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(readAll(root() + it.key()) == it.value(), qPrintable(it.key()));
}

void tst_MoveWorker::caseOnlyRenameWhereCaseIsIgnored_data()
{
    QTest::addColumn<bool>("finish"); // the choice after the cut: finish, else undo
    QTest::addRow("finish") << true;
    QTest::addRow("undo") << false;
}

void tst_MoveWorker::caseOnlyRenameWhereCaseIsIgnored()
{
    // Where letter case is ignored, batman.cbz becomes Batman.cbz through a temporary name. Both
    // steps are recorded, so a run cut off between them is finished or undone from the journal.
    QFETCH(bool, finish);
    const QString mount = mountCaseInsensitiveFolder();
    if (mount.isEmpty())
        QSKIP("no file system that ignores letter case (vfat, or ext4 with casefold) can be mounted here");
    // The library lies on the mounted file system, so this path takes the place of root() in every
    // call below. On ext4 it is also the one folder that was marked to ignore letter case.
    const QString lib = mount + "/lib";
    QVERIFY(makeLibrary(lib, { { "/batman.cbz", { "Batman", "", "", "" } } }));
    const QByteArray content = readAll(lib + "/batman.cbz");
    const QList<FileMove> moves = planMoves(lib, lib, RenameInPlace, "{series}");
    QCOMPARE(moves.size(), 1);
    const RunResult result = run(lib, lib, moves, false, false);
    QVERIFY(result.failures.isEmpty());
    // The folder is listed because asking whether a file exists would succeed for either spelling
    // here. Only the listing shows the name as it is stored.
    QCOMPARE(QDir(lib).entryList({ "*.cbz" }, QDir::Files), QStringList({ "Batman.cbz" }));
    Journal journal;
    QVERIFY(readJournal(lib, result.journal, &journal));
    // One comic gives two records: batman.cbz to its temporary name, and from there to Batman.cbz.
    QCOMPARE(journal.moves.size(), 2);
    QCOMPARE(journal.moves.at(0).from, QString("/batman.cbz"));
    QCOMPARE(journal.moves.at(0).to, QString("/batman.cbz.zimbrel-organize"));
    QCOMPARE(journal.moves.at(1).to, QString("/Batman.cbz"));

    // The cut: the file under its temporary name, the second step not yet recorded.
    QVERIFY(QFile::rename(lib + "/Batman.cbz", lib + "/batman.cbz.zimbrel-organize"));
    QStringList lines = QString::fromUtf8(readAll(result.journal)).split('\n', Qt::SkipEmptyParts);
    // indexOf() with a regular expression must match the whole line, hence the open ends around
    // the target name. The first record's target ends in the temporary suffix, so only the second
    // step fits.
    const qsizetype second = lines.indexOf(QRegularExpression(".*\"to\":\"/Batman.cbz\".*"));
    // Rules out -1 for no match, and 0 as well, because at least the first step's record has to
    // stand before this line.
    QVERIFY(second > 0);
    QFile rewritten(result.journal);
    QVERIFY(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Keeps the lines before the second step and drops everything from there on, so the footer
    // goes too. The journal then reads like one whose writing stopped between the two steps.
    rewritten.write((lines.mid(0, second).join('\n') + '\n').toUtf8());
    rewritten.close();

    const InterruptedRun interrupted = findInterruptedRun(lib);
    QCOMPARE(interrupted.journalPath, result.journal);
    QList<FileFailure> failures;
    QString error;
    // Both choices start from the same cut: finishing gives the parked file its new name, and
    // undoing gives it back the old one. Neither needs the missing second record.
    QVERIFY2(finish ? finishInterruptedRun(lib, result.journal, &failures, &error)
                    : undo(lib, result.journal, &failures, &error),
        qPrintable(error));
    QVERIFY(failures.isEmpty());
    const QString name = finish ? "Batman.cbz" : "batman.cbz";
    QCOMPARE(QDir(lib).entryList(QDir::Files | QDir::Hidden), QStringList({ name }));
    QCOMPARE(readAll(lib + "/" + name), content);
    // The path and the file name are separate columns and both must follow the choice: finishing
    // gives "/Batman.cbz|Batman.cbz", undoing "/batman.cbz|batman.cbz".
    QCOMPARE(sql(lib, "SELECT path || '|' || fileName FROM comic"), "/" + name + "|" + name);
}

ZIMBREL_LIBRARY_TEST_MAIN(tst_MoveWorker)
#include "tst_moveworker.moc"

