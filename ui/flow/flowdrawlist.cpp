/*
 * Turns a scene into the ordered list of textured quads that make up one frame. build() stores the
 * frame's size, camera matrix and background, then pushes all reflections, followed by the cards
 * with their ribbons. prepareDraw() and addOverlay() read those stored values, so build() has to
 * run before an overlay is added, and it also drops the previous frame's overlays. The pack
 * functions copy the finished list in the same order, so draw n is found at position n in both
 * buffers.
 */
#include "flowdrawlist.h"

#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Half the diagonal of the 0.15 by 0.2 ribbon from modelMatrix(): hypot(0.075, 0.1) = 0.125, in
// scene units.
constexpr float ribbonRadius = 0.125f;
// The margins are in normalized device units, where the view runs from -1 to 1: with 0.6 a
// ribbon's circle may lie up to 0.6 past an edge before it is culled.
constexpr float ribbonMargin = 0.6f;
constexpr float slideMargin = 1.2f;

bool outsideView(float cx, float cy, float r, float m)
{
    return cx + r < -1 - m || cx - r > 1 + m || cy + r < -1 - m || cy - r > 1 + m;
}

float cardOffsetY(const Zimbrel3DImageRHI &slide, DrawItem::Kind kind)
{
    return kind == DrawItem::Reflection ? -0.5f - slide.height * 0.5f : slide.height * 0.5f - 0.5f;
}
} // namespace

QMatrix4x4 FlowDrawList::viewProjection(const Preset &preset, float viewRotate, QSize pixelSize)
{
    // An empty widget would otherwise give a zero height and a division by zero in the aspect
    // ratio.
    const int w = std::max(1, pixelSize.width());
    const int h = std::max(1, pixelSize.height());
    QMatrix4x4 projection;
    projection.perspective(fieldOfView, float(w) / float(h), 1.0f, 200.0f);
    QMatrix4x4 view;
    // Each call multiplies from the right, so a point is turned about z first, then y, then x, and
    // moved last. Reordering these lines changes the camera.
    view.translate(preset.cfX, preset.cfY, preset.cfZ);
    view.rotate(preset.cfRX, 1, 0, 0);
    view.rotate(viewRotate * preset.maxAngle + preset.cfRY, 0, 1, 0);
    view.rotate(preset.cfRZ, 0, 0, 1);
    return projection * view;
}

// Read from the last call to the first: the unit quad is scaled, shifted within the slide, turned
// about the vertical axis and then moved to its place in the row.
QMatrix4x4 FlowDrawList::modelMatrix(const Zimbrel3DImageRHI &slide, DrawItem::Kind kind)
{
    QMatrix4x4 model;
    model.translate(slide.current.x, slide.current.y, slide.current.z);
    model.rotate(slide.current.rot, 0, 1, 0);
    switch (kind) {
    case DrawItem::Card:
    case DrawItem::Reflection:
        model.translate(0, cardOffsetY(slide, kind), 0);
        model.scale(slide.width, slide.height, 1);
        break;
    case DrawItem::Ribbon:
        // Leaves the ribbon's right edge 0.05 inside the card's and its top 0.012 above it. The
        // small z offset keeps it in front of the card's plane, where equal depths would compete.
        model.translate(slide.width * 0.5f - 0.125f, slide.height - 0.588f, 0.001f);
        model.scale(0.15f, 0.2f, 1);
        break;
    // Overlays get their matrix in addOverlay(), not from a slide.
    case DrawItem::Overlay:
        break;
    }
    return model;
}

// Answers true whenever the projection cannot be judged, so a doubtful slide is drawn instead of
// vanishing.
bool FlowDrawList::isOnScreen(const QMatrix4x4 &viewProjection, const Zimbrel3DImageRHI &slide, DrawItem::Kind kind)
{
    if (kind != DrawItem::Ribbon && slide.radius == 0) {
        // Cards have no cull radius: only their projected centre counts, and rotation about
        // the vertical axis leaves the lifted centre where it is. This keeps long rows cheap.
        if (slide.width == 0)
            return true;
        const QVector4D c = viewProjection.map(QVector4D(slide.current.x, slide.current.y + cardOffsetY(slide, kind), slide.current.z, 1));
        if (c.w() == 0)
            return true;
        return !outsideView(c.x() / c.w(), c.y() / c.w(), 0, slideMargin);
    }
    const QMatrix4x4 model = modelMatrix(slide, kind);
    const QVector4D c = viewProjection * model * QVector4D(0, 0, 0, 1);
    if (c.w() == 0)
        return true;
    // The w of 0 leaves out the translation, so this is the quad's horizontal axis after scaling
    // and turning. A zero width makes it zero, and it could not be normalized below.
    const QVector3D e = (model * QVector4D(1, 0, 0, 0)).toVector3D();
    if (e.length() == 0)
        return true;
    const float radius = kind == DrawItem::Ribbon ? ribbonRadius : slide.radius;
    const QVector3D origin = (model * QVector4D(0, 0, 0, 1)).toVector3D();
    // A second point, one radius from the centre along that axis, is projected too; its distance
    // from the projected centre is the circle's radius on screen.
    const QVector4D edge = viewProjection * QVector4D(origin + e.normalized() * radius, 1);
    if (edge.w() == 0)
        return true;
    const float cx = c.x() / c.w();
    const float cy = c.y() / c.w();
    const float r = std::hypot(cx - edge.x() / edge.w(), cy - edge.y() / edge.w());
    return !outsideView(cx, cy, r, kind == DrawItem::Ribbon ? ribbonMargin : slideMargin);
}

// For count 5 and centre 2 the order is 4, 3, 0, 1, 2. A centre below 0 gives all indices
// descending, one at or past count gives them ascending, and in neither case is a centre added.
std::vector<int> FlowDrawList::drawOrder(int count, int centerIndex)
{
    std::vector<int> order;
    order.reserve(std::max(0, count));
    for (int i = count - 1; i > centerIndex; --i)
        order.push_back(i);
    for (int i = 0; i < std::min(centerIndex, count); ++i)
        order.push_back(i);
    if (centerIndex >= 0 && centerIndex < count)
        order.push_back(centerIndex);
    return order;
}

// Fills in one draw completely except for culling, which the caller has done. Uses
// m_viewProjection and m_background as build() left them.
DrawItem FlowDrawList::prepareDraw(const Zimbrel3DImageRHI &slide, DrawItem::Kind kind, quint32 texture, float viewRotate, const Preset &preset) const
{
    DrawItem item;
    item.slideIndex = slide.index;
    item.kind = kind;
    item.texture = texture;

    const QMatrix4x4 model = modelMatrix(slide, kind);
    std::memcpy(item.instance.model, model.constData(), sizeof(item.instance.model));

    // Is 1 at the middle of the row and falls evenly to 0 at the fade distance: with a distance of
    // 10, x = 4 gives 0.6. It goes negative further out, which shadeAmount() clamps.
    const float fade = 1 - std::abs(slide.current.x) / (std::abs(viewRotate) * preset.lightStrength + preset.fadeOutDist);
    const float R = preset.rotation;
    const float rot = slide.current.rot;
    // a shades the left edge and b the right, 1 meaning unshaded. With R = -70, a slide at rot =
    // -35 gets a = 0.5 and b = 1. R = 0 must not be divided by and leaves both at 1.
    const float a = (R != 0 && rot < 0) ? 1 - rot / R : 1;
    const float b = (R != 0 && rot > 0) ? 1 - rot / (-R) : 1;
    // Both reach 1 at k = 1, but the bottom darkens far more: k = 0.5 gives 0.9 at the top and
    // 0.51 at the bottom.
    auto top = [](float k) { return shadingTop + (1 - shadingTop) * k; };
    auto bottom = [](float k) { return shadingBottom + (1 - shadingBottom) * k; };
    float *shading = item.instance.shading;
    switch (kind) {
    case DrawItem::Card:
        shading[0] = top(a), shading[1] = bottom(a), shading[2] = top(b), shading[3] = bottom(b);
        item.instance.opacity = fade;
        break;
    case DrawItem::Reflection:
        // Top and bottom change places against the card, so the shades agree along the edge where
        // the two meet.
        shading[0] = bottom(a), shading[1] = top(a), shading[2] = bottom(b), shading[3] = top(b);
        item.instance.opacity = fade;
        break;
    case DrawItem::Ribbon:
        // One shade for the whole ribbon, that of the card's upper right corner. The fade is
        // already multiplied in, so opacity has to stay 1 or it would count twice.
        shading[0] = shading[1] = shading[2] = shading[3] = top(b) * fade;
        item.instance.opacity = 1;
        break;
    case DrawItem::Overlay:
        break;
    }
    item.instance.flip = kind == DrawItem::Reflection ? 1 : 0;

    FlowUniformBlock &u = item.uniforms;
    std::memcpy(u.viewProjection, m_viewProjection.constData(), sizeof(u.viewProjection));
    std::memcpy(u.backgroundColor, m_background, sizeof(u.backgroundColor));
    u.pad0 = 0;
    u.reflectionUp = reflectionUp;
    u.reflectionDown = reflectionDown;
    u.isReflection = kind == DrawItem::Reflection ? 1 : 0;
    u.pad1 = 0;
    return item;
}

void FlowDrawList::build(const FlowScene &scene, const FlowFrameParams &params)
{
    // These members have to be set before the first prepareDraw() call below, which copies them
    // into each item.
    m_items.clear();
    m_pixelSize = params.pixelSize;
    m_viewProjection = viewProjection(scene.preset, scene.viewRotate, params.pixelSize);
    m_background[0] = float(params.backgroundColor.redF());
    m_background[1] = float(params.backgroundColor.greenF());
    m_background[2] = float(params.backgroundColor.blueF());

    const int count = scene.count();
    const int centre = scene.centerIndex;
    // The order of drawOrder(), walked without building the list every frame.
    auto forEachInOrder = [&](auto &&visit) {
        for (int i = count - 1; i > centre; --i)
            visit(i);
        for (int i = 0; i < std::min(centre, count); ++i)
            visit(i);
        if (centre >= 0 && centre < count)
            visit(centre);
    };

    // A card faded all the way shows nothing but the background colour, and while the row
    // steps back from the centre what lies behind it is further out and faded too: leaving
    // it out changes nothing on screen and saves its fill, which decides software GL speed.
    const float fadeDistance = std::abs(scene.viewRotate) * scene.preset.lightStrength + scene.preset.fadeOutDist;
    const bool rowStepsBack = scene.preset.zDistance >= 0;
    // Must stay the same formula as the fade in prepareDraw(), or cards would disappear while
    // still visible.
    auto fadedOut = [&](const Zimbrel3DImageRHI &slide) {
        return rowStepsBack && 1 - std::abs(slide.current.x) / fadeDistance <= 0;
    };

    // Reflections get a pass of their own, so every card comes later in the list than any
    // reflection.
    forEachInOrder([&](int i) {
        const Zimbrel3DImageRHI &slide = scene.slides[i];
        if (slide.texture != 0 && !fadedOut(slide) && isOnScreen(m_viewProjection, slide, DrawItem::Reflection))
            m_items.push_back(prepareDraw(slide, DrawItem::Reflection, slide.texture, scene.viewRotate, scene.preset));
    });
    forEachInOrder([&](int i) {
        const Zimbrel3DImageRHI &slide = scene.slides[i];
        if (slide.texture == 0 || fadedOut(slide) || !isOnScreen(m_viewProjection, slide, DrawItem::Card))
            return;
        m_items.push_back(prepareDraw(slide, DrawItem::Card, slide.texture, scene.viewRotate, scene.preset));
        // marks and loaded may be shorter than the row; slides past their end get no ribbon. The
        // ribbon directly follows its own card, so cards nearer the centre are still drawn after
        // it.
        if (!params.showMarks || i >= scene.marks.size() || i >= scene.loaded.size() || !scene.loaded[i])
            return;
        const int mark = scene.marks[i];
        if (mark == 0)
            return;
        // 1 selects the read ribbon, any other non-zero mark the reading one.
        const quint32 ribbon = mark == 1 ? params.readRibbon : params.readingRibbon;
        if (ribbon != 0 && isOnScreen(m_viewProjection, slide, DrawItem::Ribbon))
            m_items.push_back(prepareDraw(slide, DrawItem::Ribbon, ribbon, scene.viewRotate, scene.preset));
    });
}

void FlowDrawList::addOverlay(const QRect &rect, quint32 texture)
{
    // Keeps the divisions below defined for an empty frame.
    const float w = float(std::max(1, m_pixelSize.width()));
    const float h = float(std::max(1, m_pixelSize.height()));
    DrawItem item;
    item.kind = DrawItem::Overlay;
    item.texture = texture;
    // The unit card straight onto the rectangle in clip space, the camera left out.
    QMatrix4x4 model;
    // Pixels count down from the top, clip space up from the middle. In an 800 by 600 frame the
    // rectangle (0, 500, 800, 100) gets its centre at (0, -0.833) and the scale (2, 0.333), so it
    // fills the lowest sixth.
    model.translate((rect.x() + rect.width() * 0.5f) * 2 / w - 1, 1 - (rect.y() + rect.height() * 0.5f) * 2 / h, 0);
    model.scale(rect.width() * 2 / w, rect.height() * 2 / h, 1);
    std::memcpy(item.instance.model, model.constData(), sizeof(item.instance.model));
    std::fill(std::begin(item.instance.shading), std::end(item.instance.shading), 1.0f);
    item.instance.opacity = 1;
    item.instance.flip = 0;

    FlowUniformBlock &u = item.uniforms;
    // A default QMatrix4x4 is the identity, which leaves the clip space position from the model
    // matrix as it is.
    const QMatrix4x4 identity;
    std::memcpy(u.viewProjection, identity.constData(), sizeof(u.viewProjection));
    std::memcpy(u.backgroundColor, m_background, sizeof(u.backgroundColor));
    u.pad0 = 0;
    u.reflectionUp = reflectionUp;
    u.reflectionDown = reflectionDown;
    u.isReflection = 0;
    u.pad1 = 0;
    m_items.push_back(item);
}

QByteArray FlowDrawList::packInstances() const
{
    // The bytes can start uninitialized because the loop overwrites every one of them.
    QByteArray bytes(qsizetype(m_items.size() * sizeof(FlowInstanceData)), Qt::Uninitialized);
    char *out = bytes.data();
    for (const DrawItem &item : m_items) {
        std::memcpy(out, &item.instance, sizeof(FlowInstanceData));
        out += sizeof(FlowInstanceData);
    }
    return bytes;
}

// alignedSize must be at least the size of the block, as from alignedUniformSize(); with less,
// blocks would overlap and the last copy would run past the end. The gaps are zero.
QByteArray FlowDrawList::packUniforms(int alignedSize) const
{
    QByteArray bytes(qsizetype(m_items.size()) * alignedSize, '\0');
    for (size_t j = 0; j < m_items.size(); ++j)
        std::memcpy(bytes.data() + j * alignedSize, &m_items[j].uniforms, sizeof(FlowUniformBlock));
    return bytes;
}

int FlowDrawList::alignedUniformSize(int alignment)
{
    const int size = int(sizeof(FlowUniformBlock));
    if (alignment <= 1)
        return size;
    // Rounds up to the next multiple: 96 bytes become 256 for an alignment of 256, and 128 for 64.
    return (size + alignment - 1) / alignment * alignment;
}

float FlowDrawList::shadeAmount(const FlowInstanceData &instance, float localX, float localY, float texV)
{
    auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    const float y = std::clamp(localY + 0.5f, 0.0f, 1.0f);
    const float x = std::clamp(localX + 0.5f, 0.0f, 1.0f);
    const float *s = instance.shading;
    const float left = mix(s[1], s[0], y);
    const float right = mix(s[3], s[2], y);
    float amount = mix(left, right, x) * instance.opacity;
    // Only reflections take this gradient, from 0 at texV 0 to 0.33 at texV 1.
    if (instance.flip > 0.5f)
        amount *= mix(reflectionUp, reflectionDown, texV);
    return std::clamp(amount, 0.0f, 1.0f);
}
