/*
 * Draws a rating as stars over an ordinary table cell and connects the star editor to the view.
 * The rating is read through ratingOf for both painting and filling the editor. The editor's
 * signals carry no arguments, so two private slots find the editor with sender() and pass it on in
 * the delegate's own commitData and closeEditor signals.
 */
#include "zimbrelratingdelegate.h"

#include "stareditor.h"
#include "starrating.h"
#include "zimbreltableview.h"

#include <QApplication>
#include <QPainter>

ZimbrelRatingDelegate::ZimbrelRatingDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

int ZimbrelRatingDelegate::ratingOf(const QModelIndex &index)
{
    // Through the model, not the index's internal pointer: the index may belong to a proxy.
    // The comic model gives the rating as a role, not as the cell's text.
    const QVariant value = index.sibling(index.row(), kRatingColumn).data(kRatingRole);
    bool ok = false;
    const int rating = value.toInt(&ok);
    return ok ? rating : 0;
}

void ZimbrelRatingDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const StarRating rating(ratingOf(index));
    QColor starColor(233, 190, 15);
    QColor selectedStarColor(Qt::white);
    // The theme colours are available only if the parent is the table view; with another parent
    // the fixed colours above remain.
    if (auto *view = qobject_cast<ZimbrelTableView *>(parent())) {
        starColor = view->starRatingColor();
        selectedStarColor = view->starRatingSelectedColor();
    }

    // The cell's background and selection as usual; the stars go over them.
    QStyleOptionViewItem cell = option;
    // Fills the copy with the index's text, font and other item data; option itself is const and
    // lacks them.
    initStyleOption(&cell, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    if (option.state & QStyle::State_Editing)
        return;
    if (option.state & QStyle::State_Selected)
        rating.paintSelected(painter, option.rect, selectedStarColor);
    else
        rating.paint(painter, option.rect, starColor);
}

QSize ZimbrelRatingDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    return {100, 20};
}

QWidget *ZimbrelRatingDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *editor = new StarEditor(parent);
    // A starting value until setEditorData replaces it with the row's rating.
    editor->starRating = StarRating(1);
    editor->modified = false;
    connect(editor, &StarEditor::editingFinished, this, &ZimbrelRatingDelegate::sendCloseEditor);
    connect(editor, &StarEditor::commitData, this, &ZimbrelRatingDelegate::sendCommitData);
    return editor;
}

void ZimbrelRatingDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *stars = qobject_cast<StarEditor *>(editor))
        stars->starRating = StarRating(ratingOf(index));
}

void ZimbrelRatingDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QStyledItemDelegate::setModelData(editor, model, index);
}

void ZimbrelRatingDelegate::sendCommitData()
{
    if (auto *editor = qobject_cast<StarEditor *>(sender()))
        emit commitData(editor);
}

void ZimbrelRatingDelegate::sendCloseEditor()
{
    // Closing does not commit: a choice is announced at the click, so leaving without one changes
    // nothing. NoHint asks the view not to open another editor.
    if (auto *editor = qobject_cast<StarEditor *>(sender()))
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}
