/*
 * Writes solid-colour cover files with a darker frame, maps scene points to frame pixels and
 * judges the colour found there, so that a test can tell which cover was drawn where.
 */
#ifndef FLOWTESTSUPPORT_H
#define FLOWTESTSUPPORT_H

#include "flowdrawlist.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

// Cover pictures and pixel probes shared by the flow tests.
namespace flowtest {

inline QString makeCover(const QString &dir, const QString &name, const QColor &colour, QSize size = {200, 300})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(QPen(colour.darker(130), 4));
    painter.drawRect(image.rect().adjusted(8, 8, -8, -8));
    painter.end();
    const QString path = QDir(dir).filePath(name);
    image.save(path, "PNG");
    return path;
}

// Where a point of the scene lands in a frame of `size` pixels (top-left origin).
inline QPoint project(const FlowScene &scene, QSize size, QVector3D point)
{
    const QMatrix4x4 vp = FlowDrawList::viewProjection(scene.preset, scene.viewRotate, size);
    const QVector4D clip = vp * QVector4D(point, 1);
    const float x = clip.x() / clip.w();
    const float y = clip.y() / clip.w();
    // y is turned round because clip space points up and pixel rows run down: in an 800 x 400
    // frame, x = 0 and y = 0.5 give (400, 100).
    return {int((x + 1) * 0.5f * size.width()), int((1 - y) * 0.5f * size.height())};
}

inline bool isReddish(QRgb pixel, int minimum)
{
    // The + 10 keeps near-black pixels out: (8, 0, 0) fails even with minimum 0, while (101, 45,
    // 45) just passes.
    return qRed(pixel) >= minimum && qRed(pixel) > 2 * qGreen(pixel) + 10 && qRed(pixel) > 2 * qBlue(pixel) + 10;
}

inline bool isGreenish(QRgb pixel, int minimum)
{
    return qGreen(pixel) >= minimum && qGreen(pixel) > 2 * qRed(pixel) + 10 && qGreen(pixel) > 2 * qBlue(pixel) + 10;
}

inline QString describe(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

} // namespace flowtest

#endif
