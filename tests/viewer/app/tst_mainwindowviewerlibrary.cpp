// The main window as a library's viewer, between two real processes: this test holds the
// window, the real console library program serves a library scanned from cbz files made
// here, over the real local socket. What the window reports is read back with sqlite3.
#include "comicfixtures.h"
#include "libraryprogram.h"
#include "configuration.h"
#include "mainwindowfixtures.h"
#include "mainwindowviewer.h"
#include "optionsdialog.h"
#include "panels/panelfixtures.h"
#include "testsupport.h"
#include "viewer.h"
#include "zimbrellocalclient.h"
#include "zimbrelspinsliderwidget.h"

#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ComicFixtures;
using namespace MainWindowFixtures;
using Zimbrel::MainWindowViewer;
using Zimbrel::OpenComicSource;

namespace {

using TestSupport::sqlite;

} // namespace

// Holds one library for the whole run and one window per test. initTestCase() makes the files and
// the database, a test starts the library program, opens a comic by its id, moves about, and then
// polls the database for what the window sent. The database is not reset between tests, so reading
// positions carry over, and a test moves to a page of its own before it checks one.
class TestMainWindowViewerLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Has to stay first. QtTest runs the slots in the order they are declared, and the later tests
    // start the library program, which is stopped in cleanupTestCase() and not between tests.
    void connectionError();
    void openFromFolder();
    void readToTheEndMarksTheNext();
    void nextAndBackKeepsThePage();
    void readingListOrder();
    void closeSendsTheState();
    void typeSetsTheModes_data();
    void typeSetsTheModes();
    void openingSomethingElseSendsFirst_data();
    void openingSomethingElseSendsFirst();

private:
    bool startLibrary();
    void stopLibrary();
    void openWindow();
    // Runs open and waits for the current window to load a comic. It dereferences m_window, so
    // openWindow() must come first.
    bool waitLoaded(const std::function<void()> &open) { return MainWindowFixtures::waitLoaded(*m_window, open); }
    bool openLibraryComic(const QString &path, OpenComicSource source = {OpenComicSource::Folder, 33});
    QString state(const QString &path, const QString &columns);
    bool waitForState(const QString &path, const QString &columns, const QString &expected, QString *last);
    QList<qulonglong> siblingIds() const;
    QAction *action(const char *identifier) const;

    std::unique_ptr<ViewerThemes> m_themes;
    QTemporaryDir m_dir;
    // Top folder of the library; its database lies in a hidden folder below it.
    QString m_root;
    QString m_database;
    QString m_plainComic;
    QString m_imageFolder;
    // Comic ids by path, where the path starts with a slash below m_root, such as
    // "/Other/Annual.cbz". value() gives 0 for an unknown path.
    QHash<QString, qulonglong> m_ids;
    qulonglong m_listId = 0;
    TestSupport::LibraryProgram m_library;
    std::unique_ptr<MainWindowViewer> m_window;
    // Messages the window wanted to show, each as icon number, title and text.
    QList<QStringList> m_told;
};

// Makes the comics, lets the library program scan them into a database, then reads the ids back.
// The order matters: ids exist only after the scan, and the reading list is built from ids.
void TestMainWindowViewerLibrary::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Zimbrel"));
    QVERIFY2(TestSupport::haveProgram(QStringLiteral("zip")) && TestSupport::haveProgram(QStringLiteral("sqlite3")),
             "zip and sqlite3 are needed");
    m_themes = std::make_unique<ViewerThemes>();
    QVERIFY(m_dir.isValid());
    m_root = m_dir.filePath(QStringLiteral("window library"));
    // Issue 10 next to Issue 2 tells number order from plain text order; openFromFolder() depends
    // on it.
    const QStringList files = {QStringLiteral("/Series/Issue 1.cbz"), QStringLiteral("/Series/Issue 2.cbz"),
                               QStringLiteral("/Series/Issue 10.cbz"), QStringLiteral("/Other/Annual.cbz")};
    QString error;
    // Pages of their own: the library keeps one information row per content.
    for (int i = 0; i < files.size(); ++i) {
        // The picture number is i * 10 + page: 1 to 5 for the first file, 11 to 15 for the second,
        // up to 31 to 35 for the fourth. With five pages each the ranges do not meet, so no two
        // comics have the same content.
        QList<Entry> pages;
        for (int page = 1; page <= 5; ++page)
            pages.append({QStringLiteral("page_%1.jpg").arg(page), pageImage(i * 10 + page)});
        QVERIFY2(makeArchive(m_root + files.at(i), Packer::ZipStored, pages, &error), qPrintable(error));
    }
    // This comic and the image folder below lie outside m_root, so the library does not know them.
    // They serve as the something else that gets opened after a library comic.
    m_plainComic = m_dir.filePath(QStringLiteral("elsewhere/Plain.cbz"));
    QVERIFY(makeArchive(m_plainComic, Packer::ZipStored, numberedPages(2), &error));
    m_imageFolder = m_dir.filePath(QStringLiteral("elsewhere/Loose pages"));
    QVERIFY(writeFiles(m_imageFolder, numberedPages(2), &error));

    const QString program = TestSupport::binDir() + QStringLiteral("/ZimbrelLibraryServer");
    // run() must report exit code 0 before the database is read on the next lines.
    QCOMPARE(TestSupport::run(program, {QStringLiteral("create-library"), QStringLiteral("comics"), m_root}), 0);
    m_database = m_root + QStringLiteral("/.zimbrellibrary/library.zdb");
    m_ids = TestSupport::comicIds(m_database);
    // A file the scan missed would give id 0 and make later tests fail far from the cause, so each
    // one is checked here.
    for (const QString &file : files)
        QVERIFY2(m_ids.value(file) != 0, qPrintable(file));

    // A reading list in an order no folder has.
    m_listId = TestSupport::addReadingList(m_database, QStringLiteral("Crossover"),
                                           {m_ids.value(QStringLiteral("/Series/Issue 10.cbz")),
                                            m_ids.value(QStringLiteral("/Other/Annual.cbz")),
                                            m_ids.value(QStringLiteral("/Series/Issue 1.cbz"))});
    QVERIFY(m_listId != 0);
}

// The window goes first, while the program it is a client of is still running.
void TestMainWindowViewerLibrary::cleanupTestCase()
{
    m_window.reset();
    stopLibrary();
    m_themes.reset();
}

void TestMainWindowViewerLibrary::init()
{
    freshSettings();
    // Lets a test count its own messages, as connectionError() does.
    m_told.clear();
}

// The library program is left running; closing the window is enough to part one test from the
// next.
void TestMainWindowViewerLibrary::cleanup()
{
    m_window.reset();
}

// Starts the program and hands over a check that tells when it is ready. The check sends a real
// request for a known comic, so it shows that the program can look up a comic and not merely that
// its process exists.
bool TestMainWindowViewerLibrary::startLibrary()
{
    // Ready once it answers a request.
    return m_library.start(TestSupport::binDir() + QStringLiteral("/ZimbrelLibraryServer"), [this] {
        ZimbrelLocalClient client;
        ComicDB comic;
        // Only the id is filled in; the rest of the answer is thrown away.
        comic.id = m_ids.value(QStringLiteral("/Series/Issue 1.cbz"));
        QList<ComicDB> siblings;
        return client.requestComicInfo(1, comic, siblings, {});
    });
}

void TestMainWindowViewerLibrary::stopLibrary()
{
    m_library.stop();
}

void TestMainWindowViewerLibrary::openWindow()
{
    m_window = std::make_unique<MainWindowViewer>();
    // Records messages instead of showing them, which keeps a box from blocking the run and lets a
    // test compare the exact words.
    m_window->tell = [this](QMessageBox::Icon icon, const QString &title, const QString &text) {
        m_told.append({QString::number(int(icon)), title, text});
    };
    m_window->askQuestion = [](const QString &, const QString &) { return QMessageBox::No; };
}


// Opens a comic the way the library asks for it, by root folder and id, and returns whether it
// loaded. The source decides which comics count as neighbours: those of a folder or those of a
// reading list.
bool TestMainWindowViewerLibrary::openLibraryComic(const QString &path, OpenComicSource source)
{
    return waitLoaded([&] { m_window->open(m_root, qlonglong(m_ids.value(path)), 1, source); });
}

// Reads the stored state of one comic. The reading fields are in comic_info, reached through
// comicInfoId. The columns text goes into the query unchanged, so it may be a whole SQL
// expression. It is filled in before the id, so it must not contain a percent sign followed by a
// digit, which the second arg() would take for its place.
QString TestMainWindowViewerLibrary::state(const QString &path, const QString &columns)
{
    return sqlite(m_database, QStringLiteral("SELECT %1 FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId WHERE c.id = %2")
                                  .arg(columns)
                                  .arg(m_ids.value(path)));
}

// The library stores after it has read the message: polled, not awaited.
bool TestMainWindowViewerLibrary::waitForState(const QString &path, const QString &columns, const QString &expected, QString *last)
{
    // Gives up after ten seconds. The newest answer stays in last, so a failing test can print
    // what the database really held.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        *last = state(path, columns);
        if (*last == expected)
            return true;
        QTest::qWait(50);
    }
    return false;
}



// Keeps the window's order, which the tests compare along with the ids.
QList<qulonglong> TestMainWindowViewerLibrary::siblingIds() const
{
    QList<qulonglong> ids;
    for (const ComicDB &comic : m_window->libraryComicSiblings())
        ids << comic.id;
    return ids;
}

QAction *TestMainWindowViewerLibrary::action(const char *identifier) const
{
    return m_window->actionById(QString::fromLatin1(identifier));
}

// No library: two tries, the box, nothing open, and the stored image levels untouched.
void TestMainWindowViewerLibrary::connectionError()
{
    // The test is meaningless with a library at hand, so this is checked before anything else.
    QVERIFY(!m_library.isRunning());
    // Three levels that differ from one another, so a mix-up between them would show in the checks
    // at the end.
    writeSetting("BRIGHTNESS", 30);
    writeSetting("CONTRAST", 120);
    writeSetting("GAMMA", 90);
    openWindow();
    // Called directly and not through openLibraryComic(): no comic will load, so there is nothing
    // to wait for.
    m_window->open(m_root, qlonglong(m_ids.value(QStringLiteral("/Series/Issue 2.cbz"))), 1, {OpenComicSource::Folder, 33});
    // However many tries were made, the user is told once.
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told.first(), (QStringList{QString::number(int(QMessageBox::Information)), QStringLiteral("Connection Error"),
                                          QStringLiteral("Unable to connect to ZimbrelLibrary")}));
    QVERIFY(!m_window->isLibraryClient());
    QVERIFY(m_window->openComicPath().isEmpty());
    QVERIFY(!action("SAVE_IMAGE_ACTION_Z")->isEnabled());
    QVERIFY(!action("GO_TO_PAGE_ACTION_Z")->isEnabled());
    QVERIFY(!action("OPEN_NEXT_COMIC_ACTION_Z")->isEnabled());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Zimbrel"));
    QCOMPARE(storedSetting("BRIGHTNESS").toInt(), 30);
    QCOMPARE(storedSetting("CONTRAST").toInt(), 120);
    QCOMPARE(storedSetting("GAMMA").toInt(), 90);
    // The dialog shows the stored level as well, so the failed opening has not put a default in
    // its place.
    QCOMPARE(m_window->optionsDialog()->brightnessS->getValue(), 30);
}

void TestMainWindowViewerLibrary::openFromFolder()
{
    QVERIFY(startLibrary());
    openWindow();
    QVERIFY(openLibraryComic(QStringLiteral("/Series/Issue 2.cbz")));
    QVERIFY(m_window->isLibraryClient());
    QVERIFY(m_told.isEmpty());
    QCOMPARE(m_window->openComicPath(), m_root + QStringLiteral("/Series/Issue 2.cbz"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Zimbrel - Issue 2.cbz"));
    QCOMPARE(m_window->libraryComic().id, m_ids.value(QStringLiteral("/Series/Issue 2.cbz")));
    // Number order: 1, 2, 10. Sorted as plain text, 10 would come before 2. Annual is missing
    // because it is in another folder.
    QCOMPARE(siblingIds(), (QList<qulonglong>{m_ids.value(QStringLiteral("/Series/Issue 1.cbz")),
                                              m_ids.value(QStringLiteral("/Series/Issue 2.cbz")),
                                              m_ids.value(QStringLiteral("/Series/Issue 10.cbz"))}));
    // Issue 2 is in the middle of the three, so both directions are open.
    QVERIFY(action("OPEN_PREVIOUS_COMIC_ACTION_Z")->isEnabled());
    QVERIFY(action("OPEN_NEXT_COMIC_ACTION_Z")->isEnabled());
    QVERIFY(action("SAVE_IMAGE_ACTION_Z")->isEnabled());
    // A library comic is not a recent file.
    QVERIFY(!storedSetting("recentFiles").isValid());

    // Issue 1 is the first of the folder, which must switch Previous off and leave Next on.
    QVERIFY(waitLoaded([&] { m_window->openPreviousComic(); }));
    QCOMPARE(m_window->libraryComic().id, m_ids.value(QStringLiteral("/Series/Issue 1.cbz")));
    QVERIFY(!action("OPEN_PREVIOUS_COMIC_ACTION_Z")->isEnabled());
    QVERIFY(action("OPEN_NEXT_COMIC_ACTION_Z")->isEnabled());
    QString last;
    // Leaving Issue 2 is what sends its state. SQLite gives 1 for a true IS NOT NULL, hence the
    // text "1".
    QVERIFY2(waitForState(QStringLiteral("/Series/Issue 2.cbz"), QStringLiteral("ci.lastTimeOpened IS NOT NULL"), QStringLiteral("1"), &last),
             qPrintable(last));
}

// At the last page, leaving for the next comic reports the page count and marks the next
// comic as opened; the report lands in the library database.
void TestMainWindowViewerLibrary::readToTheEndMarksTheNext()
{
    QVERIFY(startLibrary());
    openWindow();
    // Lower bound for the stored time, taken in whole seconds like the value it is compared with.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(openLibraryComic(QStringLiteral("/Series/Issue 1.cbz")));
    m_window->viewer()->goToLastPage();
    // Pages count from 0 in the viewer, so the last of five is 4.
    QTRY_COMPARE(m_window->viewer()->getCurrentPageNumber(), 4);
    QVERIFY(waitLoaded([&] { m_window->openNextComic(); }));
    QCOMPARE(m_window->libraryComic().id, m_ids.value(QStringLiteral("/Series/Issue 2.cbz")));
    // The window marks its own copy of the next comic without waiting for the library; index 1 is
    // Issue 2.
    QVERIFY(m_window->libraryComicSiblings().at(1).info.hasBeenOpened);

    QString last;
    // The database counts pages from 1: page 4 in the viewer is stored as 5. Together with the
    // read and opened flags that gives "5,1,1" as one string.
    QVERIFY2(waitForState(QStringLiteral("/Series/Issue 1.cbz"), QStringLiteral("ci.currentPage || ',' || ci.read || ',' || ci.hasBeenOpened"),
                          QStringLiteral("5,1,1"), &last),
             qPrintable(last));
    // Read only after the wait above has succeeded, when the row is known to be written.
    const qint64 opened = state(QStringLiteral("/Series/Issue 1.cbz"), QStringLiteral("ci.lastTimeOpened")).toLongLong();
    QVERIFY(opened >= before && opened <= QDateTime::currentSecsSinceEpoch());
    QVERIFY2(waitForState(QStringLiteral("/Series/Issue 2.cbz"), QStringLiteral("ci.hasBeenOpened"), QStringLiteral("1"), &last),
             qPrintable(last));
}

// Leaves a comic in the middle and returns to it: the page must be stored on the way out and found
// again on the way back.
void TestMainWindowViewerLibrary::nextAndBackKeepsThePage()
{
    QVERIFY(startLibrary());
    openWindow();
    QVERIFY(openLibraryComic(QStringLiteral("/Series/Issue 2.cbz")));
    // Page 2 in the viewer, counted from 0, which the database will show as 3.
    m_window->viewer()->goTo(2);
    QTRY_COMPARE(m_window->viewer()->getCurrentPageNumber(), 2);
    QVERIFY(waitLoaded([&] { m_window->openNextComic(); }));
    QCOMPARE(m_window->libraryComic().id, m_ids.value(QStringLiteral("/Series/Issue 10.cbz")));
    QVERIFY(!action("OPEN_NEXT_COMIC_ACTION_Z")->isEnabled());
    // Nothing after the last one; the state is still reported.
    m_window->openNextComic();
    // No waiting for a load before this check, since the call at the end of the list opens
    // nothing.
    QCOMPARE(m_window->libraryComic().id, m_ids.value(QStringLiteral("/Series/Issue 10.cbz")));

    QVERIFY(waitLoaded([&] { m_window->openPreviousComic(); }));
    QCOMPARE(m_window->libraryComic().id, m_ids.value(QStringLiteral("/Series/Issue 2.cbz")));
    QTRY_COMPARE(m_window->viewer()->getCurrentPageNumber(), 2);
    QString last;
    QVERIFY2(waitForState(QStringLiteral("/Series/Issue 2.cbz"), QStringLiteral("ci.currentPage"), QStringLiteral("3"), &last),
             qPrintable(last));
}

// Opened from a reading list, a comic gets the list's order as its neighbours, across folders:
// Issue 10, Annual, Issue 1.
void TestMainWindowViewerLibrary::readingListOrder()
{
    QVERIFY(startLibrary());
    openWindow();
    QVERIFY(openLibraryComic(QStringLiteral("/Other/Annual.cbz"), {OpenComicSource::ReadingList, m_listId}));
    QCOMPARE(siblingIds(), (QList<qulonglong>{m_ids.value(QStringLiteral("/Series/Issue 10.cbz")),
                                              m_ids.value(QStringLiteral("/Other/Annual.cbz")),
                                              m_ids.value(QStringLiteral("/Series/Issue 1.cbz"))}));
    // From Annual the next one is Issue 1, which lies in another folder, so the path must be
    // worked out anew.
    QVERIFY(waitLoaded([&] { m_window->openNextComic(); }));
    QCOMPARE(m_window->libraryComic().id, m_ids.value(QStringLiteral("/Series/Issue 1.cbz")));
    QCOMPARE(m_window->openComicPath(), m_root + QStringLiteral("/Series/Issue 1.cbz"));
    // Two steps back from Issue 1: first Annual, then Issue 10, the start of the list, where
    // Previous must be off.
    QVERIFY(waitLoaded([&] { m_window->openPreviousComic(); }));
    QVERIFY(waitLoaded([&] { m_window->openPreviousComic(); }));
    QCOMPARE(m_window->libraryComic().id, m_ids.value(QStringLiteral("/Series/Issue 10.cbz")));
    QVERIFY(!action("OPEN_PREVIOUS_COMIC_ACTION_Z")->isEnabled());
    QString last;
    QVERIFY2(waitForState(QStringLiteral("/Other/Annual.cbz"), QStringLiteral("ci.lastTimeOpened IS NOT NULL"), QStringLiteral("1"), &last),
             qPrintable(last));
}

// Closing the window, with no other comic opened, must send the page too.
void TestMainWindowViewerLibrary::closeSendsTheState()
{
    QVERIFY(startLibrary());
    openWindow();
    QVERIFY(openLibraryComic(QStringLiteral("/Series/Issue 10.cbz")));
    m_window->viewer()->goTo(1);
    QTRY_COMPARE(m_window->viewer()->getCurrentPageNumber(), 1);
    // Taken after the comic was opened and just before closing, so the stored time is compared
    // with the moment of closing.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    m_window->close();
    QString last;
    QVERIFY2(waitForState(QStringLiteral("/Series/Issue 10.cbz"), QStringLiteral("ci.currentPage"), QStringLiteral("2"), &last),
             qPrintable(last));
    QVERIFY(state(QStringLiteral("/Series/Issue 10.cbz"), QStringLiteral("ci.lastTimeOpened")).toLongLong() >= before);
}

// A manga opens right to left and a web comic in continuous mode, without touching the
// stored modes; the next plain file uses the stored ones again.
void TestMainWindowViewerLibrary::typeSetsTheModes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("manga");
    QTest::addColumn<bool>("continuous");
    QTest::addRow("comic") << 0 << false << false;
    QTest::addRow("manga") << 1 << true << false;
    // A western manga reads left to right, so neither mode is switched on.
    QTest::addRow("western manga") << 2 << false << false;
    QTest::addRow("web comic") << 3 << false << true;
}

void TestMainWindowViewerLibrary::typeSetsTheModes()
{
    QFETCH(int, type);
    QFETCH(bool, manga);
    QFETCH(bool, continuous);
    QVERIFY(startLibrary());
    const QString path = QStringLiteral("/Other/Annual.cbz");
    // The type is written straight into the database before the comic is opened, so the window can
    // learn it only from the library.
    sqlite(m_database, QStringLiteral("UPDATE comic_info SET type = %1 WHERE id = (SELECT comicInfoId FROM comic WHERE id = %2)")
                           .arg(type)
                           .arg(m_ids.value(path)));
    // With both stored modes off, a mode that is on in the window must come from the comic's type.
    writeSetting("DOUBLE_MANGA_PAGE", false);
    writeSetting("CONTINUOUS_SCROLL", false);
    openWindow();
    QVERIFY(openLibraryComic(path));
    QCOMPARE(m_window->viewer()->getIsMangaMode(), manga);
    QCOMPARE(m_window->viewer()->isContinuousScroll(), continuous);
    QCOMPARE(action("DOUBLE_MANGA_PAGE_ACTION_Z")->isChecked(), manga);
    QCOMPARE(m_window->continuousScrollAction()->isChecked(), continuous);
    // The window may differ from the settings for this comic, but the file must still hold what
    // was written above.
    QCOMPARE(storedSetting("DOUBLE_MANGA_PAGE").toBool(), false);
    QCOMPARE(storedSetting("CONTINUOUS_SCROLL").toBool(), false);

    // A plain file brings no type, so the modes must fall back to the stored ones, even after a
    // manga or a web comic.
    QVERIFY(waitLoaded([&] { m_window->openComicFromPath(m_plainComic); }));
    QVERIFY(!m_window->viewer()->getIsMangaMode());
    QVERIFY(!m_window->viewer()->isContinuousScroll());
    QVERIFY(!m_window->continuousScrollAction()->isChecked());
    QCOMPARE(storedSetting("CONTINUOUS_SCROLL").toBool(), false);
    // The database is shared by the tests, so the type goes back to 0, a plain comic.
    sqlite(m_database, QStringLiteral("UPDATE comic_info SET type = 0 WHERE id = (SELECT comicInfoId FROM comic WHERE id = %1)")
                           .arg(m_ids.value(path)));
}

// Whatever else is opened, the library comic's page goes back first; a drag that only
// passes over the window keeps the library comic. Afterwards nothing more is sent.
void TestMainWindowViewerLibrary::openingSomethingElseSendsFirst_data()
{
    // The word picks the branch in the test; anything but drop, open or folder ends in the recent
    // one.
    QTest::addColumn<QString>("how");
    QTest::addRow("drop") << "drop";
    QTest::addRow("open dialog") << "open";
    QTest::addRow("folder dialog") << "folder";
    QTest::addRow("recent folder") << "recent";
}

void TestMainWindowViewerLibrary::openingSomethingElseSendsFirst()
{
    QFETCH(QString, how);
    QVERIFY(startLibrary());
    const QString plainFolder = m_imageFolder;
    // Stored before the window is built, so that its first recent action leads to this folder.
    writeSetting("recentFiles", QStringList{plainFolder});
    openWindow();
    const QString path = QStringLiteral("/Series/Issue 1.cbz");
    QVERIFY(openLibraryComic(path));
    // Counted from 0, so the library should end up with 4.
    const int page = 3;
    m_window->viewer()->goTo(uint(page));
    QTRY_COMPARE(m_window->viewer()->getCurrentPageNumber(), page);

    // Both drag events keep a pointer to this object, so it has to outlive them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(m_plainComic)});
    // Entering alone must be accepted, or no drop could follow, yet it must not end the tie to the
    // library.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(m_window->isLibraryClient());

    // Stand in for the file and folder dialogs, which would otherwise wait for a user.
    m_window->askOpenFile = [this](const QString &, const QString &, const QString &) { return m_plainComic; };
    m_window->askFolder = [plainFolder](const QString &, const QString &) { return plainFolder; };
    // All four ways run inside the same wait, so the checks below apply to each of them alike.
    QVERIFY(waitLoaded([&] {
        if (how == QLatin1String("drop")) {
            QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_window.get(), &dropped);
        } else if (how == QLatin1String("open")) {
            m_window->open();
        } else if (how == QLatin1String("folder")) {
            m_window->openFolder();
        } else {
            m_window->openComicFromRecentAction(m_window->recentActions().first());
        }
    }));
    QVERIFY(!m_window->isLibraryClient());
    QString last;
    QVERIFY2(waitForState(path, QStringLiteral("ci.currentPage"), QString::number(page + 1), &last), qPrintable(last));
    // Remembered to show later that closing has not written a new time.
    const QString sent = state(path, QStringLiteral("ci.lastTimeOpened"));

    // Closing later reports nothing for the library comic.
    sqlite(m_database, QStringLiteral("UPDATE comic_info SET currentPage = 1 WHERE id = (SELECT comicInfoId FROM comic WHERE id = %1)")
                           .arg(m_ids.value(path)));
    m_window->close();
    // Absence cannot be polled for, so a wrong message gets 300 ms to arrive before the row is
    // compared with the mark and the remembered time.
    QTest::qWait(300);
    QCOMPARE(state(path, QStringLiteral("ci.currentPage || ',' || ci.lastTimeOpened")), QStringLiteral("1,") + sent);
}

QTEST_MAIN(TestMainWindowViewerLibrary)
#include "tst_mainwindowviewerlibrary.moc"
