#ifndef FOLDERMANAGEMENTCOORDINATOR_H
#define FOLDERMANAGEMENTCOORDINATOR_H

#include "operationaskers.h"
#include "zimbrelglobal.h"

#include <QModelIndex>
#include <QObject>
#include <QString>

#include <functional>

class FolderModel;
class QUrl;
class QWidget;

// The custom cover of a folder: "<covers folder>/folders/<folder id>.jpg".
QString folderCoverFilePath(const QString &libraryPath, const QString &folderIdText);

// Whether a name holds a character that file names may not hold on every system we run on.
bool containsInvalidFileNameCharacters(const QString &name);

// How a folder rename ended.
struct FolderRenameResult {
    enum Status {
        Renamed = 0,
        InvalidName = 1,
        NameTaken = 2,
        DiskRenameFailed = 3,
        DatabaseFailedReverted = 4,
        DatabaseFailedNotReverted = 5,
    };
    int status = Renamed;
    QString folderPath; // the folder's full path before the rename (3, 4 and 5)
    QString databaseError; // may be empty (4 and 5)
};

// The library window's commands on folders of the open library: new subfolders, opening a folder
// in the file manager, renames on disk and in the database with the disk rename undone when the
// database refuses, deletion on a worker thread, completed, read and type marks, and custom
// covers. Writes the database through the folders model. GUI thread only, except the deletion
// worker, whose signals come back queued.
class FolderManagementCoordinator : public QObject {
    Q_OBJECT
public:
    FolderManagementCoordinator(FolderModel *foldersModel, QWidget *window,
        std::function<QModelIndex()> currentFolderViewIndex,
        std::function<QModelIndex()> getCurrentFolderIndex, std::function<QString()> currentLibraryPath);
    ~FolderManagementCoordinator() override;

    void setAskers(const OperationAskers &askers) { m_askers = askers.completed(); }
    // Opens a folder in the file manager; the default asks the desktop services.
    std::function<bool(const QUrl &url)> openUrl;

    // Operations of the grid view's folder menu, by folder id and library path.
    void renameFolder(const QModelIndex &folder, const QString &libraryPath);
    void setFolderCompleted(qulonglong folderId, const QString &libraryPath, bool completed);
    void setFolderRead(qulonglong folderId, const QString &libraryPath, bool read);
    void setFolderType(qulonglong folderId, const QString &libraryPath, Zimbrel::FileType type);
    void selectAndSetFolderCover(qulonglong folderId, const QString &libraryPath);
    void resetFolderCover(qulonglong folderId, const QString &libraryPath);
    // The folder's index when the folders model shows the library at `libraryPath`, else invalid.
    QModelIndex folderIndexForId(qulonglong folderId, const QString &libraryPath) const;
    FolderRenameResult performFolderRename(
        const QModelIndex &folder, const QString &libraryPath, const QString &newName);

signals:
    void folderCreationStarted();
    void folderNavigationRequested(const QModelIndex &folder);
    void folderRenamed();
    void folderAboutToBeDeleted(const QModelIndex &parentFolder);
    void folderDeletionFinished();

public slots:
    void addFolderToCurrentFolder();
    void openCurrentFolder();
    void renameCurrentFolder();
    void deleteCurrentFolder();
    void setCurrentFolderCompleted(bool completed);
    void setCurrentFolderRead(bool read);
    void setCurrentFolderType(Zimbrel::FileType type);
    void selectAndSetCurrentFolderCover();
    void resetCurrentFolderCover();
    // An image dropped on a folder of the grid view.
    void setCustomFolderCover(qulonglong folderId, const QString &imagePath);

private:
    void setFolderCover(qulonglong folderId, const QString &libraryPath, const QString &imagePath);
    void showRenameFailure(const FolderRenameResult &result, const QString &newName);

    FolderModel *foldersModel;
    QWidget *window;
    std::function<QModelIndex()> currentFolderViewIndex;
    std::function<QModelIndex()> getCurrentFolderIndex;
    std::function<QString()> currentLibraryPath;

    OperationAskers m_askers;
};

#endif
