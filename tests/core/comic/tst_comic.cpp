/*
 * Feeds generated archives, folders, EPUBs and PDFs to the document classes and compares what they
 * report with the pages that went in. Most tests write an input into one shared temporary folder,
 * call load with a start page, and then let the process helper run the document on the test's own
 * thread while its signals are gathered in a Run. What load reports is outside a Run, so those
 * tests attach a QSignalSpy before loading. Tests that need an external packer skip themselves
 * where it is not installed.
 */
#include "archive/compressedarchive.h"
#include "comic/bookmarks.h"
#include "comic/comic.h"
#include "comicdb.h"

#include "comicfixtures.h"
#include "rarfixture.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QRandomGenerator>
#include <QThread>

using ComicFixtures::Entry;
using ComicFixtures::Packer;

// Needed so that a Packer can be stored in a test data column and read back with QFETCH. The macro
// specialises a template of Qt, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(ComicFixtures::Packer)

namespace {

// Everything a document reported while it processed on the calling thread.
struct Run {
    // Page indexes in order of arrival. A page delivered twice would be listed twice here but only
    // once in the map below, so comparing the length of this list also catches repeats.
    QList<int> order;
    QMap<int, QByteArray> pages;
    // The -1 here and in openAt means that the signal did not come, which keeps silence apart from
    // a count of 0 or a start at page 0.
    int numPages = -1;
    int openAt = -1;
    bool imagesLoaded = false;
    // errorOpening exists with and without a text. Emissions without one are only counted here;
    // the texts of the others are collected in errors.
    int plainErrors = 0;
    QStringList errors;
    QStringList crc;
    QList<int> failed;
};

// Connects the signals that process may emit to the fields of run. With the document living on the
// calling thread the lambdas run directly inside each emission, so the recorded order is the
// emission order. They hold a reference to run, which therefore has to exist for as long as the
// document may still emit.
void watch(Comic *comic, Run &run)
{
    // imageLoaded is overloaded: one form carries the index alone, this one the bytes as well.
    // qOverload picks the form that lets the test compare content.
    QObject::connect(comic, qOverload<int, const QByteArray &>(&Comic::imageLoaded), comic,
                     [&run](int index, const QByteArray &bytes) {
                         run.order.append(index);
                         run.pages.insert(index, bytes);
                     });
    QObject::connect(comic, &Comic::numPages, comic, [&run](unsigned n) { run.numPages = int(n); });
    QObject::connect(comic, &Comic::openAt, comic, [&run](int index) { run.openAt = index; });
    QObject::connect(comic, &Comic::imagesLoaded, comic, [&run] { run.imagesLoaded = true; });
    QObject::connect(comic, qOverload<>(&Comic::errorOpening), comic, [&run] { ++run.plainErrors; });
    QObject::connect(comic, qOverload<const QString &>(&Comic::errorOpening), comic,
                     [&run](const QString &message) { run.errors.append(message); });
    QObject::connect(comic, &Comic::crcErrorFound, comic, [&run](const QString &message) { run.crc.append(message); });
    QObject::connect(comic, &Comic::pageFailed, comic, [&run](int index, const QString &) { run.failed.append(index); });
}

// Expects a document whose load has succeeded. The connections are made before process starts,
// because the page count and the start page are reported from inside it. When process returns,
// everything it emitted has been recorded.
Run process(Comic *comic)
{
    Run run;
    watch(comic, run);
    comic->process();
    return run;
}

// Both ZIP variants share one suffix, and so do both RAR variants, so the file name does not tell
// them apart. There is no default branch, which lets a compiler warn when a new Packer value is
// not handled here.
QString suffixFor(Packer packer)
{
    switch (packer) {
    case Packer::ZipStored:
    case Packer::ZipDeflated: return QStringLiteral("cbz");
    case Packer::SevenZip: return QStringLiteral("cb7");
    case Packer::Tar: return QStringLiteral("cbt");
    case Packer::Arj: return QStringLiteral("arj");
    case Packer::Rar4Stored:
    case Packer::Rar5Stored: return QStringLiteral("cbr");
    }
    return {};
}

// Names the program a packer depends on. An empty result, as for the two RAR kinds, means that
// there is no program to look for, and the caller then leaves out the check.
QString toolFor(Packer packer)
{
    switch (packer) {
    case Packer::ZipStored:
    case Packer::ZipDeflated: return QStringLiteral("zip");
    case Packer::SevenZip: return QStringLiteral("7z");
    case Packer::Tar: return QStringLiteral("tar");
    case Packer::Arj: return QStringLiteral("arj");
    default: return {};
    }
}

// Replaces an existing file, since opening with WriteOnly truncates it; damagedPageIsNamed relies
// on that to put back a changed archive. A partial write counts as failure.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Pages named so that natural order, spread order and item order all differ.
QList<Entry> unorderedPages()
{
    QList<Entry> entries;
    // Ten pictures remain once the __MACOSX entry and the text file are dropped. That is enough
    // for spreads to be recognised; with fewer, p0203 would be read as number 203 and land behind
    // p11.
    const QStringList names{QStringLiteral("Vol/p10.jpg"), QStringLiteral("Vol/p0203.jpg"), QStringLiteral("Vol/P01.JPG"),
                            QStringLiteral("Vol/p04.png"), QStringLiteral("Vol/p05.jpg"), QStringLiteral("Vol/p06.jpg"),
                            QStringLiteral("Vol/p07.jpg"), QStringLiteral("Vol/p08.jpg"), QStringLiteral("Vol/p09.jpg"),
                            QStringLiteral("Vol/p11.jpg"), QStringLiteral("__MACOSX/Vol/p12.jpg"),
                            QStringLiteral("Vol/notes.txt")};
    // Each entry gets its own picture number, 100 + i, so bytes delivered under the wrong page
    // index show up. notes.txt is given JPG data too, which means that only its name can keep it
    // out of the pages.
    for (int i = 0; i < names.size(); ++i)
        entries.append({names[i], ComicFixtures::pageImage(100 + i, names[i].endsWith(QLatin1String("png")) ? "PNG" : "JPG")});
    return entries;
}

// The position in this list is the page index. P01.JPG leads despite its capitals, and p0203 takes
// the place of the missing pages 2 and 3.
const QStringList unorderedReadingOrder{QStringLiteral("Vol/P01.JPG"), QStringLiteral("Vol/p0203.jpg"),
                                        QStringLiteral("Vol/p04.png"), QStringLiteral("Vol/p05.jpg"),
                                        QStringLiteral("Vol/p06.jpg"), QStringLiteral("Vol/p07.jpg"),
                                        QStringLiteral("Vol/p08.jpg"), QStringLiteral("Vol/p09.jpg"),
                                        QStringLiteral("Vol/p10.jpg"), QStringLiteral("Vol/p11.jpg")};

}

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the table
// for its namesake. The tests share one folder, so each has to use file names that no other test
// uses.
class tst_Comic : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls this before it creates the application object, so the changed environment is
    // in place before anything asks for a standard location.
    static void initMain()
    {
        // Bookmarks files and settings go to a folder of this run only.
        static QTemporaryDir home;
        // The folder object is static because it has to outlive this call: it is deleted from disk
        // when the object is destroyed, at the end of the program.
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    }

private:
    // Removed with all its content when the test object is destroyed.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Returns the path even when packing failed. The failure is only logged, and the test then
    // stops at its own check of load or of the pages, with the warning giving the cause.
    QString archive(const QString &name, Packer packer, const QList<Entry> &entries)
    {
        QString error;
        if (!ComicFixtures::makeArchive(path(name), packer, entries, &error))
            qWarning() << error;
        return path(name);
    }

private slots:
    // When initTestCase fails, Qt Test runs none of the other tests, so they can rely on the
    // folder being there.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void archivePagesInReadingOrder_data()
    {
        QTest::addColumn<Packer>("packer");
        QTest::addRow("cbz stored") << Packer::ZipStored;
        QTest::addRow("cbz deflated") << Packer::ZipDeflated;
        QTest::addRow("cb7") << Packer::SevenZip;
        QTest::addRow("cbt") << Packer::Tar;
        QTest::addRow("arj") << Packer::Arj;
        QTest::addRow("cbr rar4") << Packer::Rar4Stored;
        QTest::addRow("cbr rar5") << Packer::Rar5Stored;
    }

    void archivePagesInReadingOrder()
    {
        QFETCH(Packer, packer);
        // The RAR rows have an empty tool name and run everywhere; the other rows are skipped
        // where their packer is missing.
        if (!toolFor(packer).isEmpty() && !TestSupport::haveProgram(toolFor(packer)))
            QSKIP("packer not installed");
        const QList<Entry> entries = unorderedPages();
        // The row name is part of the file name because the suffix alone would make the two cbz
        // rows, and the two cbr rows, write to the same file.
        const QString file = archive(QStringLiteral("order-%1.%2").arg(QTest::currentDataTag()).arg(suffixFor(packer)),
                                     packer, entries);
        FileComic comic;
        QVERIFY(comic.load(file, 3));
        const Run run = process(&comic);
        QVERIFY(run.errors.isEmpty() && run.plainErrors == 0);
        QCOMPARE(run.numPages, unorderedReadingOrder.size());
        QCOMPARE(run.openAt, 3);
        QVERIFY(run.imagesLoaded);
        // value(0) yields 0 for an empty list instead of asserting, so a run that delivered
        // nothing fails here as a plain mismatch with 3.
        QCOMPARE(run.order.value(0), 3);
        QCOMPARE(run.pages.size(), unorderedReadingOrder.size());
        for (int page = 0; page < unorderedReadingOrder.size(); ++page) {
            // The entries are in item order, not reading order, so the expected bytes are looked
            // up by name. Page 0 is P01.JPG, the third entry, and page 8 is p10.jpg, the first
            // one.
            const auto entry = std::find_if(entries.cbegin(), entries.cend(),
                                            [&](const Entry &e) { return e.name == unorderedReadingOrder[page]; });
            QCOMPARE(run.pages.value(page), entry->data);
            // Besides passing a page on, the document keeps it: after process has returned, the
            // same bytes can still be asked for by index.
            QVERIFY(comic.isPageLoaded(page));
            QCOMPARE(comic.pageData(page), entry->data);
        }
        QVERIFY(!comic.hasBeenAnErrorOpening());
    }

    void extractionBatches_data()
    {
        // entryOfPage gives for each page the number of the archive item that holds it. The
        // expected batches list item numbers, and request is the index of the batch in which the
        // first page lies.
        QTest::addColumn<QList<int>>("entryOfPage");
        QTest::addColumn<int>("firstPage");
        QTest::addColumn<QList<QList<quint32>>>("batches");
        QTest::addColumn<int>("request");

        // Twenty pages stored in reading order, with items 0 to 4 in one list and 5 to 19 in the
        // other, which is where the first row expects the cut.
        QList<int> inOrder;
        QList<quint32> before, after;
        for (int i = 0; i < 20; ++i) {
            inOrder.append(i);
            (i < 5 ? before : after).append(quint32(i));
        }
        // One unbroken run would bring items 0 to 4 ahead of the wanted page. Cutting it puts page
        // 5 at the head of batch 1, which can then be extracted first.
        QTest::addRow("cut in front of page 5") << inOrder << 5 << QList<QList<quint32>>{before, after} << 1;
        // With page 0 wanted there is nothing in front of it to cut off, so all twenty items stay
        // in a single batch.
        QTest::addRow("first page starts the run") << inOrder << 0 << QList<QList<quint32>>{before + after} << 0;
        // Going from item 5 back to item 0 ends the first run. Page 2 shows item 0 and already
        // begins the second run, so no further cut is made and the request is batch 1.
        QTest::addRow("runs 4 5 and 0 1 2") << QList<int>{4, 5, 0, 1, 2} << 2
                                            << QList<QList<quint32>>{{4, 5}, {0, 1, 2}} << 1;
        // Pages 1 and 2 both show item 1, which is listed once, since a single extraction serves
        // both. Page 3 shows item 2, and the cut in front of it leaves {0, 1} and {2}.
        QTest::addRow("repeated entry") << QList<int>{0, 1, 1, 2} << 3 << QList<QList<quint32>>{{0, 1}, {2}} << 1;
    }

    void extractionBatches()
    {
        QFETCH(QList<int>, entryOfPage);
        QFETCH(int, firstPage);
        QFETCH(QList<QList<quint32>>, batches);
        QFETCH(int, request);
        // Starts at a value no row expects, so an output that was not written is noticed.
        int actualRequest = -1;
        QCOMPARE(FileComic::extractionBatches(entryOfPage, firstPage, &actualRequest), batches);
        QCOMPARE(actualRequest, request);
    }

    void requestedRunComesFirst()
    {
        // Item order p3 p4 p5 p1 p2: pages 2-4 (items 0-2) are one run, pages 0-1 another.
        if (!TestSupport::haveProgram(QStringLiteral("zip")))
            QSKIP("zip is not installed");
        QList<Entry> entries;
        // The order of this loop becomes the order of the items in the archive, which is what
        // splits the pages into two runs.
        for (int n : {3, 4, 5, 1, 2})
            entries.append({QStringLiteral("p%1.jpg").arg(n), ComicFixtures::pageImage(n)});
        const QString file = archive(QStringLiteral("runs.cbz"), Packer::ZipStored, entries);
        FileComic comic;
        QVERIFY(comic.load(file, 2));
        const Run run = process(&comic);
        // The run holding page 2 is delivered whole before the other one begins. Starting from
        // page 0 would have given 0, 1, 2, 3, 4.
        QCOMPARE(run.order, (QList<int>{2, 3, 4, 0, 1}));
        // Picture numbers follow the file names and count from 1, so page 0 holds picture 1.
        for (int page = 0; page < 5; ++page)
            QCOMPARE(run.pages.value(page), ComicFixtures::pageImage(page + 1));
    }

    // A start page outside the document, on either side, falls back to the first page rather than
    // to the nearest one: 50 of 6 pages gives 0, not 5.
    void firstPageIsResolved_data()
    {
        QTest::addColumn<int>("atPage");
        QTest::addColumn<int>("expected");
        QTest::addRow("in range") << 4 << 4;
        QTest::addRow("beyond the last page") << 50 << 0;
        QTest::addRow("below zero") << -7 << 0;
    }

    void firstPageIsResolved()
    {
        QFETCH(int, atPage);
        QFETCH(int, expected);
        // The requested page is in the folder name, which gives every row a folder of its own.
        const QString folder = path(QStringLiteral("first-%1").arg(atPage));
        QVERIFY(ComicFixtures::writeFiles(folder, ComicFixtures::numberedPages(6)));
        FolderComic comic;
        QVERIFY(comic.load(folder, atPage));
        const Run run = process(&comic);
        QCOMPARE(run.openAt, expected);
        // The resolved page also becomes the document's current page, so the signal and getIndex
        // agree.
        QCOMPARE(comic.getIndex(), expected);
        QCOMPARE(run.order.first(), expected);
        // Six arrivals starting at page 4 are 4, 5, 0, 1, 2, 3, so the last one checked below is
        // (4 + 5) % 6 = 3.
        QCOMPARE(run.order.size(), 6);
        // Folder pages wrap around from the first page.
        QCOMPARE(run.order.last(), (expected + 5) % 6);
    }

    // A start page of -1 asks for the last page stored in the bookmarks of that file.
    void lastReadPageFromBookmarks()
    {
        if (!TestSupport::haveProgram(QStringLiteral("zip")))
            QSKIP("zip is not installed");
        const QString file = archive(QStringLiteral("marked.cbz"), Packer::ZipDeflated, ComicFixtures::numberedPages(8));
        {
            // Lives in a block of its own, so it has been saved and destroyed before the document
            // loads; page 6 can then only come from the stored bookmarks.
            Bookmarks marks;
            marks.loadForComic(file);
            marks.setLastPage(6);
            marks.save();
        }
        FileComic comic;
        // Attached before load because the signal is emitted there and not during process.
        QSignalSpy updated(&comic, &Comic::bookmarksUpdated);
        QVERIFY(comic.load(file, -1));
        QCOMPARE(updated.count(), 1);
        const Run run = process(&comic);
        QCOMPARE(run.openAt, 6);
        QCOMPARE(run.order.first(), 6);
    }

    // setBookmark and removeBookmark take no page number. They act on the page last given to
    // setIndex, so each call here is preceded by the index it is meant for.
    void bookmarkSlotsActOnTheCurrentPage()
    {
        const QString folder = path(QStringLiteral("marks-folder"));
        QVERIFY(ComicFixtures::writeFiles(folder, ComicFixtures::numberedPages(5)));
        {
            // Destroyed at the end of this block, before the same folder is opened again, so the
            // second document shares no state in memory with it.
            FolderComic comic;
            QVERIFY(comic.load(folder, 0));
            // The pages are loaded before any bookmark is set, because a bookmark is expected to
            // carry a picture of its page.
            process(&comic);
            // Created only now, so that the updates sent while loading are not part of the count.
            QSignalSpy updated(&comic, &Comic::bookmarksUpdated);
            QSignalSpy answers(&comic, &Comic::isBookmark);
            comic.setIndex(2);
            comic.setBookmark();
            QCOMPARE(updated.count(), 1);
            QVERIFY(!comic.bookmarks()->getBookmarkImage(2).isNull());
            // The answer comes back through the isBookmark signal instead of a return value. Each
            // recorded emission is a list of arguments, and the first argument is the answer.
            comic.checkIsBookmark(2);
            comic.checkIsBookmark(3);
            QCOMPARE(answers.count(), 2);
            QCOMPARE(answers.at(0).at(0).toBool(), true);
            QCOMPARE(answers.at(1).at(0).toBool(), false);
            // A bookmark set and removed on page 4 has to leave the one on page 2 untouched.
            comic.setIndex(4);
            comic.setBookmark();
            comic.removeBookmark();
            QCOMPARE(comic.bookmarks()->getBookmarkPages(), QList<int>{2});
            // Saving stores the current page as the last one read, so page 3 is where the reopened
            // folder starts.
            comic.setIndex(3);
            comic.saveBookmarks();
            QVERIFY(!comic.bookmarks()->getLastPageImage().isNull());
        }
        // Reopened by path without a start page: the saved page and bookmark come back.
        FolderComic again;
        QVERIFY(again.load(folder, -1));
        QCOMPARE(again.bookmarks()->getBookmarkPages(), QList<int>{2});
        const Run run = process(&again);
        QCOMPARE(run.openAt, 3);
    }

    void libraryComicStartsAtItsCurrentPage()
    {
        if (!TestSupport::haveProgram(QStringLiteral("zip")))
            QSKIP("zip is not installed");
        const QString file = archive(QStringLiteral("library.cbz"), Packer::ZipStored, ComicFixtures::numberedPages(5));
        ComicDB record;
        // The record counts its current page from 1 while the document counts from 0, so 4 opens
        // page index 3. The bookmarks of the record are page indexes already and come through
        // unchanged as 1 and 2.
        record.info.currentPage = 4;
        record.info.bookmark1 = 1;
        record.info.bookmark3 = 2;
        FileComic comic;
        QVERIFY(comic.load(file, record));
        // The bookmarks of the record are known right after load, before any page has been read.
        // bookmark2 keeps its default value and adds no page.
        QCOMPARE(comic.bookmarks()->getBookmarkPages(), (QList<int>{1, 2}));
        const Run run = process(&comic);
        QCOMPARE(run.openAt, 3);
        // Thumbnails of bookmarked pages arrive with their pages.
        QVERIFY(!comic.bookmarks()->getBookmarkImage(1).isNull());
        QVERIFY(!comic.bookmarks()->getLastPageImage().isNull());

        // A folder cannot be opened from a library record: load returns false although the folder
        // exists.
        FolderComic folder;
        QVERIFY(!folder.load(m_dir.path(), record));
    }

    void epubPages()
    {
        if (!TestSupport::haveProgram(QStringLiteral("zip")))
            QSKIP("zip is not installed");
        QList<Entry> entries = ComicFixtures::imageEpubEntries(3);
        // A second spine item showing the first picture again: both pages arrive from one entry.
        for (Entry &entry : entries) {
            // The reading order of the book now runs p001, p002, p003, p001. Without the added
            // reference there would be three pages and the count below would fail.
            if (entry.name == QLatin1String("OEBPS/content.opf"))
                entry.data.replace("<itemref idref=\"p003\"/>", "<itemref idref=\"p003\"/><itemref idref=\"p001\"/>");
        }
        const QString file = path(QStringLiteral("book.epub"));
        QVERIFY(ComicFixtures::makeEpub(file, entries));
        FileComic comic;
        QVERIFY(comic.load(file, 0));
        const Run run = process(&comic);
        // Pages are counted by their place in the reading order, not by distinct pictures, so
        // three pictures make four pages.
        QCOMPARE(run.numPages, 4);
        QVERIFY(run.imagesLoaded);
        QCOMPARE(run.pages.value(0), ComicFixtures::pageImage(1));
        QCOMPARE(run.pages.value(2), ComicFixtures::pageImage(3));
        QCOMPARE(run.pages.value(3), ComicFixtures::pageImage(1));
    }

    void pdfPages()
    {
        const QString file = path(QStringLiteral("pages.pdf"));
        QVERIFY(writeBytes(file, ComicFixtures::makePdf({QSizeF(612, 792), QSizeF(300, 400), QSizeF(400, 300)})));
        PDFComic comic;
        QVERIFY(comic.load(file, 1));
        const Run run = process(&comic);
        QCOMPARE(run.numPages, 3);
        // The pages start at the requested one and wrap around at the end.
        QCOMPARE(run.order, (QList<int>{1, 2, 0}));
        QVERIFY(run.imagesLoaded);
        const QImage first = QImage::fromData(run.pages.value(0), "JPG");
        // The longer side is scaled to 2560 pixels and the other follows: 612 * 2560 / 792 is
        // 1978.2, hence 1978. The landscape page of 400 by 300 becomes 2560 by 1920 in the same
        // way.
        QCOMPARE(first.size(), QSize(1978, 2560));
        QCOMPARE(QImage::fromData(run.pages.value(2)).size(), QSize(2560, 1920));
    }

    void failingPdfPageIsReported()
    {
        // The middle page has no usable size: it is reported, the others still arrive.
        const QString file = path(QStringLiteral("bad-page.pdf"));
        QByteArray pdf = ComicFixtures::makePdf({QSizeF(200, 200), QSizeF(200, 200), QSizeF(200, 200)});
        // All three pages have the same box, so the reference to object 6 is included in the
        // searched text to change just one of them.
        pdf.replace("/MediaBox [0 0 200.00 200.00] /Contents 6 0 R", "/MediaBox [0 0 0.5 0.5] /Contents 6 0 R");
        QVERIFY(writeBytes(file, pdf));
        PDFComic comic;
        QVERIFY(comic.load(file, 0));
        const Run run = process(&comic);
        QCOMPARE(run.order, (QList<int>{0, 2}));
        QCOMPARE(run.failed, QList<int>{1});
        // Failed is a state of its own, not merely the absence of data: a page that has not been
        // read yet would not be loaded either.
        QVERIFY(comic.isPageFailed(1));
        QVERIFY(!comic.isPageLoaded(1));
        // imagesLoaded says that the document has been worked through, not that every page
        // succeeded.
        QVERIFY(run.imagesLoaded);
    }

    void badInputFailsClearly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // A text here means that exactly this message is expected from errorOpening; an empty
        // string means that the form without a text is expected once.
        QTest::addColumn<QString>("message");
        // The fixed seed produces the same noise in every run, so a failure can be repeated.
        QRandomGenerator random(7);
        QByteArray noise(8192, '\0');
        for (char &c : noise)
            c = char(random.bounded(256));
        QTest::addRow("random bytes named cbz") << QStringLiteral("noise.cbz") << noise << QStringLiteral("Format not supported");
        QTest::addRow("random bytes named pdf") << QStringLiteral("noise.pdf") << noise << QString();
        QTest::addRow("truncated pdf") << QStringLiteral("cut.pdf") << ComicFixtures::makePdf({QSizeF(100, 100)}).left(200) << QString();
        QTest::addRow("archive without images")
            << QStringLiteral("text.cbr") << RarFixture::rar5({{QStringLiteral("readme.txt"), "hello"}}) << QString();
    }

    void badInputFailsClearly()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QVERIFY(writeBytes(path(name), content));
        // The leading colons are needed because this class has a test slot of the same name, which
        // would be found first. The caller owns the returned document.
        std::unique_ptr<Comic> comic(::createComicForPath(path(name)));
        QVERIFY(comic);
        // load accepts these files because they exist; what they contain is judged only in
        // process, which is where the errors are reported.
        QVERIFY(comic->load(path(name), 0));
        const Run run = process(comic.get());
        QVERIFY(!run.imagesLoaded);
        QVERIFY(run.pages.isEmpty());
        if (message.isEmpty())
            QCOMPARE(run.plainErrors, 1);
        else
            QCOMPARE(run.errors, QStringList{message});
        QVERIFY(comic->hasBeenAnErrorOpening());
    }

    void encryptedPdfIsRefused()
    {
        if (!TestSupport::haveProgram(QStringLiteral("qpdf")))
            QSKIP("qpdf is not installed");
        const QString plain = path(QStringLiteral("plain.pdf"));
        const QString locked = path(QStringLiteral("locked.pdf"));
        QVERIFY(writeBytes(plain, ComicFixtures::makePdf({QSizeF(100, 100)})));
        // The two words after --encrypt are the user and the owner password, followed by the key
        // length. A user password makes the file unreadable to anyone who does not supply it, and
        // the document is given none.
        QCOMPARE(TestSupport::run(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"),
                                                           QStringLiteral("256"), QStringLiteral("--"), plain, locked}),
                 0);
        PDFComic comic;
        QVERIFY(comic.load(locked, 0));
        const Run run = process(&comic);
        QCOMPARE(run.plainErrors, 1);
        QVERIFY(run.pages.isEmpty());
    }

    void nonImageEpubIsRefused()
    {
        if (!TestSupport::haveProgram(QStringLiteral("zip")))
            QSKIP("zip is not installed");
        QList<Entry> entries = ComicFixtures::imageEpubEntries(3);
        for (Entry &entry : entries) {
            // Puts a paragraph of running text beside the picture on every page. The pictures are
            // still there, so it is the text that makes the book unsuitable.
            if (entry.name.endsWith(QLatin1String(".xhtml")))
                entry.data.replace("<div>", "<div><p>Once upon a time there was a story told in words, not pictures.</p>");
        }
        const QString file = path(QStringLiteral("novel.epub"));
        QVERIFY(ComicFixtures::makeEpub(file, entries));
        FileComic comic;
        QVERIFY(comic.load(file, 0));
        const Run run = process(&comic);
        // A novel is refused with the same message as an archive of random bytes.
        QCOMPARE(run.errors, QStringList{QStringLiteral("Format not supported")});
        QVERIFY(run.pages.isEmpty());
    }

    void damagedPageIsNamed()
    {
        if (!TestSupport::haveProgram(QStringLiteral("zip")))
            QSKIP("zip is not installed");
        QList<Entry> entries = ComicFixtures::numberedPages(4);
        // A long run of one letter is easy to find again in the archive. It works only because the
        // entries are stored: deflate would not leave these bytes as they are.
        const QByteArray marker(3000, 'Q');
        entries[2].data += marker;
        const QString file = archive(QStringLiteral("crc.cbz"), Packer::ZipStored, entries);
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        in.close();
        // Changing one byte 100 places into the run keeps the layout and all sizes intact. Only
        // the checksum recorded for the third entry no longer matches its data.
        bytes[bytes.indexOf(marker) + 100] = 'R';
        QVERIFY(writeBytes(file, bytes));

        FileComic comic;
        QVERIFY(comic.load(file, 0));
        const Run run = process(&comic);
        // The message counts pages from 1, so the entry with index 2 is named as page 3, while
        // pageFailed reports the index itself.
        QCOMPARE(run.crc, QStringList{QStringLiteral("CRC error on page (3): some of the pages will not be displayed correctly")});
        QCOMPARE(run.failed, QList<int>{2});
        QCOMPARE(run.order, (QList<int>{0, 1, 3}));
        QVERIFY(run.imagesLoaded);
        // One damaged page is enough to set the error state, even though the other three arrived
        // and imagesLoaded was sent.
        QVERIFY(comic.hasBeenAnErrorOpening());
    }

    void passwordProtectedArchive()
    {
        if (!TestSupport::haveProgram(QStringLiteral("zip")))
            QSKIP("zip is not installed");
        const QString staging = path(QStringLiteral("locked-pages"));
        QVERIFY(ComicFixtures::writeFiles(staging, ComicFixtures::numberedPages(2)));
        const QString file = path(QStringLiteral("locked.cbz"));
        // zip is called directly because makeArchive is given no password. It runs inside the
        // staging folder, so the entries carry bare file names without a path.
        QCOMPARE(TestSupport::run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), file,
                                                          QStringLiteral("page_001.jpg"), QStringLiteral("page_002.jpg")},
                                  staging),
                 0);
        FileComic comic;
        QVERIFY(comic.load(file, 0));
        const Run run = process(&comic);
        QVERIFY(run.pages.isEmpty());
        // The page names can be listed without the password, so both pages are known and each is
        // reported as failed.
        QCOMPARE(run.failed.size(), 2);
        // Looks for this message among those reported instead of comparing the whole list, so
        // further messages do not matter.
        QVERIFY(run.errors.contains(QStringLiteral("Unknown error opening the file")));
    }

    void foldersWithoutImages_data()
    {
        QTest::addColumn<QList<Entry>>("files");
        QTest::addRow("empty") << QList<Entry>{};
        // The only file with a picture suffix lies in a sub-folder. It is not taken as a page, so
        // sub-folders are not searched for pages.
        QTest::addRow("only text") << QList<Entry>{{QStringLiteral("readme.txt"), "x"}, {QStringLiteral("sub/a.jpg"), "y"}};
    }

    void foldersWithoutImages()
    {
        QFETCH(QList<Entry>, files);
        const QString folder = path(QStringLiteral("noimages-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        // An empty list has no file that would bring the folder into being, so it is created
        // explicitly for that row.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(ComicFixtures::writeFiles(folder, files));
        FolderComic comic;
        QVERIFY(comic.load(folder, 0));
        const Run run = process(&comic);
        QCOMPARE(run.plainErrors, 1);
        // Here the error is followed by imagesLoaded, unlike the unreadable archives and PDFs
        // above, which end with the error alone.
        QVERIFY(run.imagesLoaded);
        QVERIFY(run.pages.isEmpty());
    }

    void missingFileIsRefusedAtLoad()
    {
        FileComic file;
        // The signal is sent from within load, so the spy has to be connected before that call.
        QSignalSpy fileErrors(&file, qOverload<>(&Comic::errorOpening));
        QVERIFY(!file.load(path(QStringLiteral("nothing.cbz")), 0));
        QCOMPARE(fileErrors.count(), 1);
        PDFComic pdf;
        QSignalSpy pdfErrors(&pdf, qOverload<>(&Comic::errorOpening));
        QVERIFY(!pdf.load(path(QStringLiteral("nothing.pdf")), 0));
        QCOMPARE(pdfErrors.count(), 1);
        QVERIFY(pdf.hasBeenAnErrorOpening());
    }

    void invalidatingStops_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("pagesOnly");
        // How many pages still arrive when the document is told to stop at the very first one.
        QTest::addColumn<int>("delivered");
        // Archives stop after the running batch (pages 10-19), the others after the page; a
        // document that only passes its pages on stops inside the batch too.
        QTest::addRow("archive") << QStringLiteral("cbz") << false << 10;
        QTest::addRow("archive, pages only") << QStringLiteral("cbz") << true << 1;
        QTest::addRow("folder") << QStringLiteral("folder") << false << 1;
        QTest::addRow("pdf") << QStringLiteral("pdf") << false << 1;
    }

    void invalidatingStops()
    {
        QFETCH(QString, kind);
        QFETCH(bool, pagesOnly);
        QFETCH(int, delivered);
        QString file;
        if (kind == QLatin1String("cbz")) {
            if (!TestSupport::haveProgram(QStringLiteral("zip")))
                QSKIP("zip is not installed");
            file = archive(QStringLiteral("stop.cbz"), Packer::ZipStored, ComicFixtures::numberedPages(20));
        } else if (kind == QLatin1String("folder")) {
            file = path(QStringLiteral("stop-folder"));
            QVERIFY(ComicFixtures::writeFiles(file, ComicFixtures::numberedPages(20)));
        } else {
            file = path(QStringLiteral("stop.pdf"));
            QVERIFY(writeBytes(file, ComicFixtures::makePdf(QList<QSizeF>(20, QSizeF(100, 100)))));
        }
        std::unique_ptr<Comic> comic(::createComicForPath(file));
        // Set before load, so it already applies when the document is opened and processed.
        comic->setPagesOnly(pagesOnly);
        QVERIFY(comic->load(file, 10));
        QSignalSpy invalidated(comic.get(), &Comic::invalidated);
        // Stops the document from inside its own page signal, while process is still running. In
        // the archive row the handler may run again for the later pages of the batch, so the
        // invalidated signal is checked for at least one emission and not for exactly one.
        connect(comic.get(), qOverload<int>(&Comic::imageLoaded), comic.get(), [&comic] { comic->invalidate(); });
        const Run run = process(comic.get());
        QCOMPARE(run.order.size(), delivered);
        // The page that triggered the stop is the requested one, and it is still delivered.
        QCOMPARE(run.order.first(), 10);
        QVERIFY(!run.imagesLoaded);
        // Stopping is no failure: the pages left out are not reported as such.
        QCOMPARE(run.plainErrors, 0);
        QVERIFY(run.errors.isEmpty());
        QVERIFY(run.failed.isEmpty());
        QVERIFY(!comic->hasBeenAnErrorOpening());
        QVERIFY(comic->isInvalidated());
        QVERIFY(invalidated.count() >= 1);
    }

    void signalsComeInOrder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("archive") << QStringLiteral("cbz");
        QTest::addRow("folder") << QStringLiteral("folder");
        QTest::addRow("pdf") << QStringLiteral("pdf");
    }

    // The viewer places the start page within the page count, so the count must come first.
    void signalsComeInOrder()
    {
        QFETCH(QString, kind);
        QString file;
        if (kind == QLatin1String("cbz")) {
            if (!TestSupport::haveProgram(QStringLiteral("zip")))
                QSKIP("zip is not installed");
            file = archive(QStringLiteral("signals.cbz"), Packer::ZipStored, ComicFixtures::numberedPages(4));
        } else if (kind == QLatin1String("folder")) {
            file = path(QStringLiteral("signals-folder"));
            QVERIFY(ComicFixtures::writeFiles(file, ComicFixtures::numberedPages(4)));
        } else {
            file = path(QStringLiteral("signals.pdf"));
            QVERIFY(writeBytes(file, ComicFixtures::makePdf(QList<QSizeF>(4, QSizeF(100, 100)))));
        }
        std::unique_ptr<Comic> comic(::createComicForPath(file));
        QVERIFY(comic->load(file, 2));
        // All four signals append to this one list, which shows their order relative to each
        // other; separate spies would only show the order within each signal.
        QStringList sequence;
        connect(comic.get(), &Comic::numPages, comic.get(), [&sequence](unsigned n) { sequence.append(QStringLiteral("numPages %1").arg(n)); });
        connect(comic.get(), &Comic::openAt, comic.get(), [&sequence](int i) { sequence.append(QStringLiteral("openAt %1").arg(i)); });
        connect(comic.get(), qOverload<int>(&Comic::imageLoaded), comic.get(),
                [&sequence](int i) { sequence.append(QStringLiteral("imageLoaded %1").arg(i)); });
        connect(comic.get(), &Comic::imagesLoaded, comic.get(), [&sequence] { sequence.append(QStringLiteral("imagesLoaded")); });
        comic->process();
        // The same sequence is expected from all three kinds. For the archive, pages 2 and 3 form
        // the first batch and 0 and 1 the second, which matches the wrap-around of the others.
        const QStringList expected{QStringLiteral("numPages 4"),      QStringLiteral("openAt 2"),
                                   QStringLiteral("imageLoaded 2"),   QStringLiteral("imageLoaded 3"),
                                   QStringLiteral("imageLoaded 0"),   QStringLiteral("imageLoaded 1"),
                                   QStringLiteral("imagesLoaded")};
        QCOMPARE(sequence, expected);
    }

    void processRunsOnAWorkerThread()
    {
        if (!TestSupport::haveProgram(QStringLiteral("7z")))
            QSKIP("7z is not installed");
        const QString file = archive(QStringLiteral("thread.cb7"), Packer::SevenZip, ComicFixtures::numberedPages(12));
        // Created without a parent, since Qt does not move an object that has one to another
        // thread.
        auto *comic = new FileComic;
        QVERIFY(comic->load(file, 5));
        auto *thread = new QThread;
        // load has already run on this thread; only process is carried out by the worker.
        comic->moveToThread(thread);
        QList<int> order;
        // Lives on the test thread, so the page signals are queued to it and the list is only
        // touched from here, not from the worker.
        QObject receiver;
        connect(comic, qOverload<int>(&Comic::imageLoaded), &receiver, [&order](int index) { order.append(index); });
        // Either outcome has to end the event loop of the thread. Without the connection for
        // errors, a failure would be noticed only when the wait below runs out.
        connect(comic, &Comic::imagesLoaded, thread, &QThread::quit);
        connect(comic, qOverload<>(&Comic::errorOpening), thread, &QThread::quit);
        // The document belongs to the new thread by now, so started invokes process there.
        connect(thread, &QThread::started, comic, &Comic::process);
        QSignalSpy finished(thread, &QThread::finished);
        thread->start();
        QVERIFY(finished.wait(30000));
        // Page signals may still be queued when the thread has finished, so this keeps handling
        // events until all twelve are in.
        QTRY_COMPARE(order.size(), 12);
        QCOMPARE(order.first(), 5);
        // Nothing in this test moves the document back, so process has handed it to the
        // application's thread itself.
        QCOMPARE(comic->thread(), QCoreApplication::instance()->thread());
        // A QThread must not be deleted while it runs, and finished has been seen by now. The
        // document is back on this thread, so it can be deleted here as well.
        delete thread;
        delete comic;
    }

    void createComicForPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addRow("pdf") << QStringLiteral("a.pdf") << QStringLiteral("PDFComic");
        // The suffix is matched without regard to case.
        QTest::addRow("PDF") << QStringLiteral("b.PDF") << QStringLiteral("PDFComic");
        QTest::addRow("cbz") << QStringLiteral("c.cbz") << QStringLiteral("FileComic");
        // A file whose name says nothing is treated as an archive.
        QTest::addRow("no suffix") << QStringLiteral("d") << QStringLiteral("FileComic");
        QTest::addRow("folder") << QStringLiteral("e/") << QStringLiteral("FolderComic");
        // An empty class name stands for a null result: nothing is created for a path that does
        // not exist.
        QTest::addRow("missing") << QStringLiteral("missing.cbz") << QString();
    }

    void createComicForPath()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        const QString target = path(QStringLiteral("factory/") + name);
        QVERIFY(QDir().mkpath(path(QStringLiteral("factory"))));
        // The trailing slash marks the row that needs a folder. The files hold a single letter, so
        // the class can only be chosen from the path, not from valid content.
        if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(target));
        else if (name != QLatin1String("missing.cbz"))
            QVERIFY(writeBytes(target, "x"));
        std::unique_ptr<Comic> comic(::createComicForPath(target));
        QCOMPARE(comic ? QString::fromLatin1(comic->metaObject()->className()) : QString(), className);
    }

    void findValidComicFilesInFolder()
    {
        const QString root = path(QStringLiteral("collection"));
        QVERIFY(ComicFixtures::writeFiles(root, {{QStringLiteral("b.CBZ"), "x"},
                                                 {QStringLiteral("a.pdf"), "x"},
                                                 {QStringLiteral("notes.txt"), "x"},
                                                 {QStringLiteral("Series/c.cbr"), "x"},
                                                 {QStringLiteral("Series/cover.jpg"), "x"},
                                                 {QStringLiteral("z.epub"), "x"}}));
        // Files and folders are sorted together by name without regard to case, so Series comes
        // between b.CBZ and z.epub and its content is listed at that point. Pictures and text
        // files are left out.
        QCOMPARE(::findValidComicFilesInFolder(root),
                 (QStringList{root + QStringLiteral("/a.pdf"), root + QStringLiteral("/b.CBZ"),
                              root + QStringLiteral("/Series/c.cbr"), root + QStringLiteral("/z.epub")}));
        // A path to a file is not taken as a collection of one; the result is empty.
        QVERIFY(::findValidComicFilesInFolder(root + QStringLiteral("/a.pdf")).isEmpty());
    }

    // Links back up the tree are not followed round; a link to a sibling folder still is.
    void findValidComicFilesFollowsNoLinkLoops()
    {
        const QString root = path(QStringLiteral("linked"));
        QVERIFY(ComicFixtures::writeFiles(root, {{QStringLiteral("a.cbz"), "x"}, {QStringLiteral("Series/c.cbr"), "x"}}));
        // QFile::link takes the target first and the link second, so both links in Series lead
        // back to the root.
        QVERIFY(QFile::link(root, root + QStringLiteral("/Series/up")));
        QVERIFY(QFile::link(root, root + QStringLiteral("/Series/again")));
        QVERIFY(QFile::link(root + QStringLiteral("/Series"), root + QStringLiteral("/Alias")));
        // c.cbr is listed twice, through Alias and through Series itself. A folder met before may
        // thus be entered again by another way; only a link back to a folder above is passed over.
        QCOMPARE(::findValidComicFilesInFolder(root),
                 (QStringList{root + QStringLiteral("/a.cbz"), root + QStringLiteral("/Alias/c.cbr"),
                              root + QStringLiteral("/Series/c.cbr")}));
    }

    void imageEntryFilter()
    {
        // The names that are kept stay in their original order. A picture suffix does not save an
        // entry under __MACOSX, while JPG in capitals is accepted.
        QCOMPARE(FileComic::filterImageEntries({QStringLiteral("__MACOSX/page1.jpg"), QStringLiteral("page1.JPG"),
                                                QStringLiteral("info.xml"), QStringLiteral("p.png")}),
                 (QStringList{QStringLiteral("page1.JPG"), QStringLiteral("p.png")}));
        // Only the last suffix decides, in either case of letters, so book.epub.zip is an ordinary
        // archive.
        QVERIFY(isEpubFile(QStringLiteral("x/Book.EPUB")));
        QVERIFY(!isEpubFile(QStringLiteral("x/book.epub.zip")));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed; QImage works without one. The
// moc output is included below because the class is declared in a source file rather than a
// header.
QTEST_GUILESS_MAIN(tst_Comic)
#include "tst_comic.moc"
