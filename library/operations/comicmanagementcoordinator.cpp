/*
 * Turns the window's current selection, list and folder, read through injected callbacks, into
 * changes to the comics model, the library database and the comic files. Commands that must ask
 * the user first keep comic ids and a ComicSourceContext rather than rows, and go back through
 * validatedComicIndexes once the answer is in. Copying, moving and deleting files run in a worker
 * object moved to its own thread, whose signals return here to update models and dialogs. The
 * properties and scraper dialogs share one refresh sequence: started is emitted before they show,
 * then accepted or cancelled when they close.
 */
#include "comicmanagementcoordinator.h"

#include "apikeydialog.h"
#include "apikeystore.h"
#include "comicfilesmanager.h"
#include "comicsremover.h"
#include "comicvineapikey.h"
#include "comicvinedialog.h"
#include "databasemanagement.h"
#include "dbhelper.h"
#include "initialcomicinfoextractor.h"
#include "models/foldermodel.h"
#include "models/foldermodelproxy.h"
#include "models/readinglistmodel.h"
#include "propertiesdialog.h"
#include "qslog.h"
#include "zimbrelutils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProgressDialog>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

// Indexes sorted by row, ascending.
QModelIndexList sortedByRow(QModelIndexList indexes)
{
    // The list was taken by value, so the caller's order stays as it was. Rows 7, 2, 5 come back
    // as 2, 5, 7; the column plays no part.
    std::sort(indexes.begin(), indexes.end(),
        [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    return indexes;
}

// A cover's URL may carry a revision query; only the file counts.
QString localCoverFile(const QVariant &coverUrl)
{
    const QUrl url = coverUrl.toUrl();
    if (url.isLocalFile())
        return url.toLocalFile();
    // Reached when the value did not read as a file URL; its text is parsed once more. Without a
    // file scheme there either, the result is an empty string.
    return QUrl(coverUrl.toString()).toLocalFile();
}

} // namespace

// The parameters carry the names of the members, so a bare name in the body means the parameter.
// The accessors have been moved from by then and must not be called there by bare name. The window
// becomes the QObject parent and so deletes the coordinator.
ComicManagementCoordinator::ComicManagementCoordinator(QWidget *window, QSettings *settings,
    ComicModel *comicsModel, FolderModel *foldersModel, FolderModelProxy *foldersModelProxy,
    PropertiesDialog *propertiesDialog, ComicVineDialog *comicVineDialog,
    std::function<QModelIndexList()> getSelectedComics, std::function<QModelIndex()> currentListIndex,
    std::function<QModelIndex()> getCurrentFolderIndex, std::function<QModelIndex()> currentComicsViewIndex,
    std::function<bool()> libraryIsWritable, std::function<qulonglong()> currentLibraryId,
    std::function<QString()> currentLibraryPath)
    : QObject(window)
    , window(window)
    , settings(settings)
    , comicsModel(comicsModel)
    , foldersModel(foldersModel)
    , foldersModelProxy(foldersModelProxy)
    , propertiesDialog(propertiesDialog)
    , comicVineDialog(comicVineDialog)
    , getSelectedComics(std::move(getSelectedComics))
    , currentListIndex(std::move(currentListIndex))
    , getCurrentFolderIndex(std::move(getCurrentFolderIndex))
    , currentComicsViewIndex(std::move(currentComicsViewIndex))
    , libraryIsWritable(std::move(libraryIsWritable))
    , currentLibraryId(std::move(currentLibraryId))
    , currentLibraryPath(std::move(currentLibraryPath))
    , m_askers(OperationAskers().completed())
{
    askApiKey = [](QWidget *parent, ApiKeyStore &store, std::function<void()> closed) {
        // Not exec(): a loop of its own would run under the menu that asked, and the menu's
        // deferred deletion with it.
        auto *dialog = new ApiKeyDialog(store, parent);
        // Nothing keeps a pointer to the dialog, so it has to delete itself on closing.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // finished comes after both accepting and rejecting, so `closed` says nothing about
        // whether a key was entered; the caller has to look it up again.
        QObject::connect(dialog, &QDialog::finished, dialog, [closed = std::move(closed)] { closed(); });
        dialog->open();
    };
    showFileInFileManager = [](const QString &filePath) {
        // Without a shell call that selects the file, its folder is opened.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
    };

    // Either dialog may be null. showProperties then does nothing, and the scraper falls back on
    // its factory.
    if (propertiesDialog) {
        // The model is the context object, so the connection ends with the model and the lambda
        // never runs on a deleted one.
        connect(propertiesDialog, &PropertiesDialog::coverChangedSignal, comicsModel,
            [comicsModel](const ComicDB &comic) { comicsModel->markCoverChanged(comic); });
        connect(propertiesDialog, &QDialog::accepted, this,
            &ComicManagementCoordinator::currentSourceRefreshAccepted);
        connect(propertiesDialog, &QDialog::rejected, this,
            &ComicManagementCoordinator::currentSourceRefreshCancelled);
    }
    // With no dialog yet, openComicVineScraper makes these connections after the factory has run.
    if (comicVineDialog)
        connectComicVineDialog();
}

void ComicManagementCoordinator::connectComicVineDialog()
{
    // Queued, so the listeners refresh on a later turn of the event loop, after the dialog's
    // accept() has returned. Cancelling is passed on directly.
    connect(comicVineDialog, &QDialog::accepted, this, &ComicManagementCoordinator::currentSourceRefreshAccepted,
        Qt::QueuedConnection);
    connect(comicVineDialog, &QDialog::rejected, this, &ComicManagementCoordinator::currentSourceRefreshCancelled);
}

ComicManagementCoordinator::~ComicManagementCoordinator()
{
    // A deletion under way ends before its thread goes with the coordinator; destroying a running
    // thread would end the program in the middle of the files.
    for (QThread *thread : findChildren<QThread *>(Qt::FindDirectChildrenOnly)) {
        // The quit() connected to the remover's finished signal is queued to this thread, which is
        // about to block in wait() and could not deliver it. Calling quit() here lets the worker's
        // event loop end once process() has returned; without it wait() could last forever. Only
        // threads created with the coordinator as parent are found, which are those of
        // deleteComicsFromDisk.
        thread->quit();
        thread->wait();
    }
}

// ---- Selection snapshots -------------------------------------------------------------------

QList<qulonglong> ComicManagementCoordinator::selectedComicIds() const
{
    // Ids stay meaningful when the model reloads or reorders its rows, which model indexes do not.
    // They keep the order of the selection; validatedComicIndexes sorts later.
    QList<qulonglong> ids;
    const QModelIndexList selection = getSelectedComics();
    for (const QModelIndex &index : selection)
        ids.append(index.data(ComicModel::IdRole).toULongLong());
    return ids;
}

ComicSourceContext ComicManagementCoordinator::sourceContext() const
{
    // Take this before a dialog opens, together with the ids; taken afterwards it would match
    // whatever is shown by then and the check would prove nothing.
    return { currentLibraryPath(), comicsModel->mode(), comicsModel->sourceId() };
}

QModelIndexList ComicManagementCoordinator::validatedComicIndexes(
    const QList<qulonglong> &ids, const ComicSourceContext &context) const
{
    // The folders model must have the noted library loaded. Both paths are cleaned, so a trailing
    // or doubled slash does not count as a difference: /c/lib and /c/lib/ both lead to
    // /c/lib/.zimbrellibrary.
    if (QDir::cleanPath(foldersModel->libraryDataPath())
        != QDir::cleanPath(QDir(context.libraryPath).filePath(QStringLiteral(".zimbrellibrary"))))
        return {};
    // Mode and id are compared together, because the same id under another mode means another
    // source.
    if (comicsModel->mode() != context.mode || comicsModel->sourceId() != context.sourceId)
        return {};
    const QModelIndexList indexes = comicsModel->indexesForComicIds(ids);
    // One comic that is gone refuses the whole set, so a command never acts on part of what the
    // user confirmed.
    for (const QModelIndex &index : indexes) {
        if (!index.isValid())
            return {};
    }
    // The order matters to assignNumbers, which takes the first index as the topmost comic.
    return sortedByRow(indexes);
}

// ---- Copying and moving dropped files --------------------------------------------------------

void ComicManagementCoordinator::copyAndImportComicsToCurrentFolder(
    const QList<QPair<QString, QString>> &comics)
{
    // The index goes on unmapped, so the accessor has to give one of the folders model, not of the
    // proxy. An invalid index is let through and becomes destination id 0.
    copyComicsIntoFolder(comics, getCurrentFolderIndex(), currentLibraryPath());
}

void ComicManagementCoordinator::moveAndImportComicsToCurrentFolder(
    const QList<QPair<QString, QString>> &comics)
{
    moveComicsIntoFolder(comics, getCurrentFolderIndex(), currentLibraryPath());
}

void ComicManagementCoordinator::copyAndImportComicsToFolder(
    const QList<QPair<QString, QString>> &comics, const QModelIndex &folder)
{
    const QModelIndex target = foldersModelProxy->mapToSource(folder);
    // Unlike the current folder variants, a drop on an invalid index is ignored here instead of
    // going on with id 0.
    if (target.isValid())
        copyComicsIntoFolder(comics, target, currentLibraryPath());
}

void ComicManagementCoordinator::moveAndImportComicsToFolder(
    const QList<QPair<QString, QString>> &comics, const QModelIndex &folder)
{
    const QModelIndex target = foldersModelProxy->mapToSource(folder);
    if (target.isValid())
        moveComicsIntoFolder(comics, target, currentLibraryPath());
}

void ComicManagementCoordinator::copyComicsIntoFolder(
    const QList<QPair<QString, QString>> &comics, const QModelIndex &folder, const QString &libraryPath)
{
    startComicFilesJob(comics, folder, libraryPath, false);
}

void ComicManagementCoordinator::moveComicsIntoFolder(
    const QList<QPair<QString, QString>> &comics, const QModelIndex &folder, const QString &libraryPath)
{
    startComicFilesJob(comics, folder, libraryPath, true);
}

void ComicManagementCoordinator::startComicFilesJob(const QList<QPair<QString, QString>> &comics,
    const QModelIndex &folder, const QString &libraryPath, bool move)
{
    if (comics.isEmpty())
        return;
    // The folder's path is joined to the library's without a separator, so it has to bring its own
    // leading slash; cleanPath then folds doubled ones.
    const QString destination = QDir::cleanPath(libraryPath + FolderModel::folderPathForIndex(folder));
    // An id is kept rather than the index, because the job outlives this call and the folders
    // model may change meanwhile. Id 0 stands for an invalid folder index, and runComicFilesJob
    // accepts it without a lookup.
    const qulonglong destinationId = folder.isValid() ? folder.data(FolderModel::IdRole).toULongLong() : 0;
    QLOG_DEBUG() << (move ? "Moving comics to" : "Copying comics to") << destination;

    QProgressDialog *dialog
        = createProgressDialog(move ? QCoreApplication::translate("LibraryWindow", "Moving comics...")
                                    : QCoreApplication::translate("LibraryWindow", "Copying comics..."),
            comics.size());
    // Created without a parent, since Qt does not move an object that has one to another thread.
    // It deletes itself when the job finishes.
    auto *manager = new ComicFilesManager();
    manager->setComics(comics);
    manager->setDestinationFolderPath(destination);
    manager->setDestinationFolderId(destinationId);
    manager->setMove(move);
    runComicFilesJob(manager, dialog, libraryPath);
}

QProgressDialog *ComicManagementCoordinator::createProgressDialog(const QString &label, int maximum)
{
    auto *dialog = new QProgressDialog(label, QStringLiteral("Cancel"), 0, maximum, window);
    // A modal QProgressDialog processes events inside setValue(), so other queued calls may run
    // while progress is being reported.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumWidth(350);
    // Shown at once; left to itself, QProgressDialog waits to judge whether the work will take
    // long.
    dialog->show();
    return dialog;
}

void ComicManagementCoordinator::runComicFilesJob(
    ComicFilesManager *manager, QProgressDialog *dialog, const QString &libraryPath)
{
    // The connection type is settled when the signal is emitted, so connecting before moveToThread
    // still gives a queued call into the GUI thread.
    connect(manager, &ComicFilesManager::progress, dialog, &QProgressDialog::setValue);
    // Without a parent, this thread is not among those the destructor waits for; it is deleted
    // through its own finished signal.
    auto *thread = new QThread();
    manager->moveToThread(thread);
    // Direct: the worker reads the flag between files while it is busy.
    connect(dialog, &QProgressDialog::canceled, manager, &ComicFilesManager::cancel, Qt::DirectConnection);
    // The manager lives in the new thread by now, so process() runs there and not in the GUI
    // thread.
    connect(thread, &QThread::started, manager, &ComicFilesManager::process);
    // The folder is updated by id in the library shown; the files went to the library of the job,
    // whose ids may name other folders in a library loaded meanwhile. There they wait for that
    // library's next update.
    connect(manager, &ComicFilesManager::success, this, [this, libraryPath](qulonglong destinationFolderId) {
        // The window's path and the folders model are checked separately, so the import goes ahead
        // only when both show the job's library.
        const bool sameLibrary = QDir::cleanPath(currentLibraryPath()) == QDir::cleanPath(libraryPath)
            && foldersModel->showsLibrary(QDir(libraryPath).filePath(QStringLiteral(".zimbrellibrary")));
        // Id 0 skips the lookup. Another id, say 12, must still be found in the folders model, or
        // the import is left to the library's next update.
        if (!sameLibrary || (destinationFolderId != 0 && !foldersModel->indexForFolderId(destinationFolderId).isValid())) {
            QLOG_INFO() << "The comics were copied to" << libraryPath << "which is no longer shown; its next update adds them";
            return;
        }
        emit importRequested(destinationFolderId);
    });
    connect(manager, &ComicFilesManager::finished, thread, &QThread::quit);
    // The deletion is carried out in the worker thread, where the manager lives, at the latest as
    // that thread ends.
    connect(manager, &ComicFilesManager::finished, manager, &QObject::deleteLater);
    connect(manager, &ComicFilesManager::finished, dialog, &QWidget::close);
    connect(manager, &ComicFilesManager::finished, dialog, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Started last, when the connections are in place, so that no signal of a very short job is
    // missed.
    thread->start();
}

// ---- Favourites, labels, read state, type, ratings -----------------------------------------

void ComicManagementCoordinator::addSelectedComicsToFavorites()
{
    comicsModel->addIndexesToFavorites(getSelectedComics());
}

void ComicManagementCoordinator::addSelectedComicsToLabel(qulonglong labelId)
{
    comicsModel->addIndexesToLabel(getSelectedComics(), labelId);
}

void ComicManagementCoordinator::setSelectedComicsRead()
{
    comicsModel->markComicsRead(getSelectedComics(), Zimbrel::Read);
    // Emitted after the model call, so that listeners read the new state.
    emit currentComicViewUpdateRequested();
}

void ComicManagementCoordinator::setSelectedComicsUnread()
{
    comicsModel->markComicsRead(getSelectedComics(), Zimbrel::Unread);
    emit currentComicViewUpdateRequested();
}

void ComicManagementCoordinator::setSelectedComicsType(Zimbrel::FileType type)
{
    comicsModel->changeComicsType(getSelectedComics(), type);
}

void ComicManagementCoordinator::resetSelectedComicRatings()
{
    const QModelIndexList selection = getSelectedComics();
    // One transaction spans the loop, so clearing 200 ratings takes one commit instead of 200.
    comicsModel->startTransaction();
    for (const QModelIndex &index : selection)
        comicsModel->clearComicRating(index);
    comicsModel->finishTransaction();
}

// ---- Opening -------------------------------------------------------------------------------

void ComicManagementCoordinator::openCurrentComic()
{
    // The check for a writable library and the one for a valid index are made here; openComic
    // makes neither.
    if (!libraryIsWritable())
        return;
    const QModelIndex index = currentComicsViewIndex();
    if (index.isValid())
        openComic(comicsModel->comicAt(index), comicsModel->mode());
}

void ComicManagementCoordinator::openComic(const ComicDB &comic, ComicModel::Mode mode)
{
    const QString libraryPath = currentLibraryPath();
    // A non-empty reader command takes precedence over the viewer. Missing settings count as no
    // command.
    const QString command = settings
        ? settings->value(QStringLiteral("THIRD_PARTY_READER_COMMAND"), QString()).toString()
        : QString();
    if (!command.isEmpty()) {
        // The comic's path is relative to the library and begins with its own slash: /c/lib and
        // /a/b.cbz give /c/lib/a/b.cbz.
        const QString comicPath = QDir::cleanPath(libraryPath + comic.path);
        if (!openComicInThirdPartyReader(command, comicPath))
            m_askers.fail(window, tr("Error"), tr("Error opening comic with third party reader."));
        return;
    }
    Zimbrel::OpenComicSource source;
    // Reading list mode gives kind 1, and the other modes give 0. The mode comes from the caller
    // but the source id from the model, so the caller has to pass the mode the model is showing.
    source.kind = mode == ComicModel::ReadingList ? 1 : 0;
    source.id = comicsModel->sourceId();
    // With no program set, the argument is left out, so that the default of openComicInViewer
    // applies.
    const bool started = m_viewerProgram.isEmpty()
        ? openComicInViewer(comic, currentLibraryId(), libraryPath, source)
        : openComicInViewer(comic, currentLibraryId(), libraryPath, source, m_viewerProgram);
    if (!started)
        m_askers.fail(window, tr("Zimbrel not found"),
            tr("Zimbrel not found. Zimbrel should be installed in the same folder as ZimbrelLibrary."));
}

void ComicManagementCoordinator::openContainingFolderOfCurrentComic()
{
    const QModelIndex index = currentComicsViewIndex();
    if (!index.isValid())
        return;
    // The view's index may be in another column, so the path is read from the Path column of the
    // same row.
    const QString path = comicsModel->index(index.row(), ComicModel::Path).data().toString();
    const QFileInfo file(QDir::cleanPath(currentLibraryPath() + path));
    showFileInFileManager(file.absoluteFilePath());
}

// ---- Metadata editor and scraper -----------------------------------------------------------

void ComicManagementCoordinator::showProperties()
{
    const QModelIndexList selection = getSelectedComics();
    const QList<ComicDB> comics = comicsModel->comicsAt(selection);
    if (comics.isEmpty() || !propertiesDialog)
        return;
    propertiesDialog->databasePath = foldersModel->libraryDataPath();
    propertiesDialog->basePath = currentLibraryPath();
    // With one comic selected, the editor gets the whole shown list and starts at that comic, so
    // the user can step on from it. Two or more are edited together as a group.
    if (selection.size() < 2) {
        const QList<ComicDB> all = comicsModel->allComics();
        const qulonglong id = comics.first().id;
        const auto found
            = std::find_if(all.cbegin(), all.cend(), [id](const ComicDB &c) { return c.id == id; });
        // The comic is looked up by id, and without a match nothing opens. A match at the fifth
        // place passes position 4.
        if (found == all.cend())
            return;
        propertiesDialog->setComicsForSequentialEditing(int(found - all.cbegin()), all);
    } else {
        propertiesDialog->setComics(comics);
    }
    // Emitted after the last early return, so that a started refresh is followed by the dialog's
    // accepted or cancelled signal.
    emit currentSourceRefreshStarted();
    propertiesDialog->show();
}

void ComicManagementCoordinator::showComicVineScraper()
{
    if (!comicVineDialog && !m_comicVineDialogFactory)
        return;
    // Called from a menu: the store answers after the menu has returned and gone, and the
    // scraper opens from that answer.
    ApiKeyStore &store = m_apiKeyStore ? *m_apiKeyStore : ApiKeyStore::system();
    // The lambdas hold the store by reference and may run long after this method has returned, so
    // a store given to setApiKeyStore must outlive the lookup and the key dialog.
    ComicVineApiKey::findKey(store, this, [this, &store](bool found) {
        if (found) {
            openComicVineScraper();
            return;
        }
        if (!askApiKey)
            return;
        // The key dialog may close after the coordinator has gone, so the callback holds a guarded
        // pointer and tests it before use.
        const QPointer<ComicManagementCoordinator> self(this);
        askApiKey(window, store, [self, &store] {
            if (!self)
                return;
            // The dialog also closes on cancel, so the key is looked up again and the scraper
            // opens only if one is found.
            ComicVineApiKey::findKey(store, self, [self](bool stored) {
                if (stored)
                    self->openComicVineScraper();
            });
        });
    });
}

void ComicManagementCoordinator::openComicVineScraper()
{
    // An empty factory would throw when called; showComicVineScraper has ruled that out for the
    // case of no dialog. The dialog made here is kept for later openings, and a null result is
    // tried again next time.
    if (!comicVineDialog) {
        comicVineDialog = m_comicVineDialogFactory();
        if (!comicVineDialog)
            return;
        // The constructor had no dialog to connect. This runs once per dialog made; a second run
        // would double the refresh signals.
        connectComicVineDialog();
    }
    // The selection is read only now, so it is the one at the time the key lookup answered, not
    // the one when the menu was used.
    const QList<ComicDB> comics = comicsModel->comicsAt(getSelectedComics());
    comicVineDialog->setLibraryDataPath(foldersModel->libraryDataPath());
    comicVineDialog->setLibraryRootPath(currentLibraryPath());
    comicVineDialog->setComics(comics);
    emit currentSourceRefreshStarted();
    comicVineDialog->show();
}

// ---- Numbers and metadata ------------------------------------------------------------------

void ComicManagementCoordinator::assignNumbers()
{
    const QList<qulonglong> ids = selectedComicIds();
    if (ids.isEmpty())
        return;
    const ComicSourceContext context = sourceContext();
    // Checked once before asking, because the suggested number depends on the first row, and again
    // after the answer.
    QModelIndexList indexes = validatedComicIndexes(ids, context);
    if (indexes.isEmpty())
        return;
    // Rows count from 0 and comic numbers from 1, so a comic in row 4 is offered 5. A single comic
    // takes that number without a question.
    int start = indexes.first().row() + 1;
    if (indexes.size() > 1) {
        const std::optional<int> answer = m_askers.files.askInt(window,
            QCoreApplication::translate("LibraryWindow", "Assign comics numbers"),
            QCoreApplication::translate("LibraryWindow", "Assign numbers starting in:"), start, 0, 2147483647,
            1);
        // No answer means the user cancelled, which differs from the valid answer 0.
        if (!answer)
            return;
        start = *answer;
    }
    // The model may have changed while the dialog was open, so the old indexes are dropped and new
    // ones made from the same ids and context.
    indexes = validatedComicIndexes(ids, context);
    if (indexes.isEmpty())
        return;
    const qulonglong edited = comicsModel->renumberComics(indexes, start);
    emit comicNumbersAssigned(qlonglong(edited));
}

void ComicManagementCoordinator::deleteMetadataFromSelectedComics()
{
    QList<ComicDB> comics = comicsModel->comicsAt(getSelectedComics());
    if (comics.isEmpty())
        return;
    // These are copies, so the model shows the old metadata until the database has been written
    // and the model reloaded.
    for (ComicDB &comic : comics)
        comic.info.deleteMetadata();
    DBHelper::updateComicsInfo(comics, foldersModel->libraryDataPath());
    comicsModel->reload();
}

// ---- Deleting ------------------------------------------------------------------------------

void ComicManagementCoordinator::deleteSelectedComics()
{
    const QList<qulonglong> ids = selectedComicIds();
    if (ids.isEmpty())
        return;
    const ComicSourceContext context = sourceContext();
    // A valid current list decides what deleting means: the comics then leave that list and their
    // files stay. Without one, the files themselves go.
    const QModelIndex list = currentListIndex();
    // The list's type and id are passed as plain values, so that the question's answer can be
    // checked against the list current at that time.
    if (list.isValid())
        removeComicsFromList(ids, context, list.data(ReadingListModel::ListItemTypeRole).toInt(),
            list.data(ReadingListModel::ListItemIdRole).toULongLong());
    else
        deleteComicsFromDisk(ids, context);
}

void ComicManagementCoordinator::deleteComicsFromDisk(
    const QList<qulonglong> &ids, const ComicSourceContext &context)
{
    // No is the default button, so pressing Enter by reflex deletes nothing.
    const auto answer = m_askers.question(window, QMessageBox::Question,
        QCoreApplication::translate("LibraryWindow", "Delete comics"),
        QCoreApplication::translate(
            "LibraryWindow", "All the selected comics will be deleted from your disk. Are you sure?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No, {});
    if (answer != QMessageBox::Yes)
        return;
    // The rows are looked up again after the answer; if the library or source has changed, the
    // selection is no longer accepted.
    const QModelIndexList indexes = validatedComicIndexes(ids, context);
    const QList<ComicDB> comics = comicsModel->comicsAt(indexes);
    if (comics.isEmpty())
        return;

    // What the deletion needs once its files are gone, by id and path: by then the window may
    // show another source or library, and the rows the comics had are other comics' rows.
    struct Deletion {
        QString dataPath;
        QList<qulonglong> parents;
        // Set by a failed file or a failed database row and read once at the end, so many failures
        // give one message. The slots run in the coordinator's thread, so no lock is needed.
        bool failed = false;
    };
    // Shared by the slots below, since this method returns long before the worker is done.
    auto deletion = std::make_shared<Deletion>();
    deletion->dataPath = comicsModel->libraryDataPath();
    QList<qulonglong> comicIds;
    QStringList paths;
    for (const ComicDB &comic : comics) {
        comicIds.append(comic.id);
        // The noted library path is used, the same one the indexes were just checked against.
        paths.append(context.libraryPath + comic.path);
        // Parents 3, 3, 8 are kept as 3, 8, so each folder is refreshed once at the end.
        if (!deletion->parents.contains(comic.parentId))
            deletion->parents.append(comic.parentId);
        QLOG_TRACE() << paths.last() << comic.id << comic.parentId;
    }

    auto *remover = new ComicsRemover(comicIds, paths, comics.first().parentId);
    // The parent is what lets the destructor find this thread and wait for it.
    auto *thread = new QThread(this);
    remover->moveToThread(thread);
    connect(thread, &QThread::started, remover, &ComicsRemover::process);
    connect(remover, &ComicsRemover::finished, remover, &QObject::deleteLater);
    connect(remover, &ComicsRemover::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    connect(remover, &ComicsRemover::remove, this, [this, deletion](qulonglong comicId) {
        // The row goes from the database before it goes from the view: a view left empty reads its
        // source again at once. One short transaction each, so no write lock is held while the
        // other files go to the trash.
        if (!ComicModel::deleteComicsFromLibrary({ comicId }, deletion->dataPath)) {
            // The row stays in the view, because the database still holds the comic.
            deletion->failed = true;
            return;
        }
        // Wherever the comic is shown in its library it is gone; another library's comic of the
        // same id is another comic.
        if (foldersModel->showsLibrary(deletion->dataPath)
            && QDir::cleanPath(comicsModel->libraryDataPath()) == QDir::cleanPath(deletion->dataPath))
            comicsModel->removeComicRows(comicsModel->indexesForComicIds({ comicId }));
    });
    // Only noted here; the message waits until the remaining files have been dealt with.
    connect(remover, &ComicsRemover::removeError, this, [deletion] { deletion->failed = true; });
    // Queued calls from one thread to the same receiver arrive in the order they were sent, so the
    // row removals above have run by the time the counts are refreshed.
    connect(remover, &ComicsRemover::finished, this, [this, deletion] {
        // The comics may come from several folders (search results, lists): each one that lost
        // comics gets its counts and first cover again, not only the first comic's folder.
        for (const qulonglong parent : std::as_const(deletion->parents))
            foldersModel->updateFolderChildrenInfo(parent, deletion->dataPath);
        // Sent before the error message, so listeners need not wait for the user to close it.
        emit comicDeletionFinished();
        if (deletion->failed)
            m_askers.fail(window, QCoreApplication::translate("LibraryWindow", "Unable to delete"),
                QCoreApplication::translate("LibraryWindow",
                    "There was an issue trying to delete the selected comics. Please, check for "
                    "write permissions in the selected files or containing folder."));
    });
    thread->start();
}

void ComicManagementCoordinator::removeComicsFromList(
    const QList<qulonglong> &ids, const ComicSourceContext &context, int listItemType, qulonglong listItemId)
{
    const auto answer = m_askers.question(window, QMessageBox::Question,
        QCoreApplication::translate("LibraryWindow", "Remove comics"),
        QCoreApplication::translate(
            "LibraryWindow", "Comics will only be deleted from the current label/list. Are you sure?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No, {});
    if (answer != QMessageBox::Yes)
        return;
    // The user may have moved to another list while the question was open. Type and id must both
    // match, since a label and a reading list can have the same id.
    const QModelIndex list = currentListIndex();
    if (!list.isValid() || list.data(ReadingListModel::ListItemTypeRole).toInt() != listItemType
        || list.data(ReadingListModel::ListItemIdRole).toULongLong() != listItemId)
        return;
    const QModelIndexList indexes = validatedComicIndexes(ids, context);
    if (indexes.isEmpty())
        return;
    switch (listItemType) {
    // Type 0 covers the built-in lists: id 0 is the reading list of comics in progress, id 1 the
    // favourites. Another id changes nothing.
    case 0:
        if (listItemId == 0)
            comicsModel->deleteComicsFromReading(indexes);
        else if (listItemId == 1)
            comicsModel->deleteComicsFromFavorites(indexes);
        break;
    case 1:
    // Types 1 and 2, labels and reading lists, differ only in the helper that deletes the entries.
    case 2: {
        const QList<ComicDB> comics = comicsModel->comicsAt(indexes);
        {
            // The inner block ends the handle's life right after its connection is removed, before
            // the model is touched.
            QSqlDatabase db = DataBaseManagement::loadDatabase(comicsModel->libraryDataPath());
            if (listItemType == 1)
                DBHelper::deleteComicsFromLabel(comics, listItemId, db);
            else
                DBHelper::deleteComicsFromReadingList(comics, listItemId, db);
            DataBaseManagement::removeConnection(db);
        }
        // The helpers change the database alone, so the rows have to be taken out of the model
        // here.
        comicsModel->removeComicRows(indexes);
        break;
    }
    default:
        break;
    }
}

// ---- Covers --------------------------------------------------------------------------------

void ComicManagementCoordinator::saveSelectedCoversTo()
{
    const QList<qulonglong> ids = selectedComicIds();
    const ComicSourceContext context = sourceContext();
    const QString folder
        = m_askers.files.openDirectory(window, QCoreApplication::translate("LibraryWindow", "Save covers"),
            QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), {});
    if (folder.isEmpty())
        return;
    // If the source changed while the folder was being chosen, the list is empty and nothing is
    // copied.
    const QModelIndexList indexes = validatedComicIndexes(ids, context);
    for (const QModelIndex &index : indexes) {
        const QString source = localCoverFile(index.data(ComicModel::CoverPathRole));
        // The extension is added, not swapped: a file name of a.cbz gives a.cbz.jpg.
        const QString destination
            = QDir(folder).filePath(index.data(ComicModel::FileNameRole).toString() + QStringLiteral(".jpg"));
        QLOG_DEBUG() << "From : " << source;
        QLOG_DEBUG() << "To : " << destination;
        // QFile::copy does not overwrite. A file of that name already in the folder is kept and
        // the loop goes on, so of two comics with the same file name the first one's cover stays.
        QFile::copy(source, destination);
    }
}

void ComicManagementCoordinator::setCustomCover(qulonglong comicId, const QString &imagePath)
{
    if (!libraryIsWritable())
        return;
    const QModelIndex index = comicsModel->indexForComicId(comicId);
    if (!index.isValid())
        return;
    // The image is decoded before anything is written, so an unreadable file leaves the present
    // cover alone.
    const QImage image(imagePath);
    if (image.isNull()) {
        m_askers.warn(window, QCoreApplication::translate("LibraryWindow", "Invalid image"),
            QCoreApplication::translate("LibraryWindow", "The selected file is not a valid image."));
        return;
    }
    ComicDB comic = comicsModel->comicAt(index);
    // The cover's file is found by the comic's hash, not by its id or name, so the new image takes
    // the place of the old one.
    const QString coverFile = comicCoverFilePath(currentLibraryPath(), comic.info.hash);
    QDir().mkpath(QFileInfo(coverFile).absolutePath());
    // The database is written only after the file was saved; on failure the comic's record stays
    // as it was.
    if (!saveCover(coverFile, image)) {
        m_askers.warn(window, QCoreApplication::translate("LibraryWindow", "Error saving cover"),
            QCoreApplication::translate("LibraryWindow", "There was an error saving the cover image."));
        return;
    }
    // An external image is no page of the comic, so the page number is cleared.
    comic.info.coverPage = QVariant();
    comic.info.originalCoverSize = QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
    // Converted before dividing, since 800 / 1200 in integers is 0 instead of about 0.67. A null
    // image was turned away above, so the height is not zero.
    comic.info.coverSizeRatio = double(image.width()) / double(image.height());
    comic.info.lastTimeCoverSet = QDateTime::currentSecsSinceEpoch();
    comic.info.usesExternalCover = true;
    DBHelper::updateComicInfoInLibrary(currentLibraryId(), comic.info);
    // Comes last, so that the view is told about the cover when both file and record are in place.
    comicsModel->markCoverChanged(comic);
}

void ComicManagementCoordinator::resetSelectedCustomCovers()
{
    if (!libraryIsWritable())
        return;
    const QString libraryPath = currentLibraryPath();
    const qulonglong libraryId = currentLibraryId();
    const QModelIndexList selection = getSelectedComics();
    // Comics are handled one by one: a comic whose cover cannot be extracted or saved is skipped
    // with its record unchanged, and the rest go on.
    for (const QModelIndex &index : selection) {
        ComicDB comic = comicsModel->comicAt(index);
        // Comics without an external cover are passed over, which spares opening their files.
        if (!comic.info.usesExternalCover.toBool())
            continue;
        Zimbrel::InitialComicInfoExtractor extractor(
            QDir::cleanPath(libraryPath + comic.path), QString(), 1, false);
        extractor.extract();
        if (!extractor.hasValidCover())
            continue;
        // Writes to the same hash-based file setCustomCover uses, so the extracted cover replaces
        // the custom one.
        if (!saveCover(comicCoverFilePath(libraryPath, comic.info.hash), extractor.getCoverImage()))
            continue;
        const auto [width, height] = extractor.getOriginalCoverSize();
        comic.info.coverPage = QVariant();
        comic.info.originalCoverSize = QStringLiteral("%1x%2").arg(width).arg(height);
        // A height of 0 would divide by zero; the ratio then keeps its earlier value.
        if (height > 0)
            comic.info.coverSizeRatio = double(width) / double(height);
        comic.info.lastTimeCoverSet = QDateTime::currentSecsSinceEpoch();
        // Cleared only after the save, so a comic that was skipped still counts as having a custom
        // cover and can be reset again.
        comic.info.usesExternalCover = false;
        DBHelper::updateComicInfoInLibrary(libraryId, comic.info);
        comicsModel->markCoverChanged(comic);
    }
}

void ComicManagementCoordinator::setComicUnread(qulonglong libraryId, const ComicDB &comic)
{
    // Works on a copy and writes straight to the library named by id, which need not be the one on
    // show. The comics model is not touched; listeners learn of the change from the signal.
    ComicInfo info = comic.info;
    info.setRead(false);
    // Clearing the read flag is not enough to start afresh: the page goes back to 1, and the
    // opened flag and last opening time are cleared with it.
    info.currentPage = 1;
    info.hasBeenOpened = false;
    info.lastTimeOpened = QVariant();
    DBHelper::updateComicInfoInLibrary(libraryId, info);
    emit rootContinueReadingReloadRequested();
}
