#ifndef ORGANIZEFILESCOORDINATOR_H
#define ORGANIZEFILESCOORDINATOR_H

#include "comicdb.h"
#include "organizetypes.h"

#include <QObject>

#include <functional>

class OrganizeFilesDialog;
class QMessageBox;
class QSettings;
class QWidget;

// Starts the organize tool for a folder or for the selected comics: gathers the comics, holds
// the library's maintenance lock while the dialog is open, hands the dialog the database-update
// and undo callbacks, and reports when the library changed. Lives on the GUI thread; the callbacks
// it hands on run on the dialog's worker threads and capture only the library root.
class OrganizeFilesCoordinator : public QObject
{
    Q_OBJECT
public:
    struct LibraryContext {
        int libraryId = -1;
        QString libraryPath;
    };
    // A folder of the library as the window shows it; id 0 for none.
    struct FolderRef {
        quint64 id = 0;
        QString path; // library-relative, beginning with "/"
        bool isValid() const { return id != 0; }
    };
    // The coordinator's questions and the dialog's run, replaceable by tests. Empty members fall
    // back to message boxes and exec().
    struct Askers {
        std::function<void(QWidget *, const QString &title, const QString &text)> information;
        std::function<void(QWidget *, const QString &title, const QString &text)> warning;
        std::function<int(OrganizeFilesDialog *)> runDialog;
        // (parent, title, text, button texts) -> the index of the button chosen; -1 for a box
        // closed some other way.
        std::function<int(QWidget *, const QString &title, const QString &text, const QStringList &buttons)> choice;
    };

    OrganizeFilesCoordinator(QSettings *settings, QWidget *parent, std::function<QList<ComicDB>()> selectedComics,
                             std::function<FolderRef()> currentFolder, std::function<LibraryContext()> libraryContext,
                             Askers askers = {});

    // The comics of a folder and, depth first, of its subfolders, as the database lists them.
    static QList<ComicDB> collectFolderComics(int libraryId, quint64 folderId);
    static QList<OrganizeFiles::ComicEntry> buildComicEntries(const QList<ComicDB> &comics, const QString &libraryPath);

    // Before anything else writes to the library: a run of this tool that was cut off before the
    // library followed its files is offered to be finished or undone. False while neither was
    // done (the user closed the offer, or it failed): the library must not be used meanwhile.
    bool recoverInterruptedRun(const QString &libraryPath);
    // The offer's box as the real asker shows it: the texts, one button per text, in order.
    static QMessageBox *makeChoiceBox(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons);

public slots:
    void renameCurrentFolder();
    void organizeCurrentFolder();
    void renameFolder(const OrganizeFilesCoordinator::FolderRef &folder);
    void organizeFolder(const OrganizeFilesCoordinator::FolderRef &folder);
    void renameSelectedComics();
    void organizeSelectedComics();

signals:
    void libraryContentChanged();

private:
    void startForFolder(OrganizeFiles::Mode mode, const FolderRef &folder);
    void startForSelection(OrganizeFiles::Mode mode);
    bool recoverWhileLocked(const QString &root);
    void organizeComics(OrganizeFiles::Mode mode, const QList<ComicDB> &comics, const QString &libraryPath,
                        const QString &baseFolder);

    QSettings *m_settings;
    QWidget *m_parentWidget;
    std::function<QList<ComicDB>()> m_selectedComics;
    std::function<FolderRef()> m_currentFolder;
    std::function<LibraryContext()> m_libraryContext;
    Askers m_askers;
};

#endif
