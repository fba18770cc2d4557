/*
 * Builds comic files in temporary folders, runs InitialComicInfoExtractor over them and compares
 * its results with known page counts, sizes and XML; comicHash is compared with shellHash on the
 * same files. A test gives the extractor a file path, a cover target, a cover page counted from
 * one and a flag that asks for ComicInfo.xml, then calls extract() and only afterwards reads the
 * getters. An empty target means decoding without writing a cover. The missing-library test starts
 * a copy of this executable, so main has a second role and the child's printed lines must match
 * what the parent expects.
 */
#include "initialcomicinfoextractor.h"
#include "scanfixtures.h"
#include "zimbrelutils.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace ScanFixtures;
using Zimbrel::InitialComicInfoExtractor;

// Qt Test runs the private slots in declaration order and takes the rows of a test from the slot
// with the same name plus _data, so the two must be renamed together. The class has no fields, so
// a test leaves nothing behind in the object for the next one.
class TestInitialComicInfoExtractor : public QObject {
    Q_OBJECT

private slots:
    void hashMatchesShellTools_data();
    void hashMatchesShellTools();
    void archives_data();
    void archives();
    void coverPageChoice_data();
    void coverPageChoice();
    void comicInfoXmlEntry_data();
    void comicInfoXmlEntry();
    void noneTargetSkipsPages();
    void emptyArchiveWritesPlaceholder();
    void undecodableCoverWritesPlaceholder_data();
    void undecodableCoverWritesPlaceholder();
    void pdf_data();
    void pdf();
    void missingFile();
    void nonImageEpubIsUnsupported();
    void missingArchiveLibraryStopsArchives();
};

// The sizes sit around 524288 bytes (512 * 1024): nothing, far below, exactly on it, one byte
// above and four times as much.
void TestInitialComicInfoExtractor::hashMatchesShellTools_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("abc") << QByteArray("abc");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("exactly the prefix") << QByteArray(524288, 'q');
    // The extra byte differs from the run before it, so a hash that reads past 524288 bytes cannot
    // agree with one that stops there.
    QTest::addRow("one byte more") << (QByteArray(524288, 'q') + 'r');
    QTest::addRow("two megabytes") << QByteArray(2 * 1024 * 1024, 'm');
}

void TestInitialComicInfoExtractor::hashMatchesShellTools()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    // Both ways of computing the hash have to open this same name, with its spaces and non-ASCII
    // letter.
    const QString path = dir.filePath(QStringLiteral("file with spaces é.cbz"));
    QVERIFY(writeFile(path, content));
    const QString hash = comicHash(QFileInfo(path));
    QCOMPARE(hash, shellHash(path));
    // A fixed value guards against both computations being wrong in the same way. The first 40
    // digits are the SHA-1 of "abc"; the final 3 equals its length in bytes.
    if (content == "abc")
        QCOMPARE(hash, QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d3"));
}

void TestInitialComicInfoExtractor::archives_data()
{
    // The packer travels as an int because a data column needs a type known to Qt's meta-type
    // system; archives() casts it back to the enum.
    QTest::addColumn<int>("packer");
    QTest::addColumn<QString>("suffix");
    using ComicFixtures::Packer;
    QTest::addRow("zip") << int(Packer::ZipDeflated) << "cbz";
    QTest::addRow("rar 4") << int(Packer::Rar4Stored) << "cbr";
    QTest::addRow("rar 5") << int(Packer::Rar5Stored) << "cbr";
    QTest::addRow("7z") << int(Packer::SevenZip) << "cb7";
    QTest::addRow("tar") << int(Packer::Tar) << "cbt";
    QTest::addRow("arj") << int(Packer::Arj) << "arj";
}

void TestInitialComicInfoExtractor::archives()
{
    QFETCH(int, packer);
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("comic.") + suffix);
    // Pages out of natural order in the archive; the cover is still "p2" of "p2, p10".
    QList<ComicFixtures::Entry> entries = {
        { QStringLiteral("p10.jpg"), ComicFixtures::pageImage(10, "JPG", 100, 150) },
        { QStringLiteral("notes.txt"), "text" },
        { QStringLiteral("p2.jpg"), ComicFixtures::pageImage(2, "JPG", 300, 200) },
    };
    QString error;
    QVERIFY2(
        ComicFixtures::makeArchive(path, ComicFixtures::Packer(packer), entries, &error), qPrintable(error));

    const QString cover = dir.filePath(QStringLiteral("cover.jpg"));
    InitialComicInfoExtractor extractor(path, cover, 1, false);
    extractor.extract();
    // Three entries went in, but notes.txt does not count as a page.
    QCOMPARE(extractor.getNumPages(), 2);
    QVERIFY(extractor.hasValidCover());
    QCOMPARE(extractor.getOriginalCoverSize(), std::make_pair(300, 200));
    // The saved cover is scaled to a width of 640. The expected height comes from QImage itself,
    // so the test shares its rounding: 200 * 640 / 300 is about 426.7, which is not a whole
    // number.
    QCOMPARE(imageSize(cover), QImage(300, 200, QImage::Format_RGB32).scaledToWidth(640).size());

    // Without a target nothing is written and the page comes whole.
    InitialComicInfoExtractor decodeOnly(path, QString(), 2, false);
    decodeOnly.extract();
    // Page 2 in natural order is p10.jpg, the 100 x 150 image, although it is the first entry in
    // the archive. A plain text sort would put p10 before p2 and give 300 x 200 here.
    QCOMPARE(decodeOnly.getCoverImage().size(), QSize(100, 150));
    QCOMPARE(decodeOnly.getOriginalCoverSize(), std::make_pair(100, 150));
}

void TestInitialComicInfoExtractor::coverPageChoice_data()
{
    QTest::addColumn<int>("coverPage");
    QTest::addColumn<int>("expectedWidth");
    QTest::addRow("zero is one") << 0 << 101;
    QTest::addRow("negative is one") << -3 << 101;
    QTest::addRow("third") << 3 << 103;
    QTest::addRow("beyond the last page falls back to one") << 9 << 101;
}

// Each page is 100 plus its number pixels wide, so the width alone tells which page became the
// cover: a request for 3 must give 103, while 0, -3 and 9 (of four pages) must all give 101.
void TestInitialComicInfoExtractor::coverPageChoice()
{
    QFETCH(int, coverPage);
    QFETCH(int, expectedWidth);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.cbz"));
    QList<ComicFixtures::Entry> entries;
    for (int i = 1; i <= 4; ++i)
        entries.append(
            { QStringLiteral("page %1.png").arg(i), ComicFixtures::pageImage(i, "PNG", 100 + i, 150) });
    QVERIFY(ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipStored, entries));
    InitialComicInfoExtractor extractor(path, QString(), coverPage, false);
    extractor.extract();
    QCOMPARE(extractor.getNumPages(), 4);
    QCOMPARE(extractor.getOriginalCoverSize().first, expectedWidth);
}

// The expected text holds the index of the entry that should win. With two matching names the
// answer is 0, the entry added first, even though the other one lies at the top level. The match
// ignores case and folders but needs the whole file name.
void TestInitialComicInfoExtractor::comicInfoXmlEntry_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("expected");
    QTest::addRow("top level") << QStringList({ "ComicInfo.xml" }) << QByteArray("<ComicInfo>0</ComicInfo>");
    QTest::addRow("other case, in a folder")
        << QStringList({ "meta/comicinfo.XML" }) << QByteArray("<ComicInfo>0</ComicInfo>");
    QTest::addRow("second one ignored")
        << QStringList({ "a/ComicInfo.xml", "ComicInfo.xml" }) << QByteArray("<ComicInfo>0</ComicInfo>");
    QTest::addRow("similar name is not it") << QStringList({ "MyComicInfo.xml" }) << QByteArray();
}

void TestInitialComicInfoExtractor::comicInfoXmlEntry()
{
    QFETCH(QStringList, names);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.cbz"));
    QList<ComicFixtures::Entry> entries = pages(2, 1);
    for (int i = 0; i < names.size(); ++i)
        entries.append({ names.at(i), QStringLiteral("<ComicInfo>%1</ComicInfo>").arg(i).toUtf8() });
    QVERIFY(ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipStored, entries));

    InitialComicInfoExtractor extractor(path, QString(), 1, true);
    extractor.extract();
    QCOMPARE(extractor.getXMLInfoRawData(), expected);
    // The same archive without the flag must give empty data, which shows that the XML is returned
    // on request and not whenever it is present.
    InitialComicInfoExtractor notAsked(path, QString(), 1, false);
    notAsked.extract();
    QCOMPARE(notAsked.getXMLInfoRawData(), QByteArray());
}

// The target "None" is a keyword and not a file name: pages are neither counted nor decoded into a
// cover, yet ComicInfo.xml is still read when asked for.
void TestInitialComicInfoExtractor::noneTargetSkipsPages()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.cbz"));
    QList<ComicFixtures::Entry> entries = pages(3, 1);
    entries.append({ QStringLiteral("ComicInfo.xml"), "<ComicInfo/>" });
    QVERIFY(ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipStored, entries));
    InitialComicInfoExtractor extractor(path, QStringLiteral("None"), 1, true);
    extractor.extract();
    QCOMPARE(extractor.getNumPages(), 0);
    QVERIFY(!extractor.hasValidCover());
    QCOMPARE(extractor.getXMLInfoRawData(), QByteArray("<ComicInfo/>"));
    // The path is relative, so this looks in the working directory, where a target taken literally
    // would have been written.
    QVERIFY(!QFileInfo::exists(QStringLiteral("None")));
}

void TestInitialComicInfoExtractor::emptyArchiveWritesPlaceholder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.cbz"));
    QVERIFY(ComicFixtures::makeArchive(
        path, ComicFixtures::Packer::ZipStored, { { QStringLiteral("a.txt"), "x" } }));
    const QString cover = dir.filePath(QStringLiteral("cover.jpg"));
    InitialComicInfoExtractor extractor(path, cover, 1, false);
    extractor.extract();
    QCOMPARE(extractor.getNumPages(), 0);
    QVERIFY(!extractor.hasValidCover());
    QCOMPARE(imageSize(cover), InitialComicInfoExtractor::placeholderCover().size());
    // A null image has size 0 x 0, so the size comparison above means something only if the
    // placeholder is a real picture.
    QVERIFY(!InitialComicInfoExtractor::placeholderCover().isNull());
}

void TestInitialComicInfoExtractor::undecodableCoverWritesPlaceholder_data()
{
    QTest::addColumn<QByteArray>("firstPage");
    // 1.1 GB once decoded: past the programs' image limit.
    QTest::addRow("image bomb") << ComicFixtures::imageBomb(QSize(17000, 17000));
    QTest::addRow("not a picture") << QByteArray("this is not a picture at all");
}

// A first page that cannot be decoded (or must not be): the comic is kept, with the default cover.
void TestInitialComicInfoExtractor::undecodableCoverWritesPlaceholder()
{
    QFETCH(QByteArray, firstPage);
    // The limit has to be in force before extract() decodes the first page. At four bytes a pixel,
    // 17000 x 17000 comes to 1,156,000,000 bytes.
    applyImageAllocationLimit();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.cbz"));
    QVERIFY(ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipStored,
                                       { { QStringLiteral("p1.png"), firstPage },
                                         { QStringLiteral("p2.jpg"), ComicFixtures::pageImage(2) } }));
    const QString cover = dir.filePath(QStringLiteral("cover.jpg"));
    InitialComicInfoExtractor extractor(path, cover, 1, false);
    extractor.extract();
    // Both entries count as pages even though the first cannot be decoded. The second page is fine
    // but is not taken as a substitute cover.
    QCOMPARE(extractor.getNumPages(), 2);
    QVERIFY(!extractor.hasValidCover());
    QCOMPARE(imageSize(cover), InitialComicInfoExtractor::placeholderCover().size());
}

// Unlike archives, a PDF does not fall back to page one: asking for page 3 of 2 gives no valid
// cover and, as pdf() checks, no cover file and no placeholder either.
void TestInitialComicInfoExtractor::pdf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("coverPage");
    QTest::addColumn<bool>("validCover");
    QTest::addRow("first page") << "book.pdf" << 1 << true;
    QTest::addRow("upper-case suffix") << "BOOK.PDF" << 2 << true;
    QTest::addRow("cover page beyond the end") << "book.pdf" << 3 << false;
}

void TestInitialComicInfoExtractor::pdf()
{
    QFETCH(QString, name);
    QFETCH(int, coverPage);
    QFETCH(bool, validCover);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, ComicFixtures::makePdf({ QSizeF(300, 450), QSizeF(600, 300) })));
    const QString cover = dir.filePath(QStringLiteral("cover.jpg"));
    InitialComicInfoExtractor extractor(path, cover, coverPage, true);
    extractor.extract();
    QCOMPARE(extractor.getNumPages(), 2);
    QCOMPARE(extractor.hasValidCover(), validCover);
    QCOMPARE(QFileInfo::exists(cover), validCover);
    QCOMPARE(extractor.getXMLInfoRawData(), QByteArray());
    if (validCover) {
        const auto size = extractor.getOriginalCoverSize();
        QVERIFY(size.first > 0 && size.second > 0);
        // The first page is portrait (300 x 450) and its cover is 480 wide; the second is
        // landscape (600 x 300) and its cover is 640 wide.
        QCOMPARE(imageSize(cover).width(), coverPage == 1 ? 480 : 640);
    }
}

// With no file to open, the placeholder is still available in memory through getCoverImage(), so
// callers get a picture even though hasValidCover() is false.
void TestInitialComicInfoExtractor::missingFile()
{
    InitialComicInfoExtractor extractor(QStringLiteral("/nonexistent/for/sure.cbz"), QString(), 1, true);
    extractor.extract();
    QCOMPARE(extractor.getNumPages(), 0);
    QVERIFY(!extractor.hasValidCover());
    QCOMPARE(extractor.getCoverImage().size(), InitialComicInfoExtractor::placeholderCover().size());
}

void TestInitialComicInfoExtractor::nonImageEpubIsUnsupported()
{
    QTemporaryDir dir;
    QList<ComicFixtures::Entry> entries = ComicFixtures::imageEpubEntries(2);
    // Text pages instead of pictures.
    for (ComicFixtures::Entry &entry : entries) {
        // Entries with other suffixes stay as the image EPUB had them, so the page text is what
        // makes the book unsupported.
        if (entry.name.endsWith(QLatin1String(".xhtml")))
            entry.data = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>" + QByteArray(2000, 'w')
                + "</p></body></html>";
    }
    const QString path = dir.filePath(QStringLiteral("novel.epub"));
    QVERIFY(ComicFixtures::makeEpub(path, entries));
    InitialComicInfoExtractor extractor(path, dir.filePath(QStringLiteral("c.jpg")), 1, false);
    extractor.extract();
    QVERIFY(!extractor.isFileSupported());
    // An unsupported file leaves no cover at all, in contrast to an archive without pages, which
    // gets the placeholder.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("c.jpg"))));
}

// A separate process is needed because archiveLibraryUnavailable() is a static query whose answer
// stays true once extraction has failed to find the library. Here the child starts with a fresh
// state.
void TestInitialComicInfoExtractor::missingArchiveLibraryStopsArchives()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.cbz"));
    QVERIFY(makeCbz(path, 2, 1));
    const QString pdf = dir.filePath(QStringLiteral("d.pdf"));
    QVERIFY(writeFile(pdf, ComicFixtures::makePdf({ QSizeF(100, 150) })));
    // A copy of this program without the archive library beside it.
    const QString program = dir.path() + QStringLiteral("/bin/tst_initialcomicinfoextractor");
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/bin")));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QProcess child;
    child.start(program, { QStringLiteral("--extract"), path, pdf });
    QVERIFY(child.waitForFinished(60000));
    // Archives yield nothing once the library is known to be missing; PDF files still open.
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')),
             QStringList({ "before=0", "pages=0 unavailable=1", "pages=0 unavailable=1", "pdf pages=1" }));
}

// The second process of the missing-library test: extracts the archive twice, then the PDF.
static int runChildExtraction(const QString &archive, const QString &pdf)
{
    // Before any extraction the answer is 0: a missing library is noticed only when an archive is
    // first tried. The second round checks that the answer holds.
    std::printf("before=%d\n", int(InitialComicInfoExtractor::archiveLibraryUnavailable()));
    for (int round = 0; round < 2; ++round) {
        InitialComicInfoExtractor extractor(archive, QString(), 1, true);
        extractor.extract();
        std::printf("pages=%d unavailable=%d\n", extractor.getNumPages(),
                    int(InitialComicInfoExtractor::archiveLibraryUnavailable()));
    }
    InitialComicInfoExtractor extractor(pdf, QString(), 1, false);
    extractor.extract();
    std::printf("pdf pages=%d\n", extractor.getNumPages());
    std::fflush(stdout);
    return 0;
}

int main(int argc, char *argv[])
{
    // Declared before the application object, so it is in place first and is destroyed last.
    LibraryFixtures::IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    // This test comes before qExec, which would otherwise try to read --extract as one of its own
    // options. Four arguments are the program name, the switch, the archive and the PDF.
    if (argc == 4 && qstrcmp(argv[1], "--extract") == 0)
        return runChildExtraction(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestInitialComicInfoExtractor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_initialcomicinfoextractor.moc"
