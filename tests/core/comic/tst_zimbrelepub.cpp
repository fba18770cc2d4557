#include "archive/compressedarchive.h"
#include "comic/comic.h"
#include "comic/zimbrelepub.h"

#include "comicfixtures.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Files = QList<QPair<QString, QByteArray>>;

const QByteArray container = "<?xml version=\"1.0\"?><container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
                             "<rootfiles><rootfile full-path=\"OPS/book.opf\" media-type=\"application/oebps-package+xml\"/>"
                             "</rootfiles></container>";

QByteArray page(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>A long title that does "
           "not count at all</title><style>p { color: red }</style></head><body>"
        + body + "</body></html>";
}

// A book of `pages` spine items; `bodies` replaces the body of chosen pages.
Files book(int pages, const QMap<int, QByteArray> &bodies = {}, const QByteArray &extraManifest = {},
           const QByteArray &extraSpine = {})
{
    Files files{{QStringLiteral("mimetype"), "application/epub+zip"}, {QStringLiteral("META-INF/container.xml"), container}};
    QByteArray manifest, spine;
    for (int i = 1; i <= pages; ++i) {
        const QByteArray n = QByteArray::number(i);
        manifest += "<item id=\"p" + n + "\" href=\"text/p" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"p" + n + "\"/>";
        files.append({QStringLiteral("OPS/text/p%1.xhtml").arg(i),
                      page(bodies.value(i, "<div><img src=\"../img/i" + n + ".jpg\"/></div>"))});
        files.append({QStringLiteral("OPS/img/i%1.jpg").arg(i), "jpeg" + n});
    }
    files.append({QStringLiteral("OPS/img/cover.jpg"), "cover"});
    files.append({QStringLiteral("OPS/book.opf"),
                  "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata>"
                  "<meta name=\"cover\" content=\"c\"/></metadata><manifest>"
                  "<item id=\"c\" href=\"img/cover.jpg\" media-type=\"image/jpeg\"/>"
                      + manifest + extraManifest + "</manifest><spine>" + spine + extraSpine + "</spine></package>"});
    return files;
}

ZimbrelEpub::PageIndex indexOf(const Files &files)
{
    QStringList names;
    for (const auto &file : files)
        names.append(file.first);
    return ZimbrelEpub::pageIndex(
        names, [&files](int position) { return files.value(position).second; },
        [](const QString &name) { return name.endsWith(QLatin1String(".jpg")); });
}

QStringList pagePaths(const ZimbrelEpub::PageIndex &index)
{
    QStringList paths;
    for (const auto &entry : index.pages)
        paths.append(entry.path);
    return paths;
}

}

class tst_ZimbrelEpub : public QObject
{
    Q_OBJECT
private slots:
    void pageIndex_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("error");

        QTest::addRow("image book") << book(5) << 5 << QString();

        QMap<int, QByteArray> twoText{{3, "<p>" + QByteArray(40, 'x') + "</p>"}, {9, "<p>" + QByteArray(40, 'y') + "</p>"}};
        QTest::addRow("40 items, 2 text pages tolerated") << book(40, twoText) << 38 << QString();
        QMap<int, QByteArray> threeText = twoText;
        threeText.insert(20, "<p>" + QByteArray(50, 'z') + "</p>");
        QTest::addRow("40 items, 3 text pages refused")
            << book(40, threeText) << 0
            << QStringLiteral("EPUB is not image based: 3 of 20 checked spine items are not single image pages "
                              "(OPS/text/p3.xhtml contains 40 characters of text)");
        QTest::addRow("10 items tolerate one") << book(10, {{2, "<p>" + QByteArray(60, 'q') + "</p>"}}) << 9 << QString();

        // Books of under 40 items tolerate one failing item, so both pages fail here.
        const QByteArray caption32 = "<img src=\"../img/i1.jpg\"/><p>" + QByteArray(32, 'c') + "</p>";
        const QByteArray caption33 = "<img src=\"../img/i1.jpg\"/><p>" + QByteArray(33, 'c') + "</p>";
        QTest::addRow("caption of 32 characters") << book(2, {{1, caption32}, {2, caption32}}) << 2 << QString();
        QTest::addRow("caption of 33 characters")
            << book(2, {{1, caption33}, {2, caption33}}) << 0
            << QStringLiteral("EPUB is not image based: 2 of 2 checked spine items are not single image pages "
                              "(OPS/text/p1.xhtml contains 33 characters of text)");
        // 32 characters outside the basic plane are 64 UTF-16 units but still 32 characters.
        QByteArray wide;
        for (int i = 0; i < 32; ++i)
            wide += "\xF0\x9F\x98\x80"; // U+1F600
        QTest::addRow("caption of 32 wide characters")
            << book(2, {{1, "<img src=\"../img/i1.jpg\"/><p>" + wide + "</p>"}, {2, "<img src=\"../img/i2.jpg\"/><p>" + wide + "</p>"}})
            << 2 << QString();
        QTest::addRow("single failing page leaves no pages")
            << book(1, {{1, caption33}}) << 0 << QStringLiteral("Package spine contains no usable image pages");
        QTest::addRow("hidden text, script and nbsp do not count")
            << book(1, {{1, "<div hidden=\"\">" + QByteArray(80, 'h') + "</div><div style=\"display: none\">"
                                + QByteArray(80, 'd') + "</div><script>var x = 'a long script text here';</script>"
                                  "&nbsp;&nbsp;<img src=\"../img/i1.jpg\"/>"}})
            << 1 << QString();
        QTest::addRow("same picture twice is one image")
            << book(1, {{1, "<img src=\"../img/i1.jpg\"/><img src=\"../img/i1.jpg#x\"/>"}}) << 1 << QString();
        const QByteArray twoPictures = "<img src=\"../img/i1.jpg\"/><img src=\"../img/cover.jpg\"/>";
        QTest::addRow("two pictures fail")
            << book(2, {{1, twoPictures}, {2, twoPictures}}) << 0
            << QStringLiteral("EPUB is not image based: 2 of 2 checked spine items are not single image pages "
                              "(OPS/text/p1.xhtml references 2 usable images)");
        QTest::addRow("svg image with xlink")
            << book(1, {{1, "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                            "<image xlink:href=\"../img/i1.jpg\"/></svg>"}})
            << 1 << QString();
        QTest::addRow("leaving the archive")
            << book(1, {}, "<item id=\"out\" href=\"../../outside.jpg\" media-type=\"image/jpeg\"/>",
                    "<itemref idref=\"out\"/>")
            << 1 << QString(); // one failure of two items is tolerated
        QTest::addRow("linear no and nav are not pages")
            << book(2, {}, "<item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\" media-type=\"application/xhtml+xml\"/>"
                           "<item id=\"extra\" href=\"text/extra.xhtml\" media-type=\"application/xhtml+xml\"/>",
                    "<itemref idref=\"nav\"/><itemref idref=\"extra\" linear=\"no\"/>")
            << 2 << QString();
        QTest::addRow("image items in the spine")
            << book(0, {}, "<item id=\"a\" href=\"img/cover.jpg\" media-type=\"image/jpeg\"/>", "<itemref idref=\"a\"/>")
            << 1 << QString();
        QTest::addRow("malformed page")
            << book(2, {{1, "<div><img src=\"../img/i1.jpg\"/>"}, {2, "<div>"}}) << 0
            << QString(); // error text checked by prefix below

        Files noContainer = book(2);
        noContainer.removeAt(1);
        QTest::addRow("no container") << noContainer << 0 << QStringLiteral("Missing META-INF/container.xml");
        Files noPackage = book(2);
        noPackage.removeLast();
        QTest::addRow("no package") << noPackage << 0 << QStringLiteral("Package document not found: OPS/book.opf");
        Files emptySpine = book(0);
        QTest::addRow("empty spine") << emptySpine << 0
                                     << QStringLiteral("Package document has no manifest or linear spine items");
    }

    void pageIndex()
    {
        QFETCH(Files, files);
        QFETCH(int, pages);
        QFETCH(QString, error);
        const ZimbrelEpub::PageIndex index = indexOf(files);
        QCOMPARE(index.pages.size(), pages);
        if (QByteArray(QTest::currentDataTag()) == "malformed page")
            QVERIFY2(index.error.contains(QLatin1String("is malformed")), qPrintable(index.error));
        else
            QCOMPARE(index.error, error);
        if (pages > 0)
            QCOMPARE(index.coverPath, QStringLiteral("OPS/img/cover.jpg"));
        for (const auto &entry : index.pages)
            QCOMPARE(files.value(entry.position).first, entry.path);
    }

    void containerPrefersThePackageMediaType()
    {
        Files files = book(2);
        files[1].second = "<container><rootfiles><rootfile full-path=\"other.xml\" media-type=\"text/xml\"/>"
                          "<rootfile full-path=\"/OPS/book.opf\" media-type=\"application/oebps-package+xml\"/>"
                          "</rootfiles></container>";
        QCOMPARE(pagePaths(indexOf(files)), (QStringList{QStringLiteral("OPS/img/i1.jpg"), QStringLiteral("OPS/img/i2.jpg")}));
    }

    void scanInfo_data()
    {
        QTest::addColumn<int>("coverPage");
        QTest::addColumn<QString>("cover");
        QTest::addRow("declared cover") << 1 << QStringLiteral("OPS/img/cover.jpg");
        QTest::addRow("page 3") << 3 << QStringLiteral("OPS/img/i3.jpg");
        QTest::addRow("beyond the book") << 99 << QStringLiteral("OPS/img/i1.jpg");
    }

    void scanInfo()
    {
        QFETCH(int, coverPage);
        QFETCH(QString, cover);
        const Files files = book(20);
        QStringList names;
        for (const auto &file : files)
            names.append(file.first);
        const ZimbrelEpub::ScanInfo info = ZimbrelEpub::scanInfo(
            names, [&files](int position) { return files.value(position).second; }, coverPage, {});
        QCOMPARE(info.pageCount, 20);
        QVERIFY(info.error.isEmpty());
        QCOMPARE(names.value(info.coverIndex), cover);
    }

    void realEpubThroughTheArchive()
    {
        if (!TestSupport::haveProgram(QStringLiteral("zip")))
            QSKIP("zip is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.epub"));
        QVERIFY(ComicFixtures::makeEpub(path, ComicFixtures::imageEpubEntries(4)));
        CompressedArchive archive(path);
        QVERIFY(archive.isValid());
        const ZimbrelEpub::PageIndex index = FileComic::epubPageIndex(archive.getFileNames(), archive);
        QVERIFY2(index.error.isEmpty(), qPrintable(index.error));
        QCOMPARE(index.pages.size(), 4);
        QCOMPARE(archive.getRawDataAtIndex(index.pages[2].position), ComicFixtures::pageImage(3));
        const ZimbrelEpub::ScanInfo info = FileComic::epubScanInfo(archive.getFileNames(), archive, 1);
        QCOMPARE(info.pageCount, 4);
        QCOMPARE(archive.getRawDataAtIndex(info.coverIndex), ComicFixtures::pageImage(1));
    }
};

QTEST_GUILESS_MAIN(tst_ZimbrelEpub)
#include "tst_zimbrelepub.moc"
