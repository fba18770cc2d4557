#ifndef ZIMBRELUTILS_H
#define ZIMBRELUTILS_H

#include "zimbrelglobal.h"

#include <QImage>
#include <QList>
#include <QModelIndex>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>

class QAbstractItemModel;

// Small stateless services shared by the programs.

// The most memory one decoded image may take, in MB: a 16384 x 16384 page of 32-bit pixels,
// far beyond any scanned page, far below what a picture that only declares a huge size (an
// image bomb) would take. Qt's own default is too low for large scans.
constexpr int imageAllocationLimitMb = 1024;
// Sets that limit for every image read by the process; each program's main calls it first.
void applyImageAllocationLimit();
// Whether a picture that declares `size` would take more than the process's limit once decoded
// at 32 bits a pixel, whatever size it is then scaled to: such a picture is not decoded at all.
bool exceedsImageAllocationLimit(const QSize &size);
// The image in a 32-bit layout, which Qt scales smoothly in its own colours: Qt scales 1-bit
// images into black and white whatever their colours. A 32-bit image is returned as it is.
[[nodiscard]] QImage smoothlyScalable(const QImage &image);

// Scales a cover thumbnail (640 wide when landscape, 960 high when very tall,
// else 480 wide) and saves it at quality 75 in the format of path's suffix.
[[nodiscard]] bool saveCover(const QString &path, const QImage &image);

// The local path of a single dropped readable image file, else "".
QString droppedImagePath(const QList<QUrl> &urls);

// Depth-first walk of index's subtree, index first; a visitor returning false
// skips that item's children. An invalid index (the root) is not visited itself.
void iterateModelTree(const QModelIndex &index, const QAbstractItemModel *model,
                      const std::function<bool(const QModelIndex &)> &visitor);

// "red" .. "dark" for 1-12, "" for anything else.
QString labelColorName(int color);
inline QString labelColorName(Zimbrel::LabelColors color)
{
    return labelColorName(static_cast<int>(color));
}

// The generic data location with the trimmed organisation name as one more folder.
QString sharedDataFolderPath();
QString userImagePluginFolderPath();

// The help dialog's system-information text.
QString systemInformation();

#endif
