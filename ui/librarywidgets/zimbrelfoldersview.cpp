#include "zimbrelfoldersview.h"

ZimbrelFoldersView::ZimbrelFoldersView(QWidget *parent)
    : ZimbrelTreeView(parent)
{
}
