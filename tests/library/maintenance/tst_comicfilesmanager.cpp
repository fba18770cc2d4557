/*
 * Checks a file copier that takes pairs of source path and target subfolder, is configured through
 * setters and does its work in process(). Each test row gets a new temporary directory with a
 * source and a library side, and the outcome is judged by the files left on both sides and by the
 * signals sent. The progress signal counts handled files, skipped and failed ones included,
 * success comes once if at least one file arrived, and finished comes once in either case.
 * process() normally runs directly on the test's thread and is done when it returns; one test runs
 * it on a worker thread instead.
 */
#include "comicfilesmanager.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    // QFile does not create missing folders, so the parents are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file below `root`, relative to it, sorted.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    // Hidden and system files are listed too, so a temporary file left behind under a dotted name
    // would show up in the comparisons.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // Directory order is not defined. The sort goes by character code, capitals first, so
    // "Sub/b.cbz" comes before "a.cbz" in the expected lists.
    files.sort();
    return files;
}

} // namespace

class tst_ComicFilesManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void droppedUrls();
    void copyOnWorkerThread();
    void move();
    void existingTargetIsKept_data();
    void existingTargetIsKept();
    void cancelStopsBeforeNextFile();
    void fullDiskLeavesNoPartialFile();
    void emptyList();

private:
    QString source(const QString &name) const { return m_dir->filePath("source/" + name); }
    QString library() const { return m_dir->filePath("library/Target"); }
    // Replaced by init() before each row, so no files carry over from one row to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set only while fullDiskLeavesNoPartialFile() has a file system mounted; empty means there is
    // nothing to unmount.
    QString m_mount;
};

void tst_ComicFilesManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(library()));
}

void tst_ComicFilesManager::cleanup()
{
    // This also runs after a failed check. The unmount has to come before m_dir is reset, because
    // a folder that is a mount point cannot be removed and the temporary tree would stay behind.
    if (!m_mount.isEmpty()) {
        TestSupport::run("umount", { m_mount });
        m_mount.clear();
    }
    m_dir.reset();
}

void tst_ComicFilesManager::droppedUrls()
{
    QVERIFY(writeFile(source("single.CBZ"), "s"));
    QVERIFY(writeFile(source("notes.txt"), "n"));
    QVERIFY(writeFile(source("Series/Vol 1/a.cbz"), "a"));
    QVERIFY(writeFile(source("Series/Vol 1/cover.jpg"), "j"));
    QVERIFY(writeFile(source("Series/b.pdf"), "b"));

    // A file dropped by itself goes to "/", while files found in a dropped folder keep that
    // folder's name: Series/b.pdf goes to "/Series". The trailing slash on the folder must not
    // lose the name, the capital extension must still match, and the text file, the picture and
    // the missing path yield nothing.
    const ComicFilesManager::FileList files = ComicFilesManager::filesFromDroppedUrls(
        { QUrl::fromLocalFile(source("single.CBZ")), QUrl::fromLocalFile(source("notes.txt")),
          QUrl::fromLocalFile(source("Series") + "/"), QUrl::fromLocalFile(source("missing")) });

    ComicFilesManager::FileList expected {
        { source("single.CBZ"), "/" },
        { source("Series/Vol 1/a.cbz"), "/Series/Vol 1" },
        { source("Series/b.pdf"), "/Series" },
    };
    // Both lists are sorted by source path because the order in which files are found is not part
    // of what is checked.
    auto byPath = [](const QPair<QString, QString> &a, const QPair<QString, QString> &b) { return a.first < b.first; };
    ComicFilesManager::FileList sortedFiles = files;
    std::sort(sortedFiles.begin(), sortedFiles.end(), byPath);
    std::sort(expected.begin(), expected.end(), byPath);
    QCOMPARE(sortedFiles, expected);
}

void tst_ComicFilesManager::copyOnWorkerThread()
{
    QVERIFY(writeFile(source("Series/Vol 1/a.cbz"), "comic a"));
    QVERIFY(writeFile(source("Series/b.cbr"), "comic b"));
    QVERIFY(writeFile(source("loose.cb7"), QByteArray(3 << 20, 'x')));

    // The manager has no parent because Qt refuses to move an object with a parent to another
    // thread. It is freed through deleteLater further down.
    auto *manager = new ComicFilesManager;
    manager->setComics(ComicFilesManager::filesFromDroppedUrls(
        { QUrl::fromLocalFile(source("Series")), QUrl::fromLocalFile(source("loose.cb7")) }));
    // The trailing slash is deliberate here: move() passes the folder without one, and both forms
    // must lead to the same kind of target path.
    manager->setDestinationFolderPath(library() + "/");
    manager->setDestinationFolderId(7);
    manager->setMove(false);

    QThread thread;
    manager->moveToThread(&thread);
    // The spies are connected before the thread starts, so no early signal is missed.
    QSignalSpy progress(manager, &ComicFilesManager::progress);
    QSignalSpy success(manager, &ComicFilesManager::success);
    QSignalSpy finished(manager, &ComicFilesManager::finished);
    connect(&thread, &QThread::started, manager, &ComicFilesManager::process);
    // Quit from the worker itself: a quit queued to this thread would wait behind thread.wait().
    connect(manager, &ComicFilesManager::finished, &thread, &QThread::quit, Qt::DirectConnection);
    // QThread still handles deferred deletions after it has sent finished, so the manager is gone
    // once thread.wait() returns. From there on only the spies may be used.
    connect(&thread, &QThread::finished, manager, &QObject::deleteLater);
    thread.start();
    QVERIFY(finished.wait(20000));
    QVERIFY(thread.wait(5000));

    QCOMPARE(filesBelow(library()), QStringList({ "Series/Vol 1/a.cbz", "Series/b.cbr", "loose.cb7" }));
    QCOMPARE(readFile(library() + "/Series/Vol 1/a.cbz"), QByteArray("comic a"));
    QCOMPARE(readFile(library() + "/loose.cb7"), QByteArray(3 << 20, 'x'));
    QCOMPARE(readFile(source("Series/b.cbr")), QByteArray("comic b"));    // a copy keeps the source
    QCOMPARE(progress.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(progress.at(i).at(0).toInt(), i + 1);
    QCOMPARE(success.size(), 1);
    // The folder id comes back unchanged as the argument of the success signal.
    QCOMPARE(success.at(0).at(0).toULongLong(), 7ULL);
    QCOMPARE(finished.size(), 1);
}

void tst_ComicFilesManager::move()
{
    QVERIFY(writeFile(source("a.cbz"), "a"));
    QVERIFY(writeFile(source("b.cbz"), "b"));
    ComicFilesManager manager;
    // The subfolder "/Sub" does not exist yet, so the copier has to create it below the
    // destination.
    manager.setComics({ { source("a.cbz"), "/" }, { source("b.cbz"), "/Sub" } });
    manager.setDestinationFolderPath(library());
    manager.setMove(true);
    QSignalSpy success(&manager, &ComicFilesManager::success);
    manager.process();

    QCOMPARE(filesBelow(library()), QStringList({ "Sub/b.cbz", "a.cbz" }));
    QCOMPARE(readFile(library() + "/Sub/b.cbz"), QByteArray("b"));
    QVERIFY(!QFile::exists(source("a.cbz")));
    QVERIFY(!QFile::exists(source("b.cbz")));
    QCOMPARE(success.size(), 1);
}

void tst_ComicFilesManager::existingTargetIsKept_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("withOtherFile");

    QTest::addRow("copy, only the existing name") << false << false;
    QTest::addRow("copy, with another file") << false << true;
    QTest::addRow("move, only the existing name") << true << false;
    QTest::addRow("move, with another file") << true << true;
}

void tst_ComicFilesManager::existingTargetIsKept()
{
    QFETCH(bool, move);
    QFETCH(bool, withOtherFile);

    QVERIFY(writeFile(source("same.cbz"), "new content"));
    QVERIFY(writeFile(source("other.cbz"), "other"));
    QVERIFY(writeFile(library() + "/same.cbz", "what the library had"));

    ComicFilesManager::FileList comics { { source("same.cbz"), "/" } };
    if (withOtherFile)
        comics.append({ source("other.cbz"), "/" });
    ComicFilesManager manager;
    manager.setComics(comics);
    manager.setDestinationFolderPath(library());
    manager.setMove(move);
    QSignalSpy success(&manager, &ComicFilesManager::success);
    QSignalSpy progress(&manager, &ComicFilesManager::progress);
    QSignalSpy finished(&manager, &ComicFilesManager::finished);
    manager.process();

    QCOMPARE(readFile(library() + "/same.cbz"), QByteArray("what the library had"));
    QCOMPARE(readFile(source("same.cbz")), QByteArray("new content"));    // never deleted when not copied
    // A skipped file is no success: with only the existing name nothing arrives and the signal is
    // not sent.
    QCOMPARE(success.size(), withOtherFile ? 1 : 0);
    // Skipped files still count as handled, so progress reaches the full number.
    QCOMPARE(progress.size(), int(comics.size()));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(QFile::exists(library() + "/other.cbz"), withOtherFile);
    QCOMPARE(filesBelow(library()).size(), withOtherFile ? 2 : 1);
}

void tst_ComicFilesManager::cancelStopsBeforeNextFile()
{
    ComicFilesManager::FileList comics;
    for (int i = 0; i < 10; ++i) {
        const QString name = QString("c%1.cbz").arg(i);
        QVERIFY(writeFile(source(name), name.toUtf8()));
        comics.append({ source(name), "/" });
    }
    ComicFilesManager manager;
    manager.setComics(comics);
    manager.setDestinationFolderPath(library());
    // The owner cancels while the third file is being reported.
    connect(&manager, &ComicFilesManager::progress, &manager, [&](int handled) {
        if (handled == 3)
            manager.cancel();
    });
    QSignalSpy finished(&manager, &ComicFilesManager::finished);
    QSignalSpy success(&manager, &ComicFilesManager::success);
    manager.process();

    QCOMPARE(filesBelow(library()), QStringList({ "c0.cbz", "c1.cbz", "c2.cbz" }));
    QCOMPARE(finished.size(), 1);
    // Cancelling does not hold back the success signal, since three files did arrive.
    QCOMPARE(success.size(), 1);
}

void tst_ComicFilesManager::fullDiskLeavesNoPartialFile()
{
    m_mount = library() + "/Small";
    QVERIFY(QDir().mkpath(m_mount));
    // Mounting usually needs root rights. If it fails, m_mount is cleared before the skip so that
    // cleanup() does not try to unmount an ordinary folder.
    if (TestSupport::run("mount", { "-t", "tmpfs", "-o", "size=1m", "tmpfs", m_mount }) != 0) {
        m_mount.clear();
        QSKIP("cannot mount a small file system here");
    }
    QVERIFY(writeFile(source("big.cbz"), QByteArray(3 << 20, 'b')));
    QVERIFY(writeFile(source("small.cbz"), "small"));

    for (const bool move : { false, true }) {
        ComicFilesManager manager;
        // The 3 MiB file cannot fit on the 1 MiB volume and comes first, so the small one arrives
        // only if the copier carries on after a failure.
        manager.setComics({ { source("big.cbz"), "/" }, { source("small.cbz"), "/" } });
        manager.setDestinationFolderPath(m_mount);
        manager.setMove(move);
        QSignalSpy success(&manager, &ComicFilesManager::success);
        QSignalSpy progress(&manager, &ComicFilesManager::progress);
        manager.process();

        // The file that did not fit is neither there nor half there, and its source stays.
        QCOMPARE(filesBelow(m_mount), QStringList { "small.cbz" });
        QCOMPARE(readFile(source("big.cbz")), QByteArray(3 << 20, 'b'));
        QCOMPARE(progress.size(), 2);
        QCOMPARE(success.size(), 1);
        QCOMPARE(QFile::exists(source("small.cbz")), !move);
        // The volume is emptied for the second pass; a leftover small.cbz would count as an
        // existing target and be skipped instead of moved.
        QVERIFY(QFile::remove(m_mount + "/small.cbz"));
        if (move)
            QVERIFY(writeFile(source("small.cbz"), "small"));
    }
}

void tst_ComicFilesManager::emptyList()
{
    ComicFilesManager manager;
    manager.setDestinationFolderPath(library());
    QSignalSpy finished(&manager, &ComicFilesManager::finished);
    QSignalSpy success(&manager, &ComicFilesManager::success);
    manager.process();
    // The finished signal is sent even with nothing to do, so an owner that waits for it to stop
    // its thread is not left hanging.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(success.size(), 0);
}

QTEST_GUILESS_MAIN(tst_ComicFilesManager)
#include "tst_comicfilesmanager.moc"
