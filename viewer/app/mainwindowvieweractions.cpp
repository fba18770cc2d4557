/*
 * Builds the window's commands and wires them to three places: the tool bar, the page view's
 * action list and the shortcut editor. buildActions creates the source actions and must run first,
 * when the page view and dialogs already exist, because the other builders use its pointers.
 * buildToolBar puts parentless mirrors of the sources on the bar and the sources themselves on the
 * page view, which makes their keys work. setUpShortcutsManagement adds commands that have no
 * button and passes the grouped list to the dialog and the shortcut store. restyleActions gives a
 * source one icon and its mirror another, finding the mirror through a property on the source.
 */
#include "mainwindowviewer.h"

#include "bookmarksdialog.h"
#include "configuration.h"
#include "editshortcutsdialog.h"
#include "helpaboutdialog.h"
#include "optionsdialog.h"
#include "shortcutstore.h"
#include "thememanager.h"
#include "viewer.h"
#include "zimbrelslider.h"
#include "zimbreltoolbarstretch.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {


// Key of the dynamic property in which a source action keeps the pointer to its mirror.
// wrapToolbarAction writes it and mirrorOf reads it.
const char *const kMirrorProperty = "wrappedToolbarAction";

// Gives null for an action that was never wrapped, since an unset property converts to a null
// pointer. The stored pointer is a bare one, so it holds good just as long as m_toolbarMirrors
// keeps the mirror.
QAction *mirrorOf(const QAction *action)
{
    return action->property(kMirrorProperty).value<QAction *>();
}

} // namespace

namespace Zimbrel {

// For commands whose key must work although no button or page view entry carries them, such as
// "Open latest comic" or the full screen toggle. The identifier goes into the action's data, where
// actionById looks for it, and also selects the key sequence in the store.
QAction *MainWindowViewer::makeShortcutAction(const QString &text, const QString &identifier)
{
    auto *action = new QAction(text, this);
    action->setData(identifier);
    action->setShortcut(ShortcutStore::instance().keySequence(identifier));
    // Being a child of the window is not enough: Qt activates a shortcut only for an action that
    // has been added to some widget. Without this line the key would do nothing.
    addAction(action);
    return action;
}

// A linear search that returns the first match, or null if there is none. Actions made by
// setUpShortcutsManagement can be found only after that method has run.
QAction *MainWindowViewer::actionById(const QString &identifier) const
{
    // Actions without an identifier have empty data, which reads as an empty string. An empty
    // argument would therefore match one of them, for instance "Clear".
    if (identifier.isEmpty())
        return nullptr;
    // Direct children are enough, because the source actions have the window as parent. The
    // separators belong to the page view and the mirrors have no parent, so neither turns up here.
    const QList<QAction *> actions = findChildren<QAction *>(Qt::FindDirectChildrenOnly);
    for (QAction *action : actions) {
        // Recent slots are children of the window too; they are left out whatever their data
        // holds, so a slot cannot pass for a command.
        if (action->data().toString() == identifier && !recentComicActions.contains(action))
            return action;
    }
    return nullptr;
}

// Makes a second action for the bar that can carry its own icon and has no shortcut, so the
// source's key stays unique. Text is copied once; enabled, checkable and checked are kept in step
// afterwards. Wrap a source once only: a second call overwrites the property, and the first mirror
// would no longer receive icons from restyleActions.
QAction *MainWindowViewer::wrapToolbarAction(QAction *source)
{
    auto mirror = std::make_unique<QAction>(source->text());
    QAction *wrapped = mirror.get();
    wrapped->setEnabled(source->isEnabled());
    wrapped->setCheckable(source->isCheckable());
    wrapped->setChecked(source->isChecked());
    source->setProperty(kMirrorProperty, QVariant::fromValue(wrapped));

    // Forwards the signal instead of calling the source's trigger(), which would flip a checkable
    // source a second time. Qt emits toggled before triggered, so the source already has the new
    // check state when its handlers run.
    connect(wrapped, &QAction::triggered, source, &QAction::triggered);
    // Covers changes made in code, such as disabling a source. The connection lives as long as the
    // source but uses a bare pointer to the mirror, so the mirror must exist while the source can
    // still change.
    connect(source, &QAction::changed, source, [source, wrapped] {
        wrapped->setEnabled(source->isEnabled());
        wrapped->setCheckable(source->isCheckable());
        wrapped->setChecked(source->isChecked());
    });
    // The two toggled connections form a ring that stops by itself, because setChecked with the
    // current value emits nothing. Clicking an unchecked mirror checks it, that checks the source,
    // and the source's call back to the mirror changes nothing.
    connect(wrapped, &QAction::toggled, source, &QAction::setChecked);
    connect(source, &QAction::toggled, wrapped, &QAction::setChecked);

    // Moving the owner does not move the action, so the pointer in the property, in the
    // connections and in the return value stays valid, even when the vector grows.
    m_toolbarMirrors.push_back(std::move(mirror));
    return wrapped;
}

// Connects straight to m_viewer and to the options, help and shortcuts dialogs, so these must be
// created before the call; a connection to a null receiver is simply not made. Most commands use
// triggered, which setChecked does not emit, so checking them in code does not run the command.
void MainWindowViewer::buildActions()
{
    // Unlike makeShortcutAction, this does not add the action to any widget; its key starts to
    // work when buildToolBar adds it to the page view. A null identifier means no data and no key,
    // and so no match in actionById.
    const auto make = [this](const char *text, const char *toolTip, const char *identifier) {
        auto *action = new QAction(tr(text), this);
        if (toolTip != nullptr)
            action->setToolTip(tr(toolTip));
        if (identifier != nullptr) {
            action->setData(QString::fromLatin1(identifier));
            action->setShortcut(ShortcutStore::instance().keySequence(QString::fromLatin1(identifier)));
        }
        return action;
    };
    Configuration &config = Configuration::instance();

    openAction = make("&Open", "Open a comic", "OPEN_ACTION_Z");
    // open has several overloads; the empty qOverload picks the one without arguments, which shows
    // the file chooser.
    connect(openAction, &QAction::triggered, this, qOverload<>(&MainWindowViewer::open));

    openFolderAction = make("Open Folder", "Open image folder", "OPEN_FOLDER_ACTION_Z");
    connect(openFolderAction, &QAction::triggered, this, &MainWindowViewer::openFolder);

    openLatestComicAction = makeShortcutAction(tr("Open latest comic"), QStringLiteral("OPEN_LATEST_COMIC_Z"));
    openLatestComicAction->setToolTip(tr("Open the latest comic opened in the previous reading session"));
    connect(openLatestComicAction, &QAction::triggered, this, &MainWindowViewer::openLatestComic);

    // The number of slots is read once, here. A negative setting counts as 0 and gives no slots.
    // The slots start hidden, so those without a comic leave no blank lines in the recent menu.
    const int recentSize = std::max(0, config.getRecentSize());
    for (int i = 0; i < recentSize; ++i) {
        auto *recent = new QAction(this);
        recent->setVisible(false);
        connect(recent, &QAction::triggered, this, &MainWindowViewer::openRecent);
        recentComicActions.append(recent);
    }

    clearRecentFilesAction = make("Clear", "Clear open recent list", nullptr);
    connect(clearRecentFilesAction, &QAction::triggered, this, &MainWindowViewer::clearRecentFiles);

    saveImageAction = make("Save", "Save current page", "SAVE_IMAGE_ACTION_Z");
    connect(saveImageAction, &QAction::triggered, this, &MainWindowViewer::saveImage);

    extractPagesAction = make("Extract page(s)", "Extract page(s) from the original source", "EXTRACT_PAGES_ACTION_Z");
    connect(extractPagesAction, &QAction::triggered, this, &MainWindowViewer::extractPages);

    // Bound to a side, not to an order: it runs openLeftComic rather than openPreviousComic,
    // although its text and identifier say "previous". The action for the right side is wired the
    // same way.
    openComicOnTheLeftAction = make("Previous Comic", "Open previous comic", "OPEN_PREVIOUS_COMIC_ACTION_Z");
    connect(openComicOnTheLeftAction, &QAction::triggered, this, &MainWindowViewer::openLeftComic);

    openComicOnTheRightAction = make("Next Comic", "Open next comic", "OPEN_NEXT_COMIC_ACTION_Z");
    connect(openComicOnTheRightAction, &QAction::triggered, this, &MainWindowViewer::openRightComic);

    // Page turns by key only while the page view has the focus, so they never steal
    // the arrows from a dialog or an edit field.
    goToPageOnTheLeftAction = make("&Previous", "Go to previous page", "PREV_ACTION_Z");
    // This context asks for focus on a widget that holds the action. buildToolBar adds the action
    // to m_viewer, and without that the key would work nowhere.
    goToPageOnTheLeftAction->setShortcutContext(Qt::WidgetShortcut);
    connect(goToPageOnTheLeftAction, &QAction::triggered, m_viewer, &Viewer::left);

    goToPageOnTheRightAction = make("&Next", "Go to next page", "NEXT_ACTION_Z");
    goToPageOnTheRightAction->setShortcutContext(Qt::WidgetShortcut);
    connect(goToPageOnTheRightAction, &QAction::triggered, m_viewer, &Viewer::right);

    adjustHeightAction = make("Fit Height", "Fit image to height", "ADJUST_HEIGHT_Z");
    adjustHeightAction->setCheckable(true);
    connect(adjustHeightAction, &QAction::triggered, this, &MainWindowViewer::fitToHeight);

    adjustWidthAction = make("Fit Width", "Fit image to width", "ADJUST_WIDTH_Z");
    adjustWidthAction->setCheckable(true);
    connect(adjustWidthAction, &QAction::triggered, this, &MainWindowViewer::fitToWidth);

    adjustToFullSizeAction = make("Show full size", nullptr, "ADJUST_TO_FULL_SIZE_ACTION_Z");
    adjustToFullSizeAction->setCheckable(true);
    connect(adjustToFullSizeAction, &QAction::triggered, this, &MainWindowViewer::adjustToFullSizeSwitch);

    fitToPageAction = make("Fit to page", nullptr, "FIT_TO_PAGE_ACTION_Z");
    fitToPageAction->setCheckable(true);
    connect(fitToPageAction, &QAction::triggered, this, &MainWindowViewer::fitToPageSwitch);

    continuousScrollAct = make("Continuous scroll", "Switch to continuous scroll mode", nullptr);
    continuousScrollAct->setCheckable(true);
    continuousScrollAct->setChecked(config.getContinuousScroll());

    // One group for the four fit modes and continuous scroll, so checking one unchecks the one
    // before. Continuous scroll thus counts as a fifth choice here, not as an extra switch.
    fitModeGroup = new QActionGroup(this);
    fitModeGroup->setExclusive(true);
    for (QAction *fit : {adjustHeightAction, adjustWidthAction, adjustToFullSizeAction, fitToPageAction, continuousScrollAct})
        fitModeGroup->addAction(fit);
    // Continuous scroll wins over the stored fit mode. With it on and fit mode 2 stored, only
    // continuousScrollAct is checked; with it off, the same 2 checks adjustHeightAction.
    if (config.getContinuousScroll()) {
        continuousScrollAct->setChecked(true);
    } else {
        switch (config.getFitMode()) {
        case 1:
            adjustWidthAction->setChecked(true);
            break;
        case 2:
            adjustHeightAction->setChecked(true);
            break;
        case 3:
            adjustToFullSizeAction->setChecked(true);
            break;
        // Takes every value other than 1, 2 and 3, so a stored 0 or 7 both check "Fit to page" and
        // the group does not start without a choice.
        default:
            fitToPageAction->setChecked(true);
            break;
        }
    }
    // Connected after the first check: the page view reads the stored mode itself at
    // start, and choosing another fit mode leaves continuous mode through the group.
    connect(continuousScrollAct, &QAction::toggled, m_viewer, &Viewer::setContinuousScroll);

    resetZoomAction = make("Reset zoom", nullptr, "RESET_ZOOM_ACTION_Z");
    connect(resetZoomAction, &QAction::triggered, this, &MainWindowViewer::resetZoomLevel);

    // Left unconnected here because the slider does not exist yet; buildToolBar creates it and
    // then makes the connection.
    showZoomSliderAct = make("Show zoom slider", nullptr, nullptr);

    increaseZoomAction = make("Zoom+", nullptr, "ZOOM_PLUS_ACTION_Z");
    connect(increaseZoomAction, &QAction::triggered, this, &MainWindowViewer::increasePageZoomLevel);

    decreaseZoomAction = make("Zoom-", nullptr, "ZOOM_MINUS_ACTION_Z");
    connect(decreaseZoomAction, &QAction::triggered, this, &MainWindowViewer::decreasePageZoomLevel);

    leftRotationAction = make("Rotate image to the left", nullptr, "LEFT_ROTATION_ACTION_Z");
    connect(leftRotationAction, &QAction::triggered, m_viewer, &Viewer::rotateLeft);

    rightRotationAction = make("Rotate image to the right", nullptr, "RIGHT_ROTATION_ACTION_Z");
    connect(rightRotationAction, &QAction::triggered, m_viewer, &Viewer::rotateRight);

    doublePageAction = make("Double page mode", "Switch to double page mode", "DOUBLE_PAGE_ACTION_Z");
    doublePageAction->setCheckable(true);
    doublePageAction->setChecked(config.getDoublePage());
    connect(doublePageAction, &QAction::triggered, m_viewer, &Viewer::doublePageSwitch);

    doubleMangaPageAction = make("Double page manga mode", "Reverse reading order in double page mode", "DOUBLE_MANGA_PAGE_ACTION_Z");
    doubleMangaPageAction->setCheckable(true);
    doubleMangaPageAction->setChecked(config.getDoubleMangaPage());
    // The page view switches first, so the comic actions are re-read for the new direction.
    connect(doubleMangaPageAction, &QAction::triggered, m_viewer, &Viewer::doubleMangaPageSwitch);
    // Qt calls slots in the order in which they were connected, so this connection has to stay
    // after the page view's.
    connect(doubleMangaPageAction, &QAction::triggered, this, &MainWindowViewer::doubleMangaPageSwitch);

    goToPageAction = make("Go To", "Go to page ...", "GO_TO_PAGE_ACTION_Z");
    connect(goToPageAction, &QAction::triggered, m_viewer, &Viewer::showGoToDialog);

    optionsAction = make("Options", "Zimbrel options", "OPTIONS_ACTION_Z");
    connect(optionsAction, &QAction::triggered, m_optionsDialog, &QWidget::show);

    helpAboutAction = make("Help", "Help, About Zimbrel", "HELP_ABOUT_ACTION_Z");
    connect(helpAboutAction, &QAction::triggered, m_helpDialog, &QWidget::show);

    showMagnifyingGlassAction = make("Magnifying glass", "Switch Magnifying glass", "SHOW_MAGNIFYING_GLASS_ACTION_Z");
    showMagnifyingGlassAction->setCheckable(true);
    connect(showMagnifyingGlassAction, &QAction::triggered, m_viewer, &Viewer::magnifyingGlassSwitch);

    setBookmarkAction = make("Set bookmark", "Set a bookmark on the current page", "SET_BOOKMARK_ACTION_Z");
    setBookmarkAction->setCheckable(true);
    connect(setBookmarkAction, &QAction::triggered, m_viewer, &Viewer::setBookmark);
    connect(m_viewer, &Viewer::pageAvailable, setBookmarkAction, &QAction::setEnabled);
    // setChecked emits toggled but not triggered, so showing that a page is bookmarked does not
    // run setBookmark. The mirror on the bar follows through its own connections.
    connect(m_viewer, &Viewer::pageIsBookmark, setBookmarkAction, &QAction::setChecked);

    showBookmarksAction = make("Show bookmarks", "Show the bookmarks of the current comic", "SHOW_BOOKMARKS_ACTION_Z");
    // setBookmarks runs before the dialog is asked for and shown. The dialog pointer can be null,
    // and then nothing opens.
    connect(showBookmarksAction, &QAction::triggered, m_viewer, [this] {
        m_viewer->setBookmarks();
        if (BookmarksDialog *dialog = m_viewer->bookmarksDialogWidget())
            dialog->show();
    });

    showShorcutsAction = make("Show keyboard shortcuts", nullptr, "SHOW_SHORCUTS_ACTION_Z");
    connect(showShorcutsAction, &QAction::triggered, m_shortcutsDialog, &QWidget::show);

    showInfoAction = make("Show Info", nullptr, "SHOW_INFO_ACTION_Z");
    connect(showInfoAction, &QAction::triggered, m_viewer, &Viewer::informationSwitch);

    closeAction = make("Escape", "Escape key: quit, or cancel the active mode", "CLOSE_ACTION_Z");
    // Goes to onEscapePressed and not to close(), since the key may have to end an active mode
    // before it may quit.
    connect(closeAction, &QAction::triggered, this, &MainWindowViewer::onEscapePressed);

    showDictionaryAction = make("Show Dictionary", nullptr, "SHOW_DICTIONARY_ACTION_Z");
    connect(showDictionaryAction, &QAction::triggered, m_viewer, &Viewer::translatorSwitch);

    showFlowAction = make("Show go to flow", nullptr, "SHOW_FLOW_ACTION_Z");
    connect(showFlowAction, &QAction::triggered, m_viewer, &Viewer::goToFlowSwitch);

    showEditShortcutsAction = make("Edit shortcuts", nullptr, "SHOW_EDIT_SHORTCUTS_ACTION_Z");
    // Opens the same dialog as showShorcutsAction. They are still two commands, each with its own
    // identifier and key sequence.
    connect(showEditShortcutsAction, &QAction::triggered, m_shortcutsDialog, &QWidget::show);
}

// Call it once, after buildActions. Each call creates new actions with the same identifiers and
// keys, and Qt treats two live actions with one key as ambiguous and triggers neither.
void MainWindowViewer::setUpShortcutsManagement()
{
    using Provider = EditShortcutsDialog::GroupIconProvider;
    const QString comics = tr("Comics");
    const QString general = tr("General");
    const QString glass = tr("Magnifiying glass");
    const QString page = tr("Page adjustement");
    const QString reading = tr("Reading");
    // A provider picks the group's icon from whatever theme it is given, while addGroup below
    // passes the icon of the current theme. Both use the same translated name variables, so a
    // renamed group stays matched.
    m_shortcutsDialog->setGroupIconProviders({
        {comics, Provider([](const Theme &t) { return t.shortcutsIcons.comicsIcon; })},
        {general, Provider([](const Theme &t) { return t.shortcutsIcons.generalIcon; })},
        {glass, Provider([](const Theme &t) { return t.shortcutsIcons.magnifyingGlassIcon; })},
        {page, Provider([](const Theme &t) { return t.shortcutsIcons.pageIcon; })},
        {reading, Provider([](const Theme &t) { return t.shortcutsIcons.readingIcon; })},
    });
    const ShortcutsIconsTheme &icons = ThemeManager::instance()->currentTheme().shortcutsIcons;
    QList<QAction *> allActions;
    // Feeds two receivers from one list: the dialog gets the group, and allActions collects the
    // same actions for the store. A new command must go into one of these groups to reach either.
    const auto addGroup = [&](const QString &name, const QIcon &icon, const QList<QAction *> &actions) {
        m_shortcutsDialog->addShortcutGroup(name, icon, actions);
        allActions += actions;
    };

    addGroup(comics, icons.comicsIcon,
             {openAction, openLatestComicAction, openFolderAction, saveImageAction, extractPagesAction,
              openComicOnTheLeftAction, openComicOnTheRightAction});

    // Made here and not in buildActions because it has no button and no page view entry.
    // makeShortcutAction adds it to the window, which keeps its key working.
    QAction *toggleFullScreenAction = makeShortcutAction(tr("Toggle fullscreen mode"), QStringLiteral("TOGGLE_FULL_SCREEN_ACTION_Z"));
    connect(toggleFullScreenAction, &QAction::triggered, this, &MainWindowViewer::toggleFullScreen);
    QAction *toggleToolbarsAction = makeShortcutAction(tr("Hide/show toolbar"), QStringLiteral("TOGGLE_TOOL_BARS_ACTION_Z"));
    connect(toggleToolbarsAction, &QAction::triggered, this, &MainWindowViewer::toggleToolBars);
    addGroup(general, icons.generalIcon,
             {optionsAction, helpAboutAction, showShorcutsAction, showInfoAction, closeAction, showDictionaryAction,
              showFlowAction, toggleFullScreenAction, toggleToolbarsAction, showEditShortcutsAction});

    // Commands of the page view itself; it hands the glass ones on to its magnifying glass.
    const auto viewerAction = [this](const QString &text, const char *identifier, void (Viewer::*member)()) {
        // The parameter type admits only Viewer methods without arguments. Commands that need a
        // value, such as a direction, go through moveAction.
        QAction *action = makeShortcutAction(text, QString::fromLatin1(identifier));
        connect(action, &QAction::triggered, m_viewer, member);
        return action;
    };
    // Holds just the five commands that act on the glass. The switch that turns the glass on is
    // put in front for the dialog below but stays out of this member.
    glassShortcutActions = {
        viewerAction(tr("Size up magnifying glass"), "SIZE_UP_MGLASS_ACTION_Z", &Viewer::magnifyingGlassSizeUp),
        viewerAction(tr("Size down magnifying glass"), "SIZE_DOWN_MGLASS_ACTION_Z", &Viewer::magnifyingGlassSizeDown),
        viewerAction(tr("Zoom in magnifying glass"), "ZOOM_IN_MGLASS_ACTION_Z", &Viewer::magnifyingGlassZoomIn),
        viewerAction(tr("Zoom out magnifying glass"), "ZOOM_OUT_MGLASS_ACTION_Z", &Viewer::magnifyingGlassZoomOut),
        viewerAction(tr("Reset magnifying glass"), "RESET_MGLASS_ACTION_Z", &Viewer::resetMagnifyingGlass),
    };
    addGroup(glass, icons.magnifyingGlassIcon, QList<QAction *>{showMagnifyingGlassAction} + glassShortcutActions);

    QAction *changeFitAction = makeShortcutAction(tr("Toggle between fit to width and fit to height"), QStringLiteral("CHANGE_FIT_ACTION_Z"));
    connect(changeFitAction, &QAction::triggered, this, &MainWindowViewer::toggleWidthHeight);
    addGroup(page, icons.pageIcon,
             {adjustHeightAction, adjustWidthAction, changeFitAction, leftRotationAction, rightRotationAction,
              doublePageAction, doubleMangaPageAction, continuousScrollAct, adjustToFullSizeAction, fitToPageAction,
              increaseZoomAction, decreaseZoomAction, resetZoomAction});

    // Moving scrolls as the arrow key would, wherever the focus is in the window.
    const auto moveAction = [this](const QString &text, const char *identifier, Qt::Key key) {
        QAction *action = makeShortcutAction(text, QString::fromLatin1(identifier));
        // The key is captured by value, because the lambda runs long after moveAction has
        // returned. It goes to the page view as an argument; no key event is sent.
        connect(action, &QAction::triggered, m_viewer, [this, key] { m_viewer->moveView(key); });
        return action;
    };
    readingShortcutActions = {
        viewerAction(tr("Autoscroll down"), "AUTO_SCROLL_FORWARD_ACTION_Z", &Viewer::scrollForward),
        viewerAction(tr("Autoscroll up"), "AUTO_SCROLL_BACKWARD_ACTION_Z", &Viewer::scrollBackward),
        viewerAction(tr("Autoscroll forward, horizontal first"), "AUTO_SCROLL_FORWARD_HORIZONTAL_FIRST_ACTION_Z",
                     &Viewer::scrollForwardHorizontalFirst),
        viewerAction(tr("Autoscroll backward, horizontal first"), "AUTO_SCROLL_BACKWARD_HORIZONTAL_FIRST_ACTION_Z",
                     &Viewer::scrollBackwardHorizontalFirst),
        viewerAction(tr("Autoscroll forward, vertical first"), "AUTO_SCROLL_FORWARD_VERTICAL_FIRST_ACTION_Z",
                     &Viewer::scrollForwardVerticalFirst),
        viewerAction(tr("Autoscroll backward, vertical first"), "AUTO_SCROLL_BACKWARD_VERTICAL_FIRST_ACTION_Z",
                     &Viewer::scrollBackwardVerticalFirst),
        moveAction(tr("Move down"), "MOVE_DOWN_ACTION_Z", Qt::Key_Down),
        moveAction(tr("Move up"), "MOVE_UP_ACTION_Z", Qt::Key_Up),
        moveAction(tr("Move left"), "MOVE_LEFT_ACTION_Z", Qt::Key_Left),
        moveAction(tr("Move right"), "MOVE_RIGHT_ACTION_Z", Qt::Key_Right),
        viewerAction(tr("Go to the first page"), "GO_TO_FIRST_PAGE_ACTION_Z", &Viewer::goToFirstPage),
        viewerAction(tr("Go to the last page"), "GO_TO_LAST_PAGE_ACTION_Z", &Viewer::goToLastPage),
        viewerAction(tr("Offset double page to the left"), "OFFSET_DOUBLE_PAGE_TO_THE_LEFT_Z",
                     &Viewer::offsetDoublePageToTheLeft),
        viewerAction(tr("Offset double page to the right"), "OFFSET_DOUBLE_PAGE_TO_THE_RIGHT_Z",
                     &Viewer::offsetDoublePageToTheRight),
    };
    // Page turns, bookmarks and "Go To" are listed with this group for the dialog only.
    // readingShortcutActions itself keeps just the actions created above.
    addGroup(reading, icons.readingIcon,
             QList<QAction *>{goToPageOnTheRightAction, goToPageOnTheLeftAction, setBookmarkAction, showBookmarksAction}
                 + readingShortcutActions + QList<QAction *>{goToPageAction});

    // Comes last so that the list covers all five groups. The recent slots, "Clear" and the zoom
    // slider action are in no group and so are not passed on.
    ShortcutStore::instance().setAllActions(allActions);
}

// Needs the actions from buildActions. The mirrors it creates have no icons yet, so restyleActions
// has to run after it for the bar to show them.
void MainWindowViewer::buildToolBar()
{
    m_toolBar = addToolBar(tr("&File"));
    // Matches the 18 variants of the theme icons, which restyleActions sets on the mirrors.
    m_toolBar->setIconSize(QSize(18, 18));

    m_recentMenu = std::make_unique<QMenu>(tr("Open recent"));
    // The menu takes the source actions themselves, not mirrors. A slot that becomes visible
    // therefore appears here without further work, with "Clear" below the separator.
    m_recentMenu->addActions(recentComicActions);
    m_recentMenu->addSeparator();
    m_recentMenu->addAction(clearRecentFilesAction);
    refreshRecentFilesActions();

    openButton = new QToolButton(m_toolBar);
    QAction *openMirror = wrapToolbarAction(openAction);
    // Actions added to the button fill the list under its arrow, in this order, ending with the
    // recent menu as a submenu.
    openButton->addAction(openMirror);
    openButton->addAction(wrapToolbarAction(openLatestComicAction));
    openButton->addAction(wrapToolbarAction(openFolderAction));
    openButton->addAction(m_recentMenu->menuAction());
    openButton->setPopupMode(QToolButton::MenuButtonPopup);
    // Makes a click on the main part open a comic and gives the button that mirror's text and
    // icon. It must be the mirror, or the button would show the source's icon.
    openButton->setDefaultAction(openMirror);
    m_toolBar->addWidget(openButton);

    const auto addMirrors = [this](const QList<QAction *> &sources) {
        for (QAction *source : sources)
            m_toolBar->addAction(wrapToolbarAction(source));
    };
    addMirrors({saveImageAction, extractPagesAction, openComicOnTheLeftAction, openComicOnTheRightAction});
    m_toolBar->addSeparator();
    addMirrors({goToPageOnTheLeftAction, goToPageOnTheRightAction, goToPageAction});
    m_toolBar->addSeparator();

    // The mirrors need an exclusive group of their own. Without it, clicking the mirror that is
    // already checked would uncheck it and, through toggled, its source, leaving no fit mode
    // chosen. With both groups, a click on width while height is checked leaves width alone
    // checked on both sides.
    auto *mirrorFitGroup = new QActionGroup(this);
    mirrorFitGroup->setExclusive(true);
    for (QAction *fit : {adjustWidthAction, adjustHeightAction, adjustToFullSizeAction, fitToPageAction, continuousScrollAct}) {
        QAction *mirror = wrapToolbarAction(fit);
        m_toolBar->addAction(mirror);
        mirrorFitGroup->addAction(mirror);
    }
    m_toolBar->addSeparator();

    // A child of the window and not of the bar, so that it can float below the bar. It is hidden
    // explicitly because a child widget would otherwise appear together with the window.
    zoomSlider = new ZimbrelSlider(this);
    zoomSlider->hide();
    m_toolBar->addAction(wrapToolbarAction(showZoomSliderAct));
    connect(showZoomSliderAct, &QAction::triggered, this, &MainWindowViewer::toggleFitToWidthSlider);
    // Both directions are connected: moving the slider changes the page zoom, and a zoom changed
    // by key or menu moves the slider.
    connect(zoomSlider, &ZimbrelSlider::zoomRatioChanged, m_viewer, &Viewer::updateZoomRatio);
    connect(m_viewer, &Viewer::zoomUpdated, zoomSlider, &ZimbrelSlider::updateZoomRatio);

    addMirrors({leftRotationAction, rightRotationAction, doublePageAction, doubleMangaPageAction});
    m_toolBar->addSeparator();
    addMirrors({showMagnifyingGlassAction});
    m_toolBar->addSeparator();
    addMirrors({setBookmarkAction, showBookmarksAction});
    m_toolBar->addSeparator();
    addMirrors({showDictionaryAction, showFlowAction, showInfoAction});
    m_toolBar->addWidget(new ZimbrelToolBarStretch(m_toolBar));
    addMirrors({showShorcutsAction, optionsAction, helpAboutAction});
    // The slider is placed by the bar's height alone, which is right only while the bar stays at
    // the top of the window.
    m_toolBar->setMovable(false);

    // A new action for each call, since a widget lists an action only once: adding the same
    // separator again would move it. The page view is the parent, which keeps separators out of
    // actionById's search.
    const auto separator = [this] {
        auto *action = new QAction(m_viewer);
        action->setSeparator(true);
        return action;
    };
    // Serves two purposes. Qt can show a widget's actions as its context menu, in this order, and
    // adding them here is also what makes the keys of the actions from buildActions work. Removing
    // an entry from the menu would therefore also disable its key.
    m_viewer->addActions({openAction, openFolderAction, saveImageAction, extractPagesAction, openComicOnTheLeftAction,
                          openComicOnTheRightAction, separator(), goToPageOnTheLeftAction, goToPageOnTheRightAction,
                          goToPageAction, separator(), adjustHeightAction, adjustWidthAction, adjustToFullSizeAction,
                          fitToPageAction, continuousScrollAct, separator(), leftRotationAction, rightRotationAction,
                          doublePageAction, doubleMangaPageAction, separator(), showMagnifyingGlassAction,
                          increaseZoomAction, decreaseZoomAction, resetZoomAction, separator(), setBookmarkAction,
                          showBookmarksAction, separator(), showDictionaryAction, showFlowAction, showInfoAction,
                          separator(), showShorcutsAction, showEditShortcutsAction, optionsAction, helpAboutAction,
                          separator(), closeAction});
    updateContextMenuPolicy();
}

void MainWindowViewer::toggleFitToWidthSlider()
{
    if (zoomSlider->isVisible()) {
        zoomSlider->hide();
        return;
    }
    // The position is worked out at each showing, since the bar's height can change. In window
    // coordinates a bar 30 pixels high puts the slider at (250, 30), directly under it.
    zoomSlider->move(250, m_toolBar->frameSize().height());
    zoomSlider->show();
    // The slider now gets the keyboard. The page-turn keys rest until the page view has the focus
    // again, because their shortcuts are limited to that widget.
    zoomSlider->setFocus();
}

// Can run again for each new theme, as it only replaces icons. Actions missing from the table,
// such as increaseZoomAction or showEditShortcutsAction, get no icon here.
void MainWindowViewer::restyleActions(const Theme &theme)
{
    const ToolbarTheme &t = theme.toolbar;
    const struct {
        QAction *action;
        // References into the theme, not copies; they serve only during this call, and setIcon
        // makes the copy that stays with the action.
        const QIcon &icon;
        const QIcon &icon18;
    } pairs[] = {
        {openAction, t.openIcon, t.openIcon18},
        {openFolderAction, t.openFolderIcon, t.openFolderIcon18},
        {openLatestComicAction, t.openLatestComicIcon, t.openLatestComicIcon18},
        {saveImageAction, t.saveIcon, t.saveIcon18},
        {extractPagesAction, t.extractIcon, t.extractIcon18},
        {openComicOnTheLeftAction, t.openPreviousIcon, t.openPreviousIcon18},
        {openComicOnTheRightAction, t.openNextIcon, t.openNextIcon18},
        {goToPageOnTheLeftAction, t.previousIcon, t.previousIcon18},
        {goToPageOnTheRightAction, t.nextIcon, t.nextIcon18},
        {adjustHeightAction, t.toHeightIcon, t.toHeightIcon18},
        {adjustWidthAction, t.toWidthIcon, t.toWidthIcon18},
        {adjustToFullSizeAction, t.fullIcon, t.fullIcon18},
        {fitToPageAction, t.fitToPageIcon, t.fitToPageIcon18},
        {continuousScrollAct, t.toContinuousScrollIcon, t.toContinuousScrollIcon18},
        {showZoomSliderAct, t.zoomIcon, t.zoomIcon18},
        {leftRotationAction, t.rotateLIcon, t.rotateLIcon18},
        {rightRotationAction, t.rotateRIcon, t.rotateRIcon18},
        {doublePageAction, t.doublePageIcon, t.doublePageIcon18},
        {doubleMangaPageAction, t.doubleMangaPageIcon, t.doubleMangaPageIcon18},
        {goToPageAction, t.gotoIcon, t.gotoIcon18},
        {optionsAction, t.optionsIcon, t.optionsIcon18},
        {helpAboutAction, t.helpIcon, t.helpIcon18},
        {showMagnifyingGlassAction, t.magnifyingGlassIcon, t.magnifyingGlassIcon18},
        {setBookmarkAction, t.bookmarkIcon, t.bookmarkIcon18},
        {showBookmarksAction, t.showBookmarksIcon, t.showBookmarksIcon18},
        {showShorcutsAction, t.shortcutsIcon, t.shortcutsIcon18},
        {showInfoAction, t.infoIcon, t.infoIcon18},
        {closeAction, t.closeIcon, t.closeIcon18},
        {showDictionaryAction, t.translatorIcon, t.translatorIcon18},
        {showFlowAction, t.flowIcon, t.flowIcon18},
    };
    for (const auto &pair : pairs) {
        // Lets the method run before buildActions has set the pointers; it then does nothing.
        if (pair.action == nullptr)
            continue;
        pair.action->setIcon(pair.icon);
        // The mirror needs its own call because the changed handler in wrapToolbarAction does not
        // copy icons. In this table only closeAction has no mirror once the bar is built; before
        // that, none has one.
        if (QAction *mirror = mirrorOf(pair.action))
            mirror->setIcon(pair.icon18);
    }
}

} // namespace Zimbrel
