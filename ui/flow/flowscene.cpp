/*
 * Moves a row of cards towards places computed from their distance to a centre index, one frame
 * per updatePositions() call. A user's move only changes centerIndex, raises the step and sets
 * moving; the following frames recompute the targets and close part of the remaining gap.
 * Inserting and removing renumber the later slides, because replaceSlide() compares slide.index
 * with the list position. A centre chosen before any slides exist waits in pendingCenter until
 * appendPlaceholders() applies it.
 */
#include "flowscene.h"

#include <QMatrix4x4>

#include <algorithm>
#include <cmath>

// restStep lies one speed-up below the preset's step, so the first move after a rest brings the
// step back to the preset's value: with Classic 0.08 / 1.5 is about 0.053, and speedUp() turns
// that into 0.08 again.
FlowScene::FlowScene(const Preset &preset)
    : preset(preset)
    , restStep(preset.animationStep / preset.animationSpeedUp)
{
}

SlidePosition FlowScene::targetPosition(int offset) const
{
    if (flowRightToLeft)
        offset = -offset;
    if (offset == 0)
        return centerPosition;
    const float o = float(offset);
    // With Classic, offset 2 gives x = 1 + 2 * 0.18 = 1.36, z = -0.2 and a turn of -40 degrees;
    // offset -2 gives x = -1.36, the same z and +40. For negative offsets o already carries the
    // sign, so y and z need no minus there.
    if (offset > 0)
        return {preset.centerDistance + o * preset.xDistance, -(o * preset.yDistance), -(o * preset.zDistance), preset.rotation};
    return {o * preset.xDistance - preset.centerDistance, o * preset.yDistance, o * preset.zDistance, -preset.rotation};
}

FlowScene::Step FlowScene::updatePositions()
{
    Step step;
    const float animationStep = preset.animationStep;
    for (int i = int(slides.size()) - 1; i >= 0; --i) {
        Zimbrel3DImageRHI &slide = slides[i];
        slide.target = targetPosition(i - centerIndex);
        const double dx = double(slide.target.x) - slide.current.x;
        const double dy = double(slide.target.y) - slide.current.y;
        const double dz = double(slide.target.z) - slide.current.z;
        const double drot = double(slide.target.rot) - slide.current.rot;
        // A frame covers only a share of the gap: at step 0.1 a distance of 2 shrinks to 1.8, then
        // 1.62. These thresholds end a motion that would otherwise creep on.
        const bool atRest = std::abs(drot) < 0.01 && std::abs(dx) < 0.001 && std::abs(dy) < 0.001 && std::abs(dz) < 0.001;
        if (atRest)
            continue;
        slide.current.x += float(dx) * animationStep;
        slide.current.y += float(dy) * animationStep;
        slide.current.z += float(dz) * animationStep;
        if (std::abs(drot) > 0.01)
            slide.current.rot += preset.rotationSpeed * animationStep * float(drot);
        else
            moving = false;
        step.moved = true;
    }
    // The tilt fades only while moving is off: with a decay of 0.08 a viewRotate of 1 becomes
    // 0.92, then about 0.85. A centre that settles further down affects this from the next frame.
    if (!moving)
        viewRotate = viewRotate + (0 - viewRotate) * preset.viewRotateDecay;
    if (isSlide(centerIndex)) {
        const Zimbrel3DImageRHI &centre = slides[centerIndex];
        if (std::abs(centre.current.x - centre.target.x) <= 1.0f) {
            preset.animationStep = restStep;
            moving = false;
            step.settled = true;
        }
    }
    return step;
}

void FlowScene::speedUp()
{
    // Quick repeated moves gain speed up to a cap: in Classic 0.08 would become 0.12 and is held
    // at 0.1.
    preset.animationStep = std::min(preset.animationStep * preset.animationSpeedUp, preset.animationStepMax);
}

bool FlowScene::showPrevious()
{
    if (centerIndex <= 0)
        return false;
    --centerIndex;
    speedUp();
    // Only a move made while another is running tilts the view. The limit is tested before the
    // subtraction, so viewRotate can pass -1 by less than one viewRotateAdd.
    if (moving && viewRotate > -1)
        viewRotate -= preset.viewRotateAdd;
    moving = true;
    return true;
}

bool FlowScene::showNext()
{
    // In an empty row count() - 1 is -1, so a centerIndex of 0 already stops here.
    if (centerIndex >= count() - 1)
        return false;
    ++centerIndex;
    speedUp();
    if (moving && viewRotate < 1)
        viewRotate += preset.viewRotateAdd;
    moving = true;
    return true;
}

bool FlowScene::showSlide(int index)
{
    if (!isSlide(index))
        return false;
    // Choosing the current centre again still restarts the motion; only the result tells the two
    // cases apart.
    const bool changed = index != centerIndex;
    centerIndex = index;
    speedUp();
    if (moving && viewRotate < 1)
        viewRotate += preset.viewRotateAdd;
    moving = true;
    return changed;
}

bool FlowScene::setCenterIndexWithoutAnimation(int index)
{
    if (index < 0)
        return false;
    // With no slides to centre yet the wish is stored, limited to the expected count: index 9 with
    // pendingCount 5 becomes 4. The result is false because centerIndex has not moved.
    if (slides.isEmpty() && pendingCount > 0) {
        pendingCenter = std::min(index, pendingCount - 1);
        return false;
    }
    if (index >= count())
        return false;
    const bool changed = index != centerIndex;
    pendingCenter = -1;
    centerIndex = index;
    for (int i = 0; i < slides.size(); ++i) {
        slides[i].target = targetPosition(i - centerIndex);
        slides[i].current = slides[i].target;
    }
    resetAnimation();
    return changed;
}

void FlowScene::resetAnimation()
{
    preset.animationStep = restStep;
    viewRotate = 0;
    moving = false;
}

void FlowScene::addSlide(quint32 texture, float width, float height, int index)
{
    if (index == -1) {
        Zimbrel3DImageRHI slide;
        index = count();
        // The new card glides in from one unit further back.
        slide.current = targetPosition(index);
        slide.current.z -= 1;
        slides.append(slide);
    }
    if (!isSlide(index))
        return;
    Zimbrel3DImageRHI &slide = slides[index];
    slide.texture = texture;
    slide.width = width;
    slide.height = height;
    slide.index = index;
}

void FlowScene::insertSlide(int index)
{
    if (index < 0 || index > count())
        return;
    slides.insert(index, Zimbrel3DImageRHI{});
    // loaded and marks can be shorter than slides, and a QList cannot be inserted into beyond its
    // end, so each position is capped at that list's own size.
    loaded.insert(std::min<qsizetype>(index, loaded.size()), false);
    marks.insert(std::min<qsizetype>(index, marks.size()), 0);
    for (int i = index + 1; i < slides.size(); ++i)
        slides[i].index += 1;
    Zimbrel3DImageRHI &slide = slides[index];
    slide.texture = placeholderTexture;
    slide.width = 1;
    slide.height = placeholderHeight;
    slide.index = index;
}

quint32 FlowScene::remove(int index)
{
    if (!isSlide(index))
        return 0;
    if (index < loaded.size())
        loaded.removeAt(index);
    if (index < marks.size())
        marks.removeAt(index);
    // With centre 3, removing card 1 keeps the same card centred, now at 2; removing card 3 itself
    // centres its predecessor. At 0 the centre stays and the next card takes over.
    if (centerIndex >= index && centerIndex > 0)
        --centerIndex;
    for (int i = index + 1; i < slides.size(); ++i)
        slides[i].index -= 1;
    const quint32 texture = slides[index].texture;
    slides.removeAt(index);
    return texture != placeholderTexture ? texture : 0;
}

bool FlowScene::replaceSlide(quint32 texture, float width, float height, int index)
{
    if (!isSlide(index))
        return false;
    Zimbrel3DImageRHI &slide = slides[index];
    const bool taken = slide.index == index;
    if (taken) {
        slide.texture = texture;
        slide.width = width;
        slide.height = height;
    }
    // A refused texture also clears the flag, so the cover counts as still to be loaded.
    if (index < loaded.size())
        loaded[index] = taken;
    return taken;
}

QList<quint32> FlowScene::clear()
{
    QList<quint32> own;
    for (const Zimbrel3DImageRHI &slide : std::as_const(slides)) {
        if (slide.texture != 0 && slide.texture != placeholderTexture)
            own.append(slide.texture);
    }
    centerIndex = 0;
    loaded.clear();
    marks.clear();
    slides.clear();
    pendingCenter = -1;
    return own;
}

int FlowScene::appendPlaceholders(int count)
{
    slides.reserve(slides.size() + count);
    for (int i = 0; i < count; ++i)
        addSlide(placeholderTexture, 1, placeholderHeight, -1);
    loaded = QList<bool>(slides.size(), false);
    int centre = 0;
    // This has to follow the loop above: while the row is empty, setCenterIndexWithoutAnimation()
    // may only store the wish again.
    if (pendingCenter >= 0 && count > 0) {
        centre = std::min(pendingCenter, count - 1);
        setCenterIndexWithoutAnimation(centre);
    }
    return centre;
}

void FlowScene::dropTextures()
{
    for (int i = 0; i < slides.size(); ++i) {
        slides[i].texture = 0;
        slides[i].width = 1;
        slides[i].height = placeholderHeight;
    }
    std::fill(loaded.begin(), loaded.end(), false);
    placeholderTexture = 0;
}

QVector3D FlowScene::planeIntersection(int x, int y, const Zimbrel3DImageRHI &slide, QSize pixelSize, qreal devicePixelRatio) const
{
    const int w = std::max(1, pixelSize.width());
    const int h = std::max(1, pixelSize.height());
    QMatrix4x4 projection;
    projection.perspective(preset.zoom, float(w) / float(h), 1.0f, 200.0f);
    QMatrix4x4 modelView;
    // The matrix includes the card's own place, turn and size, so unproject() yields points in
    // card units and the card itself lies in the plane z = 0.
    modelView.translate(preset.cfX, preset.cfY, preset.cfZ);
    modelView.rotate(preset.cfRX, 1, 0, 0);
    modelView.rotate(viewRotate * preset.maxAngle + preset.cfRY, 0, 1, 0);
    modelView.rotate(preset.cfRZ, 0, 0, 1);
    modelView.translate(slide.current.x, slide.current.y, slide.current.z);
    modelView.rotate(slide.current.rot, 0, 1, 0);
    modelView.scale(slide.width, slide.height, 1);

    const QRect viewport(0, 0, w, h);
    const float px = float(x * devicePixelRatio);
    const float py = float(y * devicePixelRatio);
    const QVector3D nearPoint = QVector3D(px, py, 0).unproject(modelView, projection, viewport);
    const QVector3D farPoint = QVector3D(px, py, 1).unproject(modelView, projection, viewport);
    const QVector3D direction = farPoint - nearPoint;
    // A ray parallel to the card has no single meeting point, and the division below would be by
    // zero.
    if (qFuzzyIsNull(direction.z()))
        return nearPoint;
    // With the near point at z = 3 and the far one at z = -9, t is -3 / -12 = 0.25, which lands on
    // z = 0.
    const float t = -nearPoint.z() / direction.z();
    return nearPoint + direction * t;
}

// Center 5, window 2 and count 7 give 5, 6, 4, 3: index 7 is out of range and is skipped without
// ending the walk.
QList<int> FlowScene::nearestFirst(int center, int window, int count)
{
    QList<int> order;
    auto consider = [&](int i) {
        if (i >= 0 && i < count)
            order.append(i);
    };
    consider(center);
    for (int d = 1; d <= window; ++d) {
        consider(center + d);
        consider(center - d);
    }
    return order;
}
