/*
 * Tests FlowScene, the model behind the flow: where slides stand, how they move from frame to
 * frame, and how indexes, textures, marks and load flags stay in step when the row changes.
 * targetPosition gives a slide's place from its offset to the centre. An animated change of centre
 * moves the targets, and repeated updatePositions calls bring the current positions there until
 * moved is false. Nothing is drawn, so textures are plain numbers, with 7 as the shared
 * placeholder.
 */
#include "flowscene.h"

#include <QTest>

namespace {
// The placeholder is set before the slides that take it, and the centre after them, since an index
// without a slide is refused.
FlowScene sceneWith(int count, const Preset &preset = presetClassic, int centre = 0)
{
    FlowScene scene(preset);
    scene.placeholderTexture = 7;
    scene.appendPlaceholders(count);
    scene.setCenterIndexWithoutAnimation(centre);
    return scene;
}

// The loop condition does the work, one frame per pass, until nothing moves. The limit keeps a
// scene that finds no rest from hanging the test.
void settle(FlowScene &scene)
{
    for (int i = 0; i < 2000 && scene.updatePositions().moved; ++i) {
    }
}
} // namespace

class TestFlowScene : public QObject
{
    Q_OBJECT
private slots:
    void presetPositions_data();
    void presetPositions();
    void rightToLeftMirrorsTheRow();
    void animationStepsTowardTheTarget();
    void animationComesToRest();
    void quickMovesAccelerateAndSwing();
    void movesStopAtTheEnds();
    void showSlideIgnoresBadIndexes();
    void removeKeepsTheCentre_data();
    void removeKeepsTheCentre();
    void insertKeepsIndexesInStep();
    void replaceSlideChecksTheIndex();
    void pendingCentreIsAppliedByPopulate();
    void newSlidesGlideInFromBehind();
    void clearReturnsOwnTexturesOnly();
    void droppedTexturesFallBackToPlaceholders();
    void hitTest_data();
    void hitTest();
    void nearestFirst_data();
    void nearestFirst();
};

// In classic the first card stands at 1 + 0.18 and the next adds 0.18, so offset -2 is at -1.36.
// Depth falls by 0.1 per step, while the turn is 40 at both distances. Stripe starts from 0.2 with
// steps of 1.1, hence 3.5 at offset 3.
void TestFlowScene::presetPositions_data()
{
    QTest::addColumn<int>("flowType");
    QTest::addColumn<int>("offset");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");
    QTest::addColumn<float>("rot");

    QTest::addRow("classic centre") << 0 << 0 << 0.f << 0.f << 1.f << 0.f;
    QTest::addRow("classic +1") << 0 << 1 << 1.18f << 0.f << -0.1f << -40.f;
    QTest::addRow("classic -2") << 0 << -2 << -1.36f << 0.f << -0.2f << 40.f;
    QTest::addRow("stripe +1") << 1 << 1 << 1.3f << 0.f << -0.01f << 0.f;
    QTest::addRow("stripe -3") << 1 << -3 << -3.5f << 0.f << -0.03f << 0.f;
    QTest::addRow("overlapped +2") << 2 << 2 << 1.36f << 0.f << -0.2f << 0.f;
    QTest::addRow("overlapped -1") << 2 << -1 << -1.18f << 0.f << -0.1f << 0.f;
    QTest::addRow("modern +1") << 3 << 1 << 1.18f << 0.f << -0.1f << -50.f;
    QTest::addRow("modern -1") << 3 << -1 << -1.18f << 0.f << -0.1f << 50.f;
    QTest::addRow("roulette +2 steps down") << 4 << 2 << 1.36f << -0.2f << -0.2f << -50.f;
    QTest::addRow("roulette -2 steps down too") << 4 << -2 << -1.36f << -0.2f << -0.2f << 50.f;
    QTest::addRow("roulette centre") << 4 << 0 << 0.f << 0.f << 1.f << 0.f;
}

void TestFlowScene::presetPositions()
{
    QFETCH(int, flowType);
    QFETCH(int, offset);
    FlowScene scene(presetForFlowType(flowType));
    const SlidePosition p = scene.targetPosition(offset);
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);
    QFETCH(float, rot);
    QVERIFY2(qAbs(p.x - x) < 1e-5f, qPrintable(QString::number(p.x)));
    QVERIFY2(qAbs(p.y - y) < 1e-5f, qPrintable(QString::number(p.y)));
    QVERIFY2(qAbs(p.z - z) < 1e-5f, qPrintable(QString::number(p.z)));
    QCOMPARE(p.rot, rot);
}

void TestFlowScene::rightToLeftMirrorsTheRow()
{
    FlowScene scene = sceneWith(3);
    // Set after the slides were placed, so slide 1 has to travel to the mirrored side before its
    // position is checked below.
    scene.flowRightToLeft = true;
    const SlidePosition p = scene.targetPosition(1);
    QVERIFY(qAbs(p.x - -1.18f) < 1e-5f);
    QCOMPARE(p.rot, 40.f); // -rotation of the classic -40
    settle(scene);
    QVERIFY(qAbs(scene.slides[1].current.x - -1.18f) < 0.01f);
}

void TestFlowScene::animationStepsTowardTheTarget()
{
    FlowScene scene = sceneWith(3);
    // The step at rest is 0.08 / 1.5, about 0.0533; the first move raises it to the full 0.08.
    QVERIFY(qAbs(scene.restStep - 0.08f / 1.5f) < 1e-7f);
    QVERIFY(scene.showNext());
    QVERIFY(qAbs(scene.preset.animationStep - 0.08f) < 1e-6f); // first move after rest

    // One frame covers 0.08 of the remaining way: x goes from 1.18 to 1.18 x 0.92 = 1.0856, and z
    // from -0.1 by 0.08 x 1.1 to -0.012. The turn runs 1.5 times as fast and loses 4.8 degrees.
    const FlowScene::Step first = scene.updatePositions();
    QVERIFY(first.moved);
    QVERIFY(!first.settled); // the new centre card is still 1.0856 away
    const SlidePosition c = scene.slides[1].current;
    QVERIFY2(qAbs(c.x - 1.0856f) < 1e-5f, qPrintable(QString::number(c.x)));
    QVERIFY2(qAbs(c.z - -0.012f) < 1e-5f, qPrintable(QString::number(c.z)));
    QVERIFY2(qAbs(c.rot - -35.2f) < 1e-4f, qPrintable(QString::number(c.rot))); // 1.5 x 0.08 x 40
    // Slide 0 moves to the left side as well.
    QVERIFY(scene.slides[0].current.x < 0);

    // The distance is now 1.0856 x 0.92 = 0.9988, just under the limit.
    const FlowScene::Step second = scene.updatePositions();
    QVERIFY(second.settled); // within 1.0 of its target: step back to rest, load images
    QCOMPARE(scene.preset.animationStep, scene.restStep);
    QVERIFY(!scene.moving);
}

// More than 10 frames shows that the cards glide and do not jump; fewer than 5000 shows that an
// approach by fractions of the remaining way does come to an end.
void TestFlowScene::animationComesToRest()
{
    FlowScene scene = sceneWith(6);
    scene.showSlide(5);
    int frames = 0;
    while (scene.updatePositions().moved && frames < 5000)
        ++frames;
    QVERIFY(frames > 10);
    QVERIFY(frames < 5000);
    for (int i = 0; i < scene.count(); ++i) {
        const SlidePosition t = scene.targetPosition(i - 5);
        QVERIFY(qAbs(scene.slides[i].current.x - t.x) < 0.001f);
        QVERIFY(qAbs(scene.slides[i].current.rot - t.rot) < 0.011f);
    }
    QVERIFY(!scene.updatePositions().moved);
}

void TestFlowScene::quickMovesAccelerateAndSwing()
{
    FlowScene scene = sceneWith(10);
    QVERIFY(scene.showNext());
    QCOMPARE(scene.viewRotate, 0.f); // not moving yet: no swing
    QVERIFY(scene.showNext());
    QVERIFY(qAbs(scene.preset.animationStep - 0.1f) < 1e-6f); // capped at the maximum
    QVERIFY(qAbs(scene.viewRotate - 0.08f) < 1e-6f);
    QVERIFY(scene.showPrevious());
    // The move back takes off the same 0.08 that the second move forward added.
    QVERIFY(qAbs(scene.viewRotate) < 1e-6f);
    // Once the user stops, the swing decays.
    scene.viewRotate = 0.5f;
    scene.moving = false;
    scene.updatePositions();
    QVERIFY(qAbs(scene.viewRotate - 0.46f) < 1e-6f);
}

// A refused move must leave no trace: the centre stays, and so does the resting step, so the next
// real move starts at normal speed.
void TestFlowScene::movesStopAtTheEnds()
{
    FlowScene one = sceneWith(1);
    QCOMPARE(one.slides[0].current.x, 0.f);
    QCOMPARE(one.slides[0].current.z, 1.f);
    QVERIFY(!one.showNext());
    QVERIFY(!one.showPrevious());
    QCOMPARE(one.centerIndex, 0);
    QCOMPARE(one.preset.animationStep, one.restStep);

    FlowScene empty = sceneWith(0);
    QVERIFY(!empty.showNext());
    QVERIFY(!empty.showPrevious());
}

// Valid indexes run from 0 to 4, and 5, the count itself, is the first one past the end. A refused
// call returns false and leaves the centre alone, with or without animation.
void TestFlowScene::showSlideIgnoresBadIndexes()
{
    FlowScene scene = sceneWith(5, presetClassic, 2);
    QVERIFY(!scene.showSlide(-1));
    QVERIFY(!scene.showSlide(5));
    QCOMPARE(scene.centerIndex, 2);
    QVERIFY(!scene.setCenterIndexWithoutAnimation(-3));
    QVERIFY(!scene.setCenterIndexWithoutAnimation(9));
    QCOMPARE(scene.centerIndex, 2);
    QVERIFY(scene.showSlide(4));
    QCOMPARE(scene.centerIndex, 4);
}

// Removing a slide before the centre lowers the index by one, so the same cover stays in the
// middle. If the centre itself goes, its left neighbour takes over, or for slide 0 the one that
// moves up into its place.
void TestFlowScene::removeKeepsTheCentre_data()
{
    QTest::addColumn<int>("centre");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("centreAfter");
    QTest::addRow("before the centre") << 3 << 1 << 2;
    QTest::addRow("the centre itself") << 3 << 3 << 2;
    QTest::addRow("slide 0 as centre") << 0 << 0 << 0;
    QTest::addRow("after the centre") << 1 << 3 << 1;
    QTest::addRow("outside the row") << 2 << 7 << 2;
}

void TestFlowScene::removeKeepsTheCentre()
{
    QFETCH(int, centre);
    QFETCH(int, removed);
    FlowScene scene = sceneWith(5, presetClassic, centre);
    scene.marks = {0, 1, 2, 1, 0};
    // Slide 3 alone gets a texture of its own; the others share the placeholder.
    scene.slides[3].texture = 42;
    const int before = scene.count();
    const quint32 toRelease = scene.remove(removed);
    QTEST(scene.centerIndex, "centreAfter");
    if (removed >= before) {
        QCOMPARE(scene.count(), before);
        return;
    }
    // remove hands back the texture that is now free. 0 stands for none, because the placeholder
    // is still in use by the other slides.
    QCOMPARE(toRelease, removed == 3 ? 42u : 0u);
    QCOMPARE(scene.count(), before - 1);
    QCOMPARE(scene.loaded.size(), before - 1);
    QCOMPARE(scene.marks.size(), before - 1);
    for (int i = 0; i < scene.count(); ++i)
        QCOMPARE(scene.slides[i].index, i);
}

// loaded and marks run parallel to slides, so a new entry goes into all three and the slides
// behind it move up by one. It starts unmarked and not loaded.
void TestFlowScene::insertKeepsIndexesInStep()
{
    FlowScene scene = sceneWith(3);
    scene.loaded = {true, true, true};
    scene.marks = {1, 1, 1};
    scene.insertSlide(1);
    QCOMPARE(scene.count(), 4);
    QCOMPARE(scene.loaded, (QList<bool>{true, false, true, true}));
    QCOMPARE(scene.marks, (QList<int>{1, 0, 1, 1}));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(scene.slides[i].index, i);
    QCOMPARE(scene.slides[1].texture, 7u);
    QCOMPARE(scene.slides[1].height, FlowScene::placeholderHeight);
}

void TestFlowScene::replaceSlideChecksTheIndex()
{
    FlowScene scene = sceneWith(3);
    QVERIFY(scene.replaceSlide(99, 1, 1.5f, 1));
    QCOMPARE(scene.slides[1].texture, 99u);
    QCOMPARE(scene.slides[1].height, 1.5f);
    QVERIFY(scene.loaded[1]);

    // A slide whose own index went out of step (moved meanwhile) refuses the image.
    scene.slides[2].index = 5;
    QVERIFY(!scene.replaceSlide(98, 1, 1.5f, 2));
    QCOMPARE(scene.slides[2].texture, 7u);
    QVERIFY(!scene.loaded[2]);
}

// With 30 slides announced and none present, index 25 cannot be applied yet: the call returns
// false but keeps it. The first batch of 10 applies it as far as it can, at the last slide, 9, and
// clears it to -1.
void TestFlowScene::pendingCentreIsAppliedByPopulate()
{
    FlowScene scene(presetClassic);
    scene.pendingCount = 30;
    QVERIFY(!scene.setCenterIndexWithoutAnimation(25));
    QCOMPARE(scene.pendingCenter, 25);
    QCOMPARE(scene.appendPlaceholders(10), 9);
    QCOMPARE(scene.centerIndex, 9);
    QCOMPARE(scene.pendingCenter, -1);

    FlowScene capped(presetClassic);
    capped.pendingCount = 4;
    capped.setCenterIndexWithoutAnimation(25);
    // Only 4 slides are announced, so 25 is cut to the last index, 3.
    QCOMPARE(capped.pendingCenter, 3);
}

// Index -1 appends. A new slide starts at its target's x but one unit further back: slide 1 at
// -0.1 - 1 = -1.1, and slide 0, the centre, at 1 - 1 = 0.
void TestFlowScene::newSlidesGlideInFromBehind()
{
    FlowScene scene(presetClassic);
    scene.addSlide(7, 1, FlowScene::placeholderHeight, -1);
    scene.addSlide(7, 1, FlowScene::placeholderHeight, -1);
    QCOMPARE(scene.slides[1].index, 1);
    QVERIFY(qAbs(scene.slides[1].current.x - 1.18f) < 1e-5f);
    QVERIFY(qAbs(scene.slides[1].current.z - -1.1f) < 1e-5f);
    QCOMPARE(scene.slides[0].current.z, 0.f);
}

// The returned textures come in row order and leave out the placeholder, which belongs to no
// single slide.
void TestFlowScene::clearReturnsOwnTexturesOnly()
{
    FlowScene scene = sceneWith(4, presetClassic, 2);
    scene.slides[0].texture = 11;
    scene.slides[3].texture = 12;
    scene.pendingCenter = 3;
    const QList<quint32> own = scene.clear();
    QCOMPARE(own, (QList<quint32>{11, 12}));
    QCOMPARE(scene.count(), 0);
    QCOMPARE(scene.centerIndex, 0);
    QCOMPARE(scene.pendingCenter, -1);
}

// Unlike clear, this keeps the slides in the row and takes only their texture, height and load
// flag. FlowDrawList leaves out slides whose texture is 0.
void TestFlowScene::droppedTexturesFallBackToPlaceholders()
{
    FlowScene scene = sceneWith(3);
    scene.replaceSlide(50, 1, 1.2f, 0);
    scene.dropTextures();
    for (const Zimbrel3DImageRHI &slide : std::as_const(scene.slides)) {
        QCOMPARE(slide.texture, 0u);
        QCOMPARE(slide.height, FlowScene::placeholderHeight);
    }
    QCOMPARE(scene.loaded, (QList<bool>{false, false, false}));
}

void TestFlowScene::hitTest_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("expected"); // -1 left of the card, 0 on it, 1 right of it
    QTest::addRow("centre") << 400 << 1.0 << 0;
    QTest::addRow("just inside right") << 470 << 1.0 << 0;
    QTest::addRow("right of the card") << 560 << 1.0 << 1;
    QTest::addRow("left of the card") << 240 << 1.0 << -1;
    QTest::addRow("high density centre") << 400 << 2.0 << 0;
    QTest::addRow("high density right") << 560 << 2.0 << 1;
}

// The pointer position is in logical pixels of an 800 x 400 view. At ratio 2 the frame has 1600 x
// 800 pixels while x and 200 stay as they are, so the answer must not change.
void TestFlowScene::hitTest()
{
    QFETCH(int, x);
    QFETCH(qreal, ratio);
    FlowScene scene = sceneWith(3, presetClassic, 1);
    const QSize pixels(qRound(800 * ratio), qRound(400 * ratio));
    const QVector3D hit = scene.planeIntersection(x, 200, scene.slides[1], pixels, ratio);
    // The centre card stands at z = 1 in the scene, so a z of 0 shows that the hit is in the
    // card's own space, where the card reaches from -0.5 to 0.5 in x.
    QVERIFY(qAbs(hit.z()) < 1e-3f);
    const int side = hit.x() > 0.5f ? 1 : hit.x() < -0.5f ? -1 : 0;
    QTEST(side, "expected");
    // At the horizontal middle the pointer meets the card's middle.
    if (x == 400)
        QVERIFY(qAbs(hit.x()) < 0.01f);
}

// The order alternates outwards, right neighbour before left: a window of 3 gives 2 x 3 + 1 = 7
// entries. Indexes outside the row are dropped and not replaced, so around 9 of 10 slides, 10 and
// 11 are missing and three entries remain.
void TestFlowScene::nearestFirst_data()
{
    QTest::addColumn<int>("center");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("expected");
    QTest::addRow("middle") << 50 << 3 << 100 << QList<int>{50, 51, 49, 52, 48, 53, 47};
    QTest::addRow("start skips negatives") << 0 << 8 << 30 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    QTest::addRow("end skips past the last") << 9 << 2 << 10 << QList<int>{9, 8, 7};
    QTest::addRow("empty row") << 0 << 8 << 0 << QList<int>{};
}

void TestFlowScene::nearestFirst()
{
    QFETCH(int, center);
    QFETCH(int, window);
    QFETCH(int, count);
    QTEST(FlowScene::nearestFirst(center, window, count), "expected");
}

QTEST_GUILESS_MAIN(TestFlowScene)
#include "tst_flowscene.moc"
