/*
 * Gives the reading lists tree its drag, drop and painting rules on top of the base tree. The view
 * passes only left presses to the base, lets every drag enter, and then asks the model at each
 * move whether the spot can take it. The delegate it installs reads the item type from each index
 * to blank and shorten separators.
 */
#include "zimbrelreadinglistsview.h"

#include <QDragEnterEvent>
#include <QMouseEvent>

ZimbrelReadingListsView::ZimbrelReadingListsView(QWidget *parent)
    : ZimbrelTreeView(parent)
{
    setItemDelegate(new ZimbrelReadingListsViewItemDeletegate(this));
    // The base constructor turns uniform heights on, which lets Qt measure one row and reuse that
    // height; separators need their own.
    setUniformRowHeights(false);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void ZimbrelReadingListsView::mousePressEvent(QMouseEvent *event)
{
    // A list is shown by a left click only, and no menu acts on the row under the pointer: a
    // press of another button would mark a list that is not shown.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    ZimbrelTreeView::mousePressEvent(event);
}

void ZimbrelReadingListsView::dragEnterEvent(QDragEnterEvent *event)
{
    // The enter is accepted whatever the base decides, because Qt sends no move events after a
    // refused one.
    QAbstractItemView::dragEnterEvent(event);
    event->acceptProposedAction();
}

void ZimbrelReadingListsView::dragMoveEvent(QDragMoveEvent *event)
{
    // The base call keeps hover expansion and repainting going.
    ZimbrelTreeView::dragMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (model()
        && model()->canDropMimeData(event->mimeData(), event->proposedAction(), index.row(), index.column(), index.parent()))
        event->acceptProposedAction();
}

ZimbrelReadingListsViewItemDeletegate::ZimbrelReadingListsViewItemDeletegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ZimbrelReadingListsViewItemDeletegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                                  const QModelIndex &index) const
{
    if (index.data(ItemTypeRole).toInt() == SeparatorItem)
        return;
    QStyleOptionViewItem hovered(option);
    if (hovered.state & QStyle::State_MouseOver)
        hovered.state |= QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, hovered, index);
}

QSize ZimbrelReadingListsViewItemDeletegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.data(ItemTypeRole).toInt() == SeparatorItem)
        size.setHeight(7);
    return size;
}
