#ifndef ZIMBRELREADINGLISTSVIEW_H
#define ZIMBRELREADINGLISTSVIEW_H

#include "zimbreltreeview.h"

#include <QStyledItemDelegate>

// The side bar's tree of reading lists, labels and special lists: rows of varying height,
// separator rows drawn blank, items dragged and dropped within it where the model allows. The
// library window gives it its model.
class ZimbrelReadingListsView : public ZimbrelTreeView
{
    Q_OBJECT
public:
    explicit ZimbrelReadingListsView(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
};

// Separator rows (item type 3) are 7 pixels high and blank; hovered rows look selected.
class ZimbrelReadingListsViewItemDeletegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum Roles { ItemTypeRole = 257 };
    enum ItemType { SeparatorItem = 3 };

    explicit ZimbrelReadingListsViewItemDeletegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

#endif
