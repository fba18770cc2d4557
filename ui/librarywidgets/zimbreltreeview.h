#ifndef ZIMBRELTREEVIEW_H
#define ZIMBRELTREEVIEW_H

#include "themable.h"

#include <QTimer>
#include <QTreeView>

// Base of the side bar's trees: during a drag the item under the pointer expands after a
// 500 ms rest and repaints come at most every 50 ms; a click on empty space clears the
// selection; changes of the current item are announced, except those of a left click, which
// `clicked` reports.
class ZimbrelTreeView : public QTreeView, protected Themable
{
    Q_OBJECT
public:
    explicit ZimbrelTreeView(QWidget *parent = nullptr);

    QTimer expandTimer;
    QTimer repaintTimer;

signals:
    void currentIndexChanged(const QModelIndex &index);

protected slots:
    void expandCurrent();
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void restyle(const Theme &theme) override;

    QPoint expandPosition;
    bool mousePressed = false;
};

#endif
