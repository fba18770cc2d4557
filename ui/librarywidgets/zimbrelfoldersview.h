#ifndef ZIMBRELFOLDERSVIEW_H
#define ZIMBRELFOLDERSVIEW_H

#include "zimbreltreeview.h"

#include <QList>
#include <QPair>
#include <QStyledItemDelegate>
#include <QUrl>

#include <functional>

// The side bar's folder tree. Comic files and folders dragged from the file manager onto a
// folder are always copies: they are announced with copyComicsToFolder as (file, folder below
// the target) pairs and the folder under the drop position. The window gives the view its
// model and the function that lists the comics of dropped URLs.
class ZimbrelFoldersView : public ZimbrelTreeView
{
    Q_OBJECT
public:
    using FileList = QList<QPair<QString, QString>>;
    using DroppedFilesLister = std::function<FileList(const QList<QUrl> &)>;

    explicit ZimbrelFoldersView(QWidget *parent = nullptr);

    void setDroppedFilesLister(DroppedFilesLister lister) { m_lister = std::move(lister); }

    QColor folderNotCompletedColor() const { return theme.navigationTree.folderNotCompletedColor; }
    QColor newItemColor() const { return theme.navigationTree.newItemColor; }

signals:
    void copyComicsToFolder(const QList<QPair<QString, QString>> &comics, const QModelIndex &folder);
    // Never emitted by drops from the file manager, which are always copies.
    void moveComicsToFolder(const QList<QPair<QString, QString>> &comics, const QModelIndex &folder);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    DroppedFilesLister m_lister;
};

// Paints a folder row: hovered rows look selected, a 2-pixel bar at the view's left edge marks
// a folder that is not completed, and a dot marks one added or updated within the recent range.
class ZimbrelFoldersViewItemDeletegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The folder model's roles that the delegate reads.
    enum Roles { CompletedRole = 258, AddedRole = 264, UpdatedRole = 265, ShowRecentRole = 266, RecentRangeRole = 267 };

    explicit ZimbrelFoldersViewItemDeletegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The clock in seconds since the epoch; replaced by tests.
    std::function<qint64()> now;
};

#endif
