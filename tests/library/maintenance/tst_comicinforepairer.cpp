/*
 * Runs ComicInfoRepairer against a real library on disk and checks what it mends, what it leaves
 * alone and how it copes with being cut off. Before each test a fresh temporary library is scanned
 * from generated archives; the test then damages rows, covers or archives by SQL and file
 * operations, runs the repair, and reads the counters, the signals, the database and the covers
 * folder. The repair must have been waited for before its result fields are read. One test needs a
 * process it can kill, so the same program also serves as a repair worker when started with
 * --repair.
 */
#include "comicinforepairer.h"
#include "librarycreator.h"
#include "librarymaintenancelock.h"
#include "scanfixtures.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace ScanFixtures;
using Zimbrel::ComicInfoRepairer;

namespace {

// The database, the covers and the backups all lie below this folder, so the other path helpers
// build on it.
QString metadata(const QString &root)
{
    return root + QStringLiteral("/.zimbrellibrary");
}

// Runs a complete first scan and blocks until it is over. Only the database file decides the
// result, so true does not show that a particular comic was scanned.
bool createLibrary(const QString &root, QSettings *settings)
{
    LibraryCreator creator(settings);
    creator.createLibrary(root, metadata(root));
    creator.start();
    creator.wait();
    return QFileInfo::exists(metadata(root) + QStringLiteral("/library.zdb"));
}

// Goes through the comic row because the file name is stored there and the hash in comic_info. The
// name is put into the SQL as it is, so it must not contain a single quote. Files with equal
// content give the same hash.
QString hashOf(const QString &root, const QString &fileName)
{
    return sql(root,
        QStringLiteral("SELECT hash FROM comic_info ci JOIN comic c ON c.comicInfoId = ci.id "
                       "WHERE c.fileName = '%1'")
            .arg(fileName));
}

// Covers are named after the hash, so comics that share a row share the cover too. The path is
// only put together; the file itself may be missing.
QString coverOf(const QString &root, const QString &fileName)
{
    return metadata(root) + QStringLiteral("/covers/") + hashOf(root, fileName) + QStringLiteral(".jpg");
}

// Blocks until the repair has ended, so the caller can read the result fields straight away.
void runRepair(ComicInfoRepairer &repairer, const QString &root, bool removeStale = false)
{
    // Two backups of one reason within the same second would share a name; each run here starts
    // without earlier ones.
    QDir(metadata(root) + QStringLiteral("/backups")).removeRecursively();
    repairer.repair(root, metadata(root), removeStale);
    repairer.wait();
}

} // namespace

// QTest calls init() before each test slot, so a test may damage its library freely and none
// depends on what another left behind.
class TestComicInfoRepairer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void repairsWhatIsMissing();
    void externalCoverKeepsItsFile();
    void sharedRowUsesExistingFile();
    void fallsBackToFirstPage();
    void importsXmlWhenAsked();
    void interruptedRepairIsCleanedUp();
    void killedRepairLeavesEveryCover();
    void batchesAndStop();
    void lockBusy();

private:
    // Assigning a new folder in init() destroys the previous object, which deletes the last test's
    // library from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Creators and repairers get a plain pointer to this object, so it has to outlive them.
    std::unique_ptr<QSettings> m_settings;
    QString m_root;
};

// Makes five comics with 4, 3, 2, 2 and 2 pages. The last argument differs for each, which gives
// every archive its own content and therefore its own row; later tests count on exactly five rows
// from here.
void TestComicInfoRepairer::init()
{
    m_dir = std::make_unique<QTemporaryDir>(TestSupport::memoryFolderTemplate());
    m_settings = settings(m_dir->path());
    m_root = m_dir->path() + QStringLiteral("/lib");
    QVERIFY(makeCbz(m_root + QStringLiteral("/pages.cbz"), 4, 1));
    QVERIFY(makeCbz(m_root + QStringLiteral("/cover.cbz"), 3, 2));
    QVERIFY(makeCbz(m_root + QStringLiteral("/ratio.cbz"), 2, 3));
    QVERIFY(makeCbz(m_root + QStringLiteral("/sound.cbz"), 2, 4));
    QVERIFY(makeCbz(m_root + QStringLiteral("/gone.cbz"), 2, 5));
    // The scan comes last because it creates the rows and covers that the tests go on to damage.
    QVERIFY(createLibrary(m_root, m_settings.get()));
}

// Puts several kinds of damage into one run: cleared columns, a lost cover, an unusable ratio and
// a comic whose archive is gone. sound.cbz stays untouched as the control.
void TestComicInfoRepairer::repairsWhatIsMissing()
{
    sql(m_root,
        QStringLiteral(
            "UPDATE comic_info SET numPages = NULL, originalCoverSize = NULL, coverSizeRatio = NULL "
            "WHERE hash = '%1'")
            .arg(hashOf(m_root, "pages.cbz")));
    QVERIFY(QFile::remove(coverOf(m_root, "cover.cbz")));
    sql(m_root,
        QStringLiteral("UPDATE comic_info SET originalCoverSize = NULL WHERE hash = '%1'")
            .arg(hashOf(m_root, "cover.cbz")));
    // The text 'nan' is not NULL, so a repair that looked only for empty columns would pass over
    // this row.
    sql(m_root,
        QStringLiteral("UPDATE comic_info SET coverSizeRatio = 'nan' WHERE hash = '%1'")
            .arg(hashOf(m_root, "ratio.cbz")));
    // Zero is a value too, but an impossible page count, and the row has to be picked up like one
    // holding NULL.
    sql(m_root,
        QStringLiteral("UPDATE comic_info SET numPages = 0 WHERE hash = '%1'")
            .arg(hashOf(m_root, "gone.cbz")));
    QVERIFY(QFile::remove(m_root + QStringLiteral("/gone.cbz")));
    // The whole row is kept, so a change to any column of the intact comic shows up and not just
    // one to the repaired columns.
    const QString soundRow = sql(m_root,
        QStringLiteral("SELECT * FROM comic_info WHERE hash = '%1'").arg(hashOf(m_root, "sound.cbz")));

    ComicInfoRepairer repairer(m_settings.get());
    QSignalSpy processed(&repairer, &ComicInfoRepairer::comicProcessed);
    QSignalSpy failed(&repairer, &ComicInfoRepairer::failed);
    runRepair(repairer, m_root);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(repairer.errorText, QString());
    // The three are pages, cover and ratio. gone.cbz counts as missing and not as failed, yet
    // comicProcessed is emitted for it too, which makes four signals; sound.cbz causes none.
    QCOMPARE(repairer.repairedCount, 3);
    QCOMPARE(repairer.missingCount, 1);
    QCOMPARE(repairer.missingPaths, QStringList({ "/gone.cbz" }));
    QCOMPARE(repairer.failedCount, 0);
    QCOMPARE(processed.size(), 4);
    QVERIFY(!repairer.stopped);

    // In SQL, joining with || gives NULL as soon as one part is NULL, so a column left empty would
    // spoil its whole line. The ratio is width by height: 120 / 180 = 0.6667 to four places.
    const QString rows = sql(m_root,
        QStringLiteral("SELECT c.fileName || ':' || numPages || ':' || originalCoverSize || ':' || "
                       "printf('%.4f', coverSizeRatio) "
                       "FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id WHERE c.fileName IN "
                       "('pages.cbz', 'cover.cbz', 'ratio.cbz') ORDER BY c.fileName"));
    QCOMPARE(rows,
        QStringLiteral("cover.cbz:3:120x180:0.6667\npages.cbz:4:120x180:0.6667\nratio.cbz:2:120x180:0.6667"));
    // The cover file is four times the page size, 4 x 120 by 4 x 180, while originalCoverSize
    // above keeps the size of the page itself.
    QCOMPARE(imageSize(coverOf(m_root, "cover.cbz")), QSize(480, 720));
    QCOMPARE(
        sql(m_root,
            QStringLiteral("SELECT * FROM comic_info WHERE hash = '%1'").arg(hashOf(m_root, "sound.cbz"))),
        soundRow);
    // A backup was made first and no work files are left.
    const QStringList backups
        = QDir(metadata(m_root) + QStringLiteral("/backups")).entryList({ "*before-repair.zdb" });
    // runRepair() emptied the backups folder beforehand, so the single file comes from this run.
    QCOMPARE(backups.size(), 1);
    // The backup holds the library as it was before the repair.
    QCOMPARE(LibraryFixtures::sqlite(metadata(m_root) + QStringLiteral("/backups/") + backups.first(),
                 QStringLiteral("SELECT COUNT(*) FROM comic_info WHERE numPages IS NULL")),
        QStringLiteral("1"));
    QCOMPARE(QDir(metadata(m_root) + QStringLiteral("/covers")).entryList({ "*.repair-*" }).size(), 0);

    // A second run finds nothing left but the missing file.
    runRepair(repairer, m_root);
    // The counters start again with each run: the three repairs of the first are not carried over,
    // and the missing comic is counted once, not twice.
    QCOMPARE(repairer.repairedCount, 0);
    QCOMPARE(repairer.missingCount, 1);
}

// With usesExternalCover set, the picture does not come from the archive. The repair may fill in
// the numbers but must not replace the file.
void TestComicInfoRepairer::externalCoverKeepsItsFile()
{
    const QString cover = coverOf(m_root, "pages.cbz");
    // 200 by 100 gives a ratio of 2.0, far from the 0.6667 of the pages, so the stored ratio tells
    // which picture was measured.
    QImage custom(200, 100, QImage::Format_RGB32);
    custom.fill(Qt::red);
    QVERIFY(custom.save(cover));
    // Bytes are compared instead of pixels, because a cover that was decoded and saved again could
    // look the same and still have been rewritten.
    const QByteArray customBytes = [&] {
        QFile f(cover);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // 77 is just a marker. Finding it again afterwards shows that the repair did not record itself
    // as having set a cover.
    sql(m_root,
        QStringLiteral("UPDATE comic_info SET numPages = NULL, usesExternalCover = 1, coverSizeRatio = NULL, "
                       "lastTimeCoverSet = 77 WHERE hash = '%1'")
            .arg(hashOf(m_root, "pages.cbz")));

    ComicInfoRepairer repairer(m_settings.get());
    runRepair(repairer, m_root);
    QCOMPARE(repairer.repairedCount, 1);
    QFile file(cover);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), customBytes);
    // The 4 is read from the archive, 2.0 from the external picture, and the last two values are
    // those set above.
    QCOMPARE(
        sql(m_root,
            QStringLiteral("SELECT numPages || ':' || coverSizeRatio || ':' || usesExternalCover || ':' || "
                           "lastTimeCoverSet FROM comic_info WHERE hash = '%1'")
                .arg(hashOf(m_root, "pages.cbz"))),
        QStringLiteral("4:2.0:1:77"));
}

// A row counts as missing only when none of its files is left, so the repair has to go on from the
// deleted path to the copy.
void TestComicInfoRepairer::sharedRowUsesExistingFile()
{
    // Two files with the same content share one row; the first one in id order is gone.
    QVERIFY(QFile::copy(m_root + QStringLiteral("/pages.cbz"), m_root + QStringLiteral("/pages copy.cbz")));
    LibraryCreator creator(m_settings.get());
    // The copy is unknown to the library until this second scan adds a comic row for it; the count
    // of 2 below confirms that both point to one comic_info row.
    creator.updateLibrary(m_root, metadata(m_root));
    creator.start();
    creator.wait();
    const QString hash = hashOf(m_root, "pages copy.cbz");
    QCOMPARE(sql(m_root,
                 QStringLiteral("SELECT COUNT(*) FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id "
                                "WHERE ci.hash = '%1'")
                     .arg(hash)),
        QStringLiteral("2"));
    QVERIFY(QFile::remove(m_root + QStringLiteral("/pages.cbz")));
    sql(m_root, QStringLiteral("UPDATE comic_info SET numPages = NULL WHERE hash = '%1'").arg(hash));

    ComicInfoRepairer repairer(m_settings.get());
    QSignalSpy processed(&repairer, &ComicInfoRepairer::comicProcessed);
    runRepair(repairer, m_root);
    QCOMPARE(repairer.repairedCount, 1);
    QCOMPARE(repairer.missingCount, 0);
    // There is one signal for the row, not one for each comic that refers to it, and it names the
    // file that was found.
    QCOMPARE(processed.size(), 1);
    QCOMPARE(processed.first().first().toString(), QStringLiteral("/pages copy.cbz"));
    QCOMPARE(sql(m_root, QStringLiteral("SELECT numPages FROM comic_info WHERE hash = '%1'").arg(hash)),
        QStringLiteral("4"));
}

void TestComicInfoRepairer::fallsBackToFirstPage()
{
    // Page 3 of this comic is not an image that decodes.
    QList<ComicFixtures::Entry> entries = pages(2, 7, 150, 150);
    // The name makes the entry count as a page; only decoding it fails.
    entries.append({ QStringLiteral("p03.jpg"), QByteArray("not a jpeg") });
    const QString path = m_root + QStringLiteral("/odd.cbz");
    QVERIFY(ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipStored, entries));
    LibraryCreator creator(m_settings.get());
    creator.updateLibrary(m_root, metadata(m_root));
    creator.start();
    creator.wait();
    // The cover page is moved to the bad page by hand after the scan, and the cleared page count
    // marks the row for repair.
    sql(m_root,
        QStringLiteral("UPDATE comic_info SET numPages = NULL, coverPage = 3 WHERE hash = '%1'")
            .arg(hashOf(m_root, "odd.cbz")));

    ComicInfoRepairer repairer(m_settings.get());
    runRepair(repairer, m_root);
    QCOMPARE(repairer.repairedCount, 1);
    // The undecodable page is still counted, 2 + 1 = 3. 150x150 is the size of the two good pages,
    // so the cover was measured on one of them.
    QCOMPARE(
        sql(m_root,
            QStringLiteral("SELECT numPages || ':' || originalCoverSize FROM comic_info WHERE hash = '%1'")
                .arg(hashOf(m_root, "odd.cbz"))),
        QStringLiteral("3:150x150"));
}

// The library is scanned with the plain settings of init() and repaired with a second settings
// object that turns the XML import on. Repairing a row thus also reads the metadata in its
// archive.
void TestComicInfoRepairer::importsXmlWhenAsked()
{
    const QString path = m_root + QStringLiteral("/xml.cbz");
    QVERIFY(makeCbz(path, 2, 8,
        { { QStringLiteral("ComicInfo.xml"), "<ComicInfo><Title>From XML</Title></ComicInfo>" } }));
    LibraryCreator creator(m_settings.get());
    creator.updateLibrary(m_root, metadata(m_root));
    creator.start();
    creator.wait();
    sql(m_root,
        QStringLiteral("UPDATE comic_info SET numPages = NULL WHERE hash = '%1'")
            .arg(hashOf(m_root, "xml.cbz")));

    // The second settings object gets its own folder, so the import switch does not end up in the
    // settings used for the scan.
    QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/importing")));
    auto importing = settings(m_dir->path() + QStringLiteral("/importing"),
        { { QStringLiteral("IMPORT_COMIC_INFO_XML_METADATA"), true } });
    ComicInfoRepairer repairer(importing.get());
    runRepair(repairer, m_root);
    QCOMPARE(repairer.repairedCount, 1);
    QCOMPARE(sql(m_root,
                 QStringLiteral("SELECT numPages || ':' || title FROM comic_info WHERE hash = '%1'")
                     .arg(hashOf(m_root, "xml.cbz"))),
        QStringLiteral("2:From XML"));
}

// Sets up by hand the states that a broken-off cover swap can leave. The swap moves the old cover
// to .repair-old before the .repair-new.jpg file takes its place, and the next run has to settle
// each state without help.
void TestComicInfoRepairer::interruptedRepairIsCleanedUp()
{
    const QString covers = metadata(m_root) + QStringLiteral("/covers/");
    const QString cover = coverOf(m_root, "cover.cbz");
    const QString other = coverOf(m_root, "ratio.cbz");
    // A crash between moving the old cover aside and installing the new one ...
    QVERIFY(QFile::rename(cover, cover + QStringLiteral(".repair-old")));
    // ... one after the new cover was installed ...
    QVERIFY(QFile::copy(other, other + QStringLiteral(".repair-old")));
    // ... and a new cover never installed.
    QVERIFY(writeFile(covers + QStringLiteral("abc.jpg.repair-new.jpg"), "partial"));

    ComicInfoRepairer repairer(m_settings.get());
    runRepair(repairer, m_root);
    // This cover can only have come back from its .repair-old name, since a repair count of zero
    // rules out that a new one was drawn.
    QVERIFY(QFileInfo::exists(cover));
    QVERIFY(QFileInfo::exists(other));
    QCOMPARE(QDir(covers).entryList({ "*.repair-*" }), QStringList());
    // Nothing needed repair once the covers were back.
    QCOMPARE(repairer.repairedCount, 0);
}

// The rule tested is that no moment of the swap leaves a comic without a picture: either the cover
// or its .repair-old file must be there, and a later run must be able to finish the work.
void TestComicInfoRepairer::killedRepairLeavesEveryCover()
{
    // Many comics whose covers need replacing; the repair process is killed mid-way.
    for (int i = 0; i < 30; ++i)
        QVERIFY(makeCbz(m_root + QStringLiteral("/many/%1.cbz").arg(i), 1, 100 + i));
    LibraryCreator creator(m_settings.get());
    creator.updateLibrary(m_root, metadata(m_root));
    creator.start();
    creator.wait();
    // Marks every row, so that the child has far more comics to do than the three after which it
    // is killed.
    sql(m_root, QStringLiteral("UPDATE comic_info SET numPages = NULL"));
    const QStringList hashes
        = sql(m_root, QStringLiteral("SELECT hash FROM comic_info")).split(QLatin1Char('\n'));
    // 5 from init() plus 30 made here. Equal archives would share a row and lower the count, hence
    // the different number passed for each.
    QCOMPARE(hashes.size(), 35);

    // This same program is started again, and main() hands the arguments to runChildRepair(). A
    // separate process is needed because killing the repair must not end the test.
    QProcess child;
    child.start(
        QCoreApplication::applicationFilePath(), { QStringLiteral("--repair"), m_root, m_dir->path() });
    QVERIFY(child.waitForStarted());
    // Kill it as soon as it reports its third comic: the next cover is being replaced right then.
    int reported = 0;
    // The limit of 60 seconds holds for each wait, not for the loop. On a timeout or when the
    // child exits, the loop ends and the check below decides.
    while (reported < 3 && child.waitForReadyRead(60000)) {
        // Several lines can arrive at once, so the count may pass three; a line received only in
        // part stays buffered until its end comes.
        while (child.canReadLine())
            reported += child.readLine().startsWith("processed");
    }
    QVERIFY(reported >= 3);
    // On Unix this is SIGKILL, so the child cannot tidy up. Waiting for its end makes sure that
    // nothing changes the files while they are examined.
    child.kill();
    child.waitForFinished();

    QCOMPARE(sql(m_root, QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    const QString covers = metadata(m_root) + QStringLiteral("/covers/");
    // This must come before the next repair, which would clear the .repair-old files away.
    for (const QString &hash : hashes) {
        const QString cover = covers + hash + QStringLiteral(".jpg");
        QVERIFY2(QFileInfo::exists(cover) || QFileInfo::exists(cover + QStringLiteral(".repair-old")),
            qPrintable(hash));
    }

    // This run restores what was moved aside and handles the rows the child did not reach.
    ComicInfoRepairer repairer(m_settings.get());
    runRepair(repairer, m_root);
    QCOMPARE(repairer.failedCount, 0);
    QCOMPARE(sql(m_root, QStringLiteral("SELECT COUNT(*) FROM comic_info WHERE numPages IS NULL")),
        QStringLiteral("0"));
    QCOMPARE(QDir(covers).entryList({ "*.repair-*" }), QStringList());
    for (const QString &hash : hashes)
        QCOMPARE(imageSize(covers + hash + QStringLiteral(".jpg")), QSize(480, 720));
}

// More rows than one batch holds must all be visited, and a stop must take effect between batches.
// The scanned comics already have page counts, so the NULL condition in the second INSERT picks
// just the 2500 new rows.
void TestComicInfoRepairer::batchesAndStop()
{
    // 2500 rows whose files are missing, written straight into the database.
    sql(m_root,
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
            "INSERT INTO comic_info (hash, numPages) SELECT printf('%040d', i) || '10', NULL FROM n; "
            "INSERT INTO comic (parentId, comicInfoId, fileName, path) "
            "SELECT 1, id, 'missing.cbz', '/missing/' || id || '.cbz' FROM comic_info WHERE numPages IS "
            "NULL;"));
    ComicInfoRepairer repairer(m_settings.get());
    runRepair(repairer, m_root);
    QCOMPARE(repairer.missingCount, 2500);
    QVERIFY(!repairer.stopped);

    // The direct connection calls the lambda in the emitting thread, before the repairer goes on.
    // A queued call would need this thread's event loop, which does not run while runRepair()
    // waits.
    int processed = 0;
    connect(
        &repairer, &ComicInfoRepairer::comicProcessed, &repairer,
        [&repairer, &processed] {
            if (++processed == ComicInfoRepairer::batchSize)
                repairer.stop();
        },
        Qt::DirectConnection);
    runRepair(repairer, m_root);
    QVERIFY(repairer.stopped);
    // stop() comes with the last comic of the first batch, so none of the remaining 1500 rows may
    // be counted.
    QCOMPARE(repairer.missingCount, 1000);
}

// A busy lock is an outcome of its own: the run ends with lockBusy and a message, but without the
// failed signal. The test itself holds the lock, so the holder is on this host.
void TestComicInfoRepairer::lockBusy()
{
    LibraryMaintenanceLock lock(m_root);
    QVERIFY(lock.tryLock(false));
    ComicInfoRepairer repairer(m_settings.get());
    QSignalSpy failed(&repairer, &ComicInfoRepairer::failed);
    runRepair(repairer, m_root);
    QVERIFY(repairer.lockBusy);
    QVERIFY(repairer.lockHolderOnThisHost);
    QVERIFY(
        repairer.errorText.startsWith(QLatin1String("Another maintenance operation is using this library")));
    QCOMPARE(failed.size(), 0);
}

// The second process of the kill test: repairs and reports every comic at once.
static int runChildRepair(const QString &root, const QString &settingsFolder)
{
    auto config = settings(settingsFolder);
    ComicInfoRepairer repairer(config.get());
    QObject::connect(
        &repairer, &ComicInfoRepairer::comicProcessed, &repairer,
        [](const QString &path) {
            std::printf("processed %s\n", qPrintable(path));
            // Output to a pipe is buffered in blocks. Without the flush the parent would see the
            // lines late, and those still in the buffer would be lost with the kill.
            std::fflush(stdout);
        },
        Qt::DirectConnection);
    repairer.repair(root, metadata(root), false);
    repairer.wait();
    return 0;
}

// Written out instead of using a QTest macro, because the worker mode must be recognised before
// QTest reads the arguments and takes --repair for one of its own options.
int main(int argc, char *argv[])
{
    LibraryFixtures::IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    // The four are the program, --repair, the library root and the settings folder, in the order
    // in which killedRepairLeavesEveryCover() passes them.
    if (argc == 4 && qstrcmp(argv[1], "--repair") == 0)
        return runChildRepair(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestComicInfoRepairer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_comicinforepairer.moc"
