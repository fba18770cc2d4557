/*
 * Paints a ContinuousPageWidget into images and checks its placeholders, its page geometry and its
 * cache of scaled pages. Each test gets its own render, provider, model and widget, wired together
 * in init(). Painting drives the work: a grab asks the provider for the pages near the view, and a
 * later grab queues scaling for those it finds decoded, so scaleFirstPages() grabs twice with a
 * wait after each. Other tests skip the comic and call scheduleScale() and lookupScaled() with
 * images of their own. The scaling method comes from a settings file shared by the tests.
 */
#include "configuration.h"
#include "continuouspageprovider.h"
#include "continuouspagewidget.h"
#include "continuousviewmodel.h"
#include "lanczosresampler.h"
#include "pagefixtures.h"
#include "render.h"
#include "thememanager.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace PageFixtures;

namespace {

// Blocks of 3 x 3 pixels in two strong colours: x 0 to 2 in the top row is blue, x 3 to 5 is
// yellow. The many hard edges make the scaling methods give different pixels.
QImage checker(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, ((x / 3 + y / 3) % 2) ? qRgb(250, 240, 10) : qRgb(5, 20, 200));
    return image;
}

}

class TestContinuousPageWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void placeholderForPagesNotDecoded();
    void placeholderTextTakesTheThemeColour();
    void decodedPagesAreDrawnAndScaled();
    void cacheIsKeyedByImageSizeAndRatio();
    void cacheFollowsTheKeepWindow();
    void widthChangeEmptiesTheCache();
    void oldGenerationScalesAreDropped();
    void scalingMethods_data();
    void scalingMethods();
    void scalingKeepsTheColours_data();
    void scalingKeepsTheColours();
    void pixelRatioTwo();
    void pagesAreCentredOrStartAtTheLeft();
    void geometryFollowsTheModel();

private:
    bool openComic();
    bool scaleFirstPages();

    QTemporaryDir m_dir;
    // Path of the comic made once in initTestCase(); makeComic() leaves it empty on failure.
    QString m_ten;
    // The configuration is handed this object's raw pointer, so it has to live as long as the
    // tests do. Tests change the scaling method by writing to it.
    std::unique_ptr<QSettings> m_settings;
    Render *m_render = nullptr;
    ContinuousPageProvider *m_provider = nullptr;
    ContinuousViewModel *m_model = nullptr;
    ContinuousPageWidget *m_widget = nullptr;
};

void TestContinuousPageWidget::initTestCase()
{
    QCoreApplication::setOrganizationName("Zimbrel");
    QCoreApplication::setApplicationName("Zimbrel");
    // 40 x 60 has the same 2:3 shape as the model's built-in page size, so the expected geometry
    // is the same before and after the real sizes are known.
    m_ten = makeComic(m_dir.path(), "ten", pages(QList<QSize>(10, QSize(40, 60))));
    QVERIFY(!m_ten.isEmpty());
    // An ini file in the temporary folder keeps the user's own settings out of the results.
    m_settings = std::make_unique<QSettings>(m_dir.filePath("Zimbrel.ini"), QSettings::IniFormat);
    Zimbrel::Configuration::instance().load(m_settings.get());
}

void TestContinuousPageWidget::init()
{
    // The settings object outlives a single test, so a method set by an earlier one is removed
    // here.
    m_settings->remove("SCALING_METHOD");
    m_render = new Render;
    m_provider = new ContinuousPageProvider;
    m_provider->setRender(m_render);
    m_model = new ContinuousViewModel;
    m_widget = new ContinuousPageWidget;
    m_widget->setRender(m_render);
    m_widget->setProvider(m_provider);
    m_widget->setViewModel(m_model);
    // Tells the widget about each decoded page, which makes it drop a scaled copy of that page's
    // earlier image.
    connect(m_provider, &ContinuousPageProvider::pageReady, m_widget, &ContinuousPageWidget::onPageAvailable);
    // With a view of 200 x 300, a 2:3 page at full zoom fills it exactly. Page n then starts at n
    // * 300, and ten pages make a strip 3000 high.
    m_model->setViewportSize(200, 300);
    m_model->setPageCount(10);
    m_provider->setPageCount(10);
    m_widget->resize(200, m_model->layout().contentHeight);
}

void TestContinuousPageWidget::cleanup()
{
    // The widget was given pointers to the other three and the provider one to the render, so
    // deletion runs from user to used.
    delete m_widget;
    delete m_model;
    delete m_provider;
    delete m_render;
}

bool TestContinuousPageWidget::openComic()
{
    QSignalSpy loaded(m_render, qOverload<int>(&Render::imageLoaded));
    m_render->load(m_ten, 0);
    return QTest::qWaitFor([&] { return loaded.size() >= 10; }, 10000);
}

// Opens the comic and paints until the first view's keep window (pages 0 to 2)
// is decoded and scaled.
bool TestContinuousPageWidget::scaleFirstPages()
{
    if (!openComic())
        return false;
    // This paint finds no decoded page. Its use is that it requests the window.
    m_widget->grab();
    if (!QTest::qWaitFor([&] { return m_provider->image(0) && m_provider->image(1) && m_provider->image(2); }))
        return false;
    // The pages are decoded now, so this paint queues their scaling; the copies arrive through the
    // event loop.
    m_widget->grab();
    return QTest::qWaitFor([&] { return m_widget->cachedPageCount() == 3; });
}

void TestContinuousPageWidget::placeholderForPagesNotDecoded()
{
    // No comic is open here, so no page can be decoded and the whole strip shows placeholders.
    const QImage shot = m_widget->grab().toImage();
    QCOMPARE(shot.size(), QSize(200, 3000));
    const QRect page4 = m_widget->pageRect(4);
    QCOMPARE(page4, QRect(0, 1200, 200, 300));
    QCOMPARE(shot.pixel(page4.topLeft() + QPoint(2, 2)), qRgb(45, 45, 45));
    QCOMPARE(shot.pixel(page4.bottomRight() - QPoint(2, 2)), qRgb(45, 45, 45));
    // The text sits in the middle band of the page.
    int textPixels = 0;
    for (int y = page4.center().y() - 10; y <= page4.center().y() + 10; ++y)
        for (int x = 0; x < 200; ++x)
            textPixels += shot.pixel(x, y) != qRgb(45, 45, 45);
    QVERIFY(textPixels > 20);
    // The column through the centre must stay plain above the text band, so the text is not drawn
    // higher up or repeated.
    for (int y = page4.top() + 5; y < page4.center().y() - 30; ++y)
        QCOMPARE(shot.pixel(100, y), qRgb(45, 45, 45));
    QCOMPARE(ContinuousPageWidget::tr("Loading page %1").arg(4 + 1), QStringLiteral("Loading page 5"));
}

void TestContinuousPageWidget::placeholderTextTakesTheThemeColour()
{
    // Counts exact matches on page 1 alone. Smoothed glyph edges have mixed colours and are not
    // counted, which is why the limits below are low.
    const auto textPixels = [this](QRgb colour) {
        const QImage shot = m_widget->grab(m_widget->pageRect(1)).toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += shot.pixel(x, y) == colour;
        return count;
    };
    // The theme manager is one shared instance, so a changed theme would carry over into later
    // tests.
    const Theme original = ThemeManager::instance()->currentTheme();
    Theme theme = original;
    theme.viewer.defaultTextColor = QColor(255, 0, 0);
    ThemeManager::instance()->setCurrentTheme(theme);
    QVERIFY(textPixels(qRgb(255, 0, 0)) > 5);
    // A theme change reaches the widget without anything else being told.
    theme.viewer.defaultTextColor = QColor(0, 255, 0);
    ThemeManager::instance()->setCurrentTheme(theme);
    QCOMPARE(textPixels(qRgb(255, 0, 0)), 0);
    QVERIFY(textPixels(qRgb(0, 255, 0)) > 5);
    ThemeManager::instance()->setCurrentTheme(original);
}

void TestContinuousPageWidget::decodedPagesAreDrawnAndScaled()
{
    QVERIFY(scaleFirstPages());
    const QImage shot = m_widget->grab().toImage();
    for (int p = 0; p <= 2; ++p)
        QCOMPARE(shot.pixel(m_widget->pageRect(p).center()), colourOf(p));
    // Page 3 is just outside the keep window and still a placeholder. The point lies 60 pixels
    // above the centre to miss its text.
    QCOMPARE(shot.pixel(m_widget->pageRect(3).center() - QPoint(0, 60)), qRgb(45, 45, 45));
}

void TestContinuousPageWidget::cacheIsKeyedByImageSizeAndRatio()
{
    QVERIFY(scaleFirstPages());
    // A plain QImage copy shares its data with the provider's image, and the cache takes it for
    // the same source.
    const QImage source = *m_provider->image(0);
    const QSize display(200, 300);
    const double ratio = m_widget->devicePixelRatioF();
    // The cached picture is in device pixels: 200 x 300 at ratio 1, or 400 x 600 at ratio 2.
    const QSize pixels(qRound(200 * ratio), qRound(300 * ratio));
    const QImage *scaled = m_widget->lookupScaled(0, source, display, pixels, ratio);
    QVERIFY(scaled);
    QCOMPARE(scaled->size(), pixels);
    QVERIFY(!m_widget->lookupScaled(1, source, display, pixels, ratio)); // page 1 came from another image
    QVERIFY(!m_widget->lookupScaled(0, source, QSize(199, 300), pixels, ratio));
    QVERIFY(!m_widget->lookupScaled(0, source, display, pixels + QSize(1, 0), ratio));
    QVERIFY(!m_widget->lookupScaled(0, source, display, pixels, ratio * 2));
    // Ratios are compared with a tolerance, so a rounding difference does not cause another
    // scaling pass, while a doubled ratio misses.
    QVERIFY(m_widget->lookupScaled(0, source, display, pixels, ratio * (1 + 1e-14)));
    // Size and format stay equal and one pixel differs, so a hit here would mean that the source
    // image is not part of the key.
    QImage changed = source.copy();
    changed.setPixel(0, 0, qRgb(1, 2, 3));
    QVERIFY(!m_widget->lookupScaled(0, changed, display, pixels, ratio));
    // A new decode of the page drops its copy.
    m_provider->requestPages(0, 2);
    m_widget->onPageAvailable(0);
    QVERIFY(!m_widget->lookupScaled(0, source, display, pixels, ratio));
    QCOMPARE(m_widget->cachedPageCount(), 2);
}

void TestContinuousPageWidget::cacheFollowsTheKeepWindow()
{
    QVERIFY(scaleFirstPages());
    // View on page 6: pages 5 to 8 are kept, and scaled before they are exposed.
    m_model->setScrollY(1800);
    m_widget->grab(m_widget->pageRect(6));
    // Pages 0 to 2 left the keep window with this paint, and their copies went with them. None of
    // the new pages is decoded yet, so the count is 0 and not a mix.
    QCOMPARE(m_widget->cachedPageCount(), 0);
    QCOMPARE(m_provider->wantedFirst(), 5);
    QCOMPARE(m_provider->wantedLast(), 8);
    // Every kept page decoded, not only the ends: the grab scales only what it finds decoded.
    QTRY_VERIFY(m_provider->image(5) && m_provider->image(6) && m_provider->image(7) && m_provider->image(8));
    m_widget->grab(m_widget->pageRect(6));
    // Four copies although just page 6's area was painted: scaling follows the keep window, not
    // the exposed area.
    QTRY_COMPARE(m_widget->cachedPageCount(), 4);
}

void TestContinuousPageWidget::widthChangeEmptiesTheCache()
{
    QVERIFY(scaleFirstPages());
    const qint64 generation = m_widget->scaleGeneration();
    m_widget->resize(201, m_widget->height());
    m_widget->grab(); // a hidden widget gets its resize event here
    // The widget passes its new width on to the model, so the pages are laid out again for 201.
    QCOMPARE(m_model->viewportWidth(), 201);
    QCOMPARE(m_widget->scaleGeneration(), generation + 1);
    // The same grab also painted, so the decoded pages are already queued again at the new size.
    QVERIFY(m_widget->isScaling(0));
    QTRY_VERIFY(!m_widget->isScaling(0) && !m_widget->isScaling(1) && !m_widget->isScaling(2));
    QTRY_COMPARE(m_widget->cachedPageCount(), 3);
    // 201 * 60 / 40 is 301.5, which rounds up to 302.
    const QImage *scaled = m_widget->lookupScaled(0, *m_provider->image(0), QSize(201, 302), QSize(201, 302), 1.0);
    QVERIFY(scaled);
}

void TestContinuousPageWidget::oldGenerationScalesAreDropped()
{
    const QImage source = checker(40, 60);
    m_widget->scheduleScale(0, source, QSize(200, 300), QSize(200, 300), 1.0);
    QVERIFY(m_widget->isScaling(0));
    // Page 0's task may still finish, but its result belongs to the earlier generation. The mark
    // is cleared at once so that the page could be queued again.
    m_widget->invalidateScaledImageCache(); // a zoom change, say
    QVERIFY(!m_widget->isScaling(0));
    m_widget->scheduleScale(1, source, QSize(200, 300), QSize(200, 300), 1.0);
    QTRY_VERIFY(m_widget->lookupScaled(1, source, QSize(200, 300), QSize(200, 300), 1.0));
    // Page 1's arrival does not prove that page 0's task is done, so a late result gets time to
    // show up.
    QTest::qWait(100);
    QVERIFY(!m_widget->lookupScaled(0, source, QSize(200, 300), QSize(200, 300), 1.0));
    QCOMPARE(m_widget->cachedPageCount(), 1);
    // The same request twice queues one task only; a null image queues none.
    m_widget->scheduleScale(2, source, QSize(100, 150), QSize(100, 150), 1.0);
    m_widget->scheduleScale(2, source, QSize(100, 150), QSize(100, 150), 1.0);
    m_widget->scheduleScale(3, QImage(), QSize(100, 150), QSize(100, 150), 1.0);
    QVERIFY(!m_widget->isScaling(3));
    // Page 1 from before and page 2 make two entries; the repeated request and the null image add
    // none.
    QTRY_COMPARE(m_widget->cachedPageCount(), 2);
}

void TestContinuousPageWidget::scalingMethods_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QImage>("expected");
    // Scaling 40 x 60 by 2.5 forces new pixels to be made, which is where the methods part.
    const QImage source = checker(40, 60);
    QTest::addRow("fast") << 0 << source.scaled(100, 150, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QTest::addRow("smooth") << 1 << source.scaled(100, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QTest::addRow("lanczos") << 2 << scaleImageLanczos(source, 100, 150);
    // An unknown method hands back the source at 40 x 60, yet it is filed under the requested 100
    // x 150, so the lookup in the test still finds it.
    QTest::addRow("unknown: unscaled") << 3 << source;
}

void TestContinuousPageWidget::scalingMethods()
{
    QFETCH(int, method);
    QFETCH(QImage, expected);
    // Written before scheduling, because the task is to use the method in force for its request.
    m_settings->setValue("SCALING_METHOD", method);
    const QImage source = checker(40, 60);
    m_widget->scheduleScale(0, source, QSize(100, 150), QSize(100, 150), 1.0);
    QTRY_VERIFY(m_widget->lookupScaled(0, source, QSize(100, 150), QSize(100, 150), 1.0));
    const QImage scaled = *m_widget->lookupScaled(0, source, QSize(100, 150), QSize(100, 150), 1.0);
    QCOMPARE(scaled.size(), expected.size());
    // The scalers may return different pixel formats, so both sides are brought to one format
    // before comparing.
    QCOMPARE(scaled.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    // The methods really differ on this picture.
    if (method != 2)
        QVERIFY(scaled.convertToFormat(QImage::Format_ARGB32) != scaleImageLanczos(source, 100, 150));
}

void TestContinuousPageWidget::scalingKeepsTheColours_data()
{
    QTest::addColumn<int>("method");
    QTest::addRow("fast") << 0;
    QTest::addRow("smooth") << 1;
    QTest::addRow("lanczos") << 2;
}

// A plain page stored as a 1-bit palette PNG keeps its colour at a quarter of its size.
void TestContinuousPageWidget::scalingKeepsTheColours()
{
    QFETCH(int, method);
    m_settings->setValue("SCALING_METHOD", method);
    const QColor blue(0x30, 0x80, 0xc0);
    const QImage source = QImage::fromData(ComicFixtures::oneBitPage(blue, QSize(400, 600)));
    // Makes sure the image really arrives as 1-bit. Its pixels are then palette indexes, which
    // must be turned into colours before they can be blended.
    QCOMPARE(source.depth(), 1);
    m_widget->scheduleScale(0, source, QSize(100, 150), QSize(100, 150), 1.0);
    QTRY_VERIFY(m_widget->lookupScaled(0, source, QSize(100, 150), QSize(100, 150), 1.0));
    const QImage scaled = *m_widget->lookupScaled(0, source, QSize(100, 150), QSize(100, 150), 1.0);
    QCOMPARE(scaled.size(), QSize(100, 150));
    // Two corners and the centre: the corners would show a scaler that mixes in something from
    // beyond the edge.
    for (const QPoint at : {QPoint(0, 0), QPoint(50, 75), QPoint(99, 149)})
        QCOMPARE(scaled.pixel(at) | 0xff000000u, blue.rgb());
}

void TestContinuousPageWidget::pixelRatioTwo()
{
    const QImage source = checker(40, 60);
    // 500 x 750 on screen at ratio 2 needs 1000 x 1500 pixels. The ratio is the one passed in,
    // whatever the widget's own is.
    m_widget->scheduleScale(0, source, QSize(500, 750), QSize(1000, 1500), 2.0);
    QTRY_VERIFY(m_widget->lookupScaled(0, source, QSize(500, 750), QSize(1000, 1500), 2.0));
    const QImage *scaled = m_widget->lookupScaled(0, source, QSize(500, 750), QSize(1000, 1500), 2.0);
    QCOMPARE(scaled->size(), QSize(1000, 1500));
    QCOMPARE(scaled->devicePixelRatio(), 2.0);
    QCOMPARE(scaled->deviceIndependentSize(), QSizeF(500, 750));
    // Already the target size: the page itself, without a scaling pass.
    m_widget->scheduleScale(1, source, QSize(20, 30), QSize(40, 60), 2.0);
    QTRY_VERIFY(m_widget->lookupScaled(1, source, QSize(20, 30), QSize(40, 60), 2.0));
    QImage same = source;
    same.setDevicePixelRatio(2.0);
    QCOMPARE(*m_widget->lookupScaled(1, source, QSize(20, 30), QSize(40, 60), 2.0), same);
}

void TestContinuousPageWidget::pagesAreCentredOrStartAtTheLeft()
{
    m_model->setZoomPercent(50);
    // Half zoom makes pages 100 wide in a view of 200, leaving (200 - 100) / 2 = 50 on the left.
    QCOMPARE(m_widget->pageRect(0), QRect(50, 0, 100, 150));
    QCOMPARE(m_widget->pageRect(1), QRect(50, 150, 100, 150));
    m_model->setZoomPercent(200);
    // At 400 wide the same sum would give -100; the left edge stays at 0 so that the start of the
    // page can be reached.
    QCOMPARE(m_widget->pageRect(0), QRect(0, 0, 400, 600));
    // Valid indexes are 0 to 9. Outside them, or without a model as below, the result is a null
    // rectangle.
    QCOMPARE(m_widget->pageRect(10), QRect());
    QCOMPARE(m_widget->pageRect(-1), QRect());
    ContinuousPageWidget alone;
    QCOMPARE(alone.pageRect(0), QRect());
}

void TestContinuousPageWidget::geometryFollowsTheModel()
{
    QCOMPARE(m_widget->sizeHint(), QSize(200, 3000));
    QVERIFY(m_widget->hasHeightForWidth());
    QCOMPARE(m_widget->heightForWidth(200), 3000);
    // A width of 0 gives height 0 instead of a strip laid out for some default width.
    QCOMPARE(m_widget->heightForWidth(0), 0);
    ContinuousPageWidget alone;
    // Without a model the hint falls back to a width of 800 and no height.
    QCOMPARE(alone.sizeHint(), QSize(800, 0));
    QCOMPARE(alone.heightForWidth(100), 0);
    const QImage shot = alone.grab().toImage(); // nothing to paint, and no crash
    Q_UNUSED(shot);
}

QTEST_MAIN(TestContinuousPageWidget)
#include "tst_continuouspagewidget.moc"
