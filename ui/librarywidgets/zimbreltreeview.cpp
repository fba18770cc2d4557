/*
 * Handles the mouse, drags and current item changes for the trees built on it. A press sets
 * mousePressed around the base handling, and currentChanged reads it to decide whether to emit.
 * During a drag each move stores the position and restarts the timer that runs expandCurrent,
 * while a second timer limits repainting.
 */
#include "zimbreltreeview.h"

#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMouseEvent>

ZimbrelTreeView::ZimbrelTreeView(QWidget *parent)
    : QTreeView(parent)
{
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setItemsExpandable(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->hide();
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAttribute(Qt::WA_MacShowFocusRect, false);

    expandTimer.setSingleShot(true);
    connect(&expandTimer, &QTimer::timeout, this, &ZimbrelTreeView::expandCurrent);
    repaintTimer.setSingleShot(true);

    watchTheme(this);
}

void ZimbrelTreeView::mousePressEvent(QMouseEvent *event)
{
    // Only a left click is announced by `clicked`; a press of another button (the right one,
    // before its menu) that moves the current row is announced like a keyboard move, and its
    // release may never reach the view when a menu takes it.
    mousePressed = event->button() == Qt::LeftButton;
    // The flag must be set before this call, since the base changes the current item, and so runs
    // currentChanged, inside it.
    QTreeView::mousePressEvent(event);
    if (!indexAt(event->position().toPoint()).isValid() && event->button() == Qt::LeftButton)
        clearSelection();
}

void ZimbrelTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    mousePressed = false;
}

void ZimbrelTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    if (!mousePressed)
        emit currentIndexChanged(current);
}

void ZimbrelTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    QTreeView::dragEnterEvent(event);
}

void ZimbrelTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeView::dragMoveEvent(event);
    const QPoint position = event->position().toPoint();
    if (indexAt(position).isValid()) {
        expandPosition = position;
        // Starting a running timer restarts it, so the item opens 500 ms after the last move over
        // one.
        expandTimer.start(500);
    }
    // This timer calls nothing: while it is active, further moves skip the immediate repaint.
    if (!repaintTimer.isActive()) {
        repaintTimer.start(50);
        viewport()->repaint();
    }
}

void ZimbrelTreeView::dragLeaveEvent(QDragLeaveEvent *event)
{
    Q_UNUSED(event)
}

void ZimbrelTreeView::dropEvent(QDropEvent *event)
{
    // Lets the first move of the next drag repaint at once.
    repaintTimer.stop();
    QTreeView::dropEvent(event);
}

void ZimbrelTreeView::expandCurrent()
{
    // Looked up again from the stored position, as the tree may have changed since the move.
    const QModelIndex index = indexAt(expandPosition);
    if (index.isValid())
        expand(index);
}

void ZimbrelTreeView::restyle(const Theme &theme)
{
    setStyleSheet(theme.navigationTree.treeViewQSS);
}
