// The viewer's main window on real comic files: neighbours, recent files, pages to files,
// Escape, full screen, size, theme and drops. Real settings file, real cbz files made with
// zip, a real window on a private X server.
#include "comicfixtures.h"
#include "configuration.h"
#include "gotoflowwidget.h"
#include "mainwindowfixtures.h"
#include "mainwindowviewer.h"
#include "panels/panelfixtures.h"
#include "testsupport.h"
#include "viewer.h"
#include "zimbreltranslator.h"

#include <QAction>
#include <QImageReader>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <algorithm>

using namespace ComicFixtures;
using namespace MainWindowFixtures;
using Zimbrel::MainWindowViewer;

namespace {

// One message the window wanted to show, recorded in place of a message box. The tests read these
// records to learn that a failure was reported, and with which icon and wording.
struct Told {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

} // namespace

// Each test gets fresh settings from init(), writes the settings it needs, then calls
// openWindow(). The order matters, because settings such as FULLSCREEN take effect while the
// window is being built. The window's dialog hooks are replaced by lambdas that record into m_told
// and m_questions and answer from m_answer and m_chosenFolder, so no modal box stops the run. The
// comics are made once in initTestCase() and shared, so a test that damages or deletes a file
// makes its own.
class TestMainWindowViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void siblingsInNaturalOrder_data();
    void siblingsInNaturalOrder();
    void movingBetweenFiles();
    void folderHasNoNeighbours();
    void mangaSwapsComicActions();
    void openDialogs();
    void recentFiles();
    void missingRecentEntry();
    void damagedComics_data();
    void damagedComics();
    void savePageNames();
    void saveOverwriteAndFailure();
    void extractPages();
    void extractOverwriteAndFailures();
    void escapeChain();
    void escapeCloses();
    void fullScreenAndToolBar();
    void startInFullScreen();
    void firstStartGeometry_data();
    void firstStartGeometry();
    void firstStartOnThisScreen();
    void geometryOffScreenComesBack();
    void restyleFollowsTheme();
    void doubleClick_data();
    void doubleClick();
    void dropImageOpensItsFolder();
    void dropComicOpensIt();
    void newVersionQuestion();

private:
    void openWindow();
    // Runs the given call and reports whether the load came through. The qualification is needed:
    // inside the class the plain name finds this one-argument member and hides the two-argument
    // function of the fixtures.
    bool waitLoaded(const std::function<void()> &open) { return MainWindowFixtures::waitLoaded(*m_window, open); }
    QAction *action(const char *identifier) const;
    void drop(const QString &path);

    // Outlives each window. Declared before m_window, it is also destroyed after it, since members
    // go in reverse order of declaration.
    std::unique_ptr<ViewerThemes> m_themes;
    QTemporaryDir m_dir;
    QString m_row;       // b10.cbz, b2.cbz, B1.cbz, notes.txt
    QString m_volumes;   // Vol1.cbz, Vol2/, Vol3.cbz
    QString m_myComic;   // My Comic.cbz: pages 4 JPEG, 5 PNG
    QString m_images;    // a folder of loose images
    std::unique_ptr<MainWindowViewer> m_window;
    // Filled by the tell hook in the order of the messages; init() empties it, so a count of 1 in
    // a test means one message since that test began, or since its own clear().
    QList<Told> m_told;
    QList<QString> m_questions;
    // Read at the moment a question is asked, so a test may change it between two calls on the
    // same window.
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    // The folder the askFolder hook returns; empty stands for a cancelled dialog.
    QString m_chosenFolder;
};

// Builds the comics shared by the tests. A failed check here returns at once, and Qt Test then
// runs none of the test functions, so a machine without zip gives one clear failure instead of
// many.
void TestMainWindowViewer::initTestCase()
{
    // Set before any settings are touched, because a default-constructed QSettings finds its file
    // through these two names.
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Zimbrel"));
    QVERIFY(TestSupport::haveProgram(QStringLiteral("zip")));
    m_themes = std::make_unique<ViewerThemes>();
    QVERIFY(m_dir.isValid());
    QString error;

    m_row = m_dir.filePath(QStringLiteral("row"));
    // The names are picked so that natural and plain order differ: naturally B1, b2, b10, while
    // comparing characters puts b10 before b2.
    for (const char *name : {"b10.cbz", "b2.cbz", "B1.cbz"})
        QVERIFY2(makeArchive(m_row + QLatin1Char('/') + QLatin1String(name), Packer::ZipStored, numberedPages(3), &error),
                 qPrintable(error));
    QVERIFY(writeFiles(m_row, {{QStringLiteral("notes.txt"), "not a comic"}}, &error));

    m_volumes = m_dir.filePath(QStringLiteral("volumes"));
    QVERIFY(makeArchive(m_volumes + QStringLiteral("/Vol1.cbz"), Packer::ZipStored, numberedPages(2), &error));
    QVERIFY(makeArchive(m_volumes + QStringLiteral("/Vol3.cbz"), Packer::ZipStored, numberedPages(2), &error));
    // A folder of pages whose name sorts between the two archives, so a neighbour search that took
    // folders for comics would land on it.
    QVERIFY(writeFiles(m_volumes + QStringLiteral("/Vol2"), numberedPages(2), &error));

    // Six pages in all, with the one PNG as page 5. Pages 4 and 5 side by side therefore mix two
    // formats, which the save and extract tests depend on.
    QList<Entry> pages = numberedPages(4);
    pages.append({QStringLiteral("page_005.png"), pageImage(5, "PNG")});
    pages.append({QStringLiteral("page_006.jpg"), pageImage(6)});
    m_myComic = m_dir.filePath(QStringLiteral("mine/My Comic.cbz"));
    QVERIFY2(makeArchive(m_myComic, Packer::ZipStored, pages, &error), qPrintable(error));

    m_images = m_dir.filePath(QStringLiteral("images"));
    // Written out of order on purpose. In natural order p10.jpg comes third, so its 0-based page
    // is 2.
    QVERIFY(writeFiles(m_images, {{QStringLiteral("p10.jpg"), pageImage(10)}, {QStringLiteral("p2.jpg"), pageImage(2)},
                                  {QStringLiteral("p1.jpg"), pageImage(1)}},
                       &error));
}

// Lets go of the window before the themes, so no window is left when the theme object dies.
void TestMainWindowViewer::cleanupTestCase()
{
    m_window.reset();
    m_themes.reset();
}

// Runs before every test function and every data row, so no row sees the settings, messages or
// answers of the one before.
void TestMainWindowViewer::init()
{
    freshSettings();
    m_told.clear();
    m_questions.clear();
    m_answer = QMessageBox::No;
    m_chosenFolder.clear();
}

// The window goes first, then the light theme is put back: restyleFollowsTheme() leaves the dark
// one on, and m_themes is shared by all tests.
void TestMainWindowViewer::cleanup()
{
    m_window.reset();
    m_themes->use(QStringLiteral("builtin/light"));
}



// Builds a window from the settings as they are now and replaces its dialog hooks. When a window
// already exists, the new one is fully built before the assignment destroys the old one, so
// anything the new window should read must be stored before this call.
void TestMainWindowViewer::openWindow()
{
    m_window = std::make_unique<MainWindowViewer>();
    m_window->tell = [this](QMessageBox::Icon icon, const QString &title, const QString &text) {
        m_told.append({icon, title, text});
    };
    // The hook drops the question's text and keeps its title, which is what the tests compare.
    m_window->askQuestion = [this](const QString &title, const QString &) {
        m_questions.append(title);
        return m_answer;
    };
    m_window->askFolder = [this](const QString &, const QString &) { return m_chosenFolder; };
}


// Looks an action up by its identifier. The result belongs to the window and must not be used
// after m_window is reset or replaced.
QAction *TestMainWindowViewer::action(const char *identifier) const
{
    return m_window->actionById(QString::fromLatin1(identifier));
}

// Imitates a file dragged from outside: first the enter event, then the drop, both at the middle
// of the window and both expected to be accepted. QVERIFY returns from this helper alone when it
// fails, so the calling test carries on, though it is marked as failed.
void TestMainWindowViewer::drop(const QString &path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = m_window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &dropped);
    QVERIFY(dropped.isAccepted());
}

// Comic files of the folder in natural order; anything else is not a neighbour.
void TestMainWindowViewer::siblingsInNaturalOrder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("next");
    QTest::addRow("first") << "B1.cbz" << "" << "b2.cbz";
    QTest::addRow("middle") << "b2.cbz" << "B1.cbz" << "b10.cbz";
    // notes.txt sorts after b10.cbz, so the empty next name also shows that a file of another kind
    // is passed over.
    QTest::addRow("last") << "b10.cbz" << "b2.cbz" << "";
}

void TestMainWindowViewer::siblingsInNaturalOrder()
{
    QFETCH(QString, file);
    QFETCH(QString, previous);
    QFETCH(QString, next);
    openWindow();
    QVERIFY(waitLoaded([&] { m_window->openComicFromPath(m_row + QLatin1Char('/') + file); }));
    QCOMPARE(m_window->openComicPath(), m_row + QLatin1Char('/') + file);
    // At either end the window returns an empty path, not the bare folder, hence the case for an
    // empty name. For b2.cbz the two answers are the full paths of B1.cbz and b10.cbz.
    QCOMPARE(m_window->previousComic(), previous.isEmpty() ? QString() : m_row + QLatin1Char('/') + previous);
    QCOMPARE(m_window->nextComic(), next.isEmpty() ? QString() : m_row + QLatin1Char('/') + next);
    QCOMPARE(action("OPEN_PREVIOUS_COMIC_ACTION_Z")->isEnabled(), !previous.isEmpty());
    QCOMPARE(action("OPEN_NEXT_COMIC_ACTION_Z")->isEnabled(), !next.isEmpty());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Zimbrel - ") + file);
    QVERIFY(action("SAVE_IMAGE_ACTION_Z")->isEnabled());
}

// Walks the row in both directions: b2, b10, back to b2, left to B1, right to b2, and at last to
// b10 through the viewer's signal. Calls expected to load a file run inside waitLoaded(); the one
// past the end does not, since no load follows it.
void TestMainWindowViewer::movingBetweenFiles()
{
    openWindow();
    QVERIFY(waitLoaded([&] { m_window->openComicFromPath(m_row + QStringLiteral("/b2.cbz")); }));
    QVERIFY(waitLoaded([&] { m_window->openNextComic(); }));
    QCOMPARE(m_window->openComicPath(), m_row + QStringLiteral("/b10.cbz"));
    // Nothing after the last one.
    m_window->openNextComic();
    QCOMPARE(m_window->openComicPath(), m_row + QStringLiteral("/b10.cbz"));
    QVERIFY(waitLoaded([&] { m_window->openPreviousComic(); }));
    QVERIFY(waitLoaded([&] { m_window->openLeftComic(); }));
    QCOMPARE(m_window->openComicPath(), m_row + QStringLiteral("/B1.cbz"));
    QVERIFY(waitLoaded([&] { m_window->openRightComic(); }));
    QCOMPARE(m_window->openComicPath(), m_row + QStringLiteral("/b2.cbz"));

    // Turning past the last page asks for the next comic.
    m_window->viewer()->goToLastPage();
    // The signal is emitted by hand, so this covers the connection from the page view to the
    // window and not the page turning that leads to it.
    QVERIFY(waitLoaded([&] { emit m_window->viewer()->openNextComic(); }));
    QCOMPARE(m_window->openComicPath(), m_row + QStringLiteral("/b10.cbz"));
}

// A folder is not among the comic files beside it, so it has no previous and no next comic.
void TestMainWindowViewer::folderHasNoNeighbours()
{
    openWindow();
    // Vol1.cbz is opened first so that the next action is enabled beforehand; finding it disabled
    // after the folder opens is then a real change.
    QVERIFY(waitLoaded([&] { m_window->openComicFromPath(m_volumes + QStringLiteral("/Vol1.cbz")); }));
    QVERIFY(action("OPEN_NEXT_COMIC_ACTION_Z")->isEnabled());
    QVERIFY(waitLoaded([&] { m_window->openFolderFromPath(m_volumes + QStringLiteral("/Vol2")); }));
    QCOMPARE(m_window->openComicPath(), m_volumes + QStringLiteral("/Vol2"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Zimbrel - Vol2"));
    QCOMPARE(m_window->previousComic(), QString());
    QCOMPARE(m_window->nextComic(), QString());
    QVERIFY(!action("OPEN_PREVIOUS_COMIC_ACTION_Z")->isEnabled());
    QVERIFY(!action("OPEN_NEXT_COMIC_ACTION_Z")->isEnabled());
    // Calling the slot directly goes past the disabled action: the slot itself must also do
    // nothing when there is no next comic.
    m_window->openNextComic();
    QCOMPARE(m_window->openComicPath(), m_volumes + QStringLiteral("/Vol2"));
    QCOMPARE(storedSetting("recentFiles").toStringList().value(0), m_volumes + QStringLiteral("/Vol2"));
}

// In manga mode the left-hand comic action opens the next comic: with a previous comic
// only, the right-hand one is the enabled one.
void TestMainWindowViewer::mangaSwapsComicActions()
{
    openWindow();
    QVERIFY(waitLoaded([&] { m_window->openComicFromPath(m_row + QStringLiteral("/b10.cbz")); }));
    // The identifiers name fixed places, not meanings: this one stays the left-hand action in
    // manga mode although it then opens the next comic. The same two objects are kept throughout,
    // with new tool tips and states.
    QAction *left = action("OPEN_PREVIOUS_COMIC_ACTION_Z");
    QAction *right = action("OPEN_NEXT_COMIC_ACTION_Z");
    QVERIFY(left->isEnabled());
    QVERIFY(!right->isEnabled());
    QCOMPARE(left->toolTip(), QStringLiteral("Open previous comic"));

    action("DOUBLE_MANGA_PAGE_ACTION_Z")->trigger();
    QVERIFY(m_window->viewer()->getIsMangaMode());
    QVERIFY(!left->isEnabled());
    QVERIFY(right->isEnabled());
    QCOMPARE(left->toolTip(), QStringLiteral("Open next comic"));
    QCOMPARE(right->toolTip(), QStringLiteral("Open previous comic"));
    QCOMPARE(action("PREV_ACTION_Z")->toolTip(), QStringLiteral("Go to next page"));
    QCOMPARE(action("NEXT_ACTION_Z")->toolTip(), QStringLiteral("Go to previous page"));
    // b10.cbz is the last file, so right can succeed here only by going backwards, to b2.cbz.
    QVERIFY(waitLoaded([&] { m_window->openRightComic(); }));
    QCOMPARE(m_window->openComicPath(), m_row + QStringLiteral("/b2.cbz"));

    action("DOUBLE_MANGA_PAGE_ACTION_Z")->trigger();
    QVERIFY(!m_window->viewer()->getIsMangaMode());
    // b2.cbz has a neighbour on each side, so both actions are enabled whichever way the page
    // order runs.
    QVERIFY(left->isEnabled());
    QVERIFY(right->isEnabled());
    QCOMPARE(left->toolTip(), QStringLiteral("Open previous comic"));
}

// Checks what the open dialogs are asked and what becomes of the answer. The hooks refer to locals
// of this test, while the window lives on until cleanup(), so nothing may call them after the test
// returns.
void TestMainWindowViewer::openDialogs()
{
    openWindow();
    QString askedTitle;
    QString askedFilter;
    QString askedFolder;
    QString choice = m_row + QStringLiteral("/B1.cbz");
    m_window->askOpenFile = [&](const QString &title, const QString &folder, const QString &filter) {
        askedTitle = title;
        askedFolder = folder;
        askedFilter = filter;
        return choice;
    };
    QVERIFY(waitLoaded([&] { m_window->open(); }));
    QCOMPARE(askedTitle, QStringLiteral("Open Comic"));
    // With fresh settings no folder has been used yet, so the dialog starts in the current
    // directory.
    QCOMPARE(askedFolder, QStringLiteral("."));
    QCOMPARE(askedFilter, QStringLiteral("Comic files (*.cbr *.cbz *.epub *.rar *.zip *.tar *.7z *.cb7 *.arj *.cbt *.pdf)"));
    QCOMPARE(m_window->openComicPath(), choice);

    // A cancelled dialog changes nothing; the next one starts in the folder last used.
    choice.clear();
    m_window->open();
    QCOMPARE(m_window->openComicPath(), m_row + QStringLiteral("/B1.cbz"));
    // This second cancelled call shows the start folder once more: still m_row, so a cancel does
    // not reset the remembered folder.
    m_window->open();
    QCOMPARE(askedFolder, m_row);

    m_window->askFolder = [&](const QString &title, const QString &folder) {
        askedTitle = title;
        askedFolder = folder;
        return m_volumes + QStringLiteral("/Vol2");
    };
    QVERIFY(waitLoaded([&] { m_window->openFolder(); }));
    QCOMPARE(askedTitle, QStringLiteral("Open folder"));
    QCOMPARE(m_window->openComicPath(), m_volumes + QStringLiteral("/Vol2"));
}

// The same file twice keeps one entry, at the top; the slots show the file names.
void TestMainWindowViewer::recentFiles()
{
    // Written before the window exists, because the number of slots is settled when it is built:
    // three here, as the size check below confirms.
    writeSetting("recentSize", 3);
    openWindow();
    const QString b1 = m_row + QStringLiteral("/B1.cbz");
    const QString b2 = m_row + QStringLiteral("/b2.cbz");
    const QString b10 = m_row + QStringLiteral("/b10.cbz");
    for (const QString &path : {b1, b2, b1})
        QVERIFY(waitLoaded([&] { m_window->openComicFromPath(path); }));
    // Opening b1, b2, b1 gives b1, then b2 b1, then b1 b2: a repeated file moves to the top
    // instead of being added again.
    QCOMPARE(storedSetting("recentFiles").toStringList(), (QStringList{b1, b2}));
    // The list is fetched once and used to the end. The slots are permanent actions whose text,
    // data and visibility change, and a slot with no entry is hidden.
    const QList<QAction *> recent = m_window->recentActions();
    QCOMPARE(recent.size(), 3);
    QCOMPARE(recent.at(0)->text(), QStringLiteral("B1.cbz"));
    QCOMPARE(recent.at(0)->data().toString(), b1);
    QVERIFY(recent.at(0)->isVisible() && recent.at(1)->isVisible() && !recent.at(2)->isVisible());

    // At most recentSize entries.
    for (const QString &path : {b10, m_volumes + QStringLiteral("/Vol1.cbz")})
        QVERIFY(waitLoaded([&] { m_window->openComicFromPath(path); }));
    // The list was b1, b2. Adding b10 and then Vol1 gives Vol1, b10, b1, b2, and the limit of
    // three drops b2, the oldest.
    QCOMPARE(storedSetting("recentFiles").toStringList(), (QStringList{m_volumes + QStringLiteral("/Vol1.cbz"), b10, b1}));

    // A slot opens its entry; the latest is the first slot.
    QVERIFY(waitLoaded([&] { recent.at(2)->trigger(); }));
    QCOMPARE(m_window->openComicPath(), b1);
    QVERIFY(waitLoaded([&] { m_window->openLatestComic(); }));
    QCOMPARE(m_window->openComicPath(), b1);

    QAction *clear = nullptr;
    // The action is found by its visible text. If several actions carried that text, the last one
    // found would be used.
    for (QAction *candidate : m_window->findChildren<QAction *>()) {
        if (candidate->text() == QStringLiteral("Clear"))
            clear = candidate;
    }
    QVERIFY(clear != nullptr);
    clear->trigger();
    // Clearing removes the key itself; a stored empty list would still count as valid.
    QVERIFY(!storedSetting("recentFiles").isValid());
    for (QAction *slot : recent)
        QVERIFY(!slot->isVisible());
    // With nothing recorded the latest comic names nothing and nothing happens.
    m_window->openLatestComic();
    QVERIFY(m_told.isEmpty());
}

// A recent entry whose file is gone shows the not-found message and stays in the list.
void TestMainWindowViewer::missingRecentEntry()
{
    const QString gone = m_dir.filePath(QStringLiteral("gone/Gone.cbz"));
    QString error;
    QVERIFY(makeArchive(gone, Packer::ZipStored, numberedPages(1), &error));
    openWindow();
    QVERIFY(waitLoaded([&] { m_window->openComicFromPath(gone); }));
    QVERIFY(QFile::remove(gone));
    QVERIFY(waitLoaded([&] { m_window->openComicFromPath(m_row + QStringLiteral("/B1.cbz")); }));

    // B1.cbz was opened last and is slot 0, so slot 1 is the deleted file.
    m_window->openComicFromRecentAction(m_window->recentActions().at(1));
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told.first().title, QStringLiteral("Not found"));
    QCOMPARE(m_told.first().text, QStringLiteral("Comic not found"));
    // B1.cbz was open until now. The failed attempt disables the page actions even though its own
    // file never opened.
    QVERIFY(!action("SAVE_IMAGE_ACTION_Z")->isEnabled());
    QCOMPARE(storedSetting("recentFiles").toStringList(), (QStringList{m_row + QStringLiteral("/B1.cbz"), gone}));
    // A null action is ignored without a second message.
    m_window->openComicFromRecentAction(nullptr);
    QCOMPARE(m_told.size(), 1);
}

void TestMainWindowViewer::damagedComics_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("textStart");
    QTest::addColumn<bool>("stillOpen");
    QTest::addRow("not an archive") << QStringLiteral("Text.cbz") << QStringLiteral("Error opening comic")
                                    << QString() << false;
    // One byte changed inside the stored first page: the archive opens, its check sum fails.
    QTest::addRow("a damaged page") << QStringLiteral("Damaged.cbz") << QStringLiteral("CRC Error")
                                    << QStringLiteral("CRC error on page") << true;
}

// What the page view reports about a damaged comic reaches the window's asker: nothing blocks.
void TestMainWindowViewer::damagedComics()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, textStart);
    QFETCH(bool, stillOpen);
    const QString path = m_dir.filePath(QStringLiteral("damaged/") + name);
    QString error;
    if (name == QLatin1String("Text.cbz")) {
        QVERIFY(writeFiles(QFileInfo(path).path(), {{name, QByteArray("no archive at all\n")}}, &error));
    } else {
        QVERIFY2(makeArchive(path, Packer::ZipStored, numberedPages(3), &error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Stored entries are not compressed, so the page's bytes lie in the archive as they are.
        // The first occurrence of the name is in the entry's own header, ahead of the data, and
        // the list at the end of the archive repeats it later. Going 400 bytes past the name lands
        // inside the picture.
        const qsizetype page = bytes.indexOf("page_001.jpg") + qsizetype(strlen("page_001.jpg")) + 400;
        // XOR with a non-zero value is sure to change the byte. The length stays the same, so
        // every offset in the archive still holds and the check sum is what fails.
        bytes[page] = char(bytes.at(page) ^ 0x5a);
        // readAll() left the position at the end, so without the seek the copy would be appended.
        // The file is closed when this block ends, which puts the bytes on disk before the comic
        // is opened.
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    }
    openWindow();
    m_window->openComicFromPath(path);
    // Waits for the message instead of a load, because the first row never yields a loaded comic.
    // The count must be exactly one, so a flood of messages for one damaged file would fail here.
    QTRY_COMPARE(m_told.size(), 1);
    QCOMPARE(m_told.first().icon, QMessageBox::Critical);
    QCOMPARE(m_told.first().title, title);
    QVERIFY2(m_told.first().text.startsWith(textStart) && !m_told.first().text.isEmpty(),
             qPrintable(m_told.first().text));
    if (!stillOpen)
        QTRY_VERIFY(!action("SAVE_IMAGE_ACTION_Z")->isEnabled());
}

// Pages 4 and 5 on screen (0-based 3 and 4) are saved as one picture named after both.
void TestMainWindowViewer::savePageNames()
{
    writeSetting("DOUBLE_PAGE", true);
    openWindow();
    QVERIFY(waitLoaded([&] { m_window->openComicFromPath(m_myComic); }));
    // goTo() counts from 0 and file names count from 1, so page 3 here is the 4 in My
    // Comic-4-5.jpg.
    m_window->viewer()->goTo(3);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->viewer()->getCurrentPageIndexes(), (QList<int>{3, 4}), 10000);
    // The page numbers change before the picture is ready, and saving needs the picture, so both
    // are waited for.
    QTRY_VERIFY(m_window->viewer()->currentPagePixmap() != nullptr);

    QTemporaryDir out;
    m_chosenFolder = out.path();
    QString startFolder;
    QString title;
    m_window->askFolder = [&](const QString &t, const QString &folder) {
        title = t;
        startFolder = folder;
        return m_chosenFolder;
    };
    m_window->saveImage();
    QCOMPARE(title, QStringLiteral("Save current page"));
    QCOMPARE(startFolder, MainWindowViewer::defaultPicturesFolder());
    const QString saved = out.filePath(QStringLiteral("My Comic-4-5.jpg"));
    QVERIFY(QFile::exists(saved));
    QImageReader reader(saved);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    // The saved picture is the rendered view, so its size matches the pixmap on screen and not
    // either page's own size.
    QCOMPARE(reader.read().size(), m_window->viewer()->currentPagePixmap()->size());
    QVERIFY(m_told.isEmpty());
    QVERIFY(m_questions.isEmpty());
    QCOMPARE(storedSetting("SAVE_RENDERED_PAGE_DIRECTORY").toString(), out.path());

    // The next save starts where the last one went; a cancel writes nothing.
    m_chosenFolder.clear();
    m_window->saveImage();
    QCOMPARE(startFolder, out.path());
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 1);
}

// Saves onto an existing file three times: refused, allowed, and with a folder standing where the
// file should go.
void TestMainWindowViewer::saveOverwriteAndFailure()
{
    openWindow();
    QVERIFY(waitLoaded([&] { m_window->openComicFromPath(m_myComic); }));
    QTemporaryDir out;
    m_chosenFolder = out.path();
    const QString target = out.filePath(QStringLiteral("My Comic-1.jpg"));
    QVERIFY(writeFiles(out.path(), {{QStringLiteral("My Comic-1.jpg"), "old"}}));

    m_answer = QMessageBox::No;
    m_window->saveImage();
    QCOMPARE(m_questions, QList<QString>{QStringLiteral("Overwrite file?")});
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // After a No the old content must be intact, not truncated. The file is closed again before
    // the next save writes to the same path.
    QCOMPARE(file.readAll(), QByteArray("old"));
    file.close();

    m_answer = QMessageBox::Yes;
    m_window->saveImage();
    // The word "old" is no picture, so a JPEG format here proves that the file was replaced.
    QCOMPARE(QImageReader(target).format(), QByteArray("jpeg"));
    QVERIFY(m_told.isEmpty());

    // A folder in the way: the save fails and says so.
    QVERIFY(QFile::remove(target));
    // mkpath() turns the file's own path into a folder, which no user may write as a file, so this
    // fails even for root. m_answer is still Yes, so a question about overwriting would not stop
    // the attempt.
    QVERIFY(QDir().mkpath(target));
    m_window->saveImage();
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told.first().icon, QMessageBox::Warning);
    QCOMPARE(m_told.first().text, QStringLiteral("The current page could not be saved."));
}

// The unaltered bytes of each page on screen, each named after its page and its own format.
void TestMainWindowViewer::extractPages()
{
    writeSetting("DOUBLE_PAGE", true);
    openWindow();
    QVERIFY(waitLoaded([&] { m_window->openComicFromPath(m_myComic); }));
    m_window->viewer()->goTo(3);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->viewer()->getCurrentPageIndexes(), (QList<int>{3, 4}), 10000);

    QTemporaryDir out;
    m_chosenFolder = out.path();
    m_window->extractPages();
    QVERIFY(m_told.isEmpty());
    // entryList() sorts by name, so the order is fixed. Unlike saving, two visible pages give two
    // files, each with the ending of its own format.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), (QStringList{QStringLiteral("My Comic-4.jpg"), QStringLiteral("My Comic-5.png")}));
    QFile four(out.filePath(QStringLiteral("My Comic-4.jpg")));
    QVERIFY(four.open(QIODevice::ReadOnly));
    // Compared byte for byte with the fixture: extracting copies the stored page and does not
    // encode it again.
    QCOMPARE(four.readAll(), pageImage(4));
    QFile five(out.filePath(QStringLiteral("My Comic-5.png")));
    QVERIFY(five.open(QIODevice::ReadOnly));
    QCOMPARE(five.readAll(), pageImage(5, "PNG"));
    // Kept under a different key from saving, so the two dialogs remember their folders
    // separately.
    QCOMPARE(storedSetting("EXTRACT_PAGE_DIRECTORY").toString(), out.path());
}

// Extraction with nothing open, onto an existing file with No and then Yes, and onto a folder. The
// wording tells the first failure, where no page had any bytes, from the last, where a page could
// not be written.
void TestMainWindowViewer::extractOverwriteAndFailures()
{
    openWindow();
    QTemporaryDir out;
    m_chosenFolder = out.path();
    // Nothing open: no page has bytes.
    m_window->extractPages();
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told.first().title, QStringLiteral("Extract page(s)"));
    QCOMPARE(m_told.first().text, QStringLiteral("The current page could not be extracted."));
    m_told.clear();

    QVERIFY(waitLoaded([&] { m_window->openComicFromPath(m_myComic); }));
    QVERIFY(writeFiles(out.path(), {{QStringLiteral("My Comic-1.jpg"), "old"}}));
    m_answer = QMessageBox::No;
    m_window->extractPages();
    QCOMPARE(m_questions, QList<QString>{QStringLiteral("Overwrite files?")});
    QFile old(out.filePath(QStringLiteral("My Comic-1.jpg")));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    old.close();

    m_answer = QMessageBox::Yes;
    m_window->extractPages();
    // The same QFile is opened anew after each extraction, so it reads what is on disk then and
    // not what was there earlier.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), pageImage(1));
    old.close();
    QVERIFY(m_told.isEmpty());

    QVERIFY(QFile::remove(old.fileName()));
    QVERIFY(QDir().mkpath(old.fileName()));
    m_window->extractPages();
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told.first().text, QStringLiteral("Some pages could not be extracted."));
}

// Escape cancels one mode at a time: glass, translator, flow, full screen; then nothing.
void TestMainWindowViewer::escapeChain()
{
    // With 1, Escape steps back through the modes; escapeCloses() uses 0, where it closes the
    // window.
    writeSetting("ESCAPE_KEY_BEHAVIOR", 1);
    openWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(waitLoaded([&] { m_window->openComicFromPath(m_myComic); }));
    Viewer *viewer = m_window->viewer();
    QAction *escape = action("CLOSE_ACTION_Z");

    // The modes are switched on in a different order from the one Escape undoes: full screen,
    // glass, translator, flow. Undoing the newest first would begin with the flow, so the checks
    // below prove a fixed order.
    m_window->toggleFullScreen();
    QTRY_VERIFY(m_window->isFullScreen());
    action("SHOW_MAGNIFYING_GLASS_ACTION_Z")->trigger();
    QVERIFY(viewer->magnifyingGlassIsVisible());
    QVERIFY(action("SHOW_MAGNIFYING_GLASS_ACTION_Z")->isChecked());
    QVERIFY(action("SIZE_UP_MGLASS_ACTION_Z")->isEnabled());
    viewer->translatorSwitch();
    QTRY_VERIFY(viewer->translatorIsVisible());
    viewer->goToFlowSwitch();
    QTRY_VERIFY(viewer->goToFlowIsVisible());
    // Both slide in; a slide under way is not interrupted, so Escape waits for both to end.
    const auto sliding = [viewer](QObject *pane) {
        // Both panes have their animations below the viewer, so each is picked out by its target
        // object.
        const QList<QPropertyAnimation *> animations = viewer->findChildren<QPropertyAnimation *>();
        return std::any_of(animations.cbegin(), animations.cend(), [pane](const QPropertyAnimation *animation) {
            return animation->targetObject() == pane && animation->state() == QAbstractAnimation::Running;
        });
    };
    QTRY_VERIFY(!sliding(viewer->translatorWidget()) && !sliding(viewer->goToFlowWidget()));

    escape->trigger();
    QVERIFY(!viewer->magnifyingGlassIsVisible());
    QVERIFY(!action("SHOW_MAGNIFYING_GLASS_ACTION_Z")->isChecked());
    QVERIFY(!action("SIZE_UP_MGLASS_ACTION_Z")->isEnabled());
    QVERIFY(viewer->translatorIsVisible());
    QVERIFY(viewer->goToFlowIsVisible());

    escape->trigger();
    // The panes slide out, so their disappearance is waited for, while the glass above is gone at
    // once.
    QTRY_VERIFY(!viewer->translatorIsVisible());
    QVERIFY(viewer->goToFlowIsVisible());

    escape->trigger();
    QTRY_VERIFY(!viewer->goToFlowIsVisible());
    QVERIFY(m_window->isFullScreenMode());

    escape->trigger();
    // The window's own mode flag changes immediately; isFullScreen() follows later, once the
    // window system has answered, hence the wait on the next line.
    QVERIFY(!m_window->isFullScreenMode());
    QTRY_VERIFY(!m_window->isFullScreen());

    escape->trigger();
    QVERIFY(m_window->isVisible());
}

// In this mode Escape closes straight from full screen, without stepping back first, and closing
// still stores the geometry.
void TestMainWindowViewer::escapeCloses()
{
    writeSetting("ESCAPE_KEY_BEHAVIOR", 0);
    openWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->toggleFullScreen();
    action("CLOSE_ACTION_Z")->trigger();
    QVERIFY(!m_window->isVisible());
    QVERIFY(storedSetting("GEOMETRY").isValid());
}

void TestMainWindowViewer::fullScreenAndToolBar()
{
    openWindow();
    // Needed for the tool bar checks: a child widget reports itself visible only while its window
    // is shown.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(m_window->toolBar()->isVisible());

    m_window->toggleFullScreen();
    QTRY_VERIFY(m_window->isFullScreen());
    QVERIFY(m_window->isFullScreenMode());
    QVERIFY(!m_window->toolBar()->isVisible());
    QVERIFY(!m_window->areToolBarsVisible());
    QCOMPARE(storedSetting("FULLSCREEN").toBool(), true);

    m_window->toggleFullScreen();
    QTRY_VERIFY(!m_window->isFullScreen());
    QVERIFY(m_window->toolBar()->isVisible());
    QCOMPARE(storedSetting("FULLSCREEN").toBool(), false);

    // Toggling is remembered at once; hiding by code is not.
    m_window->toggleToolBars();
    QVERIFY(!m_window->toolBar()->isVisible());
    QCOMPARE(storedSetting("SHOW_TOOLBARS").toBool(), false);
    m_window->toggleToolBars();
    QVERIFY(m_window->toolBar()->isVisible());
    QCOMPARE(storedSetting("SHOW_TOOLBARS").toBool(), true);
    m_window->hideToolBars();
    QVERIFY(!m_window->areToolBarsVisible());
    QCOMPARE(storedSetting("SHOW_TOOLBARS").toBool(), true);
    // Brings the bar back after the hiding by code, so that the next toggle hides it and does not
    // show it.
    m_window->showToolBars();

    // Hidden on purpose, the tool bar stays hidden after full screen.
    m_window->toggleToolBars();
    m_window->toggleFullScreen();
    m_window->toggleFullScreen();
    QTRY_VERIFY(!m_window->isFullScreen());
    QVERIFY(!m_window->toolBar()->isVisible());
}

void TestMainWindowViewer::startInFullScreen()
{
    writeSetting("FULLSCREEN", true);
    writeSetting("SHOW_TOOLBARS", true);
    openWindow();
    // The test does not call show(): the stored FULLSCREEN value alone puts the window into full
    // screen.
    QTRY_VERIFY(m_window->isFullScreen());
    QVERIFY(!m_window->areToolBarsVisible());
    QVERIFY(!m_window->toolBar()->isVisible());
    m_window->toggleFullScreen();
    QTRY_VERIFY(!m_window->isFullScreen());
    // SHOW_TOOLBARS was true all along, so leaving full screen brings the bar back although it was
    // not visible at the start.
    QVERIFY(m_window->toolBar()->isVisible());
}

void TestMainWindowViewer::firstStartGeometry_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("expected");
    // The expected values follow one pattern. Height is 84 % of the screen's, 1080 to 907; width
    // is 70 % of that, 634; fractions are cut off. The window is centred across, (1920 - 634) / 2
    // = 643, and sits 20 above the middle, (1080 - 907) / 2 - 20 = 66.
    QTest::addRow("full hd") << QSize(1920, 1080) << QRect(643, 66, 634, 907);
    QTest::addRow("no screen") << QSize(1024, 600) << QRect(336, 28, 352, 504);
    // Width follows from height and not from the screen's width: 1920 gives 1612 high and 1128
    // wide. That is 48 more than the 1080 available, so the centred left edge is -24.
    QTest::addRow("portrait") << QSize(1080, 1920) << QRect(-24, 134, 1128, 1612);
}

void TestMainWindowViewer::firstStartGeometry()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, expected);
    QCOMPARE(MainWindowViewer::firstStartGeometry(screen), expected);
}

// This private X server is 1920 x 1080.
void TestMainWindowViewer::firstStartOnThisScreen()
{
    openWindow();
    // The real screen size is passed to the same function, so the checks hold on a server of
    // another size too.
    const QSize screen = m_window->screen()->size();
    const QRect expected = MainWindowViewer::firstStartGeometry(screen);
    QCOMPARE(m_window->size(), expected.size());
    QCOMPARE(m_window->pos(), expected.topLeft());

    // The size kept at close comes back at the next start.
    m_window->resize(500, 400);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->close();
    // The old window is still alive while this one is built, so the size must come from what
    // close() stored.
    openWindow();
    QCOMPARE(m_window->size(), QSize(500, 400));
}

// A place kept for a screen that is gone still puts the window where it can be seen.
void TestMainWindowViewer::geometryOffScreenComesBack()
{
    {
        QMainWindow far;
        // An unshown window serves to produce a valid geometry record in Qt's own format, placed
        // far outside any usual screen.
        far.setGeometry(30000, 30000, 400, 300);
        writeSetting("GEOMETRY", far.saveGeometry());
    }
    openWindow();
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().intersects(m_window->frameGeometry()));
    // Only the place is corrected; the stored size is kept.
    QCOMPARE(m_window->size(), QSize(400, 300));
}

void TestMainWindowViewer::restyleFollowsTheme()
{
    openWindow();
    const QString light = m_window->toolBar()->styleSheet();
    QCOMPARE(light, m_themes->current().toolbar.styleSheet);
    QVERIFY(!light.isEmpty());
    // A copy of the icon, so its cache key stays available for comparison after the action has
    // been given another.
    const QIcon before = action("OPEN_ACTION_Z")->icon();
    m_themes->use(QStringLiteral("builtin/dark"));
    QTRY_VERIFY(m_window->toolBar()->styleSheet() != light);
    QCOMPARE(m_window->toolBar()->styleSheet(), m_themes->current().toolbar.styleSheet);
    QVERIFY(action("OPEN_ACTION_Z")->icon().cacheKey() != before.cacheKey());
}

// Mode 0 lets a double click switch full screen; mode 1 does not.
void TestMainWindowViewer::doubleClick_data()
{
    QTest::addColumn<int>("mouseMode");
    QTest::addColumn<bool>("toggles");
    QTest::addRow("normal") << 0 << true;
    QTest::addRow("left and right") << 1 << false;
}

void TestMainWindowViewer::doubleClick()
{
    QFETCH(int, mouseMode);
    QFETCH(bool, toggles);
    writeSetting("MOUSE_MODE", mouseMode);
    openWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTest::mouseDClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(m_window->isFullScreenMode(), toggles);
    QTest::mouseDClick(m_window.get(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    // The same expectation as after the left button: in mode 0 full screen stays on, so a right
    // double click must not toggle it back.
    QCOMPARE(m_window->isFullScreenMode(), toggles);
}

void TestMainWindowViewer::dropImageOpensItsFolder()
{
    openWindow();
    QVERIFY(waitLoaded([&] { drop(m_images + QStringLiteral("/p10.jpg")); }));
    QCOMPARE(m_window->openComicPath(), m_images);
    // p1, p2, p10: the dropped image is the third.
    QTRY_COMPARE(m_window->viewer()->getCurrentPageNumber(), 2);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Zimbrel - images"));
    // A folder opened through an image in it is not recorded, unlike one opened through
    // openFolderFromPath() in folderHasNoNeighbours().
    QVERIFY(!storedSetting("recentFiles").isValid());
}

void TestMainWindowViewer::dropComicOpensIt()
{
    openWindow();
    QVERIFY(waitLoaded([&] { drop(m_row + QStringLiteral("/b2.cbz")); }));
    QCOMPARE(m_window->openComicPath(), m_row + QStringLiteral("/b2.cbz"));
    QCOMPARE(m_window->nextComic(), m_row + QStringLiteral("/b10.cbz"));
    QVERIFY(waitLoaded([&] { drop(m_volumes + QStringLiteral("/Vol2")); }));
    QCOMPARE(m_window->openComicPath(), m_volumes + QStringLiteral("/Vol2"));

    // Something that is neither file nor folder opens nothing.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("nothing here")))});
    // Sent directly because drop() insists that the events are accepted, which is not claimed for
    // this path. No load is expected, so nothing is waited for.
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &dropped);
    QCOMPARE(m_window->openComicPath(), m_volumes + QStringLiteral("/Vol2"));
}

// A loopback stand-in for the maker's version file announces a newer version; the answer
// sets the days until the next check.
void TestMainWindowViewer::newVersionQuestion()
{
    QTcpServer stub;
    // Port 0 lets the system pick a free port; serverPort() puts it into the URL below, so the
    // address has to be stored after this line and before the window is built.
    QVERIFY(stub.listen(QHostAddress::LocalHost, 0));
    connect(&stub, &QTcpServer::newConnection, &stub, [&stub] {
        QTcpSocket *socket = stub.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // The body is 10.3.1 and a line feed, 7 bytes, as the length header says. The request
            // is read and thrown away: whatever is asked for gets this answer.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 7\r\nConnection: close\r\n\r\n10.3.1\n");
            socket->disconnectFromHost();
        });
    });
    writeSetting("VERSION_CHECK_URL", QStringLiteral("http://127.0.0.1:%1/version.txt").arg(stub.serverPort()));
    writeSetting("LAST_VERSION_CHECK", QDate::currentDate().addDays(-1));
    openWindow();
    // The date is already today's before any answer has been handled, so it records the check
    // itself and not its outcome.
    QCOMPARE(storedSetting("LAST_VERSION_CHECK").toDate(), QDate::currentDate());
    int asked = 0;
    // Setting the hook after the window is built is early enough: server and window share one
    // thread, and the reply can only arrive once the wait below runs the event loop.
    m_window->askNewVersion = [&asked] {
        ++asked;
        return int(QMessageBox::Ignore);
    };
    QTRY_COMPARE_WITH_TIMEOUT(asked, 1, 10000);
    // Ignore stores 14 days and No stores 1, while Cancel leaves the value from the call before
    // it.
    QCOMPARE(storedSetting("NUM_DAYS_BETWEEN_VERSION_CHECKS").toInt(), 14);

    m_window->askNewVersion = [] { return int(QMessageBox::No); };
    m_window->newVersion();
    QCOMPARE(storedSetting("NUM_DAYS_BETWEEN_VERSION_CHECKS").toInt(), 1);
    m_window->askNewVersion = [] { return int(QMessageBox::Cancel); };
    m_window->newVersion();
    QCOMPARE(storedSetting("NUM_DAYS_BETWEEN_VERSION_CHECKS").toInt(), 1);

    // Checked today: no second fetch.
    m_window.reset();
    // The last check was today, so 0 days have passed and the interval of 1 is not reached. The
    // server is still listening, so a fetch would be answered and the hook would count it.
    writeSetting("NUM_DAYS_BETWEEN_VERSION_CHECKS", 1);
    openWindow();
    asked = 0;
    m_window->askNewVersion = [&asked] {
        ++asked;
        return int(QMessageBox::No);
    };
    // Runs the event loop for half a second so that an unwanted reply would have time to arrive;
    // comparing at once would prove nothing.
    QTest::qWait(500);
    QCOMPARE(asked, 0);
}

// Creates the QApplication that widgets need and runs the slots. The class with Q_OBJECT is
// defined in this source file, so its generated moc code has to be included below it.
QTEST_MAIN(TestMainWindowViewer)
#include "tst_mainwindowviewer.moc"
