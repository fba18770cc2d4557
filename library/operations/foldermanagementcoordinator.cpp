/*
 * Runs the user's commands on library folders: it asks through m_askers, changes the disk where
 * needed and passes the outcome to the folders model. The selection and the library path come from
 * callbacks that are called anew for each command. A question runs an event loop in which the tree
 * can change, so a folder is remembered by id and library path and turned back into an index by
 * folderIndexForId just before it is used. Creating, renaming and setting covers change the disk
 * first and the model second, so a disk failure leaves the model as it was. Deletion alone goes to
 * a worker thread, which the destructor waits for.
 */
#include "foldermanagementcoordinator.h"

#include "comicdragdata.h"
#include "databasemanagement.h"
#include "foldersremover.h"
#include "models/foldermodel.h"
#include "qslog.h"
#include "zimbrelutils.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

namespace {

QString folderName(const QModelIndex &folder)
{
    return folder.data(FolderModel::FolderNameRole).toString();
}

// An index without data gives 0, the value addFolderToCurrentFolder takes to mean the library
// root.
qulonglong folderId(const QModelIndex &folder)
{
    return folder.data(FolderModel::IdRole).toULongLong();
}

} // namespace

// The file is named by id and not by folder name, so renaming a folder leaves its cover valid.
QString folderCoverFilePath(const QString &libraryPath, const QString &folderIdText)
{
    return QDir(QDir(libraryCoversFolderPath(libraryPath)).filePath(QStringLiteral("folders")))
        .filePath(folderIdText + QStringLiteral(".jpg"));
}

bool containsInvalidFileNameCharacters(const QString &name)
{
    // After C++ unescaping, the class holds both slashes, the colon, star, question mark, double
    // quote, angle brackets and the pipe. Refusing the slashes also keeps a name from turning into
    // a path: "a/b" would reach into a subfolder. "." and ".." pass this test, so the callers
    // check for them separately. The expression is built once, on the first call.
    static const QRegularExpression invalid(QStringLiteral("[/\\\\:*?\"<>|]"));
    return name.contains(invalid);
}

// The window is also the QObject parent, so it owns the coordinator. The three callbacks must not
// be empty, since they are called without a check. The parameters have the names of the members
// and are moved from here, so code in the constructor body that used those names would reach the
// emptied parameters.
FolderManagementCoordinator::FolderManagementCoordinator(FolderModel *foldersModel, QWidget *window,
    std::function<QModelIndex()> currentFolderViewIndex, std::function<QModelIndex()> getCurrentFolderIndex,
    std::function<QString()> currentLibraryPath)
    : QObject(window)
    , foldersModel(foldersModel)
    , window(window)
    , currentFolderViewIndex(std::move(currentFolderViewIndex))
    , getCurrentFolderIndex(std::move(getCurrentFolderIndex))
    , currentLibraryPath(std::move(currentLibraryPath))
    , m_askers(OperationAskers().completed())
{
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

QModelIndex FolderManagementCoordinator::folderIndexForId(
    qulonglong folderId, const QString &libraryPath) const
{
    // Folder ids belong to one library's database, and the same number can stand for another
    // folder elsewhere, so the id is looked up only when the model shows this library. Both paths
    // are cleaned first: "/books/" and "/books" then compare as equal.
    if (QDir::cleanPath(foldersModel->libraryDataPath())
        != QDir::cleanPath(QDir(libraryPath).filePath(QStringLiteral(".zimbrellibrary"))))
        return {};
    return foldersModel->indexForFolderId(folderId);
}

// ---- Creating and opening ------------------------------------------------------------------

void FolderManagementCoordinator::addFolderToCurrentFolder()
{
    // Emitted before the question, so it also comes when the user cancels or gives a name that is
    // refused; it does not mean that a folder was made.
    emit folderCreationStarted();
    const QString libraryPath = currentLibraryPath();
    const QModelIndex shown = getCurrentFolderIndex();
    // An invalid index means the library root is shown and is kept as id 0. That keeps it apart
    // from a parent that was chosen but can no longer be found after the question.
    const qulonglong parentId = shown.isValid() ? folderId(shown) : 0;
    const std::optional<QString> answer
        = m_askers.textQuestion(window, tr("Add new folder"), tr("Folder name:"), {});
    if (!answer)
        return;
    // The question ran an event loop: the tree may have been read again, or another library
    // loaded. The parent is looked up again by id in the library it was chosen in.
    const QModelIndex parent = parentId ? folderIndexForId(parentId, libraryPath) : QModelIndex();
    // With a parent id, the lookup has already compared the library. For the root there was no
    // lookup, so showsLibrary is what stops a folder from going into a library that was loaded
    // meanwhile.
    if ((parentId && !parent.isValid())
        || !foldersModel->showsLibrary(QDir(libraryPath).filePath(QStringLiteral(".zimbrellibrary"))))
        return;
    const QString name = *answer;
    const QString parentFolder
        = QDir::cleanPath(libraryPath + FolderModel::folderPathForIndex(parent));
    // "." and ".." would name the parent or its parent, not a new folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || containsInvalidFileNameCharacters(name))
        return;
    QDir parentDir(parentFolder);
    // mkdir also fails when the name exists. An existing directory is accepted, so a folder that
    // is on disk but not yet in the tree can be added to it; a file of that name, or a real
    // failure, ends here without a message.
    if (!parentDir.mkdir(name) && !QFileInfo(parentDir.filePath(name)).isDir())
        return;
    // An invalid parent puts the folder at the top level. Navigation is requested only when the
    // model returned a valid index for the new row.
    const QModelIndex newIndex = foldersModel->insertSubfolder(name, parent);
    if (newIndex.isValid())
        emit folderNavigationRequested(newIndex);
}

void FolderManagementCoordinator::openCurrentFolder()
{
    const QModelIndex index = currentFolderViewIndex();
    // Without a selected folder the library's root folder is opened instead.
    const QString path = index.isValid()
        ? QDir::cleanPath(currentLibraryPath() + FolderModel::folderPathForIndex(index))
        : QDir::cleanPath(currentLibraryPath());
    // A URL built from the path, so "#", "%" and "?" stay part of the folder name.
    openUrl(QUrl::fromLocalFile(path));
}

// ---- Renaming ------------------------------------------------------------------------------

void FolderManagementCoordinator::renameCurrentFolder()
{
    const QModelIndex index = getCurrentFolderIndex();
    if (!index.isValid()) {
        m_askers.inform(window, QCoreApplication::translate("LibraryWindow", "No folder selected"),
            QCoreApplication::translate("LibraryWindow", "Please, select a folder first"));
        return;
    }
    const QString libraryPath = currentLibraryPath();
    // The selection is looked up again so that renameFolder gets an index of foldersModel itself.
    // If the model shows another library the lookup gives an invalid index, and renameFolder then
    // reports that no folder is selected.
    renameFolder(folderIndexForId(folderId(index), libraryPath), libraryPath);
}

// Asks for the new name, then leaves the checks and the work to performFolderRename and the error
// boxes to showRenameFailure. Cancelling or keeping the old name ends without a message, and
// folderRenamed is emitted only after both disk and database took the new name.
void FolderManagementCoordinator::renameFolder(const QModelIndex &folder, const QString &libraryPath)
{
    if (!folder.isValid()) {
        m_askers.inform(window, QCoreApplication::translate("LibraryWindow", "No folder selected"),
            QCoreApplication::translate("LibraryWindow", "Please, select a folder first"));
        return;
    }
    // Id and name are copied before the question because the index may be stale afterwards; the
    // old name also serves as the proposed text and as the later check.
    const qulonglong id = folderId(folder);
    const QString oldName = folderName(folder);
    const std::optional<QString> newName
        = m_askers.textQuestion(window, QCoreApplication::translate("LibraryWindow", "Rename folder"),
            QCoreApplication::translate("LibraryWindow", "Folder name:"), oldName);
    if (!newName || *newName == oldName)
        return;
    // The index did not outlive the question's event loop: the folder is found again by id, and
    // renamed only while it is still the one asked about.
    const QModelIndex current = folderIndexForId(id, libraryPath);
    if (!current.isValid() || folderName(current) != oldName)
        return;
    const FolderRenameResult result = performFolderRename(current, libraryPath, *newName);
    if (result.status == FolderRenameResult::Renamed)
        emit folderRenamed();
    else
        showRenameFailure(result, *newName);
}

// Renames without asking or showing anything, so the caller has to act on the returned status. The
// folder index must be valid and fresh. The disk goes first because a disk rename can be undone by
// renaming back: if the database then refuses, the old name is restored, and the status tells
// whether that worked.
FolderRenameResult FolderManagementCoordinator::performFolderRename(
    const QModelIndex &folder, const QString &libraryPath, const QString &newName)
{
    FolderRenameResult result;
    if (newName.isEmpty() || newName == QLatin1String(".") || newName == QLatin1String("..")
        || containsInvalidFileNameCharacters(newName)) {
        result.status = FolderRenameResult::InvalidName;
        return result;
    }
    const QString oldName = folderName(folder);
    const QString folderPath = QDir::cleanPath(libraryPath + FolderModel::folderPathForIndex(folder));
    QDir parent(QFileInfo(folderPath).absolutePath());
    // The target lies beside the folder, never below another one, because the name has been
    // checked for slashes. Renaming "/books/Alpha" to "Beta" gives "/books/Beta".
    const QString target = QDir::cleanPath(parent.filePath(newName));
    // A change of letter case alone goes on to the rename, also where the file system ignores case.
    if ((QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        && target.compare(folderPath, Qt::CaseInsensitive) != 0) {
        result.status = FolderRenameResult::NameTaken;
        return result;
    }
    // Set only once the name has passed the checks, and cleared again on success, so it is filled
    // just for the outcomes where the disk rename was tried and something failed.
    result.folderPath = folderPath;
    if (!parent.rename(oldName, newName)) {
        result.status = FolderRenameResult::DiskRenameFailed;
        return result;
    }
    QString databaseError;
    if (foldersModel->applyFolderRename(folder, newName, &databaseError)) {
        result.status = FolderRenameResult::Renamed;
        result.folderPath.clear();
        return result;
    }
    QLOG_ERROR() << "The folder" << folderPath
                 << "was renamed on disk but the database refused:" << databaseError;
    result.databaseError = databaseError;
    // The same two names in reverse order undo the disk rename. If this fails too, disk and
    // database disagree on the name, which the user has to be told.
    result.status = parent.rename(newName, oldName) ? FolderRenameResult::DatabaseFailedReverted
                                                    : FolderRenameResult::DatabaseFailedNotReverted;
    return result;
}

// Turns a status into one message box. Names the user can correct give a warning, disk and
// database failures an error. Renamed falls to the default branch and shows nothing.
void FolderManagementCoordinator::showRenameFailure(const FolderRenameResult &result, const QString &newName)
{
    const QString title = QCoreApplication::translate("LibraryWindow", "Unable to rename folder");
    // Adds the database's own text below the message, or nothing when it is empty, so no blank
    // lines are left at the end.
    auto withDatabaseError = [&](QString text) {
        if (!result.databaseError.isEmpty())
            text += QStringLiteral("\n\n") + result.databaseError;
        return text;
    };
    switch (result.status) {
    case FolderRenameResult::InvalidName:
        m_askers.warn(window, QCoreApplication::translate("LibraryWindow", "Invalid folder name"),
            QCoreApplication::translate(
                "LibraryWindow", "The folder name is empty or contains characters that are not supported."));
        break;
    case FolderRenameResult::NameTaken:
        m_askers.warn(window, title,
            QCoreApplication::translate("LibraryWindow", "A file or folder named '%1' already exists.")
                .arg(newName));
        break;
    case FolderRenameResult::DiskRenameFailed:
        m_askers.fail(window, title,
            QCoreApplication::translate("LibraryWindow",
                "The folder could not be renamed on disk. Please check the folder name and write "
                "permissions.\n\nFolder: %1")
                .arg(result.folderPath));
        break;
    case FolderRenameResult::DatabaseFailedReverted:
        m_askers.fail(window, title,
            withDatabaseError(QCoreApplication::translate("LibraryWindow",
                "The library database could not be updated. The folder rename on disk was reverted.")));
        break;
    case FolderRenameResult::DatabaseFailedNotReverted:
        m_askers.fail(window, title,
            withDatabaseError(QCoreApplication::translate("LibraryWindow",
                "The library database could not be updated, and the folder "
                "rename on disk could not be reverted. The library now needs to "
                "be updated manually.")));
        break;
    default:
        break;
    }
}

// ---- Deleting ------------------------------------------------------------------------------

void FolderManagementCoordinator::deleteCurrentFolder()
{
    const QModelIndex index = getCurrentFolderIndex();
    if (!index.isValid()) {
        m_askers.inform(window, QCoreApplication::translate("LibraryWindow", "No folder selected"),
            QCoreApplication::translate("LibraryWindow", "Please, select a folder first"));
        return;
    }
    const QString libraryPath = currentLibraryPath();
    // The root loses its trailing slash here, so the relative path has to bring its own leading
    // one: "/books" and "/Alpha" give "/books/Alpha".
    const QString root = QDir::cleanPath(libraryPath);
    const qulonglong id = folderId(index);
    const QString relative = FolderModel::folderPathForIndex(index);
    const QString folderPath = QDir::cleanPath(root + relative);
    // Keeps the deletion from ever taking the library root. With root "/books" and relative path
    // "/", the cleaned result is "/books" again and the command stops before the question.
    if (folderPath == root || relative.isEmpty() || relative == QLatin1String("/")) {
        m_askers.fail(window, QCoreApplication::translate("LibraryWindow", "Error in path"),
            QCoreApplication::translate("LibraryWindow", "There was an error accessing the folder's path"));
        return;
    }
    const auto answer = m_askers.question(window, QMessageBox::Question,
        QCoreApplication::translate("LibraryWindow", "Delete folder"),
        QCoreApplication::translate("LibraryWindow",
            "The selected folder and all its contents will be deleted from your disk. Are you sure?")
            + QStringLiteral("\n\nFolder : ") + folderPath,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No, {});
    if (answer != QMessageBox::Yes)
        return;
    // The question ran an event loop: only the folder the user was asked about is deleted, found
    // again by id in the same library and still at the same place.
    const QModelIndex folder = folderIndexForId(id, libraryPath);
    if (!folder.isValid() || FolderModel::folderPathForIndex(folder) != relative)
        return;

    // Emitted before the worker starts, while the row is still in the tree, so listeners get a
    // usable parent index and can leave the folder. For a top-level folder the parent index is
    // invalid.
    emit folderAboutToBeDeleted(folder.parent());

    // By id and data path from here on: the tree may be read again, or another library loaded,
    // before the worker is done.
    const QString dataPath = foldersModel->libraryDataPath();
    // The worker has no parent, as an object with one cannot be moved to another thread. It gets
    // the id and the path together, and each call makes its own worker and thread.
    auto *remover = new FoldersRemover({ id }, { folderPath });
    auto *thread = new QThread(this);
    remover->moveToThread(thread);
    connect(thread, &QThread::started, remover, &FoldersRemover::process);
    // The model is the context object, so the row is removed in the model's thread and the
    // connection ends with the model. The data path goes along so that the model can tell which
    // library the id belongs to.
    connect(remover, &FoldersRemover::remove, foldersModel,
        [folders = foldersModel, dataPath](qulonglong removedId) { folders->deleteFolder(removedId, dataPath); });
    connect(remover, &FoldersRemover::removeError, this, [this] {
        m_askers.fail(window, QCoreApplication::translate("LibraryWindow", "Unable to delete"),
            QCoreApplication::translate("LibraryWindow",
                "There was an issue trying to delete the selected folders. Please, check for write "
                "permissions and be sure that no applications are using these folders or any of the "
                "contained files."));
    });
    connect(remover, &FoldersRemover::finished, this, &FolderManagementCoordinator::folderDeletionFinished);
    // The worker is deleted in its own thread, while the thread object is deleted only after its
    // finished signal, when no code runs in it any more.
    connect(remover, &FoldersRemover::finished, remover, &QObject::deleteLater);
    connect(remover, &FoldersRemover::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

FolderManagementCoordinator::~FolderManagementCoordinator()
{
    // A deletion under way ends before its thread goes with the coordinator; destroying a running
    // thread would end the program in the middle of the files.
    for (QThread *thread : findChildren<QThread *>(Qt::FindDirectChildrenOnly)) {
        // Called directly because the worker's finished signal reaches quit through this thread's
        // event loop, which wait() blocks. Without this call the wait would not end.
        thread->quit();
        thread->wait();
    }
}

// ---- Marks ---------------------------------------------------------------------------------

void FolderManagementCoordinator::setCurrentFolderCompleted(bool completed)
{
    // The marks act on the folder selected in the view, not on the one from getCurrentFolderIndex
    // that renaming and deleting use. Without a selection nothing happens.
    const QModelIndex index = currentFolderViewIndex();
    if (index.isValid())
        setFolderCompleted(folderId(index), currentLibraryPath(), completed);
}

void FolderManagementCoordinator::setCurrentFolderRead(bool read)
{
    const QModelIndex index = currentFolderViewIndex();
    if (index.isValid())
        setFolderRead(folderId(index), currentLibraryPath(), read);
}

void FolderManagementCoordinator::setCurrentFolderType(Zimbrel::FileType type)
{
    const QModelIndex index = currentFolderViewIndex();
    if (index.isValid())
        setFolderType(folderId(index), currentLibraryPath(), type);
}

// Callers hold an id and a library path that may be out of date, so this and the next two setters
// do nothing when the folder is gone or another library is shown.
void FolderManagementCoordinator::setFolderCompleted(
    qulonglong folderId, const QString &libraryPath, bool completed)
{
    const QModelIndex index = folderIndexForId(folderId, libraryPath);
    if (index.isValid())
        foldersModel->markFoldersCompleted({ index }, completed);
}

void FolderManagementCoordinator::setFolderRead(qulonglong folderId, const QString &libraryPath, bool read)
{
    const QModelIndex index = folderIndexForId(folderId, libraryPath);
    if (index.isValid())
        foldersModel->markFoldersRead({ index }, read);
}

void FolderManagementCoordinator::setFolderType(
    qulonglong folderId, const QString &libraryPath, Zimbrel::FileType type)
{
    const QModelIndex index = folderIndexForId(folderId, libraryPath);
    if (index.isValid())
        foldersModel->updateFolderType({ index }, type);
}

// ---- Covers --------------------------------------------------------------------------------

void FolderManagementCoordinator::selectAndSetCurrentFolderCover()
{
    const QModelIndex index = currentFolderViewIndex();
    if (index.isValid())
        selectAndSetFolderCover(folderId(index), currentLibraryPath());
}

void FolderManagementCoordinator::resetCurrentFolderCover()
{
    const QModelIndex index = currentFolderViewIndex();
    if (index.isValid())
        resetFolderCover(folderId(index), currentLibraryPath());
}

void FolderManagementCoordinator::selectAndSetFolderCover(qulonglong folderId, const QString &libraryPath)
{
    // Checked before the file dialog so that the user is not asked for an image that could not be
    // used. The index is not kept: setFolderCover looks the folder up again after the dialog.
    if (!folderIndexForId(folderId, libraryPath).isValid())
        return;
    const QString imagePath = selectCustomCoverImage(window, m_askers.files.openFile);
    if (!imagePath.isEmpty())
        setFolderCover(folderId, libraryPath, imagePath);
}

// Takes the library that is open at the time of the call, since the caller gives only the id.
void FolderManagementCoordinator::setCustomFolderCover(qulonglong folderId, const QString &imagePath)
{
    setFolderCover(folderId, currentLibraryPath(), imagePath);
}

// Loads the image, writes it as the cover file and then records its path. An unreadable image is
// refused before anything is written, so the previous cover stays. On the way to success no box is
// shown between the lookup and the use of the index, so the index stays good.
void FolderManagementCoordinator::setFolderCover(
    qulonglong folderId, const QString &libraryPath, const QString &imagePath)
{
    if (imagePath.isEmpty())
        return;
    const QModelIndex index = folderIndexForId(folderId, libraryPath);
    if (!index.isValid())
        return;
    const QImage image(imagePath);
    if (image.isNull()) {
        m_askers.warn(window, QCoreApplication::translate("LibraryWindow", "Invalid image"),
            QCoreApplication::translate("LibraryWindow", "The selected file is not a valid image."));
        return;
    }
    const QString coverFile = folderCoverFilePath(libraryPath, QString::number(folderId));
    // Creates the covers subfolder when this is the first custom cover; an existing one is no
    // error.
    QDir().mkpath(QFileInfo(coverFile).absolutePath());
    if (!saveCover(coverFile, image)) {
        m_askers.warn(window, QCoreApplication::translate("LibraryWindow", "Error saving cover"),
            QCoreApplication::translate("LibraryWindow", "There was an error saving the cover image."));
        return;
    }
    // The covers folder is cut off the front, so the recorded path does not depend on where the
    // library lies on disk.
    QString stored = coverFile;
    stored.remove(libraryCoversFolderPath(libraryPath));
    foldersModel->setFolderCoverPath(index, stored);
}

// Goes back to the folder's default cover. The recorded path is cleared even if there was no file,
// so a cover deleted by other means can be reset as well.
void FolderManagementCoordinator::resetFolderCover(qulonglong folderId, const QString &libraryPath)
{
    const QModelIndex index = folderIndexForId(folderId, libraryPath);
    if (!index.isValid())
        return;
    const QString coverFile = folderCoverFilePath(libraryPath, QString::number(folderId));
    if (QFileInfo::exists(coverFile))
        QFile::remove(coverFile);
    foldersModel->clearFolderCoverPath(index);
}
