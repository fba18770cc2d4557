#ifndef GRIDCONTENTMODEL_H
#define GRIDCONTENTMODEL_H

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QUrl>

// One flat list for the cover grid: the subfolders of one folder of the folder model, a few
// empty spacer cells that finish the last row of folders, then the comics of the comic model.
// Owns no data: every value is read from the two sources when asked, and their changes are
// passed on shifted, row by row where the layout allows it and as a reset where it does not.
// Owned by the grid view; the sources are not owned. GUI thread only.
class GridContentModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum ItemKind {
        FolderItem = 0,
        ComicItem = 1,
        SpacerItem = 2,
    };
    Q_ENUM(ItemKind)

    enum Roles {
        ItemKindRole = Qt::UserRole + 1, // 257
        SourceIndexRole,
        NumberRole,
        TitleRole,
        FileNameRole,
        NumPagesRole,
        IdRole,
        ReadColumnRole,
        CurrentPageRole,
        RatingRole,
        HasBeenOpenedRole,
        CoverPathRole,
        AddedDateRole,
        TypeRole,
        ShowRecentRole,
        RecentRangeRole,
        UpdatedRole,
        IsFinishedRole, // 274
    };

    explicit GridContentModel(QObject *parent = nullptr);
    ~GridContentModel() override;

    // The sources are plain item models so that any comic or folder model with the same
    // roles can stand behind the grid.
    void setComicModel(QAbstractItemModel *model);
    QAbstractItemModel *comicModel() const { return m_comics; }
    void setFolderSource(QAbstractItemModel *model, const QModelIndex &parent, bool root);
    QAbstractItemModel *folderModel() const { return m_folders; }
    QModelIndex folderParent() const { return m_folderParent; }
    bool isRoot() const { return m_root; }

    void setMixFoldersAndComics(bool mix);
    bool mixFoldersAndComics() const { return m_mix; }
    void setStartComicsOnNewRow(bool startOnNewRow);
    bool startComicsOnNewRow() const { return m_startOnNewRow; }
    void setColumnCount(int columns);
    int columnCount() const { return m_columns; }

    int folderRowCount() const;
    int spacerRowCount() const;
    int comicRowCount() const;
    bool isSpacerRow(int viewRow) const;
    int viewRowForComicRow(int comicRow) const;
    // The comic row of a view row, -1 for folder and spacer rows and rows out of range.
    int comicRowForViewRow(int viewRow) const;
    QModelIndex folderIndexForViewRow(int viewRow) const;

    Q_INVOKABLE QUrl comicCoverUrlForHash(const QString &hash) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void reconnectSources();
    void disconnectSources();
    bool plainLayout() const { return m_mix && !m_startOnNewRow; }
    int rawFolderCount() const;
    void reset();
    bool isFolderParent(const QModelIndex &parent) const;

    QPointer<QAbstractItemModel> m_comics;
    QPointer<QAbstractItemModel> m_folders;
    QPersistentModelIndex m_folderParent;
    bool m_root = false;
    bool m_mix = true;
    bool m_startOnNewRow = false;
    int m_columns = 1;
    QList<QMetaObject::Connection> m_connections;
    // Rows announced by a source's "about to" signal that this model passed on, so the
    // matching end is only sent when the begin was.
    bool m_forwardingRows = false;
    // The shown folder (or one above it) is being removed from the folder source.
    bool m_removingParent = false;
    // How a folder move reaches the grid: within the shown folder, out of it or into it.
    enum MoveKind { MoveWithin, MoveOut, MoveIn };
    MoveKind m_moveKind = MoveWithin;
};

#endif
