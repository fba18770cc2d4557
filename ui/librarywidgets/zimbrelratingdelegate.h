#ifndef ZIMBRELRATINGDELEGATE_H
#define ZIMBRELRATINGDELEGATE_H

#include <QStyledItemDelegate>

// Paints a row's rating (the rating role of column 10, read through the model) as five stars in the table's
// theme colours and opens a StarEditor over the cell. Parent: the table view.
class ZimbrelRatingDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ZimbrelRatingDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // The comic model's column and role of a row's rating.
    static constexpr int kRatingColumn = 10;
    static constexpr int kRatingRole = Qt::UserRole + 11; // "rating"

    // The rating of index's row (the rating role of its rating cell), 0 when missing or not
    // a number.
    static int ratingOf(const QModelIndex &index);

private slots:
    void sendCommitData();
    void sendCloseEditor();
};

#endif
