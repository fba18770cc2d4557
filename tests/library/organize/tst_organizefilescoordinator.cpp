/*
 * Drives OrganizeFilesCoordinator against small real libraries on disk, with its message boxes and
 * its dialog replaced by callbacks that record what was asked and give a prepared answer.
 * initTestCase() scans one template library; init() copies and registers it afresh before each
 * test, so tests may move files and change rows freely. A test sets m_choice or m_onDialog, gets a
 * coordinator from coordinator(), starts an action and then compares the recorded messages, the
 * files and the database. The tests of interrupted runs first move files with a bare MoveWorker,
 * leaving the database behind, and then let the coordinator find that run.
 */
#include "journalwriter.h"
#include "librarymaintenancelock.h"
#include "moveworker.h"
#include "organizefilescoordinator.h"
#include "organizefilesdialog.h"
#include "organizefixtures.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace OrganizeFiles;
using namespace OrganizeFixtures;

namespace {

// With ZIMBREL_BIN_DIR unset this is a path directly under the file system root, so callers check
// that the file exists before starting it.
QString helperPath()
{
    return qEnvironmentVariable("ZIMBREL_BIN_DIR") + QStringLiteral("/dbmaintenancehelper");
}

// Loads the comics by looking up each path, relative to the library root, in the id table. The
// result keeps the order of paths, which makes the first entry predictable for callers.
QList<ComicDB> comicsAt(const QString &root, const QStringList &paths)
{
    const auto ids = TestSupport::comicIds(libraryDatabaseFilePath(root));
    QList<ComicDB> comics;
    QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(root));
    for (const QString &path : paths)
        comics.append(DBHelper::loadComic(ids.value(path), db));
    DataBaseManagement::removeConnection(db);
    return comics;
}

}

class tst_OrganizeFilesCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void collectsFolderComicsDepthFirst();
    void folderWithoutComics();
    void busyLibraryOpensNoDialog();
    void baseFolders_data();
    void baseFolders();
    void closingWithoutRunReportsNoChange();
    void runThroughTheDialog();
    void interruptedRunIsOffered_data();
    void interruptedRunIsOffered();
    void interruptedRunOfferedInTheRealBox();

private:
    QString root() const { return m_dir->path() + "/lib"; }
    // Replaced by init(); dropping the old pointer deletes the previous test's folder with
    // everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Holds the scanned library that init() copies. Tests must not write here, as a change would
    // reach every later test.
    QTemporaryDir m_template;
    int m_libraryId = -1;
    // Messages are kept as "title: text", in the order they were shown.
    QStringList m_information;
    QStringList m_warnings;
    int m_dialogs = 0;
    QStringList m_offers; // "title|text|button|button"
    // Index into the offered buttons that the fake box returns: 0 for the first, 1 for the second,
    // -1 for a box closed without a button.
    int m_choice = -1;
    // Runs in place of showing the dialog, and its return value is what the coordinator takes as
    // the dialog's result.
    std::function<int(OrganizeFilesDialog *)> m_onDialog;
    std::unique_ptr<OrganizeFilesCoordinator> coordinator(QList<ComicDB> selected = {},
                                                          OrganizeFilesCoordinator::FolderRef current = {});
    OrganizeFilesCoordinator::FolderRef folder(const QString &path);
    // A run whose files moved while the library database never followed, as after a kill.
    bool runWithoutDatabaseUpdate();
};

void tst_OrganizeFilesCoordinator::initTestCase()
{
    // Scanned once; every test works on a copy.
    const QString root = m_template.path() + "/lib";
    QVERIFY(makeLibrary(root, {
                                    { "/A/x.cbz", { "X", "1", "", "" } },
                                    { "/A/D/w.cbz", { "W", "1", "", "" } },
                                    { "/A/B/y.cbz", { "Y", "1", "", "" } },
                                    { "/A/B/C/z.cbz", { "Z", "1", "", "" } },
                                    { "/loose.cbz", { "L", "1", "", "" } },
                                }));
    // Made after the scan, so the scan has not seen this folder and its row has to be inserted by
    // hand below.
    QVERIFY(QDir().mkpath(root + "/Empty/Sub"));
    // changes() reports the rows of the preceding INSERT, so "1" proves that the row went in.
    QCOMPARE(sql(root, "INSERT INTO folder (parentId, name, path) VALUES (1, 'Empty', '/Empty'); SELECT changes();"), QString("1"));
}

void tst_OrganizeFilesCoordinator::init()
{
    // The new folder is created before the old one is deleted, so the two cannot share a name.
    // That name also serves as the library's name below.
    m_dir = std::make_unique<QTemporaryDir>();
    m_information.clear();
    m_warnings.clear();
    m_dialogs = 0;
    m_offers.clear();
    m_choice = -1;
    // By default the dialog is closed at once without a run; tests that need more replace this
    // after init().
    m_onDialog = [](OrganizeFilesDialog *) { return int(QDialog::Rejected); };
    QVERIFY(copyLibrary(m_template.path() + "/lib", root()));
    m_libraryId = LibraryFixtures::registerLibrary(QFileInfo(m_dir->path()).fileName(), root());
}

// Builds a coordinator on this test's library with fixed answers for the selection and the current
// folder. The callbacks write to this object's members, so the coordinator must not outlive it,
// and init() has to run first to set the library id and root.
std::unique_ptr<OrganizeFilesCoordinator> tst_OrganizeFilesCoordinator::coordinator(QList<ComicDB> selected,
                                                                                   OrganizeFilesCoordinator::FolderRef current)
{
    OrganizeFilesCoordinator::Askers askers;
    askers.information = [this](QWidget *, const QString &title, const QString &text) { m_information << title + ": " + text; };
    askers.warning = [this](QWidget *, const QString &title, const QString &text) { m_warnings << title + ": " + text; };
    askers.choice = [this](QWidget *, const QString &title, const QString &text, const QStringList &buttons) {
        // Flattened to one string that interruptedRunIsOffered() splits again: two buttons give
        // four parts, provided neither title nor text contains a '|'.
        m_offers << QStringList { title, text, buttons.join('|') }.join('|');
        return m_choice;
    };
    askers.runDialog = [this](OrganizeFilesDialog *dialog) {
        ++m_dialogs;
        return m_onDialog(dialog);
    };
    // Copied into the callback below, so the coordinator stays with the library it was built for.
    const int id = m_libraryId;
    const QString path = root();
    return std::make_unique<OrganizeFilesCoordinator>(
        nullptr, nullptr, [selected] { return selected; }, [current] { return current; },
        [id, path] { return OrganizeFilesCoordinator::LibraryContext { id, path }; }, askers);
}

// Reads the id from the current copy of the library, so a folder created by a run can be looked up
// only once the database has followed.
OrganizeFilesCoordinator::FolderRef tst_OrganizeFilesCoordinator::folder(const QString &path)
{
    return { sql(root(), QStringLiteral("SELECT id FROM folder WHERE path = '%1'").arg(path)).toULongLong(), path };
}

void tst_OrganizeFilesCoordinator::collectsFolderComicsDepthFirst()
{
    QStringList paths;
    for (const ComicDB &comic : OrganizeFilesCoordinator::collectFolderComics(m_libraryId, folder("/A").id))
        paths << comic.path;
    // A folder's own comics come first, then each subfolder with all that is below it: C is
    // finished before D. The template lists D before B, so the order of that list would not pass.
    QCOMPARE(paths, QStringList({ "/A/x.cbz", "/A/B/y.cbz", "/A/B/C/z.cbz", "/A/D/w.cbz" }));
    const QList<ComicEntry> entries = OrganizeFilesCoordinator::buildComicEntries(comicsAt(root(), { "/A/B/y.cbz" }), root());
    // Comics carry paths relative to the library, while entries carry absolute ones.
    QCOMPARE(entries.first().path, root() + "/A/B/y.cbz");
    QCOMPARE(entries.first().series, QString("Y"));
}

void tst_OrganizeFilesCoordinator::folderWithoutComics()
{
    auto c = coordinator();
    c->organizeFolder(folder("/Empty"));
    c->renameFolder(folder("/Empty"));
    // One message for each of the two calls, both with the organize title, even for the rename.
    QCOMPARE(m_information, QStringList(2, "Organize files: This folder does not contain any comics."));
    QCOMPARE(m_dialogs, 0);
    // Nothing happens for no folder or no selection.
    c->organizeFolder({});
    // coordinator() without arguments supplies an empty folder and an empty selection, so these
    // two calls have nothing to work on.
    c->organizeCurrentFolder();
    c->organizeSelectedComics();
    QCOMPARE(m_information.size(), 2);
    QCOMPARE(m_dialogs, 0);
}

void tst_OrganizeFilesCoordinator::busyLibraryOpensNoDialog()
{
    if (!QFile::exists(helperPath()))
        QSKIP("the lock helper is not built");
    // The lock is held by a separate process, so that the warning can name a PID other than this
    // one.
    QProcess holder;
    holder.start(helperPath(), { "lock", root(), "both" });
    QVERIFY(holder.waitForStarted(10000));
    // Waits for a complete line, since a single read may bring only part of it. Going on before
    // "locked" arrives would race with the helper taking the lock.
    while (!holder.canReadLine())
        QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    auto c = coordinator();
    c->organizeFolder(folder("/A"));
    QCOMPARE(m_dialogs, 0);
    QCOMPARE(m_warnings.size(), 1);
    const QString lockFile = libraryDataFolderPath(root()) + "/maintenance.lock";
    QVERIFY2(m_warnings.first().startsWith("Organize files: This library is busy: Another maintenance operation is using this library ("
                 + lockFile + "): "),
        qPrintable(m_warnings.first()));
    QVERIFY2(m_warnings.first().contains(QString("(PID %1)").arg(holder.processId())), qPrintable(m_warnings.first()));
    // End of input tells the helper to quit; once it has exited, the lock is free again.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(30000));

    // The same coordinator works again after a refusal: the earlier attempt left nothing behind
    // that blocks it.
    c->organizeFolder(folder("/A"));
    QCOMPARE(m_dialogs, 1);
}

void tst_OrganizeFilesCoordinator::baseFolders_data()
{
    // Split at the space, so the paths must not contain any. "selection" alone yields one word and
    // leaves the current folder unset.
    QTest::addColumn<QString>("start"); // "folder <path>", "selection <current folder or nothing>"
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("baseFolder"); // relative to the root, "-" for none
    QTest::addColumn<int>("comics");
    // Two comics: y.cbz in B and z.cbz in C below it. For /A the count is four, while the
    // selection rows always pass the same two comics, wherever they lie.
    QTest::addRow("organize a folder") << "folder /A/B" << 1 << "/A/B" << 2;
    QTest::addRow("rename a folder") << "folder /A" << 0 << "/A" << 4;
    QTest::addRow("selection in a folder") << "selection /A" << 1 << "/A" << 2;
    QTest::addRow("selection at the root") << "selection" << 1 << "-" << 2;
    QTest::addRow("selection in the root folder") << "selection /" << 0 << "-" << 2;
}

void tst_OrganizeFilesCoordinator::baseFolders()
{
    QFETCH(QString, start);
    QFETCH(int, mode);
    QFETCH(QString, baseFolder);
    QFETCH(int, comics);
    DialogContext seen;
    bool lockedMeanwhile = false;
    // Captures locals by reference, yet stays in m_onDialog after the test returns; init()
    // replaces it before the next test can call it.
    m_onDialog = [&](OrganizeFilesDialog *dialog) {
        seen = dialog->context();
        // A second lock object on the same library must be refused while the dialog is open, which
        // shows that the coordinator holds the lock for the dialog's whole life.
        LibraryMaintenanceLock other(root());
        lockedMeanwhile = !other.tryLock(false);
        return int(QDialog::Rejected);
    };
    const QStringList words = start.split(' ');
    const auto selected = comicsAt(root(), { "/A/x.cbz", "/loose.cbz" });
    OrganizeFilesCoordinator::FolderRef current;
    // The root folder is given directly with id 1, the same id that initTestCase() uses as the
    // parent of /Empty.
    if (words.size() > 1)
        current = words.at(1) == "/" ? OrganizeFilesCoordinator::FolderRef { 1, "/" } : folder(words.at(1));
    auto c = coordinator(selected, current);
    if (words.first() == "folder")
        mode == 1 ? c->organizeCurrentFolder() : c->renameCurrentFolder();
    else
        mode == 1 ? c->organizeSelectedComics() : c->renameSelectedComics();
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(int(seen.mode), mode);
    QCOMPARE(seen.libraryPath, root());
    QCOMPARE(seen.baseFolder, baseFolder == "-" ? QString() : root() + baseFolder);
    QCOMPARE(seen.comics.size(), comics);
    QVERIFY(lockedMeanwhile);
    // Closing the dialog must release the lock, or the library would stay busy for every later
    // operation.
    LibraryMaintenanceLock after(root());
    QVERIFY(after.tryLock(false));
}

void tst_OrganizeFilesCoordinator::closingWithoutRunReportsNoChange()
{
    auto c = coordinator();
    QSignalSpy changed(c.get(), &OrganizeFilesCoordinator::libraryContentChanged);
    c->organizeFolder(folder("/A"));
    // Shows that the dialog really opened, so the missing signal below is not due to a call that
    // ended early.
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(changed.size(), 0);
}

void tst_OrganizeFilesCoordinator::runThroughTheDialog()
{
    m_onDialog = [](OrganizeFilesDialog *dialog) {
        auto *run = dialog->findChild<QPushButton *>("runButton");
        auto *pages = dialog->findChild<QStackedWidget *>("organizePages");
        // The QTRY macros leave the enclosing function with a plain return, which does not compile
        // in a lambda that returns int. The inner lambda returns nothing and so gives them a place
        // to return from.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), 60000); }();
        run->click();
        [&] { QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), int(OrganizeFilesDialog::ResultsPage), 60000); }();
        // The dialog is not executed here, so its result is set by accept() and then handed back
        // as an execution would.
        dialog->accept();
        return dialog->result();
    };
    auto c = coordinator();
    QSignalSpy changed(c.get(), &OrganizeFilesCoordinator::libraryContentChanged);
    c->organizeFolder(folder("/A"));
    QCOMPARE(changed.size(), 1);
    // The library root is the default base: the comics of /A go below the root.
    QCOMPARE(filesOnDisk(root()), QStringList({ "/Unknown Publisher/W/W #001.cbz", "/Unknown Publisher/X/X #001.cbz",
                                      "/Unknown Publisher/Y/Y #001.cbz", "/Unknown Publisher/Z/Z #001.cbz", "/loose.cbz" }));
    QString why;
    QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
    // The emptied folders must lose their rows too, /A as well as everything below it.
    QCOMPARE(sql(root(), "SELECT count(*) FROM folder WHERE path LIKE '/A%'"), QString("0"));
}

// With no databaseUpdater set, the worker moves the files and the rows keep their old paths. One
// move goes into a new folder and the other renames in place, so recovery has to handle a changed
// parent and an unchanged one.
bool tst_OrganizeFilesCoordinator::runWithoutDatabaseUpdate()
{
    const auto ids = TestSupport::comicIds(libraryDatabaseFilePath(root()));
    MoveWorker worker;
    worker.libraryPath = root();
    worker.basePath = root();
    worker.moves = { { ids.value("/A/x.cbz"), root() + "/A/x.cbz", root() + "/New/x.cbz" },
        { ids.value("/A/B/y.cbz"), root() + "/A/B/y.cbz", root() + "/A/B/Y2.cbz" } };
    worker.process();
    // Both moves must have succeeded, or the tests would recover a different run from the one they
    // describe.
    return worker.failures.isEmpty() && worker.doneMoves.size() == 2 && QFile::exists(root() + "/New/x.cbz");
}

void tst_OrganizeFilesCoordinator::interruptedRunIsOffered_data()
{
    // The numbers follow the order in which the buttons are offered: finish first, undo second.
    QTest::addColumn<int>("choice"); // the button chosen; -1 the box closed otherwise
    QTest::addRow("finish") << 0;
    QTest::addRow("undo") << 1;
    QTest::addRow("closed") << -1;
}

void tst_OrganizeFilesCoordinator::interruptedRunIsOffered()
{
    QFETCH(int, choice);
    const QString rowsBefore = sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id");
    const QStringList filesBefore = filesOnDisk(root());
    QVERIFY(runWithoutDatabaseUpdate());
    // Finishing must keep exactly these places, as only the database is behind; undoing must
    // return to filesBefore instead.
    const QStringList filesMoved = filesOnDisk(root());
    m_choice = choice;
    auto c = coordinator();
    const bool usable = c->recoverInterruptedRun(root());
    QCOMPARE(m_offers.size(), 1);
    const QStringList offer = m_offers.first().split('|');
    QCOMPARE(offer.size(), 4);
    QCOMPARE(offer.at(0), QString("Organize files"));
    QVERIFY2(offer.at(1).contains("It moved or was about to move 2 file(s)."), qPrintable(offer.at(1)));
    QVERIFY2(offer.at(1).contains(" in " + QDir::toNativeSeparators(root()) + " stopped"), qPrintable(offer.at(1)));
    QCOMPARE(offer.mid(2), QStringList({ "Finish the run", "Undo the run" }));
    QString why;
    if (choice == 0) {
        QVERIFY(usable);
        QCOMPARE(filesOnDisk(root()), filesMoved);
        // Joining the folder through parentId checks that each row hangs on the right folder, and
        // not just that its path text was changed.
        QCOMPARE(sql(root(), "SELECT c.path || ' ' || f.path FROM comic c JOIN folder f ON f.id = c.parentId "
                             "WHERE c.fileName IN ('x.cbz', 'Y2.cbz') ORDER BY c.path"),
            QString("/A/B/Y2.cbz /A/B\n/New/x.cbz /New"));
        QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
    } else if (choice == 1) {
        QVERIFY(usable);
        QCOMPARE(filesOnDisk(root()), filesBefore);
        QCOMPARE(sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id"), rowsBefore);
        QVERIFY2(filesMatchDatabase(root(), &why), qPrintable(why));
    } else {
        // Neither: the library stays as it is, and nothing else of this tool writes to it.
        QVERIFY(!usable);
        // Starting an action asks about the run again. The answer is still -1, so the second offer
        // is recorded and no dialog opens.
        c->organizeFolder(folder("/A"));
        QCOMPARE(m_dialogs, 0);
        QCOMPARE(m_offers.size(), 2);
        QCOMPARE(filesOnDisk(root()), filesMoved);
        QCOMPARE(sql(root(), "SELECT id, path, parentId FROM comic ORDER BY id"), rowsBefore);
        return;
    }
    // Settled: the next opening and the next run ask nothing.
    QVERIFY(c->recoverInterruptedRun(root()));
    // After finishing, /New has a row and holds x.cbz; after undoing it is gone, so /A is used.
    // Either way the dialog opens without a second offer.
    c->organizeFolder(choice == 0 ? folder("/New") : folder("/A"));
    QCOMPARE(m_offers.size(), 1);
    QCOMPARE(m_dialogs, 1);
    QVERIFY(m_warnings.isEmpty());
}

void tst_OrganizeFilesCoordinator::interruptedRunOfferedInTheRealBox()
{
    QVERIFY(runWithoutDatabaseUpdate());
    const int id = m_libraryId;
    const QString path = root();
    OrganizeFilesCoordinator::Askers askers;
    // The choice callback stays unset, so the coordinator shows its own box. Warnings are still
    // captured, so an unexpected one fails the last check instead of waiting for a click.
    askers.warning = [this](QWidget *, const QString &title, const QString &text) { m_warnings << title + ": " + text; };
    OrganizeFilesCoordinator c(nullptr, nullptr, {}, {}, [id, path] { return OrganizeFilesCoordinator::LibraryContext { id, path }; },
        askers);
    QStringList buttons;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool clicked = false;
    // A std::function, so that it can pass itself to the timer and look again every 10 ms until
    // the box is up. It refers to locals, which stay alive because the recovery call below returns
    // only after the box is answered.
    std::function<void()> answer = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, answer);
            return;
        }
        text = box->text();
        format = box->textFormat();
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        // A second pass, so that the texts of all buttons are recorded before the click closes the
        // box.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == "Undo the run") {
                clicked = true;
                button->click();
            }
    };
    // Must be scheduled before the call below, which blocks in the box's own event loop; the timer
    // fires inside that loop.
    QTimer::singleShot(0, answer);
    QVERIFY(c.recoverInterruptedRun(root()));
    QVERIFY(clicked);
    QCOMPARE(buttons, QStringList({ "Finish the run", "Undo the run" }));
    // The text contains a library path, which plain text shows literally even if it has characters
    // that look like markup.
    QCOMPARE(format, Qt::PlainText);
    QVERIFY2(text.contains("2 file(s)"), qPrintable(text));
    // The click has really undone the run: x.cbz is back, and the folder that the move created is
    // gone.
    QVERIFY(QFile::exists(root() + "/A/x.cbz"));
    QVERIFY(!QFile::exists(root() + "/New"));
    QVERIFY(m_warnings.isEmpty());
}

ZIMBREL_LIBRARY_WIDGET_TEST_MAIN(tst_OrganizeFilesCoordinator)
#include "tst_organizefilescoordinator.moc"
