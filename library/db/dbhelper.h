#ifndef DBHELPER_H
#define DBHELPER_H

#include "comicdb.h"
#include "comicinfo.h"
#include "folder.h"
#include "libraryitem.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One label or reading list as the library lists them. For a label `ordering` is its colour number.
struct ListSummary {
    QString name;
    qint64 id = 0;
    int ordering = 0;
};

// A comic row with what walking and counting a folder read of it.
struct ListedComic {
    qulonglong id = 0;
    QString fileName;
    qulonglong infoId = 0; // comicInfoId
    QString hash;
    QVariant added; // of the metadata row, NULL as a null value
};
// Only relocatable members: a growing listing moves its rows as memory.
Q_DECLARE_TYPEINFO(ListedComic, Q_RELOCATABLE_TYPE);

// Stateless SQL functions over one library database.
//
// Functions that take a QSqlDatabase work on that open connection of the calling thread; they
// never open, close or remove it and start no transaction unless said so. Functions that take a
// library id (registry id) open that library's database for the calling thread and remove the
// connection before returning: never call them on a thread that holds its own connection to the
// same library at that moment (the names would collide).
// Database errors are not reported: a failed statement yields an empty list, a default record
// (`existOnDb` false) or no change. Lists of LibraryItem pointers are owned by the caller.
class DBHelper
{
public:
    // ---- Folders and comics -------------------------------------------------------------------
    static Folder loadFolder(qulonglong folderId, QSqlDatabase &db);
    static Folder loadFolderByName(const QString &name, qulonglong parentId, QSqlDatabase &db);
    // Moves `query` to its next row and fills `folder` from it; without a row nothing changes.
    static void readFolderFromQuery(Folder &folder, QSqlQuery &query);
    static QList<LibraryItem *> getFoldersFromParent(qulonglong parentId, QSqlDatabase &db, bool sorted = true);
    // Every folder but the root, by parent; each list as the sorted getFoldersFromParent gives it.
    static QHash<qulonglong, QList<Folder>> getFoldersByParent(QSqlDatabase &db);
    // The comics of the given folders (of every folder when none are given), by folder, each list
    // in the order a folder's comic listing returns its rows in (by id). One pass over the table.
    // Without `withAdded` the metadata's added time is not read (schemas older than it have none).
    static QHash<qulonglong, QList<ListedComic>> getListedComicsByParent(
        QSqlDatabase &db, const QList<qulonglong> &folderIds = {}, bool withAdded = true);
    // The folder `topId` and every folder below it, from a listing made by getFoldersByParent.
    static QList<qulonglong> folderSubtree(const QHash<qulonglong, QList<Folder>> &folders, qulonglong topId);
    static QList<LibraryItem *> getComicsFromParent(qulonglong parentId, QSqlDatabase &db, bool sorted = true);
    // Number first, then file name.
    static QList<ComicDB> getSortedComicsFromParent(qulonglong parentId, QSqlDatabase &db);
    static ComicDB loadComic(qulonglong comicId, QSqlDatabase &db, bool &found);
    static ComicDB loadComic(qulonglong comicId, QSqlDatabase &db, bool *found = nullptr);
    static ComicDB loadComicByHash(const QString &fileName, const QString &path, const QString &hash, QSqlDatabase &db);
    static ComicInfo loadComicInfo(const QString &hash, QSqlDatabase &db);
    // Reads the query's current row; `idColumnName` is "comicInfoId" when comic is joined in.
    static ComicInfo getComicInfoFromQuery(QSqlQuery &query, const QString &idColumnName = QStringLiteral("id"));

    static qulonglong insertFolder(Folder &folder, QSqlDatabase &db);
    static qulonglong insertComic(ComicDB &comic, QSqlDatabase &db, bool writeAllInfo);
    // The writers below answer whether their statements succeeded; callers may ignore it.
    static bool updateFolder(const Folder &folder, QSqlDatabase &db);
    // An update that changes no row (an id that names none) is a failure too.
    // May set info.read (page count reached). A null pointer does nothing (and answers false).
    static bool updateComicInfo(ComicInfo *info, QSqlDatabase &db);
    static bool updateComicInfo(ComicInfo &info, QSqlDatabase &db, QString *error = nullptr);
    // Opens the database of `libraryDataFolder` itself and writes all records in one transaction;
    // all or nothing.
    static bool updateComicsInfo(QList<ComicDB> &comics, const QString &libraryDataFolder, QString *error = nullptr);

    static void removeFromDB(LibraryItem *item, QSqlDatabase &db);
    static void removeFolderFromDB(LibraryItem *item, QSqlDatabase &db);
    static void removeComicFromDB(LibraryItem *item, QSqlDatabase &db);

    // ---- Labels, reading lists and favourites -------------------------------------------------
    static qulonglong insertLabel(const QString &name, int colour, QSqlDatabase &db);
    static bool renameLabel(qulonglong labelId, const QString &name, QSqlDatabase &db);
    static qulonglong insertReadingList(const QString &name, qulonglong parentId, int ordering, QSqlDatabase &db);
    // The inserts and orderings run in a transaction of their own. An insert skips a comic the
    // list already holds (it keeps its place) or the database refuses, and is false only when no
    // missing comic went in; an ordering is all or nothing (false, rolled back).
    static bool insertComicsInFavorites(const QList<ComicDB> &comics, QSqlDatabase &db);
    static bool insertComicsInLabel(const QList<ComicDB> &comics, qulonglong labelId, QSqlDatabase &db);
    static bool insertComicsInReadingList(const QList<ComicDB> &comics, qulonglong readingListId, QSqlDatabase &db);
    static void deleteComicsFromLabel(const QList<ComicDB> &comics, qulonglong labelId, QSqlDatabase &db);
    static void deleteComicsFromReadingList(const QList<ComicDB> &comics, qulonglong readingListId, QSqlDatabase &db);
    static bool setReadingListsOrdering(const QList<qulonglong> &listIds, QSqlDatabase &db);
    static bool setFavoritesOrdering(const QList<qulonglong> &comicIds, QSqlDatabase &db);
    static bool setLabelComicsOrdering(qulonglong labelId, const QList<qulonglong> &comicIds, QSqlDatabase &db);
    static bool setReadingListComicsOrdering(qulonglong readingListId, const QList<qulonglong> &comicIds, QSqlDatabase &db);

    // ---- Per-library access (library named by its registry id) ----------------------------------
    static QList<LibraryItem *> getSubfolders(int libraryId, qulonglong folderId);
    static QList<LibraryItem *> getFolderComics(int libraryId, qulonglong folderId);
    static Folder getFolder(int libraryId, qulonglong folderId);
    static ComicDB getComic(int libraryId, qulonglong comicId);
    static QList<ComicDB> getSiblings(int libraryId, qulonglong folderId);
    static QString getLibraryName(int libraryId);
    static QList<ComicDB> getLabelComics(int libraryId, qulonglong labelId);
    static QList<ComicDB> getFavorites(int libraryId);
    static QList<ComicDB> getReading(int libraryId);
    static QList<ListSummary> getReadingLists(int libraryId);
    static QList<ListSummary> getLabels(int libraryId);
    static QList<ComicDB> getReadingListFullContent(int libraryId, qulonglong readingListId, bool fullInfo = false);
    static bool updateComicInfoInLibrary(qulonglong libraryId, ComicInfo &info);
    // Sets read, currentPage, hasBeenOpened, rating and lastTimeOpened (= now) of the metadata row
    // with info.id; false when no row changed.
    static bool updateReadingProgress(const ComicInfo &info, QSqlDatabase &db);
    // These three take a ComicInfo whose `id` is a comic id, not a metadata row id. False when
    // nothing was written (filters older than the stored ones are not a failure).
    static bool updateProgress(int libraryId, const ComicInfo &info);
    static bool setComicAsReading(int libraryId, const ComicInfo &info);
    static bool updateImageFilters(int libraryId, const ComicInfo &info);
    static QVariantMap getLibraryInfo(const QUuid &libraryUuid);
    static QString getLibraryInfoHtml(const QUuid &libraryUuid);

    // ---- Folder tree upkeep and file-organisation steps ---------------------------------------
    static Folder updateFolderChildrenInfo(qulonglong folderId, QSqlDatabase &db);
    static void updateParentsChildrenInfo(const Folder &folder, QSqlDatabase &db);
    static void updateChildrenInfo(QSqlDatabase &db);
    // The same from listings the caller holds (getFoldersByParent, getListedComicsByParent of every
    // folder) that are still what the database holds.
    static void updateChildrenInfo(QSqlDatabase &db, const QHash<qulonglong, QList<Folder>> &folders,
        const QHash<qulonglong, QList<ListedComic>> &comics);
    // False when a statement failed; no transaction of its own.
    static bool setFolderType(qulonglong folderId, QSqlDatabase &db, Zimbrel::FileType type);
    // Run inside a transaction of the caller; roll back on false.
    [[nodiscard]] static bool renameFolder(qulonglong folderId, const QString &newName, const QString &oldPath,
                                           const QString &newPath, QSqlDatabase &db, QString *error = nullptr);
    [[nodiscard]] static bool updateComicLocation(quint64 comicId, quint64 parentId, const QString &fileName,
                                                  const QString &path, QSqlDatabase &db);
    static quint64 ensureFolderPath(const QString &relativePath, QSqlDatabase &db, QList<quint64> *createdIds = nullptr);
    static void syncFolderAddedFromContents(const QList<quint64> &folderIds, QSqlDatabase &db);
    static void removeEmptyFolderPaths(const QStringList &paths, QSqlDatabase &db, QList<QVariantMap> *removedRows = nullptr);
    static void removeEmptyFolderRows(const QList<quint64> &folderIds, QSqlDatabase &db);
    static bool restoreFolderRows(const QList<QVariantMap> &rows, QSqlDatabase &db);

    // Column positions of the metadata fields in a result set, found once and used for every row.
    class ComicInfoColumns
    {
    public:
        ComicInfoColumns(const QSqlRecord &record, const QString &idColumnName);
        ComicInfo read(const QSqlQuery &query) const; // the query's current row, as getComicInfoFromQuery

    private:
        static constexpr int kNullableCount = 49;
        static const char *const kNullableNames[kNullableCount];
        int hash, id, readFlag, edited, hasBeenOpened, currentPage, bookmark1, bookmark2, bookmark3, brightness,
            contrast, gamma, rating;
        int nullable[kNullableCount];
    };

    // loadComicInfo and loadComicByHash for many comics on one connection: one statement prepared
    // once. Lives no longer than the connection's registration.
    class ComicInfoReader {
    public:
        explicit ComicInfoReader(QSqlDatabase &db);
        ComicInfo loadComicInfo(const QString &hash);
        ComicDB loadComicByHash(const QString &fileName, const QString &path, const QString &hash);

    private:
        QSqlQuery m_query;
        std::optional<ComicInfoColumns> m_columns;
    };

    // ---------------------------------------------------------------------------------------------
    // Remote reading-progress synchronisation: declarations between these markers belong to the
    // synchronisation code (its own .cpp file in this folder).
    // Synchronisation: begin

    // Merges progress reported by a remote reader, per library id, comic by comic (matched by id
    // and hash), one transaction per library. `newerInLibrary` receives, per library, the merged
    // comics on which the library knew more than the reader. A library that cannot be opened is
    // skipped; a library whose statements fail is rolled back, contributes nothing, and makes
    // the call return false with `error` set (the other libraries are still processed).
    [[nodiscard]] static bool updateFromRemoteClient(const QMap<qulonglong, QList<ComicInfo>> &comics,
                                                     bool clientSendsHasBeenOpened,
                                                     bool clientSendsImageFilters,
                                                     QMap<qulonglong, QList<ComicDB>> &newerInLibrary,
                                                     QString *error = nullptr);
    // Applies reported page and rating to every registered library holding the comic's hash.
    // False (with `error`) when a library's statements failed; that library is rolled back.
    [[nodiscard]] static bool updateFromRemoteClientWithHash(const QList<ComicInfo> &comics,
                                                             QString *error = nullptr);

    // Synchronisation: end
    // ---------------------------------------------------------------------------------------------
};

#endif
