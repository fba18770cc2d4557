/*
 * Reads a cover file and hands it on at a width chosen by performance level, with decode() only
 * unpacking the path for the static loadCover().
 */
#include "imageloader3d.h"

#include "zimbrelcomicflow3d.h"

#include <QImageReader>

ImageLoader3D::ImageLoader3D(ZimbrelComicFlow3D *flow)
    : FlowImageLoader(flow)
{
    setObjectName(QStringLiteral("ImageLoader3D"));
}

ImageLoader3D::~ImageLoader3D()
{
    // The thread has to end here, while this class's decode() override still exists; the base
    // destructor would be too late.
    stop();
    wait();
}

int ImageLoader3D::widthForPerformance(int performance)
{
    switch (performance) {
    case 0:
        return 200;
    case 1:
        return 256;
    case 2:
        return 320;
    default:
        return 0;
    }
}

QImage ImageLoader3D::loadCover(const QString &path, int performance)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    return toTextureImage(reader.read(), widthForPerformance(performance));
}

QImage ImageLoader3D::decode(const QVariant &source, int performance) const
{
    return loadCover(source.toString(), performance);
}
