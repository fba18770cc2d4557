#ifndef FLOWDRAWLIST_H
#define FLOWDRAWLIST_H

#include "flowscene.h"

#include <QByteArray>
#include <QColor>
#include <QMatrix4x4>
#include <QRect>

#include <vector>

// Per-draw data exactly as the shaders read it: the instance attributes (88 bytes,
// binding 1) and the std140 uniform block (96 bytes, binding 0).
struct FlowInstanceData {
    float model[16];  // column by column
    float shading[4]; // left top, left bottom, right top, right bottom
    float opacity;
    float flip;
};
static_assert(sizeof(FlowInstanceData) == 88);

struct FlowUniformBlock {
    float viewProjection[16];
    float backgroundColor[3];
    float pad0;
    float reflectionUp;
    float reflectionDown;
    qint32 isReflection;
    float pad1;
};
static_assert(sizeof(FlowUniformBlock) == 96);

struct DrawItem {
    enum Kind { Reflection, Card, Ribbon, Overlay };
    int slideIndex = -1;
    Kind kind = Card;
    quint32 texture = 0;
    FlowInstanceData instance;
    FlowUniformBlock uniforms;
};

// What a frame needs beyond the scene.
struct FlowFrameParams {
    QSize pixelSize;
    QColor backgroundColor = Qt::black;
    bool showMarks = true;
    quint32 readRibbon = 0;    // 0 = no read ribbon texture
    quint32 readingRibbon = 0; // 0 = no reading ribbon texture
};

// Builds the back-to-front list of draws of one frame from a flow's scene: projection and
// view, culling, draw order, shading, and the packed bytes for the GPU buffers. Plain
// C++ without any GPU object; the flow widget uses it on the GUI thread.
class FlowDrawList
{
public:
    static constexpr float shadingTop = 0.8f;
    static constexpr float shadingBottom = 0.02f;
    static constexpr float reflectionUp = 0.0f;
    static constexpr float reflectionDown = 0.33f;
    static constexpr float fieldOfView = 20.0f;

    static QMatrix4x4 viewProjection(const Preset &preset, float viewRotate, QSize pixelSize);
    static QMatrix4x4 modelMatrix(const Zimbrel3DImageRHI &slide, DrawItem::Kind kind);
    static bool isOnScreen(const QMatrix4x4 &viewProjection, const Zimbrel3DImageRHI &slide, DrawItem::Kind kind);
    // The slide indices in drawing order: right of the centre from the last inwards, then
    // left of it from the first inwards, then the centre.
    static std::vector<int> drawOrder(int count, int centerIndex);

    // Rebuilds `items` for the scene as it is now (run the animation step first).
    void build(const FlowScene &scene, const FlowFrameParams &params);
    // Appends a flat picture over the frame (the caption) covering `rect`, in pixels of the
    // frame built last from its top left corner, with the texture upright and unshaded.
    // Overlays come after every slide and are drawn without the depth test.
    void addOverlay(const QRect &rect, quint32 texture);

    const std::vector<DrawItem> &items() const { return m_items; }
    const QMatrix4x4 &viewProjectionMatrix() const { return m_viewProjection; }

    // The instance buffer: 88 bytes per draw, in draw order.
    QByteArray packInstances() const;
    // The uniform buffer: one 96-byte block per draw at multiples of `alignedSize`.
    QByteArray packUniforms(int alignedSize) const;
    static int alignedUniformSize(int alignment);

    // How much of the texture colour a fragment shows (0 = background only), as the
    // fragment shader computes it before its dither; local x and y run from -0.5 to 0.5.
    static float shadeAmount(const FlowInstanceData &instance, float localX, float localY, float texV);

private:
    DrawItem prepareDraw(const Zimbrel3DImageRHI &slide, DrawItem::Kind kind, quint32 texture, float viewRotate, const Preset &preset) const;

    std::vector<DrawItem> m_items;
    QMatrix4x4 m_viewProjection;
    QSize m_pixelSize;
    float m_background[3] = {0, 0, 0};
};

#endif
