#ifndef ZIMBRELPAGEFLOW3D_H
#define ZIMBRELPAGEFLOW3D_H

#include "zimbrelflow3d.h"

#include <QByteArray>
#include <QList>

#include <memory>

class ImageLoaderByteArray3D;

// The viewer's page flow: one slide per page of the open comic, thumbnails decoded from
// the pages' raw bytes by an ImageLoaderByteArray3D, nearest to the centre first. Owns
// the loader, whose thread ends with the flow. GUI thread only.
class ZimbrelPageFlow3D : public ZimbrelFlow3D
{
public:
    ZimbrelPageFlow3D(QWidget *parent, Preset preset);
    ~ZimbrelPageFlow3D() override;

    // A new comic of `count` pages: every page back to "bytes missing".
    void setPageCount(int count);
    // The raw bytes of a page arrived; an index outside the pages is ignored.
    void setRawImage(int index, const QByteArray &bytes);

    void updateImageData() override;

    static int windowForPerformance(int performance);
    ImageLoaderByteArray3D *imageLoader() const { return worker.get(); }
    bool hasFailed(int index) const { return index >= 0 && index < failed.size() && failed[index]; }

protected:
    void renderingLost() override;

private:
    QList<bool> imagesReady;
    QList<QByteArray> rawImages;
    // Pages whose bytes are no image: not decoded again until new bytes arrive.
    QList<bool> failed;
    std::unique_ptr<ImageLoaderByteArray3D> worker;
};

#endif
