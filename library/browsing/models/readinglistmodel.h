#ifndef READINGLISTMODEL_H
#define READINGLISTMODEL_H

#include "zimbrelglobal.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

class LabelItem;
class ListItem;
class ReadingListItem;
class ReadingListSeparatorItem;
class SpecialListItem;

// The side bar's lists of the loaded library: the special lists, a separator, the labels (by
// colour, then name), a second separator, and the reading lists with their sublists. Reads and
// writes the library database on short-lived connections of the GUI thread; an edit changes the
// items only after the database took it. Comic drops are answered with signals (the comic model
// writes them); sublist moves are written here. GUI thread only.
class ReadingListModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles {
        ListItemTypeRole = Qt::UserRole + 1, // 257
        ListItemIdRole,
        ListLabelColorRole,
        ListSpecialTypeRole,
    };
    Q_ENUM(Roles)

    enum ItemType {
        SpecialList = 0,
        Label = 1,
        ReadingList = 2,
        Separator = 3,
    };
    Q_ENUM(ItemType)

    enum TypeSpecialList {
        ReadingSpecialList = 0,
        FavoritesSpecialList = 1,
        RecentSpecialList = 2,
    };
    Q_ENUM(TypeSpecialList)

    static constexpr const char *sublistRowsMimeType = "application/zimbrellibrary-sublist-rows";

    explicit ReadingListModel(QObject *parent = nullptr);
    ~ReadingListModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    void loadLibrary(const QString &libraryDataPath);
    QString libraryDataPath() const { return m_libraryDataPath; }
    void clearItems();
    static QList<SpecialListItem *> loadSpecialLists(QSqlDatabase &db);
    void loadLabels(QSqlDatabase &db);
    void loadReadingLists(QSqlDatabase &db);

    // Each returns whether the database took the change; nothing changes otherwise.
    bool insertLabel(const QString &name, Zimbrel::LabelColors colour);
    bool insertReadingList(const QString &name);
    bool insertSublist(const QString &name, const QModelIndex &parent);
    bool renameItem(const QModelIndex &index, const QString &name);
    bool removeItem(const QModelIndex &index);

    bool dropComics(const QMimeData *data, int row, int column, const QModelIndex &parent);
    bool dropSublistRows(const QMimeData *data, int row, const QModelIndex &parent);
    // Stores the positions of a list's sublists as their ordering; false when the database refused.
    bool renumberSublists(const QList<ReadingListItem *> &children);
    bool rowIsReadingList(int row, const QModelIndex &parent) const;

    // The reading list of a list id (0: the top), or null.
    ReadingListItem *readingListForId(qulonglong id) const { return m_listsById.value(id); }

signals:
    void addComicsToFavorites(const QList<qulonglong> &comicIds);
    void addComicsToLabel(const QList<qulonglong> &comicIds, qulonglong labelId);
    void addComicsToReadingList(const QList<qulonglong> &comicIds, qulonglong readingListId);

private:
    ListItem *itemAt(const QModelIndex &index) const;
    int labelsStart() const { return int(m_specialLists.size()) + 1; }
    int listsStart() const { return int(m_specialLists.size() + m_labels.size()) + 2; }
    int insertLabelSorted(LabelItem *label);
    int labelPosition(const LabelItem *label) const;
    void forgetLists(ReadingListItem *item);
    QModelIndex indexOfList(ReadingListItem *item) const;

    QList<SpecialListItem *> m_specialLists;
    QList<LabelItem *> m_labels;
    ReadingListItem *m_rootItem = nullptr;
    QMap<qulonglong, ReadingListItem *> m_listsById;
    ReadingListSeparatorItem *m_separator1 = nullptr;
    ReadingListSeparatorItem *m_separator2 = nullptr;
    QString m_libraryDataPath;
};

#endif
