#ifndef IMAGELOADER3D_H
#define IMAGELOADER3D_H

#include "flowimageloader.h"

#include <QString>

class ZimbrelComicFlow3D;

// Decodes the cover files of a ZimbrelComicFlow3D, one at a time on its own thread,
// scaled by the flow's performance level. Owned by the flow; deleting it stops and joins
// the thread after the decode in progress.
class ImageLoader3D : public FlowImageLoader
{
public:
    explicit ImageLoader3D(ZimbrelComicFlow3D *flow);
    ~ImageLoader3D() override;

    void request(int index, const QString &path, int performance) { FlowImageLoader::request(index, path, performance); }

    // Width of the decoded cover for a performance level; 0 keeps the full size.
    static int widthForPerformance(int performance);
    static QImage loadCover(const QString &path, int performance);

protected:
    QImage decode(const QVariant &source, int performance) const override;
};

#endif
