/*
 * Runs real creation and update jobs on folder trees built in temporary directories, then checks
 * the database rows, the cover files and the signals they leave behind. A typical test makes
 * comics with the fixtures, creates a library, changes the tree or the rows, updates, and reads
 * the result back with sql() or dump(). createLibrary and updateLibrary set up a LibraryCreator
 * and pass it to runJob, which blocks until the job ends and returns what its signals reported.
 * The program doubles as its own helper process: started with "--create" or "--update", main()
 * runs one job through runChildJob instead of the tests.
 */
#include "librarycreator.h"
#include "librarymaintenancelock.h"
#include "scanfixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace ScanFixtures;

namespace {

// What one job said through its signals. A job that emitted none of the signals recorded here
// leaves the counters at 0 and the lists empty, and runChildJob reads that state as a request to
// end the program.
struct JobOutcome {
    int created = 0;
    int updated = 0;
    // Errors from opening and from creating the database end up in the same list, so a test that
    // needs to know which one it got has to look at the text.
    QStringList failures;
    // Paths in the order comicAdded was emitted. A comic that reuses a metadata row already in the
    // library does not show up here, so this is no list of all new rows.
    QStringList added;
};

// Runs a job that has already been configured and returns its outcome. The connections are made
// before start(), so an early signal is not lost. They are direct because this thread sits in
// wait() and runs no event loop: a queued call would not arrive before the function returns. The
// lambdas therefore run in the thread that emits, and wait() makes their writes visible here.
JobOutcome runJob(LibraryCreator &creator)
{
    JobOutcome outcome;
    QObject::connect(
        &creator, &LibraryCreator::created, &creator, [&outcome] { ++outcome.created; },
        Qt::DirectConnection);
    QObject::connect(
        &creator, &LibraryCreator::updated, &creator, [&outcome] { ++outcome.updated; },
        Qt::DirectConnection);
    QObject::connect(
        &creator, &LibraryCreator::failedOpeningDB, &creator,
        [&outcome](const QString &error) { outcome.failures << error; }, Qt::DirectConnection);
    QObject::connect(
        &creator, &LibraryCreator::failedCreatingDB, &creator,
        [&outcome](const QString &error) { outcome.failures << error; }, Qt::DirectConnection);
    QObject::connect(
        &creator, &LibraryCreator::comicAdded, &creator,
        [&outcome](const QString &path, const QString &) { outcome.added << path; }, Qt::DirectConnection);
    creator.start();
    creator.wait();
    // The lambdas hold a reference to the local outcome, so they have to be cut off before it goes
    // out of scope. This also drops the cancel and stop handlers some tests attach with the
    // creator as context object, but not a QSignalSpy, which is a receiver of its own.
    QObject::disconnect(&creator, nullptr, &creator, nullptr);
    return outcome;
}

// The folder given to jobs as the place of the library's own data; the tests find library.zdb and
// covers/<hash>.jpg below it. It lies inside the comics root, so a copy of the tree carries the
// database along, which updateMatchesFreshCreation has to undo.
QString metadata(const QString &root)
{
    return root + QStringLiteral("/.zimbrellibrary");
}

// Uses a new LibraryCreator for the job, so no state passes from one job to the next except
// through the disk. The settings object has to outlive the call. Tests that need a thread count, a
// cancel or a stop build the creator themselves and call runJob directly.
JobOutcome createLibrary(const QString &root, QSettings *settings)
{
    LibraryCreator creator(settings);
    creator.createLibrary(root, metadata(root));
    return runJob(creator);
}

JobOutcome updateLibrary(const QString &root, QSettings *settings)
{
    LibraryCreator creator(settings);
    creator.updateLibrary(root, metadata(root));
    return runJob(creator);
}

// Holds the cases the import has to convert: "A, B" as a list, a date in three elements, "Yes" for
// black and white, and an issue number inside a web address. The second Title sits inside an
// Unknown element and must not replace "The Title". The expected values are listed in
// createsLibraryFromRealTree, so a change here needs one there.
QString comicInfoXml()
{
    return QStringLiteral(
        "<?xml version=\"1.0\"?>\n<ComicInfo>"
        "<Title>The Title</Title><Series>Series Name</Series><Number>7</Number><Count>12</Count>"
        "<Volume>3</Volume><AlternateSeries>Alt</AlternateSeries><AlternateNumber>2</AlternateNumber>"
        "<AlternateCount>5</AlternateCount><Summary>A summary</Summary><Notes>Some notes</Notes>"
        "<Year>2001</Year><Month>3</Month><Day>5</Day><Writer>A, B</Writer><Penciller>P</Penciller>"
        "<Inker>I</Inker><Colorist>C</Colorist><Letterer>L</Letterer><CoverArtist>CA</CoverArtist>"
        "<Editor>E</Editor><Publisher>Pub</Publisher><Imprint>Imp</Imprint><Genre>Action</Genre>"
        "<Web>https://comicvine.example/issue/4000-12345/</Web><LanguageISO>en</LanguageISO>"
        "<Format>TPB</Format><BlackAndWhite>Yes</BlackAndWhite><Manga>No</Manga>"
        "<Characters>X, Y</Characters><Teams>T1, T2</Teams><Locations>L1</Locations>"
        "<StoryArc>Arc</StoryArc><SeriesGroup>Group</SeriesGroup><AgeRating>Teen</AgeRating>"
        "<MainCharacterOrTeam>Hero</MainCharacterOrTeam><Review>Good</Review>"
        "<Unknown><Title>ignored</Title></Unknown></ComicInfo>");
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot ending in _data
// to fill the table for the test of that name. Tests that touch the disk each work in a temporary
// directory of their own, so they can run alone. The moc file is included at the end because the
// Q_OBJECT class is defined in a source file.
class TestLibraryCreator : public QObject {
    Q_OBJECT

private slots:
    void relativePaths_data();
    void relativePaths();
    void createsLibraryFromRealTree();
    void fileWithoutPagesStaysOutAfterUpdates();
    void parallelWorkKeepsWalkOrder_data();
    void parallelWorkKeepsWalkOrder();
    void updateCycles();
    void deletedEntriesLeaveTheLibrary_data();
    void coverRatioIsWidthOverHeight_data();
    void coverRatioIsWidthOverHeight();
    void deletedEntriesLeaveTheLibrary();
    void replacedComicKeepsMetadata();
    void unreadableReplacementKeepsEntry();
    void namesDifferingInCaseKeepTheirRows();
    void touchedFiles_data();
    void touchedFiles();
    void updateMatchesFreshCreation_data();
    void updateMatchesFreshCreation();
    void unchangedUpdatePurgesUnusedInfo_data();
    void unchangedUpdatePurgesUnusedInfo();
    void cancelledUpdateRollsBack();
    void cancelledUpdateLeavesNoCovers();
    void stoppedUpdateKeepsWork();
    void stoppedUpdateKeepsMovedComicMetadata();
    void secondProcessIsRefused();
    void busyDatabaseFailsClearly();
    void emptyRootIsTreatedAsUnavailable();
    void symbolicLinkLoopsEnd();
    void linkToMissingTargetKeepsRows();
    void nestedRootTextKeepsPath();
    void oneFolderUpdate();
    void creationOverExistingDatabaseUpdates();
    void updateWithoutLibraryFolderSaysSo();
    void missingArchiveLibraryEndsTheProgram();
};

// Each row gives a root, an entry and the path the library is expected to store. A stored path
// starts with a slash and is relative to the root.
void TestLibraryCreator::relativePaths_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("relative");
    QTest::addRow("file in root") << "/lib"
                                  << "/lib/a.cbz"
                                  << "/a.cbz";
    // Just the leading root may be taken off. Removing the text "/a" wherever it occurs would turn
    // "/a/b/a/c" into "/b/c" and lose a folder.
    QTest::addRow("root text repeats") << "/a"
                                       << "/a/b/a/c"
                                       << "/b/a/c";
    // The slash at the end of the root belongs to the result too: cutting off "/a/" by its length
    // would leave "b/a/c" without the leading slash.
    QTest::addRow("root with slash") << "/a/"
                                     << "/a/b/a/c"
                                     << "/b/a/c";
    // The entry is normalised before the root is taken off: "/lib//x/../y.cbz" becomes
    // "/lib/y.cbz" and then "/y.cbz".
    QTest::addRow("unclean entry") << "/lib"
                                   << "/lib//x/../y.cbz"
                                   << "/y.cbz";
    // "/library" begins with the text "/lib" but does not lie below it. Such an entry comes back
    // unchanged rather than as "rary/a.cbz", so the comparison has to end at a path separator.
    QTest::addRow("similar prefix is a name") << "/lib"
                                              << "/library/a.cbz"
                                              << "/library/a.cbz";
}

void TestLibraryCreator::relativePaths()
{
    QFETCH(QString, root);
    QFETCH(QString, entry);
    QFETCH(QString, relative);
    QCOMPARE(LibraryCreator::relativePathFor(root, entry), relative);
}

// Checks a whole creation from end to end: several archive formats, a PDF, an EPUB, an empty
// folder and files that are no comics go in, and folder rows, comic rows, covers, imported
// metadata and child counts are compared with what the tree calls for.
void TestLibraryCreator::createsLibraryFromRealTree()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/My Comics");
    // The checks on title, series and the other imported fields further down depend on this
    // setting being on.
    auto config = settings(dir.path(), { { QStringLiteral("IMPORT_COMIC_INFO_XML_METADATA"), true } });

    // What the loop after the creation needs to know of an archive: its path relative to the root,
    // the number of pages and the size of its pages, from which the cover size is worked out. The
    // PDF and the EPUB are not recorded and have checks of their own.
    struct Made {
        QString path;
        int pages;
        QSize page;
    };
    QList<Made> made;
    QString error;
    using ComicFixtures::Packer;
    // Writes one archive below the root, making its folder first, and records it once the writing
    // succeeded. The calls use a different seed each, so contents and hashes differ and no two
    // comics share a metadata row or a cover; the cover count further down rests on that.
    auto archive = [&](const QString &relative, Packer packer, int count, int seed, QSize size,
                       QList<ComicFixtures::Entry> extra = {}) {
        QList<ComicFixtures::Entry> entries = pages(count, seed, size.width(), size.height());
        entries.append(extra);
        QDir().mkpath(QFileInfo(root + relative).absolutePath());
        QVERIFY2(ComicFixtures::makeArchive(root + relative, packer, entries, &error), qPrintable(error));
        made.append({ relative, count, size });
    };

    archive(QStringLiteral("/Action Comics 1.cbz"), Packer::ZipStored, 3, 1, QSize(300, 450),
        { { QStringLiteral("ComicInfo.xml"), comicInfoXml().toUtf8() } });
    // The name has accents, an emoji outside the 16-bit range and spaces, so it tests the path on
    // its way through the file system, the archive reader and the database.
    archive(QStringLiteral("/Ünïcode ñame 🦸 2.cbr"), Packer::Rar4Stored, 2, 2, QSize(200, 300));
    archive(QStringLiteral("/series/vol 10.cb7"), Packer::SevenZip, 4, 3, QSize(800, 400));
    archive(QStringLiteral("/series/vol 2.cbt"), Packer::Tar, 2, 4, QSize(200, 500));
    archive(QStringLiteral("/series/vol 3.arj"), Packer::Arj, 5, 5, QSize(120, 180));
    archive(QStringLiteral("/series/rar five.cbr"), Packer::Rar5Stored, 2, 6, QSize(120, 180));
    // Title is complete here, but Series is never closed. The title must still not reach the
    // database, so the import may not write fields while it is still parsing.
    archive(QStringLiteral("/bad xml.cbz"), Packer::ZipDeflated, 2, 7, QSize(120, 180),
        { { QStringLiteral("ComicInfo.xml"), QByteArray("<ComicInfo><Title>Half</Title><Series>") } });
    archive(QStringLiteral("/only/sub/one.cbz"), Packer::ZipStored, 1, 8, QSize(120, 180));
    QVERIFY(writeFile(root + QStringLiteral("/series/deep/inner/book.pdf"),
        ComicFixtures::makePdf({ QSizeF(300, 450), QSizeF(300, 450) })));
    QVERIFY(ComicFixtures::makeEpub(
        root + QStringLiteral("/books/picture book.epub"), ComicFixtures::imageEpubEntries(3), &error));
    // A folder without comics gets no row, which is why "/empty" is absent from the expected
    // folder list.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/empty")));
    QVERIFY(writeFile(root + QStringLiteral("/notes.txt"), "not a comic"));
    // The suffix makes this file a candidate, so it is turned away when it is opened, not by its
    // name as notes.txt is.
    QVERIFY(writeFile(root + QStringLiteral("/broken.cbz"), QByteArray(4096, 'x')));

    const JobOutcome outcome = createLibrary(root, config.get());
    QCOMPARE(outcome.failures, QStringList());
    QCOMPARE(outcome.created, 1);

    // "/only" and "/series/deep" hold no comic directly and have rows because a comic lies further
    // down. The root is the row with id 1 and path "/". For a folder right below it, joining
    // parent path and name would give "//series", so the parent query accepts "/" followed by the
    // name as a separate case.
    QCOMPARE(sql(root, QStringLiteral("SELECT path FROM folder ORDER BY path")).split(QLatin1Char('\n')),
        QStringList(
            { "/", "/books", "/only", "/only/sub", "/series", "/series/deep", "/series/deep/inner" }));
    // Every folder row's parent is the folder above it.
    QCOMPARE(sql(root,
                 QStringLiteral("SELECT COUNT(*) FROM folder f JOIN folder p ON f.parentId = p.id "
                                "WHERE f.id != 1 AND f.path != p.path || '/' || f.name "
                                "AND NOT (p.id = 1 AND f.path = '/' || f.name)")),
        QStringLiteral("0"));

    // The joins below bring the comic, its metadata and its folder together, so a row that points
    // to a missing partner gives no result and fails the test.
    for (const Made &comic : made) {
        const QString file = root + comic.path;
        // Single quotes in a path are doubled because the path is placed in the SQL text itself,
        // where one quote would end the literal.
        const QString row = sql(root,
            QStringLiteral("SELECT ci.hash, ci.numPages, ci.originalCoverSize, "
                           "c.fileName, f.path FROM comic c JOIN comic_info ci ON "
                           "c.comicInfoId = ci.id JOIN folder f ON c.parentId = f.id "
                           "WHERE c.path = '%1'")
                .arg(QString(comic.path).replace(QLatin1Char('\''), QStringLiteral("''"))));
        const QStringList columns = row.split(QLatin1Char('|'));
        // sql() separates columns with '|'. An empty result splits into one empty column, so this
        // catches a missing row before the indexes below are used.
        QVERIFY2(columns.size() == 5, qPrintable(comic.path + QStringLiteral(": ") + row));
        QCOMPARE(columns.at(0), shellHash(file));
        QCOMPARE(columns.at(1).toInt(), comic.pages);
        QCOMPARE(columns.at(2), QStringLiteral("%1x%2").arg(comic.page.width()).arg(comic.page.height()));
        QCOMPARE(columns.at(3), QFileInfo(file).fileName());
        // For a comic directly in the root, such as "/bad xml.cbz", path() gives "/", the path of
        // the root row.
        QCOMPARE(columns.at(4), QFileInfo(comic.path).path());

        // A cover file is named after the hash of its comic, so identical comics share one cover.
        const QSize cover
            = imageSize(metadata(root) + QStringLiteral("/covers/") + columns.at(0) + QStringLiteral(".jpg"));
        // Covers are scaled by shape. A landscape page gets width 640: 800x400 becomes 640x320. A
        // page narrower than half its height gets height 960: 200x500 has ratio 0.4 and becomes
        // 384x960, where a width of 480 would have made it 1200 high. Other pages get width 480:
        // 300x450 becomes 480x720. The divisions are on integers and cut off fractions.
        QSize expected;
        if (comic.page.width() > comic.page.height())
            expected = QSize(640, 640 * comic.page.height() / comic.page.width());
        else if (double(comic.page.width()) / comic.page.height() < 0.5)
            expected = QSize(960 * comic.page.width() / comic.page.height(), 960);
        else
            expected = QSize(480, 480 * comic.page.height() / comic.page.width());
        QCOMPARE(cover, expected);
        QVERIFY(outcome.added.contains(comic.path));
    }

    // The PDF and the EPUB are comics as well.
    QCOMPARE(sql(root,
                 QStringLiteral("SELECT ci.numPages FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id "
                                "WHERE c.path = '/series/deep/inner/book.pdf'")),
        QStringLiteral("2"));
    QCOMPARE(sql(root,
                 QStringLiteral("SELECT ci.numPages FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id "
                                "WHERE c.path = '/books/picture book.epub'")),
        QStringLiteral("3"));
    const QString pdfHash = sql(root,
        QStringLiteral("SELECT ci.hash FROM comic c JOIN comic_info ci ON "
                       "c.comicInfoId = ci.id WHERE c.fileName = 'book.pdf'"));
    QCOMPARE(pdfHash, shellHash(root + QStringLiteral("/series/deep/inner/book.pdf")));
    // The PDF page measures 300 by 450, so it falls under the same rule as a portrait image and
    // its cover is 480 wide.
    QVERIFY(imageSize(metadata(root) + QStringLiteral("/covers/") + pdfHash + QStringLiteral(".jpg")).width()
        == 480);

    // Files that are no comics leave no row and no cover behind.
    QCOMPARE(
        sql(root, QStringLiteral("SELECT COUNT(*) FROM comic WHERE fileName IN ('notes.txt', 'broken.cbz')")),
        QStringLiteral("0"));
    // Eight archives plus the PDF and the EPUB make ten covers. An extra file here would be a
    // cover written for a file that then got no row.
    QCOMPARE(QDir(metadata(root) + QStringLiteral("/covers")).entryList(QDir::Files).size(), made.size() + 2);

    // Every field the document maps, the list separators turned into line breaks.
    const QString fields = sql(root,
        QStringLiteral(
            "SELECT title, series, number, count, volume, alternateSeries, alternateNumber, alternateCount, "
            "synopsis, notes, date, writer, penciller, inker, colorist, letterer, coverArtist, editor, "
            "publisher, "
            "imprint, genere, comicVineID, languageISO, format, color, characters, teams, locations, "
            "storyArc, "
            "seriesGroup, ageRating, mainCharacterOrTeam, review FROM comic c JOIN comic_info ci "
            "ON c.comicInfoId = ci.id WHERE c.fileName = 'Action Comics 1.cbz'"));
    // Day 5, month 3 and year 2001 come out as "5/3/2001", the web address ending in "4000-12345"
    // as "12345", and black and white "Yes" as color "0". List values contain line breaks, so the
    // result is split at '|' alone and the query has to return a single row.
    QCOMPARE(fields.split(QLatin1Char('|')),
        QStringList({ "The Title", "Series Name", "7", "12", "3", "Alt", "2", "5", "A summary", "Some notes",
            "5/3/2001", "A\nB", "P", "I", "C", "L", "CA", "E", "Pub", "Imp", "Action", "12345", "en", "TPB",
            "0", "X\nY", "T1\nT2", "L1", "Arc", "Group", "Teen", "Hero", "Good" }));
    // Malformed XML writes no metadata at all.
    QCOMPARE(sql(root,
                 QStringLiteral("SELECT IFNULL(title, 'null') FROM comic c JOIN comic_info ci "
                                "ON c.comicInfoId = ci.id WHERE c.fileName = 'bad xml.cbz'")),
        QStringLiteral("null"));

    // Children counts: "/series" holds three archives, a RAR 5 file and the folder "deep".
    QCOMPARE(sql(root, QStringLiteral("SELECT numChildren FROM folder WHERE path = '/series'")),
        QStringLiteral("5"));
    // SQLite's own check of the file's structure; it answers with the single word "ok" when it
    // finds nothing.
    QCOMPARE(sql(root, QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
}

// Two files have a comic's suffix but no pages: one is no archive at all, the other a readable
// archive with just a text file in it. As they have no row, an update meets them as new files
// again and has to reach the same result as the creation.
void TestLibraryCreator::fileWithoutPagesStaysOutAfterUpdates()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/good.cbz"), 2, 1));
    QVERIFY(writeFile(root + QStringLiteral("/not really.cbz"), QByteArray(2048, 'z')));
    QVERIFY(ComicFixtures::makeArchive(root + QStringLiteral("/text only.cbz"),
        ComicFixtures::Packer::ZipStored, { { QStringLiteral("readme.txt"), "text" } }));

    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    const QString comics = QStringLiteral("SELECT fileName FROM comic ORDER BY fileName");
    QCOMPARE(sql(root, comics), QStringLiteral("good.cbz"));
    QCOMPARE(QDir(metadata(root) + QStringLiteral("/covers")).entryList(QDir::Files).size(), 1);

    // The second round shows that the first update left nothing behind that would change the
    // outcome of the next one.
    for (int round = 0; round < 2; ++round) {
        const JobOutcome outcome = updateLibrary(root, config.get());
        QCOMPARE(outcome.failures, QStringList());
        QCOMPARE(outcome.updated, 1);
        QCOMPARE(sql(root, comics), QStringLiteral("good.cbz"));
        // A cover left over from a rejected file would make this two.
        QCOMPARE(QDir(metadata(root) + QStringLiteral("/covers")).entryList(QDir::Files).size(), 1);
    }
}

// The expected order is the same for both rows: with eight helpers, extractions can finish in
// another order than they began, and this must not show in the library.
void TestLibraryCreator::parallelWorkKeepsWalkOrder_data()
{
    QTest::addColumn<int>("threads");
    QTest::addRow("one helper") << 1;
    QTest::addRow("eight helpers") << 8;
}

// Checks that signals and row ids follow the order of the walk, not the order in which the helpers
// finish, and that comics with equal content share one metadata row.
void TestLibraryCreator::parallelWorkKeepsWalkOrder()
{
    QFETCH(int, threads);
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    // Folders and files interleaved by name; the same content under several names.
    QStringList expected;
    // Odd numbers make a folder with five comics, even numbers a single file: "01 folder/1" to "01
    // folder/5", then "02.cbz", then "03 folder/1" and so on, 3 * 5 + 3 = 18 paths. The numbers
    // have two digits so that sorting by name gives the order of the loop, and the seeds differ so
    // that contents do.
    for (int i = 1; i <= 6; ++i) {
        if (i % 2) {
            for (int j = 1; j <= 5; ++j) {
                const QString path
                    = QStringLiteral("/%1 folder/%2.cbz").arg(i, 2, 10, QLatin1Char('0')).arg(j);
                QVERIFY(makeCbz(root + path, 1, i * 10 + j));
                expected << path;
            }
        } else {
            const QString path = QStringLiteral("/%1.cbz").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(makeCbz(root + path, 2, i));
            expected << path;
        }
    }
    // These sort after the original "02.cbz", so it has been found before the copies are reached.
    const QStringList copies = { "/07 copy.cbz", "/08 copy.cbz", "/09 copy.cbz" };
    for (const QString &copy : copies)
        QVERIFY(QFile::copy(root + QStringLiteral("/02.cbz"), root + copy));
    // A comic with content of its own after the copies shows that the order still holds once
    // comics without extraction have been passed.
    QVERIFY(makeCbz(root + QStringLiteral("/10.cbz"), 1, 99));

    LibraryCreator creator(config.get());
    // Has to be set before runJob starts the thread, as it applies to the job about to run.
    creator.setExtractionThreadCount(threads);
    creator.createLibrary(root, metadata(root));
    const JobOutcome outcome = runJob(creator);
    QCOMPARE(outcome.failures, QStringList());
    // Copies of a comic already in the library reuse its row and cover: nothing to extract.
    QCOMPARE(outcome.added, expected + QStringList({ "/10.cbz" }));
    // Ids rise with each insertion, so sorting by id shows the order in which rows were written.
    // Unlike the signals, the rows include the three copies, in their place between "06" and "10".
    QCOMPARE(sql(root, QStringLiteral("SELECT path FROM comic ORDER BY id")).split(QLatin1Char('\n')),
        expected + copies + QStringList({ "/10.cbz" }));
    QCOMPARE(sql(root,
                 QStringLiteral("SELECT COUNT(DISTINCT comicInfoId) FROM comic WHERE path IN "
                                "('/02.cbz', '/07 copy.cbz', '/08 copy.cbz', '/09 copy.cbz')")),
        QStringLiteral("1"));
    // 18 comics plus "10.cbz" make 19 metadata rows for 22 comic rows, since the three copies use
    // the one of "02.cbz".
    QCOMPARE(
        sql(root, QStringLiteral("SELECT COUNT(*) FROM comic_info")), QString::number(expected.size() + 1));
    QCOMPARE(
        QDir(metadata(root) + QStringLiteral("/covers")).entryList(QDir::Files).size(), expected.size() + 1);
}

// Takes one library through an update without changes and then through one that adds, removes and
// renames, and checks which rows keep their ids, which go and which are new.
void TestLibraryCreator::updateCycles()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/issues/2.cbz"), 2, 1));
    QVERIFY(makeCbz(root + QStringLiteral("/issues/10.cbz"), 3, 2));
    QVERIFY(makeCbz(root + QStringLiteral("/old name/a.cbz"), 2, 3));
    QVERIFY(makeCbz(root + QStringLiteral("/gone.cbz"), 2, 4));
    QVERIFY(makeCbz(root + QStringLiteral("/kept.cbz"), 2, 5));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());

    // Joins path and id into one text per comic, so comparing the lists before and after shows at
    // once whether a path kept its row.
    const QString idsQuery = QStringLiteral("SELECT path || '=' || id FROM comic ORDER BY path");
    const QStringList before = sql(root, idsQuery).split(QLatin1Char('\n'));
    // Read now because the row is gone after the update, and the hash is needed to look for the
    // leftover metadata and cover.
    const QString goneHash = sql(root,
        QStringLiteral("SELECT hash FROM comic_info ci JOIN comic c ON "
                       "c.comicInfoId = ci.id WHERE c.fileName = 'gone.cbz'"));
    const QString renamedFolderId
        = sql(root, QStringLiteral("SELECT id FROM folder WHERE path = '/old name'"));

    // An unchanged tree changes nothing.
    const QString dumpBefore = dump(root);
    JobOutcome outcome = updateLibrary(root, config.get());
    QCOMPARE(outcome.failures, QStringList());
    QCOMPARE(outcome.updated, 1);
    // Comparing whole dumps, not counts, also catches a row that was deleted and inserted again or
    // a value written without need.
    QCOMPARE(dump(root), dumpBefore);

    // Add, remove and rename in one round.
    QVERIFY(makeCbz(root + QStringLiteral("/issues/3.cbz"), 4, 6));
    QVERIFY(QFile::remove(root + QStringLiteral("/gone.cbz")));
    // Renaming the folder changes the paths of its comics but not their contents, so the comic row
    // is new while its metadata can be found again by hash.
    QVERIFY(QDir(root).rename(QStringLiteral("old name"), QStringLiteral("new name")));
    outcome = updateLibrary(root, config.get());
    QCOMPARE(outcome.failures, QStringList());
    // The renamed folder's comic has the same content: its metadata row is reused, nothing extracted.
    QCOMPARE(outcome.added, QStringList({ "/issues/3.cbz" }));

    const QStringList after = sql(root, idsQuery).split(QLatin1Char('\n'));
    // One comic went and one came, and the one in the renamed folder counts once on each side, so
    // five stay five.
    QCOMPARE(after.size(), before.size());
    for (const QString &entry : before) {
        // The two entries left out are the removed comic and the one in the renamed folder, whose
        // rows are not expected to survive.
        if (entry.startsWith(QLatin1String("/issues/")) || entry.startsWith(QLatin1String("/kept.cbz")))
            QVERIFY2(after.contains(entry), qPrintable(entry)); // same path, same id
    }
    QCOMPARE(sql(root,
                 QStringLiteral("SELECT COUNT(*) FROM comic WHERE path IN ('/gone.cbz', '/old name/a.cbz')")),
        QStringLiteral("0"));
    // A renamed folder is handled as one folder gone and another one found, so it does not keep
    // its id.
    QVERIFY(sql(root, QStringLiteral("SELECT id FROM folder WHERE path = '/new name'")) != renamedFolderId);
    QCOMPARE(sql(root, QStringLiteral("SELECT COUNT(*) FROM folder WHERE path = '/old name'")),
        QStringLiteral("0"));
    QCOMPARE(sql(root,
                 QStringLiteral("SELECT numPages FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id "
                                "WHERE c.path = '/issues/3.cbz'")),
        QStringLiteral("4"));
    // "2.cbz", "10.cbz" and the added "3.cbz": the count has to be renewed for a folder that stays
    // in place.
    QCOMPARE(sql(root, QStringLiteral("SELECT numChildren FROM folder WHERE path = '/issues'")),
        QStringLiteral("3"));
    // The metadata of a vanished file goes, and its cover with it.
    QCOMPARE(sql(root, QStringLiteral("SELECT COUNT(*) FROM comic_info WHERE hash = '%1'").arg(goneHash)),
        QStringLiteral("0"));
    QVERIFY(
        !QFileInfo::exists(metadata(root) + QStringLiteral("/covers/") + goneHash + QStringLiteral(".jpg")));
    QCOMPARE(sql(root, QStringLiteral("PRAGMA foreign_key_check")), QString());
}

// Each row lists entries to delete, relative to the root and taken from the tree the test builds.
// Together they cover the start, the middle and the end of a listing; at the end, no later file on
// disk follows the row that has to go.
void TestLibraryCreator::deletedEntriesLeaveTheLibrary_data()
{
    QTest::addColumn<QStringList>("deleted");
    QTest::addRow("first file") << QStringList { "/s/a.cbz" };
    QTest::addRow("middle file") << QStringList { "/s/b.cbz" };
    QTest::addRow("last file") << QStringList { "/s/c.cbz" };
    QTest::addRow("last two files") << QStringList { "/s/b.cbz", "/s/c.cbz" };
    // The folder "/s" itself remains on disk with nothing in it, so its listing is empty while the
    // database still has three comics for it.
    QTest::addRow("every file of a folder") << QStringList { "/s/a.cbz", "/s/b.cbz", "/s/c.cbz" };
    QTest::addRow("last file of the root") << QStringList { "/z.cbz" };
    // This entry is a folder: its row and that of the comic inside must go, while "/t" stays
    // because of "/t/x".
    QTest::addRow("last folder of a folder without comics") << QStringList { "/t/y" };
    // With "w.cbz" gone, "/u" has no comics of its own left but still leads to "/u/v/3.cbz", which
    // has to stay.
    QTest::addRow("last comic of a folder that also has folders") << QStringList { "/u/w.cbz" };
}

// Whatever place a deleted file or folder had in its folder's listing, the update drops its rows.
void TestLibraryCreator::deletedEntriesLeaveTheLibrary()
{
    QFETCH(QStringList, deleted);
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    // Listed in path order, because what remains of this list is compared with a query sorted by
    // path.
    const QStringList files { "/s/a.cbz", "/s/b.cbz", "/s/c.cbz", "/t/x/1.cbz", "/t/y/2.cbz", "/u/v/3.cbz",
                              "/u/w.cbz", "/z.cbz" };
    int seed = 0;
    for (const QString &file : files)
        QVERIFY(makeCbz(root + file, 2, ++seed));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());

    // Works out the surviving comics from the list alone. A file is gone when it is named itself
    // or lies below a deleted folder; the slash added to the entry keeps "/t/y" from matching a
    // name that merely starts with it.
    QStringList expected;
    for (const QString &file : files) {
        const bool gone = std::any_of(deleted.cbegin(), deleted.cend(), [&](const QString &entry) {
            return file == entry || file.startsWith(entry + QLatin1Char('/'));
        });
        if (!gone)
            expected << file;
    }
    for (const QString &entry : deleted) {
        const QString path = root + entry;
        // QFile::remove does not delete directories, so folders need the recursive call.
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    }
    QCOMPARE(updateLibrary(root, config.get()).failures, QStringList());

    // Empty parts are skipped because an empty result would otherwise split into one empty string,
    // not into an empty list.
    QCOMPARE(sql(root, QStringLiteral("SELECT path FROM comic ORDER BY path")).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             expected);
    // This has weight for the entries that are folders; for a deleted file the path was never in
    // the folder table.
    for (const QString &entry : deleted)
        QCOMPARE(sql(root, QStringLiteral("SELECT COUNT(*) FROM folder WHERE path = '%1'").arg(entry)), QStringLiteral("0"));
    // Counts metadata rows that no comic refers to; a whole-library update has to remove them
    // along with the comics.
    QCOMPARE(sql(root, QStringLiteral("SELECT COUNT(*) FROM comic_info WHERE id NOT IN (SELECT comicInfoId FROM comic)")),
             QStringLiteral("0"));
}

// The shapes fall on both sides of 1 and include 1 itself, so a ratio computed upside down would
// fail: 800x400 has to give 2, not 0.5.
void TestLibraryCreator::coverRatioIsWidthOverHeight_data()
{
    QTest::addColumn<QSize>("cover");
    QTest::addRow("portrait") << QSize(300, 450);
    QTest::addRow("landscape") << QSize(800, 400);
    QTest::addRow("square") << QSize(200, 200);
    QTest::addRow("very tall") << QSize(100, 500);
}

// The scan stores the cover's width divided by its height, which the library views lay out by.
void TestLibraryCreator::coverRatioIsWidthOverHeight()
{
    QFETCH(QSize, cover);
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QString error;
    QVERIFY(QDir().mkpath(root));
    QVERIFY2(ComicFixtures::makeArchive(root + QStringLiteral("/one.cbz"), ComicFixtures::Packer::ZipStored,
                                        pages(2, 1, cover.width(), cover.height()), &error),
             qPrintable(error));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    // Both sides print the ratio with four decimals, so floating point values can be compared as
    // text: 300x450 gives "0.6667 300x450" and 100x500 gives "0.2000 100x500". The size is that of
    // the original page, not of the scaled cover file.
    QCOMPARE(sql(root, QStringLiteral("SELECT printf('%.4f', coverSizeRatio) || ' ' || originalCoverSize FROM comic_info")),
             QStringLiteral("%1 %2x%3").arg(double(cover.width()) / cover.height(), 0, 'f', 4).arg(cover.width()).arg(cover.height()));
}

// When a file gets other content under the same path, what the user recorded moves to the new
// metadata row, while values that describe the file itself are taken from the new content.
void TestLibraryCreator::replacedComicKeepsMetadata()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    const QString file = root + QStringLiteral("/series/issue.cbz");
    QVERIFY(makeCbz(file, 2, 1));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    // The values differ from those of a new row, so their presence after the update proves they
    // were carried over. The cover page is set to 2 because it is the one of these values that is
    // expected to be reset.
    sql(root,
        QStringLiteral("UPDATE comic_info SET title = 'Kept title', read = 1, rating = 4, currentPage = 2, "
                       "coverPage = 2"));
    const QString oldHash = sql(root, QStringLiteral("SELECT hash FROM comic_info"));

    QVERIFY(makeCbz(file, 5, 9)); // other content, other size
    // A fixed time in the past, so that the added column can be compared with an exact number
    // further down.
    QVERIFY(setModified(file, 1700000000));
    const JobOutcome outcome = updateLibrary(root, config.get());
    QCOMPARE(outcome.failures, QStringList());
    QCOMPARE(outcome.added, QStringList({ "/series/issue.cbz" }));

    const QString row = sql(root,
        QStringLiteral("SELECT ci.hash, title, read, rating, currentPage, coverPage, "
                       "numPages, added, originalCoverSize FROM comic c JOIN comic_info ci "
                       "ON c.comicInfoId = ci.id"));
    const QStringList columns = row.split(QLatin1Char('|'));
    QCOMPARE(columns.size(), 9);
    QCOMPARE(columns.at(0), shellHash(file));
    // Title, read state, rating and current page are kept, but the cover page returns to 1, as the
    // old choice referred to pages of the old content. The rating was written as 4 and reads back
    // as "4.0" because it is stored as a floating point number.
    QCOMPARE(columns.mid(1, 5), QStringList({ "Kept title", "1", "4.0", "2", "1" }));
    QCOMPARE(columns.at(6), QStringLiteral("5"));
    // A replaced comic takes the modification time of the file as its added time, not the time of
    // the update.
    QCOMPARE(columns.at(7), QStringLiteral("1700000000"));
    QCOMPARE(columns.at(8), QStringLiteral("120x180"));
    // The old row was purged with its cover.
    QCOMPARE(sql(root, QStringLiteral("SELECT COUNT(*) FROM comic_info")), QStringLiteral("1"));
    QVERIFY(
        !QFileInfo::exists(metadata(root) + QStringLiteral("/covers/") + oldHash + QStringLiteral(".jpg")));
}

// A file that cannot be read for the moment must not cost the user the entry. The update leaves
// the old row, metadata and cover in place, and a later update with a readable file then handles
// it as an ordinary replacement.
void TestLibraryCreator::unreadableReplacementKeepsEntry()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    const QString file = root + QStringLiteral("/issue.cbz");
    QVERIFY(makeCbz(file, 2, 1));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    sql(root, QStringLiteral("UPDATE comic_info SET title = 'Kept title', read = 1"));
    // Gives one text such as "issue.cbz:Kept title:1:2" for name, title, read state and page
    // count. IFNULL is needed because joining NULL with || makes the whole text NULL.
    const QString row = QStringLiteral("SELECT c.fileName || ':' || IFNULL(ci.title, '-') || ':' || ci.read "
                                       "|| ':' || ci.numPages FROM comic c "
                                       "JOIN comic_info ci ON c.comicInfoId = ci.id");
    const QString covers = metadata(root) + QStringLiteral("/covers");

    // A new version caught half copied: not a readable archive yet.
    QVERIFY(writeFile(file, QByteArray(3000, 'h')));
    QCOMPARE(updateLibrary(root, config.get()).failures, QStringList());
    // The page count is still the 2 of the first version: nothing from the unreadable file has
    // been written.
    QCOMPARE(sql(root, row), QStringLiteral("issue.cbz:Kept title:1:2"));
    QCOMPARE(QDir(covers).entryList(QDir::Files).size(), 1);

    // Once complete, the replacement goes through and the metadata follows it.
    QVERIFY(makeCbz(file, 4, 7));
    QCOMPARE(updateLibrary(root, config.get()).failures, QStringList());
    QCOMPARE(sql(root, row), QStringLiteral("issue.cbz:Kept title:1:4"));
    // The query has no condition, so it would return two lines if the row of the first version
    // were still there.
    QCOMPARE(sql(root, QStringLiteral("SELECT hash FROM comic_info")), shellHash(file));
}

// Needs a file system that tells upper from lower case. Three files and two folders differ in case
// alone; if they were matched or sorted without regard to case, an update could pair a file with
// the row of another one or take it for deleted.
void TestLibraryCreator::namesDifferingInCaseKeepTheirRows()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/Issue.cbz"), 2, 1));
    QVERIFY(makeCbz(root + QStringLiteral("/issue.cbz"), 3, 2));
    QVERIFY(makeCbz(root + QStringLiteral("/ISSUE.cbz"), 4, 3));
    QVERIFY(makeCbz(root + QStringLiteral("/Folder/a.cbz"), 1, 4));
    QVERIFY(makeCbz(root + QStringLiteral("/folder/b.cbz"), 1, 5));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    // Every metadata row gets the path of its own comic as title, so a mix-up between rows shows
    // as a title that does not fit the path.
    sql(root,
        QStringLiteral("UPDATE comic_info SET title = (SELECT c.path FROM comic c WHERE c.comicInfoId = "
                       "comic_info.id)"));
    const QString before = dump(root);
    // Two rounds, as an exchange of rows in the first could be reversed by the second; the dump is
    // compared after each.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(updateLibrary(root, config.get()).failures, QStringList());
        QCOMPARE(dump(root), before);
    }
    // Three files in the root and one in each of the two folders make five comics.
    QCOMPARE(sql(root,
                 QStringLiteral("SELECT COUNT(*) FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id "
                                "WHERE ci.title = c.path")),
        QStringLiteral("5"));
}

// The first two columns set the scene: whether modification dates are compared, and whether the
// added time is cleared beforehand. The other two are the expected results: whether the comic
// counts as replaced, and the added time after the update.
void TestLibraryCreator::touchedFiles_data()
{
    QTest::addColumn<bool>("compareModified");
    QTest::addColumn<bool>("addedNull");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("added");
    // The file is newer but dates are ignored, so the comic counts as unchanged and keeps the 1000
    // written into its row.
    QTest::addRow("touched, dates not compared") << false << false << false << "1000";
    // Newer than the recorded time, so the comic is replaced even though its content is the same,
    // and takes over the file's time.
    QTest::addRow("touched, dates compared") << true << false << true << "1800000000";
    // Without an added time there is nothing to compare the file with. The gap is filled with the
    // file's time and the comic is not treated as replaced, with either setting.
    QTest::addRow("added unknown, dates not compared") << false << true << false << "1800000000";
    QTest::addRow("added unknown, dates compared") << true << true << false << "1800000000";
}

void TestLibraryCreator::touchedFiles()
{
    QFETCH(bool, compareModified);
    QFETCH(bool, addedNull);
    QFETCH(bool, replaced);
    QFETCH(QString, added);

    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(
        dir.path(), { { QStringLiteral("COMPARE_MODIFIED_DATE_ON_LIBRARY_UPDATES"), compareModified } });
    const QString file = root + QStringLiteral("/a.cbz");
    QVERIFY(makeCbz(file, 2, 1));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    // 1000 is far earlier than the time given to the file below. The cover page of 2 is the marker
    // that tells a replaced comic from an untouched one.
    sql(root,
        QStringLiteral("UPDATE comic_info SET added = %1, title = 'T', coverPage = 2")
            .arg(addedNull ? QStringLiteral("NULL") : QStringLiteral("1000")));
    const QString infoId = sql(root, QStringLiteral("SELECT id FROM comic_info"));

    // Changes the time alone, after the creation, so size and content cannot be what triggers a
    // replacement.
    QVERIFY(setModified(file, 1800000000));
    const JobOutcome outcome = updateLibrary(root, config.get());
    QCOMPARE(outcome.failures, QStringList());
    QCOMPARE(sql(root, QStringLiteral("SELECT added FROM comic_info")), added);
    // Same content: the metadata row stays; a replaced file starts again at cover page 1.
    QCOMPARE(sql(root, QStringLiteral("SELECT id FROM comic_info")), infoId);
    // Title and cover page are joined, so "T2" means untouched and "T1" means replaced with the
    // title carried over.
    QCOMPARE(sql(root, QStringLiteral("SELECT title || coverPage FROM comic_info")),
        replaced ? QStringLiteral("T1") : QStringLiteral("T2"));
}

// oneFolder selects updateFolder in place of a whole-library update, compareModified is the
// setting for dates, and changed tells whether the tree is altered before the update. With changed
// false, just an empty folder is added.
void TestLibraryCreator::updateMatchesFreshCreation_data()
{
    QTest::addColumn<bool>("oneFolder");
    QTest::addColumn<bool>("compareModified");
    QTest::addColumn<bool>("changed");
    QTest::addRow("whole library") << false << false << true;
    QTest::addRow("whole library, dates compared") << false << true << true;
    QTest::addRow("one folder") << true << false << true;
    QTest::addRow("one folder, dates compared") << true << true << true;
    QTest::addRow("whole library, files unchanged") << false << true << false;
    QTest::addRow("one folder, files unchanged") << true << false << false;
}

// An update of a changed tree leaves the rows a creation from that tree makes, apart from ids, the
// times rows were written, and what the user had, which follows the comics it belongs to.
void TestLibraryCreator::updateMatchesFreshCreation()
{
    QFETCH(bool, oneFolder);
    QFETCH(bool, compareModified);
    QFETCH(bool, changed);

    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    const QString fresh = dir.path() + QStringLiteral("/fresh");
    auto config = settings(
        dir.path(), { { QStringLiteral("COMPARE_MODIFIED_DATE_ON_LIBRARY_UPDATES"), compareModified } });
    // One fixed old time for all initial files. It is the expected added time of the comic whose
    // value is cleared below, and lies between the older and the newer times given to some files
    // later.
    const qint64 madeAt = 1400000000;
    QStringList initial = { "/other/x1.cbz", "/other/x2.cbz", "/other/\u00e9t\u00e9 x3.cbz",
        "/shelf/series/01.cbz", "/shelf/series/02.cbz", "/shelf/series/03.cbz", "/shelf/series/04.cbz",
        "/shelf/series/05.cbz", "/shelf/series/06.cbz", "/shelf/series/07.cbz", "/shelf/series/a/09.cbz",
        "/shelf/series/a/10.cbz", "/shelf/series/b/11.cbz", "/shelf/series/c/12.cbz",
        "/shelf/series/c/13.cbz", "/shelf/series/old folder/20.cbz", "/shelf/series/gone folder/30.cbz" };
    // Enough comics going at once for the purge to take its indexed way.
    for (int n = 31; n <= 38; ++n)
        initial << QStringLiteral("/shelf/series/gone folder/%1.cbz").arg(n);
    // A seed per comic keeps the 25 contents apart, so each has a metadata row of its own. The
    // later additions use 90 and up and cannot collide with these.
    int seed = 0;
    for (const QString &path : initial) {
        QVERIFY(makeCbz(root + path, 3, ++seed));
        QVERIFY(setModified(root + path, madeAt));
    }
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());

    // What the user had: metadata and reading state on every comic, lists and labels on some.
    sql(root,
        QStringLiteral(
            "UPDATE comic_info SET title = 'Mine ' || (SELECT path FROM comic WHERE comicInfoId = "
            "comic_info.id), rating = 4, currentPage = 2, hasBeenOpened = 1, coverPage = 2, "
            "bookmark1 = 1, brightness = 10, comicVineID = '77', lastTimeOpened = 1650000000, "
            "imageFiltersJson = '{}', series = 'S', writer = 'W'; "
            "UPDATE folder SET finished = 1 WHERE path = '/shelf/series/b'; "
            "UPDATE folder SET completed = 0 WHERE path = '/other'; "
            "INSERT INTO label (name, color, ordering) VALUES ('L', 'red', 1); "
            "INSERT INTO reading_list (name, ordering) VALUES ('R', 0); "
            "INSERT INTO comic_label SELECT id, 1, id FROM comic WHERE fileName IN "
            "('01.cbz', '02.cbz', '04.cbz', '10.cbz', 'x1.cbz'); "
            "INSERT INTO comic_reading_list SELECT 1, id, id FROM comic WHERE fileName IN "
            "('01.cbz', '02.cbz', '10.cbz', 'x2.cbz'); "
            "INSERT INTO comic_default_reading_list SELECT id, 1, id FROM comic WHERE fileName IN "
            "('01.cbz', '04.cbz', 'x1.cbz'); "
            "UPDATE comic_info SET added = 0 WHERE id = (SELECT comicInfoId FROM comic WHERE "
            "fileName = '06.cbz'); "
            // Counts gone stale, which every update puts right.
            "UPDATE folder SET numChildren = NULL, firstChildHash = NULL WHERE path = '/shelf'; "
            "UPDATE folder SET numChildren = 99, firstChildHash = 'x' WHERE path = '/shelf/series/a'"));

    // These queries put the path in front of '=' and the values behind it, the form byPath takes
    // apart. The comic's value holds two ids, "id:comicInfoId", so a change of either one shows.
    const QString comicIds = QStringLiteral("SELECT path || '=' || id || ':' || comicInfoId FROM comic");
    const QString folderIds = QStringLiteral("SELECT path || '=' || id FROM folder");
    const QString folderStamps = QStringLiteral("SELECT path || '=' || added || ':' || updated FROM folder");
    const QString infoAdded
        = QStringLiteral("SELECT c.path || '=' || ci.added FROM comic c JOIN comic_info ci "
                         "ON c.comicInfoId = ci.id");
    // All three kinds of membership share the form kind:list:comic:position, so the comic id is
    // always the third field; the check on kept memberships relies on this.
    const QString memberships = QStringLiteral(
        "SELECT 'label:' || label_id || ':' || comic_id || ':' || ordering FROM comic_label UNION ALL "
        "SELECT 'list:' || reading_list_id || ':' || comic_id || ':' || ordering FROM comic_reading_list "
        "UNION "
        "ALL SELECT 'default:' || default_reading_list_id || ':' || comic_id || ':' || ordering FROM "
        "comic_default_reading_list");
    const QString lists = QStringLiteral("SELECT 'label', * FROM label UNION ALL SELECT 'list', id, name, "
                                         "ordering, finished FROM reading_list");
    // Sorting makes the comparison independent of the order in which SQLite returns the rows,
    // which may differ between an updated and a newly created database.
    const auto rowsOf = [&](const QString &path, const QString &query) {
        QStringList rows = sql(path, query).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        rows.sort();
        return rows;
    };
    // Splits at the first '=' and keeps the rest, so a value may contain that character but a path
    // may not.
    const auto byPath = [&](const QString &query) {
        QHash<QString, QString> values;
        for (const QString &row : rowsOf(root, query))
            values.insert(row.section(QLatin1Char('='), 0, 0), row.section(QLatin1Char('='), 1));
        return values;
    };
    // These snapshots have to be taken after the user's data went in and before the tree changes,
    // since they define what the update has to preserve.
    const QHash<QString, QString> comicsBefore = byPath(comicIds);
    const QHash<QString, QString> foldersBefore = byPath(folderIds);
    const QHash<QString, QString> stampsBefore = byPath(folderStamps);
    const QHash<QString, QString> addedBefore = byPath(infoAdded);
    const QStringList membershipsBefore = rowsOf(root, memberships);
    const QStringList listsBefore = rowsOf(root, lists);

    // The changes, all below "/shelf/series", the folder a one-folder update is given.
    const QString series = root + QStringLiteral("/shelf/series");
    // Far enough ahead that the file is newer than any time recorded so far, whatever the clock
    // says while the test runs.
    const qint64 future = QDateTime::currentSecsSinceEpoch() + 100000;
    if (changed) {
        QVERIFY(makeCbz(series + QStringLiteral("/02.cbz"), 5, 90)); // replaced: other content and size
        QVERIFY(setModified(series + QStringLiteral("/02.cbz"), 1600000000));
        // A plain deletion, with no other file of the same content: both the comic and its
        // metadata are expected to go.
        QVERIFY(QFile::remove(series + QStringLiteral("/03.cbz")));
        QVERIFY(
            QFile::rename(series + QStringLiteral("/04.cbz"), series + QStringLiteral("/04 renamed.cbz")));
        // Differs from the recorded time but is older. This must not count as a replacement, even
        // when dates are compared.
        QVERIFY(setModified(series + QStringLiteral("/05.cbz"), 1000000000)); // back in time
        QVERIFY(setModified(series + QStringLiteral("/07.cbz"), future)); // same size, newer
        // Moves into a folder that already exists and keeps its row, while the comic gets a new
        // one.
        QVERIFY(QFile::rename(series + QStringLiteral("/a/10.cbz"), series + QStringLiteral("/b/10.cbz")));
        QVERIFY(QDir(series).rename(QStringLiteral("old folder"), QStringLiteral("new folder")));
        // Nine comics, "30" to "38", disappear in one go, enough for the bulk purge mentioned
        // above.
        QVERIFY(QDir(series + QStringLiteral("/gone folder")).removeRecursively());
        // A folder moves below one of its neighbours, so its path changes while the comics in it
        // stay the same.
        QVERIFY(QDir(series).rename(QStringLiteral("c"), QStringLiteral("b/c")));
        QVERIFY(makeCbz(series + QStringLiteral("/08.cbz"), 4, 91));
        QVERIFY(makeCbz(series + QStringLiteral("/new sub/40.cbz"), 2, 92));
        // Suffixes in capitals or mixed case have to be accepted as well.
        QVERIFY(makeCbz(series + QStringLiteral("/41 LOUD.CBZ"), 2, 93));
        QVERIFY(writeFile(series + QStringLiteral("/notes.txt"), "not a comic"));
        // Names the listing takes or leaves as a filtered folder listing does.
        QVERIFY(makeCbz(series + QStringLiteral("/\u00c9t\u00e9 42.cbz"), 2, 94));
        QVERIFY(makeCbz(series + QStringLiteral("/\u00c9T\u00c9 43.CbZ"), 2, 95));
        // Hidden entries are not given an expected result of their own here: the update has to
        // treat them as the creation does, whichever way that is.
        QVERIFY(makeCbz(series + QStringLiteral("/.hidden.cbz"), 2, 96));
        QVERIFY(makeCbz(series + QStringLiteral("/.hidden folder/44.cbz"), 2, 97));
        QVERIFY(makeCbz(dir.path() + QStringLiteral("/outside/45.cbz"), 2, 98));
        QVERIFY(
            QFile::link(dir.path() + QStringLiteral("/outside"), series + QStringLiteral("/linked folder")));
        QVERIFY(makeCbz(dir.path() + QStringLiteral("/outside file.cbz"), 2, 99));
        QVERIFY(QFile::link(
            dir.path() + QStringLiteral("/outside file.cbz"), series + QStringLiteral("/linked.cbz")));
        // A named pipe with a comic's suffix. Opening one for reading waits until something opens
        // it for writing, so a scan that went by the name alone would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(series + QStringLiteral("/pipe.cbz")).constData(), 0600), 0);
    }
    // Made in the unchanged cases too: an empty folder must not produce a row or mark anything as
    // updated.
    QVERIFY(QDir().mkpath(series + QStringLiteral("/empty new")));

    // Together with updateEnd this frames the update, so times written by it can be checked
    // without knowing the exact second.
    const qint64 updateStart = QDateTime::currentSecsSinceEpoch();
    if (oneFolder) {
        LibraryCreator creator(config.get());
        // The id is the one the folder row had after the creation; the job needs it in addition to
        // the path.
        creator.updateFolder(
            root, metadata(root), series, foldersBefore.value("/shelf/series").toULongLong());
        // Has to exist before runJob, since a spy records just the signals emitted after it was
        // made. A one-folder update reports through this signal rather than through updated.
        QSignalSpy current(&creator, &LibraryCreator::updatedCurrentFolder);
        QCOMPARE(runJob(creator).failures, QStringList());
        QCOMPARE(current.size(), 1);
    } else {
        const JobOutcome outcome = updateLibrary(root, config.get());
        QCOMPARE(outcome.failures, QStringList());
        QCOMPARE(outcome.updated, 1);
    }
    const qint64 updateEnd = QDateTime::currentSecsSinceEpoch();

    // The same tree, created afresh.
    QProcess copy;
    // "-a" keeps modification times, symbolic links and the pipe as they are. A plain copy would
    // follow links, give new times and block on the pipe. The copy is taken after the update, so
    // both trees are the same at this point.
    copy.start(QStringLiteral("cp"), { QStringLiteral("-a"), root, fresh });
    QVERIFY(copy.waitForFinished() && copy.exitCode() == 0);
    // The copy brought the updated database along. Left in place, it would be reused, as
    // creationOverExistingDatabaseUpdates shows, and the comparison would prove nothing.
    QVERIFY(QDir(metadata(fresh)).removeRecursively());
    QCOMPARE(createLibrary(fresh, config.get()).failures, QStringList());

    // Where each comic came from, and what the update may not keep as it was.
    QHash<QString, QString> origin
        = { { "/other/x1.cbz", "/other/x1.cbz" }, { "/other/x2.cbz", "/other/x2.cbz" },
              { "/other/\u00e9t\u00e9 x3.cbz", "/other/\u00e9t\u00e9 x3.cbz" },
              { "/shelf/series/01.cbz", "/shelf/series/01.cbz" },
              { "/shelf/series/02.cbz", "/shelf/series/02.cbz" },
              { "/shelf/series/04 renamed.cbz", "/shelf/series/04.cbz" },
              { "/shelf/series/05.cbz", "/shelf/series/05.cbz" },
              { "/shelf/series/06.cbz", "/shelf/series/06.cbz" },
              { "/shelf/series/07.cbz", "/shelf/series/07.cbz" },
              { "/shelf/series/a/09.cbz", "/shelf/series/a/09.cbz" },
              { "/shelf/series/b/10.cbz", "/shelf/series/a/10.cbz" },
              { "/shelf/series/b/11.cbz", "/shelf/series/b/11.cbz" },
              { "/shelf/series/b/c/12.cbz", "/shelf/series/c/12.cbz" },
              { "/shelf/series/b/c/13.cbz", "/shelf/series/c/13.cbz" },
              { "/shelf/series/new folder/20.cbz", "/shelf/series/old folder/20.cbz" } };
    // Comics whose cover page is expected to return to 1. "02" has other content in either mode;
    // "07" is merely newer and counts as replaced just when dates are compared.
    QSet<QString> replaced;
    if (changed) {
        replaced.insert(QStringLiteral("/shelf/series/02.cbz"));
        if (compareModified)
            replaced.insert(QStringLiteral("/shelf/series/07.cbz"));
    } else {
        // Without changes each path is its own origin, including those that the other case deletes
        // or moves.
        origin.clear();
        for (const QString &path : initial)
            origin.insert(path, path);
    }
    // Gives the fresh library the data the user had, placed on the paths the comics have now. The
    // title holds the old path, so "04 renamed.cbz" is expected to be called "Mine
    // /shelf/series/04.cbz". A comic that is new in the tree has no origin and stays without such
    // data.
    for (auto it = origin.cbegin(); it != origin.cend(); ++it) {
        sql(fresh,
            QStringLiteral(
                "UPDATE comic_info SET title = 'Mine %1', rating = 4, currentPage = 2, hasBeenOpened = 1, "
                "coverPage = %3, bookmark1 = 1, brightness = 10, comicVineID = '77', "
                "lastTimeOpened = 1650000000, imageFiltersJson = '{}', series = 'S', writer = 'W' "
                "WHERE id = (SELECT comicInfoId FROM comic WHERE path = '%2')")
                .arg(it.value(), it.key(),
                    replaced.contains(it.key()) ? QStringLiteral("1") : QStringLiteral("2")));
    }
    // The flags of folders that stay in place. The counts and first hashes made stale above are
    // not repeated, as the update is expected to have corrected them.
    sql(fresh,
        QStringLiteral("UPDATE folder SET finished = 1 WHERE path = '/shelf/series/b'; "
                       "UPDATE folder SET completed = 0 WHERE path = '/other'"));

    // Row contents, ids replaced by what they point at.
    const QString comicRows = QStringLiteral(
        "SELECT c.path, c.fileName, f.path, ci.hash FROM comic c JOIN folder f ON c.parentId = f.id "
        "JOIN comic_info ci ON c.comicInfoId = ci.id");
    // quote() writes NULL as the word NULL and puts text in quotes, so a missing value cannot be
    // mistaken for an empty one.
    const QString folderRows
        = QStringLiteral("SELECT f.path, f.name, p.path, f.finished, f.completed, quote(f.numChildren), "
                         "quote(f.firstChildHash), quote(f.customImage), f.manga, f.type FROM folder f "
                         "JOIN folder p ON f.parentId = p.id");
    // The columns are read from the table itself, so a new one takes part in the comparison
    // without being named. The id cannot match between two databases, and the added time is
    // checked separately below.
    QStringList infoColumns = sql(root,
        QStringLiteral("SELECT 'quote(' || name || ')' FROM pragma_table_info('comic_info') "
                       "WHERE name NOT IN ('id', 'added')"))
                                  .split(QLatin1Char('\n'));
    // A guard on the schema: when a column is added or removed, this fails and asks for a decision
    // on how an update has to treat it.
    QCOMPARE(infoColumns.size(), 61);
    // A one-folder update leaves unused metadata rows to the next whole-library update.
    const QString infoRows
        = QStringLiteral("SELECT %1 FROM comic_info %2")
              .arg(infoColumns.join(QStringLiteral(", ")),
                  oneFolder ? QStringLiteral("WHERE id IN (SELECT comicInfoId FROM comic)") : QString());
    QCOMPARE(rowsOf(root, comicRows), rowsOf(fresh, comicRows));
    QCOMPARE(rowsOf(root, folderRows), rowsOf(fresh, folderRows));
    QCOMPARE(rowsOf(root, infoRows), rowsOf(fresh, infoRows));
    // After a one-folder update the covers of unused metadata are still there, so the folders
    // would differ.
    if (!oneFolder) {
        QCOMPARE(QDir(metadata(root) + QStringLiteral("/covers")).entryList(QDir::Files),
            QDir(metadata(fresh) + QStringLiteral("/covers")).entryList(QDir::Files));
    }
    // An index or a table that an update set up for its own use and left behind would show up
    // here.
    const QString schema = QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema");
    QCOMPARE(rowsOf(root, schema), rowsOf(fresh, schema));

    // Comics and folders that did not change keep their rows.
    const QHash<QString, QString> comicsAfter = byPath(comicIds);
    for (const QString path : { "/other/x1.cbz", "/other/x2.cbz", "/other/\u00e9t\u00e9 x3.cbz",
             "/shelf/series/01.cbz", "/shelf/series/05.cbz", "/shelf/series/06.cbz", "/shelf/series/a/09.cbz",
             "/shelf/series/b/11.cbz" })
        QCOMPARE(comicsAfter.value(path), comicsBefore.value(path));
    // A replaced comic has to get new ids and an untouched one has to keep them. The test on
    // touched files shows that equal content keeps its metadata row, so the difference lies in the
    // comic's own id.
    QCOMPARE(comicsAfter.value("/shelf/series/07.cbz") == comicsBefore.value("/shelf/series/07.cbz"),
        !replaced.contains("/shelf/series/07.cbz"));
    const QHash<QString, QString> foldersAfter = byPath(folderIds);
    // Four of these folders had something change inside or below them and must still keep their
    // ids.
    for (const QString path :
        { "/", "/other", "/shelf", "/shelf/series", "/shelf/series/a", "/shelf/series/b" })
        QCOMPARE(foldersAfter.value(path), foldersBefore.value(path));
    // Labels, lists and favourites stay with the comic rows that stay.
    QSet<QString> comicIdsAfter;
    for (const QString &ids : comicsAfter)
        comicIdsAfter.insert(ids.section(QLatin1Char(':'), 0, 0));
    // A membership is expected to vanish together with its comic row and to stay unaltered
    // otherwise. The source list is sorted, so the filtered one is too and can be compared
    // directly.
    QStringList keptMemberships;
    for (const QString &row : membershipsBefore) {
        if (comicIdsAfter.contains(row.section(QLatin1Char(':'), 2, 2)))
            keptMemberships << row;
    }
    QCOMPARE(rowsOf(root, memberships), keptMemberships);
    // Keeps the comparison above from passing on empty lists. The comics that keep their rows in
    // all cases account for it: "01" is in all three tables, "x1" in two and "x2" in one, 3 + 2 +
    // 1 = 6.
    QVERIFY(keptMemberships.size() >= 6);
    QCOMPARE(rowsOf(root, lists), listsBefore);

    // Added times: kept, the file's for a replaced comic or one without any, the update's for new ones.
    const QHash<QString, QString> addedAfter = byPath(infoAdded);
    // Both ends are included, since times are whole seconds and an update may start and finish
    // within the same one.
    const auto during = [&](const QString &value) {
        return value.toLongLong() >= updateStart && value.toLongLong() <= updateEnd;
    };
    // The order of the branches matters: "02", "06" and "07" have an origin as well, so their
    // special cases have to come first. "06" had its added time set to 0, which counts as unknown
    // and is filled with the file's time. A moved comic keeps the time recorded under its old
    // path.
    for (auto it = addedAfter.cbegin(); it != addedAfter.cend(); ++it) {
        const QString &path = it.key();
        if (path == QLatin1String("/shelf/series/02.cbz") && changed)
            QCOMPARE(it.value(), QStringLiteral("1600000000"));
        else if (path == QLatin1String("/shelf/series/07.cbz") && replaced.contains(path))
            QCOMPARE(it.value(), QString::number(future));
        else if (path == QLatin1String("/shelf/series/06.cbz"))
            QCOMPARE(it.value(), QString::number(madeAt));
        else if (origin.contains(path))
            QCOMPARE(it.value(), addedBefore.value(origin.value(path)));
        else
            QVERIFY2(during(it.value()), qPrintable(path + QLatin1Char('=') + it.value()));
    }
    // Folders: a new one, or one below which a comic went in, is stamped by the update.
    const QHash<QString, QString> stampsAfter = byPath(folderStamps);
    // Comics that are new or have other ids than before. A path missing from the old snapshot
    // yields an empty value there, which differs from any pair of ids.
    QSet<QString> inserted;
    for (auto it = comicsAfter.cbegin(); it != comicsAfter.cend(); ++it) {
        if (comicsBefore.value(it.key()) != it.value())
            inserted.insert(it.key());
    }
    for (auto it = stampsAfter.cbegin(); it != stampsAfter.cend(); ++it) {
        const QString &path = it.key();
        const QString added = it.value().section(QLatin1Char(':'), 0, 0);
        const QString updated = it.value().section(QLatin1Char(':'), 1);
        // A folder counts as touched when a new row lies at any depth below it, so a comic added
        // in "/shelf/series/new sub" stamps "/shelf" too. The root row is left out and expected to
        // keep its time.
        const bool stamped = path != QLatin1String("/")
            && std::any_of(inserted.cbegin(), inserted.cend(),
                [&path](const QString &comic) { return comic.startsWith(path + QLatin1Char('/')); });
        // A folder created by the update has both of its times within the update and no earlier
        // values to compare with.
        if (!stampsBefore.contains(path)) {
            QVERIFY2(during(added) && during(updated), qPrintable(path));
            continue;
        }
        // A folder that stays keeps its added time, whether or not something was put into it; just
        // its updated time may move.
        QCOMPARE(added, stampsBefore.value(path).section(QLatin1Char(':'), 0, 0));
        if (stamped)
            QVERIFY2(during(updated), qPrintable(path));
        else
            QCOMPARE(updated, stampsBefore.value(path).section(QLatin1Char(':'), 1));
    }
    QCOMPARE(sql(root, QStringLiteral("PRAGMA foreign_key_check")), QString());
}

// The two rows differ in how the unused metadata comes about: left over from a comic whose folder
// was updated alone, or put into the table by hand.
void TestLibraryCreator::unchangedUpdatePurgesUnusedInfo_data()
{
    QTest::addColumn<bool>("byOneFolderUpdate");
    QTest::addRow("left by a one-folder update") << true;
    QTest::addRow("of no comic at all") << false;
}

// Metadata rows no comic uses go with their covers at the next whole-library update, also when
// that update finds every file as it was.
void TestLibraryCreator::unchangedUpdatePurgesUnusedInfo()
{
    QFETCH(bool, byOneFolderUpdate);
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/p/a.cbz"), 2, 1));
    QVERIFY(makeCbz(root + QStringLiteral("/p/b.cbz"), 2, 2));
    QVERIFY(makeCbz(root + QStringLiteral("/q/c.cbz"), 2, 3));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    const QString covers = metadata(root) + QStringLiteral("/covers/");

    QString unusedHash;
    if (byOneFolderUpdate) {
        // The hash has to be taken while the file still exists.
        unusedHash = shellHash(root + QStringLiteral("/p/b.cbz"));
        QVERIFY(QFile::remove(root + QStringLiteral("/p/b.cbz")));
        // "/p" is updated alone, so the comic row of "b.cbz" goes while its metadata and cover
        // stay behind for the next whole-library update.
        const qulonglong folderId
            = sql(root, QStringLiteral("SELECT id FROM folder WHERE path = '/p'")).toULongLong();
        LibraryCreator creator(config.get());
        creator.updateFolder(root, metadata(root), root + QStringLiteral("/p"), folderId);
        QCOMPARE(runJob(creator).failures, QStringList());
        QCOMPARE(sql(root, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("2"));
    } else {
        // A made-up hash that belongs to no file, with a stand-alone cover so that its removal can
        // be observed too.
        unusedHash = QStringLiteral("ab").repeated(20) + QStringLiteral("1234");
        sql(root, QStringLiteral("INSERT INTO comic_info (hash) VALUES ('%1')").arg(unusedHash));
        QVERIFY(writeFile(covers + unusedHash + QStringLiteral(".jpg"), "cover"));
    }
    // Makes sure the starting point is right: without the cover in place now, its absence later
    // would say nothing.
    QVERIFY(QFileInfo::exists(covers + unusedHash + QStringLiteral(".jpg")));
    const QString usedRows = QStringLiteral(
        "SELECT ci.id, ci.hash FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id ORDER BY ci.id");
    // Metadata rows that comics refer to, with their ids. After the update the whole table has to
    // be equal to this list, so the purge must take neither too little nor too much.
    const QString used = sql(root, usedRows);

    QCOMPARE(updateLibrary(root, config.get()).failures, QStringList());
    QCOMPARE(sql(root, QStringLiteral("SELECT count(*) FROM comic_info WHERE hash = '%1'").arg(unusedHash)),
        QStringLiteral("0"));
    QVERIFY(!QFileInfo::exists(covers + unusedHash + QStringLiteral(".jpg")));
    QCOMPARE(sql(root, QStringLiteral("SELECT id, hash FROM comic_info ORDER BY id")), used);
    QCOMPARE(sql(root, usedRows), used);
    // The purge deletes files by hash, so this checks that covers still in use were left alone.
    for (const QString &hash :
        sql(root, QStringLiteral("SELECT hash FROM comic_info")).split(QLatin1Char('\n')))
        QVERIFY2(QFileInfo::exists(covers + hash + QStringLiteral(".jpg")), qPrintable(hash));
}

// A cancelled update has to undo everything it wrote: inserted comics, removed ones and changes to
// rows that stay.
void TestLibraryCreator::cancelledUpdateRollsBack()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/a.cbz"), 2, 1));
    QVERIFY(makeCbz(root + QStringLiteral("/f/b.cbz"), 2, 2));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    // With the added time unknown, the update fills it in on rows that otherwise stay as they are.
    // This gives the rollback an ordinary change of values to undo, besides insertions and
    // deletions.
    sql(root, QStringLiteral("UPDATE comic_info SET added = NULL"));
    const QString before = dump(root);

    for (int i = 0; i < 6; ++i)
        QVERIFY(makeCbz(root + QStringLiteral("/new/%1.cbz").arg(i), 2, 10 + i));
    QVERIFY(QFile::remove(root + QStringLiteral("/f/b.cbz")));

    LibraryCreator creator(config.get());
    creator.updateLibrary(root, metadata(root));
    // The connection is direct, so cancel() runs inside the signal for the first extracted comic.
    // The cancel thus falls in the middle of the job each time and depends on no timer. runJob
    // adds its own connections beside this one.
    connect(
        &creator, &LibraryCreator::comicAdded, &creator, [&creator] { creator.cancel(); },
        Qt::DirectConnection);
    const JobOutcome outcome = runJob(creator);
    // A cancelled job still ends with the updated signal, so that signal alone does not prove that
    // anything was written.
    QCOMPARE(outcome.updated, 1);
    QCOMPARE(dump(root), before);
}

// A database rollback does not touch files, so covers written before the cancel have to be dealt
// with separately. The test compares the cover folder before and after.
void TestLibraryCreator::cancelledUpdateLeavesNoCovers()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/a.cbz"), 2, 1));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    const QString before = dump(root);
    const QString coversPath = metadata(root) + QStringLiteral("/covers");
    const QStringList coversBefore = QDir(coversPath).entryList(QDir::Files);

    // A comic whose hash takes a while, then files without pages queued behind it: the cancel
    // comes while their work is under way.
    QVERIFY(makeCbz(root + QStringLiteral("/new/0.cbz"), 2, 2,
        { { QStringLiteral("padding.bin"), QByteArray(600000, 'p') } }));
    // Each file is filled with a letter of its own, "b" to "j", so the nine have different hashes
    // and none is taken for a copy of another.
    for (int i = 1; i <= 9; ++i)
        QVERIFY(writeFile(root + QStringLiteral("/new/%1.cbz").arg(i), QByteArray(2048, char('a' + i))));

    LibraryCreator creator(config.get());
    // With a single helper the files behind the first comic cannot all be finished when the cancel
    // comes.
    creator.setExtractionThreadCount(1);
    creator.updateLibrary(root, metadata(root));
    connect(
        &creator, &LibraryCreator::comicAdded, &creator, [&creator] { creator.cancel(); },
        Qt::DirectConnection);
    QCOMPARE(runJob(creator).updated, 1);
    QCOMPARE(dump(root), before);
    // The names are compared, not just their number, so a cover exchanged for another one would be
    // noticed.
    QCOMPARE(QDir(coversPath).entryList(QDir::Files), coversBefore);

    // The next update treats the files without pages as the creation did.
    QCOMPARE(updateLibrary(root, config.get()).failures, QStringList());
    // After a cancel the comic is new again and goes in, while the nine files without pages are
    // rejected as usual.
    QCOMPARE(sql(root, QStringLiteral("SELECT fileName FROM comic WHERE path LIKE '/new/%'")),
        QStringLiteral("0.cbz"));
}

// stop() differs from cancel(): the work done so far is committed, and the job ends early without
// undoing it.
void TestLibraryCreator::stoppedUpdateKeepsWork()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/a.cbz"), 2, 1));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    for (int i = 0; i < 40; ++i)
        QVERIFY(makeCbz(root + QStringLiteral("/new/%1.cbz").arg(i, 2, 10, QLatin1Char('0')), 1, 10 + i));

    LibraryCreator creator(config.get());
    // One helper limits how much is extracted ahead of the stop, so that part of the 40 comics is
    // still outstanding when it comes.
    creator.setExtractionThreadCount(1);
    creator.updateLibrary(root, metadata(root));
    connect(
        &creator, &LibraryCreator::comicAdded, &creator, [&creator] { creator.stop(); },
        Qt::DirectConnection);
    const JobOutcome outcome = runJob(creator);
    QCOMPARE(outcome.updated, 1);
    const int inserted
        = sql(root, QStringLiteral("SELECT COUNT(*) FROM comic WHERE path LIKE '/new/%'")).toInt();
    // What was found before the stop is committed, in walk order, and the rest is left for later.
    QVERIFY(inserted >= 1);
    // How many comics get in depends on timing, so the test sets bounds and not an exact number.
    // All 40 would mean that the stop had no effect.
    QVERIFY(inserted < 40);
    // The signals and the committed rows have to agree: no comic is announced and then left out,
    // and none goes in unannounced.
    QCOMPARE(outcome.added.size(), inserted);
    QCOMPARE(outcome.added.first(), QStringLiteral("/new/00.cbz"));
    QCOMPARE(sql(root, QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
}

// A moved comic loses its old row when its folder is visited and gets a new one when the walk
// reaches the other folder. If the job stops in between, its metadata belongs to no comic for a
// while, so a stopped update must not purge unused rows.
void TestLibraryCreator::stoppedUpdateKeepsMovedComicMetadata()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/a/0.cbz"), 2, 1));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    sql(root, QStringLiteral("UPDATE comic_info SET rating = 4, read = 1, title = 'Moved'"));

    // The comic moves to a later folder; the stop comes while the walk is still in the first one.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/b")));
    QVERIFY(QFile::rename(root + QStringLiteral("/a/0.cbz"), root + QStringLiteral("/b/0.cbz")));
    // These new files give the walk something to extract in "/a", so that the signal which
    // triggers the stop comes before "/b" is reached.
    for (int i = 0; i < 10; ++i)
        QVERIFY(makeCbz(root + QStringLiteral("/a/n%1.cbz").arg(i, 2, 10, QLatin1Char('0')), 1, 10 + i));
    LibraryCreator creator(config.get());
    creator.setExtractionThreadCount(1);
    creator.updateLibrary(root, metadata(root));
    connect(
        &creator, &LibraryCreator::comicAdded, &creator, [&creator] { creator.stop(); },
        Qt::DirectConnection);
    QCOMPARE(runJob(creator).updated, 1);
    // Confirms that the stop came in time; had the walk reached "/b", the test would not exercise
    // the gap.
    QCOMPARE(
        sql(root, QStringLiteral("SELECT COUNT(*) FROM comic WHERE path = '/b/0.cbz'")), QStringLiteral("0"));

    // The next complete update finds it in its new folder, with what the user had.
    QCOMPARE(updateLibrary(root, config.get()).failures, QStringList());
    // The link between the old metadata and the new path is the hash of the content, so rating,
    // title and read state return without being entered again.
    QCOMPARE(sql(root,
                 QStringLiteral("SELECT ci.title || ':' || ci.rating || ':' || ci.read FROM comic c JOIN "
                                "comic_info ci ON c.comicInfoId = ci.id WHERE c.path = '/b/0.cbz'")),
        QStringLiteral("Moved:4.0:1"));
    // Then the rows nobody uses are gone.
    QCOMPARE(sql(root,
                 QStringLiteral(
                     "SELECT COUNT(*) FROM comic_info WHERE id NOT IN (SELECT comicInfoId FROM comic)")),
        QStringLiteral("0"));
}

// The lock has to hold between processes, so the test starts its own executable as a second one.
// The text the child prints shows whether it was turned away.
void TestLibraryCreator::secondProcessIsRefused()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/a.cbz"), 2, 1));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    // Gives the child something to insert, so that an update which ignored the lock would change
    // the dump.
    QVERIFY(makeCbz(root + QStringLiteral("/b.cbz"), 2, 2));
    const QString before = dump(root);

    // This process holds the lock; another process tries to update and to create.
    LibraryMaintenanceLock lock(root);
    QVERIFY(lock.tryLock(false));
    for (const QString &mode : { QStringLiteral("--update"), QStringLiteral("--create") }) {
        QProcess child;
        // With the program name these make four arguments, the form main() recognises as a child
        // job. The last one is the folder from which the child reads its settings.
        child.start(QCoreApplication::applicationFilePath(), { mode, root, dir.path() });
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        // runChildJob puts "failed:" in front of each error. The message also has to name the lock
        // file, so that the user can tell what is in the way.
        QVERIFY2(output.contains(QLatin1String("failed:Another maintenance operation is using this library")),
            qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("maintenance.lock")), qPrintable(output));
    }
    QCOMPARE(dump(root), before);
}

// Another connection that is writing to the database makes the update fail with one readable error
// and no partial result; once it lets go, the same update succeeds.
void TestLibraryCreator::busyDatabaseFailsClearly()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/a.cbz"), 2, 1));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    QVERIFY(makeCbz(root + QStringLiteral("/b.cbz"), 2, 2));
    const QString before = dump(root);

    // Another writer holds the database while the update runs.
    {
        // The connection has a name of its own, so it does not replace the default connection or
        // one used by a job.
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        writer.setDatabaseName(metadata(root) + QStringLiteral("/library.zdb"));
        QVERIFY(writer.open());
        QSqlQuery lock(writer);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, whereas a plain BEGIN would wait for
        // the first write and leave the update free to run.
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        const JobOutcome outcome = updateLibrary(root, config.get());
        QCOMPARE(outcome.updated, 0);
        QCOMPARE(outcome.failures.size(), 1);
        QVERIFY2(
            outcome.failures.first().contains(QLatin1String("locked")), qPrintable(outcome.failures.first()));
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        // The query refers to the connection. It is emptied here, and the block ends before
        // removeDatabase is called, because Qt warns about a connection that is still in use when
        // it is removed.
        lock = QSqlQuery();
        writer.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    QCOMPARE(dump(root), before);

    const JobOutcome outcome = updateLibrary(root, config.get());
    QCOMPARE(outcome.failures, QStringList());
    QCOMPARE(sql(root, QStringLiteral("SELECT COUNT(*) FROM comic")), QStringLiteral("2"));
}

// A root without any comics, while the database has some, is taken for a drive that is not there.
// Treating it as a mass deletion would wipe the user's data, so the update fails and changes
// nothing.
void TestLibraryCreator::emptyRootIsTreatedAsUnavailable()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/share");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/a.cbz"), 2, 1));
    QVERIFY(makeCbz(root + QStringLiteral("/f/b.cbz"), 2, 2));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    sql(root, QStringLiteral("UPDATE comic_info SET read = 1"));
    const QString before = dump(root);

    // Everything but the metadata folder disappears, as when the share is not mounted.
    const QString away = dir.path() + QStringLiteral("/away");
    QVERIFY(QDir().mkpath(away));
    // The files are moved rather than deleted, so they can come back with the same content and
    // times.
    QVERIFY(QFile::rename(root + QStringLiteral("/a.cbz"), away + QStringLiteral("/a.cbz")));
    QVERIFY(QFile::rename(root + QStringLiteral("/f"), away + QStringLiteral("/f")));

    JobOutcome outcome = updateLibrary(root, config.get());
    QCOMPARE(outcome.updated, 0);
    QCOMPARE(outcome.failures.size(), 1);
    QVERIFY(outcome.failures.first().contains(QLatin1String("not mounted")));
    // The read marks set above are part of the dump, so this covers the user's data as well as the
    // list of comics.
    QCOMPARE(dump(root), before);

    // Back in place, the next update finds everything as it was.
    QVERIFY(QFile::rename(away + QStringLiteral("/a.cbz"), root + QStringLiteral("/a.cbz")));
    QVERIFY(QFile::rename(away + QStringLiteral("/f"), root + QStringLiteral("/f")));
    outcome = updateLibrary(root, config.get());
    QCOMPARE(outcome.failures, QStringList());
    QCOMPARE(dump(root), before);

    // A library whose database holds no comics may well be empty.
    const QString emptyRoot = dir.path() + QStringLiteral("/empty library");
    // The refusal depends on the database having comics. Here both sides are empty, so there is
    // nothing to lose and the update has to end normally.
    QVERIFY(QDir().mkpath(emptyRoot));
    QCOMPARE(createLibrary(emptyRoot, config.get()).failures, QStringList());
    outcome = updateLibrary(emptyRoot, config.get());
    QCOMPARE(outcome.failures, QStringList());
    QCOMPARE(outcome.updated, 1);
}

// Two links lead back into the tree, one to the folder that contains it and one to the root.
// Followed without a check, they would yield paths like "/a/again/again/one.cbz" without end.
void TestLibraryCreator::symbolicLinkLoopsEnd()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/a/one.cbz"), 2, 1));
    QVERIFY(QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/a/again")));
    QVERIFY(QFile::link(root, root + QStringLiteral("/a/up")));

    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    QCOMPARE(sql(root, QStringLiteral("SELECT path FROM comic")), QStringLiteral("/a/one.cbz"));
    // Neither link gets a folder row of its own: the folders they lead to are already in the
    // library under their real paths.
    QCOMPARE(sql(root, QStringLiteral("SELECT path FROM folder ORDER BY path")), QStringLiteral("/\n/a"));

    QVERIFY(makeCbz(root + QStringLiteral("/a/two.cbz"), 2, 2));
    QCOMPARE(updateLibrary(root, config.get()).failures, QStringList());
    QCOMPARE(sql(root, QStringLiteral("SELECT path FROM comic ORDER BY path")),
        QStringLiteral("/a/one.cbz\n/a/two.cbz"));
}

// A link whose target is missing still exists as a link, which tells an absent drive from an entry
// the user deleted. Its rows are kept in the first case and removed in the second.
void TestLibraryCreator::linkToMissingTargetKeepsRows()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    // Comics kept on other disks, linked into the library: a folder and a single file.
    const QString drive = dir.path() + QStringLiteral("/drive");
    QVERIFY(makeCbz(drive + QStringLiteral("/vol 1.cbz"), 2, 1));
    QVERIFY(makeCbz(drive + QStringLiteral("/single.cbz"), 2, 2));
    QVERIFY(makeCbz(root + QStringLiteral("/local.cbz"), 2, 3));
    // Linking the whole folder brings in both of its files, so "single.cbz" is in the library
    // twice, as "/external/single.cbz" and as "/linked.cbz".
    QVERIFY(QFile::link(drive, root + QStringLiteral("/external")));
    QVERIFY(QFile::link(drive + QStringLiteral("/single.cbz"), root + QStringLiteral("/linked.cbz")));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    // Data a user might have entered; a comic that was dropped and found again as new would be at
    // risk of losing it.
    sql(root, QStringLiteral("UPDATE comic_info SET read = 1, title = 'mine'"));
    const QString rows = QStringLiteral(
        "SELECT c.id || ':' || c.path || ':' || ci.title || ':' || ci.read FROM comic c JOIN comic_info ci "
        "ON c.comicInfoId = ci.id ORDER BY c.path");
    const QString before = sql(root, rows);
    // Four comics in four lines, hence three line breaks: two below the linked folder, the linked
    // file and the local one. The check ensures that both links were followed at creation.
    QCOMPARE(before.count(QLatin1Char('\n')), 3);

    // The disk is not mounted: the links point nowhere.
    QVERIFY(QDir().rename(drive, drive + QStringLiteral(".away")));
    QCOMPARE(updateLibrary(root, config.get()).failures, QStringList());
    QCOMPARE(sql(root, rows), before);

    // Back again, nothing changed.
    QVERIFY(QDir().rename(drive + QStringLiteral(".away"), drive));
    QCOMPARE(updateLibrary(root, config.get()).failures, QStringList());
    QCOMPARE(sql(root, rows), before);

    // A link the user removed does take its rows along.
    QVERIFY(QFile::remove(root + QStringLiteral("/linked.cbz")));
    QCOMPARE(updateLibrary(root, config.get()).failures, QStringList());
    // The comic reached through the other link stays, although it is the same file: what counts is
    // the path in the library.
    QCOMPARE(sql(root, QStringLiteral("SELECT COUNT(*) FROM comic")), QStringLiteral("3"));
}

// The same rule as in relativePaths, now through a whole job. With a root of "/t/lib" the comic
// lies at "/t/lib/t/lib/c.cbz" and has to be stored as "/t/lib/c.cbz"; removing the root's text
// twice would leave "/c.cbz".
void TestLibraryCreator::nestedRootTextKeepsPath()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    // A folder path below the root that repeats the root's own text.
    const QString nested = root + root;
    QVERIFY(makeCbz(nested + QStringLiteral("/c.cbz"), 2, 1));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    QCOMPARE(sql(root, QStringLiteral("SELECT path FROM comic")), root + QStringLiteral("/c.cbz"));
    // The update works out the path again and has to arrive at the same one, or the comic would
    // seem to have moved.
    QCOMPARE(updateLibrary(root, config.get()).failures, QStringList());
    QCOMPARE(sql(root, QStringLiteral("SELECT path FROM comic")), root + QStringLiteral("/c.cbz"));
}

// An update of one folder takes in what is new there, leaves the rest of the library alone and
// reports with the folder's id.
void TestLibraryCreator::oneFolderUpdate()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/p/q/a.cbz"), 2, 1));
    QVERIFY(makeCbz(root + QStringLiteral("/other/b.cbz"), 2, 2));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    const qulonglong folderId
        = sql(root, QStringLiteral("SELECT id FROM folder WHERE path = '/p/q'")).toULongLong();

    QVERIFY(makeCbz(root + QStringLiteral("/p/q/new.cbz"), 3, 3));
    // A new comic outside the folder in question; it has to stay out until that part is updated.
    QVERIFY(makeCbz(root + QStringLiteral("/other/not yet.cbz"), 3, 4));
    LibraryCreator creator(config.get());
    creator.updateFolder(root, metadata(root), root + QStringLiteral("/p/q"), folderId);
    QSignalSpy current(&creator, &LibraryCreator::updatedCurrentFolder);
    const JobOutcome outcome = runJob(creator);
    QCOMPARE(outcome.failures, QStringList());
    // This kind of job ends with updatedCurrentFolder in place of updated, so code waiting for the
    // end of a job has to listen for both.
    QCOMPARE(outcome.updated, 0);
    QCOMPARE(current.size(), 1);
    QCOMPARE(current.first().first().toULongLong(), folderId);
    QCOMPARE(sql(root, QStringLiteral("SELECT path FROM comic ORDER BY path")),
        QStringLiteral("/other/b.cbz\n/p/q/a.cbz\n/p/q/new.cbz"));
    // The job started below the level of the root, yet the count of the folder itself has to be
    // renewed: "a.cbz" and "new.cbz" make 2.
    QCOMPARE(sql(root, QStringLiteral("SELECT numChildren FROM folder WHERE id = %1").arg(folderId)),
        QStringLiteral("2"));
}

// Creating a library where there already is one keeps the database and brings it up to date, so
// titles entered earlier survive.
void TestLibraryCreator::creationOverExistingDatabaseUpdates()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/a.cbz"), 2, 1));
    QCOMPARE(createLibrary(root, config.get()).failures, QStringList());
    sql(root, QStringLiteral("UPDATE comic_info SET title = 'still here'"));
    QVERIFY(makeCbz(root + QStringLiteral("/b.cbz"), 2, 2));

    const JobOutcome outcome = createLibrary(root, config.get());
    QCOMPARE(outcome.failures, QStringList());
    // The job still reports created, not updated, since the signal follows the request and not
    // what was found on disk.
    QCOMPARE(outcome.created, 1);
    // The new comic has no title, and IFNULL turns that into an empty text after the colon;
    // without it the whole line would be NULL.
    QCOMPARE(sql(root,
                 QStringLiteral("SELECT fileName || ':' || IFNULL(title, '') FROM comic c JOIN comic_info ci "
                                "ON c.comicInfoId = ci.id ORDER BY fileName")),
        QStringLiteral("a.cbz:still here\nb.cbz:"));
}

// An update never sets up a library by itself. Without a metadata folder it reports where it
// looked and leaves the comics folder as it found it.
void TestLibraryCreator::updateWithoutLibraryFolderSaysSo()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    auto config = settings(dir.path());
    QVERIFY(makeCbz(root + QStringLiteral("/a.cbz"), 2, 1));
    // A folder of comics that was never made a library: no metadata folder at all.
    const JobOutcome outcome = updateLibrary(root, config.get());
    QCOMPARE(outcome.updated, 0);
    QCOMPARE(
        outcome.failures, QStringList({ QStringLiteral("Unable to find database at: ") + metadata(root) }));
    QVERIFY(!QFileInfo::exists(metadata(root)));
}

// Runs in a child process because the expected result is the end of the whole program, which would
// take the test run with it.
void TestLibraryCreator::missingArchiveLibraryEndsTheProgram()
{
    QTemporaryDir dir(TestSupport::memoryFolderTemplate());
    const QString root = dir.path() + QStringLiteral("/lib");
    QVERIFY(makeCbz(root + QStringLiteral("/a.cbz"), 2, 1));
    // A copy of this program without the archive library beside it.
    const QString program = dir.path() + QStringLiteral("/bin/tst_librarycreator");
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/bin")));
    // QFile::copy keeps the file permissions, so the copy can be executed.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QProcess child;
    child.start(program, { QStringLiteral("--create"), root, dir.path() });
    QVERIFY(child.waitForFinished(60000));
    // Checked before the code, since the exit code has no meaning after a crash.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The system keeps the low 8 bits of the program's code 700.
    QCOMPARE(child.exitCode(), 700 & 0xff);
    // The program has to give up before it creates a database, so that no empty library is left
    // behind.
    QVERIFY(!QFileInfo::exists(metadata(root) + QStringLiteral("/library.zdb")));
}

// A second process for the lock test: runs one job on the library and prints its failure.
static int runChildJob(const QString &mode, const QString &root, const QString &settingsFolder)
{
    auto config = settings(settingsFolder);
    LibraryCreator creator(config.get());
    // main() lets just the two known modes through, so anything else than "--create" is an update
    // here.
    if (mode == QLatin1String("--create"))
        creator.createLibrary(root, metadata(root));
    else
        creator.updateLibrary(root, metadata(root));
    const JobOutcome outcome = runJob(creator);
    for (const QString &failure : outcome.failures)
        std::printf("failed:%s\n", qPrintable(failure));
    // Output to a pipe is buffered, and the event loop below may run for a while, so the lines are
    // pushed out first.
    std::fflush(stdout);
    // A job that ended without any signal asked the application to leave (no archive library).
    if (outcome.failures.isEmpty() && outcome.created == 0 && outcome.updated == 0)
        return QCoreApplication::exec();
    return 0;
}

// Serves the test run and the child processes alike. The child form is recognised before Qt Test
// sees the arguments, because Qt Test would not know these options.
int main(int argc, char *argv[])
{
    // Made before the application object, so it is in place when Qt starts up and is taken down
    // after the application is gone.
    LibraryFixtures::IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    if (argc == 4 && (qstrcmp(argv[1], "--update") == 0 || qstrcmp(argv[1], "--create") == 0))
        return runChildJob(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
            QString::fromLocal8Bit(argv[3]));
    TestLibraryCreator test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_librarycreator.moc"
