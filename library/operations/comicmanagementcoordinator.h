#ifndef COMICMANAGEMENTCOORDINATOR_H
#define COMICMANAGEMENTCOORDINATOR_H

#include "comicdb.h"
#include "models/comicmodel.h"
#include "operationaskers.h"
#include "viewerlaunch.h"
#include "zimbrelglobal.h"

#include <QList>
#include <QModelIndex>
#include <QModelIndexList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class ApiKeyStore;
class ComicFilesManager;
class ComicVineDialog;
class FolderModel;
class FolderModelProxy;
class PropertiesDialog;
class QProgressDialog;
class QSettings;
class QWidget;

// What an operation notes before a modal dialog or a worker: the library and the source the
// comics model shows, so that it acts afterwards only when both are still shown.
struct ComicSourceContext {
    QString libraryPath;
    ComicModel::Mode mode = ComicModel::Folder;
    qulonglong sourceId = ComicModel::noSourceId;
};

// The library window's commands on comics: opening them in the viewer or the user's reader,
// copying and moving dropped files into a folder, favourites, labels, read state, type, ratings,
// numbering, metadata, deletion from disk or from a list, and covers. Reaches the window only
// through the accessors it was given; writes through the comics model and the database helpers.
// Lives on the GUI thread; file copies and deletions run on a thread of their own each, and
// their signals come back queued.
class ComicManagementCoordinator : public QObject {
    Q_OBJECT
public:
    ComicManagementCoordinator(QWidget *window, QSettings *settings, ComicModel *comicsModel,
        FolderModel *foldersModel, FolderModelProxy *foldersModelProxy, PropertiesDialog *propertiesDialog,
        ComicVineDialog *comicVineDialog, std::function<QModelIndexList()> getSelectedComics,
        std::function<QModelIndex()> currentListIndex, std::function<QModelIndex()> getCurrentFolderIndex,
        std::function<QModelIndex()> currentComicsViewIndex, std::function<bool()> libraryIsWritable,
        std::function<qulonglong()> currentLibraryId, std::function<QString()> currentLibraryPath);
    ~ComicManagementCoordinator() override;

    void setAskers(const OperationAskers &askers) { m_askers = askers.completed(); }
    // The viewer program to start; empty for the one beside this program.
    void setViewerProgram(const QString &program) { m_viewerProgram = program; }
    // Where the Comic Vine key is looked up; the system's credential store when not set.
    void setApiKeyStore(ApiKeyStore *store) { m_apiKeyStore = store; }
    // Makes the scraper's dialog the first time the scraper opens, for a coordinator given none:
    // the dialog is large, and most sessions never open it.
    void setComicVineDialogFactory(std::function<ComicVineDialog *()> factory) { m_comicVineDialogFactory = std::move(factory); }

    // Opens the key dialog when no Comic Vine key is stored and returns at once; `closed` runs
    // when the user is done with it. The window's default is the real dialog, window-modal.
    std::function<void(QWidget *parent, ApiKeyStore &store, std::function<void()> closed)> askApiKey;
    // Shows a file in the file manager; the default opens its folder.
    std::function<void(const QString &filePath)> showFileInFileManager;

signals:
    void importRequested(qulonglong destinationFolderId);
    void currentComicViewUpdateRequested();
    void currentSourceRefreshStarted();
    void currentSourceRefreshAccepted();
    void currentSourceRefreshCancelled();
    void comicNumbersAssigned(qlonglong editedComicId);
    void comicDeletionFinished();
    void rootContinueReadingReloadRequested();

public slots:
    void copyAndImportComicsToCurrentFolder(const QList<QPair<QString, QString>> &comics);
    void moveAndImportComicsToCurrentFolder(const QList<QPair<QString, QString>> &comics);
    // `folder` is an index of the folders proxy.
    void copyAndImportComicsToFolder(const QList<QPair<QString, QString>> &comics, const QModelIndex &folder);
    void moveAndImportComicsToFolder(const QList<QPair<QString, QString>> &comics, const QModelIndex &folder);
    void addSelectedComicsToFavorites();
    void addSelectedComicsToLabel(qulonglong labelId);
    void openCurrentComic();
    void openComic(const ComicDB &comic, ComicModel::Mode mode);
    void openContainingFolderOfCurrentComic();
    void showComicVineScraper();
    void showProperties();
    void setSelectedComicsRead();
    void setSelectedComicsUnread();
    void setSelectedComicsType(Zimbrel::FileType type);
    void resetSelectedComicRatings();
    void assignNumbers();
    void deleteMetadataFromSelectedComics();
    void deleteSelectedComics();
    void saveSelectedCoversTo();
    void setCustomCover(qulonglong comicId, const QString &imagePath);
    void resetSelectedCustomCovers();
    void setComicUnread(qulonglong libraryId, const ComicDB &comic);

private:
    QList<qulonglong> selectedComicIds() const;
    ComicSourceContext sourceContext() const;
    // The rows of `ids`, sorted, when the comics model still shows the noted library and source
    // and still holds every one of them; empty otherwise.
    QModelIndexList validatedComicIndexes(
        const QList<qulonglong> &ids, const ComicSourceContext &context) const;
    void copyComicsIntoFolder(
        const QList<QPair<QString, QString>> &comics, const QModelIndex &folder, const QString &libraryPath);
    void moveComicsIntoFolder(
        const QList<QPair<QString, QString>> &comics, const QModelIndex &folder, const QString &libraryPath);
    void startComicFilesJob(const QList<QPair<QString, QString>> &comics, const QModelIndex &folder,
        const QString &libraryPath, bool move);
    QProgressDialog *createProgressDialog(const QString &label, int maximum);
    void runComicFilesJob(ComicFilesManager *manager, QProgressDialog *dialog, const QString &libraryPath);
    void deleteComicsFromDisk(const QList<qulonglong> &ids, const ComicSourceContext &context);
    void removeComicsFromList(const QList<qulonglong> &ids, const ComicSourceContext &context,
        int listItemType, qulonglong listItemId);

    QWidget *window;
    QSettings *settings;
    ComicModel *comicsModel;
    FolderModel *foldersModel;
    FolderModelProxy *foldersModelProxy;
    PropertiesDialog *propertiesDialog;
    ComicVineDialog *comicVineDialog;
    std::function<QModelIndexList()> getSelectedComics;
    std::function<QModelIndex()> currentListIndex;
    std::function<QModelIndex()> getCurrentFolderIndex;
    std::function<QModelIndex()> currentComicsViewIndex;
    std::function<bool()> libraryIsWritable;
    std::function<qulonglong()> currentLibraryId;
    std::function<QString()> currentLibraryPath;

    OperationAskers m_askers;
    QString m_viewerProgram;
    ApiKeyStore *m_apiKeyStore = nullptr;
    std::function<ComicVineDialog *()> m_comicVineDialogFactory;

    void connectComicVineDialog();
    void openComicVineScraper();
};

#endif
