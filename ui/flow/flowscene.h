#ifndef FLOWSCENE_H
#define FLOWSCENE_H

#include "preset.h"

#include <QList>
#include <QSize>
#include <QVector3D>

// A card's centre in scene units and its turn about the vertical axis in degrees.
struct SlidePosition {
    float x = 0;
    float y = 0;
    float z = 0;
    float rot = 0;
};

// One slide of a flow. `texture` is a GPU texture name (0 = none yet); a slide that shows
// the shared placeholder does not own it.
struct Zimbrel3DImageRHI {
    quint32 texture = 0;
    float width = 0;
    float height = 0;
    float radius = 0;
    int index = 0;
    SlidePosition current;
    SlidePosition target;
};

// The row of slides of a 3D flow without any drawing: target places, the animation step,
// the user's moves, list changes and the hit test. Plain data owned by the flow widget and
// used on the GUI thread only; operations report the textures a caller must release.
class FlowScene
{
public:
    static constexpr float placeholderHeight = 1.4583334f;
    static constexpr SlidePosition centerPosition{0, 0, 1, 0};

    explicit FlowScene(const Preset &preset);

    int count() const { return int(slides.size()); }
    bool isSlide(int index) const { return index >= 0 && index < slides.size(); }

    // Offset is a slide's index minus the centre index.
    SlidePosition targetPosition(int offset) const;

    struct Step {
        bool moved = false;   // some slide moved in this frame
        bool settled = false; // the centre slide is near its place: time to load images
    };
    Step updatePositions();

    // Moves of the user; each returns true when the centre changed.
    bool showPrevious();
    bool showNext();
    bool showSlide(int index);
    bool setCenterIndexWithoutAnimation(int index);

    void addSlide(quint32 texture, float width, float height, int index);
    void insertSlide(int index);
    // Returns the slide's own texture to release (0 when none or the placeholder).
    quint32 remove(int index);
    // False when the slide no longer carries `index` (the caller keeps the texture).
    bool replaceSlide(quint32 texture, float width, float height, int index);
    // Returns every own texture to release.
    QList<quint32> clear();
    // Appends `count` placeholder slides; returns the centre to announce.
    int appendPlaceholders(int count);
    // Forgets every texture (the GPU objects are gone): slides fall back to placeholders.
    void dropTextures();

    void resetAnimation();

    // The slides around `center` in the order images are loaded: center, +1, -1, +2, -2,
    // ... up to `window` each way, limited to 0..count-1.
    static QList<int> nearestFirst(int center, int window, int count);

    // Where the pointer at (x, y) meets the plane of `slide`, in the card's own units.
    QVector3D planeIntersection(int x, int y, const Zimbrel3DImageRHI &slide, QSize pixelSize, qreal devicePixelRatio) const;

    QList<Zimbrel3DImageRHI> slides;
    QList<bool> loaded;
    QList<int> marks;
    int centerIndex = 0;
    Preset preset;
    float restStep;
    float viewRotate = 0;
    bool moving = false;
    bool flowRightToLeft = false;
    int pendingCount = -1;
    int pendingCenter = -1;
    quint32 placeholderTexture = 0;

private:
    void speedUp();
};

#endif
