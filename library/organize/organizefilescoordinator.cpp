/*
 * Starts the renaming or organizing of a folder's comics or of the selected ones. Both ways gather
 * the comics and a base folder and meet in organizeComics, which takes the library's lock, has a
 * run that was cut off settled first, and then shows the dialog with the functions it needs to
 * update the database and to undo. Questions and messages go through m_askers, whose functions the
 * creator may supply. Recovery can also be asked for by itself, through recoverInterruptedRun.
 */
#include "organizefilescoordinator.h"

#include "dbhelper.h"
#include "librarymaintenancelock.h"
#include "organizefilesdialog.h"
#include "organizelibraryupdate.h"
#include "organizerecovery.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QMessageBox>

using namespace OrganizeFiles;

// Askers that were passed in are kept; only the empty ones get a message box or the dialog's own
// exec. selectedComics and currentFolder may be empty, as they are tested before each call, but
// libraryContext is called untested and must be set.
OrganizeFilesCoordinator::OrganizeFilesCoordinator(QSettings *settings, QWidget *parent,
                                                   std::function<QList<ComicDB>()> selectedComics,
                                                   std::function<FolderRef()> currentFolder,
                                                   std::function<LibraryContext()> libraryContext, Askers askers)
    : QObject(parent)
    , m_settings(settings)
    , m_parentWidget(parent)
    , m_selectedComics(std::move(selectedComics))
    , m_currentFolder(std::move(currentFolder))
    , m_libraryContext(std::move(libraryContext))
    , m_askers(std::move(askers))
{
    if (!m_askers.information)
        m_askers.information = [](QWidget *parent, const QString &title, const QString &text) {
            QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        };
    if (!m_askers.warning)
        m_askers.warning = [](QWidget *parent, const QString &title, const QString &text) {
            // The texts hold paths and error texts of the system: never markup.
            QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        };
    if (!m_askers.runDialog)
        m_askers.runDialog = [](OrganizeFilesDialog *dialog) { return dialog->exec(); };
    if (!m_askers.choice)
        m_askers.choice = [](QWidget *parent, const QString &title, const QString &text, const QStringList &buttons) {
            std::unique_ptr<QMessageBox> box(makeChoiceBox(parent, title, text, buttons));
            box->exec();
            // The answer is the button's position, counted from 0, or -1 when no button of the box
            // was clicked. recoverWhileLocked takes -1 as no decision.
            return int(box->buttons().indexOf(box->clickedButton()));
        };
}

// The caller owns the box; the default choice asker holds it in a unique_ptr, so it does not pile
// up under the parent.
QMessageBox *OrganizeFilesCoordinator::makeChoiceBox(QWidget *parent, const QString &title, const QString &text,
                                                     const QStringList &buttons)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    // Paths and names of the library are shown as they are.
    box->setTextFormat(Qt::PlainText);
    // One role for all buttons keeps them in the order of the list, which the index returned by
    // the choice asker depends on.
    for (const QString &button : buttons)
        box->addButton(button, QMessageBox::AcceptRole);
    return box;
}

// True means that the library may be used. The lock is a local, so it is held while the question
// is open and while the run is finished or undone.
bool OrganizeFilesCoordinator::recoverInterruptedRun(const QString &libraryPath)
{
    const QString root = QDir::cleanPath(libraryPath);
    LibraryMaintenanceLock lock(root);
    // A run holding the lock is still going on; it is not cut off.
    if (!lock.tryLock(false))
        return true;
    return recoverWhileLocked(root);
}

// The caller must hold the library's lock, as finishing or undoing moves the library on. Returns
// true when there is nothing to recover or the chosen way succeeded, and false when the user
// decided nothing.
bool OrganizeFilesCoordinator::recoverWhileLocked(const QString &root)
{
    const InterruptedRun run = findInterruptedRun(root);
    if (!run.isValid())
        return true;
    const QString started = QLocale().toString(QDateTime::fromSecsSinceEpoch(run.startedAt), QLocale::ShortFormat);
    const QString text =
        tr("The organize run of %1 in %2 stopped before the library was updated. It moved or was about to move %n "
           "file(s).\n\nFinish the run to update the library with the files where they are now, or undo it to move "
           "them back. The library cannot be used until one of the two is done.",
            nullptr, run.comicCount)
            .arg(started, QDir::toNativeSeparators(run.base));
    const int choice = m_askers.choice(m_parentWidget, tr("Organize files"), text, { tr("Finish the run"), tr("Undo the run") });
    if (choice != 0 && choice != 1)
        return false;
    QList<FileFailure> failures;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // No dialog is open at this point, so the undo gets empty progress functions and the wait
    // cursor stands in for them.
    const bool done = choice == 0 ? finishInterruptedRun(root, run.journalPath, &failures, &error)
                                  : undoLastRun(root, run.journalPath, &failures, &error, {}, {});
    QApplication::restoreOverrideCursor();
    if (done)
        return true;
    QStringList lines { choice == 0 ? tr("The organize run could not be finished: %1").arg(error)
                                    : tr("The organize run could not be undone: %1").arg(error) };
    for (const FileFailure &failure : std::as_const(failures))
        lines.append(QDir::toNativeSeparators(failure.path) + QStringLiteral(" \u2014 ") + failure.reason);
    m_askers.warning(m_parentWidget, tr("Organize files"), lines.join(QLatin1Char('\n')));
    // A finish that updated the library for the files it found leaves it usable.
    return !findInterruptedRun(root).isValid();
}

void OrganizeFilesCoordinator::renameCurrentFolder()
{
    // Without a currentFolder function a default FolderRef is passed on, and startForFolder leaves
    // it to isValid whether anything happens.
    startForFolder(RenameInPlace, m_currentFolder ? m_currentFolder() : FolderRef());
}

void OrganizeFilesCoordinator::organizeCurrentFolder()
{
    startForFolder(OrganizeIntoFolders, m_currentFolder ? m_currentFolder() : FolderRef());
}

void OrganizeFilesCoordinator::renameFolder(const FolderRef &folder)
{
    startForFolder(RenameInPlace, folder);
}

void OrganizeFilesCoordinator::organizeFolder(const FolderRef &folder)
{
    startForFolder(OrganizeIntoFolders, folder);
}

void OrganizeFilesCoordinator::renameSelectedComics()
{
    startForSelection(RenameInPlace);
}

void OrganizeFilesCoordinator::organizeSelectedComics()
{
    startForSelection(OrganizeIntoFolders);
}

void OrganizeFilesCoordinator::startForFolder(Mode mode, const FolderRef &folder)
{
    if (!folder.isValid())
        return;
    const LibraryContext context = m_libraryContext();
    // cleanPath folds doubled slashes, so the folder path may start with one: "/lib" and "/Comics"
    // give "/lib/Comics".
    const QString base = QDir::cleanPath(context.libraryPath + QLatin1Char('/') + folder.path);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QList<ComicDB> comics = collectFolderComics(context.libraryId, folder.id);
    // Restored before the message or the dialog appears, or they would show the wait cursor.
    QApplication::restoreOverrideCursor();
    if (comics.isEmpty()) {
        m_askers.information(m_parentWidget, tr("Organize files"), tr("This folder does not contain any comics."));
        return;
    }
    organizeComics(mode, comics, context.libraryPath, base);
}

// An empty selection ends quietly, where an empty folder gets a message. The current folder
// supplies only the base; when it is not valid the base stays empty and the comics are organized
// all the same.
void OrganizeFilesCoordinator::startForSelection(Mode mode)
{
    const QList<ComicDB> comics = m_selectedComics ? m_selectedComics() : QList<ComicDB>();
    if (comics.isEmpty())
        return;
    const FolderRef folder = m_currentFolder ? m_currentFolder() : FolderRef();
    const LibraryContext context = m_libraryContext();
    const QString base = folder.isValid() ? QDir::cleanPath(context.libraryPath + QLatin1Char('/') + folder.path) : QString();
    organizeComics(mode, comics, context.libraryPath, base);
}

// Goes down the tree depth first, a folder's own comics before those of its subfolders: a folder
// with comic a and a subfolder with b and c gives a, b, c.
QList<ComicDB> OrganizeFilesCoordinator::collectFolderComics(int libraryId, quint64 folderId)
{
    QList<ComicDB> comics;
    const QList<LibraryItem *> own = DBHelper::getFolderComics(libraryId, folderId);
    // The comics are copied by value because the items they come from are deleted right after the
    // loop.
    for (LibraryItem *item : own)
        if (auto *comic = dynamic_cast<ComicDB *>(item))
            comics.append(*comic);
    qDeleteAll(own);
    const QList<LibraryItem *> subfolders = DBHelper::getSubfolders(libraryId, folderId);
    // Only the ids are kept, so the subfolder items are freed before the recursion and do not add
    // up with the depth of the tree.
    QList<quint64> ids;
    for (LibraryItem *item : subfolders)
        ids.append(item->id);
    qDeleteAll(subfolders);
    for (const quint64 id : std::as_const(ids))
        comics.append(collectFolderComics(libraryId, id));
    return comics;
}

QList<ComicEntry> OrganizeFilesCoordinator::buildComicEntries(const QList<ComicDB> &comics, const QString &libraryPath)
{
    QList<ComicEntry> entries;
    entries.reserve(comics.size());
    for (const ComicDB &comic : comics)
        entries.append(comicEntryFor(comic, libraryPath));
    return entries;
}

// The order matters: the lock comes first because recovery relies on it, and recovery comes before
// the dialog so that no new run starts on top of one that was cut off. Each early return releases
// the lock.
void OrganizeFilesCoordinator::organizeComics(Mode mode, const QList<ComicDB> &comics, const QString &libraryPath,
                                              const QString &baseFolder)
{
    const QString root = QDir::cleanPath(libraryPath);
    // Held for as long as the dialog is open: planning, moving and undoing.
    LibraryMaintenanceLock lock(root);
    if (!lock.tryLock(false)) {
        m_askers.warning(m_parentWidget, tr("Organize files"), tr("This library is busy: %1").arg(lock.errorMessage()));
        return;
    }
    if (!recoverWhileLocked(root))
        return;
    DialogContext context;
    context.mode = mode;
    context.libraryPath = root;
    const QString base = baseFolder.isEmpty() ? QString() : QDir::cleanPath(baseFolder);
    // The library root as base is passed on as an empty string, the same as no base at all: with
    // the root "/lib", "/lib/" becomes "" and "/lib/Comics" stays.
    context.baseFolder = base == root ? QString() : base;
    context.comics = buildComicEntries(comics, root);

    OrganizeFilesDialog dialog(context, m_settings, m_parentWidget);
    // Both functions capture the root by value and nothing of this object. MoveWorker calls its
    // updater on the worker's thread, so widgets must not be touched from there.
    dialog.databaseUpdater = [root](const QList<FileMove> &done, const QList<QString> &removed, const QString &journal,
                                 QString *error) { return updateLibraryDatabase(done, removed, root, journal, {}, {}, error); };
    dialog.undoRunner = [root](const QString &journal, QList<FileFailure> *failures, QString *error,
                            const ProgressFunction &progress, const std::function<void()> &updating) {
        return undoLastRun(root, journal, failures, error, progress, updating);
    };
    m_askers.runDialog(&dialog);
    // The dialog's result is not looked at, since the library may have changed however the dialog
    // was closed. The lock is still held here, so directly connected slots run under it.
    if (dialog.libraryChanged)
        emit libraryContentChanged();
}
