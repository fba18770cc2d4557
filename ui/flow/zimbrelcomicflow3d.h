#ifndef ZIMBRELCOMICFLOW3D_H
#define ZIMBRELCOMICFLOW3D_H

#include "zimbrelflow3d.h"

#include <QSet>
#include <QStringList>

#include <memory>

class ImageLoader3D;

// The library's cover flow: one slide per cover file path, placeholders replaced by the
// real covers around the centre, nearest first, decoded one at a time by its
// ImageLoader3D. Owns the loader; the loader's thread ends with the flow. GUI thread only.
class ZimbrelComicFlow3D : public ZimbrelFlow3D
{
    Q_OBJECT
public:
    ZimbrelComicFlow3D(QWidget *parent, Preset preset);
    ~ZimbrelComicFlow3D() override;

    void setImagePaths(const QStringList &paths);
    void add(const QString &path, int index);
    void remove(int index) override;
    void resortCovers(const QList<int> &newOrder);

    const QStringList &imagePaths() const { return paths; }
    ImageLoader3D *imageLoader() const { return loader.get(); }

    static int windowForPerformance(int performance);

public slots:
    void updateImageData() override;

protected:
    void renderingLost() override;

private:
    std::unique_ptr<ImageLoader3D> loader;
    QStringList paths;
    QSet<int> triedIndexes;
    int lastCenter = -1;
};

#endif
