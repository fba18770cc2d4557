/*
 * Runs the comic commands of a ComicManagementCoordinator against a throwaway library. A template
 * with five comics is scanned once; before each data row it is copied, registered and opened with
 * new models and a new coordinator. The coordinator learns about selection, list, folder, view,
 * writability, library id and root through lambdas that read this object's members, so a test sets
 * those members, queues the box answers, then calls a command. Results are read back from disk,
 * from the models and with sqlite3. File jobs outlive the call that starts them, so tests wait for
 * a signal or for the progress dialogs to go.
 */
#include "comicmanagementcoordinator.h"
#include "comicvinedialog.h"
#include "titleheader.h"
#include "comicvinetestsupport.h"
#include "databasemanagement.h"
#include "models/comicmodel.h"
#include "models/foldermodel.h"
#include "models/foldermodelproxy.h"
#include "models/readinglistmodel.h"
#include "operationtestsupport.h"
#include "propertiesdialog.h"
#include "scannedlibrary.h"
#include "testsupport.h"
#include "zimbrellibraries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using FileList = QList<QPair<QString, QString>>;

// The comic commands on a real library made by the scanner (registered, since some writes find
// the library by id), answered by scripted askers and checked on disk and with sqlite3. The
// library root holds "#", "%" and "?" on purpose.
class TestComicManagementCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls init() and cleanup() around each data row, not once per function, so a test
    // with four rows gets four library copies and four coordinators.
    void init();
    void cleanup();
    void copyDroppedFiles_data();
    void copyDroppedFiles();
    void cancelFileJob_data();
    void cancelFileJob();
    void deleteComics_data();
    void deleteComics();
    void deleteWhileAnotherSourceIsShown_data();
    void deleteWhileAnotherSourceIsShown();
    void fileJobWhileAnotherSourceIsShown_data();
    void fileJobWhileAnotherSourceIsShown();
    void removeFromLists_data();
    void removeFromLists();
    void readTypeAndRating();
    void assignNumbers_data();
    void assignNumbers();
    void customCovers();
    void saveCovers();
    void clearMetadataAndProgress();
    void openComics_data();
    void openComics();
    void containingFolder();
    void editorAndScraper();
    void scraperDialogMadeWhenFirstOpened();
    void scraperFromAMenuWhileTheStoreAsks();

private:
    // These three read the database under m_rows.root, which init() sets. showLibrary() leaves it
    // alone, so they keep reading the first library after another one is shown.
    QString sql(const QString &query) const { return m_rows.sql(query); }
    qulonglong folderId(const QString &path) const { return m_rows.folderId(path); }
    qulonglong comicId(const QString &path) const { return m_rows.comicId(path); }
    // Follows m_root, unlike sql(), so after showLibrary() this names the data folder of the
    // library then shown.
    QString dataFolder() const { return libraryDataFolderPath(m_root); }
    // Takes the id from m_rows but the data folder from m_root. The two agree until showLibrary()
    // changes m_root; even then the ids fit, because both libraries are copies of one scan.
    void showFolder(const QString &path) { m_comics->loadFolder(folderId(path), dataFolder()); }
    // The comics of several folders in one view, as a search shows them.
    void showFolders(const QStringList &paths);
    // Sets what the coordinator sees as the selection. The indexes come from the comics model as
    // it is loaded at the time, so the folder or list must be shown first.
    void select(const QStringList &comics);
    // Waits until every progress dialog of a file job has gone, that is until the job ended.
    bool fileJobsEnded();
    // A second library of the same scan at a new root: the same ids name the same paths there.
    QString anotherLibrary();
    // What the window does when another library is chosen.
    void showLibrary(const QString &root, const QString &folder);

    // Holds the template, the library copies, the settings file and the dropped files, and deletes
    // them at the end. It is declared first so that it is destroyed last, after m_settings has
    // written its file.
    QTemporaryDir m_dir;
    // Root of the scanned library. Tests work on copies of it, so it must stay unchanged for the
    // next row.
    QString m_template;
    // Root of the library the window shows, handed to the coordinator by a lambda. showLibrary()
    // replaces it, so a test that still needs the first root has to save it beforehand.
    QString m_root;
    LibraryRows m_rows;
    // Counts the rows run so far. It goes into the names of roots, drop folders, covers and record
    // files, which keeps rows apart inside the one shared m_dir.
    int m_round = 0;
    qulonglong m_libraryId = 0;
    // Shared by all rows, unlike the models, so init() has to remove the key that openComics() may
    // have left there.
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ComicModel> m_comics;
    std::unique_ptr<FolderModel> m_folders;
    std::unique_ptr<FolderModelProxy> m_proxy;
    std::unique_ptr<ReadingListModel> m_lists;
    ComicManagementCoordinator *m_coordinator = nullptr;
    // The closures made by askers() point into this very object. Answers queued after setAskers()
    // therefore still reach the coordinator, and the object has to stay in place while a
    // coordinator uses it.
    ScriptedOperationAskers m_askers;
    // This and the three indexes below are the window state the coordinator asks for through its
    // lambdas. init() clears them, so a test starts with nothing selected and with no list, folder
    // or comic current.
    QModelIndexList m_selection;
    QModelIndex m_listIndex;
    QModelIndex m_folderIndex;
    QModelIndex m_viewIndex;
    bool m_writable = true;
    // Path of a file the test has made immutable, empty when there is none. cleanup() uses it to
    // lift the attribute, without which the temporary directory could not be deleted.
    QString m_immutable;
};

void TestComicManagementCoordinator::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestSupport::haveProgram(QStringLiteral("sqlite3")));
    m_template = m_dir.filePath(QStringLiteral("template"));
    QString error;
    // Two comics in /A and three in /B. The row counts, the expected paths and the row numbers
    // used throughout rest on this set, so adding a comic here changes many expectations.
    QVERIFY2(ScannedLibrary::build(m_template,
                                   { QStringLiteral("/A/a1.cbz"), QStringLiteral("/A/a2.cbz"), QStringLiteral("/B/b1.cbz"),
                                     QStringLiteral("/B/b2.cbz"), QStringLiteral("/B/b3.cbz") },
                                   &error),
             qPrintable(error));
    m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
}

// Builds the whole fixture for one row: library copy, registration, models, cleared window state,
// and last the coordinator that ties them together.
void TestComicManagementCoordinator::init()
{
    // Each test works on a copy of its own; the database keeps relative paths.
    m_root = m_dir.filePath(QStringLiteral("lib #%1 %41?").arg(++m_round));
    // Copying keeps the database as scanned, so a comic has the same id in every copy. The tests
    // that show a second library depend on that.
    QCOMPARE(TestSupport::run(QStringLiteral("cp"), { QStringLiteral("-a"), m_template, m_root }), 0);
    m_rows.root = m_root;
    {
        // The library is saved under a name unique to the round, and the id is then looked up by
        // that name. This id is what the coordinator gets and what openComics() expects on the
        // viewer's command line.
        ZimbrelLibraries libraries;
        const QString name = QStringLiteral("Library %1").arg(m_round);
        libraries.addLibrary(name, m_root);
        QVERIFY(libraries.save());
        m_libraryId = qulonglong(libraries.getId(name));
    }
    // openComics() stores a reader command and does not take it back. Without this the row with
    // the missing viewer, which runs after the one with the missing reader, would still find the
    // reader command set.
    m_settings->remove(QStringLiteral("THIRD_PARTY_READER_COMMAND"));

    m_window = std::make_unique<QWidget>();
    m_comics = std::make_unique<ComicModel>();
    m_folders = std::make_unique<FolderModel>();
    m_folders->loadLibrary(dataFolder());
    m_proxy = std::make_unique<FolderModelProxy>();
    m_proxy->setSourceModel(m_folders.get());
    m_lists = std::make_unique<ReadingListModel>();
    m_lists->loadLibrary(dataFolder());
    m_askers = ScriptedOperationAskers();
    m_selection.clear();
    m_listIndex = QModelIndex();
    m_folderIndex = QModelIndex();
    m_viewIndex = QModelIndex();
    m_writable = true;
    // The two null arguments are the places of the properties dialog and the scraper; tests that
    // need either build a coordinator of their own. The lambdas capture this object and not the
    // values, so an assignment to a member is seen the next time the coordinator asks.
    m_coordinator = new ComicManagementCoordinator(
        m_window.get(), m_settings.get(), m_comics.get(), m_folders.get(), m_proxy.get(), nullptr, nullptr,
        [this] { return m_selection; }, [this] { return m_listIndex; }, [this] { return m_folderIndex; },
        [this] { return m_viewIndex; }, [this] { return m_writable; }, [this] { return m_libraryId; },
        [this] { return m_root; });
    m_coordinator->setAskers(m_askers.askers());
}

// Takes the fixture down, also after a failed or skipped test, so it must cope with a test that
// stopped halfway.
void TestComicManagementCoordinator::cleanup()
{
    // A worker may still be running when a test returns early. Its job has to end before the
    // window and the models it reports to are destroyed.
    QVERIFY(fileJobsEnded());
    if (!m_immutable.isEmpty())
        TestSupport::run(QStringLiteral("chattr"), { QStringLiteral("-i"), m_immutable });
    m_immutable.clear();
    // The window goes first, and its child dialogs with it, while the models still exist. Further
    // down the proxy goes before the folder model that is its source.
    m_window.reset();
    m_comics.reset();
    m_lists.reset();
    m_proxy.reset();
    m_folders.reset();
}

// Joins the folders' comics in the order given: /A and /B make five rows, those of /A first. A
// command then meets a selection whose comics have different parent folders.
void TestComicManagementCoordinator::showFolders(const QStringList &paths)
{
    auto *items = new QList<ComicItem *>;
    for (const QString &path : paths)
        items->append(ComicModel::queryFolderComics(folderId(path), dataFolder()));
    m_comics->setModelData(items, dataFolder());
}

// Turns paths into ids with sqlite3 and ids into indexes with the model. A path the database does
// not hold yields id 0, since empty output converts to zero, so a misspelt path raises no error
// here.
void TestComicManagementCoordinator::select(const QStringList &comics)
{
    QList<qulonglong> ids;
    for (const QString &comic : comics)
        ids << comicId(comic);
    m_selection = m_comics->indexesForComicIds(ids);
}

// Polls while the event loop runs, so results queued by the worker are delivered during the wait.
// Returns true at once when no progress dialog exists, and false if one is still there after 60
// seconds.
bool TestComicManagementCoordinator::fileJobsEnded()
{
    return QTest::qWaitFor([this] { return m_window->findChildren<QProgressDialog *>().isEmpty(); }, 60000);
}

// ---- Copying and moving dropped files --------------------------------------------------------

void TestComicManagementCoordinator::copyDroppedFiles_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("target"); // "" for the library root
    QTest::addColumn<QString>("how");    // "current", "dropped" (a folder of the tree), "outside"
    QTest::addColumn<bool>("taken");     // every name already exists in the target

    QTest::addRow("copy into the current folder") << false << QStringLiteral("/B") << QStringLiteral("current") << false;
    QTest::addRow("move into the current folder") << true << QStringLiteral("/B") << QStringLiteral("current") << false;
    QTest::addRow("copy into the root") << false << QString() << QStringLiteral("current") << false;
    QTest::addRow("move into the root") << true << QString() << QStringLiteral("current") << false;
    QTest::addRow("copy dropped on a folder") << false << QStringLiteral("/A") << QStringLiteral("dropped") << false;
    QTest::addRow("move dropped on a folder") << true << QStringLiteral("/A") << QStringLiteral("dropped") << false;
    // An invalid index means different things on the two routes: as the current folder it is the
    // library root, as a drop target it is a place outside the tree, where nothing may be copied.
    QTest::addRow("dropped outside the tree") << false << QString() << QStringLiteral("outside") << false;
    QTest::addRow("every name taken") << false << QStringLiteral("/B") << QStringLiteral("current") << true;
}

// Makes two comics outside the library, hands them over by one of the two routes, and checks the
// progress dialog, the files on both sides and the import request that follows.
void TestComicManagementCoordinator::copyDroppedFiles()
{
    QFETCH(bool, move);
    QFETCH(QString, target);
    QFETCH(QString, how);
    QFETCH(bool, taken);

    // The name would break if it were handled as a URL: "#" starts a fragment, "?" starts a query,
    // and "%41" decodes to "A". arg() replaces only the lowest marker, %1, so "%41" stays in the
    // name: round 3 gives "drop #3 %41?". The library root is built in the same way.
    const QString drop = m_dir.filePath(QStringLiteral("drop #%1 %41?").arg(m_round));
    const QStringList sources { drop + QStringLiteral("/x1 #1.cbz"), drop + QStringLiteral("/Extra/x2.cbz") };
    const QStringList targets { m_root + target + QStringLiteral("/x1 #1.cbz"),
                                m_root + target + QStringLiteral("/Extra/x2.cbz") };
    // The bytes are read before the job starts, because a move leaves no source to compare with
    // afterwards.
    QList<QByteArray> contents;
    for (const QString &source : sources) {
        QVERIFY(ScannedLibrary::makeComic(source, 2, ScannedLibrary::nextSeed()));
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        contents << file.readAll();
    }
    // Puts a five-byte file at both target paths. The Extra folder does not exist in the target
    // yet, so its path is made first.
    if (taken) {
        for (const QString &path : targets) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("taken") == 5);
        }
    }
    // Each pair is a source file and the folder below the target that it goes to. With target
    // "/B", the pair ending in "/Extra" lands at /B/Extra/x2.cbz and the one with "/" at /B/x1
    // #1.cbz.
    const FileList comics { { sources.at(0), QStringLiteral("/") }, { sources.at(1), QStringLiteral("/Extra") } };

    // Set up before the command, because a spy records only what is emitted after it was made.
    QSignalSpy imports(m_coordinator, &ComicManagementCoordinator::importRequested);
    const QModelIndex folder = target.isEmpty() ? QModelIndex() : m_folders->indexForFolderId(folderId(target));
    if (how == QLatin1String("current")) {
        m_folderIndex = folder;
        if (move)
            m_coordinator->moveAndImportComicsToCurrentFolder(comics);
        else
            m_coordinator->copyAndImportComicsToCurrentFolder(comics);
    } else {
        // The drop methods take an index of the proxy, as the tree view would supply, while the
        // current folder above is given as an index of the source model. Passing the one where the
        // other is expected would name no folder or a wrong one.
        const QModelIndex dropped = how == QLatin1String("dropped") ? m_proxy->mapFromSource(folder) : QModelIndex();
        if (move)
            m_coordinator->moveAndImportComicsToFolder(comics, dropped);
        else
            m_coordinator->copyAndImportComicsToFolder(comics, dropped);
    }

    // No job may have been started at all, so this is checked straight away without waiting.
    if (how == QLatin1String("outside")) {
        QVERIFY(m_window->findChildren<QProgressDialog *>().isEmpty());
        QVERIFY(!QFileInfo::exists(targets.at(0)));
        QCOMPARE(imports.count(), 0);
        return;
    }
    // Looked up right after the call, before the event loop runs again, so the dialog is still
    // there however quick the worker is. Its maximum is the number of files, here 2.
    const QList<QProgressDialog *> dialogs = m_window->findChildren<QProgressDialog *>();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.first()->labelText(), move ? QStringLiteral("Moving comics...") : QStringLiteral("Copying comics..."));
    QCOMPARE(dialogs.first()->maximum(), 2);
    QCOMPARE(dialogs.first()->windowModality(), Qt::WindowModal);
    QVERIFY(fileJobsEnded());

    // A taken name is never overwritten: the targets keep their five bytes, the sources stay, and
    // no import is requested since nothing new has arrived.
    if (taken) {
        QCOMPARE(imports.count(), 0);
        for (int i = 0; i < targets.size(); ++i) {
            QFile file(targets.at(i));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("taken"));
            QVERIFY(QFileInfo::exists(sources.at(i)));
        }
        return;
    }
    QCOMPARE(imports.count(), 1);
    // The signal carries the id of the target folder, and 0 when the files went to the library
    // root.
    QCOMPARE(imports.first().first().toULongLong(), target.isEmpty() ? 0 : folderId(target));
    for (int i = 0; i < targets.size(); ++i) {
        QFile file(targets.at(i));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(targets.at(i)));
        QCOMPARE(file.readAll(), contents.at(i));
        // This is where the two commands differ: a copy leaves the source in place and a move
        // removes it.
        QCOMPARE(QFileInfo::exists(sources.at(i)), !move);
    }
}

void TestComicManagementCoordinator::cancelFileJob_data()
{
    QTest::addColumn<bool>("move");
    QTest::addRow("copy") << false;
    QTest::addRow("move") << true;
}

// Checks that a cancel takes effect between files: the file being transferred is completed and the
// ones after it are not begun. Timing is controlled with a named pipe rather than with sleeps, so
// the result does not depend on the speed of the machine.
void TestComicManagementCoordinator::cancelFileJob()
{
    QFETCH(bool, move);

    // The first file is a pipe, so the worker is held inside it until the test has cancelled. It
    // lies on another file system than the library, so that a move has to copy it too.
    const QString farTemplate = TestSupport::otherFileSystemFolderTemplate(m_root);
    if (farTemplate.isEmpty())
        QSKIP("no second file system for the dropped files");
    QTemporaryDir far(farTemplate);
    QVERIFY(far.isValid());
    const QString pipe = far.filePath(QStringLiteral("first.cbz"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QStringList rest { far.filePath(QStringLiteral("second.cbz")), far.filePath(QStringLiteral("third.cbz")) };
    for (const QString &file : rest)
        QVERIFY(ScannedLibrary::makeComic(file, 2, ScannedLibrary::nextSeed()));
    // An ordinary comic whose bytes are later fed through the pipe, so that the finished target
    // can be compared with known content.
    const QString made = m_dir.filePath(QStringLiteral("first%1.cbz").arg(m_round));
    QVERIFY(ScannedLibrary::makeComic(made, 2, ScannedLibrary::nextSeed()));
    QFile madeFile(made);
    QVERIFY(madeFile.open(QIODevice::ReadOnly));
    const QByteArray content = madeFile.readAll();

    QSignalSpy imports(m_coordinator, &ComicManagementCoordinator::importRequested);
    m_folderIndex = m_folders->indexForFolderId(folderId(QStringLiteral("/B")));
    const FileList comics { { pipe, QStringLiteral("/") }, { rest.at(0), QStringLiteral("/") },
                            { rest.at(1), QStringLiteral("/") } };
    if (move)
        m_coordinator->moveAndImportComicsToCurrentFolder(comics);
    else
        m_coordinator->copyAndImportComicsToCurrentFolder(comics);
    // Guarded because the job removes the dialog when it ends; the pointer then becomes null and
    // does not dangle.
    QPointer<QProgressDialog> dialog = m_window->findChild<QProgressDialog *>();
    QVERIFY(dialog);

    // The pipe opens for writing once the worker has opened it for reading: the first file is in
    // progress from then on.
    int fd = -1;
    // Opening a pipe for writing with O_NONBLOCK fails as long as nobody reads it, so the attempt
    // is repeated until the worker arrives. Without the flag the open would block this thread, and
    // with it the event loop.
    QVERIFY(QTest::qWaitFor(
        [&] { return (fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK)) >= 0; }, 60000));
    // Back to blocking mode: a comic can be larger than the pipe's buffer, and a non-blocking
    // write would then store only a part of it. Now the write returns once the worker has taken in
    // enough to fit the rest.
    QCOMPARE(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK), 0);
    // The user presses the dialog's button.
    QPushButton *cancel = buttonWithText(*dialog, QStringLiteral("Cancel"));
    QVERIFY(cancel);
    // The click must come before the write. The worker is still waiting for the first file's
    // bytes, so it cannot have reached the second file when the cancel is noted.
    cancel->click();
    // These bytes let the worker go on, and closing the descriptor right after gives it the end of
    // file it needs to finish the copy.
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
    QVERIFY(fileJobsEnded());

    // The file in progress was finished; the others were left where they are.
    QFile first(m_root + QStringLiteral("/B/first.cbz"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), content);
    // A move removes its source even when that is the pipe, since the first file was completed; a
    // copy leaves the pipe in place.
    QCOMPARE(QFileInfo::exists(pipe), !move);
    for (const QString &file : rest) {
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/B/") + QFileInfo(file).fileName()));
    }
    // An import is still requested after a cancel, because one file did reach the folder.
    QCOMPARE(imports.count(), 1);
    QCOMPARE(imports.first().first().toULongLong(), folderId(QStringLiteral("/B")));
}

// ---- Deleting ------------------------------------------------------------------------------

void TestComicManagementCoordinator::deleteComics_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("undeletable"); // b2 can be neither trashed nor removed

    QTest::addRow("confirmed") << int(QMessageBox::Yes) << false;
    QTest::addRow("one file stays") << int(QMessageBox::Yes) << true;
    QTest::addRow("declined") << int(QMessageBox::No) << false;
}

// Covers the question, the deletion by the worker, the database and model updates, and the box
// about files that could not be deleted.
void TestComicManagementCoordinator::deleteComics()
{
    QFETCH(int, answer);
    QFETCH(bool, undeletable);

    // An immutable file can be neither renamed nor unlinked, not even by root, so both ways of
    // getting rid of it fail. Setting the attribute needs privileges; where it is refused, the
    // path is cleared again so that cleanup() has nothing to undo, and the row is skipped.
    if (undeletable) {
        m_immutable = m_root + QStringLiteral("/B/b2.cbz");
        if (TestSupport::run(QStringLiteral("chattr"), { QStringLiteral("+i"), m_immutable }) != 0) {
            m_immutable.clear();
            QSKIP("chattr is not permitted here");
        }
    }
    // Comics of two folders in one view; the first selected lies in /A.
    showFolders({ QStringLiteral("/A"), QStringLiteral("/B") });
    // The order matters: /B/b2.cbz, the file that may be undeletable, has to stay last because
    // takeLast() further down picks it out.
    const QStringList chosen { QStringLiteral("/A/a1.cbz"), QStringLiteral("/A/a2.cbz"), QStringLiteral("/B/b1.cbz"),
                               QStringLiteral("/B/b2.cbz") };
    select(chosen);
    const QString question =
        QStringLiteral("Delete comics|All the selected comics will be deleted from your disk. Are you sure?");
    const QString failure = QStringLiteral("Unable to delete|There was an issue trying to delete the selected comics. "
                                           "Please, check for write permissions in the selected files or containing "
                                           "folder.");
    // One answer for one question. The failure box, if it comes, finds the queue empty and takes
    // its default button.
    m_askers.answers << QMessageBox::StandardButton(answer);
    QSignalSpy finished(m_coordinator, &ComicManagementCoordinator::comicDeletionFinished);
    // Counts the boxes shown at the moment the signal is emitted. A value of 1 means only the
    // question had been shown, so the failure box came after the signal; -1 would mean that the
    // signal never came.
    int boxesWhenFinished = -1;
    connect(m_coordinator, &ComicManagementCoordinator::comicDeletionFinished, this,
            [&] { boxesWhenFinished = int(m_askers.boxes.size()); });
    m_coordinator->deleteSelectedComics();

    // When declined, no worker starts, so everything can be checked at once: all five rows, all
    // files, and no end signal.
    if (answer != QMessageBox::Yes) {
        QCOMPARE(m_askers.boxes, QStringList { question });
        QCOMPARE(finished.count(), 0);
        QCOMPARE(m_comics->rowCount(), 5);
        for (const QString &comic : chosen)
            QVERIFY(QFileInfo::exists(m_root + comic));
        return;
    }
    // wait() sees only emissions that come after it is called. The count is looked at first, in
    // case the signal has already been delivered.
    QVERIFY(finished.count() > 0 || finished.wait(60000));
    QCOMPARE(finished.count(), 1);
    // One box for every file that stayed, shown after the end was announced.
    QCOMPARE(m_askers.boxes, undeletable ? (QStringList { question, failure }) : (QStringList { question }));
    QCOMPARE(boxesWhenFinished, 1);

    // Splits the comics into those expected to go and those expected to stay. With the undeletable
    // file, a1, a2 and b1 go while b3 and b2 stay; otherwise only b3 stays. Files, database rows
    // and model rows are all held against this split.
    QStringList gone = chosen;
    QStringList left { QStringLiteral("/B/b3.cbz") };
    if (undeletable)
        left << gone.takeLast();
    for (const QString &comic : gone) {
        QVERIFY2(!QFileInfo::exists(m_root + comic), qPrintable(comic));
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM comic WHERE path = '%1'").arg(comic)), QStringLiteral("0"));
    }
    for (const QString &comic : left) {
        QVERIFY2(QFileInfo::exists(m_root + comic), qPrintable(comic));
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM comic WHERE path = '%1'").arg(comic)), QStringLiteral("1"));
    }
    QCOMPARE(m_comics->rowCount(), int(left.size()));
    // Both folders that lost comics count their children again.
    for (const QString &folder : { QStringLiteral("/A"), QStringLiteral("/B") }) {
        const qulonglong id = folderId(folder);
        // Counts the child comics and child folders afresh and compares them with the stored
        // number. After a full deletion /A has 0 and /B has 1; with the file that stays /B has 2.
        // The folder with id 1 is left out of the count.
        const QString children = sql(QStringLiteral("SELECT (SELECT count(*) FROM comic WHERE parentId = %1) + "
                                                    "(SELECT count(*) FROM folder WHERE parentId = %1 AND id <> 1)")
                                         .arg(id));
        QCOMPARE(sql(QStringLiteral("SELECT numChildren FROM folder WHERE id = %1").arg(id)), children);
    }
}

// Returns an empty string when the copy fails, which callers check. The copy is not registered,
// and m_libraryId keeps the id of the first library.
QString TestComicManagementCoordinator::anotherLibrary()
{
    const QString root = m_dir.filePath(QStringLiteral("other #%1").arg(m_round));
    if (TestSupport::run(QStringLiteral("cp"), { QStringLiteral("-a"), m_template, root }) != 0)
        return {};
    return root;
}

// Changes m_root first, so that the coordinator's root lambda already names the new library. The
// folder id is read from the new root explicitly, because m_rows still points to the first one.
// The selection is emptied, as its indexes belonged to the comics shown before.
void TestComicManagementCoordinator::showLibrary(const QString &root, const QString &folder)
{
    m_root = root;
    m_folders->loadLibrary(libraryDataFolderPath(root));
    m_lists->loadLibrary(libraryDataFolderPath(root));
    m_comics->loadFolder(LibraryRows { root }.folderId(folder), libraryDataFolderPath(root));
    m_selection.clear();
}

void TestComicManagementCoordinator::deleteWhileAnotherSourceIsShown_data()
{
    QTest::addColumn<QString>("shown"); // what the window shows while the files go
    QTest::addRow("another folder") << QStringLiteral("another folder");
    QTest::addRow("the same folder read again") << QStringLiteral("same folder");
    QTest::addRow("another library") << QStringLiteral("another library");
}

// a1 and a2 of /A are deleted; before the worker's results arrive the window shows /B (whose
// b1, b2 sit in the rows a1, a2 had), reads /A again, or shows /B of another library whose
// comics have the same ids. The two comics leave their own library only; b1, b2 keep their rows
// and labels.
void TestComicManagementCoordinator::deleteWhileAnotherSourceIsShown()
{
    // What could go wrong here is that results are applied by row or by id to whatever is shown
    // when they arrive. The labels on b1 and b2, the full dump of the other library and the rows
    // shown at the end would each reveal it.
    QFETCH(QString, shown);
    // Saved because showLibrary() overwrites m_root, while the deleted files and their rows must
    // be looked for in the first library.
    const QString first = m_root;
    const LibraryRows firstRows = m_rows;
    const QString other = anotherLibrary();
    QVERIFY(!other.isEmpty());
    const LibraryRows otherRows { other };
    m_lists->insertLabel(QStringLiteral("Keep"), Zimbrel::LabelColors(1));
    const qulonglong label = sql(QStringLiteral("SELECT id FROM label WHERE name = 'Keep'")).toULongLong();
    showFolder(QStringLiteral("/B"));
    select({ QStringLiteral("/B/b1.cbz"), QStringLiteral("/B/b2.cbz") });
    m_coordinator->addSelectedComicsToLabel(label);
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM comic_label WHERE label_id = %1").arg(label)), QStringLiteral("2"));
    // The complete text dump of the second database. Comparing it again at the end shows that not
    // a single row there was touched.
    const QString otherBefore = otherRows.sql(QStringLiteral(".dump"));

    showFolder(QStringLiteral("/A"));
    select({ QStringLiteral("/A/a1.cbz"), QStringLiteral("/A/a2.cbz") });
    m_askers.answers << QMessageBox::Yes;
    QSignalSpy finished(m_coordinator, &ComicManagementCoordinator::comicDeletionFinished);
    m_coordinator->deleteSelectedComics();
    QCOMPARE(m_askers.boxes.size(), 1);
    // The worker's results are queued: the window changes before any of them arrives.
    if (shown == QLatin1String("another folder"))
        showFolder(QStringLiteral("/B"));
    else if (shown == QLatin1String("same folder"))
        showFolder(QStringLiteral("/A"));
    else
        showLibrary(other, QStringLiteral("/B"));
    // The deletion may have ended already, so the count is checked before waiting. No second box
    // may appear, even though the window now shows something else.
    QVERIFY(finished.count() > 0 || finished.wait(60000));
    QCOMPARE(m_askers.boxes.size(), 1);

    for (const QString &comic : { QStringLiteral("/A/a1.cbz"), QStringLiteral("/A/a2.cbz") }) {
        QVERIFY2(!QFileInfo::exists(first + comic), qPrintable(comic));
        QCOMPARE(firstRows.sql(QStringLiteral("SELECT count(*) FROM comic WHERE path = '%1'").arg(comic)), QStringLiteral("0"));
        QVERIFY(QFileInfo::exists(other + comic));
    }
    // The inner query sorts the paths before they are joined, so the text can be compared
    // directly. Exactly the three comics of /B remain.
    QCOMPARE(firstRows.sql(QStringLiteral("SELECT group_concat(path) FROM (SELECT path FROM comic ORDER BY path)")),
             QStringLiteral("/B/b1.cbz,/B/b2.cbz,/B/b3.cbz"));
    QCOMPARE(firstRows.sql(QStringLiteral("SELECT count(*) FROM comic_label WHERE label_id = %1").arg(label)), QStringLiteral("2"));
    QCOMPARE(firstRows.sql(QStringLiteral("SELECT numChildren FROM folder WHERE path = '/A'")), QStringLiteral("0"));
    QCOMPARE(otherRows.sql(QStringLiteral(".dump")), otherBefore);

    // What is shown is what its library holds.
    QStringList rows;
    for (int row = 0; row < m_comics->rowCount(); ++row)
        rows << m_comics->index(row, ComicModel::Path).data().toString();
    // Only /A read again ends up empty. The other two cases both show a folder /B, which must
    // still have its three comics, whichever library it belongs to.
    const QStringList expected = shown == QLatin1String("same folder")
        ? QStringList()
        : QStringList { QStringLiteral("/B/b1.cbz"), QStringLiteral("/B/b2.cbz"), QStringLiteral("/B/b3.cbz") };
    QCOMPARE(rows, expected);
    // The tree now holds the second library, whose /A has an id that equals the first one's. Its
    // count must still be 2: the new count of 0 belongs to the first library only.
    if (shown == QLatin1String("another library"))
        QCOMPARE(m_folders->indexForFolderId(otherRows.folderId(QStringLiteral("/A"))).data(FolderModel::NumChildrenRole).toInt(), 2);
}

void TestComicManagementCoordinator::fileJobWhileAnotherSourceIsShown_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("otherLibrary");
    QTest::addRow("copy, another folder shown") << false << false;
    QTest::addRow("move, another folder shown") << true << false;
    QTest::addRow("copy, another library shown") << false << true;
    QTest::addRow("move, another library shown") << true << true;
}

// The files go to /B of the library they were dropped on. The folder update that follows is
// asked for by folder id in the library shown: only while that is still the library, since the
// same id names a folder of another library too.
void TestComicManagementCoordinator::fileJobWhileAnotherSourceIsShown()
{
    // The drop is started on /B, then the window turns to /A of the same library or of a second
    // one before the job has ended.
    QFETCH(bool, move);
    QFETCH(bool, otherLibrary);
    const QString first = m_root;
    const QString other = anotherLibrary();
    QVERIFY(!other.isEmpty());
    const QString drop = m_dir.filePath(QStringLiteral("drop %1").arg(m_round));
    QVERIFY(ScannedLibrary::makeComic(drop + QStringLiteral("/x1.cbz"), 2, ScannedLibrary::nextSeed()));
    // Read before the window changes. The id would name /B in the second library as well, which is
    // why the number alone cannot tell where the files belong.
    const qulonglong target = folderId(QStringLiteral("/B"));
    m_folderIndex = m_folders->indexForFolderId(target);
    QSignalSpy imports(m_coordinator, &ComicManagementCoordinator::importRequested);
    const FileList comics { { drop + QStringLiteral("/x1.cbz"), QStringLiteral("/") } };
    if (move)
        m_coordinator->moveAndImportComicsToCurrentFolder(comics);
    else
        m_coordinator->copyAndImportComicsToCurrentFolder(comics);
    if (otherLibrary)
        showLibrary(other, QStringLiteral("/A"));
    else
        showFolder(QStringLiteral("/A"));
    QVERIFY(fileJobsEnded());

    // The target was fixed when the job began, so the file is in the first library and not below
    // the root shown now.
    QVERIFY(QFileInfo(first + QStringLiteral("/B/x1.cbz")).isFile());
    QVERIFY(!QFileInfo::exists(other + QStringLiteral("/B/x1.cbz")));
    QCOMPARE(QFileInfo::exists(drop + QStringLiteral("/x1.cbz")), !move);
    if (otherLibrary) {
        QCOMPARE(imports.count(), 0);
    } else {
        // Retries for a while instead of comparing once, so a signal that arrives just after the
        // progress dialog has gone still counts.
        QTRY_COMPARE(imports.count(), 1);
        QCOMPARE(imports.first().first().toULongLong(), target);
    }
}

void TestComicManagementCoordinator::removeFromLists_data()
{
    QTest::addColumn<QString>("list"); // "favorites", "label", "reading list", "recent"
    QTest::addRow("favorites") << QStringLiteral("favorites");
    QTest::addRow("label") << QStringLiteral("label");
    QTest::addRow("reading list") << QStringLiteral("reading list");
    QTest::addRow("recent") << QStringLiteral("recent");
    QTest::addRow("reading") << QStringLiteral("reading");
}

// Puts a1, b1 and b2 into the list under test, shows that list in both models, then removes a1 and
// b2. The same command that deletes files from a folder must only take comics out of the list
// here.
void TestComicManagementCoordinator::removeFromLists()
{
    QFETCH(QString, list);

    const qulonglong a1 = comicId(QStringLiteral("/A/a1.cbz"));
    const qulonglong b1 = comicId(QStringLiteral("/B/b1.cbz"));
    const qulonglong b2 = comicId(QStringLiteral("/B/b2.cbz"));
    // These four describe where membership is stored and which tree item is meant. The item type
    // is 0 for the built-in lists, 1 for a label and 2 for a reading list.
    QString table;
    QString column;
    qulonglong listId = 0;
    int type = 0;
    if (list == QLatin1String("reading")) {
        // Opened and not finished: the Reading list shows them.
        sql(QStringLiteral("UPDATE comic_info SET hasBeenOpened = 1, currentPage = 2, lastTimeOpened = 1700000000 WHERE id "
                           "IN (SELECT comicInfoId FROM comic WHERE id IN (%1, %2, %3))")
                .arg(a1).arg(b1).arg(b2));
        m_comics->loadContinueReading(dataFolder());
        listId = 0;
    } else if (list == QLatin1String("favorites") || list == QLatin1String("recent")) {
        // Put there through the coordinator itself.
        showFolders({ QStringLiteral("/A"), QStringLiteral("/B") });
        select({ QStringLiteral("/A/a1.cbz"), QStringLiteral("/B/b1.cbz"), QStringLiteral("/B/b2.cbz") });
        m_coordinator->addSelectedComicsToFavorites();
        table = QStringLiteral("comic_default_reading_list");
        column = QStringLiteral("default_reading_list_id");
        // Favorites is built-in list 1 and recent is list 2. In the recent case the comics are
        // still added to favorites, which gives the test a membership that must survive the
        // command.
        listId = 1;
        if (list == QLatin1String("favorites")) {
            m_comics->loadFavorites(dataFolder());
        } else {
            m_comics->loadRecent(dataFolder());
            listId = 2;
        }
    } else if (list == QLatin1String("label")) {
        m_lists->insertLabel(QStringLiteral("Red #1"), Zimbrel::LabelColors(1));
        listId = sql(QStringLiteral("SELECT id FROM label WHERE name = 'Red #1'")).toULongLong();
        showFolders({ QStringLiteral("/A"), QStringLiteral("/B") });
        select({ QStringLiteral("/A/a1.cbz"), QStringLiteral("/B/b1.cbz"), QStringLiteral("/B/b2.cbz") });
        m_coordinator->addSelectedComicsToLabel(listId);
        m_comics->loadLabel(listId, dataFolder());
        table = QStringLiteral("comic_label");
        column = QStringLiteral("label_id");
        type = 1;
    } else {
        m_lists->insertReadingList(QStringLiteral("Week %2"));
        listId = sql(QStringLiteral("SELECT id FROM reading_list WHERE name = 'Week %2'")).toULongLong();
        // Written directly to the table, so the ordering values 0, 1 and 2 are known. Each arg()
        // call fills the lowest marker left, which is why the list id goes in at all three places
        // at once.
        sql(QStringLiteral("INSERT INTO comic_reading_list (reading_list_id, comic_id, ordering) VALUES (%1, %2, 0), "
                           "(%1, %3, 1), (%1, %4, 2)")
                .arg(listId).arg(a1).arg(b1).arg(b2));
        m_comics->loadReadingList(listId, dataFolder());
        table = QStringLiteral("comic_reading_list");
        column = QStringLiteral("reading_list_id");
        type = 2;
    }
    // The lists tree shows that list.
    m_lists->loadLibrary(dataFolder());
    // Ids are unique only within one kind of item: a label may have id 1 just as favorites does.
    // So all matches in the tree are fetched, and the loop below keeps the one whose type fits
    // too.
    const QModelIndexList found =
        m_lists->match(m_lists->index(0, 0), ReadingListModel::ListItemIdRole, listId, -1, Qt::MatchExactly | Qt::MatchRecursive);
    for (const QModelIndex &index : found) {
        if (index.data(ReadingListModel::ListItemTypeRole).toInt() == type)
            m_listIndex = index;
    }
    QVERIFY(m_listIndex.isValid());
    // Lists the ids of the members in ascending order. For "reading" there is no table, so
    // membership follows from having been opened and being past page 1. For "recent" the query
    // looks at list 1, favorites, because that is where the comics were put.
    const QString members = list == QLatin1String("reading")
        ? QStringLiteral("SELECT group_concat(c.id) FROM (SELECT c.id FROM comic c JOIN comic_info ci ON ci.id = "
                         "c.comicInfoId WHERE ci.hasBeenOpened = 1 AND ci.currentPage > 1 ORDER BY c.id) c")
        : QStringLiteral("SELECT group_concat(comic_id) FROM (SELECT comic_id FROM %1 WHERE %2 = %3 "
                         "ORDER BY comic_id)")
              .arg(table, column)
              .arg(list == QLatin1String("recent") ? 1 : listId);
    const QString before = sql(members);
    QCOMPARE(before.split(QLatin1Char(',')).size(), 3);
    const int rowsBefore = m_comics->rowCount();

    // The first and the last of the three are selected, so that the one left over, b1, sits
    // between them and a mix-up of rows would show.
    select({ QStringLiteral("/A/a1.cbz"), QStringLiteral("/B/b2.cbz") });
    m_askers.answers << QMessageBox::Yes;
    m_coordinator->deleteSelectedComics();

    QCOMPARE(m_askers.boxes, QStringList { QStringLiteral("Remove comics|Comics will only be deleted from the "
                                                          "current label/list. Are you sure?") });
    // Comics cannot be taken out of the recent list this way: the question is asked and answered
    // with yes, yet neither the memberships nor the rows change.
    if (list == QLatin1String("recent")) {
        QCOMPARE(sql(members), before);
        QCOMPARE(m_comics->rowCount(), rowsBefore);
    } else {
        QCOMPARE(sql(members), QString::number(b1));
        QCOMPARE(m_comics->rowCount(), rowsBefore - 2);
    }
    // The files and the library's comics stay.
    QVERIFY(QFileInfo::exists(m_root + QStringLiteral("/A/a1.cbz")));
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("5"));
}

// ---- Read state, type, ratings, numbers -----------------------------------------------------

void TestComicManagementCoordinator::readTypeAndRating()
{
    showFolder(QStringLiteral("/B"));
    select({ QStringLiteral("/B/b1.cbz"), QStringLiteral("/B/b3.cbz") });
    // Gives one word per comic, as name:read:type:rating. A missing rating counts as 0, so a reset
    // looks the same whether it stores null or zero.
    const QString values = QStringLiteral("SELECT group_concat(v, ' ') FROM (SELECT c.fileName || ':' || ci.read || "
                                          "':' || ci.type || ':' || CAST(ifnull(ci.rating, 0) AS INTEGER) AS v FROM comic c JOIN "
                                          "comic_info ci ON ci.id = c.comicInfoId WHERE c.parentId = %1 ORDER BY "
                                          "c.fileName)")
                               .arg(folderId(QStringLiteral("/B")));
    // All three comics start with rating 4, so a reset is visible on the selected ones while b2
    // shows that the others are left alone.
    sql(QStringLiteral("UPDATE comic_info SET rating = 4"));
    m_comics->reload();
    QSignalSpy updates(m_coordinator, &ComicManagementCoordinator::currentComicViewUpdateRequested);

    m_coordinator->setSelectedComicsRead();
    QCOMPARE(updates.count(), 1);
    QCOMPARE(sql(values), QStringLiteral("b1.cbz:1:0:4 b2.cbz:0:0:4 b3.cbz:1:0:4"));
    m_coordinator->setSelectedComicsType(Zimbrel::FileType::Yonkoma);
    // The count stays at 1: a change of type does not request an update of the current comic view,
    // while the read and unread commands each request one.
    QCOMPARE(updates.count(), 1);
    QCOMPARE(sql(values), QStringLiteral("b1.cbz:1:4:4 b2.cbz:0:0:4 b3.cbz:1:4:4"));
    m_coordinator->resetSelectedComicRatings();
    QCOMPARE(sql(values), QStringLiteral("b1.cbz:1:4:0 b2.cbz:0:0:4 b3.cbz:1:4:0"));
    select({ QStringLiteral("/B/b1.cbz") });
    m_coordinator->setSelectedComicsUnread();
    QCOMPARE(updates.count(), 2);
    QCOMPARE(sql(values), QStringLiteral("b1.cbz:0:4:0 b2.cbz:0:0:4 b3.cbz:1:4:0"));
    QCOMPARE(m_askers.boxes, QStringList());
}

void TestComicManagementCoordinator::assignNumbers_data()
{
    QTest::addColumn<QStringList>("comics");
    QTest::addColumn<QVariant>("answer"); // the number entered; no value: cancelled
    QTest::addColumn<bool>("sourceChanges"); // another folder is shown while the question is open
    QTest::addColumn<QList<int>>("asked");   // the start offered, when asked
    QTest::addColumn<QString>("numbers");    // b1, b2, b3 afterwards

    // The folder shows b1, b2, b3 in rows 0, 1, 2.
    QTest::addRow("from the first row") << QStringList { "/B/b3.cbz", "/B/b2.cbz" } << QVariant(7) << false
                                        << QList<int> { 2 } << QStringLiteral("-,7,8");
    // The only row with a single comic. b3 is in row 2, and counting from one gives it number 3
    // without a question.
    QTest::addRow("one comic is not asked") << QStringList { "/B/b3.cbz" } << QVariant() << false << QList<int>()
                                            << QStringLiteral("-,-,3");
    // Offers 1 because b1 is in row 0. With no value entered, no number may be written.
    QTest::addRow("cancelled") << QStringList { "/B/b1.cbz", "/B/b2.cbz" } << QVariant() << false << QList<int> { 1 }
                               << QStringLiteral("-,-,-");
    // A number is entered here, yet nothing is written, because the comics the question was about
    // are no longer the ones shown.
    QTest::addRow("source changed meanwhile") << QStringList { "/B/b1.cbz", "/B/b2.cbz" } << QVariant(1) << true
                                              << QList<int> { 1 } << QStringLiteral("-,-,-");
}

// For the row that picks b3 and b2 and enters 7, the start offered is 2 because b2 is in row 1.
// Numbers then follow the row order and not the order of selection: b2 gets 7 and b3 gets 8.
void TestComicManagementCoordinator::assignNumbers()
{
    QFETCH(QStringList, comics);
    QFETCH(QVariant, answer);
    QFETCH(bool, sourceChanges);
    QFETCH(QList<int>, asked);
    QFETCH(QString, numbers);

    showFolder(QStringLiteral("/B"));
    select(comics);
    QList<int> starts;
    QStringList questions;
    // A copy of the scripted askers with only the number question replaced. The coordinator keeps
    // the old set until setAskers() is called with this one.
    OperationAskers askers = m_askers.askers();
    askers.files.askInt = [&](QWidget *, const QString &title, const QString &label, int value, int minimum,
                              int maximum, int) -> std::optional<int> {
        starts << value;
        questions << QStringLiteral("%1|%2|%3|%4").arg(title, label).arg(minimum).arg(maximum);
        // Loads another folder while the question is still open, so the coordinator returns from
        // the question to a model with other contents.
        if (sourceChanges)
            showFolder(QStringLiteral("/A"));
        return answer.isValid() ? std::optional<int>(answer.toInt()) : std::nullopt;
    };
    m_coordinator->setAskers(askers);
    QSignalSpy assigned(m_coordinator, &ComicManagementCoordinator::comicNumbersAssigned);
    m_coordinator->assignNumbers();

    // The question starts at the first selected row, counted from one.
    QCOMPARE(starts, asked);
    // The bounds offered are 0 and 2147483647, the largest int. When nothing was asked, there is
    // no question text to compare.
    if (!asked.isEmpty())
        QCOMPARE(questions, QStringList { QStringLiteral("Assign comics numbers|Assign numbers starting in:|0|2147483647") });
    QCOMPARE(sql(QStringLiteral("SELECT group_concat(n, ',') FROM (SELECT ifnull(ci.number, '-') AS n FROM comic c "
                                "JOIN comic_info ci ON ci.id = c.comicInfoId WHERE c.parentId = %1 ORDER BY "
                                "c.fileName)")
                     .arg(folderId(QStringLiteral("/B")))),
             numbers);
    // Numbers that are all missing mean that nothing was written, and then the signal must stay
    // away, so the view is not sent to a comic.
    const bool written = numbers != QLatin1String("-,-,-");
    QCOMPARE(assigned.count(), written ? 1 : 0);
    // The comic in the first row is the one the view goes to.
    if (written)
        QCOMPARE(assigned.first().first().toLongLong(),
                 qlonglong(comicId(comics.size() > 1 ? QStringLiteral("/B/b2.cbz") : comics.first())));
}

// ---- Covers --------------------------------------------------------------------------------

void TestComicManagementCoordinator::customCovers()
{
    showFolder(QStringLiteral("/B"));
    const qulonglong id = comicId(QStringLiteral("/B/b2.cbz"));
    const QString hash = sql(QStringLiteral("SELECT ci.hash FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId "
                                            "WHERE c.id = %1").arg(id));
    // The cover file is named after the comic's hash, so setting or resetting a cover rewrites the
    // same file and its path stays the same.
    const QString coverFile = comicCoverFilePath(m_root, hash);
    // Reads the file anew at each call and returns its middle pixel. An unreadable image gives an
    // invalid colour, which the check below catches before the colour is used for comparison.
    auto centre = [&coverFile] {
        const QImage cover(coverFile);
        return cover.isNull() ? QColor() : cover.pixelColor(cover.width() / 2, cover.height() / 2);
    };
    const QColor pageColour = centre();
    QVERIFY(pageColour.isValid());
    // The archive's pages are made by the fixture at its default size.
    const QSize pageSize = QImage::fromData(ComicFixtures::pageImage(1)).size();
    // One line with cover page, original size, ratio, external flag, and whether a time was set.
    // If the time is null the whole expression becomes null, because joining with null gives null,
    // and sqlite3 prints nothing for it.
    const QString info = QStringLiteral("SELECT ifnull(ci.coverPage, 'null') || '|' || ci.originalCoverSize || '|' || "
                                        "printf('%.4f', ci.coverSizeRatio) || '|' || ci.usesExternalCover || '|' || "
                                        "(ci.lastTimeCoverSet > 0) FROM comic c JOIN comic_info ci ON ci.id = "
                                        "c.comicInfoId WHERE c.id = %1")
                             .arg(id);

    // A grey picture: the fixture's pages are all of strong colours.
    const QColor grey(128, 128, 128);
    const QString image = m_dir.filePath(QStringLiteral("cover #%1.png").arg(m_round));
    // The size is chosen for the expected text: 1200 divided by 1800 gives 0.6667 at four digits,
    // and a ratio of 2 to 3 can be checked on the written cover in whole numbers.
    QImage picture(1200, 1800, QImage::Format_RGB32);
    picture.fill(grey);
    QVERIFY(picture.save(image));
    const QString notAnImage = m_dir.filePath(QStringLiteral("notes %1.png").arg(m_round));
    {
        // The block closes the file, and so flushes it, before the coordinator reads it.
        QFile file(notAnImage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    // Refused: a read-only library, an unknown comic, a file that is no image.
    m_writable = false;
    // A read-only library and an unknown comic are refused without a box; only the unreadable
    // picture further down is reported to the user.
    m_coordinator->setCustomCover(id, image);
    m_writable = true;
    m_coordinator->setCustomCover(987654, image);
    QCOMPARE(m_askers.boxes, QStringList());
    m_coordinator->setCustomCover(id, notAnImage);
    QCOMPARE(m_askers.boxes, QStringList { QStringLiteral("Invalid image|The selected file is not a valid image.") });
    QCOMPARE(centre(), pageColour);

    // The URL has to change although the file path does not, since whoever caches pictures by URL
    // would otherwise go on showing the old cover.
    const QUrl before = m_comics->indexForComicId(id).data(ComicModel::CoverPathRole).toUrl();
    m_coordinator->setCustomCover(id, image);
    QCOMPARE(sql(info), QStringLiteral("null|1200x1800|0.6667|1|1"));
    const QImage written(coverFile);
    QCOMPARE(written.width() * 3, written.height() * 2);
    QVERIFY(pixelNear(written, written.width() / 2, written.height() / 2, grey));
    QVERIFY(m_comics->indexForComicId(id).data(ComicModel::CoverPathRole).toUrl() != before);

    // Back to the file's own cover page; a comic with its own cover is left alone.
    const QString otherInfo = sql(QStringLiteral("SELECT ci.originalCoverSize || ci.usesExternalCover || "
                                                 "ifnull(ci.lastTimeCoverSet, '-') FROM comic c JOIN comic_info ci ON "
                                                 "ci.id = c.comicInfoId WHERE c.path = '/B/b3.cbz'"));
    // The database has changed since the folder was shown, so the model is read again before the
    // selection is made from it.
    m_comics->reload();
    // b2 has an external cover by now and b3 has none. The reset gets both and may change only b2.
    select({ QStringLiteral("/B/b2.cbz"), QStringLiteral("/B/b3.cbz") });
    m_coordinator->resetSelectedCustomCovers();
    // The external flag is back to 0 and the size is that of the archive's page. The time stays
    // set, so the last field is still 1.
    QCOMPARE(sql(info), QStringLiteral("null|%1x%2|%3|0|1")
                            .arg(pageSize.width())
                            .arg(pageSize.height())
                            .arg(double(pageSize.width()) / pageSize.height(), 0, 'f', 4));
    const QImage restored(coverFile);
    // Compared with a tolerance of 12, as the cover was written anew and need not match the first
    // one exactly.
    QVERIFY(pixelNear(restored, restored.width() / 2, restored.height() / 2, pageColour, 12));
    QCOMPARE(sql(QStringLiteral("SELECT ci.originalCoverSize || ci.usesExternalCover || ifnull(ci.lastTimeCoverSet, "
                                "'-') FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId WHERE c.path = "
                                "'/B/b3.cbz'")),
             otherInfo);
}

void TestComicManagementCoordinator::saveCovers()
{
    // The covers' URLs name files below a root with "#", "%" and "?"; the copies keep the comic's
    // file name with ".jpg" after it.
    showFolder(QStringLiteral("/B"));
    select({ QStringLiteral("/B/b1.cbz"), QStringLiteral("/B/b3.cbz") });
    const QString out = m_dir.filePath(QStringLiteral("covers out #%1").arg(m_round));
    QVERIFY(QDir().mkpath(out));
    // One directory is queued for the two calls below, so the second call finds no answer and
    // counts as cancelled.
    m_askers.files.directoryAnswers << out;
    m_coordinator->saveSelectedCoversTo();

    QCOMPARE(m_askers.files.fileQuestions.size(), 1);
    QVERIFY(m_askers.files.fileQuestions.first().startsWith(QStringLiteral("Save covers|")));
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), (QStringList { "b1.cbz.jpg", "b3.cbz.jpg" }));
    for (const QString &name : { QStringLiteral("b1.cbz"), QStringLiteral("b3.cbz") }) {
        const QString hash = sql(QStringLiteral("SELECT ci.hash FROM comic c JOIN comic_info ci ON ci.id = "
                                                "c.comicInfoId WHERE c.path = '/B/%1'").arg(name));
        QFile original(comicCoverFilePath(m_root, hash));
        QFile copy(out + QLatin1Char('/') + name + QStringLiteral(".jpg"));
        QVERIFY(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
        // The saved cover must be a byte-for-byte copy of the library's own file, not a picture
        // encoded again.
        QCOMPARE(copy.readAll(), original.readAll());
    }

    // Cancelled: nothing more is copied.
    QVERIFY(QFile::remove(out + QStringLiteral("/b1.cbz.jpg")));
    // b1's copy was removed just before, so a cancelled call that copied all the same would bring
    // it back and fail the listing below.
    m_coordinator->saveSelectedCoversTo();
    QCOMPARE(m_askers.files.fileQuestions.size(), 2);
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList { "b3.cbz.jpg" });
}

// ---- Metadata and reading progress ---------------------------------------------------------

void TestComicManagementCoordinator::clearMetadataAndProgress()
{
    showFolder(QStringLiteral("/B"));
    // Applies to all comics in the library, so b2 and b3 serve as controls when only b1 is
    // cleared.
    sql(QStringLiteral("UPDATE comic_info SET title = 'Kept?', writer = 'Someone', read = 1, currentPage = 2, "
                       "hasBeenOpened = 1, lastTimeOpened = 1700000000"));
    m_comics->reload();
    select({ QStringLiteral("/B/b1.cbz") });
    m_coordinator->deleteMetadataFromSelectedComics();
    const QString metadata = QStringLiteral("SELECT group_concat(v, ' ') FROM (SELECT c.fileName || ':' || "
                                            "ifnull(ci.title, '-') || ':' || ifnull(ci.writer, '-') AS v FROM comic c "
                                            "JOIN comic_info ci ON ci.id = c.comicInfoId WHERE c.parentId = %1 ORDER "
                                            "BY c.fileName)")
                                 .arg(folderId(QStringLiteral("/B")));
    QCOMPARE(sql(metadata), QStringLiteral("b1.cbz:-:- b2.cbz:Kept?:Someone b3.cbz:Kept?:Someone"));
    QCOMPARE(m_askers.boxes, QStringList());

    QSignalSpy reload(m_coordinator, &ComicManagementCoordinator::rootContinueReadingReloadRequested);
    const ComicDB comic = m_comics->comicAt(m_comics->indexForComicId(comicId(QStringLiteral("/B/b2.cbz"))));
    // Makes sure the model really holds the changed state. With a stale comic that is still
    // unread, the next call would prove nothing.
    QVERIFY(comic.info.read);
    m_coordinator->setComicUnread(m_libraryId, comic);
    QCOMPARE(reload.count(), 1);
    // Read without separators as read 0, current page 1, opened 0, no time of opening, then the
    // title. The progress is reset while the metadata stays.
    QCOMPARE(sql(QStringLiteral("SELECT ci.read || ci.currentPage || ci.hasBeenOpened || ifnull(ci.lastTimeOpened, "
                                "'-') || ci.title FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId WHERE "
                                "c.path = '/B/b2.cbz'")),
             QStringLiteral("010-Kept?"));
}

// ---- Opening -------------------------------------------------------------------------------

void TestComicManagementCoordinator::openComics_data()
{
    QTest::addColumn<QString>("source"); // "folder", "reading list", "reader", "missing viewer", "read-only"
    QTest::addRow("from a folder") << QStringLiteral("folder");
    QTest::addRow("from a reading list") << QStringLiteral("reading list");
    QTest::addRow("in the user's reader") << QStringLiteral("reader");
    QTest::addRow("reader that does not start") << QStringLiteral("missing reader");
    QTest::addRow("viewer that does not start") << QStringLiteral("missing viewer");
    QTest::addRow("read-only library") << QStringLiteral("read-only");
}

// The programs the coordinator would start are replaced by a script that writes down its
// arguments, so a test can see the exact command line without a viewer being installed.
void TestComicManagementCoordinator::openComics()
{
    QFETCH(QString, source);

    const QString record = m_dir.filePath(QStringLiteral("record%1").arg(m_round));
    // The script gets the record's path through the environment, which started programs inherit,
    // so the arguments under test stay untouched.
    qputenv("RECORD_FILE", record.toLocal8Bit());
    // The name has spaces, "#", an apostrophe and characters outside ASCII, so a program path that
    // is split or wrongly encoded on its way would not start.
    const QString standIn = argumentRecorder(m_dir, QStringLiteral("stand in #%1 ' 漫画").arg(m_round));
    const qulonglong b2 = comicId(QStringLiteral("/B/b2.cbz"));
    qulonglong listId = 0;
    if (source == QLatin1String("reading list")) {
        m_lists->insertReadingList(QStringLiteral("Week"));
        listId = sql(QStringLiteral("SELECT id FROM reading_list WHERE name = 'Week'")).toULongLong();
        sql(QStringLiteral("INSERT INTO comic_reading_list (reading_list_id, comic_id, ordering) VALUES (%1, %2, 0)")
                .arg(listId)
                .arg(b2));
        m_comics->loadReadingList(listId, dataFolder());
    } else {
        showFolder(QStringLiteral("/B"));
    }
    // The comic to open comes from the view's current index and not from the selection, which
    // stays empty here.
    m_viewIndex = m_comics->indexForComicId(b2);
    QVERIFY(m_viewIndex.isValid());
    m_coordinator->setViewerProgram(source == QLatin1String("missing viewer") ? m_dir.filePath(QStringLiteral("none"))
                                                                              : standIn);
    // The program is quoted because its path has spaces. The placeholder is not quoted, and yet
    // the comic's path, which has spaces too, must arrive as a single argument between "--open"
    // and "-f".
    if (source == QLatin1String("reader"))
        m_settings->setValue(QStringLiteral("THIRD_PARTY_READER_COMMAND"),
                             QStringLiteral("\"%1\" --open {comic_file_path} -f").arg(standIn));
    if (source == QLatin1String("missing reader"))
        m_settings->setValue(QStringLiteral("THIRD_PARTY_READER_COMMAND"),
                             QStringLiteral("\"%1\" --open").arg(m_dir.filePath(QStringLiteral("no reader"))));
    // Assigned after the lists were set up, just before the command, so only the opening itself
    // meets a read-only library.
    m_writable = source != QLatin1String("read-only");

    m_coordinator->openCurrentComic();

    // In these three cases no program may run. A read-only library is refused silently, while a
    // program that does not start is reported with a text that depends on which program it was.
    if (source == QLatin1String("read-only") || source.startsWith(QLatin1String("missing"))) {
        QCOMPARE(m_askers.boxes,
                 source == QLatin1String("missing viewer")
                     ? QStringList { QStringLiteral("Zimbrel not found|Zimbrel not found. Zimbrel should be installed "
                                                    "in the same folder as ZimbrelLibrary.") }
                     : source == QLatin1String("missing reader")
                         ? QStringList { QStringLiteral("Error|Error opening comic with third party reader.") }
                         : QStringList());
        QVERIFY(!QFileInfo::exists(record));
        return;
    }
    // The script renames its record into place when it is complete, so the file's existence is
    // enough to know that all arguments can be read.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 30000);
    QCOMPARE(m_askers.boxes, QStringList());
    if (source == QLatin1String("reader")) {
        QCOMPARE(recordedArguments(record),
                 (QStringList { QStringLiteral("--open"), m_root + QStringLiteral("/B/b2.cbz"), QStringLiteral("-f") }));
        return;
    }
    // Four arguments always arrive. Without a reading list the last one is empty rather than left
    // out, and the recorder keeps it because each argument ends with its own NUL.
    QCOMPARE(recordedArguments(record),
             (QStringList { m_root, QStringLiteral("--comicId=%1").arg(b2),
                            QStringLiteral("--libraryId=%1").arg(m_libraryId),
                            listId ? QStringLiteral("--readingListId=%1").arg(listId) : QString() }));
}

void TestComicManagementCoordinator::containingFolder()
{
    QStringList shown;
    // Replaces the call that would open a real file manager with one that notes the file.
    m_coordinator->showFileInFileManager = [&](const QString &file) { shown << file; };
    showFolder(QStringLiteral("/B"));
    // No comic is current yet, so nothing may be shown. After the index is set, the full path of
    // the comic is passed, not just that of its folder.
    m_coordinator->openContainingFolderOfCurrentComic();
    QCOMPARE(shown, QStringList());
    m_viewIndex = m_comics->indexForComicId(comicId(QStringLiteral("/B/b2.cbz")));
    m_coordinator->openContainingFolderOfCurrentComic();
    QCOMPARE(shown, QStringList { m_root + QStringLiteral("/B/b2.cbz") });
}

// Needs a properties dialog and a scraper, so it builds its own coordinator next to the one from
// init(). Both dialogs report through the same three signals, so the counts below add up over the
// whole test.
void TestComicManagementCoordinator::editorAndScraper()
{
    PropertiesDialog properties(m_window.get());
    ComicVineDialog *scraper = nullptr;
    CvTest::MemoryKeyStore store;
    scraper = new ComicVineDialog(m_window.get(), &store);
    auto *coordinator = new ComicManagementCoordinator(
        m_window.get(), m_settings.get(), m_comics.get(), m_folders.get(), m_proxy.get(), &properties, scraper,
        [this] { return m_selection; }, [this] { return m_listIndex; }, [this] { return m_folderIndex; },
        [this] { return m_viewIndex; }, [this] { return m_writable; }, [this] { return m_libraryId; },
        [this] { return m_root; });
    coordinator->setApiKeyStore(&store);
    int keyQuestions = 0;
    bool enterKey = false;
    // Stands in for the key dialog. It has to call closed() on both paths, because the coordinator
    // goes on from there: it reads the store again and opens the scraper only if a key is found.
    coordinator->askApiKey = [&](QWidget *, ApiKeyStore &asked, std::function<void()> closed) {
        ++keyQuestions;
        QCOMPARE(&asked, static_cast<ApiKeyStore *>(&store));
        if (!enterKey) {
            closed();
            return;
        }
        // The store reports later, so closed is copied into the callback. Calling it before the
        // key is written would let the coordinator read an empty store.
        asked.writeKey(CvTest::testKey, coordinator, [closed](bool written, const QString &) {
            QVERIFY(written);
            closed();
        });
    };
    QSignalSpy started(coordinator, &ComicManagementCoordinator::currentSourceRefreshStarted);
    QSignalSpy accepted(coordinator, &ComicManagementCoordinator::currentSourceRefreshAccepted);
    QSignalSpy cancelled(coordinator, &ComicManagementCoordinator::currentSourceRefreshCancelled);

    // The editor: one comic is edited among all the comics shown, several together.
    showFolder(QStringLiteral("/B"));
    select({ QStringLiteral("/B/b2.cbz") });
    coordinator->showProperties();
    QVERIFY(properties.isVisible());
    QCOMPARE(properties.databasePath, dataFolder());
    QCOMPARE(properties.basePath, m_root);
    QCOMPARE(started.count(), 1);
    // Each showProperties() announces the start of a refresh, and the way the dialog ends decides
    // whether it is accepted or cancelled. The window relies on getting one of the two for each
    // start.
    properties.reject();
    QCOMPARE(cancelled.count(), 1);
    select({ QStringLiteral("/B/b1.cbz"), QStringLiteral("/B/b3.cbz") });
    coordinator->showProperties();
    QVERIFY(properties.isVisible());
    QCOMPARE(started.count(), 2);
    properties.accept();
    QCOMPARE(accepted.count(), 1);

    // The scraper without a key: the key is asked first; without one, nothing more happens.
    // The store answers later, so every step is waited for.
    coordinator->showComicVineScraper();
    QTRY_COMPARE(keyQuestions, 1);
    // Two reads belong to one attempt: one before the question and one after it was closed.
    QTRY_COMPARE(store.reads, 2);
    // Delivers whatever is still queued, so a scraper that opened late would be visible at the
    // next check.
    QCoreApplication::processEvents();
    QVERIFY(!scraper->isVisible());
    QCOMPARE(started.count(), 2);
    enterKey = true;
    coordinator->showComicVineScraper();
    // The second attempt finds no key either, asks again, and this time the key is written, so the
    // scraper opens from the second read.
    QTRY_VERIFY(scraper->isVisible());
    QCOMPARE(keyQuestions, 2);
    QCOMPARE(started.count(), 3);
    // With a key stored it is not asked again; the scraper's end reaches the window afterwards.
    scraper->reject();
    QCOMPARE(cancelled.count(), 2);
    coordinator->showComicVineScraper();
    QTRY_COMPARE(started.count(), 4);
    QCOMPARE(keyQuestions, 2);
    scraper->accept();
    // Unlike the cancel above, the accept is not passed on at once: the count is still 1 here, and
    // the signal arrives only once the event loop runs.
    QCOMPARE(accepted.count(), 1);
    QVERIFY(accepted.wait(30000));
    QCOMPARE(accepted.count(), 2);
    QCOMPARE(m_askers.boxes, QStringList());
}

// Given a factory instead of a dialog, the scraper's dialog is made once, only when the scraper
// really opens (not while the key is missing), and then reused with the same wiring.
// "Download tags" from a context menu that deletes itself when it hides, while the keyring asks
// for its password: the choice returns without waiting, the menu goes, and the scraper opens
// from the store's answer.
void TestComicManagementCoordinator::scraperFromAMenuWhileTheStoreAsks()
{
    CvTest::MemoryKeyStore store;
    store.hasKey = true;
    store.key = CvTest::testKey;
    // While this is set the store keeps requests in its held list until answerHeld() is called,
    // which gives the test control over when the answer comes.
    store.hold = true;
    auto *scraper = new ComicVineDialog(m_window.get(), &store);
    auto *coordinator = new ComicManagementCoordinator(
        m_window.get(), m_settings.get(), m_comics.get(), m_folders.get(), m_proxy.get(), nullptr, scraper,
        [this] { return m_selection; }, [this] { return m_listIndex; }, [this] { return m_folderIndex; },
        [this] { return m_viewIndex; }, [this] { return m_writable; }, [this] { return m_libraryId; },
        [this] { return m_root; });
    coordinator->setApiKeyStore(&store);
    showFolder(QStringLiteral("/B"));
    select({ QStringLiteral("/B/b2.cbz") });

    // Guarded so that the test can see the menu being deleted. Nothing may use it after it has
    // hidden.
    QPointer<QMenu> menu = new QMenu(m_window.get());
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    QAction *download = menu->addAction(QStringLiteral("Download tags from Comic Vine"));
    connect(download, &QAction::triggered, coordinator, &ComicManagementCoordinator::showComicVineScraper);
    // popup() returns at once, unlike exec(), so the test can go on and press the key itself.
    menu->popup(m_window->mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(menu->isVisible());
    // Return triggers the active action, so the action has to be made active first.
    menu->setActiveAction(download);
    QTest::keyClick(menu, Qt::Key_Return);
    // Back from the menu: the store was asked and has not answered yet.
    QCOMPARE(store.held.size(), 1);
    QVERIFY(!scraper->isVisible());
    // The deletion is deferred until the event loop runs, so this both allows it and proves that
    // the menu is gone before the store answers.
    QTRY_VERIFY(menu.isNull());

    store.answerHeld();
    QTRY_VERIFY(scraper->isVisible());
    // The selection made before the menu was opened is still the one the scraper works on.
    QCOMPARE(scraper->titleHeader()->subTitle(), QStringLiteral("b2.cbz"));
    // The scraper takes its connection from the store in the same way.
    QTRY_COMPARE(store.held.size(), 1);
    store.answerHeld();
    // The scraper's own request is answered too before it is closed, so no request is left
    // waiting.
    QTRY_COMPARE(store.held.size(), 0);
    scraper->reject();
}

// Goes through three attempts: without a key, with a key that is entered, and with a key already
// stored. The factory may be called only during the second.
void TestComicManagementCoordinator::scraperDialogMadeWhenFirstOpened()
{
    CvTest::MemoryKeyStore store;
    auto *coordinator = new ComicManagementCoordinator(
        m_window.get(), m_settings.get(), m_comics.get(), m_folders.get(), m_proxy.get(), nullptr, nullptr,
        [this] { return m_selection; }, [this] { return m_listIndex; }, [this] { return m_folderIndex; },
        [this] { return m_viewIndex; }, [this] { return m_writable; }, [this] { return m_libraryId; },
        [this] { return m_root; });
    coordinator->setApiKeyStore(&store);
    bool enterKey = false;
    int keyQuestions = 0;
    coordinator->askApiKey = [&](QWidget *, ApiKeyStore &asked, std::function<void()> closed) {
        ++keyQuestions;
        if (!enterKey) {
            closed();
            return;
        }
        asked.writeKey(CvTest::testKey, coordinator, [closed](bool written, const QString &) {
            QVERIFY(written);
            closed();
        });
    };
    QPointer<ComicVineDialog> scraper;
    int made = 0;
    // Counts its calls and keeps a guarded pointer, so the test can follow a dialog that the
    // coordinator asked for itself.
    coordinator->setComicVineDialogFactory([&] {
        ++made;
        scraper = new ComicVineDialog(m_window.get(), &store);
        return scraper.data();
    });
    QSignalSpy started(coordinator, &ComicManagementCoordinator::currentSourceRefreshStarted);
    QSignalSpy accepted(coordinator, &ComicManagementCoordinator::currentSourceRefreshAccepted);
    QSignalSpy cancelled(coordinator, &ComicManagementCoordinator::currentSourceRefreshCancelled);

    showFolder(QStringLiteral("/B"));
    select({ QStringLiteral("/B/b2.cbz") });
    coordinator->showComicVineScraper();
    QTRY_COMPARE(keyQuestions, 1);
    QTRY_COMPARE(store.reads, 2);
    QCoreApplication::processEvents();
    // Neither a dialog nor a refresh may come from an attempt that ended without a key.
    QCOMPARE(made, 0);
    QCOMPARE(started.count(), 0);

    enterKey = true;
    coordinator->showComicVineScraper();
    QTRY_COMPARE(made, 1);
    QVERIFY(scraper && scraper->isVisible());
    QCOMPARE(started.count(), 1);
    scraper->reject();
    QCOMPARE(cancelled.count(), 1);

    coordinator->showComicVineScraper();
    QTRY_COMPARE(started.count(), 2);
    // The same dialog is shown again. The signal counts below stay at one accept and one cancel,
    // which would not hold if its signals were connected a second time on reuse.
    QCOMPARE(made, 1);
    QVERIFY(scraper->isVisible());
    scraper->accept();
    QVERIFY(accepted.wait(30000));
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(m_askers.boxes, QStringList());
}

// Supplies main() with the application object that the widgets need. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestComicManagementCoordinator)
#include "tst_comicmanagementcoordinator.moc"
