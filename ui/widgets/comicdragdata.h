#ifndef COMICDRAGDATA_H
#define COMICDRAGDATA_H

#include <QList>
#include <QString>

#include <functional>

class QMimeData;
class QWidget;

// Reading what comic and image drags carry, and choosing a custom cover image.

// The ids of a comic drag ("application/zimbrellibrary-comics-ids": a data stream with a
// 32-bit count, then each id as 64 bits). Malformed, truncated or absent data gives an
// empty list, never a partial one; a count the remaining bytes cannot hold is refused
// before anything is allocated for it.
QList<qulonglong> comicIdsFromMimeData(const QMimeData *mimeData);

// The first URL's local path when its suffix is a supported image format, else "".
// The content is not examined.
QString imagePathFromMimeData(const QMimeData *mimeData);

// Asks for a file to open: (parent, caption, start folder, filter) -> path or "".
using OpenFileAsker = std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;

// "Images (*.bmp *.jpg ... )" over the image reader's formats, each pattern followed by a blank.
QString customCoverImageFilter();

// The chosen image's path, or "" when the user cancels. Without an asker the platform's
// open-file dialog asks.
QString selectCustomCoverImage(QWidget *parent, const OpenFileAsker &asker = {});

#endif
