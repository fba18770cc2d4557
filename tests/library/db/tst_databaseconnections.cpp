// Connections per thread: names, settings, and many threads reading and writing one library at
// once without losing a write.
#include "databasemanagement.h"
#include "dbhelper.h"
#include "libraryfixtures.h"
#include "testsupport.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <vector>

using namespace LibraryFixtures;

namespace {

// Runs `work` on `count` threads that all start together.
void runTogether(int count, const std::function<void(int)> &work)
{
    // Two semaphores form a starting gate. Each thread releases `ready` and then blocks on `go`;
    // with 8 threads, acquire(8) returns once all have reached the gate, and release(8) lets them
    // go together. Without it, early threads could finish before later ones start.
    QSemaphore ready;
    QSemaphore go;
    std::vector<QThread *> threads;
    for (int i = 0; i < count; ++i) {
        // `i` is copied because the loop goes on changing it. The rest is captured by reference,
        // which holds because this function does not return before its threads have ended.
        threads.push_back(QThread::create([&, i] {
            ready.release();
            go.acquire();
            work(i);
        }));
        threads.back()->start();
    }
    ready.acquire(count);
    go.release(count);
    for (QThread *thread : threads) {
        // A QThread must not be deleted while it still runs, so each is waited for first.
        thread->wait();
        delete thread;
    }
}

} // namespace

// A Qt connection may be used only in the thread that made it, so each worker here opens its own
// with loadDatabase and removes it before it ends. Workers record what they see in shared lists,
// flags or atomic counters, and the test thread judges them after the join, because a failing
// QVERIFY inside a worker would leave only the worker's function.
class TestDatabaseConnections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ConnectionWarningGuard::install(); }
    // Qt warns that a connection is "still in use" when it is removed while a query or a copy of
    // the handle lives. The rule lasts for one test function, so it is set again before each.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use"))); }
    void cleanup()
    {
        QCOMPARE(ConnectionWarningGuard::count(), 0);
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    void namesDifferOnlyByThread()
    {
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        Library library;
        QVERIFY(createEmpty(dir.filePath(QStringLiteral("lib")), &library));

        QMutex mutex;
        QStringList names;
        QList<bool> opened;
        runTogether(2, [&](int) {
            QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
            {
                // Both threads append to the same lists. The block frees the mutex before the
                // connection is removed.
                QMutexLocker locker(&mutex);
                names.append(db.connectionName());
                opened.append(db.isOpen());
            }
            DataBaseManagement::removeConnection(db);
        });
        // The outer parentheses keep the comma inside the braces from being read as a separator of
        // macro arguments.
        QCOMPARE(opened, (QList<bool> { true, true }));
        QCOMPARE(names.size(), 2);
        QVERIFY(names.at(0) != names.at(1));
        const QRegularExpression suffix(QStringLiteral("^[0-9a-f]+$"));
        for (const QString &name : std::as_const(names)) {
            QVERIFY(name.startsWith(library.databaseFile));
            // The name is the file path followed directly by lower-case hexadecimal digits, with
            // nothing in between.
            QVERIFY(suffix.match(name.mid(library.databaseFile.size())).hasMatch());
        }
        // Same thread, same file: same name.
        QCOMPARE(DataBaseManagement::connectionName(library.databaseFile),
                 DataBaseManagement::connectionName(library.databaseFile));
    }

    void writeTransactionWaitsForAnotherWriter()
    {
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        Library library;
        QVERIFY(createEmpty(dir.filePath(QStringLiteral("lib")), &library));

        // The first thread holds the write lock until the second has made its attempt.
        QSemaphore holding;
        // The two semaphores below are released together by the main thread, but only after its
        // plain transaction was refused. The lock is thus surely held during that attempt.
        QSemaphore attempted;
        QSemaphore release;
        bool deferredWriteFailed = false;
        bool immediateSucceeded = false;
        bool writerLocked = false;
        QThread *writer = QThread::create([&] {
            QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
            writerLocked = DataBaseManagement::beginWriteTransaction(db);
            {
                // The query ends with this block, before the connection it uses is removed.
                QSqlQuery query(db);
                query.exec(QStringLiteral("INSERT INTO label (name, color, ordering) VALUES ('first', 'red', 1)"));
            }
            holding.release();
            attempted.acquire();  // the deferred attempt failed while we hold the lock
            release.acquire();    // the immediate attempt is under way: let it through
            db.commit();
            DataBaseManagement::removeConnection(db);
        });
        writer->start();
        // From here on the writer holds the lock with an uncommitted row.
        holding.acquire();

        QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
        {
            // Read first, then write, inside a plain transaction: refused at once.
            QVERIFY(db.transaction());
            QSqlQuery query(db);
            // The SELECT makes this transaction a reader. SQLite does not wait for the busy
            // time-out when a reader asks to write while another connection holds the write lock,
            // so the INSERT below fails straight away.
            QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM label")));
            query.finish();
            deferredWriteFailed = !query.exec(QStringLiteral("INSERT INTO label (name, color, ordering) VALUES ('lost', 'red', 1)"));
            // Gives up the read lock, which could otherwise hold back the writer's commit.
            db.rollback();
        }
        attempted.release();
        release.release();
        // Takes the write lock at the start, where SQLite does wait. It succeeds in both orders:
        // if the writer has not committed yet the call waits, and if it has the lock is free.
        immediateSucceeded = DataBaseManagement::beginWriteTransaction(db);
        {
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("INSERT INTO label (name, color, ordering) VALUES ('second', 'red', 1)")));
        }
        QVERIFY(db.commit());
        DataBaseManagement::removeConnection(db);
        writer->wait();
        delete writer;

        // The writer thread sets this plain flag; reading it is sound because wait() has returned.
        QVERIFY(writerLocked);
        QVERIFY(deferredWriteFailed);
        QVERIFY(immediateSucceeded);
        // "lost" must be missing and the other two present. The inner query fixes the order, which
        // group_concat alone does not promise.
        QCOMPARE(sqlite(library.databaseFile, QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM label ORDER BY id);")),
                 QStringLiteral("first,second"));
    }

    void eightThreadsReadAndWrite()
    {
        // Eight writers in turn must each get the lock within the busy time-out: in memory,
        // so a disk busy with other work cannot stretch every commit past it.
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        Library library;
        QVERIFY(createSample(dir.filePath(QStringLiteral("lib")), library));

        // 8 threads with 40 comics each make 320 comics. Each thread commits after every 10, so 4
        // times, and adds one comic to the label each time: 32 members in all.
        constexpr int threadCount = 8;
        constexpr int comicsPerThread = 40;
        constexpr int batchSize = 10;
        // The label must exist before the threads start, since they all append to it. The
        // connection is opened and removed again inside the lambda.
        const qulonglong labelId = [&] {
            QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
            const qulonglong id = DBHelper::insertLabel(QStringLiteral("shared"), 2, db);
            DataBaseManagement::removeConnection(db);
            return id;
        }();
        QVERIFY(labelId > 0);

        std::atomic_int failedWrites { 0 };
        std::atomic_int failedReads { 0 };
        runTogether(threadCount, [&](int index) {
            QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
            if (!db.isOpen()) {
                // A thread that cannot open the library counts all its comics as failed, so
                // leaving early cannot look like success.
                failedWrites += comicsPerThread;
                return;
            }
            // A library job writes in transactions that take the write lock first; reads run
            // between them, as the views do while a job is going on.
            if (!DataBaseManagement::beginWriteTransaction(db))
                ++failedWrites;
            Folder folder(QStringLiteral("thread %1").arg(index), QStringLiteral("/thread %1").arg(index));
            // Folder 1 is the root, which a new library already contains.
            folder.parentId = 1;
            const qulonglong folderId = DBHelper::insertFolder(folder, db);
            if (folderId == 0)
                ++failedWrites;
            for (int i = 0; i < comicsPerThread; ++i) {
                const QString name = QStringLiteral("c%1.cbz").arg(i);
                // The hash is made from the thread number and the comic number, so no two comics
                // share one. Hashes are unique in the metadata table, and a shared one would make
                // threads touch the same row.
                ComicDB comic = DBHelper::loadComicByHash(name, folder.path + QLatin1Char('/') + name,
                                                          fakeHash(QStringLiteral("%1/%2").arg(index).arg(i)), db);
                comic.parentId = folderId;
                comic.info.numPages = 10;
                comic.id = DBHelper::insertComic(comic, db, false);
                if (comic.id == 0)
                    ++failedWrites;
                // Goes on to the next comic except at i = 9, 19, 29 and 39, the last of each
                // batch.
                if (i % batchSize != batchSize - 1)
                    continue;

                if (!db.commit())
                    ++failedWrites;
                // Appending to a list runs its own transaction.
                DBHelper::insertComicsInLabel({ comic }, labelId, db);

                QList<LibraryItem *> folders = DBHelper::getFoldersFromParent(1, db, true);
                if (folders.isEmpty())
                    ++failedReads;
                // The list holds plain pointers that the caller has to delete.
                qDeleteAll(folders);
                const QList<ComicDB> siblings = DBHelper::getSortedComicsFromParent(folderId, db);
                // Only this thread writes into its folder, so the number is exact in spite of the
                // others: 10 comics at i = 9, 20 at i = 19.
                if (siblings.size() != i + 1)
                    ++failedReads;

                // No transaction is begun after the last comic, so none is open when the
                // connection is removed.
                if (i + 1 < comicsPerThread && !DataBaseManagement::beginWriteTransaction(db))
                    ++failedWrites;
            }
            DataBaseManagement::removeConnection(db);
        });

        QCOMPARE(failedWrites.load(), 0);
        QCOMPARE(failedReads.load(), 0);
        const QString file = library.databaseFile;
        QCOMPARE(sqlite(file, QStringLiteral("SELECT count(*) FROM folder WHERE name LIKE 'thread %';")),
                 QString::number(threadCount));
        QCOMPARE(sqlite(file, QStringLiteral("SELECT count(*) FROM comic c JOIN folder f ON c.parentId = f.id "
                                             "WHERE f.name LIKE 'thread %';")),
                 QString::number(threadCount * comicsPerThread));
        // 320 comics divided by 10 gives 32 rows, one for each committed batch.
        QCOMPARE(sqlite(file, QStringLiteral("SELECT count(*) FROM comic_label WHERE label_id = %1;").arg(labelId)),
                 QString::number(threadCount * comicsPerThread / batchSize));
        // Appends racing on one label still give every member a place of its own.
        QCOMPARE(sqlite(file, QStringLiteral("SELECT count(DISTINCT ordering) FROM comic_label WHERE label_id = %1;")
                                  .arg(labelId)),
                 QString::number(threadCount * comicsPerThread / batchSize));
        QCOMPARE(sqlite(file, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
        QCOMPARE(sqlite(file, QStringLiteral("PRAGMA foreign_key_check;")), QString());
    }

    void perLibraryCallsFromManyThreads()
    {
        // The servers' calls open and remove a connection of their own thread each time. In
        // memory, as above: each call must get its lock within the busy time-out.
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        Library library;
        QVERIFY(createSample(dir.filePath(QStringLiteral("lib")), library));
        const int libraryId = registerLibrary(QStringLiteral("threads"), library.path);
        QVERIFY(libraryId > 0);
        const qulonglong comicId = library.comics.value(QStringLiteral("/DC/batman.cbz"));

        std::atomic_int wrongReads { 0 };
        runTogether(8, [&](int index) {
            for (int i = 0; i < 10; ++i) {
                ComicInfo progress;
                progress.id = comicId;
                // Thread 0 writes page 1 and thread 7 writes page 8, all to the same comic. A read
                // may return another thread's page, so the check below accepts 1 to 8 and nothing
                // else.
                progress.currentPage = index + 1;
                DBHelper::updateProgress(libraryId, progress);
                const ComicDB comic = DBHelper::getComic(libraryId, comicId);
                if (!comic.info.existOnDb || comic.info.currentPage < 1 || comic.info.currentPage > 8)
                    ++wrongReads;
                QList<LibraryItem *> subfolders = DBHelper::getSubfolders(libraryId, 1);
                // The root of the sample library has two subfolders, and updating progress must
                // not change what other calls see of them.
                if (subfolders.size() != 2)
                    ++wrongReads;
                qDeleteAll(subfolders);
            }
        });
        QCOMPARE(wrongReads.load(), 0);
        QCOMPARE(sqlite(library.databaseFile,
                        QStringLiteral("SELECT hasBeenOpened FROM comic_info WHERE hash = '%1';")
                            .arg(library.hashes.value(QStringLiteral("/DC/batman.cbz")))),
                 QStringLiteral("1"));
    }
};

ZIMBREL_LIBRARY_TEST_MAIN(TestDatabaseConnections)

#include "tst_databaseconnections.moc"
