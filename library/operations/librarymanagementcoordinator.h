#ifndef LIBRARYMANAGEMENTCOORDINATOR_H
#define LIBRARYMANAGEMENTCOORDINATOR_H

#include "operationaskers.h"

#include <QModelIndex>
#include <QObject>
#include <QString>

#include <functional>
#include <future>

class AddLibraryDialog;
class CreateLibraryDialog;
class ExportLibraryDialog;
class FolderModel;
class ImportLibraryDialog;
class LibraryCreator;
class PackageManager;
class QSettings;
class QWidget;
class ZimbrelLibraries;

namespace Zimbrel {
class XMLInfoLibraryScanner;
}

// Every operation on whole libraries for the library window: loading one (with its version
// check, upgrade and missing-library questions), creating, adding, renaming and removing
// libraries, updating a library or a folder, re-reading ComicInfo.xml metadata and covers
// packages. Owns the three workers that do the long work; lives on the GUI thread, the workers
// on their own threads. The window reacts to its signals.
class LibraryManagementCoordinator : public QObject
{
    Q_OBJECT
public:
    LibraryManagementCoordinator(QSettings *settings, ZimbrelLibraries *libraries, QWidget *window,
                                 CreateLibraryDialog *createLibraryDialog, AddLibraryDialog *addLibraryDialog,
                                 ExportLibraryDialog *exportLibraryDialog, ImportLibraryDialog *importLibraryDialog,
                                 FolderModel *foldersModel, std::function<QString()> currentLibraryName,
                                 std::function<QModelIndex()> currentFolderIndex, const QString &libraryInfoTitle);
    ~LibraryManagementCoordinator() override;
    void setAskers(const OperationAskers &askers) { m_askers = askers.completed(); }
    // Asked before a library is opened or updated; false keeps it closed (a tool's run on it was
    // cut off and is not settled yet).
    void setBeforeLibraryUse(std::function<bool(const QString &libraryPath)> check) { beforeLibraryUse = std::move(check); }

    // Where "Download new version" leads.
    QString downloadAddress = QStringLiteral("https://www.zimbrel.org/download");

    LibraryCreator *libraryCreator() const { return m_creator; }
    PackageManager *packageManager() const { return m_packages; }

signals:
    void loadStarted();
    void noLibrariesRequested();
    void libraryReady(const QString &libraryDataPath, bool readOnly);
    void libraryManagementOnlyRequested();
    void databaseRecoveryRequested(const QString &libraryName);
    void upgradeStarted();
    void upgradeFailed(const QString &libraryDataPath);
    void libraryReloadRequested(const QString &libraryName);
    void libraryRecreationRequested(const QString &libraryName, const QString &libraryPath);
    void openingError(const QString &error);
    void creationStarted();
    void updateStarted();
    void operationUiResetRequested();
    void operationFinished();
    void currentLibraryReloadRequested();
    void libraryAdded(const QString &libraryName, const QString &libraryPath);
    void libraryRemoved(const QString &libraryName, bool librariesEmpty);
    void libraryRenamed(const QString &oldName, const QString &newName);
    void folderUpdateFinished(qulonglong folderId);
    void comicAdded(const QString &relativePath, const QString &coverPath);
    void creationFailed(const QString &error);
    void updateFailed(const QString &error);
    void xmlScanStarted();
    void xmlScanFinished();
    void xmlComicScanned(const QString &relativePath, const QString &coverPath);
    void packageFailed(const QString &error);

public slots:
    void loadLibrary(const QString &libraryName);
    void showCreateLibraryDialog();
    void showAddLibraryDialog();
    void showExportLibraryDialog();
    void showImportLibraryDialog();
    void createLibrary(const QString &source, const QString &destination, const QString &name);
    void updateCurrentLibrary();
    void updateCurrentFolder();
    void updateFolder(const QModelIndex &folderIndex);
    void rescanCurrentLibraryForXMLInfo();
    void rescanCurrentFolderForXMLInfo();
    void rescanFolderForXMLInfo(const QModelIndex &folderIndex);
    void exportCurrentLibrary(const QString &destinationPath);
    void importLibraryPackage(const QString &packagePath, const QString &destinationPath, const QString &libraryName);
    void addExistingLibrary(const QString &libraryPath, const QString &libraryName);
    void askToRemoveCurrentLibrary();
    void deleteCurrentLibrary(bool deleteMetadata);
    void renameCurrentLibrary(const QString &newName);
    void openCurrentLibraryFolder();
    void showCurrentLibraryInfo();
    void warnIfLibraryCountIsHigh();
    void showLibraryAlreadyExists(const QString &libraryName);
    void stop();

private:
    void loadLibraryAtPath(const QString &name, const QString &path);
    void startUpgrade(const QString &name, const QString &path, const QString &dataPath);
    void registerCreatedLibrary();
    void askToRemoveLibrary(const QString &name);
    void removeLibrary(const QString &name, bool deleteMetadata);
    void handleOpeningDatabaseFailure(const QString &error);
    // Refuses, with a box, a name that would leave its folder once joined into a path.
    bool acceptableName(const QString &name);
    // True when `path` may become the library `name`; otherwise says why, with a box.
    bool acceptableFolder(const QString &path, const QString &name, bool mustBeFree);

    QSettings *settings;
    ZimbrelLibraries *libraries;
    QWidget *window;
    CreateLibraryDialog *createLibraryDialog;
    AddLibraryDialog *addLibraryDialog;
    ExportLibraryDialog *exportLibraryDialog;
    ImportLibraryDialog *importLibraryDialog;
    FolderModel *foldersModel;
    std::function<QString()> currentLibraryName;
    std::function<QModelIndex()> currentFolderIndex;
    std::function<bool(const QString &)> beforeLibraryUse;
    QString libraryInfoTitle;

    LibraryCreator *m_creator = nullptr;
    PackageManager *m_packages = nullptr;
    Zimbrel::XMLInfoLibraryScanner *m_scanner = nullptr;

    QString pendingLibraryName;
    QString pendingLibraryPath;
    QString currentOperationLibraryName;
    QString currentOperationLibraryPath;
    std::future<void> upgradeFuture;

    OperationAskers m_askers;
};

#endif
