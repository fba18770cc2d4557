#ifndef FOLDERMODEL_H
#define FOLDERMODEL_H

#include "folder.h"
#include "themable.h"
#include "zimbrelglobal.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>

class FolderItem;
class QSqlDatabase;

// The cover file of a comic: "<data folder>/covers/<hash>.jpg".
QString comicCoverPathInDataFolder(const QString &libraryDataPath, const QString &hash);

// A read-only copy of a folder tree for the folder search, taken on the GUI thread and read on the
// search thread: for every folder its parent id and values (shared, never changed afterwards).
struct FolderTreeSnapshot {
    struct Entry {
        qulonglong parentId = 0;
        QList<QVariant> values;
    };
    QString libraryDataPath;
    QHash<qulonglong, Entry> folders; // the root (id 1) included
};

// The folder tree of the loaded library, for the side bar (through FolderModelProxy), the grid
// view's folder tiles (by role name) and the coordinators' folder edits. Owns its FolderItem
// tree; every item is also found by id. Reads and writes the library database on short-lived
// connections of the GUI thread; an edit changes the tree only after the database took it.
// GUI thread only; the folder search gets a snapshot (searchSnapshot) instead of the live tree.
class FolderModel : public QAbstractItemModel, public Themable
{
    Q_OBJECT
public:
    // Value positions of a FolderItem (columns of the table folder).
    enum Columns {
        Name = 0,
        Path = 1,
        Finished = 2,
        Completed = 3,
        NumChildren = 4,
        FirstChildHash = 5,
        CustomImage = 6,
        Type = 7,
        Added = 8,
        Updated = 9,
    };
    Q_ENUM(Columns)

    enum Roles {
        FinishedRole = Qt::UserRole + 1, // 257
        CompletedRole,
        IdRole,
        CoverPathRole,
        FolderNameRole,
        NumChildrenRole,
        TypeRole,
        AddedRole,
        UpdatedRole,
        ShowRecentRole,
        RecentRangeRole, // 267
    };
    Q_ENUM(Roles)

    // A tree read from a database: the root (null when none) and every item by id.
    struct Tree {
        FolderItem *root = nullptr;
        QMap<qulonglong, FolderItem *> itemsById;
    };

    explicit FolderModel(QObject *parent = nullptr);
    ~FolderModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    void loadLibrary(const QString &libraryDataPath);
    QString libraryDataPath() const { return m_libraryDataPath; }
    // Reads a library's tree; the caller owns it. A folder whose parent is missing is left out
    // with everything below it, whatever order the rows come in.
    static Tree readFolderTree(const QString &libraryDataPath);
    // Brings the live tree in step with the database: insertions, removals and data changes only.
    void reloadFromDatabase();

    ::Folder folderFromItem(FolderItem *item) const;
    static QString folderPathForIndex(const QModelIndex &index);
    QModelIndex indexForFolderId(qulonglong folderId, const QModelIndex &parent = QModelIndex()) const;
    // The live item of a folder id, or null.
    FolderItem *itemForFolderId(qulonglong folderId) const { return m_itemsById.value(folderId); }
    const QMap<qulonglong, FolderItem *> &itemsById() const { return m_itemsById; }
    // The current tree as a copy the folder search may read on its own thread.
    std::shared_ptr<const FolderTreeSnapshot> searchSnapshot() const;

    Q_INVOKABLE QUrl getCoverUrlPathForComicHash(const QString &hash) const;
    Q_INVOKABLE QUrl getCoverUrlPathForFolderId(qulonglong folderId) const;

    bool showRecent() const { return m_showRecent; }
    qint64 recentDays() const { return m_recentDays; }
    void setShowRecent(bool show);
    void setRecentRange(int days);
    // dataChanged of `role` for every row below parent, level by level.
    void notifyRoleChanged(const QModelIndex &parent, int role);

    // ---- Edits (the tree changes only after the database took the change) --------------------
    bool markFoldersCompleted(const QModelIndexList &indexes, bool completed);
    bool markFoldersRead(const QModelIndexList &indexes, bool finished);
    bool updateFolderType(const QList<QModelIndex> &indexes, Zimbrel::FileType type);
    bool updateTreeType(Zimbrel::FileType type);
    bool applyFolderRename(const QModelIndex &index, const QString &newName, QString *error = nullptr);
    bool setFolderCoverPath(const QModelIndex &index, const QString &path);
    bool clearFolderCoverPath(const QModelIndex &index);
    // The new folder's index, or an invalid index when the name is refused or the database failed.
    QModelIndex insertSubfolder(const QString &name, const QModelIndex &parent);
    // Names that cannot be one folder of a path: empty, ".", "..", or holding "/" or "\".
    static bool isValidFolderName(const QString &name);

    // Deletes the folder, with everything below it, from the library at `libraryDataPath` and
    // recounts its parent there; the tree loses it too when it shows that library. By id and
    // path, so that a deletion that ends after another library was loaded writes where it began.
    bool deleteFolder(qulonglong folderId, const QString &libraryDataPath);
    // Whether the tree is that of the library at `libraryDataPath`.
    bool showsLibrary(const QString &libraryDataPath) const;
    // Recounts a folder and its parents in the library at `libraryDataPath`; the tree takes the
    // counts when it shows that library.
    void updateFolderChildrenInfo(qulonglong folderId, const QString &libraryDataPath);

public slots:
    void updateFolderChildrenInfo(qulonglong folderId);

protected:
    void restyle(const Theme &theme) override;

private:
    FolderItem *itemAt(const QModelIndex &index) const;
    FolderItem *itemOrRoot(const QModelIndex &index) const;
    void mergeChildren(FolderItem *live, const QModelIndex &parentIndex, FolderItem *fresh);
    void rebuildIdMap();
    void treeChanged() { m_snapshot.reset(); }
    // Brings the counts and first covers that the database recounted into the tree.
    void takeChildrenInfo(QSqlDatabase &db);
    bool setFlag(const QModelIndexList &indexes, int column, bool value);
    // dataChanged over all columns once per run of consecutive rows of one parent.
    void emitChangedIndexes(const QModelIndexList &indexes);
    void emitSubtreeChanged(const QModelIndex &parent);
    bool setCustomImage(const QModelIndex &index, const QString &path);

    FolderItem *m_root = nullptr;
    QMap<qulonglong, FolderItem *> m_itemsById;
    QString m_libraryDataPath;
    QIcon m_folderIcon;
    QIcon m_finishedFolderIcon;
    bool m_showRecent = false;
    qint64 m_recentDays = 1;
    QHash<qulonglong, qint64> m_coverRevisions;
    mutable std::shared_ptr<const FolderTreeSnapshot> m_snapshot;
};

#endif
