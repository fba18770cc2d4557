#include "librarywindow.h"

#include "comicfilesmanager.h"
#include "databasemanagement.h"
#include "dbhelper.h"
#include "editshortcutsdialog.h"
#include "helpaboutdialog.h"
#include "importwidget.h"
#include "kdstringsignaldebouncer.h"
#include "librariesupdatecoordinator.h"
#include "librarywindowmenus.h"
#include "nolibrarieswidget.h"
#include "qslog.h"
#include "remoteupdatecoordinator.h"
#include "theme.h"
#include "trayiconcontroller.h"
#include "whatsnewdialog.h"
#include "zimbrelfoldersview.h"
#include "zimbrelhistorycontroller.h"
#include "zimbrelhttpserver.h"
#include "zimbrellibrarylistwidget.h"
#include "zimbrelmaintoolbar.h"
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
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QShortcutEvent>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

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
    QAction *first = actions.first();
    button->setEnabled(first->isEnabled());
    QObject::connect(first, &QAction::changed, button, [button, first] { button->setEnabled(first->isEnabled()); });
    return button;
}


// A single key without modifiers whose text is at most one character: type-ahead material.
bool isTypeAheadShortcut(const QKeySequence &sequence)
{
    if (sequence.count() != 1)
        return false;
    const QKeyCombination combination = sequence[0];
    constexpr Qt::KeyboardModifiers modifierBits = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier
        | Qt::MetaModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier;
    if (combination.keyboardModifiers() & modifierBits)
        return false;
    return sequence.toString(QKeySequence::PortableText).size() <= 1;
}

}

LibraryWindow::LibraryWindow()
    : QMainWindow(nullptr)
    , settings(new QSettings(settingsFile(), QSettings::IniFormat))
{
    settings->beginGroup(QStringLiteral("libraryConfig"));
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

    if (shouldStartInTray())
        showWhatsNewPending = true;
    else
        afterLaunchTasks();
}

LibraryWindow::~LibraryWindow()
{
    librariesUpdateCoordinator = nullptr;
    // Kept for the life of the program by design; nothing reads it after the window.
    delete settings;
}

bool LibraryWindow::shouldStartInTray() const
{
    if (!settings->value(QStringLiteral("START_TO_TRAY"), false).toBool())
        return false;
    return settings->value(QStringLiteral("CLOSE_TO_TRAY"), false).toBool() && Zimbrel::TrayIconController::trayAvailable();
}

void LibraryWindow::setupUI()
{
    setUnifiedTitleAndToolBarOnMac(true);

    historyController = new ZimbrelHistoryController(this);
    actions.buildActions(this, settings);

    buildDialogs();
    buildLayout();
    buildToolBars();
    setupCoordinators();
    menus = new LibraryWindowMenus(this, &actions, librarySelector, foldersView, [this]() -> std::optional<Zimbrel::FileType> {
        const QString path = currentLibraryPath();
        if (path.isEmpty() || !QFileInfo::exists(libraryDatabaseFilePath(path)))
            return std::nullopt;
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(path));
        const Folder root = DBHelper::loadFolder(1, db);
        DataBaseManagement::removeConnection(db);
        return root.type;
    });
    menus->setupMenus();
    connectWindowSignals();

    setWindowTitle(tr("Zimbrel Library"));
    setMinimumSize(800, 480);
    restoreGeometryOrMaximize();

    trayIconController = std::make_unique<Zimbrel::TrayIconController>(settings, this, actions.quitAction);
    watchTheme(this);
}

void LibraryWindow::buildDialogs()
{
    editShortcutsDialog = new EditShortcutsDialog(this);
    actions.setUpShortcutsManagement(editShortcutsDialog);

    helpAboutDialog = new HelpAboutDialog(this);
    const QString locale = QLocale::system().name();
    const QString about = QStringLiteral(":/files/about_%1.html").arg(locale);
    helpAboutDialog->loadAboutInformation(QFile::exists(about) ? about : QStringLiteral(":/files/about.html"));
    const QString help = QStringLiteral(":/files/helpZimbrelLibrary_%1.html").arg(locale);
    helpAboutDialog->loadHelp(QFile::exists(help) ? help : QStringLiteral(":/files/helpZimbrelLibrary.html"));
}

void LibraryWindow::buildLayout()
{
    splitter = new QSplitter(Qt::Horizontal);
    comicsToolBar = new QToolBar();
    mainToolBar = new ZimbrelMainToolBar(this);
    searchEdit = new ZimbrelSearchLineEdit();
    sideBar = new ZimbrelSideBar();
    foldersView = sideBar->foldersView;
    listsView = sideBar->readingListsView;
    librarySelector = sideBar->librariesList;

    sideBar->librariesTitle->addAction(actions.createLibraryAction);
    sideBar->librariesTitle->addAction(actions.openLibraryAction);
    sideBar->librariesTitle->addSpacing(3);
    sideBar->foldersTitle->addAction(actions.addFolderAction);
    sideBar->foldersTitle->addAction(actions.deleteFolderAction);
    sideBar->foldersTitle->addSepartor();
    sideBar->foldersTitle->addAction(actions.setRootIndexAction);
    sideBar->foldersTitle->addAction(actions.expandAllNodesAction);
    sideBar->foldersTitle->addAction(actions.colapseAllNodesAction);
    sideBar->readingListsTitle->addAction(actions.addReadingListAction);
    sideBar->readingListsTitle->addAction(actions.addLabelAction);
    sideBar->readingListsTitle->addAction(actions.renameListAction);
    sideBar->readingListsTitle->addAction(actions.deleteReadingListAction);
    sideBar->readingListsTitle->addSpacing(3);

    // The comics views and their empty pages take this stack's place when they are built.
    contentPages = new QStackedWidget();
    contentPages->addWidget(new QWidget());

    splitter->addWidget(sideBar);
    auto *rightPane = new QWidget();
    auto *rightLayout = new QVBoxLayout(rightPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(mainToolBar);
    rightLayout->addWidget(contentPages);
    splitter->addWidget(rightPane);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);

    mainWidget = new QStackedWidget(this);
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

    comicsToolBar->setIconSize(QSize(18, 18));
    comicsToolBar->addAction(actions.openComicAction);
    comicsToolBar->addSeparator();
    comicsToolBar->addAction(actions.editSelectedComicsAction);
    renameOrganizeButton = makeActionsMenuButton(comicsToolBar, tr("Rename or organize files"),
                                                 { actions.renameComicsFilesAction, actions.organizeComicsFilesAction });
    comicsToolBar->addWidget(renameOrganizeButton);
    comicsToolBar->addAction(actions.getInfoAction);
    comicsToolBar->addAction(actions.asignOrderAction);
    comicsToolBar->addSeparator();
    comicsToolBar->addAction(actions.selectAllComicsAction);
    comicsToolBar->addSeparator();
    comicsToolBar->addAction(actions.setAsReadAction);
    comicsToolBar->addAction(actions.setAsNonReadAction);
    comicsToolBar->addAction(actions.showHideMarksAction);
    comicsToolBar->addSeparator();
    comicTypeButton = makeActionsMenuButton(comicsToolBar, tr("Set the type of the selected comics"),
                                            { actions.setNormalAction, actions.setMangaAction, actions.setWesternMangaAction,
                                              actions.setWebComicAction, actions.setYonkomaAction });
    comicsToolBar->addWidget(comicTypeButton);
    comicsToolBar->addSeparator();
    comicsToolBar->addAction(actions.deleteComicsAction);

    comicsToolBarActions = comicsToolBar->actions();
    comicsToolBarStretchAction = comicsToolBar->addWidget(new ZimbrelToolBarStretch());
    comicsToolBar->addAction(actions.toggleShowRecentIndicatorAction);
}

void LibraryWindow::buildSearchFiltersMenu()
{
    searchFiltersMenu = new QMenu(tr("Search filters"), this);
    searchFiltersMenu->setMinimumWidth(190);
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
    // "Search syntax…" joins the menu with the search help dialog.
}

void LibraryWindow::setupCoordinators()
{
    // The scheduled updates read their keys with the group in the name, so they get a settings
    // object of their own at the top level of the file.
    auto *updateSettings = new QSettings(settingsFile(), QSettings::IniFormat, this);
    updateCoordinator = new LibrariesUpdateCoordinator(updateSettings, &libraries, [this] { return libraryUpdatesAllowed(); }, this);
    librariesUpdateCoordinator = updateCoordinator;
    connect(updateCoordinator, &LibrariesUpdateCoordinator::updateStarted, sideBar->librariesTitle,
            &ZimbrelTitledToolBar::showBusyIndicator);
    connect(updateCoordinator, &LibrariesUpdateCoordinator::updateEnded, sideBar->librariesTitle,
            &ZimbrelTitledToolBar::hideBusyIndicator);
    connect(updateCoordinator, &LibrariesUpdateCoordinator::updateStarted, this, [this] { actions.disableAllActions(); });
    connect(updateCoordinator, &LibrariesUpdateCoordinator::updateEnded, this, &LibraryWindow::reloadCurrentLibrary);
    // The 60 s schedule, and the update at start when UPDATE_LIBRARIES_AT_STARTUP asks for it.
    updateCoordinator->init();
    connect(sideBar->librariesTitle, &ZimbrelTitledToolBar::cancelOperationRequested, updateCoordinator,
            &LibrariesUpdateCoordinator::cancel);
}

void LibraryWindow::connectWindowSignals()
{
    LibraryWindowActions::Receivers receivers;
    receivers.historyController = historyController;
    receivers.window = this;
    receivers.helpAboutDialog = helpAboutDialog;
    receivers.editShortcutsDialog = editShortcutsDialog;
    receivers.foldersView = foldersView;
    actions.connectActionsToSlots(receivers);

    connect(actions.focusSearchLineAction, &QAction::triggered, this,
            [this] { searchEdit->setFocus(Qt::ShortcutFocusReason); });
    connect(librarySelector, &ZimbrelLibraryListWidget::currentIndexChanged, this, &LibraryWindow::libraryLoadRequested);
    // Comics dropped from the file manager reach the comic coordinator as copies.
    foldersView->setDroppedFilesLister(&ComicFilesManager::filesFromDroppedUrls);

    searchDebouncer = new KDToolBox::KDStringSignalDebouncer(this);
    searchDebouncer->setTimeout(400);
    connect(searchEdit, &ZimbrelSearchLineEdit::filterChanged, searchDebouncer, &KDToolBox::KDStringSignalDebouncer::throttle);
    connect(searchDebouncer, &KDToolBox::KDStringSignalDebouncer::triggered, this, &LibraryWindow::searchRequested);
}

void LibraryWindow::restoreGeometryOrMaximize()
{
    if (settings->contains(QStringLiteral("MAIN_WINDOW_GEOMETRY"))) {
        restoreGeometry(settings->value(QStringLiteral("MAIN_WINDOW_GEOMETRY")).toByteArray());
        restoreState(settings->value(QStringLiteral("MAIN_WINDOW_STATE")).toByteArray(), 0);
        bool onScreen = false;
        for (const QScreen *screen : QGuiApplication::screens())
            onScreen = onScreen || screen->availableGeometry().intersects(geometry());
        if (!onScreen && QGuiApplication::primaryScreen()) {
            QRect moved = geometry();
            moved.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
            setGeometry(moved);
        }
    } else if (shouldStartInTray()) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        showMaximized();
    }
}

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

bool LibraryWindow::libraryUpdatesAllowed() const
{
    // The metadata editor and the scraper hold comics open for editing while they are shown;
    // they join this test when they are built.
    return true;
}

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

void LibraryWindow::reloadCurrentLibrary()
{
    enableNeededActions();
}

void LibraryWindow::setRootIndex()
{
    if (libraries.isEmpty())
        return;
    if (foldersView->selectionModel())
        foldersView->selectionModel()->clear();
    setToolbarTitle(QModelIndex());
}

void LibraryWindow::toggleFullScreen()
{
    fullScreen ? toNormal() : toFullScreen();
    fullScreen = !fullScreen;
}

void LibraryWindow::toNormal()
{
    sideBar->show();
    if (wasMaximized)
        showMaximized();
    else
        showNormal();
    mainToolBar->show();
}

void LibraryWindow::toFullScreen()
{
    wasMaximized = isMaximized();
    sideBar->hide();
    mainToolBar->hide();
    showFullScreen();
}

void LibraryWindow::reloadOptions()
{
    trayIconController->updateIconVisibility();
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
    actions.disableAllActions();
    importWidget->clear();
    mainToolBar->setEnabled(false);
    searchEdit->setEnabled(false);
    mainWidget->setCurrentIndex(ImportPage);
}

void LibraryWindow::updateViewsOnClientSync()
{
    emit clientSyncReceived();
}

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
    if (libraryId != currentLibraryId())
        return;
    emit currentLibraryComicUpdated(comic);
}

void LibraryWindow::enableNeededActions()
{
    actions.disableLibrariesActions(libraries.isEmpty());
}

void LibraryWindow::setComicActionsDisabled(bool disabled)
{
    if (!disabled && updateCoordinator->isUpdating())
        disabled = true;
    actions.disableComicsActions(disabled);
}

void LibraryWindow::setComicToolbarEntriesVisible(bool visible)
{
    if (!comicsToolBar || !comicsToolBarStretchAction)
        return;
    const QList<QAction *> shown = comicsToolBar->actions();
    for (QAction *action : std::as_const(comicsToolBarActions)) {
        const bool onToolBar = shown.contains(action);
        if (visible && !onToolBar)
            comicsToolBar->insertAction(comicsToolBarStretchAction, action);
        else if (!visible && onToolBar)
            comicsToolBar->removeAction(action);
    }
}

void LibraryWindow::setToolbarTitle(const QModelIndex &modelIndex)
{
    if (modelIndex.isValid())
        mainToolBar->setCurrentFolderName(modelIndex.data().toString());
    else
        mainToolBar->setCurrentFolderName(currentLibraryName());
}

void LibraryWindow::prepareToCloseApp()
{
    if (httpServer)
        httpServer->stop();
    updateCoordinator->stop();
    settings->setValue(QStringLiteral("MAIN_WINDOW_GEOMETRY"), saveGeometry());
    settings->setValue(QStringLiteral("MAIN_WINDOW_STATE"), saveState(0));
    sideBar->close();
    QCoreApplication::processEvents();
}

void LibraryWindow::closeApp()
{
    prepareToCloseApp();
    QCoreApplication::exit(0);
}

void LibraryWindow::afterLaunchTasks()
{
    if (!libraries.isEmpty())
        showWhatsNewIfNewVersion(this);
}

void LibraryWindow::navigateBackward()
{
    historyController->backward({});
}

void LibraryWindow::navigateForward()
{
    historyController->forward({});
}

bool LibraryWindow::eventFilter(QObject *object, QEvent *event)
{
    if (QApplication::activeWindow() == this
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::ForwardButton || mouse->button() == Qt::BackButton) {
            if (event->type() == QEvent::MouseButtonRelease)
                (mouse->button() == Qt::ForwardButton ? actions.forwardAction : actions.backAction)->trigger();
            return true;
        }
    }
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
        showWhatsNewPending = false;
        afterLaunchTasks();
    }
}

void LibraryWindow::restyle(const Theme &theme)
{
    comicsToolBar->setStyleSheet(theme.comicsViewToolbar.toolbarQSS);
    renameOrganizeButton->setIcon(theme.comicsViewToolbar.organizeIcon);
    comicTypeButton->setIcon(theme.comicsViewToolbar.setNormalIcon);
    splitter->setStyleSheet(theme.contentSplitter.horizontalSplitterQSS);
    actions.updateThemedIcons(theme);
    // The comics views set the toggle's icon for the view in use; until one did, the grid's.
    if (actions.toggleComicsViewAction->icon().isNull())
        actions.toggleComicsViewAction->setIcon(theme.mainToolbar.gridIcon);
}
