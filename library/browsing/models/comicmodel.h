#ifndef COMICMODEL_H
#define COMICMODEL_H

#include "comicdb.h"
#include "comicitem.h"
#include "zimbrelglobal.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>


// The order of the comics of a folder: numbered comics first by their number (natural order),
// then the others by file name (natural order).
using ComicItemLessThan = std::function<bool(const ComicItem *, const ComicItem *)>;
extern const ComicItemLessThan defaultFolderContentSortFunction;

// The comics the library window shows: one folder, a special list, a label, a reading list or
// search results of one library. A flat model that owns its ComicItem rows; loads replace the
// rows inside a model reset, reload merges fresh rows in place, and the edits write the library
// database first (each on a short-lived connection of the calling thread) and patch only the rows
// whose write succeeded. GUI thread only; search results built elsewhere arrive through
// setModelData.
class ComicModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // Value positions of a ComicItem and columns of the model; Size is computed, not stored.
    enum Columns {
        Number = 0,
        Title = 1,
        FileName = 2,
        NumPages = 3,
        Id = 4,
        Parent = 5,
        Path = 6,
        Hash = 7,
        ReadColumn = 8,
        CurrentPage = 9,
        Rating = 10,
        HasBeenOpened = 11,
        PublicationDate = 12,
        AddedDate = 13,
        Type = 14,
        LastTimeOpened = 15,
        Series = 16,
        Volume = 17,
        StoryArc = 18,
        SizeColumn = 19,
    };
    Q_ENUM(Columns)

    enum Roles {
        NumberRole = Qt::UserRole + 1, // 257
        TitleRole,
        FileNameRole,
        NumPagesRole,
        IdRole,
        ParentIdRole,
        PathRole,
        HashRole,
        ReadColumnRole,
        CurrentPageRole,
        RatingRole,
        HasBeenOpenedRole,
        CoverPathRole,
        PublicationDateRole,
        ReadableTitleRole,
        AddedRole,
        TypeRole,
        ShowRecentRole,
        RecentRangeRole,
        SizeRole,
        SeriesRole,
        VolumeRole,
        StoryArcRole, // 279
    };
    Q_ENUM(Roles)

    enum Mode {
        Folder = 0,
        Favorites = 1,
        Reading = 2,
        Recent = 3,
        Label = 4,
        ReadingList = 5,
        SearchResult = 6,
    };
    Q_ENUM(Mode)

    static constexpr qulonglong noSourceId = ~qulonglong(0);
    static constexpr const char *comicsIdsMimeType = "application/zimbrellibrary-comics-ids";

    explicit ComicModel(QObject *parent = nullptr);
    ~ComicModel() override;

    // Item-model interface.
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    Q_INVOKABLE QUrl getCoverUrlPathForComicHash(const QString &hash) const;

    // ---- Sources ------------------------------------------------------------------------------
    void loadFolder(qulonglong folderId, const QString &libraryDataPath);
    void loadFavorites(const QString &libraryDataPath);
    void loadContinueReading(const QString &libraryDataPath);
    void loadRecent(const QString &libraryDataPath);
    void loadLabel(qulonglong labelId, const QString &libraryDataPath);
    void loadReadingList(qulonglong readingListId, const QString &libraryDataPath);
    // The comics of a folder sorted by defaultFolderContentSortFunction; the caller owns them.
    // `failed`, when given, tells a database that could not be read from a folder without comics.
    static QList<ComicItem *> queryFolderComics(qulonglong folderId, const QString &libraryDataPath,
                                                bool *failed = nullptr);
    // The comics added within the last recentDays days, newest first; the caller owns them.
    QList<ComicItem *> queryRecentComics(const QString &libraryDataPath) const;
    // Deletes the current rows and takes `items`; no signal (callers wrap it in a reset).
    void replaceItems(const QList<ComicItem *> &items);
    // Refreshes the current source: in place for folders, Reading and Recent, by a reset for
    // the ordered lists; nothing for search results.
    void reload();
    // Merges rows of the same order into the current rows by comic id: changed rows get one
    // dataChanged each, vanished rows are removed and new ones inserted. Takes `newItems`.
    void mergeItems(const QList<ComicItem *> &newItems, const ComicItemLessThan &lessThan);

    // ---- Lookups ------------------------------------------------------------------------------
    ComicDB comicAt(const QModelIndex &index) const;
    // Indexes that are not rows of this model are skipped.
    // `complete` (when given) tells whether every comic was read; a busy or damaged database
    // leaves gaps.
    QList<ComicDB> comicsAt(const QModelIndexList &indexes, bool *complete = nullptr) const;
    QList<ComicDB> allComics(bool *complete = nullptr) const;
    QModelIndex indexForComicId(qulonglong comicId) const;
    // One index per id, invalid for an id that no row shows.
    QModelIndexList indexesForComicIds(const QList<qulonglong> &comicIds) const;
    QList<Zimbrel::ZimbrelComicReadStatus> readMarks() const;
    // Cover files of every row in the library whose root folder is `libraryPath`.
    QStringList coverPaths(const QString &libraryPath) const;
    bool isInFavorites(const QModelIndex &index) const;

    // ---- Edits (each returns after the database answered; rows change only on success) -------
    QList<Zimbrel::ZimbrelComicReadStatus> markComicsRead(const QModelIndexList &indexes,
                                                         Zimbrel::ZimbrelComicReadStatus status);
    bool changeComicsType(const QModelIndexList &indexes, Zimbrel::FileType type);
    // The numbers follow the list's order; returns the id of the first comic (0 when none).
    qulonglong renumberComics(const QModelIndexList &indexes, int firstNumber);
    void refreshComicItem(const ComicDB &comic);
    bool clearComicRating(const QModelIndex &index);
    void markCoverChanged(const ComicDB &comic);
    void addIndexesToFavorites(const QModelIndexList &indexes);
    void addIndexesToLabel(const QModelIndexList &indexes, qulonglong labelId);
    void deleteComicsFromFavorites(const QModelIndexList &indexes);
    void deleteComicsFromReading(const QModelIndexList &indexes);
    // Removes exactly these rows, highest first; isEmpty when no row is left.
    void removeComicRows(const QModelIndexList &indexes);
    // Deletes the comics from the library at `libraryDataPath` in one transaction (false, and
    // nothing deleted, when the database refused). By id and path: the caller may have another
    // source or library shown by the time its files are gone; rows are the caller's to remove.
    static bool deleteComicsFromLibrary(const QList<qulonglong> &comicIds, const QString &libraryDataPath);

    // ---- State --------------------------------------------------------------------------------
    Mode mode() const { return m_mode; }
    qulonglong sourceId() const { return m_sourceId; }
    QString libraryDataPath() const { return m_libraryDataPath; }
    // The last folder load found the library database unreadable (held by another program,
    // damaged): no rows, but not an empty folder.
    bool folderReadFailed() const { return m_folderReadFailed; }
    // Why the last change of comic information was refused; empty after one that was stored.
    QString lastWriteError() const { return m_lastWriteError; }
    bool isResortingEnabled() const { return m_enableResorting; }
    bool showRecent() const { return m_showRecent; }
    int recentDays() const { return m_recentDays; }
    // Plain setters for the recent indicator, which notifies the views itself.
    void setShowRecent(bool show) { m_showRecent = show; }
    void setRecentDays(int days) { m_recentDays = days; }

public slots:
    // Takes the items and deletes the list object.
    void setModelData(QList<ComicItem *> *data, const QString &databasePath);
    void updateRating(int rating, const QModelIndex &mi);
    void startTransaction();
    void finishTransaction();
    void addComicsToFavorites(const QList<qulonglong> &comicIds);
    void addComicsToLabel(const QList<qulonglong> &comicIds, qulonglong labelId);
    void addComicsToReadingList(const QList<qulonglong> &comicIds, qulonglong readingListId);

signals:
    void isEmpty();
    void favoritesChanged(const QList<qulonglong> &comicIds);
    void searchNumResults(int numResults);
    void resortedIndexes(const QList<int> &rows);
    void newSelectedIndex(const QModelIndex &index);

private:
    ComicItem *itemAt(const QModelIndex &index) const;
    // Distinct rows of the indexes that belong to this model, ascending.
    QList<int> validRows(const QModelIndexList &indexes) const;
    // dataChanged over [firstColumn, lastColumn] once per run of consecutive rows.
    void emitChangedRows(const QList<int> &rows, int firstColumn, int lastColumn, const QList<int> &roles = {});
    // Loads the comic of each row, lets `change` edit it and stores it, in one transaction.
    // False (all rolled back) when any write fails. `change` returns false to skip a row.
    bool writeComics(const QList<int> &rows, const std::function<bool(ComicDB &)> &change);
    QList<ComicItem *> runSourceQuery(const QString &tail, const QList<QPair<QString, QVariant>> &bindings) const;
    QList<ComicItem *> queryReadingList(qulonglong readingListId, bool *hasChildren) const;
    void resetWith(Mode mode, qulonglong sourceId, bool resorting, const QString &libraryDataPath,
                   const std::function<QList<ComicItem *>()> &query);
    QList<ComicItem *> queryReading(const QString &libraryDataPath) const;
    bool writeOrdering(const QList<qulonglong> &ids) const;

    QList<ComicItem *> m_items;
    QString m_libraryDataPath;
    bool m_folderReadFailed = false;
    QString m_lastWriteError;
    QString m_transactionConnection;
    bool m_enableResorting = false;
    Mode m_mode = Folder;
    qulonglong m_sourceId = noSourceId;
    bool m_showRecent = false;
    int m_recentDays = 1;
    QHash<qulonglong, qint64> m_coverRevisions;
};

#endif
