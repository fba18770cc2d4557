#include "zimbrelreadinglistsview.h"

ZimbrelReadingListsView::ZimbrelReadingListsView(QWidget *parent)
    : ZimbrelTreeView(parent)
{
    setUniformRowHeights(false);
    setDragDropMode(QAbstractItemView::DragDrop);
}
