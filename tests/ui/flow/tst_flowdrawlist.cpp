/*
 * Checks the draws that FlowDrawList makes from a scene, on the CPU alone: their order, culling
 * and fading, the ribbons, and the exact bytes packed for the shaders. The usual path is a scene
 * whose cards already stand at their targets, then build with the frame parameters, then a look at
 * items() or at the packed instance and uniform blocks. build has to come first, since packing and
 * addOverlay work on the list it leaves behind. For culling, a slower reference calculation
 * decides what is right.
 */
#include "flowdrawlist.h"

#include <QRandomGenerator>
#include <QTest>
#include <QVector4D>

#include <cstring>

namespace {
constexpr quint32 placeholder = 7;

// The slides go in before the centre is chosen, because the index is checked against the slides
// present. Choosing it without animation puts the cards at their final places, so expected
// positions follow from the preset alone.
FlowScene restingScene(int count, int centre, const Preset &preset = presetClassic)
{
    FlowScene scene(preset);
    scene.placeholderTexture = placeholder;
    scene.appendPlaceholders(count);
    scene.setCenterIndexWithoutAnimation(centre);
    return scene;
}

FlowFrameParams params(QSize size = {1280, 400})
{
    FlowFrameParams p;
    p.pixelSize = size;
    return p;
}

// Copies the bytes out, as a cast pointer would break the alignment and aliasing rules. The four
// bytes from offset on must lie inside the array.
float floatAt(const QByteArray &bytes, int offset)
{
    float value;
    std::memcpy(&value, bytes.constData() + offset, sizeof(value));
    return value;
}

qint32 intAt(const QByteArray &bytes, int offset)
{
    qint32 value;
    std::memcpy(&value, bytes.constData() + offset, sizeof(value));
    return value;
}

// The visibility test written out the long way, with the full matrices, for any radius.
bool referenceOnScreen(const QMatrix4x4 &vp, const Zimbrel3DImageRHI &slide, DrawItem::Kind kind)
{
    const QMatrix4x4 model = FlowDrawList::modelMatrix(slide, kind);
    const QVector4D c = vp * model * QVector4D(0, 0, 0, 1);
    // Without a usable w there is no screen position to judge, so the slide counts as visible.
    if (c.w() == 0)
        return true;
    // With w = 0 this is a direction: the card's own x axis, turned and scaled but not moved. A
    // zero length could not be normalised below.
    const QVector4D e = model * QVector4D(1, 0, 0, 0);
    if (e.toVector3D().length() == 0)
        return true;
    const float radius = kind == DrawItem::Ribbon ? 0.125f : slide.radius;
    const QVector4D edgePoint = model * QVector4D(0, 0, 0, 1) + QVector4D(e.toVector3D().normalized() * radius, 0);
    const QVector4D c2 = vp * edgePoint;
    if (c2.w() == 0)
        return true;
    const float cx = c.x() / c.w(), cy = c.y() / c.w();
    // The distance between two projected points, so the radius shrinks with depth and with the
    // card's turn. Radius 0 gives r = 0, and then only the margin allows for the card's size.
    const float r = QVector2D(cx - c2.x() / c2.w(), cy - c2.y() / c2.w()).length();
    const float m = kind == DrawItem::Ribbon ? 0.6f : 1.2f;
    // Culled only when the circle lies wholly beyond the enlarged square. For a card the limit is
    // 1 + 1.2 = 2.2: cx = 2.5 with r = 0.4 reaches back to 2.1 and stays, with r = 0.2 it ends at
    // 2.3 and goes.
    return !(cx + r < -1 - m || cx - r > 1 + m || cy + r < -1 - m || cy - r > 1 + m);
}

// Keeps the list's order, so comparing the result checks the order of drawing as well as the
// choice of slides.
QList<int> slidesOf(const std::vector<DrawItem> &items, DrawItem::Kind kind)
{
    QList<int> out;
    for (const DrawItem &item : items) {
        if (item.kind == kind)
            out.append(item.slideIndex);
    }
    return out;
}
} // namespace

class TestFlowDrawList : public QObject
{
    Q_OBJECT
private slots:
    void drawOrder_data();
    void drawOrder();
    void reflectionsFirstThenCardsBackToFront();
    void cullingKeepsOnlyTheSlidesInView();
    void cullingMatchesTheFullTest();
    void fadedCardsAreLeftOut();
    void ribbons_data();
    void ribbons();
    void slidesWithoutTextureAreSkipped();
    void centreCardInstanceBytes();
    void reflectionInstanceBytes();
    void sideCardShadingAndFade_data();
    void sideCardShadingAndFade();
    void uniformBytes();
    void shadingOfFragments();
    void centreCardProjectsToTheMiddle();
    void overlayCoversItsPixels_data();
    void overlayCoversItsPixels();
};

// From the far right inwards, then from the far left inwards, and the centre last so that it
// covers both sides: 4, 3, then 0, 1, then 2. With the centre at an end, one side is empty.
void TestFlowDrawList::drawOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("centre");
    QTest::addColumn<std::vector<int>>("expected");
    QTest::addRow("middle") << 5 << 2 << std::vector<int>{4, 3, 0, 1, 2};
    QTest::addRow("first") << 5 << 0 << std::vector<int>{4, 3, 2, 1, 0};
    QTest::addRow("last") << 5 << 4 << std::vector<int>{0, 1, 2, 3, 4};
    QTest::addRow("single") << 1 << 0 << std::vector<int>{0};
    QTest::addRow("empty") << 0 << 0 << std::vector<int>{};
}

void TestFlowDrawList::drawOrder()
{
    QFETCH(int, count);
    QFETCH(int, centre);
    QFETCH(std::vector<int>, expected);
    QCOMPARE(FlowDrawList::drawOrder(count, centre), expected);
}

// Five slides give ten draws, one reflection and one card each. Both passes use the order that
// drawOrder gives for 5 and 2.
void TestFlowDrawList::reflectionsFirstThenCardsBackToFront()
{
    const FlowScene scene = restingScene(5, 2);
    FlowDrawList list;
    list.build(scene, params());
    const std::vector<DrawItem> &items = list.items();
    QCOMPARE(items.size(), size_t(10));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(items[i].kind, DrawItem::Reflection);
    QCOMPARE(slidesOf(items, DrawItem::Reflection), (QList<int>{4, 3, 0, 1, 2}));
    QCOMPARE(slidesOf(items, DrawItem::Card), (QList<int>{4, 3, 0, 1, 2}));
    for (const DrawItem &item : items)
        QCOMPARE(item.texture, placeholder);
}

// The row is far longer than the view, so the list must stay short however many slides exist. The
// limits 8 and 400 catch a cull that drops nearly everything or nearly nothing, without fixing the
// exact count.
void TestFlowDrawList::cullingKeepsOnlyTheSlidesInView()
{
    const FlowScene scene = restingScene(10000, 5000);
    FlowDrawList list;
    list.build(scene, params());
    const QList<int> cards = slidesOf(list.items(), DrawItem::Card);
    QVERIFY(cards.size() > 8);
    QVERIFY(cards.size() < 400);
    QCOMPARE(cards.last(), 5000);
    QVERIFY(cards.contains(5001));
    QVERIFY(cards.contains(4999));
    QVERIFY(!cards.contains(0));
    QVERIFY(!cards.contains(9999));
    // What is kept is a contiguous stretch around the centre.
    QList<int> sorted = cards;
    std::sort(sorted.begin(), sorted.end());
    // Slides 4990 to 5010, say, would need 5010 - 4990 + 1 = 21 entries; a hole makes the size
    // smaller than the span.
    QCOMPARE(sorted.last() - sorted.first() + 1, sorted.size());
}

// Compares isOnScreen with referenceOnScreen for 4000 random slides in three kinds, 12000 answers
// in all. The fixed seed makes a failure repeatable.
void TestFlowDrawList::cullingMatchesTheFullTest()
{
    QRandomGenerator random(1234);
    const FlowScene scene = restingScene(1, 0, presetModern);
    const QMatrix4x4 vp = FlowDrawList::viewProjection(scene.preset, 0.3f, {1280, 400});
    int visible = 0, culled = 0;
    for (int i = 0; i < 4000; ++i) {
        Zimbrel3DImageRHI slide;
        slide.width = 1;
        slide.height = float(0.5 + random.generateDouble() * 1.5);
        slide.current = {float(random.generateDouble() * 16 - 8), float(random.generateDouble() * 6 - 3),
                         float(random.generateDouble() * 12 - 9), float(random.generateDouble() * 180 - 90)};
        slide.radius = i % 4 == 0 ? float(random.generateDouble()) : 0.f;
        for (DrawItem::Kind kind : {DrawItem::Reflection, DrawItem::Card, DrawItem::Ribbon}) {
            const bool expected = referenceOnScreen(vp, slide, kind);
            QCOMPARE(FlowDrawList::isOnScreen(vp, slide, kind), expected);
            expected ? ++visible : ++culled;
        }
    }
    // The random boxes straddle the view, so both answers were exercised.
    QVERIFY(visible > 100);
    QVERIFY(culled > 100);
}

void TestFlowDrawList::fadedCardsAreLeftOut()
{
    // Classic fades out at |x| = 2: slide 12 (x = 2.8) shows only background.
    FlowScene scene = restingScene(30, 2);
    FlowDrawList list;
    // In a frame this wide slide 12 is in view, so its absence comes from the fade and not from
    // culling; the next build finds it at the same frame size.
    list.build(scene, params({4000, 400}));
    QVERIFY(!slidesOf(list.items(), DrawItem::Card).contains(12));
    QVERIFY(!slidesOf(list.items(), DrawItem::Reflection).contains(12));
    // The opacity left here is 1 - 1.9 / 2 = 0.05.
    QVERIFY(slidesOf(list.items(), DrawItem::Card).contains(7)); // x = 1.9: still a little visible

    // A swinging view widens the fade distance.
    scene.viewRotate = 0.5f; // 0.5 x light 3 + 2 = 3.5
    list.build(scene, params({4000, 400}));
    QVERIFY(slidesOf(list.items(), DrawItem::Card).contains(12));

    // When outer cards come forward they cover inner ones, faded or not: all stay in.
    Preset forward = presetClassic;
    forward.zDistance = -0.1f;
    FlowScene ahead = restingScene(30, 2, forward);
    list.build(ahead, params({4000, 400}));
    QVERIFY(slidesOf(list.items(), DrawItem::Card).contains(12));
}

// Mark 1 takes the read texture and mark 2 the reading texture, which is always 31 in this test. A
// ribbon also needs a loaded cover, marks switched on and a texture other than 0.
void TestFlowDrawList::ribbons_data()
{
    QTest::addColumn<int>("mark");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("showMarks");
    QTest::addColumn<quint32>("readTexture");
    QTest::addColumn<quint32>("expected"); // 0 = no ribbon
    QTest::addRow("read") << 1 << true << true << 30u << 30u;
    QTest::addRow("opened shows reading") << 2 << true << true << 30u << 31u;
    QTest::addRow("unread") << 0 << true << true << 30u << 0u;
    QTest::addRow("placeholder never") << 1 << false << true << 30u << 0u;
    QTest::addRow("marks hidden") << 1 << true << false << 30u << 0u;
    QTest::addRow("no read texture") << 1 << true << true << 0u << 0u;
}

void TestFlowDrawList::ribbons()
{
    QFETCH(int, mark);
    QFETCH(bool, loaded);
    FlowScene scene = restingScene(3, 1);
    scene.marks = {0, mark, 0};
    scene.loaded[1] = loaded;
    FlowFrameParams p = params();
    QFETCH(bool, showMarks);
    QFETCH(quint32, readTexture);
    p.showMarks = showMarks;
    p.readRibbon = readTexture;
    p.readingRibbon = 31;
    FlowDrawList list;
    list.build(scene, p);
    const QList<int> ribbons = slidesOf(list.items(), DrawItem::Ribbon);
    QFETCH(quint32, expected);
    if (expected == 0) {
        QVERIFY(ribbons.isEmpty());
        return;
    }
    QCOMPARE(ribbons, QList<int>{1});
    // The ribbon follows its card directly.
    const std::vector<DrawItem> &items = list.items();
    // Slide 1 is the centre of three and so the last card drawn, which is why its ribbon must
    // close the list.
    QCOMPARE(items.back().kind, DrawItem::Ribbon);
    QCOMPARE(items.back().texture, expected);
    QCOMPARE(items[items.size() - 2].kind, DrawItem::Card);
    QCOMPARE(items[items.size() - 2].slideIndex, 1);
    QCOMPARE(items.back().instance.opacity, 1.f);
}

void TestFlowDrawList::slidesWithoutTextureAreSkipped()
{
    FlowScene scene = restingScene(3, 1);
    // Texture 0 means there is nothing to draw with: the slide loses both its card and its
    // reflection, and the others keep their order.
    scene.slides[0].texture = 0;
    FlowDrawList list;
    list.build(scene, params());
    QCOMPARE(slidesOf(list.items(), DrawItem::Card), (QList<int>{2, 1}));
    QCOMPARE(slidesOf(list.items(), DrawItem::Reflection), (QList<int>{2, 1}));
}

// One instance takes 88 bytes: 16 floats of model matrix, four of edge shading from byte 64,
// opacity at 80 and flip at 84. The shaders read this layout, so a field that moves must fail
// here.
void TestFlowDrawList::centreCardInstanceBytes()
{
    const FlowScene scene = restingScene(1, 0);
    FlowDrawList list;
    list.build(scene, params());
    QCOMPARE(list.items().size(), size_t(2));
    const QByteArray bytes = list.packInstances();
    QCOMPARE(bytes.size(), 2 * 88);
    // The reflection is packed first, so the card starts one instance in.
    const int card = 88;
    const float h = FlowScene::placeholderHeight;
    // Column by column: scale (1, h, 1), then the card lifted to stand on y = -0.5 at z = 1.
    const float expected[16] = {1, 0, 0, 0, 0, h, 0, 0, 0, 0, 1, 0, 0, h * 0.5f - 0.5f, 1, 1};
    // Element 13 is the y shift: a quad of height h centred at h / 2 - 0.5 has its lower edge at
    // -0.5. With h = 1.5 the shift would be 0.25.
    for (int i = 0; i < 16; ++i)
        QVERIFY2(qAbs(floatAt(bytes, card + 4 * i) - expected[i]) < 1e-6f, qPrintable(QString::number(i)));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(floatAt(bytes, card + 64 + 4 * i), 1.f); // facing the camera: no edge shading
    QCOMPARE(floatAt(bytes, card + 80), 1.f);             // at x = 0: no fade
    QCOMPARE(floatAt(bytes, card + 84), 0.f);             // not flipped
}

// The reflection is at byte 0. Elements 13 and 5 of its matrix are the y shift and the y scale:
// centred at -0.5 - h / 2, it has its upper edge at -0.5, where the card's lower edge is.
void TestFlowDrawList::reflectionInstanceBytes()
{
    const FlowScene scene = restingScene(1, 0);
    FlowDrawList list;
    list.build(scene, params());
    const QByteArray bytes = list.packInstances();
    const float h = FlowScene::placeholderHeight;
    QVERIFY(qAbs(floatAt(bytes, 4 * 13) - (-0.5f - h * 0.5f)) < 1e-6f); // right under the card
    QVERIFY(qAbs(floatAt(bytes, 4 * 5) - h) < 1e-6f);                   // same height, not mirrored by scale
    QCOMPARE(floatAt(bytes, 84), 1.f);                                  // flipped in the shader
}

// The shading holds two values for the left edge, then two for the right. Opacity is 1 - |x| /
// fade distance: slide 3 beside centre 2 stands at 1.18, which leaves 1 - 0.59 = 0.41, and slide 6
// at 1.72 leaves 0.14. Stripe fades over 6 instead of 2.
void TestFlowDrawList::sideCardShadingAndFade_data()
{
    QTest::addColumn<int>("flowType");
    QTest::addColumn<int>("slide");
    QTest::addColumn<QList<float>>("shading");
    QTest::addColumn<float>("opacity");
    // Classic: right-hand cards turn by -40, so their left edge darkens fully.
    QTest::addRow("classic right") << 0 << 3 << QList<float>{0.8f, 0.02f, 1, 1} << 1 - 1.18f / 2;
    QTest::addRow("classic left") << 0 << 1 << QList<float>{1, 1, 0.8f, 0.02f} << 1 - 1.18f / 2;
    QTest::addRow("classic right, fading") << 0 << 6 << QList<float>{0.8f, 0.02f, 1, 1} << 1 - (1 + 4 * 0.18f) / 2;
    QTest::addRow("stripe has no edge shading") << 1 << 3 << QList<float>{1, 1, 1, 1} << 1 - 1.3f / 6;
}

void TestFlowDrawList::sideCardShadingAndFade()
{
    QFETCH(int, flowType);
    QFETCH(int, slide);
    FlowScene scene = restingScene(30, 2, presetForFlowType(flowType));
    FlowDrawList list;
    list.build(scene, params({4000, 400}));
    QFETCH(QList<float>, shading);
    QFETCH(float, opacity);
    // Without this flag a slide missing from the list would pass with nothing compared.
    bool found = false;
    for (const DrawItem &item : list.items()) {
        if (item.kind != DrawItem::Card || item.slideIndex != slide)
            continue;
        found = true;
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(item.instance.shading[i] - shading[i]) < 1e-5f, qPrintable(QString::number(item.instance.shading[i])));
        QVERIFY2(qAbs(item.instance.opacity - opacity) < 1e-5f, qPrintable(QString::number(item.instance.opacity)));
    }
    QVERIFY(found);
}

// Each draw has a uniform block of its own with 96 bytes of content: the matrix, the background
// colour from byte 64, more floats, and the reflection flag as an integer at 88. Blue 51 / 255
// gives the 0.2 at byte 72.
void TestFlowDrawList::uniformBytes()
{
    const FlowScene scene = restingScene(2, 0);
    FlowFrameParams p = params();
    p.backgroundColor = QColor(255, 0, 51);
    FlowDrawList list;
    list.build(scene, p);
    QCOMPARE(FlowDrawList::alignedUniformSize(256), 256);
    // 96 is already a multiple of 16 and stays, while 256 rounds it up. Alignment 0 must still
    // give a full block.
    QCOMPARE(FlowDrawList::alignedUniformSize(16), 96);
    QCOMPARE(FlowDrawList::alignedUniformSize(0), 96);
    const QByteArray bytes = list.packUniforms(256);
    QCOMPARE(bytes.size(), int(list.items().size()) * 256);
    const float *vp = list.viewProjectionMatrix().constData();
    for (size_t j = 0; j < list.items().size(); ++j) {
        const int base = int(j) * 256;
        for (int i = 0; i < 16; ++i)
            QCOMPARE(floatAt(bytes, base + 4 * i), vp[i]);
        QCOMPARE(floatAt(bytes, base + 64), 1.f);
        QCOMPARE(floatAt(bytes, base + 68), 0.f);
        QVERIFY(qAbs(floatAt(bytes, base + 72) - 0.2f) < 1e-6f);
        QCOMPARE(floatAt(bytes, base + 76), 0.f);
        QCOMPARE(floatAt(bytes, base + 80), 0.f);
        QCOMPARE(floatAt(bytes, base + 84), 0.33f);
        QCOMPARE(intAt(bytes, base + 88), list.items()[j].kind == DrawItem::Reflection ? 1 : 0);
        QCOMPARE(floatAt(bytes, base + 92), 0.f);
        // Between blocks only zero padding.
        for (int k = 96; k < 256; ++k)
            QCOMPARE(bytes.at(base + k), '\0');
    }
}

// shadeAmount says how much of the picture shows against the background at a point of the unit
// quad. The edge values are blended across and down the card and multiplied by the opacity; the
// last argument is the picture row, from 0 at the top to 1.
void TestFlowDrawList::shadingOfFragments()
{
    FlowInstanceData card{};
    card.shading[0] = 0.8f, card.shading[1] = 0.02f, card.shading[2] = 1, card.shading[3] = 1;
    card.opacity = 0.5f;
    card.flip = 0;
    QVERIFY(qAbs(FlowDrawList::shadeAmount(card, -0.5f, 0.5f, 0) - 0.4f) < 1e-6f);   // left top
    QVERIFY(qAbs(FlowDrawList::shadeAmount(card, -0.5f, -0.5f, 1) - 0.01f) < 1e-6f); // left bottom
    QVERIFY(qAbs(FlowDrawList::shadeAmount(card, 0.5f, 0, 0.5f) - 0.5f) < 1e-6f);    // right edge
    // Midway, the top values 0.8 and 1 blend to 0.9, and 0.9 x 0.5 = 0.45.
    QVERIFY(qAbs(FlowDrawList::shadeAmount(card, 0, 0.5f, 0) - 0.45f) < 1e-6f);      // halfway across

    // A reflection shows a third of the card at the card's edge and nothing at its far end.
    FlowInstanceData reflection{};
    for (float &s : reflection.shading)
        s = 1;
    reflection.opacity = 1;
    reflection.flip = 1;
    // Row 1 at the upper edge: the flipped picture begins with its bottom row, where it touches
    // the card.
    QVERIFY(qAbs(FlowDrawList::shadeAmount(reflection, 0, 0.5f, 1) - 0.33f) < 1e-6f);
    QCOMPARE(FlowDrawList::shadeAmount(reflection, 0, -0.5f, 0), 0.f);

    // Past the fade distance the amount clamps at the background.
    card.opacity = -0.3f;
    QCOMPARE(FlowDrawList::shadeAmount(card, 0, 0, 0), 0.f);
}

void TestFlowDrawList::centreCardProjectsToTheMiddle()
{
    const FlowScene scene = restingScene(3, 1);
    FlowDrawList list;
    list.build(scene, params());
    for (const DrawItem &item : list.items()) {
        if (item.kind != DrawItem::Card || item.slideIndex != 1)
            continue;
        QMatrix4x4 model(item.instance.model);
        model = model.transposed(); // the constructor takes rows; the bytes are columns
        const QVector4D top = list.viewProjectionMatrix() * model * QVector4D(0, 0.5f, 0, 1);
        const QVector4D bottom = list.viewProjectionMatrix() * model * QVector4D(0, -0.5f, 0, 1);
        QVERIFY(qAbs(top.x() / top.w()) < 1e-5f);
        QVERIFY(top.y() / top.w() > bottom.y() / bottom.w());
        QVERIFY(top.y() / top.w() < 1 && bottom.y() / bottom.w() > -1); // the whole card is in view
    }
}

void TestFlowDrawList::overlayCoversItsPixels_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("rect");
    QTest::addRow("caption at the top left") << QSize(1280, 400) << QRect(10, 10, 52, 19);
    QTest::addRow("the whole frame") << QSize(640, 480) << QRect(0, 0, 640, 480);
    QTest::addRow("twice the pixels") << QSize(2560, 800) << QRect(20, 20, 104, 38);
}

// addOverlay takes a rectangle in pixels and appends one draw. It is called after build, so the
// overlay comes last and lies on top of the slides.
void TestFlowDrawList::overlayCoversItsPixels()
{
    QFETCH(QSize, frame);
    QFETCH(QRect, rect);
    const FlowScene scene = restingScene(5, 2);
    FlowFrameParams p = params(frame);
    p.backgroundColor = QColor(10, 20, 30);
    FlowDrawList list;
    list.build(scene, p);
    const size_t slides = list.items().size();
    list.addOverlay(rect, 42);
    QCOMPARE(list.items().size(), slides + 1);
    const DrawItem &item = list.items().back();
    QCOMPARE(item.kind, DrawItem::Overlay);
    QCOMPARE(item.texture, 42u);

    // The card's corners, through the block's matrix, land on the rectangle's pixel corners;
    // the top edge (y = 0.5) is the top of the picture (texture row 0).
    const QMatrix4x4 model = QMatrix4x4(item.instance.model).transposed();
    const QMatrix4x4 viewProjection = QMatrix4x4(item.uniforms.viewProjection).transposed();
    // Follows a vertex to the screen by hand: model, view projection, divide by w, then pixels
    // with y turned to run down.
    const auto toPixel = [&](float x, float y) {
        const QVector4D clip = viewProjection * model * QVector4D(x, y, 0, 1);
        return QPointF((clip.x() / clip.w() + 1) * 0.5 * frame.width(), (1 - clip.y() / clip.w()) * 0.5 * frame.height());
    };
    const QPointF topLeft = toPixel(-0.5f, 0.5f);
    const QPointF bottomRight = toPixel(0.5f, -0.5f);
    QVERIFY2(qAbs(topLeft.x() - rect.left()) < 1e-3 && qAbs(topLeft.y() - rect.top()) < 1e-3,
             qPrintable(QStringLiteral("%1, %2").arg(topLeft.x()).arg(topLeft.y())));
    // left + width is used because QRect::right() is one less: (10, 10, 52, 19) ends at the corner
    // (62, 29), not (61, 28).
    QVERIFY2(qAbs(bottomRight.x() - (rect.left() + rect.width())) < 1e-3 && qAbs(bottomRight.y() - (rect.top() + rect.height())) < 1e-3,
             qPrintable(QStringLiteral("%1, %2").arg(bottomRight.x()).arg(bottomRight.y())));
    // In front of every card, upright, unshaded and not faded.
    QCOMPARE(item.instance.flip, 0.f);
    QCOMPARE(item.uniforms.isReflection, 0);
    QCOMPARE(FlowDrawList::shadeAmount(item.instance, -0.5f, 0.5f, 0), 1.f);
    QCOMPARE(FlowDrawList::shadeAmount(item.instance, 0.5f, -0.5f, 1), 1.f);
    // Packed after the slides like any draw.
    QCOMPARE(list.packInstances().size(), qsizetype((slides + 1) * sizeof(FlowInstanceData)));
    // The overlay's block follows those of the slides and carries the frame's background too, here
    // its red part.
    QCOMPARE(floatAt(list.packUniforms(256), int(slides) * 256 + 64), 10 / 255.f);
}

QTEST_GUILESS_MAIN(TestFlowDrawList)
#include "tst_flowdrawlist.moc"
