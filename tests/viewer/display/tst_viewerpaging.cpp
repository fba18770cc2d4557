// Paging in the real Viewer where a reader meets it: the default scaling, the order in which
// the ring fills, reading-order scrolling and its manga mirrors, double pages, manga turns,
// bookmarks and pages written back, the last page and the glass over the strip. Real cbz
// files, a private X server.
#include "comic/comic.h"
#include "comicdb.h"
#include "configuration.h"
#include "continuouspageprovider.h"
#include "continuousviewmodel.h"
#include "gotoflowwidget.h"
#include "lanczosresampler.h"
#include "pagefixtures.h"
#include "render.h"
#include "viewer.h"
#include "viewerfixtures.h"
#include "zimbrelpageflow3d.h"

#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace PageFixtures;

namespace {

QRgb pixelAt(const QPixmap &pixmap, double fx, double fy)
{
    const QImage image = pixmap.toImage();
    return image.pixel(int(image.width() * fx), int(image.height() * fy)) | 0xff000000u;
}

}

class TestViewerPaging : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void defaultScalingIsLanczos();
    void ringFillsTheCurrentPageFirst_data();
    void ringFillsTheCurrentPageFirst();
    void queuedTurnsLandOnTheLastAsked_data();
    void queuedTurnsLandOnTheLastAsked();
    void readingOrderScrolling_data();
    void readingOrderScrolling();
    void leftAndRightFollowManga_data();
    void leftAndRightFollowManga();
    void goToFlowRunsRightToLeftInManga_data();
    void goToFlowRunsRightToLeftInManga();
    void doublePageOffsetAndManga_data();
    void doublePageOffsetAndManga();
    void pagesOnScreenInDoublePageMode_data();
    void pagesOnScreenInDoublePageMode();
    void threeBookmarksReachTheRecord();
    void goToLastPageLandsOnTheLast_data();
    void goToLastPageLandsOnTheLast();
    void glassOverTheStrip();
    void glassOverPagesOfTwoResolutions();

private:
    bool waitForPage(int page);
    bool openAt(const QString &path, int page)
    {
        m_viewer->open(path, page);
        return waitForPage(page);
    }

    QTemporaryDir m_dir;
    QString m_twenty;
    std::unique_ptr<QSettings> m_settings;
    Viewer *m_viewer = nullptr;
};

void TestViewerPaging::initTestCase()
{
    m_settings = ViewerFixtures::viewerSettings();
    m_twenty = makeComic(m_dir.path(), "twenty", pages(20, QSize(60, 90)));
    QVERIFY(!m_twenty.isEmpty());
}

void TestViewerPaging::init()
{
    m_viewer = ViewerFixtures::shownViewer(m_settings.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer));
}

void TestViewerPaging::cleanup()
{
    delete m_viewer;
    m_viewer = nullptr;
}

bool TestViewerPaging::waitForPage(int page) { return ViewerFixtures::waitForPagedPage(m_viewer, page); }

// Without a stored method the page is scaled with the Lanczos resampler, once, at device resolution.
void TestViewerPaging::defaultScalingIsLanczos()
{
    QVERIFY(!m_settings->contains("SCALING_METHOD"));
    const QByteArray page = ComicFixtures::noisePage(QSize(300, 450), 7, "PNG");
    const QString path = makeComic(m_dir.path(), "noise", {{QStringLiteral("page_1.png"), page}});
    QVERIFY(openAt(path, 0));
    const QSize shown(200, 300);
    QCOMPARE(m_viewer->contentLabel()->size(), shown);
    const qreal dpr = m_viewer->devicePixelRatioF();
    const QSize device(qRound(shown.width() * dpr), qRound(shown.height() * dpr));
    const QImage source = QImage::fromData(page);
    const QImage expected = scaleImageLanczos(source, device.width(), device.height()).convertToFormat(QImage::Format_RGB32);
    const QImage onScreen = m_viewer->contentLabel()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(onScreen.size(), device);
    QVERIFY(onScreen == expected);
    // Not the smooth path: on noise the two differ.
    const QImage smooth = source.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    QVERIFY(onScreen != smooth);
}

void TestViewerPaging::ringFillsTheCurrentPageFirst_data()
{
    QTest::addColumn<int>("openAt");
    QTest::addColumn<int>("jumpTo");
    QTest::addColumn<QList<int>>("ring");
    QTest::addRow("jump out of the ring") << 2 << 15 << QList<int>{11, 12, 13, 14, 15, 16, 17, 18, 19};
    QTest::addRow("jump keeping a page") << 2 << 10 << QList<int>{6, 7, 8, 9, 10, 11, 12, 13, 14};
    QTest::addRow("jump back") << 17 << 4 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    QTest::addRow("to the first page") << 9 << 0 << QList<int>{0, 1, 2, 3, 4};
}

// With every page's bytes at hand, the page the reader asked for is decoded before any
// neighbour; then the ring fills around it.
void TestViewerPaging::ringFillsTheCurrentPageFirst()
{
    QFETCH(int, openAt);
    QFETCH(int, jumpTo);
    QFETCH(QList<int>, ring);
    Render *render = m_viewer->pageRender();
    QSignalSpy extracted(render, qOverload<int>(&Render::imageLoaded));
    QVERIFY(this->openAt(m_twenty, openAt));
    QTRY_COMPARE(extracted.size(), 20);
    QTRY_VERIFY(render->bufferedImage(std::min(openAt + 3, 19)) && render->bufferedImage(std::max(openAt - 3, 0)));
    // Nothing of the old ring still on its way, so the first page rendered from here is the jump's.
    const auto settled = [&] {
        for (int page = openAt - 4; page <= openAt + 4; ++page)
            if (render->isRendering(page))
                return false;
        return true;
    };
    QTRY_VERIFY(settled());
    QSignalSpy rendered(render, &Render::pageRendered);
    m_viewer->goTo(unsigned(jumpTo));
    QVERIFY(waitForPage(jumpTo));
    QTRY_VERIFY(std::all_of(ring.begin(), ring.end(), [&](int page) { return render->bufferedImage(page); }));
    QVERIFY(!rendered.isEmpty());
    QCOMPARE(rendered.first().at(0).toInt(), jumpTo);
    QCOMPARE(pageOf(m_viewer->currentPagePixmap()->toImage()), jumpTo);
}

void TestViewerPaging::queuedTurnsLandOnTheLastAsked_data()
{
    QTest::addColumn<int>("openAt");
    QTest::addColumn<int>("forward");
    QTest::addColumn<int>("back");
    QTest::addRow("forty forward") << 0 << 40 << 0;
    QTest::addRow("thirty back") << 50 << 0 << 30;
    QTest::addRow("forward then back") << 10 << 25 << 12;
    QTest::addRow("past the last page") << 40 << 30 << 0;
}

// Turns queued faster than pages decode, as the key events of a held key are: the page that
// ends up on screen, the counter and the comic's own index (which the bookmarks and the
// library read) are those of the last turn asked for, and the ring fills around it.
void TestViewerPaging::queuedTurnsLandOnTheLastAsked()
{
    QFETCH(int, openAt);
    QFETCH(int, forward);
    QFETCH(int, back);
    const int count = 60;
    const QString path = makeComic(m_dir.path(), "sixty", pages(count, QSize(60, 90)));
    Render *render = m_viewer->pageRender();
    QSignalSpy extracted(render, qOverload<int>(&Render::imageLoaded));
    QVERIFY(this->openAt(path, openAt));
    QTRY_COMPARE(extracted.size(), count);
    QSignalSpy changed(render, &Render::pageChanged);
    for (int i = 0; i < forward; ++i)
        QMetaObject::invokeMethod(m_viewer, &Viewer::next, Qt::QueuedConnection);
    for (int i = 0; i < back; ++i)
        QMetaObject::invokeMethod(m_viewer, &Viewer::prev, Qt::QueuedConnection);
    const int target = std::max(0, std::min(openAt + forward, count - 1) - back);
    QVERIFY(waitForPage(target));
    QCOMPARE(changed.last().at(0).toInt(), target);
    QCOMPARE(m_viewer->getCurrentPageNumber(), target);
    QCOMPARE(render->comic()->getIndex(), target);
    QCOMPARE(m_viewer->informationText().section(QLatin1Char(' '), 0, 0),
             QStringLiteral("%1/%2").arg(target + 1).arg(count));
    for (int page = std::max(0, target - 4); page <= std::min(count - 1, target + 4); ++page)
        QTRY_VERIFY2(render->bufferedImage(page), qPrintable(QString::number(page)));
    QCOMPARE(pageOf(m_viewer->currentPagePixmap()->toImage()), target);
    QCOMPARE(m_viewer->widget(), m_viewer->contentLabel());
}

void TestViewerPaging::readingOrderScrolling_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("manga");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QList<QPoint>>("visited");
    QTest::addColumn<int>("nextPageHorizontal");
    // The page is 1000 x 800 at actual size in a 400 x 300 view: the bars reach 600 and 500,
    // and a step is 320 across and 240 down.
    QTest::addRow("rows, left to right")
        << "forward rows" << false << QPoint(0, 0)
        << QList<QPoint>{{320, 0},   {600, 0},   {0, 240},   {320, 240}, {600, 240},
                         {0, 480},   {320, 480}, {600, 480}, {0, 500},   {320, 500}, {600, 500}}
        << 0;
    QTest::addRow("rows, right to left in manga")
        << "forward rows" << true << QPoint(600, 0)
        << QList<QPoint>{{280, 0},   {0, 0},     {600, 240}, {280, 240}, {0, 240},
                         {600, 480}, {280, 480}, {0, 480},   {600, 500}, {280, 500}, {0, 500}}
        << 600;
    QTest::addRow("rows backwards")
        << "backward rows" << false << QPoint(600, 500)
        << QList<QPoint>{{280, 500}, {0, 500},   {600, 260}, {280, 260}, {0, 260},
                         {600, 20},  {280, 20},  {0, 20},    {600, 0},   {280, 0},   {0, 0}}
        << 600;
    QTest::addRow("columns, right to left in manga")
        << "forward columns" << true << QPoint(600, 0)
        << QList<QPoint>{{600, 240}, {600, 480}, {600, 500}, {280, 0},   {280, 240}, {280, 480},
                         {280, 500}, {0, 0},     {0, 240},   {0, 480},   {0, 500}}
        << 600;
}

// Walks the page by the reading order, then turns and starts the next (previous) page at the
// edge its order begins with.
void TestViewerPaging::readingOrderScrolling()
{
    QFETCH(QString, order);
    QFETCH(bool, manga);
    QFETCH(QPoint, start);
    QFETCH(QList<QPoint>, visited);
    QFETCH(int, nextPageHorizontal);
    m_settings->setValue("FITMODE", 3);
    m_viewer->setMangaWithoutStoringSetting(manga);
    const QString path = makeComic(m_dir.path(), "large" + QString::number(visited.size()) + order.left(4)
                                       + (manga ? "m" : ""),
                                   pages(3, QSize(1000, 800)));
    QVERIFY(openAt(path, 1));
    QScrollBar *h = m_viewer->horizontalScrollBar();
    QScrollBar *v = m_viewer->verticalScrollBar();
    QTRY_COMPARE(h->maximum(), 600);
    QCOMPARE(v->maximum(), 500);
    h->setValue(start.x());
    v->setValue(start.y());
    const bool forward = order.startsWith(QLatin1String("forward"));
    const auto step = [&] {
        if (order == QLatin1String("forward rows"))
            m_viewer->scrollForwardHorizontalFirst();
        else if (order == QLatin1String("backward rows"))
            m_viewer->scrollBackwardHorizontalFirst();
        else
            m_viewer->scrollForwardVerticalFirst();
    };
    for (const QPoint &expected : std::as_const(visited)) {
        step();
        QTRY_COMPARE(QPoint(h->value(), v->value()), expected);
    }
    step();
    const int turnedTo = forward ? 2 : 0;
    QVERIFY(waitForPage(turnedTo));
    QTRY_COMPARE(h->value(), nextPageHorizontal);
    QCOMPARE(v->value(), forward ? 0 : 500);
}

void TestViewerPaging::leftAndRightFollowManga_data()
{
    QTest::addColumn<bool>("manga");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("page");
    // From page 5.
    QTest::addRow("left") << false << "left" << 4;
    QTest::addRow("right") << false << "right" << 6;
    QTest::addRow("left in manga") << true << "left" << 6;
    QTest::addRow("right in manga") << true << "right" << 4;
    QTest::addRow("back button") << false << "back" << 4;
    QTest::addRow("back button in manga") << true << "back" << 6;
    QTest::addRow("left click in manga, mouse mode 1") << true << "click" << 6;
}

void TestViewerPaging::leftAndRightFollowManga()
{
    QFETCH(bool, manga);
    QFETCH(QString, how);
    QFETCH(int, page);
    m_viewer->setMangaWithoutStoringSetting(manga);
    QVERIFY(openAt(m_twenty, 5));
    const QPointF at(50, 50);
    if (how == QLatin1String("left")) {
        m_viewer->left();
    } else if (how == QLatin1String("right")) {
        m_viewer->right();
    } else {
        const bool click = how == QLatin1String("click");
        if (click)
            m_settings->setValue("MOUSE_MODE", 1);
        const Qt::MouseButton button = click ? Qt::LeftButton : Qt::BackButton;
        QTest::mouseClick(m_viewer->viewport(), button, Qt::NoModifier, at.toPoint());
    }
    QVERIFY(waitForPage(page));
    QCOMPARE(pageOf(m_viewer->currentPagePixmap()->toImage()), page);
}

void TestViewerPaging::goToFlowRunsRightToLeftInManga_data()
{
    QTest::addColumn<bool>("manga");
    QTest::addColumn<int>("afterRightKey");
    QTest::addRow("left to right") << false << 11;
    QTest::addRow("manga") << true << 9;
}

// The page flow follows the reading direction: in manga mode the Right key goes back.
void TestViewerPaging::goToFlowRunsRightToLeftInManga()
{
    QFETCH(bool, manga);
    QFETCH(int, afterRightKey);
    QVERIFY(openAt(m_twenty, 10));
    m_viewer->setMangaWithoutStoringSetting(manga);
    m_viewer->showGoToFlow();
    ZimbrelPageFlow3D *flow = m_viewer->goToFlowWidget()->flow();
    QTRY_COMPARE(flow->slideCount(), 20);
    QTRY_COMPARE(flow->centerIndex(), 10);
    QTest::keyClick(flow, Qt::Key_Right);
    QTRY_COMPARE(flow->centerIndex(), afterRightKey);
}

void TestViewerPaging::doublePageOffsetAndManga_data()
{
    QTest::addColumn<bool>("manga");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<int>("index");
    // From the pair 3-4; the cover is shown alone.
    QTest::addRow("left") << false << "left" << 4;
    QTest::addRow("right") << false << "right" << 2;
    QTest::addRow("left in manga") << true << "left" << 2;
    QTest::addRow("right in manga") << true << "right" << 4;
}

// The pair shows the current page left of its partner, or right of it in manga order; the
// offsets shift the pairing by one page towards the side named, mirrored in manga mode.
void TestViewerPaging::doublePageOffsetAndManga()
{
    QFETCH(bool, manga);
    QFETCH(QString, offset);
    QFETCH(int, index);
    m_viewer->doublePageSwitch();
    m_viewer->setMangaWithoutStoringSetting(manga);
    const QString path = makeComic(m_dir.path(), QStringLiteral("pairs-%1-%2").arg(offset).arg(manga), pages(8, QSize(60, 90)));
    m_viewer->open(path, 3);
    QTRY_COMPARE(m_viewer->getCurrentPageIndexes(), (QList<int>{3, 4}));
    QTRY_VERIFY(m_viewer->currentPagePixmap() && m_viewer->currentPagePixmap()->width() == 120);
    QCOMPARE(pixelAt(*m_viewer->currentPagePixmap(), 0.25, 0.5), colourOf(manga ? 4 : 3));
    QCOMPARE(pixelAt(*m_viewer->currentPagePixmap(), 0.75, 0.5), colourOf(manga ? 3 : 4));
    QTRY_COMPARE(m_viewer->informationText().section(QLatin1Char(' '), 0, 0), manga ? QStringLiteral("5-4/8")
                                                                                 : QStringLiteral("4-5/8"));

    if (offset == QLatin1String("left"))
        m_viewer->offsetDoublePageToTheLeft();
    else
        m_viewer->offsetDoublePageToTheRight();
    QTRY_COMPARE(m_viewer->getCurrentPageIndexes(), (QList<int>{index, index + 1}));
    QTRY_VERIFY(m_viewer->currentPagePixmap() && m_viewer->currentPagePixmap()->width() == 120
                && pixelAt(*m_viewer->currentPagePixmap(), manga ? 0.75 : 0.25, 0.5) == colourOf(index));
    QCOMPARE(pixelAt(*m_viewer->currentPagePixmap(), manga ? 0.25 : 0.75, 0.5), colourOf(index + 1));
}

void TestViewerPaging::pagesOnScreenInDoublePageMode_data()
{
    QTest::addColumn<QSize>("partner");
    QTest::addColumn<QList<int>>("onScreen");
    QTest::addColumn<int>("recorded");
    QTest::addRow("two portrait pages") << QSize(60, 90) << QList<int>{1, 2} << 2;
    // A landscape partner is no pair: only page 2 is on screen, and it is what is saved.
    QTest::addRow("landscape partner") << QSize(90, 60) << QList<int>{1} << 2;
}

void TestViewerPaging::pagesOnScreenInDoublePageMode()
{
    QFETCH(QSize, partner);
    QFETCH(QList<int>, onScreen);
    QFETCH(int, recorded);
    m_viewer->doublePageSwitch();
    const QString path = makeComic(m_dir.path(), QStringLiteral("partner-%1").arg(partner.width()),
                                   pages({QSize(60, 90), QSize(60, 90), partner, QSize(60, 90), QSize(60, 90)}));
    m_viewer->open(path, 1);
    QVERIFY(waitForPage(1));
    QTRY_VERIFY(m_viewer->pageRender()->bufferedImage(2));
    QTRY_COMPARE(m_viewer->getCurrentPageIndexes(), onScreen);
    QCOMPARE(m_viewer->currentPagePixmap()->width(), onScreen.size() == 2 ? 120 : 60);
    ComicDB comic;
    m_viewer->updateComic(comic);
    QCOMPARE(comic.info.currentPage, recorded);
}

// Three bookmarks go to the library as they are, the third too.
void TestViewerPaging::threeBookmarksReachTheRecord()
{
    QVERIFY(openAt(m_twenty, 0));
    QSignalSpy marked(m_viewer->pageRender(), &Render::bookmarksUpdated);
    for (int page : {2, 5, 7}) {
        m_viewer->goTo(unsigned(page));
        QVERIFY(waitForPage(page));
        m_viewer->setBookmark(true);
    }
    QTRY_COMPARE(marked.size(), 3);
    ComicDB comic;
    comic.info.bookmark1 = comic.info.bookmark2 = comic.info.bookmark3 = 19;
    m_viewer->updateComic(comic);
    QCOMPARE((QList<int>{comic.info.bookmark1, comic.info.bookmark2, comic.info.bookmark3}),
             (QList<int>{2, 5, 7}));
    QCOMPARE(comic.info.currentPage, 8);
}

void TestViewerPaging::goToLastPageLandsOnTheLast_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addRow("paged") << false;
    QTest::addRow("continuous") << true;
}

void TestViewerPaging::goToLastPageLandsOnTheLast()
{
    QFETCH(bool, continuous);
    QVERIFY(openAt(m_twenty, 3));
    m_viewer->setContinuousScroll(continuous);
    m_viewer->goToLastPage();
    if (continuous) {
        QTRY_COMPARE(m_viewer->continuousPageIndex(), 19);
        QCOMPARE(m_viewer->pageRender()->currentIndex(), 19);
        QCOMPARE(m_viewer->getCurrentPageNumber(), 19);
    } else {
        QVERIFY(waitForPage(19));
        QCOMPARE(pageOf(m_viewer->currentPagePixmap()->toImage()), 19);
    }
    ComicDB comic;
    m_viewer->updateComic(comic);
    QCOMPARE(comic.info.currentPage, 20);
}

// The glass over the strip samples the page under it, also after panning a zoomed strip sideways.
void TestViewerPaging::glassOverTheStrip()
{
    m_viewer->setContinuousScroll(true);
    QList<ComicFixtures::Entry> halves;
    for (int i = 0; i < 4; ++i) {
        // Left half the page's colour, right half the next page's.
        QImage image(200, 300, QImage::Format_RGB32);
        image.fill(colourOf(i));
        for (int y = 0; y < 300; ++y)
            for (int x = 100; x < 200; ++x)
                image.setPixel(x, y, colourOf(i + 10));
        halves.append({QStringLiteral("page_%1.png").arg(i + 1), pngOf(image)});
    }
    m_viewer->open(makeComic(m_dir.path(), "halves", halves), 0);
    QTRY_VERIFY(m_viewer->continuousPageProvider()->image(0) && m_viewer->continuousPageProvider()->image(1));
    ContinuousViewModel *model = m_viewer->continuousViewModel();
    QTRY_VERIFY(model->layout().pageTops.size() == 4);
    const QSize glass(100, 50);
    const auto sampled = [&](QPoint at) {
        const QImage image = m_viewer->grabMagnifiedRegion(at, glass, 0.5f);
        return image.pixel(image.width() / 2, image.height() / 2) | 0xff000000u;
    };
    const int vw = m_viewer->viewport()->width();
    const int y = 100;
    const int page = model->pageAt(m_viewer->verticalScrollBar()->value() + y);
    QCOMPARE(sampled(QPoint(vw / 4, y)), colourOf(page));
    QCOMPARE(sampled(QPoint(vw * 3 / 4, y)), colourOf(page + 10));

    // Zoomed to 200 %, the view shows the left half at first and the right half once panned.
    m_viewer->updateZoomRatio(200);
    QScrollBar *h = m_viewer->horizontalScrollBar();
    QTRY_VERIFY(h->maximum() > 0);
    const int zoomedPage = model->pageAt(m_viewer->verticalScrollBar()->value() + y);
    QCOMPARE(sampled(QPoint(m_viewer->viewport()->width() / 2, y)), colourOf(zoomedPage));
    h->setValue(h->maximum());
    QCOMPARE(sampled(QPoint(m_viewer->viewport()->width() / 2, y)), colourOf(zoomedPage + 10));
}

// Where the glass covers two pages of the strip, each shows its colour, also a page decoded at
// four times the other's resolution that is stored as a plain 1-bit palette PNG.
void TestViewerPaging::glassOverPagesOfTwoResolutions()
{
    m_viewer->setContinuousScroll(true);
    const QColor plain(0x30, 0x80, 0xc0);
    const QList<ComicFixtures::Entry> entries{
        {QStringLiteral("page_1.png"), ComicFixtures::plainPage(QColor::fromRgb(colourOf(0)), QSize(200, 300))},
        {QStringLiteral("page_2.png"), ComicFixtures::oneBitPage(plain, QSize(800, 1200))},
    };
    m_viewer->open(makeComic(m_dir.path(), "resolutions", entries), 0);
    QTRY_VERIFY(m_viewer->continuousPageProvider()->image(0) && m_viewer->continuousPageProvider()->image(1));
    ContinuousViewModel *model = m_viewer->continuousViewModel();
    QTRY_VERIFY(model->layout().pageTops.size() == 2);
    // Centred a few pixels above the second page: the glass's lower rows lie on it.
    const int boundary = model->layout().pageTops[1] - m_viewer->verticalScrollBar()->value();
    const QImage image = m_viewer->grabMagnifiedRegion(QPoint(m_viewer->viewport()->width() / 2, boundary - 4),
                                                       QSize(100, 50), 0.5f);
    QCOMPARE(image.pixel(image.width() / 2, 0) | 0xff000000u, colourOf(0));
    for (const int x : {0, image.width() / 2, image.width() - 1})
        QCOMPARE(image.pixel(x, image.height() - 1) | 0xff000000u, plain.rgb());
}

QTEST_MAIN(TestViewerPaging)
#include "tst_viewerpaging.moc"
