#ifndef IMAGELOADERBYTEARRAY3D_H
#define IMAGELOADERBYTEARRAY3D_H

#include "flowimageloader.h"

#include <QByteArray>

class ZimbrelPageFlow3D;

// Decodes the raw bytes of one page at a time into a thumbnail for the viewer's page flow,
// on its own thread. Owned by the flow; deleting it stops and joins the thread after the
// decode in progress.
class ImageLoaderByteArray3D : public FlowImageLoader
{
public:
    explicit ImageLoaderByteArray3D(ZimbrelPageFlow3D *flow);
    ~ImageLoaderByteArray3D() override;

    void request(int idx, const QByteArray &rawData, int performance) { FlowImageLoader::request(idx, rawData, performance); }
    bool isWorking() const { return isBusy(); }

    static int widthForPerformance(int performance);
    static QImage decodeThumbnail(const QByteArray &rawData, int performance);

protected:
    QImage decode(const QVariant &source, int performance) const override;
};

#endif
