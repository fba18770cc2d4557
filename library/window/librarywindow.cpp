/*
 * Assembles the main window and routes between its parts, while coordinators do the work and
 * report back through signals. Choosing a library makes the management coordinator load it;
 * libraryReady then attaches the models to the views and shows the root. Long operations switch to
 * the import page after saving the state of the actions, so that a failure can put it back.
 * Several paths switch the same actions, so the reloads end in enableNeededActions, which applies
 * the read-only limits last. Construction runs from models to widgets to coordinators, and then to
 * the connections that need them.
 */
#include "librarywindow.h"

#include "addlabeldialog.h"
#include "apikeydialog.h"
#include "comicfilesmanager.h"
#include "comicmanagementcoordinator.h"
#include "comicvinedialog.h"
#include "databasemanagement.h"
#include "dbhelper.h"
#include "editshortcutsdialog.h"
#include "foldermanagementcoordinator.h"
#include "helpaboutdialog.h"
#include "importwidget.h"
#include "kdstringsignaldebouncer.h"
#include "librariesupdatecoordinator.h"
#include "librarydatabasemaintenancecoordinator.h"
#include "librarydialogs.h"
#include "librarymanagementcoordinator.h"
#include "libraryrepaircoordinator.h"
#include "librarysearchcoordinator.h"
#include "librarywindowmenus.h"
#include "models/comicmodel.h"
#include "models/foldermodel.h"
#include "models/foldermodelproxy.h"
#include "models/readinglistmodel.h"
#include "models/recentvisibilitycoordinator.h"
#include "nolibrarieswidget.h"
#include "optionsdialog.h"
#include "organizefilescoordinator.h"
#include "organizerecovery.h"
#include "packagedialogs.h"
#include "propertiesdialog.h"
#include "qslog.h"
#include "readinglistmanagementcoordinator.h"
#include "remoteupdatecoordinator.h"
#include "searchsyntaxdialog.h"
#include "serverconfigdialog.h"
#include "theme.h"
#include "trayiconcontroller.h"
#include "views/classiccomicsview.h"
#include "views/comicsview.h"
#include "views/gridcomicsview.h"
#include "views/infocomicsview.h"
#include "views/zimbrelcontentviewsmanager.h"
#include "whatsnewdialog.h"
#include "zimbrelfoldersview.h"
#include "zimbrelhistorycontroller.h"
#include "zimbrelhttpserver.h"
#include "zimbrellibrarylistwidget.h"
#include "zimbrelmaintoolbar.h"
#include "zimbrelnavigationcontroller.h"
#include "zimbrelreadinglistsview.h"
#include "zimbrelsearchlineedit.h"
#include "zimbrelsidebar.h"
#include "zimbreltitledtoolbar.h"
#include "zimbreltoolbarstretch.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QShortcutEvent>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The window's settings and the workers' settings both open this path. QSettings objects on the
// same file within one process see each other's changes at once, so the two stay in step as long
// as they share it.
QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini");
}

// A tool button that opens a menu of `actions`, enabled while the first of them is.
QToolButton *makeActionsMenuButton(QWidget *parent, const QString &toolTip, const QList<QAction *> &actions)
{
    auto *button = new QToolButton(parent);
    button->addActions(actions);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolTip(toolTip);
    // The list must not be empty, because first() requires an element; the two callers pass two
    // and five actions. The first action stands for the whole menu, so the others should be
    // enabled and disabled together with it.
    QAction *first = actions.first();
    button->setEnabled(first->isEnabled());
    QObject::connect(first, &QAction::changed, button, [button, first] { button->setEnabled(first->isEnabled()); });
    return button;
}


// A single key without modifiers whose text is at most one character: type-ahead material.
bool isTypeAheadShortcut(const QKeySequence &sequence)
{
    // A chord such as Ctrl+K, Ctrl+C counts as two combinations and is turned down here, as is an
    // empty sequence, which would make sequence[0] invalid.
    if (sequence.count() != 1)
        return false;
    const QKeyCombination combination = sequence[0];
    constexpr Qt::KeyboardModifiers modifierBits = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier
        | Qt::MetaModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier;
    if (combination.keyboardModifiers() & modifierBits)
        return false;
    // The portable text separates characters from named keys: "A" has one character and passes,
    // while "F5" and "Del" are longer and keep working as shortcuts.
    return sequence.toString(QKeySequence::PortableText).size() <= 1;
}

// A folder of the folder model as the organize tool names it; none for an invalid index.
OrganizeFilesCoordinator::FolderRef folderRef(const FolderModel *model, const QModelIndex &index)
{
    if (!index.isValid())
        return {};
    // The index must belong to the folder model itself, since its internal pointer is cast to a
    // FolderItem without a check. An index of the proxy has to go through mapToSource first, as
    // getCurrentFolderIndex does.
    const ::Folder folder = model->folderFromItem(static_cast<FolderItem *>(index.internalPointer()));
    return { folder.id, folder.path };
}

}

// Runs in a fixed order: the settings are needed by everything, setupUI creates the selector that
// loadLibraries fills, and only then can the first page be chosen. Selecting the first library
// comes last, when currentIndexChanged is already connected to the coordinator that loads it.
LibraryWindow::LibraryWindow(const OperationAskers &askers)
    : QMainWindow(nullptr)
    , settings(new QSettings(settingsFile(), QSettings::IniFormat))
    , m_operationAskers(askers)
{
    // The group stays open for the life of this object, so every key read through settings lies
    // under libraryConfig. Code that writes the group into its key names needs another QSettings
    // object, as the workers have in setupCoordinators.
    settings->beginGroup(QStringLiteral("libraryConfig"));
    // closeEvent shows its notice through this member, so another function can take the place of
    // the modal box.
    m_noticeAsker = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
    };

    setupUI();
    loadLibraries();

    if (!libraries.isEmpty()) {
        mainToolBar->setEnabled(true);
        searchEdit->setEnabled(true);
        mainWidget->setCurrentIndex(LibraryPage);
        librarySelector->setCurrentIndex(0);
    } else {
        actions.disableAllActions();
        searchEdit->setEnabled(false);
        mainWidget->setCurrentIndex(NoLibrariesPage);
    }

    // Shown once its first page is chosen, so the pages it does not start on are never drawn.
    if (m_showMaximizedWhenReady)
        showMaximized();

    // A window that starts in the tray is not shown yet, so the tasks after launch wait for its
    // first showEvent.
    if (shouldStartInTray())
        showWhatsNewPending = true;
    else
        afterLaunchTasks();
}

LibraryWindow::~LibraryWindow()
{
    // setupCoordinators pointed this at the window's own update coordinator. It is cleared before
    // the window's objects are destroyed, so that a late reader finds null and not a stale
    // address.
    librariesUpdateCoordinator = nullptr;
    // Kept for the life of the program by design; nothing reads it after the window.
    delete settings;
}

// All three conditions must hold. Without a usable tray icon, a window that starts hidden would
// give the user nothing to open it with, so starting in the tray also needs closing to the tray
// and an available tray. Both the constructor and restoreGeometryOrMaximize ask this and must get
// the same answer.
bool LibraryWindow::shouldStartInTray() const
{
    if (!settings->value(QStringLiteral("START_TO_TRAY"), false).toBool())
        return false;
    return settings->value(QStringLiteral("CLOSE_TO_TRAY"), false).toBool() && Zimbrel::TrayIconController::trayAvailable();
}

// The order follows the pointers. The actions come before the layout that puts them in title bars,
// the views before the search coordinator that receives them, and the navigation controller before
// setupCoordinators, which connects to it. The theme is watched at the end because restyle uses
// the tool bar, its buttons and the splitter.
void LibraryWindow::setupUI()
{
    setUnifiedTitleAndToolBarOnMac(true);

    historyController = new ZimbrelHistoryController(this);
    actions.buildActions(this, settings);

    foldersModel = new FolderModel(this);
    foldersModelProxy = new FolderModelProxy(this);
    comicsModel = new ComicModel(this);
    listsModel = new ReadingListModel(this);
    listsModelProxy = new QSortFilterProxyModel(this);

    buildDialogs();
    buildLayout();
    buildToolBars();

    searchCoordinator = new LibrarySearchCoordinator(foldersModel, foldersModelProxy, comicsModel, foldersView,
                                                     contentViewsManager, [this] { clearSearchField(false); }, this);
    // The hooks look up searchCoordinator when they are called, so they go on working with
    // whatever that member points to.
    isSearchingHook = [this] { return searchCoordinator->isSearching(); };
    clearSearchHook = [this] { return searchCoordinator->clearSearch(); };
    navigationController = new ZimbrelNavigationController(this);
    connect(searchCoordinator, &LibrarySearchCoordinator::previousNavigationStateRequested, navigationController,
            &ZimbrelNavigationController::loadPreviousStatus);
    connect(searchCoordinator, &LibrarySearchCoordinator::comicActionsDisabledChanged, this,
            &LibraryWindow::setComicActionsDisabled);
    setupCoordinators();
    // This must follow setupCoordinators, since it hands the askers to each coordinator and dialog
    // through pointers that are only set by then.
    setOperationAskers(m_operationAskers);
    menus = new LibraryWindowMenus(this, &actions, librarySelector, foldersView, [this]() -> std::optional<Zimbrel::FileType> {
        // A library without a path or without its database file yields no type, and no database is
        // opened for it. Otherwise a connection is opened for this one question and removed again;
        // folder 1 is the root, whose type stands for the library.
        const QString path = currentLibraryPath();
        if (path.isEmpty() || !QFileInfo::exists(libraryDatabaseFilePath(path)))
            return std::nullopt;
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(path));
        const Folder root = DBHelper::loadFolder(1, db);
        DataBaseManagement::removeConnection(db);
        return root.type;
    });
    LibraryWindowMenus::Browsing browsing;
    browsing.contentViewsManager = contentViewsManager;
    browsing.foldersModel = foldersModel;
    browsing.foldersModelProxy = foldersModelProxy;
    browsing.listsModel = listsModel;
    browsing.selectedComics = [this] { return getSelectedComics(); };
    browsing.organizeFilesCoordinator = organizeFilesCoordinator;
    browsing.currentLibraryId = [this] { return currentLibraryId(); };
    browsing.currentLibraryPath = [this] { return currentLibraryPath(); };
    // The return type has to be written out: without it the lambda would deduce a plain Theme and
    // copy it on every call.
    browsing.currentTheme = [this]() -> const Theme & { return currentTheme(); };
    browsing.folderIndexForId = [this](qulonglong id, const QString &path) {
        return folderManagementCoordinator->folderIndexForId(id, path);
    };
    // The menus receive their models and callbacks before setupMenus runs, and the views manager
    // gets the menus only once they are set up.
    menus->setBrowsing(browsing);
    menus->setupMenus();
    contentViewsManager->setLibraryWindowMenus(menus);
    connect(menus, &LibraryWindowMenus::currentLibraryTypeChangeRequested, foldersModel, &FolderModel::updateTreeType);
    connect(menus, &LibraryWindowMenus::folderUpdateRequested, libraryManagementCoordinator,
            &LibraryManagementCoordinator::updateFolder);
    connect(menus, &LibraryWindowMenus::folderXmlRescanRequested, libraryManagementCoordinator,
            &LibraryManagementCoordinator::rescanFolderForXMLInfo);
    connectMenuRequests();
    connectWindowSignals();

    setWindowTitle(tr("Zimbrel Library"));
    setMinimumSize(800, 480);
    m_showMaximizedWhenReady = restoreGeometryOrMaximize();

    trayIconController = std::make_unique<Zimbrel::TrayIconController>(settings, this, actions.quitAction);
    watchTheme(this);
}

// The dialogs are created once and reused. They come before the layout and the coordinators
// because setupCoordinators passes several of them on, and setOperationAskers reaches most of
// them.
void LibraryWindow::buildDialogs()
{
    createLibraryDialog = new CreateLibraryDialog(this);
    renameLibraryDialog = new RenameLibraryDialog(this);
    propertiesDialog = new PropertiesDialog(this);
    exportLibraryDialog = new ExportLibraryDialog(this);
    importLibraryDialog = new ImportLibraryDialog(this);
    exportComicsInfoDialog = new ExportComicsInfoDialog(this);
    importComicsInfoDialog = new ImportComicsInfoDialog(this);
    addLibraryDialog = new AddLibraryDialog(this);
    libraryOptionsDialog = new OptionsDialog(this);
    // The key dialog belongs to the scraper; the options only open it.
    libraryOptionsDialog->apiKeyDialogFactory = [](QWidget *parent) -> QDialog * {
        auto *dialog = new ApiKeyDialog();
        // Giving a widget a parent turns it into an embedded child unless window flags are passed
        // as well; Qt::Dialog keeps it a separate window that belongs to the options.
        dialog->setParent(parent, Qt::Dialog);
        return dialog;
    };
    libraryOptionsDialog->restoreOptions(settings);
    addLabelDialog = new AddLabelDialog(this);

    editShortcutsDialog = new EditShortcutsDialog(this);
    actions.setUpShortcutsManagement(editShortcutsDialog);

    helpAboutDialog = new HelpAboutDialog(this);
    // The name holds language and country, so a Spanish system in Spain looks for
    // about_es_ES.html. When that resource does not exist, the page without a suffix is loaded;
    // the help page follows the same rule.
    const QString locale = QLocale::system().name();
    const QString about = QStringLiteral(":/files/about_%1.html").arg(locale);
    helpAboutDialog->loadAboutInformation(QFile::exists(about) ? about : QStringLiteral(":/files/about.html"));
    const QString help = QStringLiteral(":/files/helpZimbrelLibrary_%1.html").arg(locale);
    helpAboutDialog->loadHelp(QFile::exists(help) ? help : QStringLiteral(":/files/helpZimbrelLibrary.html"));
}

void LibraryWindow::buildLayout()
{
    splitter = new QSplitter(Qt::Horizontal);
    comicsToolBarWidget = new QToolBar();
    mainToolBar = new ZimbrelMainToolBar(this);
    searchEdit = new ZimbrelSearchLineEdit();
    sideBarWidget = new ZimbrelSideBar();
    // These three are shortcuts into the side bar, which creates the widgets. The rest of the
    // window uses them without going through sideBarWidget.
    foldersView = sideBarWidget->foldersView;
    listsView = sideBarWidget->readingListsView;
    librarySelector = sideBarWidget->librariesList;

    sideBarWidget->librariesTitle->addAction(actions.createLibraryAction);
    sideBarWidget->librariesTitle->addAction(actions.openLibraryAction);
    sideBarWidget->librariesTitle->addSpacing(3);
    sideBarWidget->foldersTitle->addAction(actions.addFolderAction);
    sideBarWidget->foldersTitle->addAction(actions.deleteFolderAction);
    sideBarWidget->foldersTitle->addSepartor();
    sideBarWidget->foldersTitle->addAction(actions.setRootIndexAction);
    sideBarWidget->foldersTitle->addAction(actions.expandAllNodesAction);
    sideBarWidget->foldersTitle->addAction(actions.colapseAllNodesAction);
    sideBarWidget->readingListsTitle->addAction(actions.addReadingListAction);
    sideBarWidget->readingListsTitle->addAction(actions.addLabelAction);
    sideBarWidget->readingListsTitle->addAction(actions.renameListAction);
    sideBarWidget->readingListsTitle->addAction(actions.deleteReadingListAction);
    sideBarWidget->readingListsTitle->addSpacing(3);

    contentViewsManager = new ZimbrelContentViewsManager(settings, this, this);

    splitter->addWidget(sideBarWidget);
    auto *rightPane = new QWidget();
    auto *rightLayout = new QVBoxLayout(rightPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(mainToolBar);
    rightLayout->addWidget(contentViewsManager->stack());
    splitter->addWidget(rightPane);
    // With stretch factors of 0 and 1, extra width goes to the comics when the window is enlarged,
    // and the side bar keeps its size.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);

    mainWidget = new QStackedWidget(this);
    // The order of the addWidget calls gives the stack its indexes, and LibraryPage,
    // NoLibrariesPage and ImportPage are used as those indexes. Moving a page here means changing
    // the constants too.
    mainWidget->addWidget(splitter);
    setCentralWidget(mainWidget);
    noLibrariesWidget = new NoLibrariesWidget();
    importWidget = new ImportWidget();
    mainWidget->addWidget(noLibrariesWidget);
    mainWidget->addWidget(importWidget);
}

void LibraryWindow::buildToolBars()
{
    mainToolBar->backButton->setDefaultAction(actions.backAction);
    mainToolBar->forwardButton->setDefaultAction(actions.forwardAction);
    mainToolBar->settingsButton->setDefaultAction(actions.optionsAction);
    mainToolBar->serverButton->setDefaultAction(actions.serverConfigAction);
    mainToolBar->helpButton->setDefaultAction(actions.helpAboutAction);
    mainToolBar->toggleComicsViewButton->setDefaultAction(actions.toggleComicsViewAction);
    mainToolBar->fullscreenButton->setDefaultAction(actions.toggleFullScreenAction);

    mainToolBar->mainLayout->addSpacing(3);
    mainToolBar->addDivider();
    mainToolBar->mainLayout->addSpacing(3);
    mainToolBar->mainLayout->addWidget(searchEdit, 0, Qt::AlignVCenter);
    mainToolBar->mainLayout->addSpacing(6);

    buildSearchFiltersMenu();
    searchEdit->setFiltersMenu(searchFiltersMenu);
    searchEdit->filtersButton->setVisible(searchEdit->text().isEmpty());

    comicsToolBarWidget->setIconSize(QSize(18, 18));
    comicsToolBarWidget->addAction(actions.openComicAction);
    comicsToolBarWidget->addSeparator();
    comicsToolBarWidget->addAction(actions.editSelectedComicsAction);
    renameOrganizeButton = makeActionsMenuButton(comicsToolBarWidget, tr("Rename or organize files"),
                                                 { actions.renameComicsFilesAction, actions.organizeComicsFilesAction });
    comicsToolBarWidget->addWidget(renameOrganizeButton);
    comicsToolBarWidget->addAction(actions.getInfoAction);
    comicsToolBarWidget->addAction(actions.asignOrderAction);
    comicsToolBarWidget->addSeparator();
    comicsToolBarWidget->addAction(actions.selectAllComicsAction);
    comicsToolBarWidget->addSeparator();
    comicsToolBarWidget->addAction(actions.setAsReadAction);
    comicsToolBarWidget->addAction(actions.setAsNonReadAction);
    comicsToolBarWidget->addAction(actions.showHideMarksAction);
    comicsToolBarWidget->addSeparator();
    comicTypeButton = makeActionsMenuButton(comicsToolBarWidget, tr("Set the type of the selected comics"),
                                            { actions.setNormalAction, actions.setMangaAction, actions.setWesternMangaAction,
                                              actions.setWebComicAction, actions.setYonkomaAction });
    comicsToolBarWidget->addWidget(comicTypeButton);
    comicsToolBarWidget->addSeparator();
    comicsToolBarWidget->addAction(actions.deleteComicsAction);

    // This list is taken before the stretch and the recent indicator toggle are added, so it holds
    // just the entries that concern comics. setComicToolbarEntriesVisible removes and restores
    // these and leaves the other two on the bar.
    comicsToolBarActions = comicsToolBarWidget->actions();
    // The action of the stretch is kept as a marker: restored entries are inserted in front of it.
    comicsToolBarStretchAction = comicsToolBarWidget->addWidget(new ZimbrelToolBarStretch());
    comicsToolBarWidget->addAction(actions.toggleShowRecentIndicatorAction);

    // The views manager counts the first view as the holder already; only a later switch
    // hands the bar over.
    if (ComicsView *view = contentViewsManager->currentComicsView())
        view->setToolBar(comicsToolBarWidget);
}

void LibraryWindow::buildSearchFiltersMenu()
{
    searchFiltersMenu = new QMenu(tr("Search filters"), this);
    searchFiltersMenu->setMinimumWidth(190);
    // The filter is a function and not a string, so its text is made when the entry is chosen.
    // That matters for the recent filter, which reads the number of days each time: a setting of 7
    // gives "added>7", and an unset one gives "added>1".
    const auto addFilter = [this](const QString &text, std::function<QString()> filter) {
        QAction *entry = searchFiltersMenu->addAction(text);
        connect(entry, &QAction::triggered, this, [this, filter] {
            searchEdit->setText(filter());
            searchEdit->setFocus(Qt::ShortcutFocusReason);
        });
    };
    addFilter(tr("Unread"), [] { return QStringLiteral("read:false"); });
    addFilter(tr("In progress"), [] { return QStringLiteral("hasBeenOpened:true AND read:false"); });
    addFilter(tr("Highly rated"), [] { return QStringLiteral("rating>=4"); });
    addFilter(tr("Recently added"), [this] {
        return QStringLiteral("added>%1").arg(settings->value(QStringLiteral("NUM_DAYS_TO_CONSIDER_RECENT"), 1).toInt());
    });
    searchFiltersMenu->addSeparator();
    QAction *syntax = searchFiltersMenu->addAction(tr("Search syntax…"));
    connect(syntax, &QAction::triggered, this, [this] {
        auto *dialog = new SearchSyntaxDialog(this);
        // open() returns at once, so the dialog has to outlive this function; it is made anew for
        // each use and deletes itself when closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
}

// Creates the coordinators and connects them to the window. They receive functions for the
// selection, the current folder and the current library, so they read the values of the moment
// they act and not those of start-up. connectLibraryManagement uses the comic, maintenance and
// repair coordinators, which is why these are created before it runs.
void LibraryWindow::setupCoordinators()
{
    // Lives for the process: the models it drives are the window's, and it reads settings only.
    recentVisibilityCoordinator = new RecentVisibilityCoordinator(settings, foldersModel, comicsModel);
    recentVisibilityCoordinator->applyVisibility();
    recentVisibilityCoordinator->updateTimeRange();

    organizeFilesCoordinator = new OrganizeFilesCoordinator(
        settings, this, [this] { return comicsModel->comicsAt(getSelectedComics()); },
        [this] { return folderRef(foldersModel, currentFolderIndexUnlessSearching()); },
        [this] { return OrganizeFilesCoordinator::LibraryContext { int(currentLibraryId()), currentLibraryPath() }; });
    organizeFilesCoordinator->setParent(this);
    connect(organizeFilesCoordinator, &OrganizeFilesCoordinator::libraryContentChanged, this,
            &LibraryWindow::reloadCurrentLibrary);

    comicManagementCoordinator = new ComicManagementCoordinator(
        this, settings, comicsModel, foldersModel, foldersModelProxy, propertiesDialog, nullptr,
        [this] { return getSelectedComics(); }, [this] { return currentListIndex(); },
        [this] { return getCurrentFolderIndex(); }, [this] { return currentComicsViewIndex(); },
        [this] { return libraryIsWritable(); }, [this] { return currentLibraryId(); }, [this] { return currentLibraryPath(); });
    comicManagementCoordinator->setParent(this);
    // The factory also keeps the dialog in comicVineDialog, where libraryUpdatesAllowed checks
    // whether it is visible. A factory that only returned it would let updates run while the
    // scraper is open.
    comicManagementCoordinator->setComicVineDialogFactory([this] {
        comicVineDialog = new ComicVineDialog(this);
        return comicVineDialog;
    });
    connectComicManagement();

    readingListManagementCoordinator = new ReadingListManagementCoordinator(this, listsModel, comicsModel,
                                                                            [this] { return firstSelectedListIndex(); });
    readingListManagementCoordinator->setParent(this);
    // Cancelling gives no value. Otherwise the pair is the trimmed name and the row of the colour
    // list, so the order of that list carries the meaning of the number.
    readingListManagementCoordinator->askLabel = [this](QWidget *) -> std::optional<std::pair<QString, int>> {
        if (addLabelDialog->exec() != QDialog::Accepted)
            return std::nullopt;
        return std::make_pair(addLabelDialog->nameEdit->text().trimmed(), addLabelDialog->colorList->currentRow());
    };
    connect(readingListManagementCoordinator, &ReadingListManagementCoordinator::currentListReselectionRequested,
            navigationController, &ZimbrelNavigationController::reselectCurrentList);

    folderManagementCoordinator = new FolderManagementCoordinator(
        foldersModel, this, [this] { return currentFolderViewIndex(); }, [this] { return getCurrentFolderIndex(); },
        [this] { return currentLibraryPath(); });
    folderManagementCoordinator->setParent(this);
    connectFolderManagement();

    databaseMaintenanceCoordinator = new LibraryDatabaseMaintenanceCoordinator(&libraries, this,
                                                                               [this] { return currentLibraryName(); });
    databaseMaintenanceCoordinator->setParent(this);
    connect(databaseMaintenanceCoordinator, &LibraryDatabaseMaintenanceCoordinator::backupAvailabilityChanged,
            actions.backupLibraryAction, &QAction::setEnabled);
    // The views let go of their models before the database is worked on, and from then on
    // libraryModelsAttached is false, so a reload in the meantime leaves the models alone.
    connect(databaseMaintenanceCoordinator, &LibraryDatabaseMaintenanceCoordinator::maintenanceStarted, this, [this] {
        emptyViews();
        actions.disableAllActions();
    });
    // Maintenance has disabled all actions, so each unsuccessful outcome turns a few back on:
    // rename, remove and restore after a cancelled restore, restore and remove when the database
    // is unavailable, and restore alone after a failed salvage.
    connect(databaseMaintenanceCoordinator, &LibraryDatabaseMaintenanceCoordinator::invalidDatabaseRestoreCancelled, this,
            [this] {
                for (QAction *action : { actions.renameLibraryAction, actions.removeLibraryAction, actions.restoreLibraryAction })
                    action->setEnabled(true);
            });
    connect(databaseMaintenanceCoordinator, &LibraryDatabaseMaintenanceCoordinator::databaseUnavailableAfterRestore, this,
            [this] {
                actions.restoreLibraryAction->setEnabled(true);
                actions.removeLibraryAction->setEnabled(true);
            });
    connect(databaseMaintenanceCoordinator, &LibraryDatabaseMaintenanceCoordinator::databaseSalvageFailed, this,
            [this] { actions.restoreLibraryAction->setEnabled(true); });

    // The library workers (creation and update, repair, the scheduled updates) read their keys
    // with the group in the name; the window's own settings have the group open, where they
    // would find none of them. They share an object of their own at the top level of the file.
    auto *workerSettings = new QSettings(settingsFile(), QSettings::IniFormat, this);
    repairCoordinator = new LibraryRepairCoordinator(workerSettings, &libraries, this, [this] { return currentLibraryName(); });
    repairCoordinator->setParent(this);
    // The look is chosen before the page appears, so the page does not flash the texts of the
    // previous operation.
    connect(repairCoordinator, &LibraryRepairCoordinator::repairStarted, this, [this] {
        importWidget->setRepairLook();
        showImportingWidget();
    });
    // showRootWidget brings back the page, the tool bar and the search field but no actions. Those
    // return through reloadCurrentLibrary, which ends in enableNeededActions.
    connect(repairCoordinator, &LibraryRepairCoordinator::repairFinished, this, [this] {
        showRootWidget();
        reloadCurrentLibrary();
    });
    connect(repairCoordinator, &LibraryRepairCoordinator::comicProcessed, importWidget, &ImportWidget::newComic);

    libraryManagementCoordinator = new LibraryManagementCoordinator(
        workerSettings, &libraries, this, createLibraryDialog, addLibraryDialog, exportLibraryDialog, importLibraryDialog,
        foldersModel, [this] { return currentLibraryName(); }, [this] { return getCurrentFolderIndex(); },
        tr("Library info"));
    libraryManagementCoordinator->setParent(this);
    libraryManagementCoordinator->setBeforeLibraryUse(
        [this](const QString &path) { return organizeFilesCoordinator->recoverInterruptedRun(path); });
    connectLibraryManagement();

    updateCoordinator = new LibrariesUpdateCoordinator(workerSettings, &libraries, [this] { return libraryUpdatesAllowed(); }, this);
    librariesUpdateCoordinator = updateCoordinator;
    // An organize run cut off before the database followed is settled at the next opening; an
    // update meanwhile would drop its comics and add them again with new ids.
    updateCoordinator->setLibraryCheck(
        [](const QString &path) { return !OrganizeFiles::findInterruptedRun(path).isValid(); });
    connect(updateCoordinator, &LibrariesUpdateCoordinator::updateStarted, sideBarWidget->librariesTitle,
            &ZimbrelTitledToolBar::showBusyIndicator);
    connect(updateCoordinator, &LibrariesUpdateCoordinator::updateEnded, sideBarWidget->librariesTitle,
            &ZimbrelTitledToolBar::hideBusyIndicator);
    // The actions disabled here come back when the update ends, through the reload connected on
    // the next line. While it runs, setComicActionsDisabled turns requests to enable the comic
    // actions into disabling them.
    connect(updateCoordinator, &LibrariesUpdateCoordinator::updateStarted, this, [this] { actions.disableAllActions(); });
    connect(updateCoordinator, &LibrariesUpdateCoordinator::updateEnded, this, &LibraryWindow::reloadCurrentLibrary);
    // The 60 s schedule, and the update at start when UPDATE_LIBRARIES_AT_STARTUP asks for it.
    updateCoordinator->init();
    connect(sideBarWidget->librariesTitle, &ZimbrelTitledToolBar::cancelOperationRequested, updateCoordinator,
            &LibrariesUpdateCoordinator::cancel);
}

void LibraryWindow::connectComicManagement()
{
    ComicManagementCoordinator *coordinator = comicManagementCoordinator;
    contentViewsManager->setComicManagementCoordinator(coordinator);
    connect(coordinator, &ComicManagementCoordinator::currentComicViewUpdateRequested, contentViewsManager,
            &ZimbrelContentViewsManager::updateCurrentComicView);
    connect(coordinator, &ComicManagementCoordinator::currentSourceRefreshStarted, navigationController,
            &ZimbrelNavigationController::beginCurrentSourceRefresh);
    connect(coordinator, &ComicManagementCoordinator::currentSourceRefreshAccepted, navigationController,
            &ZimbrelNavigationController::refreshCurrentSource);
    connect(coordinator, &ComicManagementCoordinator::currentSourceRefreshCancelled, navigationController,
            &ZimbrelNavigationController::cancelCurrentSourceRefresh);
    connect(coordinator, &ComicManagementCoordinator::comicNumbersAssigned, this, [this](qlonglong editedComicId) {
        // The comics may come from a list: the source shown is reloaded, not the tree's folder.
        navigationController->refreshCurrentSource();
        // The lookup comes after the refresh because assigning numbers can change the order and
        // because a reload invalidates earlier indexes; the id survives both. If the comic is not
        // in the source shown, the index is invalid and the view stays where it is.
        const QModelIndex index = comicsModel->indexForComicId(qulonglong(editedComicId));
        ComicsView *view = contentViewsManager->currentComicsView();
        if (index.isValid() && view) {
            view->scrollTo(index, QAbstractItemView::PositionAtCenter);
            view->setCurrentIndex(index);
        }
    });
    connect(coordinator, &ComicManagementCoordinator::comicDeletionFinished, this, &LibraryWindow::checkEmptyFolder);
    connect(coordinator, &ComicManagementCoordinator::rootContinueReadingReloadRequested, navigationController,
            &ZimbrelNavigationController::reloadRootContinueReading);
}

void LibraryWindow::connectFolderManagement()
{
    FolderManagementCoordinator *coordinator = folderManagementCoordinator;
    connect(coordinator, &FolderManagementCoordinator::folderRenamed, navigationController,
            &ZimbrelNavigationController::refreshCurrentSource);
    // A search filters the tree, and a new folder that does not match would have no index in the
    // proxy. Clearing it first lets the navigation below find the folder.
    connect(coordinator, &FolderManagementCoordinator::folderCreationStarted, this, [this] { searchCoordinator->clearSearch(); });
    // The coordinator sends an index of the source model. The tree needs it mapped to the proxy,
    // while loadFolderContent and the history entry take it as it is. Mixing up the two would
    // address the wrong row or none.
    connect(coordinator, &FolderManagementCoordinator::folderNavigationRequested, this, [this](const QModelIndex &folder) {
        foldersView->setCurrentIndex(foldersModelProxy->mapFromSource(folder));
        navigationController->loadFolderContent(folder);
        historyController->updateHistory(ZimbrelNavigationController::folderEntry(folder));
    });
    // The selection moves away before the row disappears. An invalid parent means that the folder
    // lies directly under the root, so the root is shown.
    connect(coordinator, &FolderManagementCoordinator::folderAboutToBeDeleted, this, [this](const QModelIndex &parentFolder) {
        if (parentFolder.isValid())
            foldersView->setCurrentIndex(foldersModelProxy->mapFromSource(parentFolder));
        else
            setRootIndex();
    });
    connect(coordinator, &FolderManagementCoordinator::folderDeletionFinished, navigationController,
            &ZimbrelNavigationController::reselectCurrentFolder);
    contentViewsManager->setFolderManagementCoordinator(coordinator);
}

// Connects the context menus to the coordinators that carry out their requests. It needs both
// sides to exist, so setupUI calls it after setupCoordinators and after creating the menus.
void LibraryWindow::connectMenuRequests()
{
    ComicManagementCoordinator *comics = comicManagementCoordinator;
    FolderManagementCoordinator *folders = folderManagementCoordinator;
    connect(menus, &LibraryWindowMenus::selectedComicsTypeChangeRequested, comics,
            &ComicManagementCoordinator::setSelectedComicsType);
    connect(menus, &LibraryWindowMenus::selectedCustomCoversResetRequested, comics,
            &ComicManagementCoordinator::resetSelectedCustomCovers);
    connect(menus, &LibraryWindowMenus::selectedComicsToLabelRequested, comics,
            &ComicManagementCoordinator::addSelectedComicsToLabel);
    connect(menus, &LibraryWindowMenus::comicUnreadRequested, comics, &ComicManagementCoordinator::setComicUnread);
    // The menu names the folder by id and path, and the index is looked up only when the request
    // arrives, because an index taken earlier may not outlive a reload of the tree.
    connect(menus, &LibraryWindowMenus::folderRenameRequested, folders, [folders](qulonglong id, const QString &path) {
        folders->renameFolder(folders->folderIndexForId(id, path), path);
    });
    connect(menus, &LibraryWindowMenus::folderCompletedChangeRequested, folders, &FolderManagementCoordinator::setFolderCompleted);
    connect(menus, &LibraryWindowMenus::folderReadChangeRequested, folders, &FolderManagementCoordinator::setFolderRead);
    connect(menus, &LibraryWindowMenus::folderTypeChangeRequested, folders, &FolderManagementCoordinator::setFolderType);
    connect(menus, &LibraryWindowMenus::folderCoverSelectionRequested, folders,
            &FolderManagementCoordinator::selectAndSetFolderCover);
    connect(menus, &LibraryWindowMenus::folderCoverResetRequested, folders, &FolderManagementCoordinator::resetFolderCover);
}

// Connects library loading, creation, updating, upgrading and scanning to the pages and actions of
// the window. Each operation that takes over the window sets its look first and then calls
// showImportingWidget.
void LibraryWindow::connectLibraryManagement()
{
    LibraryManagementCoordinator *coordinator = libraryManagementCoordinator;
    connect(noLibrariesWidget, &NoLibrariesWidget::createNewLibrary, coordinator,
            &LibraryManagementCoordinator::showCreateLibraryDialog);
    connect(noLibrariesWidget, &NoLibrariesWidget::addExistingLibrary, coordinator,
            &LibraryManagementCoordinator::showAddLibraryDialog);
    connect(databaseMaintenanceCoordinator, &LibraryDatabaseMaintenanceCoordinator::libraryReloadRequested, coordinator,
            &LibraryManagementCoordinator::loadLibrary);
    connect(contentViewsManager->grid(), &GridComicsView::openLibraryFolderRequested, coordinator,
            &LibraryManagementCoordinator::openCurrentLibraryFolder);
    connect(databaseMaintenanceCoordinator, &LibraryDatabaseMaintenanceCoordinator::libraryUpdateRequested, coordinator,
            &LibraryManagementCoordinator::updateCurrentLibrary);
    // Both the repair and the management coordinator can ask for a recovery, so they share this
    // function. The text of the restore action is read at that moment, which keeps the wording of
    // the offer equal to the menu's.
    const auto offerRecovery = [this](const QString &libraryName) {
        databaseMaintenanceCoordinator->offerDatabaseRecovery(libraryName, actions.restoreLibraryAction->text());
    };
    connect(comicManagementCoordinator, &ComicManagementCoordinator::importRequested, this, [this](qulonglong folderId) {
        libraryManagementCoordinator->updateFolder(foldersModel->indexForFolderId(folderId));
    });
    connect(repairCoordinator, &LibraryRepairCoordinator::databaseRecoveryRequested, this, offerRecovery);

    // The history is emptied because its entries point to folders and lists of the library being
    // left. The widgets are enabled here too, since the window may come from the page without
    // libraries.
    connect(coordinator, &LibraryManagementCoordinator::loadStarted, this, [this] {
        historyController->clear();
        mainToolBar->setEnabled(true);
        searchEdit->setEnabled(true);
        mainWidget->setCurrentIndex(LibraryPage);
    });
    connect(coordinator, &LibraryManagementCoordinator::noLibrariesRequested, this, &LibraryWindow::showNoLibrariesWidget);
    connect(coordinator, &LibraryManagementCoordinator::libraryReady, this, &LibraryWindow::libraryReady);
    // Without a loaded library there is nothing to browse, so the views are emptied and only
    // renaming, removing and restoring stay possible.
    connect(coordinator, &LibraryManagementCoordinator::libraryManagementOnlyRequested, this, [this] {
        emptyViews();
        actions.disableAllActions();
        for (QAction *action : { actions.renameLibraryAction, actions.removeLibraryAction, actions.restoreLibraryAction })
            action->setEnabled(true);
    });
    connect(coordinator, &LibraryManagementCoordinator::databaseRecoveryRequested, this, offerRecovery);
    connect(coordinator, &LibraryManagementCoordinator::upgradeStarted, this, [this] {
        importWidget->setUpgradeLook();
        showImportingWidget();
    });
    connect(coordinator, &LibraryManagementCoordinator::creationStarted, this, [this] {
        importWidget->setImportLook();
        showImportingWidget();
    });
    connect(coordinator, &LibraryManagementCoordinator::updateStarted, this, [this] {
        importWidget->setUpdateLook();
        showImportingWidget();
    });
    // A failed creation or update gives the window back as it was, before its box: nothing
    // re-enables it otherwise.
    connect(coordinator, &LibraryManagementCoordinator::operationUiResetRequested, this,
            &LibraryWindow::restoreStateBeforeOperation);
    // The worker's end follows its failure, which has given the window back already.
    connect(coordinator, &LibraryManagementCoordinator::operationFinished, this, [this] {
        if (mainWidget->currentIndex() == ImportPage)
            showRootWidget();
    });
    connect(coordinator, &LibraryManagementCoordinator::currentLibraryReloadRequested, this,
            &LibraryWindow::reloadCurrentLibrary);
    connect(coordinator, &LibraryManagementCoordinator::libraryAdded, this, &LibraryWindow::libraryAdded);
    connect(coordinator, &LibraryManagementCoordinator::libraryRemoved, this, &LibraryWindow::libraryRemoved);
    connect(coordinator, &LibraryManagementCoordinator::libraryRenamed, this, &LibraryWindow::libraryRenamed);
    // The id is turned into an index after the update has finished, so the lookup uses the tree as
    // it is now. A folder that is no longer found gives an invalid index, which
    // reloadAfterCopyMove treats as the root.
    connect(coordinator, &LibraryManagementCoordinator::folderUpdateFinished, this, [this](qulonglong folderId) {
        reloadAfterCopyMove(foldersModel->indexForFolderId(folderId));
    });
    connect(coordinator, &LibraryManagementCoordinator::comicAdded, importWidget, &ImportWidget::newComic);
    connect(coordinator, &LibraryManagementCoordinator::xmlScanStarted, this, [this] {
        importWidget->setXMLScanLook();
        showImportingWidget();
    });
    // This reloads the comics shown but not the folder tree, unlike the end of a repair, which
    // reloads both.
    connect(coordinator, &LibraryManagementCoordinator::xmlScanFinished, this, [this] {
        showRootWidget();
        reloadCurrentFolderComicsContent();
    });
    connect(coordinator, &LibraryManagementCoordinator::xmlComicScanned, importWidget, &ImportWidget::newComic);
    connect(coordinator, &LibraryManagementCoordinator::packageFailed, this, [this](const QString &error) {
        m_operationAskers.fail(this, tr("Package operation failed"),
                               error.isEmpty() ? tr("The covers package operation could not be completed.") : error);
    });
}

// Only the views are detached; the models keep their contents. Because libraryModelsAttached then
// returns false, getCurrentFolderIndex reports no folder and reloadCurrentLibrary skips the
// models, until libraryReady attaches them again.
void LibraryWindow::emptyViews()
{
    if (ComicsView *view = contentViewsManager->currentComicsView())
        view->setModel(nullptr);
    foldersView->setModel(nullptr);
    listsView->setModel(nullptr);
}

// The selector's signals are blocked because selecting the new entry would otherwise request a
// load as well; loadLibrary is called once, explicitly, at the end. The entry is found by its
// text, so library names have to be unique.
void LibraryWindow::libraryAdded(const QString &name, const QString &path)
{
    const QSignalBlocker blocker(librarySelector);
    librarySelector->addItem(name, path);
    librarySelector->setCurrentIndex(librarySelector->findText(name));
    addLibraryDialog->close();
    libraryManagementCoordinator->loadLibrary(name);
}

// An entry that is no longer in the selector is skipped, but the rest still runs. Here the signals
// are not blocked, so a change of selection caused by the removal reaches the loading slots. When
// no library is left, the window goes to the page that offers to create one.
void LibraryWindow::libraryRemoved(const QString &name, bool librariesEmpty)
{
    const int entry = librarySelector->findText(name);
    if (entry >= 0)
        librarySelector->removeItem(entry);
    if (librariesEmpty) {
        emptyViews();
        actions.disableAllActions();
        searchEdit->setEnabled(false);
        mainWidget->setCurrentIndex(NoLibrariesPage);
    }
}

void LibraryWindow::libraryRenamed(const QString &oldName, const QString &newName)
{
    if (oldName == newName)
        return;
    librarySelector->renameCurrentLibrary(newName);
    // The title shows the library's name only at the root, where no folder is selected. Inside a
    // folder it shows the folder's name, which a rename of the library does not touch.
    if (!getCurrentFolderIndex().isValid())
        mainToolBar->setCurrentFolderName(newName);
}

// Hands one set of questions and messages to everything that asks the user, so replacing it here
// replaces it everywhere. Coordinators get the whole set, while the library and comics info
// dialogs get only the part about files. A new coordinator that asks something has to be added
// here.
void LibraryWindow::setOperationAskers(const OperationAskers &askers)
{
    m_operationAskers = askers.completed();
    libraryManagementCoordinator->setAskers(m_operationAskers);
    databaseMaintenanceCoordinator->setAskers(m_operationAskers);
    repairCoordinator->setAskers(m_operationAskers);
    comicManagementCoordinator->setAskers(m_operationAskers);
    folderManagementCoordinator->setAskers(m_operationAskers);
    readingListManagementCoordinator->setAskers(m_operationAskers);
    propertiesDialog->setAskers(m_operationAskers);
    createLibraryDialog->setAskers(m_operationAskers.files);
    addLibraryDialog->setAskers(m_operationAskers.files);
    renameLibraryDialog->setAskers(m_operationAskers.files);
    exportLibraryDialog->setAskers(m_operationAskers.files);
    importLibraryDialog->setAskers(m_operationAskers.files);
    exportComicsInfoDialog->setAskers(m_operationAskers.files);
    importComicsInfoDialog->setAskers(m_operationAskers.files);
}

QObject *LibraryWindow::optionsDialog() const
{
    return libraryOptionsDialog;
}

// Passes the actions their receivers and connects the remaining widgets. The receivers hold plain
// pointers, so each must be set before connectActionsToSlots is called; the server dialog is
// passed as a function, because it is not created until first needed.
void LibraryWindow::connectWindowSignals()
{
    LibraryWindowActions::Receivers receivers;
    receivers.historyController = historyController;
    receivers.navigationController = navigationController;
    receivers.contentViewsManager = contentViewsManager;
    receivers.recentVisibilityCoordinator = recentVisibilityCoordinator;
    receivers.window = this;
    receivers.helpAboutDialog = helpAboutDialog;
    receivers.editShortcutsDialog = editShortcutsDialog;
    receivers.foldersView = foldersView;
    receivers.optionsDialog = libraryOptionsDialog;
    receivers.serverConfigDialog = [this] { return serverDialog(); };
    receivers.readingListManagementCoordinator = readingListManagementCoordinator;
    receivers.comicManagementCoordinator = comicManagementCoordinator;
    receivers.folderManagementCoordinator = folderManagementCoordinator;
    receivers.organizeFilesCoordinator = organizeFilesCoordinator;
    receivers.libraryManagementCoordinator = libraryManagementCoordinator;
    receivers.databaseMaintenanceCoordinator = databaseMaintenanceCoordinator;
    receivers.repairCoordinator = repairCoordinator;
    receivers.renameLibraryDialog = renameLibraryDialog;
    receivers.libraries = &libraries;
    actions.connectActionsToSlots(receivers);

    connect(actions.focusSearchLineAction, &QAction::triggered, this,
            [this] { searchEdit->setFocus(Qt::ShortcutFocusReason); });
    // Qt calls slots in the order they were connected, so libraryLoadRequested goes out before
    // loadLibrary, connected a few lines below, starts loading.
    connect(librarySelector, &ZimbrelLibraryListWidget::currentIndexChanged, this, &LibraryWindow::libraryLoadRequested);
    connect(importComicsInfoDialog, &QDialog::finished, this, &LibraryWindow::reloadCurrentLibrary);
    // The page does not know which operation it is showing, so its stop goes to both coordinators.
    connect(importWidget, &ImportWidget::stop, libraryManagementCoordinator, &LibraryManagementCoordinator::stop);
    connect(importWidget, &ImportWidget::stop, repairCoordinator, &LibraryRepairCoordinator::stop);
    connect(librarySelector, &ZimbrelLibraryListWidget::currentIndexChanged, libraryManagementCoordinator,
            &LibraryManagementCoordinator::loadLibrary);
    connect(libraryOptionsDialog, &OptionsDialog::optionsChanged, this, &LibraryWindow::reloadOptions);
    connect(libraryOptionsDialog, &OptionsDialog::editShortcuts, editShortcutsDialog, &QWidget::show);
    // Comics dropped from the file manager reach the comic coordinator as copies.
    foldersView->setDroppedFilesLister(&ComicFilesManager::filesFromDroppedUrls);
    connect(foldersView, &ZimbrelFoldersView::copyComicsToFolder, comicManagementCoordinator,
            &ComicManagementCoordinator::copyAndImportComicsToFolder);
    connect(foldersView, &ZimbrelFoldersView::moveComicsToFolder, comicManagementCoordinator,
            &ComicManagementCoordinator::moveAndImportComicsToFolder);

    // Typing is gathered until it pauses for 400 ms, so a word typed quickly causes one search and
    // not one per letter. searchRequested is connected first and therefore goes out before the
    // search starts.
    searchDebouncer = new KDToolBox::KDStringSignalDebouncer(this);
    searchDebouncer->setTimeout(400);
    connect(searchEdit, &ZimbrelSearchLineEdit::filterChanged, searchDebouncer, &KDToolBox::KDStringSignalDebouncer::throttle);
    connect(searchDebouncer, &KDToolBox::KDStringSignalDebouncer::triggered, this, &LibraryWindow::searchRequested);
    connect(searchDebouncer, &KDToolBox::KDStringSignalDebouncer::triggered, searchCoordinator,
            &LibrarySearchCoordinator::search);
}

ServerConfigDialog *LibraryWindow::serverDialog()
{
    if (!serverConfigDialog)
        serverConfigDialog = new ServerConfigDialog(this);
    return serverConfigDialog;
}

// Returns true when the constructor should show the window maximized once its first page is
// chosen. With saved geometry the answer is false, since the restored state already says how to
// show it.
bool LibraryWindow::restoreGeometryOrMaximize()
{
    if (settings->contains(QStringLiteral("MAIN_WINDOW_GEOMETRY"))) {
        restoreGeometry(settings->value(QStringLiteral("MAIN_WINDOW_GEOMETRY")).toByteArray());
        restoreState(settings->value(QStringLiteral("MAIN_WINDOW_STATE")).toByteArray(), 0);
        // The saved position may lie on a screen that is gone. A window at x 2000 touches nothing
        // when the only screen left ends at 1919, so it is centred on the primary screen with its
        // size unchanged.
        bool onScreen = false;
        for (const QScreen *screen : QGuiApplication::screens())
            onScreen = onScreen || screen->availableGeometry().intersects(geometry());
        if (!onScreen && QGuiApplication::primaryScreen()) {
            QRect moved = geometry();
            moved.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
            setGeometry(moved);
        }
        return false;
    }
    // Without saved geometry the maximized state is set right away but takes effect when the
    // window is shown. For a start in the tray the result is false, so the constructor does not
    // show it.
    setWindowState(windowState() | Qt::WindowMaximized);
    return !shouldStartInTray();
}

// The selector's text is the one record of which library is current; the path and the id are
// looked up from this name on every call, so nothing has to be updated when the selection changes.
QString LibraryWindow::currentLibraryName() const
{
    return librarySelector->currentText();
}

QString LibraryWindow::currentLibraryPath() const
{
    return libraries.getPath(currentLibraryName());
}

qulonglong LibraryWindow::currentLibraryId() const
{
    return qulonglong(qlonglong(libraries.getId(currentLibraryName())));
}

// The scraper dialog does not exist until it is first used, hence the check for null, while the
// properties dialog is created at start.
bool LibraryWindow::libraryUpdatesAllowed() const
{
    // The metadata editor and the scraper hold comics open for editing while they are shown.
    return !(comicVineDialog && comicVineDialog->isVisible()) && !propertiesDialog->isVisible();
}

// With notify the field reports the change and the usual search path runs on the empty text. The
// search coordinator's callback passes false, because it clears the field as part of its own work
// and must not start another search.
void LibraryWindow::clearSearchField(bool notify)
{
    if (notify)
        searchEdit->clear();
    else
        searchEdit->clearWithoutNotifying();
}

void LibraryWindow::loadLibraries()
{
    libraries.load();
    for (const QString &name : libraries.getNames())
        librarySelector->addItem(name, libraries.getPath(name));
}

// The tree is read again before the source is refreshed, so that the refresh works with the new
// folders. The actions are enabled even when no models are attached, which is how they return
// after an operation that disabled them.
void LibraryWindow::reloadCurrentLibrary()
{
    if (libraryModelsAttached()) {
        foldersModel->reloadFromDatabase();
        navigationController->refreshCurrentSource();
    }
    enableNeededActions();
}

// An invalid index stands for the root throughout this window. If the library's data folder is
// missing, the comics view is emptied instead of showing the previous contents. The selection is
// cleared at the end because getCurrentFolderIndex reads it to tell the root from a folder.
void LibraryWindow::setRootIndex()
{
    if (libraries.isEmpty())
        return;
    const QString path = libraries.getPath(currentLibraryName());
    if (QFileInfo::exists(libraryDataFolderPath(path)))
        navigationController->selectedFolder(QModelIndex());
    else if (ComicsView *view = contentViewsManager->currentComicsView())
        view->setModel(nullptr);
    if (foldersView->selectionModel())
        foldersView->selectionModel()->clearSelection();
}

// The flag changes after the switch, so while toNormal or toFullScreen runs it still holds the
// mode being left.
void LibraryWindow::toggleFullScreen()
{
    fullScreen ? toNormal() : toFullScreen();
    fullScreen = !fullScreen;
}

void LibraryWindow::toNormal()
{
    sideBarWidget->show();
    // The view can be used without a check for null because the test before it includes one.
    if (navigationControllerShowsComics())
        contentViewsManager->currentComicsView()->toNormal();
    if (wasMaximized)
        showMaximized();
    else
        showNormal();
    mainToolBar->show();
}

void LibraryWindow::toFullScreen()
{
    // This has to be read before showFullScreen changes the window state; toNormal uses it to
    // return to a maximized or a normal window.
    wasMaximized = isMaximized();
    sideBarWidget->hide();
    mainToolBar->hide();
    if (navigationControllerShowsComics())
        contentViewsManager->currentComicsView()->toFullScreen();
    showFullScreen();
}

void LibraryWindow::reloadOptions()
{
    if (ComicsView *view = contentViewsManager->currentComicsView())
        view->updateConfig(settings);
    trayIconController->updateIconVisibility();
    recentVisibilityCoordinator->updateTimeRange();
}

void LibraryWindow::showNoLibrariesWidget()
{
    actions.disableAllActions();
    searchEdit->setEnabled(false);
    mainWidget->setCurrentIndex(NoLibrariesPage);
}

void LibraryWindow::showRootWidget()
{
    mainToolBar->setEnabled(true);
    searchEdit->setEnabled(true);
    mainWidget->setCurrentIndex(LibraryPage);
}

void LibraryWindow::showImportingWidget()
{
    // The state is saved only when coming from another page. If an upgrade leads straight into an
    // update, the page is already up and everything is disabled; saving then would make a later
    // restore bring back a window with nothing enabled.
    if (mainWidget->currentIndex() != ImportPage) {
        StateBeforeOperation state;
        state.page = mainWidget->currentIndex();
        state.mainToolBarEnabled = mainToolBar->isEnabled();
        state.searchEnabled = searchEdit->isEnabled();
        for (QAction *action : actions.allActions())
            state.actionsEnabled.insert(action, action->isEnabled());
        m_stateBeforeOperation = state;
    }
    actions.disableAllActions();
    importWidget->clear();
    mainToolBar->setEnabled(false);
    searchEdit->setEnabled(false);
    mainWidget->setCurrentIndex(ImportPage);
}

// Puts back the page and each action exactly as showImportingWidget found them. The saved state is
// used once: it is removed before it is applied, and a call without one just shows the library
// page.
void LibraryWindow::restoreStateBeforeOperation()
{
    if (!m_stateBeforeOperation) {
        showRootWidget();
        return;
    }
    const StateBeforeOperation state = *m_stateBeforeOperation;
    m_stateBeforeOperation.reset();
    for (auto it = state.actionsEnabled.cbegin(); it != state.actionsEnabled.cend(); ++it)
        it.key()->setEnabled(it.value());
    mainToolBar->setEnabled(state.mainToolBarEnabled);
    searchEdit->setEnabled(state.searchEnabled);
    mainWidget->setCurrentIndex(state.page);
}

void LibraryWindow::updateViewsOnClientSync()
{
    comicsModel->reload();
    refreshShownComics();
    emit clientSyncReceived();
}

// Updates for a library that is not on screen are ignored, since they would change the wrong
// model. The comic is read from the database again, and if it is not found there, nothing is
// refreshed.
void LibraryWindow::updateViewsOnComicUpdateWithId(qulonglong libraryId, qulonglong comicId)
{
    if (libraryId != currentLibraryId())
        return;
    const QString path = libraries.getPath(int(libraryId));
    if (path.isEmpty())
        return;
    bool found = false;
    ComicDB comic;
    {
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(path));
        comic = DBHelper::loadComic(comicId, db, &found);
        qDebug() << db.lastError();
        DataBaseManagement::removeConnection(db);
    }
    if (found)
        updateViewsOnComicUpdate(libraryId, comic);
}

void LibraryWindow::updateViewsOnComicUpdate(qulonglong libraryId, const ComicDB &comic)
{
    // The check is repeated because this method can also be called directly, with a comic already
    // loaded.
    if (libraryId != currentLibraryId())
        return;
    comicsModel->refreshComicItem(comic);
    refreshShownComics();
    emit currentLibraryComicUpdated(comic);
}

void LibraryWindow::refreshShownComics()
{
    if (navigationControllerShowsComics())
        contentViewsManager->currentComicsView()->updateCurrentComicView();
    navigationController->reloadRootContinueReading();
}

// There may be a comics view while the stack shows something else, such as a page for an empty
// folder. The first half guards against null, so callers may dereference the view when this is
// true.
bool LibraryWindow::navigationControllerShowsComics() const
{
    return contentViewsManager->currentComicsView()
        && contentViewsManager->stack()->currentWidget() == contentViewsManager->currentComicsView();
}

// Mostly switches actions on: an empty tree or an empty comics model leaves their actions as they
// were. A running update keeps the comic actions off even when there are comics. The read-only
// limits must stay last, because the lines before them enable what they have to disable.
void LibraryWindow::enableNeededActions()
{
    if (foldersModel->rowCount() > 0)
        actions.disableFoldersActions(false);
    if (comicsModel->rowCount() > 0) {
        if (updateCoordinator->isUpdating()) {
            setComicActionsDisabled(true);
        } else {
            actions.disableComicsActions(false);
            setComicToolbarEntriesVisible(true);
        }
    }
    actions.disableLibrariesActions(false);
    // A reload (after a scheduled update, say) must not offer what a read-only library refuses.
    applyReadOnlyRestrictions();
}

// Runs after comics were deleted. If some remain and the library can be written to, their actions
// are enabled. In a read-only library they stay off, except for full screen. If none remain, the
// folder is selected again so that the view for an empty folder can replace the comics.
void LibraryWindow::checkEmptyFolder()
{
    if (comicsModel->rowCount() > 0 && !readOnly) {
        setComicActionsDisabled(false);
        return;
    }
    actions.disableComicsActions(true);
    setComicToolbarEntriesVisible(comicsModel->rowCount() > 0);
    if (comicsModel->rowCount() > 0)
        actions.toggleFullScreenAction->setEnabled(true);
    else
        navigationController->selectedFolder(foldersView->currentIndex());
}

void LibraryWindow::loadCoversFromCurrentModel()
{
    if (ComicsView *view = contentViewsManager->currentComicsView())
        view->setModel(comicsModel);
}

void LibraryWindow::reloadCurrentFolderComicsContent()
{
    // A list shown, or the search results, stay shown; the tree has no folder selected for them.
    navigationController->refreshCurrentSource();
    enableNeededActions();
}

void LibraryWindow::reloadAfterCopyMove(const QModelIndex &mi)
{
    // Both sides are indexes of the source model. Two invalid indexes compare equal, so a change
    // in the root triggers a reload when no folder is selected. The index is stale once the tree
    // has been reloaded and is not used after that.
    if (mi == getCurrentFolderIndex()) {
        foldersModel->reloadFromDatabase();
        navigationController->refreshCurrentSource();
    }
    enableNeededActions();
}

// An invalid result means the root, or that no library is attached. The selection is checked as
// well as the current index, because a tree can keep a current index after its selection was
// cleared, as setRootIndex does.
QModelIndex LibraryWindow::getCurrentFolderIndex() const
{
    if (!libraryModelsAttached() || !foldersView->selectionModel() || foldersView->selectionModel()->selectedRows().isEmpty())
        return QModelIndex();
    return foldersModelProxy->mapToSource(foldersView->currentIndex());
}

// Unlike getCurrentFolderIndex, this ignores the selection and returns whatever row the tree holds
// as current.
QModelIndex LibraryWindow::currentFolderViewIndex() const
{
    return foldersModelProxy->mapToSource(foldersView->currentIndex());
}

QModelIndex LibraryWindow::currentFolderIndexUnlessSearching() const
{
    return searchCoordinator->isSearching() ? QModelIndex() : getCurrentFolderIndex();
}

QModelIndex LibraryWindow::currentComicsViewIndex() const
{
    ComicsView *view = contentViewsManager->currentComicsView();
    return view ? view->currentIndex() : QModelIndex();
}

QModelIndex LibraryWindow::currentListIndex() const
{
    if (!listsView->selectionModel() || listsView->selectionModel()->selectedRows().isEmpty())
        return QModelIndex();
    return listsModelProxy->mapToSource(listsView->currentIndex());
}

// Takes the first selected index, whereas currentListIndex returns the view's current one; with
// several lists selected the two can differ.
QModelIndex LibraryWindow::firstSelectedListIndex() const
{
    if (!listsView->selectionModel() || listsView->selectionModel()->selectedIndexes().isEmpty())
        return QModelIndex();
    return listsModelProxy->mapToSource(listsView->selectionModel()->selectedIndexes().first());
}

// All four links are checked: each view to its proxy and each proxy to its model. emptyViews
// breaks the first kind, and before the first libraryReady the others are not there either.
bool LibraryWindow::libraryModelsAttached() const
{
    return foldersView->model() == foldersModelProxy && listsView->model() == listsModelProxy
        && foldersModelProxy->sourceModel() == foldersModel && listsModelProxy->sourceModel() == listsModel;
}

// Returns the selected rows from top to bottom, whatever order they were clicked in: 7, 2, 5
// becomes 2, 5, 7. With nothing selected it selects the first comic and returns that, so calling
// it can change the selection. The result may still be empty when there are no comics.
QModelIndexList LibraryWindow::getSelectedComics()
{
    ComicsView *view = contentViewsManager->currentComicsView();
    if (!view || !view->selectionModel())
        return {};
    QModelIndexList selected = view->selectionModel()->selectedRows();
    QLOG_TRACE() << "selection count " << selected.size();
    std::sort(selected.begin(), selected.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    if (selected.isEmpty()) {
        view->selectIndex(0);
        selected = view->selectionModel()->selectedRows();
    }
    return selected;
}

void LibraryWindow::setCurrentLibraryAs(Zimbrel::FileType fileType)
{
    foldersModel->updateTreeType(fileType);
}

void LibraryWindow::showExportComicsInfo()
{
    // The path is set each time the dialog opens, because the dialog is reused and the current
    // library may have changed since.
    exportComicsInfoDialog->sourceDatabasePath = libraryDatabaseFilePath(currentLibraryPath());
    exportComicsInfoDialog->open();
}

void LibraryWindow::showImportComicsInfo()
{
    importComicsInfoDialog->destinationDatabasePath = libraryDatabaseFilePath(currentLibraryPath());
    importComicsInfoDialog->open();
}

// Attaches a loaded library to the window. Each model is filled before its view sees it, and the
// flag for read-only is stored before the limits are applied, since applyReadOnlyRestrictions
// tests it.
void LibraryWindow::libraryReady(const QString &libraryDataPath, bool readOnlyLibrary)
{
    foldersModel->loadLibrary(libraryDataPath);
    foldersModelProxy->setSourceModel(foldersModel);
    {
        // Attaching the model announces an empty current folder, which would load the root
        // once more before setRootIndex below shows it.
        const QSignalBlocker blocker(foldersView);
        foldersView->setModel(foldersModelProxy);
        foldersView->setCurrentIndex(QModelIndex());
    }

    listsModel->loadLibrary(libraryDataPath);
    listsModelProxy->setSourceModel(listsModel);
    listsView->setModel(listsModelProxy);

    actions.disableFoldersActions(foldersModel->rowCount() == 0);
    actions.disableLibrariesActions(false);
    readOnly = readOnlyLibrary;
    setRootIndex();
    // After the root is shown: showing it switches the comic actions by what it holds.
    applyReadOnlyRestrictions();
    // The text in the field was typed for the previous library; clearing it with a notification
    // lets the search follow.
    clearSearchField(true);
}

// Only ever disables, apart from full screen, and returns at once for a writable library. It
// therefore has to run after any code that enables actions. The comic entries stay on the tool
// bar, greyed out, as long as there are comics to show.
void LibraryWindow::applyReadOnlyRestrictions()
{
    if (!readOnly)
        return;
    for (QAction *action : { actions.updateLibraryAction, actions.repairLibraryAction, actions.openContainingFolderAction,
                             actions.rescanLibraryForXMLInfoAction })
        action->setEnabled(false);
    actions.disableComicsActions(true);
    setComicToolbarEntriesVisible(comicsModel->rowCount() > 0);
    actions.toggleFullScreenAction->setEnabled(true);
}

// A request to enable the actions is turned round while a scheduled update runs, because the end
// of the update enables them again. Whether the entries are on the bar depends on there being
// comics, not on the argument.
void LibraryWindow::setComicActionsDisabled(bool disabled)
{
    if (!disabled && updateCoordinator->isUpdating())
        disabled = true;
    actions.disableComicsActions(disabled);
    setComicToolbarEntriesVisible(comicsModel->rowCount() > 0);
}

void LibraryWindow::setComicToolbarEntriesVisible(bool visible)
{
    if (!comicsToolBarWidget || !comicsToolBarStretchAction)
        return;
    // The entries are taken off the bar and not hidden, so the visibility of the actions, which
    // menus share, is left alone.
    const QList<QAction *> shown = comicsToolBarWidget->actions();
    // Entries are put back in their stored order, each in front of the same stretch, so A, B, C
    // comes back as A, B, C. One already on the bar is left in its place.
    for (QAction *action : std::as_const(comicsToolBarActions)) {
        const bool onToolBar = shown.contains(action);
        if (visible && !onToolBar)
            comicsToolBarWidget->insertAction(comicsToolBarStretchAction, action);
        else if (!visible && onToolBar)
            comicsToolBarWidget->removeAction(action);
    }
}

QWidget *LibraryWindow::comicsToolBar() const
{
    return comicsToolBarWidget;
}

QWidget *LibraryWindow::sideBar() const
{
    return sideBarWidget;
}

QString LibraryWindow::searchText() const
{
    return searchEdit->text();
}

void LibraryWindow::setToolbarTitle(const QModelIndex &modelIndex)
{
    if (modelIndex.isValid())
        mainToolBar->setCurrentFolderName(modelIndex.data().toString());
    else
        mainToolBar->setCurrentFolderName(currentLibraryName());
}

// Shared by closeApp and closeEvent. The server and the workers are told to stop before anything
// is saved, and the geometry and state are saved before the views and the side bar close.
void LibraryWindow::prepareToCloseApp()
{
    if (httpServer)
        httpServer->stop();
    libraryManagementCoordinator->stop();
    updateCoordinator->stop();
    repairCoordinator->stop();
    settings->setValue(QStringLiteral("MAIN_WINDOW_GEOMETRY"), saveGeometry());
    settings->setValue(QStringLiteral("MAIN_WINDOW_STATE"), saveState(0));
    ComicsView *current = contentViewsManager->currentComicsView();
    for (ComicsView *view : { static_cast<ComicsView *>(contentViewsManager->classic()),
                              static_cast<ComicsView *>(contentViewsManager->grid()),
                              static_cast<ComicsView *>(contentViewsManager->info()) }) {
        // The current view is left out here because it is closed just below; the other views only
        // save their settings.
        if (view && view != current)
            view->saveViewSettings();
    }
    if (current)
        current->close();
    sideBarWidget->close();
    // Gives events that are already queued, such as those caused by the closing widgets, a chance
    // to be handled before the application exits.
    QCoreApplication::processEvents();
}

void LibraryWindow::closeApp()
{
    prepareToCloseApp();
    QCoreApplication::exit(0);
}

// Without libraries the news is skipped, and the page that helps to create the first one stays in
// front.
void LibraryWindow::afterLaunchTasks()
{
    if (!libraries.isEmpty())
        showWhatsNewIfNewVersion(this);
}

bool LibraryWindow::eventFilter(QObject *object, QEvent *event)
{
    if (QApplication::activeWindow() == this
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The side buttons of the mouse act as back and forward. Both press and release are
        // swallowed so that the widget below sees neither, and the action runs on release, once
        // per click. The test for the active window keeps this from happening while a dialog is in
        // front.
        if (mouse->button() == Qt::ForwardButton || mouse->button() == Qt::BackButton) {
            if (event->type() == QEvent::MouseButtonRelease)
                (mouse->button() == Qt::ForwardButton ? actions.forwardAction : actions.backAction)->trigger();
            return true;
        }
    }
    // While the tree has the focus, a shortcut of a single letter is used to search it. Pressing R
    // then jumps to a folder starting with R and does not run an action bound to R; with the focus
    // elsewhere the shortcut works as usual.
    if (event->type() == QEvent::Shortcut && foldersView->hasFocus()) {
        auto *shortcut = static_cast<QShortcutEvent *>(event);
        if (isTypeAheadShortcut(shortcut->key())) {
            event->setAccepted(false);
            foldersView->keyboardSearch(shortcut->key().toString(QKeySequence::PortableText));
            return true;
        }
    }
    return QMainWindow::eventFilter(object, event);
}

// With the tray icon visible, closing only hides the window: the event is ignored, and neither the
// server nor the workers are stopped. The notice is shown the first time only, since the setting
// records it. Without the icon, closing ends the program.
void LibraryWindow::closeEvent(QCloseEvent *event)
{
    if (trayIconController->isIconVisible()) {
        if (!settings->value(QStringLiteral("CLOSE_TO_TRAY_NOTIFIED"), false).toBool()) {
            m_noticeAsker(this, QCoreApplication::translate("Zimbrel::TrayIconController", "Systray"),
                          QCoreApplication::translate(
                              "Zimbrel::TrayIconController",
                              "ZimbrelLibrary will keep running in the system tray. To terminate the program, choose "
                              "<b>Quit</b> in the context menu of the system tray icon."));
            settings->setValue(QStringLiteral("CLOSE_TO_TRAY_NOTIFIED"), true);
        }
        hide();
        event->ignore();
        return;
    }
    event->accept();
    prepareToCloseApp();
    QCoreApplication::exit(0);
}

void LibraryWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (showWhatsNewPending) {
        // The flag is cleared first, so that another show event raised while the tasks run does
        // not start them again.
        showWhatsNewPending = false;
        afterLaunchTasks();
    }
}

// Applies the theme to the widgets that have no restyling of their own here. The button for the
// comic type takes the icon of the normal type, whatever comics are selected.
void LibraryWindow::restyle(const Theme &theme)
{
    comicsToolBarWidget->setStyleSheet(theme.comicsViewToolbar.toolbarQSS);
    renameOrganizeButton->setIcon(theme.comicsViewToolbar.organizeIcon);
    comicTypeButton->setIcon(theme.comicsViewToolbar.setNormalIcon);
    splitter->setStyleSheet(theme.contentSplitter.horizontalSplitterQSS);
    actions.updateThemedIcons(theme);
    // The comics views set the toggle's icon for the view in use; until one did, the grid's.
    if (actions.toggleComicsViewAction->icon().isNull())
        actions.toggleComicsViewAction->setIcon(theme.mainToolbar.gridIcon);
}
