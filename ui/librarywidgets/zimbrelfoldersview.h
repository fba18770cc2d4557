#ifndef ZIMBRELFOLDERSVIEW_H
#define ZIMBRELFOLDERSVIEW_H

#include "zimbreltreeview.h"

// The side bar's folder tree; the library window gives it its model and item delegate.
class ZimbrelFoldersView : public ZimbrelTreeView
{
    Q_OBJECT
public:
    explicit ZimbrelFoldersView(QWidget *parent = nullptr);
};

#endif
