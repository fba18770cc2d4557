#include "zimbrelpageflow3d.h"

#include "imageloaderbytearray3d.h"

ZimbrelPageFlow3D::ZimbrelPageFlow3D(QWidget *parent, Preset preset)
    : ZimbrelFlow3D(parent, preset)
    , worker(std::make_unique<ImageLoaderByteArray3D>(this))
{
}

ZimbrelPageFlow3D::~ZimbrelPageFlow3D()
{
    // Join before the base goes: the thread queues calls to this flow.
    worker.reset();
}

void ZimbrelPageFlow3D::setPageCount(int count)
{
    worker->resetRequest();
    clear();
    count = std::max(0, count);
    if (isInitialized())
        populate(count);
    else
        setPendingCount(count);
    imagesReady = QList<bool>(count, false);
    rawImages = QList<QByteArray>(count);
    failed = QList<bool>(count, false);
}

void ZimbrelPageFlow3D::setRawImage(int index, const QByteArray &bytes)
{
    if (index < 0 || index >= rawImages.size())
        return;
    rawImages[index] = bytes;
    imagesReady[index] = true;
    failed[index] = false;
    startAnimationTimer();
}

int ZimbrelPageFlow3D::windowForPerformance(int performance)
{
    switch (performance) {
    case 1:
        return 10;
    case 2:
        return 12;
    case 3:
        return 14;
    default:
        return 8;
    }
}

void ZimbrelPageFlow3D::updateImageData()
{
    const ImageLoaderByteArray3D::State state = worker->state();
    if (state.busy)
        return;
    FlowScene &scene = flowScene();
    const int idx = state.index;
    if (idx >= 0 && state.answered && scene.isSlide(idx) && idx < scene.loaded.size() && !scene.loaded[idx]) {
        // Bytes that are no image, or a picture too large for this GPU, are not asked for
        // again: asking would decode the same page on every frame and hold up the others.
        if (state.result.isNull() || attachImage(idx, state.result) == Attach::NoTexture)
            failed[idx] = true;
    }

    const int count = scene.count();
    for (int i : FlowScene::nearestFirst(scene.centerIndex, windowForPerformance(performanceLevel()), count)) {
        if (i < rawImages.size() && !rawImages[i].isEmpty() && !scene.loaded[i] && imagesReady[i] && !failed[i]) {
            worker->request(i, rawImages[i], performanceLevel());
            return;
        }
    }
}

void ZimbrelPageFlow3D::renderingLost()
{
    worker->resetRequest();
}
