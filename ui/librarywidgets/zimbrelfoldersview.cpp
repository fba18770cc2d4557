/*
 * Accepts comic files and folders dragged onto the folder tree and paints the tree's rows. A drag
 * is checked on entry, kept accepted while it moves, and on drop turned into a file list and a
 * target index that are sent out with copyComicsToFolder; the view copies nothing itself. The
 * delegate takes its colours back from the view, which it finds as its parent.
 */
#include "zimbrelfoldersview.h"

#include "qslog.h"
#include "zimbrelconstants.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>

ZimbrelFoldersView::ZimbrelFoldersView(QWidget *parent)
    : ZimbrelTreeView(parent)
{
    setItemDelegate(new ZimbrelFoldersViewItemDeletegate(this));
}

void ZimbrelFoldersView::dragEnterEvent(QDragEnterEvent *event)
{
    QAbstractItemView::dragEnterEvent(event);
    if (!event->mimeData()->hasUrls() || event->dropAction() != Qt::CopyAction)
        return;
    for (const QUrl &url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // One suitable URL is enough to accept the whole drag; the remaining URLs are not
        // examined.
        if (comicArchiveSuffixes.contains(info.suffix(), Qt::CaseInsensitive)
            || info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0 || info.isDir()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void ZimbrelFoldersView::dragMoveEvent(QDragMoveEvent *event)
{
    ZimbrelTreeView::dragMoveEvent(event);
    // Accepting after the base call overrides whatever the base class decided for the position
    // under the cursor.
    event->acceptProposedAction();
}

void ZimbrelFoldersView::dropEvent(QDropEvent *event)
{
    // A drop ends the drag: no hover expansion and no throttled repaint is due any more.
    expandTimer.stop();
    repaintTimer.stop();
    QAbstractItemView::dropEvent(event);
    QLOG_DEBUG() << "drop on tree" << event->dropAction();
    if (event->dropAction() != Qt::CopyAction)
        return;
    // Without a lister the list is empty, yet the signal is still sent, so receivers must cope
    // with an empty list. They must also expect an invalid folder index, which indexAt returns for
    // a drop below the last row.
    const FileList comics = m_lister ? m_lister(event->mimeData()->urls()) : FileList();
    const QModelIndex folder = indexAt(event->position().toPoint());
    QLOG_DEBUG() << "copy - tree :" << comics;
    emit copyComicsToFolder(comics, folder);
    event->acceptProposedAction();
}

ZimbrelFoldersViewItemDeletegate::ZimbrelFoldersViewItemDeletegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , now([] { return QDateTime::currentSecsSinceEpoch(); })
{
}

void ZimbrelFoldersViewItemDeletegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    QStyleOptionViewItem hovered(option);
    if (hovered.state & QStyle::State_MouseOver)
        hovered.state |= QStyle::State_Selected;

    QColor notCompleted(237, 197, 24);
    QColor recent(237, 197, 24);
    if (const auto *view = qobject_cast<const ZimbrelFoldersView *>(parent())) {
        notCompleted = view->folderNotCompletedColor();
        recent = view->newItemColor();
    }

    // A missing role value converts to false, so such a row gets the bar too. The bar is drawn
    // before the base class paints the item.
    if (!index.data(CompletedRole).toBool()) {
        painter->save();
        painter->setBrush(notCompleted);
        painter->setPen(Qt::NoPen);
        // QRect::bottom() is top + height - 1, hence the + 1: top 40 and height 20 give bottom 59
        // and a bar 20 high.
        painter->drawRect(0, option.rect.top(), 2, option.rect.bottom() - option.rect.top() + 1);
        painter->restore();
    }

    QStyledItemDelegate::paint(painter, hovered, index);

    if (index.data(ShowRecentRole).toBool()) {
        const qint64 current = now();
        const qint64 added = index.data(AddedRole).toLongLong();
        const qint64 updated = index.data(UpdatedRole).toLongLong();
        const qint64 range = index.data(RecentRangeRole).toLongLong();
        // Either time is enough, and the limit is exclusive. With a range of 60, an age of 59
        // seconds shows the dot and an age of 60 does not.
        if (current - added < range || current - updated < range) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setBrush(recent);
            painter->setPen(Qt::NoPen);
            painter->drawEllipse(option.rect.left() + 13, option.rect.top() + 2, 7, 7);
            painter->restore();
        }
    }
}
