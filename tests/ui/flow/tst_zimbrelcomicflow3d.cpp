/*
 * Runs the comic flow in real windows and checks loading, drawing and shutdown by reading its
 * scene state and the pixels of grabbed frames. A typical test writes plain coloured covers to a
 * temporary directory, shows a flow on them, waits until covers are loaded and the flow is idle,
 * then projects a point of the scene to a pixel and looks at its colour. Red marks the cover a
 * test follows and green the others, so a cover on the wrong card shows up as the wrong colour.
 * The wait matters because loading runs in a thread of its own.
 */
#include "flowtestsupport.h"
#include "imageloader3d.h"
#include "zimbrelcomicflow3d.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace flowtest;

namespace {
const QColor centreColour(220, 30, 30);
const QColor otherColour(30, 200, 30);
const QSize frameSize(1280, 400);

// Counts this process's threads by name through Linux's /proc. The kernel cuts thread names to 15
// characters, which leaves this 13 character name whole. A thread that ends between the listing
// and the open cannot be read and is not counted.
int loaderThreadsRunning()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "ImageLoader3D")
            ++count;
    }
    return count;
}

// An index past the end counts as not loaded, since a flow that has not built its slides yet has a
// shorter list. This lets the check be polled from the moment the window is up. Indexes must not
// be negative.
bool allLoaded(const ZimbrelComicFlow3D &flow, const QList<int> &indexes)
{
    for (int i : indexes) {
        if (i >= flow.scene().loaded.size() || !flow.scene().loaded[i])
            return false;
    }
    return true;
}

// Loaded covers alone do not mean a still picture, as the cards may be moving yet. Tests that
// compare pixels wait for this too, so that the projected points and the grabbed frame belong to
// the same resting position.
bool idle(const ZimbrelComicFlow3D &flow)
{
    return !flow.isAnimating() && !flow.imageLoader()->isBusy();
}
} // namespace

class TestZimbrelComicFlow3D : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void presetScreenshots_data();
    void presetScreenshots();
    void coversSurviveWindowChanges();
    void windowPicturesHoldTheFrame();
    void loadOrderAroundTheCentre();
    void failingCoverIsNotRetriedWhileTheCentreStays();
    void resultForAChangedSlideIsDropped();
    void pathsBeforeTheFirstShowBuildSlidesLater();
    void addKeepsEachPathWithItsSlide_data();
    void addKeepsEachPathWithItsSlide();
    void resortKeepsCardsWithTheirCovers();
    void ribbonsMarkLoadedCovers();
    void destroyingWhileBusyEndsTheThread();

private:
    // Returns null when the window never gets exposed, so callers check the result before using
    // it.
    std::unique_ptr<ZimbrelComicFlow3D> shownFlow(const QStringList &paths, int centre, const Preset &preset = presetClassic);
    QStringList makeRow(const QString &prefix, int count, int red);
    // Shared by all tests of the run, which is why each test gives its covers a prefix of its own.
    QTemporaryDir m_dir;
    QString m_shots;
};

// Qt Test runs this before the other tests and skips them all if it fails. Without the environment
// variable the screenshots go into the temporary directory and vanish with it at the end of the
// run.
void TestZimbrelComicFlow3D::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_shots = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR", m_dir.filePath(QStringLiteral("shots")));
    QVERIFY(QDir().mkpath(m_shots));
}

// Paints cover number red in the centre colour and the rest in the other one; -1 matches no index
// and leaves the whole row green. At 100 by 150 pixels a cover becomes a card 1.5 high.
QStringList TestZimbrelComicFlow3D::makeRow(const QString &prefix, int count, int red)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << makeCover(m_dir.path(), QStringLiteral("%1-%2.png").arg(prefix).arg(i), i == red ? centreColour : otherColour, {100, 150});
    return paths;
}

// Paths and centre are set before the window is shown, so the slides are built around the wanted
// centre from the start and no animation has to run out first.
std::unique_ptr<ZimbrelComicFlow3D> TestZimbrelComicFlow3D::shownFlow(const QStringList &paths, int centre, const Preset &preset)
{
    auto flow = std::make_unique<ZimbrelComicFlow3D>(nullptr, preset);
    flow->resize(frameSize);
    flow->setBackgroundColor(Qt::black);
    flow->setImagePaths(paths);
    flow->setCenterIndexWithoutAnimation(centre);
    flow->show();
    if (!QTest::qWaitForWindowExposed(flow.get()))
        return {};
    return flow;
}

void TestZimbrelComicFlow3D::presetScreenshots_data()
{
    QTest::addColumn<int>("flowType");
    // The row names double as the file names of the screenshots.
    QTest::addRow("classic") << 0;
    QTest::addRow("stripe") << 1;
    QTest::addRow("overlapped-stripe") << 2;
    QTest::addRow("modern") << 3;
    QTest::addRow("roulette") << 4;
}

void TestZimbrelComicFlow3D::presetScreenshots()
{
    QFETCH(int, flowType);
    // Nine covers with the red one at index 4 give the centre four green neighbours on either
    // side. The caption counts from one, hence 5/9 further down.
    const QStringList paths = makeRow(QStringLiteral("preset%1").arg(flowType), 9, 4);
    auto flow = shownFlow(paths, 4, presetForFlowType(flowType));
    QVERIFY(flow);
    QTRY_VERIFY_WITH_TIMEOUT(allLoaded(*flow, {2, 3, 4, 5, 6}) && idle(*flow), 20000);

    const QImage frame = flow->grabFramebuffer();
    QVERIFY(frame.save(QDir(m_shots).filePath(QStringLiteral("%1.png").arg(QTest::currentDataTag()))));
    QCOMPARE(frame.size(), frameSize);
    QCOMPARE(flow->captionText(), QStringLiteral("5/9"));

    const FlowScene &scene = flow->scene();
    // Cards stand with their bottom edge at y = -0.5, so with h = 1.5 the middle of the centre
    // card is at 0.75 - 0.5 = 0.25.
    const float h = scene.slides[4].height;
    QCOMPARE(h, 1.5f);
    // The centre cover stands in the middle, on y = -0.5.
    const QPoint middle = project(scene, frameSize, {0, h * 0.5f - 0.5f, 1});
    QVERIFY2(qAbs(middle.x() - frameSize.width() / 2) <= 1, qPrintable(QString::number(middle.x())));
    const QRgb centre = frame.pixel(middle);
    QVERIFY2(isReddish(centre, 180), qPrintable(describe(centre)));
    // Just under its bottom edge a dim mirror image of the same cover.
    const QPoint below = project(scene, frameSize, {0, -0.5f - 0.08f, 1});
    // The point is 0.08 under the card's edge, at y = -0.58. It has to lie inside the frame, or
    // there would be no pixel to read.
    QVERIFY(below.y() < frameSize.height());
    const QRgb reflection = frame.pixel(below);
    QVERIFY2(isReddish(reflection, 30) && qRed(reflection) < qRed(centre) / 2, qPrintable(describe(reflection)));
    // Further down the reflection fades into the background.
    const QPoint farBelow = project(scene, frameSize, {0, -0.5f - h * 0.95f, 1});
    // This point is at y = -0.5 - 1.425 = -1.925, which can fall below the frame depending on the
    // preset's view. The fading is checked only where it is visible.
    if (farBelow.y() < frameSize.height())
        QVERIFY2(qRed(frame.pixel(farBelow)) < qRed(reflection), qPrintable(describe(frame.pixel(farBelow))));
    // A neighbour shows its own (green) cover and the corners show the background.
    const SlidePosition right = scene.slides[5].current;
    // The position comes from the scene because each preset places its neighbours differently. Red
    // passes as well as green, so a preset whose centre cover hides this point does not fail.
    const QRgb neighbour = frame.pixel(project(scene, frameSize, {right.x, right.y + h * 0.5f - 0.5f, right.z}));
    QVERIFY2(isGreenish(neighbour, 40) || isReddish(neighbour, 180), qPrintable(describe(neighbour)));
    // The mask drops the alpha byte and leaves pure black.
    QCOMPARE(frame.pixel(2, 2) & 0xffffff, 0u);
}

void TestZimbrelComicFlow3D::coversSurviveWindowChanges()
{
    const QStringList paths = makeRow(QStringLiteral("context"), 5, 2);
    auto flow = shownFlow(paths, 2);
    QVERIFY(flow);
    QTRY_VERIFY_WITH_TIMEOUT(allLoaded(*flow, {0, 1, 2, 3, 4}) && idle(*flow), 20000);

    // Moved into another window, the flow keeps its own GL window, context and covers.
    auto other = std::make_unique<QWidget>();
    other->resize(frameSize);
    // While the flow is a child of the other widget, that widget would delete it, and the
    // unique_ptr would then delete it again. Locals are destroyed in reverse order, so this guard
    // takes the flow out first, even when a failed check returns early.
    const auto unparent = qScopeGuard([&] { flow->setParent(nullptr); });
    flow->setParent(other.get());
    // setParent hides a widget, so it has to be shown again.
    flow->show();
    // Compared at once rather than polled: a wait would also accept covers that had been dropped
    // and then loaded anew.
    QCOMPARE(flow->scene().loaded, (QList<bool>{true, true, true, true, true}));
    other->show();
    QVERIFY(QTest::qWaitForWindowExposed(other.get()));
    QWindow *gl = flow->renderWindow();
    QTRY_VERIFY(gl->isExposed());
    // So does it when the window around is made again.
    other->setWindowFlags(other->windowFlags() | Qt::WindowStaysOnTopHint);
    // Changing the flags of a window hides it, so it needs another show.
    other->show();
    QVERIFY(QTest::qWaitForWindowExposed(other.get()));
    QCOMPARE(flow->scene().loaded, (QList<bool>{true, true, true, true, true}));

    // Even its own native window made again keeps the context, which lives as long as the flow.
    gl->destroy();
    // destroy() frees only the platform's window and the QWindow object lives on, so gl stays
    // valid. Hiding and showing the flow brings a native window back for it.
    flow->hide();
    flow->show();
    QTRY_VERIFY(gl->isExposed());
    QCOMPARE(flow->scene().loaded, (QList<bool>{true, true, true, true, true}));
    QTRY_VERIFY_WITH_TIMEOUT(idle(*flow), 20000);

    const QImage frame = flow->grabFramebuffer();
    QVERIFY(frame.save(QDir(m_shots).filePath(QStringLiteral("after-window-changes.png"))));
    const FlowScene &scene = flow->scene();
    const QRgb centre = frame.pixel(project(scene, frame.size(), {0, scene.slides[2].height * 0.5f - 0.5f, 1}));
    QVERIFY2(isReddish(centre, 180), qPrintable(describe(centre)));
}

void TestZimbrelComicFlow3D::windowPicturesHoldTheFrame()
{
    const QStringList paths = makeRow(QStringLiteral("picture"), 5, 2);
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(20, 20, 200));
    window.setPalette(palette);
    // The flow sits at (50, 30) in a window 100 wider and 60 higher, which leaves a blue margin
    // all round. The point (20, 10) lies in that margin, and (3, 3) from the flow's corner lies on
    // its black background.
    window.resize(frameSize + QSize(100, 60));
    auto *flow = new ZimbrelComicFlow3D(&window, presetClassic);
    flow->setGeometry(QRect(QPoint(50, 30), frameSize));
    flow->setBackgroundColor(Qt::black);
    flow->setImagePaths(paths);
    flow->setCenterIndexWithoutAnimation(2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(allLoaded(*flow, {0, 1, 2, 3, 4}) && idle(*flow), 20000);
    const FlowScene &scene = flow->scene();
    // Projection gives a point within the flow; adding the flow's position makes it a point of the
    // window.
    const QPoint centre = flow->pos() + project(scene, frameSize, {0, scene.slides[2].height * 0.5f - 0.5f, 1});

    // A grab of the window around draws the flow's frame where the flow is.
    const QImage picture = window.grab().toImage();
    picture.save(QDir(m_shots).filePath(QStringLiteral("window-grab.png")));
    // On a scaled display the picture holds more pixels than the widget has units, so every point
    // is multiplied by this before reading.
    const qreal ratio = picture.devicePixelRatio();
    QVERIFY2(isReddish(picture.pixel(centre * ratio), 180), qPrintable(describe(picture.pixel(centre * ratio))));
    // 0x1414c8 is the palette's (20, 20, 200).
    QCOMPARE(picture.pixel(QPoint(20, 10) * ratio) & 0xffffff, 0x1414c8u);
    QCOMPARE(picture.pixel((flow->pos() + QPoint(3, 3)) * ratio) & 0xffffff, 0u);

    // On screen the GL window shows the same frame over the window's own raster paint.
    QImage screen;
    // The screen may lag behind the flow's state, so a new grab is taken on every try. The last
    // one stays in screen for the checks below, and the null test comes first because a null image
    // has no pixels to read.
    QTRY_VERIFY_WITH_TIMEOUT(!(screen = window.screen()->grabWindow(window.winId()).toImage()).isNull()
                                 && isReddish(screen.pixel(centre * ratio), 180),
                             10000);
    screen.save(QDir(m_shots).filePath(QStringLiteral("window-screen.png")));
    QCOMPARE(screen.pixel(QPoint(20, 10) * ratio) & 0xffffff, 0x1414c8u);
}

void TestZimbrelComicFlow3D::loadOrderAroundTheCentre()
{
    const QStringList paths = makeRow(QStringLiteral("order"), 100, -1);
    auto flow = std::make_unique<ZimbrelComicFlow3D>(nullptr, presetClassic);
    // With this setting the flow loads ten covers to each side of the centre, 21 in all.
    flow->setPerformance(medium);
    flow->resize(frameSize);
    flow->setImagePaths(paths);
    flow->setCenterIndexWithoutAnimation(50);

    QList<int> order;
    QList<bool> seen(100, false);
    // Notes each cover in the first frame after it is loaded. Two covers that became loaded
    // between the same two swaps would be noted by index, so the comparison below also relies on
    // covers arriving one per frame.
    connect(flow.get(), &ZimbrelFlow3D::frameSwapped, this, [&] {
        const QList<bool> &loaded = flow->scene().loaded;
        for (int i = 0; i < loaded.size(); ++i) {
            if (loaded[i] && !seen[i]) {
                seen[i] = true;
                order.append(i);
            }
        }
    });
    flow->show();
    QVERIFY(QTest::qWaitForWindowExposed(flow.get()));
    QTRY_VERIFY_WITH_TIMEOUT(order.size() == 21 && idle(*flow), 30000);
    // Nearest first, the right side before the left: 50, 51, 49 and so on up to 60, 40.
    QCOMPARE(order, FlowScene::nearestFirst(50, 10, 100));
    QCOMPARE(order.mid(0, 5), (QList<int>{50, 51, 49, 52, 48}));
    QCOMPARE(order.mid(19), (QList<int>{60, 40}));
    // Leaves time for a request beyond the window to show up. 39 and 61 are the first indexes
    // outside 40 to 60.
    QTest::qWait(200);
    QVERIFY(!flow->scene().loaded[39]);
    QVERIFY(!flow->scene().loaded[61]);

    // Moving on loads what came into the window, nearest first.
    order.clear();
    // The window becomes 41 to 61, so 61 is the only newcomer. The seen list is not cleared, which
    // keeps covers noted before from being counted again.
    flow->showSlide(51);
    QTRY_VERIFY_WITH_TIMEOUT(order.size() == 1 && idle(*flow), 30000);
    QCOMPARE(order, QList<int>{61});
}

void TestZimbrelComicFlow3D::failingCoverIsNotRetriedWhileTheCentreStays()
{
    QStringList paths = makeRow(QStringLiteral("failing"), 7, 3);
    {
        // The inner block closes the file, so the text is on disk before the flow is made and can
        // read it.
        QFile bad(paths[4]);
        QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("this is not a picture");
    }
    auto flow = shownFlow(paths, 3);
    QVERIFY(flow);
    // Index 4 is left out, as it can never load from this content.
    QTRY_VERIFY_WITH_TIMEOUT(allLoaded(*flow, {0, 1, 2, 3, 5, 6}), 20000);
    // With the bad one not asked for again, the flow comes to rest.
    QTRY_VERIFY_WITH_TIMEOUT(idle(*flow), 20000);
    QVERIFY(!flow->scene().loaded[4]);

    // Repaired on disk: still left alone while the centre stays...
    makeCover(m_dir.path(), QStringLiteral("failing-4.png"), otherColour, {100, 150});
    // A fresh frame and the wait give a repeated request time to show itself; the file is good
    // now, so such a request would succeed and set the flag.
    flow->render();
    QTest::qWait(300);
    QVERIFY(!flow->scene().loaded[4]);
    // ...and asked for once more after a move.
    flow->showSlide(4);
    // The path list never changed. Only the move of the centre from 3 to 4 makes the flow ask
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(flow->scene().loaded[4], 20000);
}

void TestZimbrelComicFlow3D::resultForAChangedSlideIsDropped()
{
    QStringList paths = makeRow(QStringLiteral("changed"), 3, -1);
    // Slide 0's cover comes through a pipe, so its decode waits until the test writes it.
    const QString pipe = m_dir.filePath(QStringLiteral("slow-cover.png"));
    // Creates the named pipe with the system's mkfifo tool.
    QVERIFY(QProcess::execute(QStringLiteral("mkfifo"), {pipe}) == 0);
    paths[0] = pipe;
    // Encoded into memory up front, so that only a plain write is left to do while the decoder is
    // waiting.
    QByteArray redCover;
    {
        QImage red(100, 150, QImage::Format_RGB32);
        red.fill(centreColour);
        QBuffer buffer(&redCover);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(red.save(&buffer, "PNG"));
    }
    auto flow = shownFlow(paths, 0);
    QVERIFY(flow);
    // A writer can join the pipe only once the loader holds its other end: that is the moment
    // the decode has begun (the loader may be busy with the request and not have taken it yet).
    int writerFd = -1;
    // Opening a pipe for writing without blocking fails as long as nobody reads it, so this can be
    // polled. Once joined, further calls keep the same descriptor.
    const auto joinPipe = [&pipe, &writerFd] {
        if (writerFd < 0)
            writerFd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        return writerFd >= 0;
    };
    // Should a check fail before the cover is written, the loader would wait on the pipe
    // for ever and the flow's end would wait on the loader: end the pipe first.
    const auto endPipe = qScopeGuard([&joinPipe, &writerFd] {
        // Joins first if that has not happened yet, since closing a writer is what gives the
        // waiting reader its end of file. The guard is declared after the flow and therefore runs
        // before the flow is destroyed.
        if (joinPipe())
            ::close(writerFd);
    });
    QTRY_VERIFY_WITH_TIMEOUT(joinPipe(), 10000);
    // Back to blocking mode, so that the write waits when the pipe is full instead of stopping
    // short.
    QVERIFY(::fcntl(writerFd, F_SETFL, ::fcntl(writerFd, F_GETFL) & ~O_NONBLOCK) == 0);

    // The slide goes while its (red) cover is being decoded.
    flow->remove(0);
    QCOMPARE(flow->imagePaths().size(), 2);
    // Raw bytes only: the decoder probes the pipe while holding the image plugins' lock, so an
    // encoder started here now would wait on that lock for ever.
    QVERIFY(::write(writerFd, redCover.constData(), size_t(redCover.size())) == redCover.size());
    ::close(writerFd);
    // Keeps the guard from closing the same descriptor a second time.
    writerFd = -1;
    QTRY_VERIFY_WITH_TIMEOUT(allLoaded(*flow, {0, 1}) && idle(*flow), 20000);
    const QImage frame = flow->grabFramebuffer();
    const FlowScene &scene = flow->scene();
    // Slide 0 is now the former slide 1, whose cover is green. Had the late result been applied by
    // index alone, this pixel would be red.
    const QRgb centre = frame.pixel(project(scene, frame.size(), {0, scene.slides[0].height * 0.5f - 0.5f, 1}));
    QVERIFY2(isGreenish(centre, 150), qPrintable(describe(centre)));
}

void TestZimbrelComicFlow3D::pathsBeforeTheFirstShowBuildSlidesLater()
{
    const QStringList paths = makeRow(QStringLiteral("later"), 4, 1);
    ZimbrelComicFlow3D flow(nullptr, presetClassic);
    // Listens before anything is set, so an early signal with the unclamped 9 would come first and
    // be caught by the last check.
    QSignalSpy centres(&flow, &ZimbrelFlow3D::centerIndexChanged);
    flow.resize(frameSize);
    flow.setImagePaths(paths);
    flow.setCenterIndexWithoutAnimation(9);
    // Paths given before the first show are only kept; slides exist once the window is up.
    QCOMPARE(flow.slideCount(), 0);
    flow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&flow));
    QTRY_COMPARE(flow.slideCount(), 4);
    // The wanted 9 is out of range for four slides and ends up at the last one, 3.
    QCOMPARE(flow.centerIndex(), 3);
    QVERIFY(!centres.isEmpty());
    QCOMPARE(centres.first().at(0).toInt(), 3);
}

// With three paths the valid positions are 0 to 3, where 3 appends. Anything outside is refused
// and must leave paths and slides as they were, whether or not the flow has been shown.
void TestZimbrelComicFlow3D::addKeepsEachPathWithItsSlide_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("added");
    QTest::addColumn<bool>("drawn"); // also check the cover the new slide shows
    QTest::addRow("first") << true << 0 << true << false;
    QTest::addRow("middle") << true << 2 << true << true;
    QTest::addRow("after the last") << true << 3 << true << false;
    QTest::addRow("negative") << true << -1 << false << false;
    QTest::addRow("far negative") << true << -40 << false << false;
    QTest::addRow("past the end") << true << 4 << false << false;
    QTest::addRow("middle, before the first show") << false << 2 << true << true;
    QTest::addRow("negative, before the first show") << false << -1 << false << false;
    QTest::addRow("past the end, before the first show") << false << 4 << false << false;
}

void TestZimbrelComicFlow3D::addKeepsEachPathWithItsSlide()
{
    QFETCH(bool, shown);
    QFETCH(int, index);
    QFETCH(bool, added);
    QFETCH(bool, drawn);
    const QStringList paths = makeRow(QStringLiteral("add"), 3, -1);
    const QString extra = makeCover(m_dir.path(), QStringLiteral("add-extra.png"), centreColour, {100, 150});
    ZimbrelComicFlow3D flow(nullptr, presetClassic);
    flow.resize(frameSize);
    flow.setImagePaths(paths);
    flow.setCenterIndexWithoutAnimation(1);
    if (shown) {
        flow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&flow));
        QTRY_COMPARE(flow.slideCount(), 3);
    }

    flow.add(extra, index);
    QStringList expected = paths;
    if (added)
        expected.insert(index, extra);
    // The path list must be right at once, even before any slide has been built.
    QCOMPARE(flow.imagePaths(), expected);
    if (!shown) {
        flow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&flow));
    }
    QTRY_COMPARE(flow.slideCount(), int(expected.size()));
    // Slides behind the new one move up by one and need their numbers moved along: after an insert
    // at 2, the former slide 2 has to say 3.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(flow.scene().slides[i].index, i);
    if (!drawn)
        return;
    // The new slide shows its own path's (red) cover.
    flow.setCenterIndexWithoutAnimation(index);
    // The new slide has been made the centre, which puts it where the projection below looks.
    QTRY_VERIFY_WITH_TIMEOUT(allLoaded(flow, {index}) && idle(flow), 20000);
    const QImage frame = flow.grabFramebuffer();
    const FlowScene &scene = flow.scene();
    const QRgb pixel = frame.pixel(project(scene, frame.size(), {0, scene.slides[index].height * 0.5f - 0.5f, 1}));
    QVERIFY2(isReddish(pixel, 180), qPrintable(describe(pixel)));
}

void TestZimbrelComicFlow3D::resortKeepsCardsWithTheirCovers()
{
    // The red cover starts at 3 while the centre is 1, so the centre is green until the covers are
    // sorted anew.
    const QStringList paths = makeRow(QStringLiteral("resort"), 5, 3);
    auto flow = shownFlow(paths, 1);
    QVERIFY(flow);
    QTRY_VERIFY_WITH_TIMEOUT(allLoaded(*flow, {0, 1, 2, 3, 4}) && idle(*flow), 20000);
    QSignalSpy centres(flow.get(), &ZimbrelFlow3D::centerIndexChanged);
    // Reverses the row, which brings the red cover from 3 to 1. A reversal is its own inverse, so
    // the result is the same whether the list is read as old or as new positions.
    flow->resortCovers({4, 3, 2, 1, 0});
    QCOMPARE(flow->centerIndex(), 1);
    QCOMPARE(flow->imagePaths().at(1), paths.at(3));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(flow->scene().slides[i].index, i);
    // The centre is still number 1, although another comic stands there now, so no change is
    // announced.
    QVERIFY(centres.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(idle(*flow), 20000);
    const QImage frame = flow->grabFramebuffer();
    const FlowScene &scene = flow->scene();
    const QRgb centre = frame.pixel(project(scene, frame.size(), {0, scene.slides[1].height * 0.5f - 0.5f, 1}));
    QVERIFY2(isReddish(centre, 180), qPrintable(describe(centre)));
}

void TestZimbrelComicFlow3D::ribbonsMarkLoadedCovers()
{
    const QStringList paths = makeRow(QStringLiteral("ribbon"), 3, -1);
    auto flow = shownFlow(paths, 1);
    QVERIFY(flow);
    QImage read(30, 40, QImage::Format_RGB32);
    read.fill(QColor(20, 20, 230));
    QImage reading(30, 40, QImage::Format_RGB32);
    reading.fill(QColor(230, 230, 20));
    flow->setRibbonImages(read, reading);
    // One mark for each slide in order. The centre slide is the opened one and must carry the
    // yellow reading ribbon; blue would mean that the two images were mixed up.
    flow->setMarks({Zimbrel::Read, Zimbrel::Opened, Zimbrel::Unread});
    QTRY_VERIFY_WITH_TIMEOUT(allLoaded(*flow, {0, 1, 2}) && idle(*flow), 20000);

    const FlowScene &scene = flow->scene();
    const float h = scene.slides[1].height;
    // The ribbon sits near the card's top right corner, just in front of it.
    const QVector3D ribbonCentre(0.375f, h - 0.588f, 1.001f);
    // With h = 1.5 the point is at y = 0.912, just under the card's top edge at 1.0. The z of
    // 1.001 puts it slightly before the card's 1.
    QImage frame = flow->grabFramebuffer();
    frame.save(QDir(m_shots).filePath(QStringLiteral("ribbons.png")));
    QRgb ribbon = frame.pixel(project(scene, frame.size(), ribbonCentre));
    QVERIFY2(qRed(ribbon) > 180 && qGreen(ribbon) > 180 && qBlue(ribbon) < 80, qPrintable(describe(ribbon)));

    // Hidden marks, then no ribbon images: the cover shows through again.
    flow->setShowMarks(false);
    frame = flow->grabFramebuffer();
    ribbon = frame.pixel(project(scene, frame.size(), ribbonCentre));
    QVERIFY2(isGreenish(ribbon, 150), qPrintable(describe(ribbon)));
    flow->setShowMarks(true);
    // Marks are switched on again first, so only the null images can be what removes the ribbon
    // now.
    flow->setRibbonImages(QImage(), QImage());
    frame = flow->grabFramebuffer();
    ribbon = frame.pixel(project(scene, frame.size(), ribbonCentre));
    QVERIFY2(isGreenish(ribbon, 150), qPrintable(describe(ribbon)));
}

void TestZimbrelComicFlow3D::destroyingWhileBusyEndsTheThread()
{
    // A large noisy picture keeps the loader decoding for a while.
    QImage big(2500, 3500, QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run. Random pixels hardly compress, which keeps
    // the file large, and the or sets the alpha byte that an opaque RGB32 pixel should have.
    QRandomGenerator random(7);
    for (int y = 0; y < big.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x)
            line[x] = random.generate() | 0xff000000;
    }
    const QString bigPath = m_dir.filePath(QStringLiteral("big.png"));
    QVERIFY(big.save(bigPath, "PNG", 100));

    // Loaders of earlier flows in this process may still be winding down.
    QTRY_COMPARE(loaderThreadsRunning(), 0);
    // The covers arrive only once the window is up, so the decode cannot be over
    // before the test looks for it.
    auto flow = shownFlow({}, 0);
    QVERIFY(flow);
    bool finished = false;
    // The signal is sent from the loader's thread. A queued connection would need the event loop,
    // which does not run between the reset and the check; a direct one sets the flag in that
    // thread right away.
    connect(flow->imageLoader(), &QThread::finished, this, [&] { finished = true; }, Qt::DirectConnection);
    // The same file four times leaves more work waiting behind the first decode.
    flow->setImagePaths({bigPath, bigPath, bigPath, bigPath});
    QTRY_VERIFY_WITH_TIMEOUT(flow->imageLoader()->isBusy(), 10000);
    // Shows that the count does find the thread by its name, so that the zero at the end means
    // something.
    QVERIFY(loaderThreadsRunning() >= 1);
    // Destroys the flow in the middle of its work. Its destructor has to wait for the loader, as
    // both checks below run straight after it without polling.
    flow.reset();
    QVERIFY(finished);
    QCOMPARE(loaderThreadsRunning(), 0);
}

// These tests use widgets and windows, so they need a full QApplication and a platform that can
// show them.
QTEST_MAIN(TestZimbrelComicFlow3D)
#include "tst_zimbrelcomicflow3d.moc"
