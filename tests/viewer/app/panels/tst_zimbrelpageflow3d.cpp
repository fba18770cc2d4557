/*
 * Tests how the page flow turns encoded page bytes into thumbnails. A test sets the page count and
 * hands over bytes with setRawImage(); a loader thread decodes them, nearest to the centre first,
 * and the result shows in the scene's loaded flags. Slides exist once the flow has been shown, so
 * tests that need them wait for slideCount() before going on. Other cases feed broken bytes or
 * wrong indices, or change the comic or destroy the flow while a decode is running.
 */
#include "imageloaderbytearray3d.h"
#include "zimbrelpageflow3d.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

namespace {
// Used to size the flow and again to find the middle of the grabbed frame.
const QSize frameSize(1280, 400);

// Encodes a page of one flat colour. The default 120 x 180 gives a slide height of 180 / 120 =
// 1.5, which tests use to recognise the page.
QByteArray pageBytes(const QColor &colour, QSize size = {120, 180}, const char *format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Makes a page that takes long to decode: 2500 x 3500 pixels of noise, which PNG can hardly
// compress. That leaves a test time to act during the decode. The fixed seed yields the same
// picture on each run.
QByteArray noisyPage()
{
    QImage big(2500, 3500, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < big.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(big.scanLine(y));
        // The mask leaves six random bits per channel and the OR sets the top two bits of red. Red
        // is thus 192 to 255, green and blue 0 to 63, which is easy to tell from a green page.
        for (int x = 0; x < big.width(); ++x)
            line[x] = (random.generate() & 0x3f3f3f) | 0xffc00000; // red-ish noise
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "PNG");
    return bytes;
}

// Counts this process's threads by name through Linux's /proc. The kernel cuts thread names to 15
// characters, so a longer name would not match; PageThumbnails has 14.
int threadsNamed(const QByteArray &name)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread may end between the listing and this open, in which case it is skipped. The
        // name in comm ends with a newline, hence trimmed().
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

bool idle(const ZimbrelPageFlow3D &flow)
{
    return !flow.isAnimating() && !flow.imageLoader()->isWorking();
}

// Records the order in which slides turn from placeholders into thumbnails.
struct LoadRecorder {
    // The lambda keeps this pointer, so the recorder must stay alive and in place while the flow
    // swaps frames.
    explicit LoadRecorder(ZimbrelPageFlow3D *flow)
    {
        QObject::connect(flow, &ZimbrelFlow3D::frameSwapped, flow, [this, flow] {
            const QList<bool> &loaded = flow->scene().loaded;
            // Runs after each frame and notes a slide the first time it is seen loaded. Two slides
            // turning in the same frame would be noted by index, not by the order of decoding.
            for (int i = 0; i < loaded.size(); ++i) {
                if (loaded[i] && !order.contains(i))
                    order.append(i);
            }
        });
    }
    QList<int> order;
};

// Returned without being shown, so a test can choose whether pages arrive before or after the
// first show.
std::unique_ptr<ZimbrelPageFlow3D> newFlow()
{
    auto flow = std::make_unique<ZimbrelPageFlow3D>(nullptr, presetModern);
    flow->resize(frameSize);
    return flow;
}
} // namespace

class TestZimbrelPageFlow3D : public QObject
{
    Q_OBJECT
private slots:
    void thumbnailsLoadNearestFirst_data();
    void thumbnailsLoadNearestFirst();
    void badPagesAreSkippedNotRetried();
    void pagesBeforeTheFirstShowAreKept();
    void newComicWhileDecodingDropsTheOldResult();
    void zeroPagesLeaveTheLoaderIdle();
    void outOfRangePagesAreIgnored();
    void thumbnailWidths();
    void destroyingWhileDecodingEndsTheThread();
};

void TestZimbrelPageFlow3D::thumbnailsLoadNearestFirst_data()
{
    QTest::addColumn<int>("centre");
    QTest::addColumn<int>("performance");
    QTest::addColumn<int>("window");
    QTest::addRow("centre at the first page") << 0 << 0 << 8;
    QTest::addRow("middle, medium") << 15 << 1 << 10;
    QTest::addRow("ultra high looks 14 ahead") << 20 << 3 << 14;
}

void TestZimbrelPageFlow3D::thumbnailsLoadNearestFirst()
{
    QFETCH(int, centre);
    QFETCH(int, performance);
    QFETCH(int, window);
    auto flow = newFlow();
    flow->setPerformance(Performance(performance));
    flow->show();
    QVERIFY(QTest::qWaitForWindowExposed(flow.get()));
    flow->setPageCount(40);
    QTRY_COMPARE(flow->slideCount(), 40);
    // The centre has to be in place before the first bytes arrive, because the loading order is
    // measured from it; an animated move would shift it along the way.
    flow->setCenterIndexWithoutAnimation(centre);
    LoadRecorder recorder(flow.get());
    for (int i = 0; i < 40; ++i)
        flow->setRawImage(i, pageBytes(QColor::fromHsv((i * 9) % 360, 200, 220)));
    const QList<int> expected = FlowScene::nearestFirst(centre, window, 40);
    // Waiting for idle as well means a slide loaded beyond the window would still enter the list
    // and fail the comparison.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.order.size() == expected.size() && idle(*flow), 30000);
    QCOMPARE(recorder.order, expected);
    // A written-out list for one row, so the result does not rest on nearestFirst() alone: centre
    // 0 with a window of 8 gives nine pages, as there are none to the left.
    if (centre == 0)
        QCOMPARE(recorder.order, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Thumbnails keep the page's shape: 120 x 180.
    QCOMPARE(flow->scene().slides[centre].height, 1.5f);
}

void TestZimbrelPageFlow3D::badPagesAreSkippedNotRetried()
{
    auto flow = newFlow();
    flow->show();
    QVERIFY(QTest::qWaitForWindowExposed(flow.get()));
    flow->setPageCount(6);
    QTRY_COMPARE(flow->slideCount(), 6);
    LoadRecorder recorder(flow.get());
    for (int i = 0; i < 6; ++i)
        flow->setRawImage(i, i == 1 ? QByteArray("not a picture at all") : pageBytes(Qt::blue));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.order.size() == 5, 30000);
    // The broken page drops out of the sequence without holding up the ones behind it.
    QCOMPARE(recorder.order, (QList<int>{0, 2, 3, 4, 5}));
    // Nothing is left to decode, so the flow comes to rest instead of decoding page 1 again.
    QTRY_VERIFY_WITH_TIMEOUT(idle(*flow), 20000);
    QVERIFY(flow->hasFailed(1));
    QVERIFY(!flow->scene().loaded[1]);

    // Good bytes for the page clear the mark and load it.
    flow->setRawImage(1, pageBytes(Qt::blue));
    QTRY_VERIFY_WITH_TIMEOUT(flow->scene().loaded[1], 10000);
}

void TestZimbrelPageFlow3D::pagesBeforeTheFirstShowAreKept()
{
    auto flow = newFlow();
    flow->setPageCount(3);
    for (int i = 0; i < 3; ++i)
        flow->setRawImage(i, pageBytes(Qt::green));
    // Three pages were announced, but no slide exists yet; count and bytes have to be kept until
    // the flow is shown.
    QCOMPARE(flow->slideCount(), 0);
    flow->show();
    QVERIFY(QTest::qWaitForWindowExposed(flow.get()));
    QTRY_COMPARE(flow->slideCount(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(flow->scene().loaded == (QList<bool>{true, true, true}), 20000);
}

void TestZimbrelPageFlow3D::newComicWhileDecodingDropsTheOldResult()
{
    auto flow = newFlow();
    flow->show();
    QVERIFY(QTest::qWaitForWindowExposed(flow.get()));
    flow->setPageCount(2);
    QTRY_COMPARE(flow->slideCount(), 2);
    flow->setRawImage(0, noisyPage());
    QTRY_VERIFY_WITH_TIMEOUT(flow->imageLoader()->isWorking(), 10000);

    // The next comic arrives while page 0 of the old one decodes.
    flow->setPageCount(1);
    QTRY_COMPARE(flow->slideCount(), 1);
    const QByteArray green = pageBytes(QColor(30, 200, 30), {120, 180});
    flow->setRawImage(0, green);
    // Idle is part of the condition so that the old page's decode is over too, and its result
    // would have had its chance to appear.
    QTRY_VERIFY_WITH_TIMEOUT(flow->scene().loaded.value(0) && idle(*flow), 20000);
    QCOMPARE(flow->scene().slides[0].height, 1.5f); // the new page's shape, not 3500 / 2500

    const QImage frame = flow->grabFramebuffer();
    // The picture is saved on request, when the variable names a directory; the check below runs
    // either way.
    const QString shots = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR");
    if (!shots.isEmpty() && QDir().mkpath(shots))
        frame.save(QDir(shots).filePath(QStringLiteral("new-comic.png")));
    // The centre card (modern preset: tilted camera) shows the new green page.
    const QRgb centre = frame.pixel(frameSize.width() / 2, frameSize.height() / 2);
    // The old page has at least 192 in red and at most 63 in green, so it would fail both limits.
    // They are loose because the card need not show the page's exact 30, 200, 30.
    QVERIFY2(qGreen(centre) > 120 && qRed(centre) < 100, qPrintable(QStringLiteral("%1 %2 %3").arg(qRed(centre)).arg(qGreen(centre)).arg(qBlue(centre))));
}

void TestZimbrelPageFlow3D::zeroPagesLeaveTheLoaderIdle()
{
    auto flow = newFlow();
    flow->show();
    QVERIFY(QTest::qWaitForWindowExposed(flow.get()));
    flow->setPageCount(0);
    flow->setRawImage(0, pageBytes(Qt::red));
    QTest::qWait(100);
    QCOMPARE(flow->slideCount(), 0);
    // Stricter than isWorking(): with no page to decode, the thread must not even be running.
    QVERIFY(!flow->imageLoader()->isRunning());
}

void TestZimbrelPageFlow3D::outOfRangePagesAreIgnored()
{
    auto flow = newFlow();
    flow->setPageCount(2);
    // One index on either side of the valid range, 0 and 1 for two pages.
    flow->setRawImage(-1, pageBytes(Qt::red));
    flow->setRawImage(2, pageBytes(Qt::red));
    flow->show();
    QVERIFY(QTest::qWaitForWindowExposed(flow.get()));
    QTRY_COMPARE(flow->slideCount(), 2);
    QTest::qWait(100);
    QCOMPARE(flow->scene().loaded, (QList<bool>{false, false}));
    QVERIFY(!flow->imageLoader()->isRunning());
}

void TestZimbrelPageFlow3D::thumbnailWidths()
{
    const QByteArray page = pageBytes(Qt::red, {600, 900}, "JPG");
    // Thumbnail width by performance level. The 600 x 900 page keeps its shape, so 128 becomes 128
    // x 192 and 196 becomes 196 x 294.
    const QList<int> widths{128, 196, 256, 320};
    for (int level = 0; level < 4; ++level) {
        const QImage thumb = ImageLoaderByteArray3D::decodeThumbnail(page, level);
        QCOMPARE(thumb.width(), widths[level]);
        QCOMPARE(thumb.height(), widths[level] * 3 / 2);
        QCOMPARE(thumb.format(), QImage::Format_RGBA8888);
    }
    // A level outside the table leaves the page at its full width.
    QCOMPARE(ImageLoaderByteArray3D::decodeThumbnail(page, 9).width(), 600);
    QVERIFY(ImageLoaderByteArray3D::decodeThumbnail(QByteArray("junk"), 1).isNull());
    // An eighth of the file may give a partial picture or none. Both meet the bound, since a null
    // image has width 0.
    QVERIFY(ImageLoaderByteArray3D::decodeThumbnail(page.left(page.size() / 8), 1).width() <= 196);
}

void TestZimbrelPageFlow3D::destroyingWhileDecodingEndsTheThread()
{
    auto flow = newFlow();
    flow->show();
    QVERIFY(QTest::qWaitForWindowExposed(flow.get()));
    flow->setPageCount(1);
    QTRY_COMPARE(flow->slideCount(), 1);
    bool finished = false;
    // finished is emitted on the loader's thread. A direct connection sets the flag there and
    // then; a queued one would need this thread's event loop, which does not run between reset()
    // and the check.
    connect(flow->imageLoader(), &QThread::finished, this, [&] { finished = true; }, Qt::DirectConnection);
    flow->setRawImage(0, noisyPage());
    QTRY_VERIFY_WITH_TIMEOUT(flow->imageLoader()->isWorking(), 10000);
    // Seeing the thread under this name first is what gives the count of 0 at the end its meaning.
    QCOMPARE(threadsNamed("PageThumbnails"), 1);
    // Destroying the flow during a decode must block until the thread has ended, so that the flag
    // is set and the thread gone once this returns.
    flow.reset();
    QVERIFY(finished);
    QCOMPARE(threadsNamed("PageThumbnails"), 0);
}

QTEST_MAIN(TestZimbrelPageFlow3D)
#include "tst_zimbrelpageflow3d.moc"
