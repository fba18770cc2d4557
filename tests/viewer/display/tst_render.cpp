/*
 * Drives Render with small generated comics and checks which pages it holds decoded, which signals
 * it sends, and what it answers about page pairs, counters and raw bytes. The pages can be told
 * apart by their picture, so a decode filed under the wrong index shows up. Most tests open a
 * comic, wait until its bytes have arrived, move, and then wait for the ring of pages around the
 * current one to settle. Decoding finishes later than the call that starts it, so results are
 * awaited through the event loop, while signals sent during a call are counted straight after it.
 */
#include "comic/comic.h"
#include "configuration.h"
#include "pagefixtures.h"
#include "pageinformation.h"
#include "render.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace PageFixtures;

namespace {

// Opens through the real comic documents and waits until every page's bytes arrived.
bool openComic(Render &render, const QString &path, int pages, int atPage = 0)
{
    // The spy is attached before load so that no arrival is missed. imageLoaded is overloaded, so
    // the int version is picked by hand.
    QSignalSpy loaded(&render, qOverload<int>(&Render::imageLoaded));
    render.load(path, atPage);
    // Runs the event loop while it waits, and gives false if fewer than `pages` arrivals came in
    // ten seconds. Arrived bytes are not yet decoded pictures; ringSettled waits for those.
    return QTest::qWaitFor([&] { return loaded.size() >= pages; }, 10000);
}

// Waits until the ring holds exactly the pages around `centre`, each its own.
bool ringSettled(Render &render, int centre, int pages, QString *why)
{
    const auto settled = [&] {
        // Looks two pages beyond the ring on both sides, so a page that should have been let go
        // also fails the check.
        for (int p = centre - 6; p <= centre + 6; ++p) {
            const QImage *image = render.bufferedImage(p);
            // The ring is four pages either way, cut off at the ends of the comic: centre 0 of 20
            // gives pages 0 to 4, centre 19 gives 15 to 19.
            const bool inRing = p >= centre - 4 && p <= centre + 4 && p >= 0 && p < pages;
            // The first test catches both a missing page and a leftover one; the second catches a
            // picture that belongs to another page and is reached only when there is an image to
            // read.
            if (inRing != (image != nullptr) || (image && pageOf(*image) != p))
                return false;
        }
        return true;
    };
    if (QTest::qWaitFor(settled, 10000))
        return true;
    // After a timeout, lists what each slot held as page:picture, with -2 for an empty slot, so
    // the failure message shows which page was wrong.
    for (int p = centre - 6; p <= centre + 6; ++p) {
        const QImage *image = render.bufferedImage(p);
        *why += QStringLiteral(" %1:%2").arg(p).arg(image ? pageOf(*image) : -2);
    }
    return false;
}

// Gathers the page numbers reported by a spy whose signal has the page as its first argument.
// Being a set, it hides repeated reports and their order.
QSet<int> renderedPages(const QSignalSpy &spy)
{
    QSet<int> pages;
    for (const QList<QVariant> &arguments : spy)
        pages.insert(arguments.at(0).toInt());
    return pages;
}

}

class TestRender : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests; when a check in it fails, Qt Test runs none of them.
    void initTestCase();
    void init();
    void ringAfterJumps_data();
    void ringAfterJumps();
    void imageFoldersOpenToo();
    void pagesOutOfReachWaitForTheNextUpdate();
    void pagesBeforeThePageCountAreDropped();
    void firstLastAndCover();
    void outOfRangeIndexesAreClamped();
    void onePageComic();
    void counterTexts_data();
    void counterTexts();
    void doublePageTests_data();
    void doublePageTests();
    void composedDoublePages_data();
    void composedDoublePages();
    void filtersApplyToTheRing();
    void missingPathIsAnError();
    void turningWhileDecoding();

private:
    void useSettings(bool coverIsSinglePage);

    // Declared before m_settings and therefore destroyed after it, so the settings object is gone
    // before its folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    // Path of the twenty-page comic that most tests open. It is built once and only read
    // afterwards.
    QString m_twenty;
};

void TestRender::initTestCase()
{
    QCoreApplication::setOrganizationName("Zimbrel");
    QCoreApplication::setApplicationName("Zimbrel");
    QVERIFY(m_dir.isValid());
    m_twenty = makeComic(m_dir.path(), "twenty", pages(20));
    QVERIFY(!m_twenty.isEmpty());
}

// Runs before every test and every data row, so a row that switched the cover rule off does not
// affect the next one.
void TestRender::init() { useSettings(true); }

void TestRender::useSettings(bool coverIsSinglePage)
{
    // The configuration is handed null before the assignment below destroys the previous
    // QSettings, and gets the new object only once the key has been written.
    Zimbrel::Configuration::instance().load(nullptr);
    m_settings = std::make_unique<QSettings>(m_dir.filePath("Zimbrel.ini"), QSettings::IniFormat);
    m_settings->setValue("COVER_IS_SP", coverIsSinglePage);
    Zimbrel::Configuration::instance().load(m_settings.get());
}

void TestRender::ringAfterJumps_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("target");
    // Written by hand to cross-check the set computed in the test. For example, 8 to 9 moves the
    // ring from 4-12 to 5-13, so only page 13 is new.
    QTest::addColumn<int>("decodedAgain"); // pages of the new ring not kept from the old one
    QTest::addRow("one forward") << 8 << 9 << 1;
    QTest::addRow("one back") << 8 << 7 << 1;
    QTest::addRow("three forward") << 5 << 8 << 3;
    QTest::addRow("three back") << 12 << 9 << 3;
    // The rings 0-6 and 7-15 share nothing, so all nine pages are decoded.
    QTest::addRow("nine forward") << 2 << 11 << 9;
    QTest::addRow("twelve back") << 16 << 4 << 9;
    // The ring moves from 10-18 to 13-21 but is cut at 19, so three steps forward bring in just
    // one page.
    QTest::addRow("towards the end") << 14 << 17 << 1;
    QTest::addRow("from the cover") << 0 << 3 << 3;
}

void TestRender::ringAfterJumps()
{
    QFETCH(int, start);
    QFETCH(int, target);
    QFETCH(int, decodedAgain);
    Render render;
    QVERIFY(openComic(render, m_twenty, 20));
    // Opening leaves the page four ahead of the first one to the next update.
    if (start == render.currentIndex())
        render.update();
    // When start is 0 the render is already there and goTo changes nothing, which is why the
    // update above has to complete the ring.
    render.goTo(start);
    QString why;
    QVERIFY2(ringSettled(render, start, 20, &why), qPrintable(why));

    // Attached once the first ring has settled, so that only the effects of the jump are recorded.
    QSignalSpy rendered(&render, &Render::pageRendered);
    QSignalSpy changed(&render, &Render::pageChanged);
    render.goTo(target);
    // Checked without running the event loop: pageChanged is sent once, during goTo itself, and
    // the index has moved by the time it returns.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toInt(), target);
    QCOMPARE(render.currentIndex(), target);
    QCOMPARE(int(render.getIndex()), target);
    QVERIFY2(ringSettled(render, target, 20, &why), qPrintable(why));

    // Exactly the pages that entered the ring were decoded again; a page already
    // in the ring is reported ready without a decode.
    QSet<int> expected;
    for (int p = std::max(0, target - 4); p <= std::min(19, target + 4); ++p)
        if (p < start - 4 || p > start + 4)
            expected.insert(p);
    QCOMPARE(expected.size(), decodedAgain);
    // A target within four pages of the start was already held, yet it is reported too. From 8 to
    // 9 the expected set is {13, 9}.
    if (std::abs(target - start) <= 4)
        expected.insert(target);
    QCOMPARE(renderedPages(rendered), expected);
}

// The same ring rules for a comic made of loose images in a folder, opened at page 6 instead of
// the first page. The step to 7 moves the ring to 3-11, which just touches the last page.
void TestRender::imageFoldersOpenToo()
{
    const QString folder = makeComic(m_dir.path(), "folder", pages(12), true);
    QVERIFY(!folder.isEmpty());
    Render render;
    QVERIFY(openComic(render, folder, 12, 6));
    QCOMPARE(render.currentIndex(), 6);
    QString why;
    QVERIFY2(ringSettled(render, 6, 12, &why), qPrintable(why));
    render.nextPage();
    QVERIFY2(ringSettled(render, 7, 12, &why), qPrintable(why));
}

void TestRender::pagesOutOfReachWaitForTheNextUpdate()
{
    // The comic extracts on this thread and the render is told of arrivals by hand.
    Comic *comic = createComicForPath(m_twenty);
    QVERIFY(comic->load(m_twenty, 0));
    comic->process();
    QCOMPARE(comic->numberOfPages(), 20);
    Render render;
    render.setComic(comic);
    render.setNumPages(20);
    QSignalSpy ready(&render, &Render::currentPageReady);
    QSignalSpy processing(&render, &Render::processingPage);

    // The decode starts inside this call, so its signal and the isRendering state are visible at
    // once. The picture itself arrives only when QTRY_COMPARE runs the event loop.
    render.pageRawDataReady(0);
    QCOMPARE(processing.size(), 1);
    QVERIFY(render.isRendering(0));
    QTRY_COMPARE(ready.size(), 1);
    QCOMPARE(pageOf(*render.bufferedImage(0)), 0);

    // Exactly four pages away: not started on arrival.
    render.pageRawDataReady(4);
    QVERIFY(!render.isRendering(4));
    QVERIFY(!render.bufferedImage(4));
    // Far away: remembered only.
    render.pageRawDataReady(9);
    QVERIFY(!render.isRendering(9));
    // Within reach: starts, and the next fill of the ring picks up page 4 too.
    render.pageRawDataReady(3);
    // Either state proves the decode was started: it may still be running or already have
    // delivered its picture.
    QVERIFY(render.isRendering(3) || render.bufferedImage(3));
    QVERIFY(render.isRendering(4) || render.bufferedImage(4));
    QTRY_VERIFY(render.bufferedImage(3) && render.bufferedImage(4));
    QCOMPARE(pageOf(*render.bufferedImage(4)), 4);
    // Page 1 lies inside the ring but its arrival was never reported, so being near the reader is
    // not enough to decode it.
    QVERIFY(!render.bufferedImage(1));

    // Page 9 is decoded once the reader comes near it.
    render.goTo(6);
    QTRY_VERIFY(render.bufferedImage(9));
    QCOMPARE(pageOf(*render.bufferedImage(9)), 9);
    QVERIFY(!render.bufferedImage(6)); // its bytes were never reported
    QVERIFY(!render.isRendering(6));
}

// An arrival reported before setNumPages is lost and not kept for later. The update still
// announces the current page through processingPage but starts no decode; reporting the page again
// does.
void TestRender::pagesBeforeThePageCountAreDropped()
{
    Comic *comic = createComicForPath(m_twenty);
    QVERIFY(comic->load(m_twenty, 0));
    comic->process();
    Render render;
    render.setComic(comic);
    render.pageRawDataReady(0);
    render.setNumPages(20);
    QSignalSpy processing(&render, &Render::processingPage);
    render.update();
    QCOMPARE(processing.size(), 1);
    QVERIFY(!render.isRendering(0));
    render.pageRawDataReady(0);
    QVERIFY(render.isRendering(0));
}

void TestRender::firstLastAndCover()
{
    Render render;
    QVERIFY(openComic(render, m_twenty, 20));
    // The spies are not cleared in this test, so every later count includes the signals sent
    // before it.
    QSignalSpy last(&render, &Render::isLast);
    QSignalSpy cover(&render, &Render::isCover);
    QSignalSpy changed(&render, &Render::pageChanged);

    render.previousPage();
    QCOMPARE(cover.size(), 1);
    // At the first page a single step back sends isCover but a double step back does not, so the
    // count stays at 1.
    render.previousDoublePage();
    QCOMPARE(cover.size(), 1);
    QCOMPARE(changed.size(), 0);
    // Going to the page already shown is not a change and sends no pageChanged.
    render.goTo(0);
    QCOMPARE(changed.size(), 0);

    render.nextPage();
    QCOMPARE(render.currentIndex(), 1);
    QCOMPARE(changed.size(), 1);
    render.nextDoublePage();
    QCOMPARE(render.currentIndex(), 3);

    render.goTo(18);
    // Two pages on from 18 would be 20, past the last index 19, so the render stays at 18 and
    // sends isLast although one page remains.
    render.nextDoublePage();
    QCOMPARE(render.currentIndex(), 18);
    QCOMPARE(last.size(), 1);
    // Arriving at the last page sends nothing; isLast is sent when a step forward cannot be made,
    // as the two calls after this show.
    render.nextPage();
    QCOMPARE(render.currentIndex(), 19);
    QCOMPARE(last.size(), 1);
    render.nextDoublePage();
    QCOMPARE(last.size(), 2);
    render.nextPage();
    QCOMPARE(last.size(), 3);
    QCOMPARE(render.currentIndex(), 19);
    QString why;
    QVERIFY2(ringSettled(render, 19, 20, &why), qPrintable(why));

    render.previousDoublePage();
    QCOMPARE(render.currentIndex(), 17);
    render.goTo(1);
    // Unlike at the end, a double step that overshoots the start is shortened: from 1 it lands on
    // 0, without sending isCover.
    render.previousDoublePage();
    QCOMPARE(render.currentIndex(), 0);
    QCOMPARE(int(render.getIndex()), 0);
    QCOMPARE(cover.size(), 1);
}

// Indexes beyond either end go to the nearest page, 100 to 19 and -7 to 0, and the ring there is
// filled as after an ordinary jump.
void TestRender::outOfRangeIndexesAreClamped()
{
    Render render;
    QVERIFY(openComic(render, m_twenty, 20));
    render.goTo(100);
    QCOMPARE(render.currentIndex(), 19);
    QCOMPARE(int(render.getIndex()), 19);
    QString why;
    QVERIFY2(ringSettled(render, 19, 20, &why), qPrintable(why));
    render.goTo(-7);
    QCOMPARE(render.currentIndex(), 0);
    QVERIFY2(ringSettled(render, 0, 20, &why), qPrintable(why));
}

void TestRender::onePageComic()
{
    const QString one = makeComic(m_dir.path(), "one", pages(1));
    Render render;
    // Attached before opening, so the last check covers every page reported in the render's life:
    // neighbours that do not exist must not be reported.
    QSignalSpy rendered(&render, &Render::pageRendered);
    QVERIFY(openComic(render, one, 1));
    QTRY_VERIFY(render.bufferedImage(0));
    // With double-page mode on and no second page, all pair questions answer no, the counter falls
    // back to a single number and no composed page is returned.
    render.doublePageSwitch();
    QVERIFY(!render.currentPageIsDoublePage());
    QVERIFY(!render.nextPageIsDoublePage());
    QVERIFY(!render.previousPageIsDoublePage());
    QCOMPARE(render.getCurrentPagesInformation(), QStringLiteral("1/1"));
    QVERIFY(!render.getCurrentDoublePage());
    QCOMPARE(renderedPages(rendered), QSet<int>({0}));
}

// The page column counts from 0 and the text from 1, so page 2 reads 3/24, or 3-4/24 when shown
// with its neighbour.
void TestRender::counterTexts_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("doublePage");
    QTest::addColumn<bool>("manga");
    QTest::addColumn<bool>("clock");
    QTest::addColumn<QString>("text");
    QTest::addRow("single") << 2 << false << false << false << "3/24";
    QTest::addRow("single with clock") << 2 << false << false << true << "3/24 - 14:05";
    QTest::addRow("double") << 2 << true << false << false << "3-4/24";
    QTest::addRow("double with clock") << 2 << true << false << true << "3-4/24 - 14:05";
    QTest::addRow("right to left") << 2 << true << true << false << "4-3/24";
    QTest::addRow("right to left with clock") << 2 << true << true << true << "4-3/24 - 14:05";
    // Right-to-left order only swaps the two numbers of a pair, so without double-page mode it
    // changes nothing.
    QTest::addRow("manga order alone") << 2 << false << true << false << "3/24";
    QTest::addRow("cover is single") << 0 << true << false << false << "1/24";
    QTest::addRow("last page") << 23 << true << false << false << "24/24";
    // Page 5 is the one landscape page of this comic, so page 4 has no partner and is counted
    // alone.
    QTest::addRow("portrait then landscape") << 4 << true << false << false << "5/24";
}

void TestRender::counterTexts()
{
    QFETCH(int, page);
    QFETCH(bool, doublePage);
    QFETCH(bool, manga);
    QFETCH(bool, clock);
    QFETCH(QString, text);
    QList<QSize> sizes(24, QSize(60, 90));
    sizes[5] = QSize(90, 60);
    // Being static, the comic is built by the first row and reused by the others. That works
    // because the sizes are the same in every row; sizes taken from a row's data would be ignored
    // after the first.
    static const QString path = makeComic(m_dir.path(), "twentyfour", PageFixtures::pages(sizes));
    Render render;
    QVERIFY(openComic(render, path, 24));
    if (doublePage)
        render.doublePageSwitch();
    render.setManga(manga);
    render.goTo(page);
    QString why;
    // Whether two pages form a pair depends on their shape, so the counter is read only after the
    // pages around are decoded.
    QVERIFY2(ringSettled(render, page, 24, &why), qPrintable(why));
    // The time has 40 seconds and the text still says 14:05: seconds are dropped, not rounded.
    QCOMPARE(pageInformationText(render.getCurrentPagesInformation(), clock, QTime(14, 5, 40)), text);
}

// The pairs asked about are page and page + 1 for current, page + 2 and + 3 for next, page - 2 and
// - 1 for previous. At page 4 these are 4-5, 6-7 and 2-3, and the last fails because page 3 is
// landscape.
void TestRender::doublePageTests_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("coverIsSinglePage");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("next");
    QTest::addColumn<bool>("previous");
    // Pages: 0-2 portrait, 3 landscape, 4-7 portrait, 8 not an image.
    QTest::addRow("cover alone") << 0 << true << 0 << false << false << false;
    QTest::addRow("cover paired") << 0 << false << 0 << true << false << false;
    QTest::addRow("portrait pair") << 1 << true << 0 << true << false << false;
    QTest::addRow("before a landscape") << 2 << true << 0 << false << true << false;
    QTest::addRow("previous pair is the cover") << 2 << true << 0 << false << true << false;
    QTest::addRow("previous pair without cover rule") << 2 << false << 0 << false << true << true;
    QTest::addRow("landscape first") << 3 << true << 0 << false << true << true;
    QTest::addRow("after a landscape") << 4 << true << 0 << true << true << false;
    // The next pair would be 8 and 9: page 8 cannot be decoded and there is no page 9. Pages 4 and
    // 5 still make a previous pair.
    QTest::addRow("next pair has no image") << 6 << true << 0 << true << false << true;
    QTest::addRow("half turn") << 1 << true << 180 << true << false << false;
    QTest::addRow("quarter turn") << 1 << true << 90 << true << false << false;
    // The same answers as for page 2 unturned: turning all pages a quarter does not make the
    // landscape page count as portrait.
    QTest::addRow("quarter turn at a landscape") << 2 << true << 90 << false << true << false;
    QTest::addRow("three quarters") << 4 << true << 270 << true << true << false;
}

void TestRender::doublePageTests()
{
    QFETCH(int, page);
    QFETCH(bool, coverIsSinglePage);
    QFETCH(int, rotation);
    QFETCH(bool, current);
    QFETCH(bool, next);
    QFETCH(bool, previous);
    // Overrides what init set, and must come before the Render is created and the comic opened.
    useSettings(coverIsSinglePage);
    QList<QSize> sizes(8, QSize(60, 90));
    sizes[3] = QSize(90, 60);
    QList<ComicFixtures::Entry> entries = PageFixtures::pages(sizes);
    // Its bytes arrive like those of the other entries, so openComic counts nine pages, but
    // decoding them yields no picture.
    entries.append(ComicFixtures::Entry{"page_009.png", "not a picture"});
    static const QString path = makeComic(m_dir.path(), "mixed", entries);
    Render render;
    QVERIFY(openComic(render, path, 9));
    for (int turn = 0; turn < rotation; turn += 90)
        render.rotateRight();
    // The answers read every page from two before to three after: each must be decoded, or
    // have failed to decode (page 8), before they are asked. A page kept in the ring from
    // before the jump already holds its picture; any other is reported as it is delivered.
    QSignalSpy delivered(&render, &Render::pageRendered);
    render.goTo(page);
    const auto settled = [&] {
        for (int i = std::max(0, page - 2); i <= std::min(8, page + 3); ++i) {
            if (!render.bufferedImage(i) && !delivered.contains(QVariantList{i}))
                return false;
        }
        return true;
    };
    QTRY_VERIFY(settled());
    QCOMPARE(render.currentPageIsDoublePage(), current);
    QCOMPARE(render.nextPageIsDoublePage(), next);
    QCOMPARE(render.previousPageIsDoublePage(), previous);
    // The composed page exists exactly when the current pair does; otherwise the pointer is null.
    QCOMPARE(render.getCurrentDoublePage() != nullptr, current);
}

// Manga order and a turn of 180 or 270 degrees each reverse the two pages, so both together
// restore the normal order. The smaller page is scaled to match the larger: 80 x 160 / 120 =
// 106.7, cut to 106, and 106 + 100 = 206.
void TestRender::composedDoublePages_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("manga");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("currentFirst");
    // Page 1 is 80 x 120 and page 2 is 100 x 160; the first becomes 106 x 160.
    QTest::addRow("normal") << 0 << false << QSize(206, 160) << true;
    QTest::addRow("manga") << 0 << true << QSize(206, 160) << false;
    QTest::addRow("half turn") << 180 << false << QSize(206, 160) << false;
    QTest::addRow("half turn manga") << 180 << true << QSize(206, 160) << true;
    // Turned a quarter they are 120 x 80 and 160 x 100: stacked, the first becomes 160 x 106.
    QTest::addRow("quarter") << 90 << false << QSize(160, 206) << true;
    QTest::addRow("quarter manga") << 90 << true << QSize(160, 206) << false;
    QTest::addRow("three quarters") << 270 << false << QSize(160, 206) << false;
    QTest::addRow("three quarters manga") << 270 << true << QSize(160, 206) << true;
}

void TestRender::composedDoublePages()
{
    QFETCH(int, rotation);
    QFETCH(bool, manga);
    QFETCH(QSize, size);
    QFETCH(bool, currentFirst);
    static const QString path =
        makeComic(m_dir.path(), "sizes", PageFixtures::pages({QSize(60, 90), QSize(80, 120), QSize(100, 160)}));
    Render render;
    QVERIFY(openComic(render, path, 3));
    for (int turn = 0; turn < rotation; turn += 90)
        render.rotateRight();
    render.goTo(1);
    QTRY_VERIFY(render.bufferedImage(1) && render.bufferedImage(2));
    // The caller owns the pixmap these functions return, so it is held in a unique_ptr.
    std::unique_ptr<QPixmap> composed(manga ? render.getCurrentDoubleMangaPage() : render.getCurrentDoublePage());
    QVERIFY(composed);
    QCOMPARE(composed->size(), size);
    const QImage image = composed->toImage();
    // At 0 and 180 degrees the pages stand next to each other; at 90 and 270 one is above the
    // other, and the sample points swap their axes.
    const bool sideBySide = rotation % 180 == 0;
    const int firstPage = currentFirst ? 1 : 2;
    const int secondPage = currentFirst ? 2 : 1;
    // The first half's extent is that of its own scaled page.
    const int firstExtent = firstPage == 1 ? 106 : 100;
    const QPoint firstCentre = sideBySide ? QPoint(firstExtent / 2, 80) : QPoint(80, firstExtent / 2);
    // The middle of what remains after the first half: with 106 of 206 taken, 106 + 100 / 2 = 156.
    const QPoint secondCentre = sideBySide ? QPoint(firstExtent + (size.width() - firstExtent) / 2, 80)
                                           : QPoint(80, firstExtent + (size.height() - firstExtent) / 2);
    // Setting the alpha bits on the sampled pixel leaves only the colour to be compared.
    QCOMPARE(image.pixel(firstCentre) | 0xff000000u, colourOf(firstPage));
    QCOMPARE(image.pixel(secondCentre) | 0xff000000u, colourOf(secondPage));
    // Sampled one pixel beyond the seam, where a gap or a first half that is too wide would show.
    const QPoint justPastFirst = sideBySide ? QPoint(firstExtent + 1, 80) : QPoint(80, firstExtent + 1);
    QCOMPARE(image.pixel(justPastFirst) | 0xff000000u, colourOf(secondPage));
}

void TestRender::filtersApplyToTheRing()
{
    Render render;
    QVERIFY(openComic(render, m_twenty, 20));
    render.update();
    QString why;
    QVERIFY2(ringSettled(render, 0, 20, &why), qPrintable(why));
    QSignalSpy rendered(&render, &Render::pageRendered);
    // With the second level at 0, pages of different colours all turn the same grey, so one value
    // can be checked for each. The whole ring, pages 0 to 4, has to be reported again and not just
    // the current page.
    render.updateFilters(0, 0, 100);
    QTRY_COMPARE(renderedPages(rendered), QSet<int>({0, 1, 2, 3, 4}));
    for (int p = 0; p <= 4; ++p)
        QCOMPARE(render.bufferedImage(p)->pixel(30, 45), qRgb(127, 127, 127));
    // Back at 0, 100, 100 the pages have their own pictures again, which ringSettled needs to tell
    // them apart.
    render.updateFilters(0, 100, 100);
    QVERIFY2(ringSettled(render, 0, 20, &why), qPrintable(why));
}

void TestRender::missingPathIsAnError()
{
    Render render;
    QSignalSpy error(&render, qOverload<>(&Render::errorOpening));
    render.load(m_dir.filePath("missing.cbz"), 0);
    // The error is sent during load, without waiting for the event loop.
    QCOMPARE(error.size(), 1);
    QVERIFY(!render.hasLoadedComic());
    QCOMPARE(render.getRawPage(0), QByteArray());

    // The same render opens a valid comic after the failure, so a failed load leaves it usable.
    QVERIFY(openComic(render, m_twenty, 20));
    QVERIFY(render.hasLoadedComic());
    QVERIFY(!render.getRawPage(3).isEmpty());
    QCOMPARE(pageOf(QImage::fromData(render.getRawPage(3))), 3);
    // Index 20 is one past the last page and gives empty bytes, as does asking with no comic
    // loaded.
    QCOMPARE(render.getRawPage(20), QByteArray());
}

void TestRender::turningWhileDecoding()
{
    // Page turns, jumps, filter changes and rotations while decodes run: the
    // ring still ends up with the right pages, and nothing is shared unsafely.
    Render render;
    QVERIFY(openComic(render, m_twenty, 20));
    // The fixed seed repeats the same steps in every run; only the timing of the decodes differs.
    QRandomGenerator random(11);
    for (int step = 0; step < 300; ++step) {
        switch (random.bounded(6)) {
        case 0:
            render.nextPage();
            break;
        case 1:
            render.previousPage();
            break;
        case 2:
            render.goTo(int(random.bounded(20)));
            break;
        case 3:
            render.updateFilters(int(random.bounded(3)) - 1, 100, 100);
            break;
        case 4:
            render.rotateRight();
            break;
        // Reached for the value 5 alone. It is the one step that runs the event loop, so several
        // moves can pile up before finished decodes are delivered.
        default:
            QCoreApplication::processEvents();
            break;
        }
    }
    // Rotation and filters are brought back to neutral before the check, because ringSettled
    // recognises pages by their picture.
    while (render.rotation() != 0)
        render.rotateRight();
    render.updateFilters(0, 100, 100);
    const int page = render.currentIndex();
    QString why;
    QVERIFY2(ringSettled(render, page, 20, &why), qPrintable(why));
}

// Creates a GUI application, which the QPixmap used for composed pages requires.
QTEST_MAIN(TestRender)
#include "tst_render.moc"
