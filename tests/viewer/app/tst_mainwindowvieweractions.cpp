/*
 * Builds the viewer's main window under QtTest and checks how its commands look, when they are
 * enabled and what triggering them changes. Commands are fetched from the window by identifier,
 * and a tool-bar copy is reached through a property on its source action. The window reads its
 * settings while it is being built, so a test writes them first, then calls openWindow(), then
 * openComic() if it needs pages. The themes, the temporary folder and the three-page comic are
 * shared by the whole run, while each data row gets a window of its own.
 */
#include "comicfixtures.h"
#include "configuration.h"
#include "editshortcutsdialog.h"
#include "actionsshortcutsmodel.h"
#include "mainwindowfixtures.h"
#include "mainwindowviewer.h"
#include "panels/panelfixtures.h"
#include "shortcutstore.h"
#include "viewer.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace ComicFixtures;
using MainWindowFixtures::writeSetting;
using Zimbrel::MainWindowViewer;

namespace {

// What the action's tool-bar copy is, when it has one.
QAction *mirrorOf(const QAction *action)
{
    // Without the property the QVariant is invalid and value() gives a null pointer, so a caller
    // can check whether a copy exists.
    return action->property("wrappedToolbarAction").value<QAction *>();
}

// Keeps the tool-bar actions that are shown as a QToolButton and drops separators and other
// widgets. The open button is a QToolButton too, so it is in the result, and
// toolBarBeforeOpening() has to step over it.
QList<QAction *> toolBarMirrors(const MainWindowViewer &window)
{
    QList<QAction *> mirrors;
    for (QAction *action : window.toolBar()->actions()) {
        if (!action->isSeparator() && window.toolBar()->widgetForAction(action) != nullptr
            && qobject_cast<QToolButton *>(window.toolBar()->widgetForAction(action)) != nullptr)
            mirrors << action;
    }
    return mirrors;
}

// When a command is expected to be enabled. actionTable() looks twice: with no comic, where Always
// alone counts as on, and with the lone test comic open, where Always, ComicOpen and ComicLoaded
// count as on. Siblings stays off there because that comic has no neighbours.
enum class Enabled { Always, ComicOpen, ComicLoaded, Never, Siblings };

} // namespace

// The viewer's commands as the window builds them: every identifier's text, default key
// and enabled state, the tool-bar copies, the page view's menu, the editor groups, and
// shortcuts that outlive a restart. Real window, real settings file, a real cbz.
class TestMainWindowViewerActions : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these four by name. The first two run once around the whole run, init() and
    // cleanup() around every test function and every data row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the rows for the slot of the same name, which then runs once
    // for each row.
    void actionTable_data();
    void actionTable();
    void mirrorsFollowAndTriggerOnce();
    void toolBarBeforeOpening();
    void pageViewMenu_data();
    void pageViewMenu();
    void recentMenu();
    void fitModeAtStart_data();
    void fitModeAtStart();
    void continuousLeavesThroughGroup();
    void editorGroups();
    void editorRefusesTakenSequence();
    void shortcutsSurviveRestart();
    void pageKeysNeedThePageView();
    void iconsFollowTheTheme();

private:
    // Settings that the window reads at start must be written before this call.
    void openWindow();
    // Pass false for waitForPage when the window is in continuous mode, since the bookmark command
    // would not become enabled by itself.
    void openComic(const QString &path, bool waitForPage = true);

    // Shared by all tests. Members are destroyed in reverse order, so being first here makes it
    // outlive the window.
    std::unique_ptr<ViewerThemes> m_themes;
    // Deletes the folder and the comic inside it when the test object goes.
    QTemporaryDir m_dir;
    QString m_comic;
    // Null between tests; cleanup() empties it after each row.
    std::unique_ptr<MainWindowViewer> m_window;
};

void TestMainWindowViewerActions::initTestCase()
{
    // Qt derives default settings and data locations from these two names, so they are set before
    // the themes or a window exist.
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Zimbrel"));
    m_themes = std::make_unique<ViewerThemes>();
    QVERIFY(m_dir.isValid());
    // Alone in its folder, so it has no neighbours.
    QDir().mkpath(m_dir.filePath(QStringLiteral("alone")));
    m_comic = m_dir.filePath(QStringLiteral("alone/comic.cbz"));
    QString error;
    // makeArchive() puts its reason into error, and QVERIFY2 prints it if the comic could not be
    // made.
    QVERIFY2(makeArchive(m_comic, Packer::ZipStored, numberedPages(3), &error), qPrintable(error));
}

// Takes things down in the reverse order of their making: the window was built on top of the
// themes, so it goes first.
void TestMainWindowViewerActions::cleanupTestCase()
{
    m_window.reset();
    m_themes.reset();
}

void TestMainWindowViewerActions::init()
{
    // No version check leaves the machine, and the release notes are already seen.
    MainWindowFixtures::freshSettings();
}

// QtTest calls this after a failed check as well, so an aborted test does not hand its window to
// the next one.
void TestMainWindowViewerActions::cleanup()
{
    m_window.reset();
}

// A test that opens a second window must reset m_window itself first. make_unique builds the new
// window before the assignment destroys the old one, so without the reset both would be alive at
// once and the new one would start before the old one had finished.
void TestMainWindowViewerActions::openWindow()
{
    m_window = std::make_unique<MainWindowViewer>();
    // The run has nobody to answer a box: messages are dropped and each question gets No. Both
    // handlers are put in place after construction, so they do not cover what the constructor
    // itself might say.
    m_window->tell = [](QMessageBox::Icon, const QString &, const QString &) {};
    m_window->askQuestion = [](const QString &, const QString &) { return QMessageBox::No; };
}

void TestMainWindowViewerActions::openComic(const QString &path, bool waitForPage)
{
    // wait() reports an emission that comes while it is waiting. The test therefore relies on
    // comicLoaded arriving from the event loop, after openComicFromPath() has returned.
    QSignalSpy loaded(m_window->viewer(), &Viewer::comicLoaded);
    m_window->openComicFromPath(path);
    QVERIFY(loaded.wait(10000));
    // In paged mode the page arrives a little later and makes the bookmark available;
    // the strip of continuous mode does so only once the reader moves.
    if (waitForPage)
        QTRY_VERIFY_WITH_TIMEOUT(m_window->actionById(QStringLiteral("SET_BOOKMARK_ACTION_Z"))->isEnabled(), 10000);
}

// The column names and types here must match the QFETCH lines in actionTable(), and the order must
// match the values streamed by row().
void TestMainWindowViewerActions::actionTable_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<int>("enabled");

    // The identifier doubles as the row's name, so a failure says which command broke. The enum
    // travels as an int because the column is declared as int.
    const auto row = [](const char *id, const char *text, const char *key, bool checkable, Enabled enabled) {
        QTest::newRow(id) << QString::fromLatin1(id) << QString::fromLatin1(text) << QString::fromLatin1(key)
                          << checkable << int(enabled);
    };
    // The key is written in Qt's portable text form, and an empty string means no default key. The
    // & that marks the mnemonic is part of the compared text.
    row("OPEN_ACTION_Z", "&Open", "O", false, Enabled::Always);
    row("OPEN_FOLDER_ACTION_Z", "Open Folder", "Ctrl+O", false, Enabled::Always);
    row("OPEN_LATEST_COMIC_Z", "Open latest comic", "Ctrl+R", false, Enabled::Always);
    row("SAVE_IMAGE_ACTION_Z", "Save", "", false, Enabled::ComicOpen);
    row("EXTRACT_PAGES_ACTION_Z", "Extract page(s)", "", false, Enabled::ComicOpen);
    // The test comic sits alone in its folder, so these two must stay disabled even after it has
    // been opened.
    row("OPEN_PREVIOUS_COMIC_ACTION_Z", "Previous Comic", "Ctrl+Left", false, Enabled::Siblings);
    row("OPEN_NEXT_COMIC_ACTION_Z", "Next Comic", "Ctrl+Right", false, Enabled::Siblings);
    row("PREV_ACTION_Z", "&Previous", "Left", false, Enabled::ComicOpen);
    row("NEXT_ACTION_Z", "&Next", "Right", false, Enabled::ComicOpen);
    // A true in the fourth column marks commands that hold a state, such as the fit modes. The
    // others just run once when triggered.
    row("ADJUST_HEIGHT_Z", "Fit Height", "", true, Enabled::ComicOpen);
    row("ADJUST_WIDTH_Z", "Fit Width", "", true, Enabled::ComicOpen);
    row("ADJUST_TO_FULL_SIZE_ACTION_Z", "Show full size", "W", true, Enabled::ComicOpen);
    row("FIT_TO_PAGE_ACTION_Z", "Fit to page", "", true, Enabled::ComicOpen);
    row("RESET_ZOOM_ACTION_Z", "Reset zoom", "Ctrl+0", false, Enabled::ComicOpen);
    row("ZOOM_PLUS_ACTION_Z", "Zoom+", "+", false, Enabled::ComicOpen);
    row("ZOOM_MINUS_ACTION_Z", "Zoom-", "-", false, Enabled::ComicOpen);
    row("LEFT_ROTATION_ACTION_Z", "Rotate image to the left", "L", false, Enabled::ComicOpen);
    row("RIGHT_ROTATION_ACTION_Z", "Rotate image to the right", "R", false, Enabled::ComicOpen);
    row("DOUBLE_PAGE_ACTION_Z", "Double page mode", "D", true, Enabled::ComicOpen);
    row("DOUBLE_MANGA_PAGE_ACTION_Z", "Double page manga mode", "J", true, Enabled::ComicOpen);
    row("GO_TO_PAGE_ACTION_Z", "Go To", "G", false, Enabled::ComicOpen);
    row("OPTIONS_ACTION_Z", "Options", "C", false, Enabled::Always);
    row("HELP_ABOUT_ACTION_Z", "Help", "F1", false, Enabled::Always);
    row("SHOW_MAGNIFYING_GLASS_ACTION_Z", "Magnifying glass", "Z", true, Enabled::ComicOpen);
    // ComicLoaded marks commands that belong to a page being shown. openComic() waits for this
    // very command, so by the time the table looks again the page has arrived.
    row("SET_BOOKMARK_ACTION_Z", "Set bookmark", "Ctrl+M", true, Enabled::ComicLoaded);
    row("SHOW_BOOKMARKS_ACTION_Z", "Show bookmarks", "M", false, Enabled::ComicOpen);
    row("SHOW_SHORCUTS_ACTION_Z", "Show keyboard shortcuts", "", false, Enabled::Always);
    row("SHOW_INFO_ACTION_Z", "Show Info", "I", false, Enabled::ComicOpen);
    row("CLOSE_ACTION_Z", "Escape", "Esc", false, Enabled::Always);
    row("SHOW_DICTIONARY_ACTION_Z", "Show Dictionary", "T", false, Enabled::ComicOpen);
    row("SHOW_FLOW_ACTION_Z", "Show go to flow", "S", false, Enabled::ComicOpen);
    row("SHOW_EDIT_SHORTCUTS_ACTION_Z", "Edit shortcuts", "", false, Enabled::Always);
    row("TOGGLE_FULL_SCREEN_ACTION_Z", "Toggle fullscreen mode", "F", false, Enabled::Always);
    row("TOGGLE_TOOL_BARS_ACTION_Z", "Hide/show toolbar", "H", false, Enabled::Always);
    // These remain disabled with a comic open, as the table never switches the magnifying glass
    // on.
    row("SIZE_UP_MGLASS_ACTION_Z", "Size up magnifying glass", "]", false, Enabled::Never);
    row("SIZE_DOWN_MGLASS_ACTION_Z", "Size down magnifying glass", "[", false, Enabled::Never);
    row("ZOOM_IN_MGLASS_ACTION_Z", "Zoom in magnifying glass", "*", false, Enabled::Never);
    row("ZOOM_OUT_MGLASS_ACTION_Z", "Zoom out magnifying glass", "_", false, Enabled::Never);
    row("RESET_MGLASS_ACTION_Z", "Reset magnifying glass", "/", false, Enabled::Never);
    // Unlike the single fit modes above, this one is usable with no comic open.
    row("CHANGE_FIT_ACTION_Z", "Toggle between fit to width and fit to height", "A", false, Enabled::Always);
    row("AUTO_SCROLL_FORWARD_ACTION_Z", "Autoscroll down", "Space", false, Enabled::ComicLoaded);
    row("AUTO_SCROLL_BACKWARD_ACTION_Z", "Autoscroll up", "B", false, Enabled::ComicLoaded);
    row("AUTO_SCROLL_FORWARD_HORIZONTAL_FIRST_ACTION_Z", "Autoscroll forward, horizontal first", "", false, Enabled::ComicLoaded);
    row("AUTO_SCROLL_BACKWARD_HORIZONTAL_FIRST_ACTION_Z", "Autoscroll backward, horizontal first", "", false, Enabled::ComicLoaded);
    row("AUTO_SCROLL_FORWARD_VERTICAL_FIRST_ACTION_Z", "Autoscroll forward, vertical first", "", false, Enabled::ComicLoaded);
    row("AUTO_SCROLL_BACKWARD_VERTICAL_FIRST_ACTION_Z", "Autoscroll backward, vertical first", "", false, Enabled::ComicLoaded);
    row("MOVE_DOWN_ACTION_Z", "Move down", "Down", false, Enabled::ComicLoaded);
    row("MOVE_UP_ACTION_Z", "Move up", "Up", false, Enabled::ComicLoaded);
    // Left and Right are already the default keys of Previous and Next, and these two have none.
    row("MOVE_LEFT_ACTION_Z", "Move left", "", false, Enabled::ComicLoaded);
    row("MOVE_RIGHT_ACTION_Z", "Move right", "", false, Enabled::ComicLoaded);
    row("GO_TO_FIRST_PAGE_ACTION_Z", "Go to the first page", "Home", false, Enabled::ComicLoaded);
    row("GO_TO_LAST_PAGE_ACTION_Z", "Go to the last page", "End", false, Enabled::ComicLoaded);
    row("OFFSET_DOUBLE_PAGE_TO_THE_LEFT_Z", "Offset double page to the left", "Ctrl+Shift+Left", false, Enabled::ComicLoaded);
    row("OFFSET_DOUBLE_PAGE_TO_THE_RIGHT_Z", "Offset double page to the right", "Ctrl+Shift+Right", false, Enabled::ComicLoaded);
}

// Builds a window for every row, so one command's state cannot lean on what another row did. Text,
// key and checkability are read before a comic is opened, the enabled state before and after.
void TestMainWindowViewerActions::actionTable()
{
    QFETCH(QString, identifier);
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(bool, checkable);
    QFETCH(int, enabled);

    openWindow();
    QAction *action = m_window->actionById(identifier);
    QVERIFY(action != nullptr);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), key);
    QCOMPARE(action->isCheckable(), checkable);
    // With no comic, Always is the one value that expects an enabled action. NEXT_ACTION_Z has
    // ComicOpen, so the right side is false and the action must be off.
    QCOMPARE(action->isEnabled(), Enabled(enabled) == Enabled::Always);

    openComic(m_comic);
    // The same row now gives true for NEXT_ACTION_Z, while OPEN_NEXT_COMIC_ACTION_Z with Siblings
    // and the glass commands with Never still give false.
    const bool expected = Enabled(enabled) == Enabled::Always || Enabled(enabled) == Enabled::ComicOpen
        || Enabled(enabled) == Enabled::ComicLoaded;
    QCOMPARE(action->isEnabled(), expected);
}

// Checks both directions between a command and its tool-bar copy: state flows from source to copy,
// and a click on the copy's button runs the source.
void TestMainWindowViewerActions::mirrorsFollowAndTriggerOnce()
{
    openWindow();
    openComic(m_comic);
    QAction *height = m_window->actionById(QStringLiteral("ADJUST_HEIGHT_Z"));
    QAction *width = m_window->actionById(QStringLiteral("ADJUST_WIDTH_Z"));
    QAction *mirror = mirrorOf(height);
    QVERIFY(mirror != nullptr);
    // The copy has no QObject parent, so neither the source action nor the window deletes it
    // through the object tree.
    QVERIFY(mirror->parent() == nullptr);
    // Checks that both have a picture or neither has, not that the pictures are equal.
    QVERIFY(mirror->icon().isNull() == height->icon().isNull());
    // A copy that repeated its source's key would make the sequence ambiguous, and Qt then
    // triggers neither action.
    QVERIFY(mirror->shortcut().isEmpty());

    // Moves the check mark to width first, so that the click on height below has something to
    // change.
    width->trigger();
    QVERIFY(width->isChecked());
    QVERIFY(mirrorOf(width)->isChecked());

    // The spy watches the source, although the click lands on the copy. Exactly one signal means
    // the click got through and the syncing between the two did not echo it into a second run.
    QSignalSpy triggered(height, &QAction::triggered);
    QWidget *button = m_window->toolBar()->widgetForAction(mirror);
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(triggered.count(), 1);
    QVERIFY(height->isChecked());
    QVERIFY(mirror->isChecked());
    // The fit modes exclude one another, so checking height must clear width, and the cleared
    // state has to reach width's copy as well.
    QVERIFY(!width->isChecked());
    QVERIFY(!mirrorOf(width)->isChecked());
    QVERIFY(!m_window->continuousScrollAction()->isChecked());
    // 2 is the stored number for fit height; fitModeAtStart_data() lists the others.
    QCOMPARE(Zimbrel::Configuration::instance().getFitMode(), 2);

    // A source switched off by code takes its button with it.
    QAction *save = m_window->actionById(QStringLiteral("SAVE_IMAGE_ACTION_Z"));
    save->setEnabled(false);
    QVERIFY(!mirrorOf(save)->isEnabled());
    save->setEnabled(true);
    QVERIFY(mirrorOf(save)->isEnabled());
}

// With no comic open, the tool bar must offer just the commands that make sense without one.
void TestMainWindowViewerActions::toolBarBeforeOpening()
{
    openWindow();
    const QStringList alwaysOn = {QStringLiteral("Show keyboard shortcuts"), QStringLiteral("Options"),
                                  QStringLiteral("Help"), QStringLiteral("&Open")};
    int buttons = 0;
    for (QAction *mirror : toolBarMirrors(*m_window)) {
        if (mirror == m_window->toolBar()->actions().first())
            continue; // the open button's own place
        ++buttons;
        // Comparing the two booleans catches both mistakes: a listed button that is off and an
        // unlisted one that is on. Save is off and not listed, so false equals false and it
        // passes.
        QVERIFY2(mirror->isEnabled() == alwaysOn.contains(mirror->text()), qPrintable(mirror->text()));
    }
    // Guards the loop above, which would pass without checking anything if the tool bar gave no
    // buttons.
    QVERIFY(buttons > 20);

    // The open button holds the three open commands and the recent menu.
    auto *open = qobject_cast<QToolButton *>(m_window->toolBar()->widgetForAction(m_window->toolBar()->actions().first()));
    QVERIFY(open != nullptr);
    // The size is checked before at(3) is used below, since an index past the end is not allowed.
    QCOMPARE(open->actions().size(), 4);
    QCOMPARE(open->defaultAction()->text(), QStringLiteral("&Open"));
    QCOMPARE(open->actions().at(3)->menu()->title(), QStringLiteral("Open recent"));
    QVERIFY(open->isEnabled());
}

// With ActionsContextMenu Qt builds the menu from the widget's own actions(). In mouse mode 1 the
// page view must show no menu of its own.
void TestMainWindowViewerActions::pageViewMenu_data()
{
    QTest::addColumn<int>("mouseMode");
    QTest::addColumn<int>("policy");
    QTest::newRow("normal") << 0 << int(Qt::ActionsContextMenu);
    QTest::newRow("left and right") << 1 << int(Qt::NoContextMenu);
    QTest::newRow("hot areas") << 2 << int(Qt::ActionsContextMenu);
}

void TestMainWindowViewerActions::pageViewMenu()
{
    QFETCH(int, mouseMode);
    QFETCH(int, policy);
    writeSetting("MOUSE_MODE", mouseMode);
    openWindow();
    QCOMPARE(int(m_window->viewer()->contextMenuPolicy()), policy);

    // The list is compared in all three mouse modes, so mode 1 changes the policy and leaves the
    // actions attached. Separators become "|", which lets a single string check order and grouping
    // together.
    QStringList texts;
    for (QAction *action : m_window->viewer()->actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    const QString expected = QStringLiteral(
        "&Open,Open Folder,Save,Extract page(s),Previous Comic,Next Comic,|,&Previous,&Next,Go To,|,"
        "Fit Height,Fit Width,Show full size,Fit to page,Continuous scroll,|,Rotate image to the left,"
        "Rotate image to the right,Double page mode,Double page manga mode,|,Magnifying glass,Zoom+,Zoom-,"
        "Reset zoom,|,Set bookmark,Show bookmarks,|,Show Dictionary,Show go to flow,Show Info,|,"
        "Show keyboard shortcuts,Edit shortcuts,Options,Help,|,Escape");
    QCOMPARE(texts.join(QLatin1Char(',')), expected);
}

// recentSize sets how many entries the window prepares. The first half checks that zero is
// accepted, the second that unused entries stay hidden.
void TestMainWindowViewerActions::recentMenu()
{
    writeSetting("recentSize", 0);
    openWindow();
    QVERIFY(m_window->recentActions().isEmpty());
    auto *open = qobject_cast<QToolButton *>(m_window->toolBar()->widgetForAction(m_window->toolBar()->actions().first()));
    QMenu *menu = open->actions().at(3)->menu();
    // With no recent entries the menu still has its fixed tail, a separator and Clear, which makes
    // two.
    QCOMPARE(menu->actions().size(), 2);
    QVERIFY(menu->actions().at(0)->isSeparator());
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Clear"));

    // From here on open and menu point into a destroyed window. The rest asks the new window for
    // everything.
    m_window.reset();
    writeSetting("recentSize", 3);
    openWindow();
    // All three entries exist from the start, hidden because no file has been opened yet.
    QCOMPARE(m_window->recentActions().size(), 3);
    for (QAction *recent : m_window->recentActions())
        QVERIFY(!recent->isVisible());
}

// Numbers 1 to 4 name the stored fit modes. Values outside that range, here 0 and 7, must fall
// back to Fit to page, and continuous scroll wins over whatever fit mode is stored.
void TestMainWindowViewerActions::fitModeAtStart_data()
{
    QTest::addColumn<int>("fitMode");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<QString>("checked");
    QTest::newRow("width") << 1 << false << QStringLiteral("Fit Width");
    QTest::newRow("height") << 2 << false << QStringLiteral("Fit Height");
    QTest::newRow("full size") << 3 << false << QStringLiteral("Show full size");
    QTest::newRow("page") << 4 << false << QStringLiteral("Fit to page");
    QTest::newRow("zero") << 0 << false << QStringLiteral("Fit to page");
    QTest::newRow("seven") << 7 << false << QStringLiteral("Fit to page");
    QTest::newRow("continuous wins") << 1 << true << QStringLiteral("Continuous scroll");
}

void TestMainWindowViewerActions::fitModeAtStart()
{
    QFETCH(int, fitMode);
    QFETCH(bool, continuous);
    QFETCH(QString, checked);
    writeSetting("FITMODE", fitMode);
    writeSetting("CONTINUOUS_SCROLL", continuous);
    openWindow();
    QStringList on;
    // Reaching the group through the continuous action also shows that it shares the group with
    // the fit modes. All checked texts are collected, so none checked fails as surely as two: fit
    // mode 7 must give exactly one entry, Fit to page.
    for (QAction *action : m_window->continuousScrollAction()->actionGroup()->actions()) {
        if (action->isChecked())
            on << action->text();
    }
    QCOMPARE(on, QStringList{checked});
}

// Continuous scroll has no separate way out here: choosing a fit mode in the same group must end
// it in the action, in the viewer and in the stored settings.
void TestMainWindowViewerActions::continuousLeavesThroughGroup()
{
    writeSetting("CONTINUOUS_SCROLL", true);
    openWindow();
    openComic(m_comic, false);
    QVERIFY(m_window->continuousScrollAction()->isChecked());
    QVERIFY(m_window->viewer()->isContinuousScroll());

    // Triggering width has to store two things, continuous scroll off and fit mode 1, both checked
    // below.
    m_window->actionById(QStringLiteral("ADJUST_WIDTH_Z"))->trigger();
    QVERIFY(!m_window->continuousScrollAction()->isChecked());
    QVERIFY(!m_window->viewer()->isContinuousScroll());
    QCOMPARE(Zimbrel::Configuration::instance().getContinuousScroll(), false);
    QCOMPARE(Zimbrel::Configuration::instance().getFitMode(), 1);
}

// Checks what the shortcut editor is given: its groups with a name and an icon each, and the
// store's full list of actions.
void TestMainWindowViewerActions::editorGroups()
{
    openWindow();
    EditShortcutsDialog *dialog = m_window->shortcutsDialog();
    QAbstractItemModel *groups = dialog->groupsModel;
    QStringList names;
    for (int row = 0; row < groups->rowCount(); ++row)
        names << groups->index(row, 0).data().toString();
    // Compared character for character and in the model's order, so renaming a group in the
    // program means changing it here.
    QCOMPARE(names, (QStringList{QStringLiteral("Comics"), QStringLiteral("General"), QStringLiteral("Magnifiying glass"),
                                 QStringLiteral("Page adjustement"), QStringLiteral("Reading")}));
    for (int row = 0; row < groups->rowCount(); ++row)
        QVERIFY2(!groups->index(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull(), qPrintable(names.at(row)));

    const QList<QAction *> all = ShortcutStore::instance().allActions();
    // 54 of the 55 carry an identifier, as many as actionTable_data() has rows; the continuous
    // scroll action has none. A new command changes these counts and needs a row in the table.
    QCOMPARE(all.size(), 55);
    int withIdentifier = 0;
    for (QAction *action : all)
        withIdentifier += action->data().toString().isEmpty() ? 0 : 1;
    QCOMPARE(withIdentifier, 54);
    QCOMPARE(all.first()->text(), QStringLiteral("&Open"));
    QCOMPARE(all.last()->text(), QStringLiteral("Go To"));
}

void TestMainWindowViewerActions::editorRefusesTakenSequence()
{
    openWindow();
    // A model of the test's own on the store the window has filled, so it knows the keys of all
    // commands while listing just one.
    ActionsShortcutsModel model(nullptr, &ShortcutStore::instance());
    QAction *save = m_window->actionById(QStringLiteral("SAVE_IMAGE_ACTION_Z"));
    model.setActions({save});
    QSignalSpy conflict(&model, &ActionsShortcutsModel::conflict);
    // The key is edited in the last column; row 0 is Save, the single action given to the model.
    const QModelIndex keyCell = model.index(0, model.columnCount() - 1);
    // Ctrl+O is the default key of Open Folder. The model must refuse it, report one conflict and
    // leave Save without a key.
    QVERIFY(!model.setData(keyCell, QKeySequence(Qt::CTRL | Qt::Key_O).toString()));
    QCOMPARE(conflict.count(), 1);
    QVERIFY(save->shortcut().isEmpty());
    // A free sequence is accepted and lands on the action at once, with no separate apply step.
    QVERIFY(model.setData(keyCell, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S).toString()));
    QCOMPARE(save->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
}

void TestMainWindowViewerActions::shortcutsSurviveRestart()
{
    openWindow();
    QAction *save = m_window->actionById(QStringLiteral("SAVE_IMAGE_ACTION_Z"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    ShortcutStore::instance().saveShortcut(save);
    QAction *open = m_window->actionById(QStringLiteral("OPEN_ACTION_Z"));
    // An emptied key is a choice too: after the restart it must stay empty instead of going back
    // to the default O.
    open->setShortcut(QKeySequence());
    ShortcutStore::instance().saveShortcut(open);
    // No identifier, so nowhere to keep it.
    m_window->continuousScrollAction()->setShortcut(QKeySequence(Qt::Key_K));
    ShortcutStore::instance().saveShortcut(m_window->continuousScrollAction());

    // The old window has to be gone before the next one is built, or this would not be a restart.
    m_window.reset();
    openWindow();
    QCOMPARE(m_window->actionById(QStringLiteral("SAVE_IMAGE_ACTION_Z"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QVERIFY(m_window->actionById(QStringLiteral("OPEN_ACTION_Z"))->shortcut().isEmpty());
    QVERIFY(m_window->continuousScrollAction()->shortcut().isEmpty());
    // Nothing was saved for this command, so it must come back with its default key.
    QCOMPARE(m_window->actionById(QStringLiteral("OPEN_FOLDER_ACTION_Z"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

    QSettings settings(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("shortcuts"));
    // Two entries, for Save and Open. Neither the action without an identifier nor the untouched
    // defaults may be written.
    QCOMPARE(settings.childKeys().size(), 2);
}

// The page keys must work while the page view has the focus and do nothing while another widget
// has it.
void TestMainWindowViewerActions::pageKeysNeedThePageView()
{
    openWindow();
    m_window->show();
    // A widget gets the keyboard focus only in an active window, so the window has to be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    openComic(m_comic);
    m_window->activateWindow();
    m_window->viewer()->setFocus();
    QTRY_VERIFY(m_window->viewer()->hasFocus());
    QCOMPARE(m_window->viewer()->getCurrentPageNumber(), 0);
    QTest::keyClick(m_window->viewer(), Qt::Key_Right);
    // Right is the default key of Next, and page numbers count from 0, so one press leads to page
    // 1. The turn may take a moment, hence the retrying compare.
    QTRY_COMPARE(m_window->viewer()->getCurrentPageNumber(), 1);

    // With the focus on the tool bar the same key turns nothing.
    QWidget *button = m_window->toolBar()->widgetForAction(m_window->toolBar()->actions().first());
    // setFocus() needs a policy that accepts focus, so the button is given one for this check.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Right);
    // A retrying compare would succeed at once here, so the test leaves a wrong page turn 50 ms to
    // show itself.
    QTest::qWait(50);
    QCOMPARE(m_window->viewer()->getCurrentPageNumber(), 1);
}

// Switches themes under a living window and expects the existing actions and their tool-bar copies
// to change pictures without being rebuilt.
void TestMainWindowViewerActions::iconsFollowTheTheme()
{
    // Chosen before the window is built, so the first pictures are known to be the light ones.
    m_themes->use(QStringLiteral("builtin/light"));
    openWindow();
    QAction *open = m_window->actionById(QStringLiteral("OPEN_ACTION_Z"));
    QAction *latest = m_window->actionById(QStringLiteral("OPEN_LATEST_COMIC_Z"));
    QAction *next = m_window->actionById(QStringLiteral("OPEN_NEXT_COMIC_ACTION_Z"));
    QVERIFY(!open->icon().isNull());
    QVERIFY(!mirrorOf(open)->icon().isNull());
    QVERIFY(m_window->actionById(QStringLiteral("RESET_ZOOM_ACTION_Z"))->icon().isNull());
    // Two commands share one picture.
    const QImage latestImage = latest->icon().pixmap(32, 32).toImage();
    // QIcon has no equality operator, so the icons are drawn at a fixed size and compared as
    // images.
    QCOMPARE(latestImage, next->icon().pixmap(32, 32).toImage());
    const QImage lightOpen = open->icon().pixmap(32, 32).toImage();
    const QImage lightMirror = mirrorOf(open)->icon().pixmap(18, 18).toImage();

    m_themes->use(QStringLiteral("builtin/dark"));
    QVERIFY(open->icon().pixmap(32, 32).toImage() != lightOpen);
    QVERIFY(mirrorOf(open)->icon().pixmap(18, 18).toImage() != lightMirror);
    // Going back must give the first picture again, which shows that the difference came from the
    // theme and not from drawing it anew.
    m_themes->use(QStringLiteral("builtin/light"));
    QCOMPARE(open->icon().pixmap(32, 32).toImage(), lightOpen);
}

// Supplies main() with a QApplication. The moc include that follows is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestMainWindowViewerActions)
#include "tst_mainwindowvieweractions.moc"
