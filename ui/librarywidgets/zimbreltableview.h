#ifndef ZIMBRELTABLEVIEW_H
#define ZIMBRELTABLEVIEW_H

#include "themable.h"

#include <QPersistentModelIndex>
#include <QPoint>
#include <QTableView>

// The comics table: five-star ratings in column 10 (an editor opens when the pointer rests
// on the rating cell of a selected row and reports clicks through comicRated, never writing
// the model), drags of the selected comics, comic drops moved by the model, and single local
// image drops reported as customCoverDropped. Owned by the comics view.
class ZimbrelTableView : public QTableView, protected Themable
{
    Q_OBJECT
public:
    explicit ZimbrelTableView(QWidget *parent = nullptr);

    QColor starRatingColor() const;
    QColor starRatingSelectedColor() const;

    bool editing = false;
    QPersistentModelIndex currentIndexBeingRated;
    QWidget *ratingEditor = nullptr;
    QPoint dragStartPosition;

signals:
    void comicRated(int, QModelIndex);
    void customCoverDropped(QString imagePath, QModelIndex index);

public slots:
    void closeRatingEditor();

protected slots:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget *editor) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    void openRatingEditor(const QModelIndex &index);
    bool isRatingCell(const QModelIndex &index) const;
    bool modelCanDrop(const QDropEvent *event) const;
};

#endif
