/*
 * Checks a slide-flow widget that draws with OpenGL, from its setters and settings up to the
 * pixels that reach the screen. Most tests get a shown 800 by 400 widget from a shared helper, act
 * on it through Qt Test, then read the centre index, the signals or a grabbed frame. Slides are
 * built by the first frame and not by populate(), so a test has to wait for the slide count before
 * it relies on slides. The index changes as soon as input is handled, while the cards move over
 * later frames, so pixel, caption and timer checks retry or wait. The shader test needs no flow at
 * all: it compiles the sources in an offscreen context of its own.
 */
#include "flowsettings.h"
#include "xscreen.h"
#include "zimbrelflow3d.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSettings>
#include <QTemporaryDir>

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include "flowtestsupport.h"

#include <QWheelEvent>
#include <QWindow>

#include <functional>
#include <memory>
#include <utility>

namespace {
// The base drawing and input with placeholder slides only.
class PlainFlow : public ZimbrelFlow3D
{
public:
    // Starts from a known preset, which matters to tests that compare fields a later call must
    // leave alone.
    explicit PlainFlow(const Preset &preset = presetClassic)
        : ZimbrelFlow3D(nullptr, preset)
    {
    }
    void updateImageData() override
    {
        // The count goes up before the hook runs, and std::exchange empties the hook before
        // calling it. A frame requested from inside the hook therefore finds nothing to run a
        // second time.
        ++imageRequests;
        if (onImageData)
            std::exchange(onImageData, {})();
    }
    using ZimbrelFlow3D::attachImage;
    // Lets a test see that the flow asked for pictures even though none were supplied.
    int imageRequests = 0;
    // Run once, inside the next frame that asks for pictures.
    std::function<void()> onImageData;
};

// Returns null when the window is not exposed or the slides do not appear in time, so callers must
// check the pointer before use. The fixed size is what gives the click positions in the tests
// their meaning: x 400, y 200 is the middle.
std::unique_ptr<PlainFlow> shownFlow(int count, int centre)
{
    auto flow = std::make_unique<PlainFlow>();
    flow->resize(800, 400);
    flow->populate(count);
    flow->setCenterIndexWithoutAnimation(centre);
    flow->show();
    if (!QTest::qWaitForWindowExposed(flow.get()))
        return {};
    // Exposure alone is not enough, because the slides come with the first frame. Input sent
    // earlier would reach a flow with no slides.
    if (!QTest::qWaitFor([&] { return flow->slideCount() == count; }))
        return {};
    return flow;
}

// Sends the event directly and returns once it is handled, so the index can be compared on the
// next line. The target may be the widget or its native window. An angle of 120 is one notch of a
// common wheel.
void sendWheel(QObject *target, QPoint angle)
{
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

// Pixels of the frame's top left corner (where the caption sits) within 40 of `colour`.
int captionPixels(const QImage &frame, const QColor &colour)
{
    // The frame is in device pixels while the corner is in logical ones. At a ratio of 2, logical
    // x 100 is read at pixel column 200.
    const qreal ratio = frame.devicePixelRatio();
    const QRect corner = QRect(0, 0, 220, 80).intersected(QRect(QPoint(0, 0), frame.deviceIndependentSize().toSize()));
    int count = 0;
    for (int y = int(corner.top() * ratio); y < int(corner.bottom() * ratio); ++y) {
        for (int x = int(corner.left() * ratio); x < int(corner.right() * ratio); ++x) {
            const QColor pixel = frame.pixelColor(x, y);
            // The three channel differences are added, so 40 is the budget for the whole colour
            // and not for each channel. Edge pixels blended far from the text colour are left out.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) + std::abs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// A parent that takes focus from clicks and keeps the keys and menus the flow leaves.
struct FocusParent : QWidget {
    // StrongFocus includes focus by click. CustomContextMenu makes the widget emit
    // customContextMenuRequested, which a signal spy can record, in place of calling
    // contextMenuEvent().
    FocusParent()
    {
        setFocusPolicy(Qt::StrongFocus);
        setContextMenuPolicy(Qt::CustomContextMenu);
    }
    // The base class is not called, so the event stays accepted and the key stops here.
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
    QList<int> keys;
};
} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table of rows for
// the slot it is named after. The tests share no members, so each can run alone.
class TestZimbrelFlow3D : public QObject
{
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void upIsTakenOtherKeysPassOn();
    void pictureWaitingForUploadStaysWithItsSlide();
    void wheelTurns();
    void clicksBesideTheCentreMove_data();
    void clicksBesideTheCentreMove();
    void doubleClickOnTheCentreSelects();
    void setterConversions();
    void performanceRebuildsTheSlides();
    void captionFollowsTheCentre();
    void moveBeforeTheFirstFrameIsKept();
    void inputThroughTheNativeWindow();
    void timerStopsWhenNothingMoves();
    void shadersBuildForBothGLKinds_data();
    void shadersBuildForBothGLKinds();
    void settingsConfigureTheFlow_data();
    void settingsConfigureTheFlow();
    void pictureFollowsMovingParents_data();
    void pictureFollowsMovingParents();
};

// Inside a scroll area the flow draws in a native window whose ancestors have none, as the
// reader's go-to flow does; when a parent moves the flow, its cards must be drawn where the
// flow now is. Read from the X screen: a grab would draw the widget wherever it is.
void TestZimbrelFlow3D::pictureFollowsMovingParents_data()
{
    // The two flags choose when the flow enters the window and whether the move happens while its
    // parent is hidden. The three rows use three of the four combinations.
    QTest::addColumn<bool>("joinsWhenShown");
    QTest::addColumn<bool>("movedWhileHidden");
    QTest::addRow("moved while shown") << false << false;
    QTest::addRow("moved while hidden, then shown") << false << true;
    QTest::addRow("laid out at the first show, then moved") << true << false;
}

void TestZimbrelFlow3D::pictureFollowsMovingParents()
{
    QFETCH(bool, joinsWhenShown);
    QFETCH(bool, movedWhileHidden);
    QVERIFY(TestSupport::haveProgram(QStringLiteral("import")));
    QScrollArea area;
    area.setGeometry(0, 0, 1000, 800);
    // A child of the area itself, over its viewport, as the reader's overlays are.
    auto *holder = new QWidget(&area);
    // The holder first covers rows 480 to 779 of the area and is later moved to rows 60 to 359.
    // The two places do not overlap, so cards left behind at the old one cannot be counted at the
    // new one.
    holder->setGeometry(50, 480, 600, 300);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *flow = new PlainFlow;
    flow->setBackgroundColor(Qt::magenta);
    flow->populate(5);
    flow->setCenterIndexWithoutAnimation(2);
    // Created before anything is shown, so the first swapped frame cannot be missed.
    QSignalSpy frames(flow, &ZimbrelFlow3D::frameSwapped);
    if (!joinsWhenShown)
        layout->addWidget(flow);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    if (joinsWhenShown) {
        // The window is already up at this point, so the flow gets its native window inside a
        // visible parent instead of together with it.
        layout->addWidget(flow);
        flow->show();
    }
    // One frame has to be drawn at the old position before the move; otherwise the flow would
    // simply start out in the right place.
    QVERIFY(frames.wait(60000));

    if (movedWhileHidden)
        holder->hide();
    holder->move(300, 60);
    if (movedWhileHidden)
        holder->show();
    // The placeholder cards are grey; the widget under the GL window paints the background only.
    const QRect target = QRect(holder->mapToGlobal(QPoint(0, 0)), holder->size()).adjusted(10, 10, -10, -10);
    // Lives outside the lambda so that the failure message can give the last count.
    int background = 0;
    const auto cardsThere = [&](const QImage &screen) {
        background = TestSupport::pixelsOf(screen, target, QColor(Qt::magenta), 40);
        const int area = target.width() * target.height();
        // Both halves are needed. Of 162400 pixels, more than 40600 must show the background and
        // more than 16240 something else. Bare background would mean the cards are elsewhere, and
        // no background would mean another picture fills the place.
        return background > area / 4 && area - background > area / 10;
    };
    QImage screen;
    // The guard also runs when a failed check returns early, so the last screen is kept either
    // way. It holds the image by reference and must be declared after it, so that it runs before
    // the image is destroyed.
    const auto keep = qScopeGuard([&] {
        TestSupport::keepScreenshot(screen, QStringLiteral("follows-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
    });
    QVERIFY2(TestSupport::waitForScreen(cardsThere, 60000, &screen),
             qPrintable(QStringLiteral("%1 of %2 pixels show the background").arg(background).arg(target.width() * target.height())));
}

void TestZimbrelFlow3D::keys_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("centre");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("emitted");
    // The column holds plain ints, so the modifiers are turned into ints here and back into flags
    // in the test.
    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    QTest::addRow("right") << 5 << 2 << false << int(Qt::Key_Right) << none << 3 << true;
    QTest::addRow("left") << 5 << 2 << false << int(Qt::Key_Left) << none << 1 << true;
    // At either end a key has nowhere to go, and then no signal may be sent either.
    QTest::addRow("left at the start") << 5 << 0 << false << int(Qt::Key_Left) << none << 0 << false;
    QTest::addRow("right at the end") << 5 << 4 << false << int(Qt::Key_Right) << none << 4 << false;
    QTest::addRow("one slide") << 1 << 0 << false << int(Qt::Key_Right) << none << 0 << false;
    // Only the direction flag differs from the plain left row, and the same key now goes from 2 to
    // 3 instead of 1.
    QTest::addRow("right to left: left goes on") << 5 << 2 << true << int(Qt::Key_Left) << none << 3 << true;
    // A jump is ten slides but is held at the last one: 0 + 10 becomes 4 with five slides.
    QTest::addRow("ctrl+right jumps to the end") << 5 << 0 << false << int(Qt::Key_Right) << ctrl << 4 << true;
    QTest::addRow("ctrl+right jumps ten") << 40 << 5 << false << int(Qt::Key_Right) << ctrl << 15 << true;
    // 5 - 10 would be -5 and is held at 0. The index still changes, so the signal is expected,
    // unlike in the next row, which starts at 0.
    QTest::addRow("ctrl+left stops at zero") << 40 << 5 << false << int(Qt::Key_Left) << ctrl << 0 << true;
    QTest::addRow("ctrl+left at zero") << 40 << 0 << false << int(Qt::Key_Left) << ctrl << 0 << false;
    // Ctrl with another modifier counts as a plain arrow, giving 5 + 1 = 6 and not 15.
    QTest::addRow("ctrl+shift is no jump") << 40 << 5 << false << int(Qt::Key_Right) << int(Qt::ControlModifier | Qt::ShiftModifier) << 6 << true;
}

void TestZimbrelFlow3D::keys()
{
    QFETCH(int, count);
    QFETCH(int, centre);
    QFETCH(bool, rightToLeft);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto flow = shownFlow(count, centre);
    QVERIFY(flow);
    flow->setFlowRightToLeft(rightToLeft);
    // Created after the setup, so signals from filling and centring the flow are not counted.
    QSignalSpy centres(flow.get(), &ZimbrelFlow3D::centerIndexChanged);
    QTest::keyClick(flow.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTEST(flow->centerIndex(), "expected");
    QFETCH(bool, emitted);
    // A jump over ten slides must be reported once, not once for each slide passed.
    QCOMPARE(centres.size(), emitted ? 1 : 0);
    if (emitted)
        QCOMPARE(centres.first().at(0).toInt(), flow->centerIndex());
}

void TestZimbrelFlow3D::pictureWaitingForUploadStaysWithItsSlide()
{
    // Three slides with the middle one centred: removing the first shifts the centre from 1 to 0,
    // though the same slide stays in the middle.
    auto flow = shownFlow(3, 1);
    QVERIFY(flow);
    QImage red(100, 150, QImage::Format_RGBA8888);
    red.fill(QColor(230, 20, 20));
    QImage green(100, 150, QImage::Format_RGBA8888);
    green.fill(QColor(20, 230, 20));
    bool ran = false;
    // Two covers arrive, and the first slide's row is removed before the frame uploads them.
    flow->onImageData = [&] {
        // The green picture is queued for row 1, which becomes row 0 after the removal. A queue
        // that kept bare row numbers would put the red picture on the remaining centre slide.
        flow->attachImage(0, red);
        flow->attachImage(1, green);
        flow->remove(0);
        ran = true;
    };
    flow->setCenterIndexWithoutAnimation(1);
    // The hook runs inside a later frame, so nothing below holds until the flag is set.
    QTRY_VERIFY(ran);
    QCOMPARE(flow->slideCount(), 2);
    QCOMPARE(flow->centerIndex(), 0);
    const QImage frame = flow->grabFramebuffer();
    const FlowScene &scene = flow->scene();
    // The sample point is worked out from the scene, so it follows the slide's height: a height of
    // 1 gives y 0, and 1.5 gives 0.25.
    const QRgb centre = frame.pixel(flowtest::project(scene, frame.size(), {0, scene.slides[0].height * 0.5f - 0.5f, 1}));
    QVERIFY2(flowtest::isGreenish(centre, 150), qPrintable(flowtest::describe(centre)));
}

void TestZimbrelFlow3D::upIsTakenOtherKeysPassOn()
{
    auto flow = shownFlow(3, 1);
    QVERIFY(flow);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // A new key event starts out accepted. Clearing that first means the check below passes only
    // if the flow accepts the key itself.
    up.ignore();
    QCoreApplication::sendEvent(flow.get(), &up);
    QVERIFY(up.isAccepted());
    // Left accepted on purpose, the opposite of the case above: it must come back ignored, which
    // is how Qt lets a key go on to a parent.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(flow.get(), &other);
    QVERIFY(!other.isAccepted());
    QCOMPARE(flow->centerIndex(), 1);
}

void TestZimbrelFlow3D::wheelTurns()
{
    auto flow = shownFlow(5, 2);
    QVERIFY(flow);
    QSignalSpy centres(flow.get(), &ZimbrelFlow3D::centerIndexChanged);
    QTest::qWait(20); // past the 16 ms after the last turn (construction)
    sendWheel(flow.get(), {0, -120});
    QCOMPARE(flow->centerIndex(), 3);
    // The second turn has to clear the same 16 ms gap; without the pause it could be dropped and
    // the index would stay at 3.
    QTest::qWait(20);
    sendWheel(flow.get(), {0, 120});
    QCOMPARE(flow->centerIndex(), 2);
    QCOMPARE(centres.size(), 2);
}

void TestZimbrelFlow3D::clicksBesideTheCentreMove_data()
{
    // The flow is 800 wide with its centre card around x 400. The positions 240 and 560 lie 160 to
    // either side, beside the card, while 420 is still on it.
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<int>("expected");
    QTest::addRow("right of the card") << 560 << false << 3;
    QTest::addRow("left of the card") << 240 << false << 1;
    QTest::addRow("on the card") << 420 << false << 2;
    // The click is at the same spot as in the first row, but the order of the slides is mirrored,
    // so the slide on the right is 1.
    QTest::addRow("right, right to left") << 560 << true << 1;
}

void TestZimbrelFlow3D::clicksBesideTheCentreMove()
{
    QFETCH(int, x);
    QFETCH(bool, rightToLeft);
    auto flow = shownFlow(5, 2);
    QVERIFY(flow);
    flow->setFlowRightToLeft(rightToLeft);
    QTest::mouseClick(flow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 200));
    QTEST(flow->centerIndex(), "expected");
    // Lands where a left click would turn the flow. The index must stay as the first click left
    // it, so only the left button turns.
    QTest::mouseClick(flow.get(), Qt::RightButton, Qt::NoModifier, QPoint(560, 200));
    QTEST(flow->centerIndex(), "expected");
}

void TestZimbrelFlow3D::doubleClickOnTheCentreSelects()
{
    auto flow = shownFlow(5, 2);
    QVERIFY(flow);
    QSignalSpy selected(flow.get(), &ZimbrelFlow3D::selected);
    // The middle of the widget, on the centre card, so the signal must carry index 2.
    QTest::mouseDClick(flow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().at(0).toUInt(), 2u);
}

void TestZimbrelFlow3D::setterConversions()
{
    // Never shown: the setters write straight into the scene's preset, so no frame is needed to
    // read the results.
    PlainFlow flow;
    flow.setRotation(40);
    flow.setX_Distance(18);
    flow.setCenter_Distance(110);
    flow.setCF_Y(-20);
    flow.setCF_Z(-9);
    flow.setZ_Distance(7);
    flow.setY_Distance(-3);
    flow.setZoom(25);
    // A reference to the live preset. Rotation is stored with its sign flipped and the distances
    // as hundredths, so 18 becomes 0.18, while the Z position and the zoom keep their numbers.
    const Preset &p = flow.scene().preset;
    QCOMPARE(p.rotation, -40.f);
    QCOMPARE(p.xDistance, float(18 / 100.0));
    QCOMPARE(p.centerDistance, float(110 / 100.0));
    QCOMPARE(p.cfY, float(-20 / 100.0));
    QCOMPARE(p.cfZ, -9.f);
    QCOMPARE(p.zDistance, float(7 / 100.0));
    QCOMPARE(p.yDistance, float(-3 / 100.0));
    QCOMPARE(p.zoom, 25.f);
    // setPreset replaces all of it, the running step included; the rest step stays.
    const float rest = flow.scene().restStep;
    Preset fast = presetStripe;
    fast.animationStep = 0.5f;
    flow.setPreset(fast);
    QCOMPARE(flow.scene().preset.values(), fast.values());
    QCOMPARE(flow.scene().restStep, rest);
}

void TestZimbrelFlow3D::performanceRebuildsTheSlides()
{
    auto flow = shownFlow(6, 3);
    QVERIFY(flow);
    QSignalSpy centres(flow.get(), &ZimbrelFlow3D::centerIndexChanged);
    flow->setPerformance(high);
    // The level is read back as a number, and 2 is the one that belongs to high.
    QCOMPARE(flow->performanceLevel(), 2);
    QCOMPARE(flow->slideCount(), 6);
    // The rebuild keeps the six slides but puts the centre back from 3 to 0, and reports that
    // once.
    QCOMPARE(flow->centerIndex(), 0);
    QCOMPARE(centres.size(), 1);
    // Setting the level already in force must change nothing; a second rebuild could report the
    // centre again.
    flow->setPerformance(high);
    QCOMPARE(centres.size(), 1);
}

void TestZimbrelFlow3D::captionFollowsTheCentre()
{
    auto flow = shownFlow(12, 4);
    QVERIFY(flow);
    // The caption counts from one, so index 4 of twelve reads 5/12.
    QTRY_COMPARE(flow->captionText(), QStringLiteral("5/12"));
    flow->showNext();
    QTRY_COMPARE(flow->captionText(), QStringLiteral("6/12"));
    // Drawn in the text colour over the frame, and drawn again when the colour changes.
    const QColor first(20, 235, 40);
    const QColor second(235, 30, 220);
    // Black is far from both text colours, 295 and 485 by the summed difference, so the background
    // never counts as text.
    flow->setBackgroundColor(Qt::black);
    flow->setTextColor(first);
    QTRY_VERIFY(captionPixels(flow->grabFramebuffer(), first) > 10);
    // The two colours differ by 215 + 205 + 180 = 600, so no pixel can be within 40 of both.
    QCOMPARE(captionPixels(flow->grabFramebuffer(), second), 0);
    flow->setTextColor(second);
    // Grabbed once and without a retry: the first frame after the change must already have the new
    // colour and nothing of the old one. Both checks read this same frame.
    const QImage frame = flow->grabFramebuffer();
    QVERIFY(captionPixels(frame, second) > 10);
    QCOMPARE(captionPixels(frame, first), 0);
}

void TestZimbrelFlow3D::moveBeforeTheFirstFrameIsKept()
{
    // As the reader's page view does: the flow shown, then sent to the open page at once,
    // before its first frame has built the slides.
    PlainFlow flow;
    flow.resize(800, 400);
    flow.populate(10);
    flow.show();
    flow.showSlide(6);
    // Proves that the move really came before the slides. If they were built earlier, the test
    // would no longer cover this case.
    QCOMPARE(flow.slideCount(), 0);
    QVERIFY(QTest::qWaitForWindowExposed(&flow));
    QTRY_COMPARE(flow.slideCount(), 10);
    // The index asked for while the flow was empty has to hold once the slides exist, and not fall
    // back to 0.
    QCOMPARE(flow.centerIndex(), 6);
    QTRY_COMPARE(flow.captionText(), QStringLiteral("7/10"));
}

void TestZimbrelFlow3D::inputThroughTheNativeWindow()
{
    // As in the library's classic view: the flow inside a parent that takes the focus.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit;
    auto *parent = new FocusParent;
    auto *flow = new PlainFlow;
    auto *inner = new QVBoxLayout(parent);
    inner->setContentsMargins(0, 0, 0, 0);
    // The layouts hand the widgets to their parents, so the window on the stack deletes all of
    // them at the end.
    inner->addWidget(flow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit);
    layout->addWidget(parent);
    flow->populate(5);
    flow->setCenterIndexWithoutAnimation(2);
    // With margins and spacing at zero, adding the line edit's height leaves exactly 800 by 400
    // for the flow. The click positions below depend on that.
    window.resize(800, 400 + edit->sizeHint().height());
    edit->setFocus();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(flow->slideCount(), 5);
    // The events below go to this native window and not to the widget, so they take the path that
    // real input takes.
    QWindow *gl = flow->renderWindow();
    QVERIFY(gl != nullptr);
    QTRY_VERIFY(gl->isExposed());
    QCOMPARE(flow->size(), QSize(800, 400));
    // Equal sizes mean that a point in the window is the same point in the widget.
    QCOMPARE(gl->size(), flow->size());
    QCOMPARE(window.focusWidget(), edit);

    // A click beside the centre card turns the flow and gives the focus to the parent, as a
    // click on a widget does; the GL window never takes the focus itself.
    QSignalSpy centres(flow, &ZimbrelFlow3D::centerIndexChanged);
    QTest::mouseClick(gl, Qt::LeftButton, Qt::NoModifier, QPoint(560, 200));
    QCOMPARE(flow->centerIndex(), 3);
    QCOMPARE(window.focusWidget(), parent);
    QVERIFY(QGuiApplication::focusWindow() != gl);
    QVERIFY(gl->flags() & Qt::WindowDoesNotAcceptFocus);

    // Keys the flow takes turn it; the others go on to the parent.
    QTest::keyClick(gl, Qt::Key_Left);
    QCOMPARE(flow->centerIndex(), 2);
    QTest::keyClick(gl, Qt::Key_A);
    // Only A may be in the list. The Left key before it turned the flow and must not reach the
    // parent as well.
    QCOMPARE(parent->keys, QList<int>{Qt::Key_A});

    // The wheel turns it; a double click on the centre card selects it.
    sendWheel(gl, {0, -120});
    QCOMPARE(flow->centerIndex(), 3);
    // The wheel has just moved the centre to 3. That card must have come to rest in the middle
    // before it is double clicked.
    QTRY_VERIFY_WITH_TIMEOUT(!flow->isAnimating(), 10000);
    QSignalSpy selected(flow, &ZimbrelFlow3D::selected);
    QTest::mouseDClick(gl, Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().at(0).toUInt(), 3u);

    // A right press asks the parent for its menu, where the press was.
    QSignalSpy menus(parent, &QWidget::customContextMenuRequested);
    QTest::mouseClick(gl, Qt::RightButton, Qt::NoModifier, QPoint(120, 150));
    QCOMPARE(menus.size(), 1);
    // The signal gives the position in the parent's coordinates, so the press is mapped from the
    // flow before the comparison.
    QCOMPARE(menus.first().at(0).toPoint(), flow->mapTo(parent, QPoint(120, 150)));
    QCOMPARE(flow->centerIndex(), 3);
    // Three changes in all: the click from 2 to 3, the Left key back to 2 and the wheel to 3
    // again. The A key, the double click and the right press add none.
    QCOMPARE(centres.size(), 3);
}

void TestZimbrelFlow3D::timerStopsWhenNothingMoves()
{
    auto flow = shownFlow(4, 0);
    QVERIFY(flow);
    QTRY_VERIFY(!flow->isAnimating());
    QVERIFY(flow->imageRequests > 0); // the settled centre asks for images
    flow->showNext();
    // Checked with no wait: the timer must run again as soon as a move is asked for.
    QVERIFY(flow->isAnimating());
    QTRY_VERIFY_WITH_TIMEOUT(!flow->isAnimating(), 10000);
    flow->markSlide(1, Zimbrel::Read);
    // A mark changes only how a slide looks, yet the stopped timer has to start again or the new
    // mark would not be drawn.
    QVERIFY(flow->isAnimating());
}

void TestZimbrelFlow3D::shadersBuildForBothGLKinds_data()
{
    QTest::addColumn<bool>("gles");
    QTest::addRow("desktop 3.3 core") << false;
    QTest::addRow("ES 3.0") << true;
}

void TestZimbrelFlow3D::shadersBuildForBothGLKinds()
{
    QFETCH(bool, gles);
    QSurfaceFormat format;
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QOpenGLContext context;
    context.setFormat(format);
    QVERIFY(context.create());
    QOffscreenSurface surface;
    // Takes the format the context really got, which may differ from the one requested, so that
    // the two can be made current together.
    surface.setFormat(context.format());
    surface.create();
    QVERIFY(context.makeCurrent(&surface));
    // A desktop context accepts ES 3.0 shader sources only with this extension, so the row is
    // skipped where it is absent.
    if (gles && !context.hasExtension("GL_ARB_ES3_compatibility"))
        QSKIP("this GL cannot build ES 3.0 shaders");
    const QByteArray vertex = ZimbrelFlow3D::shaderSource(QStringLiteral(":/shaders/flow.vert"), gles);
    const QByteArray fragment = ZimbrelFlow3D::shaderSource(QStringLiteral(":/shaders/flow.frag"), gles);
    QVERIFY(!vertex.isEmpty());
    QVERIFY(!fragment.isEmpty());
    // Straight to GL: the wrapper class adds its own lines to sources on desktop GL.
    QOpenGLExtraFunctions *gl = context.extraFunctions();
    // Gives back 0 when compiling fails and always fills the log, so the caller can print the
    // reason.
    auto compile = [&](GLenum kind, const QByteArray &source, QByteArray *log) {
        const GLuint shader = gl->glCreateShader(kind);
        const char *text = source.constData();
        // The null length array tells GL to read up to the terminating zero, which QByteArray
        // provides.
        gl->glShaderSource(shader, 1, &text, nullptr);
        gl->glCompileShader(shader);
        GLint ok = 0;
        gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        char buffer[2048] = {};
        gl->glGetShaderInfoLog(shader, sizeof(buffer), nullptr, buffer);
        *log = buffer;
        return ok ? shader : 0u;
    };
    QByteArray log;
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex, &log);
    QVERIFY2(vs != 0, log.constData());
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, &log);
    QVERIFY2(fs != 0, log.constData());
    const GLuint program = gl->glCreateProgram();
    gl->glAttachShader(program, vs);
    gl->glAttachShader(program, fs);
    gl->glLinkProgram(program);
    GLint linked = 0;
    gl->glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // Linking also finds outputs and inputs that do not match between the two stages, which
    // compiling each alone cannot show.
    QVERIFY(linked);
    // The attribute locations and the block the instance and uniform layouts rely on.
    QCOMPARE(gl->glGetAttribLocation(program, "position"), 0);
    // GL answers -1 for an attribute that is not in use, so these checks also fail if the shader
    // stops reading one.
    QCOMPARE(gl->glGetAttribLocation(program, "instanceModel_row0"), 2);
    QCOMPARE(gl->glGetAttribLocation(program, "instanceFlip"), 8);
    const GLuint block = gl->glGetUniformBlockIndex(program, "UniformBuffer");
    QVERIFY(block != GL_INVALID_INDEX);
    GLint blockSize = 0;
    gl->glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &blockSize);
    // The size comes from GL's own layout of the block, so growing or shrinking the block on the
    // shader side alone shows up here.
    QCOMPARE(blockSize, 96);
    // Deleting needs the context to be current, so it comes before doneCurrent().
    gl->glDeleteProgram(program);
    gl->glDeleteShader(vs);
    gl->glDeleteShader(fs);
    context.doneCurrent();
}

void TestZimbrelFlow3D::settingsConfigureTheFlow_data()
{
    QTest::addColumn<int>("type");
    QTest::addRow("stripe") << 1;
    QTest::addRow("roulette") << 4;
    QTest::addRow("custom") << 5;
    QTest::addRow("unknown counts as custom") << 9;
}

void TestZimbrelFlow3D::settingsConfigureTheFlow()
{
    QFETCH(int, type);
    // Declared before the settings and so destroyed after them: the settings object is finished
    // with its file when the directory is removed.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("flow.ini")), QSettings::IniFormat);
    settings.setValue("FLOW_TYPE_GL", type);
    settings.setValue("PERFORMANCE", 2);
    // Keys and values are paired by position, so the two lists must keep the same length and
    // order.
    const QStringList keys{"X_ROTATION", "Y_POSITION", "COVER_DISTANCE", "CENTRAL_DISTANCE", "ZOOM_LEVEL", "Y_COVER_OFFSET",
                           "Z_COVER_OFFSET", "COVER_ROTATION", "FADE_OUT_DIST", "LIGHT_STRENGTH", "MAX_ANGLE"};
    const QList<int> custom{12, -30, 40, 90, -11, 7, 20, 35, 4, 6, 25};
    for (int i = 0; i < keys.size(); ++i)
        settings.setValue(keys[i], custom[i]);

    // Starts from a preset other than the default, so the last checks can tell fields that were
    // kept from fields that were reset.
    PlainFlow flow(presetModern);
    applyFlowSettings(flow, settings);
    QCOMPARE(flow.performanceLevel(), 2);
    const Preset &p = flow.scene().preset;
    // A built-in type wins over the custom keys, although all eleven are stored here too. Types 5
    // and 9 go on to the checks below.
    if (type < 5) {
        QCOMPARE(p.values(), presetForFlowType(type).values());
        return;
    }
    QCOMPARE(p.cfRX, 12.f);
    QCOMPARE(p.cfY, float(-30 / 100.0));
    QCOMPARE(p.xDistance, float(40 / 100.0));
    QCOMPARE(p.centerDistance, float(90 / 100.0));
    QCOMPARE(p.cfZ, -11.f);
    QCOMPARE(p.yDistance, float(7 / 100.0));
    QCOMPARE(p.zDistance, float(20 / 100.0));
    QCOMPARE(p.rotation, -35.f);
    QCOMPARE(p.fadeOutDist, 4.f);
    QCOMPARE(p.lightStrength, 6.f);
    QCOMPARE(p.maxAngle, 25.f);
    // The fields no slider covers keep the preset the flow held.
    QCOMPARE(p.zoom, presetModern.zoom);
    QCOMPARE(p.viewRotateDecay, presetModern.viewRotateDecay);
    QCOMPARE(p.cfX, presetModern.cfX);
}

// Creates the application object and runs the slots. The class with Q_OBJECT is declared in this
// source file, so the generated moc file has to be included after it.
QTEST_MAIN(TestZimbrelFlow3D)
#include "tst_zimbrelflow3d.moc"
