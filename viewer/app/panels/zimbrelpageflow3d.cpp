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
    if (state.working)
        return;
    FlowScene &scene = flowScene();
    const int idx = state.idx;
    if (idx >= 0 && state.answered && scene.isSlide(idx) && idx < scene.loaded.size() && !scene.loaded[idx]) {
        if (state.img.isNull()) {
            failed[idx] = true;
        } else if (hasRenderer()) {
            const quint32 texture = createTexture(state.img.size());
            if (texture == 0) {
                failed[idx] = true; // too large for this GPU: asking again would loop
            } else {
                const float aspect = float(state.img.height()) / float(state.img.width());
                replaceTexture(texture, 1.0f, aspect, idx);
                if (scene.loaded[idx])
                    pendingUploads.append({idx, state.img});
                else
                    releaseTexture(texture);
            }
        }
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
