/*
 * Carries out what the library dialogs ask for: opening, creating, updating, scanning, packing,
 * renaming and removing libraries. Long work goes to m_creator, m_scanner, m_packages or an
 * upgrade thread, and their signals come back here to register the result, reload the library or
 * report an error. A creation or import is remembered in the pending fields until
 * registerCreatedLibrary() puts it into the registry; the current operation fields tell the
 * failure handler which library was being worked on. The registry is saved after each change to
 * it.
 */
#include "librarymanagementcoordinator.h"

#include "databasemanagement.h"
#include "dbhelper.h"
#include "librarycreator.h"
#include "librarydialogparts.h"
#include "librarydialogs.h"
#include "models/foldermodel.h"
#include "packagedialogs.h"
#include "packagemanager.h"
#include "qslog.h"
#include "xmlinfolibraryscanner.h"
#include "zimbrellibraries.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUrl>

namespace {

QString windowText(const char *text)
{
    return QCoreApplication::translate("LibraryWindow", text);
}

// Databases below this version are offered an upgrade, those above it are not opened, and only an
// equal one leads to libraryReady.
const QString currentVersion = QStringLiteral("9.16.0");

// An empty library path gives "/.zimbrellibrary" at the root of the file system, so
// loadLibraryAtPath() and removeLibrary() rule out an empty path themselves.
QString dataPathOf(const QString &libraryPath)
{
    return libraryPath + QStringLiteral("/.zimbrellibrary");
}

// A folder holding nothing but the metadata folder came from a covers package: there are no
// comics to change, so it opens read-only.
bool holdsOnlyMetadata(const QString &libraryPath)
{
    // QDir::Hidden makes the metadata folder itself count: alone it gives 1 and true, with one
    // comic beside it the size is 2 and the result false. Symbolic links are not counted.
    const QDir folder(libraryPath);
    return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot).size() <= 1;
}

}

// Wires the workers and dialogs once; later operations reuse them. A dialog may be null, and then
// its connections are left out. The window is the parent, so the coordinator is destroyed with it
// at the latest.
LibraryManagementCoordinator::LibraryManagementCoordinator(
    QSettings *settings, ZimbrelLibraries *libraries, QWidget *window, CreateLibraryDialog *createLibraryDialog,
    AddLibraryDialog *addLibraryDialog, ExportLibraryDialog *exportLibraryDialog,
    ImportLibraryDialog *importLibraryDialog, FolderModel *foldersModel, std::function<QString()> currentLibraryName,
    std::function<QModelIndex()> currentFolderIndex, const QString &libraryInfoTitle)
    : QObject(window)
    , settings(settings)
    , libraries(libraries)
    , window(window)
    , createLibraryDialog(createLibraryDialog)
    , addLibraryDialog(addLibraryDialog)
    , exportLibraryDialog(exportLibraryDialog)
    , importLibraryDialog(importLibraryDialog)
    , foldersModel(foldersModel)
    , currentLibraryName(std::move(currentLibraryName))
    , currentFolderIndex(std::move(currentFolderIndex))
    , libraryInfoTitle(libraryInfoTitle)
    , m_askers(OperationAskers().completed())
{
    m_creator = new LibraryCreator(settings);
    m_creator->setParent(this);
    m_packages = new PackageManager(this);
    m_scanner = new Zimbrel::XMLInfoLibraryScanner;
    m_scanner->setParent(this);

    // Emitted on the upgrade thread by startUpgrade(). The queued connection runs the lambda on
    // the coordinator's own thread, where a message box may be shown.
    connect(
        this, &LibraryManagementCoordinator::upgradeFailed, this,
        [this](const QString &dataPath) {
            m_askers.fail(this->window, windowText("Upgrade failed"),
                          windowText("There were errors during library upgrade in: ") + dataPath
                              + QStringLiteral("/library.zdb"));
        },
        Qt::QueuedConnection);

    // QThread::finished comes after success, failure and a stop alike, so operationFinished says
    // nothing about the outcome.
    connect(m_creator, &QThread::finished, this, &LibraryManagementCoordinator::operationFinished);
    connect(m_creator, &LibraryCreator::updated, this, &LibraryManagementCoordinator::currentLibraryReloadRequested);
    connect(m_creator, &LibraryCreator::created, this, &LibraryManagementCoordinator::registerCreatedLibrary);
    connect(m_creator, &LibraryCreator::updatedCurrentFolder, this, &LibraryManagementCoordinator::folderUpdateFinished);
    connect(m_creator, &LibraryCreator::comicAdded, this, &LibraryManagementCoordinator::comicAdded);
    // The window comes back before the box that says why, as after a failed update.
    connect(m_creator, &LibraryCreator::failedCreatingDB, this, [this](const QString &error) {
        emit operationUiResetRequested();
        emit creationFailed(error);
    });
    connect(m_creator, &LibraryCreator::failedOpeningDB, this, &LibraryManagementCoordinator::handleOpeningDatabaseFailure);

    // The upgrade thread emits this as well; Qt then queues the call because the receiver lives in
    // another thread, and loadLibrary() does not run on the upgrade thread.
    connect(this, &LibraryManagementCoordinator::libraryReloadRequested, this, &LibraryManagementCoordinator::loadLibrary);
    if (createLibraryDialog)
        connect(this, &LibraryManagementCoordinator::libraryRecreationRequested, createLibraryDialog,
                &CreateLibraryDialog::setDataAndStart);

    connect(this, &LibraryManagementCoordinator::openingError, this, [this](const QString &error) {
        m_askers.fail(this->window, tr("Error opening the library"), error);
    });
    connect(this, &LibraryManagementCoordinator::creationFailed, this, [this](const QString &error) {
        m_askers.fail(this->window, tr("Error creating the library"), error);
    });
    connect(this, &LibraryManagementCoordinator::updateFailed, this, [this](const QString &error) {
        m_askers.fail(this->window, tr("Error updating the library"), error);
    });

    if (createLibraryDialog) {
        connect(createLibraryDialog, &CreateLibraryDialog::createLibrary, this, &LibraryManagementCoordinator::createLibrary);
        connect(createLibraryDialog, &CreateLibraryDialog::libraryExists, this,
                &LibraryManagementCoordinator::showLibraryAlreadyExists);
        connect(createLibraryDialog, &CreateLibraryDialog::cancelCreate, this, &LibraryManagementCoordinator::stop);
    }
    if (addLibraryDialog)
        connect(addLibraryDialog, &AddLibraryDialog::addLibrary, this, &LibraryManagementCoordinator::addExistingLibrary);
    if (exportLibraryDialog) {
        connect(exportLibraryDialog, &ExportLibraryDialog::exportPath, this,
                &LibraryManagementCoordinator::exportCurrentLibrary);
        connect(exportLibraryDialog, &QDialog::rejected, m_packages, &PackageManager::cancel);
        connect(m_packages, &PackageManager::exported, exportLibraryDialog, &ExportLibraryDialog::close);
    }
    if (importLibraryDialog) {
        connect(importLibraryDialog, &ImportLibraryDialog::unpackCLC, this,
                &LibraryManagementCoordinator::importLibraryPackage);
        connect(importLibraryDialog, &QDialog::rejected, m_packages, &PackageManager::cancel);
        connect(importLibraryDialog, &ImportLibraryDialog::libraryExists, this,
                &LibraryManagementCoordinator::showLibraryAlreadyExists);
        connect(m_packages, &PackageManager::imported, importLibraryDialog, &ImportLibraryDialog::close);
    }
    // An unpacked package is registered by the same slot as a created library, from the pending
    // fields that importLibraryPackage() filled.
    connect(m_packages, &PackageManager::imported, this, &LibraryManagementCoordinator::registerCreatedLibrary);
    connect(m_packages, &PackageManager::failed, this, &LibraryManagementCoordinator::packageFailed);

    connect(m_scanner, &QThread::finished, this, &LibraryManagementCoordinator::xmlScanFinished);
    connect(m_scanner, &Zimbrel::XMLInfoLibraryScanner::comicScanned, this,
            &LibraryManagementCoordinator::xmlComicScanned);
}

LibraryManagementCoordinator::~LibraryManagementCoordinator()
{
    stop();
    // The upgrade task captures `this` and emits its signals, so it must end first. valid() is
    // false if no upgrade was started, and wait() may not be called on such a future.
    if (upgradeFuture.valid())
        upgradeFuture.wait();
}

bool LibraryManagementCoordinator::acceptableName(const QString &name)
{
    if (LibraryDialogParts::isValidLibraryName(name))
        return true;
    m_askers.fail(window, LibraryDialogParts::invalidLibraryNameTitle(), LibraryDialogParts::invalidLibraryNameText());
    return false;
}

void LibraryManagementCoordinator::loadLibrary(const QString &libraryName)
{
    if (libraries->isEmpty()) {
        emit noLibrariesRequested();
        return;
    }
    loadLibraryAtPath(libraryName, libraries->getPath(libraryName));
}

// The steps run in this order: finish an interrupted restore, ask beforeLibraryUse, read the
// version. libraryReady is emitted only when the version equals currentVersion; an older, newer or
// unreadable database leaves the library for management only, unless an upgrade is accepted.
void LibraryManagementCoordinator::loadLibraryAtPath(const QString &name, const QString &path)
{
    emit loadStarted();
    QString error;
    // This comes before the version is read, because a restore cut off halfway may have left the
    // database file missing or incomplete.
    if (!DataBaseManagement::recoverInterruptedRestore(path, &error, false)) {
        m_askers.fail(window, windowText("Restore recovery failed"), error);
        return;
    }
    // beforeLibraryUse is optional; calling an empty std::function would throw, so it is tested
    // first. A false answer ends the load.
    if (beforeLibraryUse && !beforeLibraryUse(path)) {
        emit libraryManagementOnlyRequested();
        return;
    }
    const QString dataPath = dataPathOf(path);
    const QString foldersCovers = dataPath + QStringLiteral("/covers/folders");
    const QString database = dataPath + QStringLiteral("/library.zdb");
    const bool dataPathExists = !path.isEmpty() && QFileInfo(dataPath).isDir();
    // The version stays empty if the metadata folder or the database is missing, or if the version
    // cannot be read; the branches at the end tell these three apart.
    const QString version = dataPathExists && QFileInfo::exists(database) ? DataBaseManagement::readDatabaseVersion(database)
                                                                          : QString();
    if (!version.isEmpty()) {
        QDir().mkdir(foldersCovers);
        const int order = DataBaseManagement::compareVersions(version, currentVersion);
        if (order < 0) {
            // A damaged database is not upgraded: it goes to recovery, and the upgrade question is
            // put for a valid one alone.
            if (DataBaseManagement::isLibraryDatabaseValid(path)) {
                const auto answer = m_askers.question(
                    window, QMessageBox::Question, windowText("Update needed"),
                    windowText("This library was created with a previous version of ZimbrelLibrary. It needs to be "
                               "updated. Update now?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, {});
                if (answer == QMessageBox::Yes) {
                    // The upgrade ends with a reload, which comes back through this function; if
                    // it succeeded, the versions are now equal and libraryReady is reached.
                    emit upgradeStarted();
                    startUpgrade(name, path, dataPath);
                } else {
                    emit libraryManagementOnlyRequested();
                }
            } else {
                emit libraryManagementOnlyRequested();
                emit databaseRecoveryRequested(name);
            }
        } else if (order > 0) {
            const auto answer = m_askers.question(
                window, QMessageBox::Question, windowText("Download new version"),
                windowText("This library was created with a newer version of ZimbrelLibrary. Download the new version "
                           "now?"),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, {});
            if (answer == QMessageBox::Yes)
                QDesktopServices::openUrl(QUrl(downloadAddress));
            emit libraryManagementOnlyRequested();
        } else {
            emit libraryReady(dataPath, holdsOnlyMetadata(path));
        }
        return;
    }

    emit libraryManagementOnlyRequested();
    if (!dataPathExists) {
        const auto answer = m_askers.question(
            window, QMessageBox::Question, windowText("Library not available"),
            windowText("Library '%1' is no longer available. Do you want to remove it?").arg(name + QStringLiteral(" -> ") + path),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, {});
        if (answer == QMessageBox::Yes)
            removeLibrary(name, true);
    } else if (QFileInfo::exists(database)) {
        QString text;
        {
            // The file exists but gave no version, so it is opened once more to get the driver's
            // error text. The inner scope destroys the handle before openingError brings up the
            // box.
            QSqlDatabase db = DataBaseManagement::loadDatabase(dataPath);
            text = db.lastError().databaseText() + QStringLiteral("-") + db.lastError().driverText();
            DataBaseManagement::removeConnection(db);
        }
        emit openingError(text);
    } else {
        // The metadata folder is there without a database. On Yes the create dialog is filled in
        // and started through setDataAndStart(), provided it was passed in.
        const auto answer = m_askers.question(
            window, QMessageBox::Question, windowText("Old library"),
            windowText("Library '%1' has been created with an older version of ZimbrelLibrary. It must be created "
                       "again. Do you want to create the library now?")
                .arg(name),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, {});
        if (answer == QMessageBox::Yes)
            emit libraryRecreationRequested(name, path);
    }
}

// Name and paths are captured by value, as the caller's strings may be gone while the task runs.
void LibraryManagementCoordinator::startUpgrade(const QString &name, const QString &path, const QString &dataPath)
{
    // Releasing the previous future waits for its task.
    upgradeFuture = std::async(std::launch::async, [this, name, path, dataPath] {
        if (!DataBaseManagement::updateToCurrentVersion(path, false))
            emit upgradeFailed(dataPath);
        // The reload is requested after a failure too, so loadLibrary() judges the database by
        // what is on disk now. upgradeFailed was queued earlier and is delivered first.
        emit libraryReloadRequested(name);
    });
}

void LibraryManagementCoordinator::createLibrary(const QString &source, const QString &destination, const QString &name)
{
    if (!acceptableName(name))
        return;
    QLOG_INFO() << QStringLiteral("About to create a library from '%1' to '%2' with name '%3'").arg(source, destination, name);
    // The pending fields are what gets registered once `created` arrives, and the library is not
    // put into the registry here. The current operation fields are read if the database cannot be
    // opened.
    pendingLibraryName = name;
    pendingLibraryPath = source;
    currentOperationLibraryName = name;
    currentOperationLibraryPath = source;
    emit creationStarted();
    m_creator->createLibrary(source, destination);
    m_creator->start();
}

void LibraryManagementCoordinator::updateCurrentLibrary()
{
    const QString name = currentLibraryName();
    const QString path = libraries->getPath(name);
    // The check comes before updateStarted, so a refusal leaves the window as it was.
    if (beforeLibraryUse && !beforeLibraryUse(path))
        return;
    currentOperationLibraryName = name;
    currentOperationLibraryPath = path;
    emit updateStarted();
    m_creator->updateLibrary(path, dataPathOf(path));
    m_creator->start();
}

void LibraryManagementCoordinator::updateCurrentFolder()
{
    updateFolder(currentFolderIndex());
}

void LibraryManagementCoordinator::updateFolder(const QModelIndex &folderIndex)
{
    const QString name = currentLibraryName();
    // cleanPath() drops a trailing slash before other paths are built by joining strings:
    // "/comics/" gives the metadata folder "/comics/.zimbrellibrary" without a doubled slash.
    const QString path = QDir::cleanPath(libraries->getPath(name));
    if (beforeLibraryUse && !beforeLibraryUse(path))
        return;
    emit updateStarted();
    const qulonglong folderId = folderIndex.model() ? folderIndex.data(FolderModel::IdRole).toULongLong() : 0;
    const QString folderPath = path + FolderModel::folderPathForIndex(folderIndex);
    currentOperationLibraryName = name;
    currentOperationLibraryPath = path;
    m_creator->updateFolder(path, dataPathOf(path), folderPath, folderId);
    m_creator->start();
}

void LibraryManagementCoordinator::rescanCurrentLibraryForXMLInfo()
{
    const QString path = libraries->getPath(currentLibraryName());
    emit xmlScanStarted();
    // The same scanner serves each scan, so values left by the last one are overwritten before
    // start(): the stop flag, the mode and the ids of an earlier folder scan.
    m_scanner->libraryPath = path;
    m_scanner->metadataPath = dataPathOf(path);
    m_scanner->stopRequested = false;
    m_scanner->folderMode = false;
    m_scanner->folderIds.clear();
    m_scanner->start();
}

void LibraryManagementCoordinator::rescanCurrentFolderForXMLInfo()
{
    rescanFolderForXMLInfo(currentFolderIndex());
}

void LibraryManagementCoordinator::rescanFolderForXMLInfo(const QModelIndex &folderIndex)
{
    // An invalid index is dropped before xmlScanStarted, since no scan would follow to end the
    // state it announces.
    if (!folderIndex.isValid())
        return;
    const QString path = libraries->getPath(currentLibraryName());
    emit xmlScanStarted();
    m_scanner->libraryPath = path;
    m_scanner->metadataPath = dataPathOf(path);
    m_scanner->stopRequested = false;
    m_scanner->folderMode = true;
    // Read here, on the tree's own thread, by the tree's own id role.
    m_scanner->folderIds = Zimbrel::XMLInfoLibraryScanner::subtreeFolderIds(folderIndex, FolderModel::IdRole);
    m_scanner->start();
}

void LibraryManagementCoordinator::exportCurrentLibrary(const QString &destinationPath)
{
    const QString name = currentLibraryName();
    // The name becomes the package's file name.
    if (!acceptableName(name))
        return;
    // Exporting "Manga" to "/out" passes "/out/Manga" as the package path.
    m_packages->createPackage(dataPathOf(libraries->getPath(name)), destinationPath + QLatin1Char('/') + name);
}

void LibraryManagementCoordinator::importLibraryPackage(const QString &packagePath, const QString &destinationPath,
                                                        const QString &libraryName)
{
    if (!acceptableName(libraryName))
        return;
    // The library gets a folder of its own under the destination: "/data" and "Manga" give
    // "/data/Manga", which is registered once the package is unpacked.
    const QString target = destinationPath + QLatin1Char('/') + libraryName;
    m_packages->extractPackage(packagePath, target);
    pendingLibraryName = libraryName;
    pendingLibraryPath = target;
}

void LibraryManagementCoordinator::addExistingLibrary(const QString &libraryPath, const QString &libraryName)
{
    if (libraries->contains(libraryName)) {
        showLibraryAlreadyExists(libraryName);
        return;
    }
    if (!acceptableName(libraryName))
        return;
    QString path = libraryPath;
    // Choosing the metadata folder itself works too: "/comics/.zimbrellibrary" becomes "/comics",
    // and that is what gets registered.
    path.remove(QStringLiteral("/.zimbrellibrary"));
    if (QFileInfo(dataPathOf(path)).isDir()) {
        pendingLibraryName = libraryName;
        pendingLibraryPath = path;
        registerCreatedLibrary();
    } else {
        m_askers.warn(window, windowText("Library not found"), windowText("The selected folder doesn't contain any library."));
    }
}

void LibraryManagementCoordinator::registerCreatedLibrary()
{
    if (pendingLibraryName.isEmpty() || pendingLibraryPath.isEmpty())
        return;
    libraries->addLibrary(pendingLibraryName, pendingLibraryPath);
    libraries->save();
    // The fields are copied and cleared before libraryAdded goes out, so a slot that starts
    // another creation does not have its pending values wiped afterwards.
    const QString name = pendingLibraryName;
    const QString path = pendingLibraryPath;
    pendingLibraryName.clear();
    pendingLibraryPath.clear();
    emit libraryAdded(name, path);
}

void LibraryManagementCoordinator::renameCurrentLibrary(const QString &newName)
{
    const QString current = currentLibraryName();
    // This test comes before contains(), which would report the library's own name as taken.
    // libraryRenamed is still emitted, so listeners finish as after a real rename.
    if (newName == current) {
        emit libraryRenamed(current, newName);
        return;
    }
    if (libraries->contains(newName)) {
        showLibraryAlreadyExists(newName);
        return;
    }
    if (!acceptableName(newName))
        return;
    libraries->rename(current, newName);
    libraries->save();
    emit libraryRenamed(current, newName);
}

void LibraryManagementCoordinator::askToRemoveCurrentLibrary()
{
    askToRemoveLibrary(currentLibraryName());
}

void LibraryManagementCoordinator::askToRemoveLibrary(const QString &name)
{
    // The result is the position of the button in the list: 0 removes the library from the
    // registry, 2 deletes its metadata folder too, and 1 or another value does nothing.
    const int choice = m_askers.customQuestion(
        window, QMessageBox::Question, windowText("Are you sure?"),
        windowText("Do you want remove ") + name + windowText(" library?"),
        {{QString(), QMessageBox::YesRole, QMessageBox::Yes},
         {QString(), QMessageBox::NoRole, QMessageBox::No},
         {windowText("Remove and delete metadata and backups"), QMessageBox::YesRole, QMessageBox::YesToAll}});
    if (choice == 0)
        removeLibrary(name, false);
    else if (choice == 2)
        removeLibrary(name, true);
}

void LibraryManagementCoordinator::deleteCurrentLibrary(bool deleteMetadata)
{
    removeLibrary(currentLibraryName(), deleteMetadata);
}

void LibraryManagementCoordinator::removeLibrary(const QString &name, bool deleteMetadata)
{
    // Only a registered library with a folder is removed; a recursive delete never starts from
    // an empty or unknown path.
    if (!libraries->contains(name))
        return;
    // The path is read first, since the registry no longer has it after remove().
    const QString path = libraries->getPath(name);
    libraries->remove(name);
    // Only the metadata folder goes; the comics stay. The path is cleaned before the tests so that
    // a spelling such as "/a/.." is recognised as the root.
    if (deleteMetadata && !QDir::cleanPath(path).isEmpty() && QDir::cleanPath(path) != QStringLiteral("/"))
        QDir(dataPathOf(QDir::cleanPath(path))).removeRecursively();
    libraries->save();
    emit libraryRemoved(name, libraries->isEmpty());
}

void LibraryManagementCoordinator::openCurrentLibraryFolder()
{
    const QString path = libraries->getPath(currentLibraryName());
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::cleanPath(path)));
}

void LibraryManagementCoordinator::showCurrentLibraryInfo()
{
    const QString html = DBHelper::getLibraryInfoHtml(libraries->getUuid(currentLibraryName()));
    // A question box with Close as its single button serves to show the HTML; the answer is not
    // used.
    m_askers.question(window, QMessageBox::NoIcon, libraryInfoTitle, html, QMessageBox::Close, QMessageBox::Close, {});
}

void LibraryManagementCoordinator::warnIfLibraryCountIsHigh()
{
    // The warning starts with 10 registered libraries, that is, before adding the eleventh; it
    // informs and does not stop the caller.
    if (libraries->count() < 10)
        return;
    const QString title = windowText("You are adding too many libraries.");
    m_askers.warn(window, title,
                  title + QStringLiteral("\n\n")
                      + windowText("You probably only need one library in your top level comics folder, you can browse "
                                   "any subfolders using the folders section in the left sidebar.")
                      + QStringLiteral("\n\n")
                      + windowText("ZimbrelLibrary will not stop you from creating more libraries but you should keep "
                                   "the number of libraries low."));
}

void LibraryManagementCoordinator::showCreateLibraryDialog()
{
    warnIfLibraryCountIsHigh();
    if (createLibraryDialog)
        createLibraryDialog->open(*libraries);
}

void LibraryManagementCoordinator::showAddLibraryDialog()
{
    warnIfLibraryCountIsHigh();
    if (addLibraryDialog)
        addLibraryDialog->open();
}

void LibraryManagementCoordinator::showExportLibraryDialog()
{
    if (exportLibraryDialog)
        exportLibraryDialog->open();
}

void LibraryManagementCoordinator::showImportLibraryDialog()
{
    if (importLibraryDialog)
        importLibraryDialog->open(*libraries);
}

void LibraryManagementCoordinator::showLibraryAlreadyExists(const QString &libraryName)
{
    m_askers.inform(window, windowText("Library name already exists"),
                    windowText("There is another library with the name '%1'.").arg(libraryName));
}

void LibraryManagementCoordinator::stop()
{
    // wait() blocks the calling thread until the worker has ended and returns at once if it is not
    // running. Without it the destructor could go on to delete a running QThread, which ends the
    // program.
    m_creator->stop();
    m_creator->wait();
    m_scanner->stop();
    m_scanner->wait();
}

void LibraryManagementCoordinator::handleOpeningDatabaseFailure(const QString &error)
{
    emit operationUiResetRequested();
    if (!currentOperationLibraryPath.isEmpty()) {
        const QString database = dataPathOf(currentOperationLibraryPath) + QStringLiteral("/library.zdb");
        // A file that exists but fails validation is taken as damaged, so recovery is offered
        // instead of a plain error. A missing file or a valid one ends in updateFailed with the
        // text received.
        if (QFileInfo::exists(database) && !DataBaseManagement::validateDatabaseFile(database)) {
            emit databaseRecoveryRequested(currentOperationLibraryName);
            return;
        }
    }
    emit updateFailed(error);
}
