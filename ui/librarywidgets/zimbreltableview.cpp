/*
 * A table whose mouse handling serves both the rating editor and the start of drags, and whose
 * drop handling tells cover images from data for the model. Moves and presses open the editor
 * through openRatingEditor; closeRatingEditor and closeEditor reset the state they share. A press
 * records dragStartPosition, which later moves measure against. The drag handlers look for an
 * image first and turn to the model only when there is none or no row lies under it.
 */
#include "zimbreltableview.h"

#include "qslog.h"
#include "stareditor.h"
#include "zimbrelratingdelegate.h"
#include "zimbrelutils.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>

#include <cmath>

namespace {

const int kRatingColumn = 10;

// An empty result sends the drag on to the model's handling.
QString dropImagePath(const QMimeData *mime)
{
    if (!mime->hasUrls())
        return {};
    return droppedImagePath(mime->urls());
}

QPoint roundedPosition(const QPointF &position)
{
    return QPoint(int(std::round(position.x())), int(std::round(position.y())));
}

}

ZimbrelTableView::ZimbrelTableView(QWidget *parent)
    : QTableView(parent)
{
    setAlternatingRowColors(true);
    verticalHeader()->setAlternatingRowColors(true);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setShowGrid(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    verticalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(false);
    setCornerButtonEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegateForColumn(kRatingColumn, new ZimbrelRatingDelegate(this));
    // No click or key opens an editor by itself; the explicit edit call in openRatingEditor still
    // works.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, moves would arrive only while a button is held, and hovering could not
    // open the editor.
    setMouseTracking(true);
    setAcceptDrops(true);

    watchTheme(this);
}

QColor ZimbrelTableView::starRatingColor() const
{
    return theme.comicsViewTable.starRatingColor;
}

QColor ZimbrelTableView::starRatingSelectedColor() const
{
    return theme.comicsViewTable.starRatingSelectedColor;
}

void ZimbrelTableView::restyle(const Theme &theme)
{
    setStyleSheet(theme.comicsViewTable.tableViewQSS);
}

// The row must be selected too, so hovering over the ratings of other rows opens nothing.
bool ZimbrelTableView::isRatingCell(const QModelIndex &index) const
{
    return index.isValid() && index.column() == kRatingColumn && selectionModel()
        && selectionModel()->isSelected(index);
}

void ZimbrelTableView::openRatingEditor(const QModelIndex &index)
{
    editing = true;
    // Held as a persistent index, so it follows its row if the model inserts or removes others.
    currentIndexBeingRated = index;
    edit(index);
    // This is null if no editor was opened, which closeRatingEditor checks for.
    ratingEditor = indexWidget(index);
}

// May be called with no editor open, as leaveEvent and moves over other cells do: it then just
// resets the fields.
void ZimbrelTableView::closeRatingEditor()
{
    editing = false;
    if (ratingEditor)
        closeEditor(ratingEditor, QAbstractItemDelegate::NoHint);
    ratingEditor = nullptr;
}

void ZimbrelTableView::mouseMoveEvent(QMouseEvent *event)
{
    // The base handling is left out on purpose: a drag must not extend the selection.
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (isRatingCell(index)) {
        // Going from row 3 to row 4, both selected, takes two moves: the first closes the old
        // editor, the next opens one on row 4.
        if (!editing)
            openRatingEditor(index);
        else if (currentIndexBeingRated.row() != index.row())
            closeRatingEditor();
    } else {
        closeRatingEditor();
    }

    // The distance is the sum of both axes: 6 right and 5 down count as 11, enough for a limit of
    // 10.
    if ((event->buttons() & Qt::LeftButton)
        && (position - dragStartPosition).manhattanLength() >= QApplication::startDragDistance()) {
        QLOG_DEBUG() << "performDrag";
        auto *drag = new QDrag(this);
        drag->setMimeData(model()->mimeData(selectionModel()->selectedRows()));
        drag->setPixmap(theme.comicsViewToolbar.openComicIcon.pixmap(18, 18));
        // Blocks until the drag ends. Copy is the default action, though the target may choose a
        // move.
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    }
}

void ZimbrelTableView::mousePressEvent(QMouseEvent *event)
{
    // The base goes first because it updates the selection: a plain click on the rating of an
    // unselected row then finds it selected and opens the editor.
    QTableView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (isRatingCell(index)) {
        if (!editing)
            openRatingEditor(index);
        return;
    }
    if (event->button() == Qt::LeftButton)
        dragStartPosition = event->position().toPoint();
}

void ZimbrelTableView::leaveEvent(QEvent *event)
{
    Q_UNUSED(event)
    closeRatingEditor();
}

// Qt also calls this when the delegate ends an edit, so the fields are reset here as well as in
// closeRatingEditor.
void ZimbrelTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    editing = false;
    ratingEditor = nullptr;
    QTableView::closeEditor(editor, hint);
}

void ZimbrelTableView::commitData(QWidget *editor)
{
    // The base is not called, since it would have the delegate write to the model; a changed
    // rating leaves as a signal instead.
    auto *stars = qobject_cast<StarEditor *>(editor);
    if (stars && stars->modified)
        emit comicRated(stars->starRating.starCount, currentIndexBeingRated);
}

bool ZimbrelTableView::modelCanDrop(const QDropEvent *event) const
{
    // Row 0 at the root stands for the whole table: the question is whether the model takes such
    // data at all, not where.
    return model() && model()->canDropMimeData(event->mimeData(), event->proposedAction(), 0, 0, QModelIndex());
}

void ZimbrelTableView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!dropImagePath(event->mimeData()).isEmpty()) {
        // The action is forced to copy, whatever the source proposes; acceptProposedAction would
        // bring the proposed one back.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QTableView::dragEnterEvent(event);
    if (modelCanDrop(event))
        event->acceptProposedAction();
    QLOG_DEBUG() << "drag enter table";
}

void ZimbrelTableView::dragMoveEvent(QDragMoveEvent *event)
{
    // An image is taken only over a row; over empty space the model is asked instead.
    if (!dropImagePath(event->mimeData()).isEmpty() && indexAt(roundedPosition(event->position())).isValid()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QTableView::dragMoveEvent(event);
    if (modelCanDrop(event))
        event->acceptProposedAction();
    QLOG_DEBUG() << "dragMoveEvent table";
}

void ZimbrelTableView::dropEvent(QDropEvent *event)
{
    const QPoint position = roundedPosition(event->position());
    const QModelIndex index = indexAt(position);
    const QString imagePath = dropImagePath(event->mimeData());
    if (!imagePath.isEmpty() && index.isValid()) {
        // The signal carries the row's first column, whichever cell was hit.
        const QModelIndex first = index.column() == 0 ? index : index.sibling(index.row(), 0);
        emit customCoverDropped(imagePath, first);
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }

    if (!modelCanDrop(event)) {
        event->setAccepted(false);
        return;
    }

    // The row to insert before, or -1 when the pointer is over no row. A row 2 spanning y 48 to 71
    // has its centre at 59: a drop at y 50 gives 2, one at y 65 gives 3.
    int row = -1;
    if (index.isValid()) {
        const QRect cell = visualRect(index);
        row = index.row() + (position.y() >= cell.center().y() ? 1 : 0);
    }
    // The model is told to move even if the drag proposed a copy, and on success the event reports
    // a move to the source.
    if (model()->dropMimeData(event->mimeData(), Qt::MoveAction, row, 0, QModelIndex())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->setAccepted(false);
    }
    QLOG_DEBUG() << "drop on table";
}

void ZimbrelTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
}
