#ifndef LOCALCOMICLISTMODEL_H
#define LOCALCOMICLISTMODEL_H

#include "comicdb.h"

#include <QAbstractItemModel>
#include <QList>
#include <QModelIndex>

// The user's own comics on the sorting page, moved up and down, set aside and put back so that
// each stands beside its issue. An empty row is a comic without a path. GUI thread.
class LocalComicListModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit LocalComicListModel(QObject *parent = nullptr);

    void load(const QList<ComicDB> &comics);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    ComicDB getComic(int row) const;
    QList<ComicDB> removedComics() const { return m_removed; }

public slots:
    void addExtraRows(int numRows);
    // The selection is one block of rows; moving it swaps it with the row beside it.
    void moveSelectionUp(const QList<QModelIndex> &selectedIndexes);
    void moveSelectionDown(const QList<QModelIndex> &selectedIndexes);
    void moveToRemoved(const QList<QModelIndex> &selectedIndexes);
    void refillEmptyRows();

private:
    static std::pair<int, int> blockOf(const QList<QModelIndex> &indexes);
    static QString fileNameOf(const ComicDB &comic);

    QList<ComicDB> m_comics;
    QList<ComicDB> m_removed;
    int m_numExtraRows = 0;
};

#endif
