/*
 * Turns a page's raw bytes into a thumbnail by decoding the whole image, then handing it to
 * toTextureImage() with the width for the performance level.
 */
#include "imageloaderbytearray3d.h"

#include "zimbrelpageflow3d.h"

ImageLoaderByteArray3D::ImageLoaderByteArray3D(ZimbrelPageFlow3D *flow)
    : FlowImageLoader(flow)
{
    setObjectName(QStringLiteral("PageThumbnails"));
}

ImageLoaderByteArray3D::~ImageLoaderByteArray3D()
{
    // Joined here and not left to the base, because the thread calls this class's decode(), which
    // no longer exists once this destructor is done.
    stop();
    wait();
}

int ImageLoaderByteArray3D::widthForPerformance(int performance)
{
    switch (performance) {
    case 0:
        return 128;
    case 1:
        return 196;
    case 2:
        return 256;
    case 3:
        return 320;
    default:
        return 0;
    }
}

QImage ImageLoaderByteArray3D::decodeThumbnail(const QByteArray &rawData, int performance)
{
    return toTextureImage(QImage::fromData(rawData), widthForPerformance(performance));
}

QImage ImageLoaderByteArray3D::decode(const QVariant &source, int performance) const
{
    return decodeThumbnail(source.toByteArray(), performance);
}
