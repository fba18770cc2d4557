#ifndef ZIMBRELREADINGLISTSVIEW_H
#define ZIMBRELREADINGLISTSVIEW_H

#include "zimbreltreeview.h"

// The side bar's tree of reading lists, labels and special lists: rows of varying height,
// items dragged and dropped within it. The library window gives it its model and delegate.
class ZimbrelReadingListsView : public ZimbrelTreeView
{
    Q_OBJECT
public:
    explicit ZimbrelReadingListsView(QWidget *parent = nullptr);
};

#endif
