/*
 * Turns a drag of a local image file into a signal with its path. The payload is checked on entry
 * and again on drop, both times through imagePathFromMimeData.
 */
#include "coverlabel.h"

#include "comicdragdata.h"

#include <QDragEnterEvent>
#include <QMimeData>

namespace Zimbrel {

CoverLabel::CoverLabel(QWidget *parent)
    : QLabel(parent)
{
    setAcceptDrops(true);
}

void CoverLabel::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() && !imagePathFromMimeData(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CoverLabel::dragMoveEvent(QDragMoveEvent *event)
{
    // The looser test is enough here, since Qt sends moves only after the enter event was
    // accepted.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CoverLabel::dropEvent(QDropEvent *event)
{
    const QString path = imagePathFromMimeData(event->mimeData());
    if (path.isEmpty())
        return;
    emit imageDropped(path);
    event->acceptProposedAction();
}

}
