/*
 * Runs the main window: it opens comics, tracks their neighbours, keeps actions and toolbar in
 * step with the page view, and writes pages to files. With isClient false the neighbours are two
 * file paths from the comic's folder; with isClient true they are siblingComics from the library,
 * and reading progress is sent back by sendComicUpdate. A switch away from a library comic must
 * therefore call leaveLibraryComic before the view or currentComicDB changes. The opening methods
 * set title, neighbours and reading modes first and then hand the path to m_viewer. The window
 * owns the settings object and lends it to Configuration, which fixes the order of construction
 * and destruction.
 */
#include "mainwindowviewer.h"

#include "comic/comic.h"
#include "configuration.h"
#include "editshortcutsdialog.h"
#include "helpaboutdialog.h"
#include "httpversionchecker.h"
#include "naturalorder.h"
#include "optionsdialog.h"
#include "render.h"
#include "viewer.h"
#include "whatsnewdialog.h"
#include "zimbrelconstants.h"
#include "zimbrellocalclient.h"

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QToolBar>

#include <algorithm>

namespace {

QStringList naturallySorted(const QString &folder, const QStringList &nameFilters)
{
    QStringList names = QDir(folder).entryList(nameFilters, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // Stable, so names that naturalLessThan ranks equal stay in the case-insensitive name order
    // QDir gave them.
    std::stable_sort(names.begin(), names.end(), naturalLessThan);
    return names;
}

// Writes through a temporary file, so a failed write never leaves half a page behind.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Returning without commit() discards the temporary file, and a file already at `path` keeps
    // its old content.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace

namespace Zimbrel {

MainWindowViewer::MainWindowViewer()
    : QMainWindow(nullptr)
{
    // The dialogs sit in function members that the methods below call, so they can be replaced to
    // drive the window without a modal dialog. They capture this window as the dialogs' parent.
    askOpenFile = [this](const QString &title, const QString &folder, const QString &filter) {
        return QFileDialog::getOpenFileName(this, title, folder, filter);
    };
    askFolder = [this](const QString &title, const QString &folder) {
        return QFileDialog::getExistingDirectory(this, title, folder, QFileDialog::ShowDirsOnly);
    };
    askQuestion = [this](const QString &title, const QString &text) {
        return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    };
    tell = [this](QMessageBox::Icon icon, const QString &title, const QString &text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, this);
        box.exec();
    };
    askNewVersion = [] {
        const std::unique_ptr<QMessageBox> box = HttpVersionChecker::newVersionQuestion();
        return box->exec();
    };

    // Comes first: buildWindow reads the settings for the geometry, the options dialog and the
    // version check, and `fullscreen` for the start state.
    loadConfiguration();
    buildWindow();
    showWhatsNewIfNewVersion(this);
    watchTheme(this);
}

MainWindowViewer::~MainWindowViewer()
{
    // The checker and the view go while the settings still exist. Left to the base class as an
    // ordinary child, the view would be deleted only after the settings were gone.
    versionChecker.reset();
    delete m_viewer;
    m_viewer = nullptr;
    // Nothing may reach the settings through the configuration once they are gone.
    if (Configuration::instance().getSettings() == settings)
        Configuration::instance().load(nullptr);
    // The comparison above leaves Configuration alone if it has been given another settings object
    // in the meantime.
    delete settings;
    settings = nullptr;
}

QRect MainWindowViewer::firstStartGeometry(const QSize &screen)
{
    // On a 1920x1080 screen h is 907 and w is 634, placed at x 643 and y 66. The 40 taken off
    // before halving puts the window 20 pixels above the vertical centre.
    const int h = int(screen.height() * 0.84);
    const int w = int(h * 0.7);
    return QRect((screen.width() - w) / 2, (screen.height() - h - 40) / 2, w, h);
}

void MainWindowViewer::buildWindow()
{
    m_viewer = new Viewer(this);
    // Forwards to the window's `tell` at the time of the call instead of copying it, so replacing
    // that member later also changes what the view uses.
    m_viewer->tell = [this](QMessageBox::Icon icon, const QString &title, const QString &text) {
        tell(icon, title, text);
    };
    connect(m_viewer, &Viewer::comicLoaded, this, [this] {
        // The glass shortcuts are enabled only while the glass is shown, so a newly loaded comic
        // must not switch them on without it.
        if (m_viewer->magnifyingGlassIsVisible()) {
            for (QAction *action : std::as_const(glassShortcutActions))
                action->setEnabled(true);
        }
        for (QAction *action : std::as_const(readingShortcutActions))
            action->setEnabled(true);
    });
    connect(m_viewer, &Viewer::magnifyingGlassVisibilityChanged, this, [this](bool visible) {
        for (QAction *action : std::as_const(glassShortcutActions))
            action->setEnabled(visible);
    });
    connect(m_viewer, &Viewer::reset, this, &MainWindowViewer::processReset);
    connect(m_viewer, &Viewer::openNextComic, this, &MainWindowViewer::openNextComic);
    connect(m_viewer, &Viewer::openPreviousComic, this, &MainWindowViewer::openPreviousComic);
    setCentralWidget(m_viewer);

    placeWindow();

    m_helpDialog = new HelpAboutDialog(this);
    m_helpDialog->loadAboutInformation(QStringLiteral(":/files/about.html"));
    m_helpDialog->loadHelp(QStringLiteral(":/files/helpZimbrel.html"));

    m_optionsDialog = new OptionsDialog(this);
    connect(m_optionsDialog, &OptionsDialog::optionsChanged, this, &MainWindowViewer::reloadOptions);
    connect(m_optionsDialog, &OptionsDialog::changedFilters, m_viewer, &Viewer::updateFilters);
    connect(m_optionsDialog, &OptionsDialog::changedImageOptions, m_viewer, &Viewer::onImageOptionsChanged);
    m_optionsDialog->restoreOptions(settings);

    m_shortcutsDialog = new EditShortcutsDialog(this);
    connect(m_optionsDialog, &OptionsDialog::editShortcuts, m_shortcutsDialog, &QWidget::show);

    buildActions();
    setUpShortcutsManagement();

    // Nothing is open yet, so the document and neighbour actions start disabled. The opening
    // methods enable them again through enableActions and updatePrevNextComicActions.
    disableActions();
    disablePreviousNextComicActions();

    buildToolBar();

    setWindowTitle(QStringLiteral("Zimbrel"));

    checkNewVersion();

    m_viewer->setFocusPolicy(Qt::StrongFocus);
    // Needs the toolbar, which toFullScreen hides, so it follows buildToolBar. `fullscreen` is
    // already true from the configuration and is not changed here.
    if (fullscreen)
        toFullScreen();
    setAcceptDrops(true);

    const Configuration &config = Configuration::instance();
    // In full screen the toolbar stays hidden even when the setting asks for it. The setting
    // itself is not written, so toNormal can bring the toolbar back.
    if (config.getShowToolbars() && !config.getFullScreen())
        showToolBars();
    else
        hideToolBars();
}

void MainWindowViewer::placeWindow()
{
    // Used only if Qt reports no screen at all.
    QSize screenSize(1024, 600);
    if (QScreen *own = screen())
        screenSize = own->size();
    else if (!QGuiApplication::screens().isEmpty())
        screenSize = QGuiApplication::screens().constFirst()->size();
    const QRect first = firstStartGeometry(screenSize);

    // False for a missing or unreadable value, which leads to the first-start placement at the
    // end.
    if (restoreGeometry(settings->value(QStringLiteral("GEOMETRY")).toByteArray())) {
        const QRect frame = frameGeometry();
        const QList<QScreen *> screens = QGuiApplication::screens();
        // A position stored on a screen that is no longer attached meets none of the present ones.
        // The window then moves to the primary screen and keeps its restored size.
        const bool visible = std::any_of(screens.cbegin(), screens.cend(),
                                         [&frame](const QScreen *s) { return s->availableGeometry().intersects(frame); });
        if (!visible && QGuiApplication::primaryScreen() != nullptr)
            move(QGuiApplication::primaryScreen()->availableGeometry().center() - QPoint(first.width() / 2, first.height() / 2));
        return;
    }
    move(first.topLeft());
    resize(first.size());
}

void MainWindowViewer::loadConfiguration()
{
    QSettings *previous = settings;
    settings = new QSettings(Configuration::settingsFilePath(), QSettings::IniFormat);
    // Configuration gets the new object before the previous one is deleted, so it does not hold a
    // dangling pointer in between.
    Configuration::instance().load(settings);
    delete previous;
    currentDirectory = settings->value(QStringLiteral("PATH")).toString();
    fullscreen = Configuration::instance().getFullScreen();
}

// ---- Window state ------------------------------------------------------------

void MainWindowViewer::toggleFullScreen()
{
    if (fullscreen)
        toNormal();
    else
        toFullScreen();
    // toFullScreen and toNormal leave this flag alone, so it is flipped here, after the branch
    // above has used its old value.
    fullscreen = !fullscreen;
    settings->setValue(QStringLiteral("FULLSCREEN"), fullscreen);
}

void MainWindowViewer::toFullScreen()
{
    // Read before showFullScreen changes the window state, because toNormal needs it to choose
    // between maximized and normal.
    wasMaximized = isMaximized();
    m_toolBar->hide();
    toolbarsVisible = false;
    // A hidden view is not painted while the window changes its state, so no page appears at an
    // in-between size.
    m_viewer->hide();
    m_viewer->setProperty("fullscreen", true);
    showFullScreen();
    m_viewer->show();
    // Placed again for the larger view.
    if (m_viewer->magnifyingGlassIsVisible())
        m_viewer->showMagnifyingGlass();
}

void MainWindowViewer::toNormal()
{
    m_viewer->hide();
    m_viewer->setProperty("fullscreen", false);
    if (wasMaximized)
        showMaximized();
    else
        showNormal();
    // Asks the stored setting, not toolbarsVisible, which toFullScreen has set to false.
    if (Configuration::instance().getShowToolbars())
        showToolBars();
    m_viewer->show();
    if (m_viewer->magnifyingGlassIsVisible())
        m_viewer->showMagnifyingGlass();
}

void MainWindowViewer::toggleToolBars()
{
    if (toolbarsVisible)
        m_toolBar->hide();
    else
        m_toolBar->show();
    toolbarsVisible = !toolbarsVisible;
    // Only this toggle stores the choice. hideToolBars and showToolBars change just the current
    // state, so full screen does not overwrite what the user chose.
    settings->setValue(QStringLiteral("SHOW_TOOLBARS"), toolbarsVisible);
    m_toolBar->setMovable(false);
}

void MainWindowViewer::hideToolBars()
{
    m_toolBar->hide();
    toolbarsVisible = false;
}

void MainWindowViewer::showToolBars()
{
    m_toolBar->show();
    toolbarsVisible = true;
}

void MainWindowViewer::setDocumentActionsEnabled(bool enabled)
{
    // The list is built on each call from the current pointers, and null ones are skipped, so it
    // may run before all actions exist. An action that needs an open comic belongs in here.
    QAction *const actions[] = {
        saveImageAction,      extractPagesAction,      goToPageOnTheLeftAction, goToPageOnTheRightAction,
        adjustHeightAction,   adjustWidthAction,       goToPageAction,          leftRotationAction,
        rightRotationAction,  showMagnifyingGlassAction, doublePageAction,      doubleMangaPageAction,
        continuousScrollAct,  adjustToFullSizeAction,  fitToPageAction,         showZoomSliderAct,
        increaseZoomAction,   decreaseZoomAction,      resetZoomAction,         showBookmarksAction,
        showInfoAction,       showDictionaryAction,    showFlowAction,
    };
    for (QAction *action : actions) {
        if (action != nullptr)
            action->setEnabled(enabled);
    }
}

void MainWindowViewer::enableActions()
{
    setDocumentActionsEnabled(true);
}

void MainWindowViewer::disableActions()
{
    // The two shortcut groups are switched off here too, but enableActions does not switch them
    // on: they come back when the view reports comicLoaded or the glass appears.
    setDocumentActionsEnabled(false);
    for (QAction *action : std::as_const(glassShortcutActions))
        action->setEnabled(false);
    for (QAction *action : std::as_const(readingShortcutActions))
        action->setEnabled(false);
    if (setBookmarkAction != nullptr)
        setBookmarkAction->setEnabled(false);
}

void MainWindowViewer::disablePreviousNextComicActions()
{
    if (openComicOnTheLeftAction != nullptr)
        openComicOnTheLeftAction->setEnabled(false);
    if (openComicOnTheRightAction != nullptr)
        openComicOnTheRightAction->setEnabled(false);
}

void MainWindowViewer::processReset()
{
    disableActions();
    // In a library list of two or more comics the neighbours stay reachable after a reset, so the
    // user can move on from a comic that did not open.
    if (!(isClient && siblingComics.size() > 1))
        disablePreviousNextComicActions();
}

// Shared by the four fit methods: stores the mode, drops any extra zoom back to 100 and only then
// redraws, so the page is laid out once with both values.
void MainWindowViewer::applyFitMode(int fitMode)
{
    Configuration::instance().setFitMode(fitMode);
    m_viewer->setZoomFactor(100);
    m_viewer->updatePage();
}

// Maps a stored mode back to its action: 1 width, 2 height, 3 full size. Mode 4 and any unknown
// number give fit to page, so the result is not null once the actions are built.
QAction *MainWindowViewer::fitModeAction(int fitMode) const
{
    switch (fitMode) {
    case 1:
        return adjustWidthAction;
    case 2:
        return adjustHeightAction;
    case 3:
        return adjustToFullSizeAction;
    default:
        return fitToPageAction;
    }
}

void MainWindowViewer::fitToWidth()
{
    applyFitMode(1);
}

void MainWindowViewer::fitToHeight()
{
    applyFitMode(2);
}

void MainWindowViewer::adjustToFullSizeSwitch()
{
    applyFitMode(3);
}

void MainWindowViewer::fitToPageSwitch()
{
    applyFitMode(4);
}

void MainWindowViewer::resetZoomLevel()
{
    m_viewer->setZoomFactor(100);
    m_viewer->updatePage();
}

void MainWindowViewer::increasePageZoomLevel()
{
    m_viewer->increaseZoomFactor();
}

void MainWindowViewer::decreasePageZoomLevel()
{
    m_viewer->decreaseZoomFactor();
}

void MainWindowViewer::toggleWidthHeight()
{
    // Any mode but 1 goes to width first: from fit to page (4) one call gives width and the next
    // gives height. Triggering the actions keeps their checked state in step, and a disabled
    // action does nothing.
    if (Configuration::instance().getFitMode() == 1)
        adjustHeightAction->trigger();
    else
        adjustWidthAction->trigger();
}

void MainWindowViewer::reloadOptions()
{
    updateContextMenuPolicy();
    m_viewer->updateConfig(settings);
}

void MainWindowViewer::updateContextMenuPolicy()
{
    // Modes 0 and 2 offer the view's own actions as its context menu. In mode 1 the view has none
    // and leaves the event to its parent. An unknown mode keeps the current policy.
    switch (Configuration::instance().getMouseMode()) {
    case 0:
    case 2:
        m_viewer->setContextMenuPolicy(Qt::ActionsContextMenu);
        break;
    case 1:
        m_viewer->setContextMenuPolicy(Qt::NoContextMenu);
        break;
    default:
        break;
    }
}

// The actions are named by side, while the arguments go by reading order, and manga mode swaps the
// two. With hasPrevious false and hasNext true the right action is enabled normally and the left
// one in manga mode. The actions are used without a null check, so call this only after
// buildActions.
void MainWindowViewer::updatePrevNextComicActions(bool hasPrevious, bool hasNext)
{
    if (!m_viewer->getIsMangaMode()) {
        openComicOnTheLeftAction->setEnabled(hasPrevious);
        openComicOnTheRightAction->setEnabled(hasNext);
        openComicOnTheLeftAction->setToolTip(tr("Open previous comic"));
        openComicOnTheRightAction->setToolTip(tr("Open next comic"));
        goToPageOnTheLeftAction->setToolTip(tr("Go to previous page"));
        goToPageOnTheRightAction->setToolTip(tr("Go to next page"));
    } else {
        openComicOnTheRightAction->setEnabled(hasPrevious);
        openComicOnTheLeftAction->setEnabled(hasNext);
        openComicOnTheLeftAction->setToolTip(tr("Open next comic"));
        openComicOnTheRightAction->setToolTip(tr("Open previous comic"));
        goToPageOnTheLeftAction->setToolTip(tr("Go to next page"));
        goToPageOnTheRightAction->setToolTip(tr("Go to previous page"));
    }
}

void MainWindowViewer::doubleMangaPageSwitch()
{
    // Works out the neighbours again because a change of manga mode swaps their sides; the source
    // depends on whether a library comic is open.
    if (isClient)
        updateLibraryNeighbourActions();
    else
        updatePrevNextComicActions(!previousComicPath.isEmpty(), !nextComicPath.isEmpty());
}

void MainWindowViewer::updateLibraryNeighbourActions()
{
    const qsizetype i = siblingComics.indexOf(currentComicDB);
    // In a list of three, index 0 has only a next comic, index 1 both, and index 2 only a previous
    // one.
    if (i >= 0)
        updatePrevNextComicActions(i > 0, i + 1 < siblingComics.size());
    else
        updatePrevNextComicActions(false, !siblingComics.isEmpty());
}

// Call it after the view has been given both modes: the last step reads the view's manga mode to
// decide which side leads to the next comic.
void MainWindowViewer::syncReadingModeActions(bool manga, bool continuous)
{
    doubleMangaPageAction->setChecked(manga);
    // Checking the mode here only mirrors what the page view already does; through the
    // action's own connection it would also store the mode, which a library comic must not.
    QObject::disconnect(continuousScrollAct, &QAction::toggled, m_viewer, &Viewer::setContinuousScroll);
    (continuous ? continuousScrollAct : fitModeAction(Configuration::instance().getFitMode()))->setChecked(true);
    // Must be restored here; without it the user's own switching of the action would no longer
    // reach the view.
    connect(continuousScrollAct, &QAction::toggled, m_viewer, &Viewer::setContinuousScroll);
    doubleMangaPageSwitch();
}

void MainWindowViewer::applyStoredReadingModes()
{
    // Used for files and folders. It also ends the modes a library comic set for itself, which
    // were never stored.
    const Configuration &config = Configuration::instance();
    const bool manga = config.getDoubleMangaPage();
    const bool continuous = config.getContinuousScroll();
    m_viewer->setMangaWithoutStoringSetting(manga);
    m_viewer->setContinuousScrollWithoutStoringSetting(continuous);
    syncReadingModeActions(manga, continuous);
}

void MainWindowViewer::onEscapePressed()
{
    // Any value but 1 closes the window. With 1, each press takes back one thing in this order:
    // glass, translator, page flow, full screen.
    if (Configuration::instance().getEscapeKeyBehavior() != 1) {
        close();
        return;
    }
    if (m_viewer->magnifyingGlassIsVisible()) {
        m_viewer->hideMagnifyingGlass();
        // The glass was hidden by a direct call, not through its action, so the check mark is
        // cleared by hand.
        showMagnifyingGlassAction->setChecked(false);
    } else if (m_viewer->translatorIsVisible()) {
        m_viewer->animateHideTranslator();
    } else if (m_viewer->goToFlowIsVisible()) {
        m_viewer->animateHideGoToFlow();
    } else if (fullscreen) {
        toggleFullScreen();
    }
}

void MainWindowViewer::restyle(const Theme &theme)
{
    if (m_toolBar != nullptr)
        m_toolBar->setStyleSheet(theme.toolbar.styleSheet);
    restyleActions(theme);
}

void MainWindowViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (Configuration::instance().getMouseMode() == 0 && event->button() == Qt::LeftButton) {
        toggleFullScreen();
        event->accept();
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

void MainWindowViewer::closeEvent(QCloseEvent *event)
{
    // Sent while the view still holds the comic, since the update reads the page state from it.
    if (isClient)
        sendComicUpdate();
    m_viewer->save();
    settings->setValue(QStringLiteral("GEOMETRY"), saveGeometry());
    event->accept();
}

void MainWindowViewer::dragEnterEvent(QDragEnterEvent *event)
{
    // Only a drop ends a library comic: a drag may still be cancelled.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void MainWindowViewer::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    // Only the first URL counts. One that is not a local file gives an empty path, which is
    // neither file nor folder, so nothing opens and a library comic stays open.
    const QString path = urls.constFirst().toLocalFile();
    const QFileInfo info(path);
    if (info.isFile()) {
        leaveLibraryComic();
        // IMG_0002.JPG is an image as much as img_0002.jpg, as the folder listing has it.
        if (Comic::supportedImageFormats().contains(info.suffix(), Qt::CaseInsensitive))
            openFolderFromPath(info.absolutePath(), info.fileName());
        else
            openComicFromPath(path);
    } else if (info.isDir()) {
        leaveLibraryComic();
        openFolderFromPath(path);
    }
    event->acceptProposedAction();
}

// ---- Opening -----------------------------------------------------------------

void MainWindowViewer::leaveLibraryComic()
{
    // A second call does nothing, so callers may call it early and still go through
    // openComicFromPath, which calls it again.
    if (!isClient)
        return;
    // Comes before isClient is cleared and before any new comic is loaded, because it reads
    // currentComicDB, libraryId and the view, which the next opening overwrites.
    sendComicUpdate();
    isClient = false;
}

void MainWindowViewer::open()
{
    const QString filter = tr("Comic files") + QStringLiteral(" (") + comicFileNameFilters.join(QLatin1Char(' '))
        + QLatin1Char(')');
    const QString path = askOpenFile(tr("Open Comic"), currentDirectory, filter);
    // A cancelled dialog gives an empty path and leaves the current comic, library or not, as it
    // is.
    if (!path.isEmpty())
        openComicFromPath(path);
}

void MainWindowViewer::openFolder()
{
    const QString path = askFolder(tr("Open folder"), currentDirectory);
    if (path.isEmpty())
        return;
    leaveLibraryComic();
    openFolderFromPath(path);
}

void MainWindowViewer::openComicFromPath(QString pathFile)
{
    leaveLibraryComic();
    openComic(pathFile);
    updatePrevNextComicActions(!previousComicPath.isEmpty(), !nextComicPath.isEmpty());
}

void MainWindowViewer::openSiblingComic(QString pathFile)
{
    openComic(pathFile);
}

// The common first half of opening a file or folder. findSiblingComics must run before
// applyStoredReadingModes: the latter may change the manga mode and then places the freshly found
// neighbours on the right sides. `dialogFolder` is where the next file dialog starts, the parent
// for a file and the folder itself for a folder.
void MainWindowViewer::prepareOpening(const QFileInfo &info, const QString &dialogFolder)
{
    currentDirectory = dialogFolder;
    currentComicPath = info.absoluteFilePath();
    findSiblingComics(info.absolutePath(), info.fileName());
    setWindowTitle(QStringLiteral("Zimbrel - ") + info.fileName());
    enableActions();
    applyStoredReadingModes();
}

void MainWindowViewer::openComic(QString pathFile)
{
    const QFileInfo info(QDir::cleanPath(pathFile));
    prepareOpening(info, info.absolutePath());
    // -1 names no page; the overload for a single image passes a real index instead.
    m_viewer->open(pathFile, -1);
    Configuration::instance().updateRecentFiles(currentComicPath);
    refreshRecentFilesActions();
}

void MainWindowViewer::openFolderFromPath(QString pathDir)
{
    // Cleaning removes a trailing slash. From "/comics/One/" fileName() would be empty, and the
    // title would lack the folder's name.
    const QFileInfo info(QDir::cleanPath(pathDir));
    prepareOpening(info, info.absoluteFilePath());
    m_viewer->open(pathDir, -1);
    Configuration::instance().updateRecentFiles(currentComicPath);
    refreshRecentFilesActions();
}

void MainWindowViewer::openFolderFromPath(QString pathFile, QString atFileName)
{
    const QFileInfo info(QDir::cleanPath(pathFile));
    prepareOpening(info, info.absoluteFilePath());

    // Uses currentDirectory, which prepareOpening has just set to this folder.
    const QStringList images = naturallySorted(currentDirectory, Comic::supportedImageNameFilters());
    const auto at = std::find_if(images.cbegin(), images.cend(),
                                 [&atFileName](const QString &name) { return name.endsWith(atFileName); });
    // The index counts from 0 in the naturally sorted list, so the second image gives 1. If the
    // name is not found, the folder opens at its first image.
    const int index = at == images.cend() ? 0 : int(at - images.cbegin());
    m_viewer->open(pathFile, index);
}

void MainWindowViewer::findSiblingComics(const QString &folder, const QString &fileName)
{
    const QStringList comics = naturallySorted(folder, comicFileNameFilters);
    const qsizetype index = comics.indexOf(fileName);
    // Cleared first, so a comic at either end of the list does not keep a neighbour of the one
    // opened before.
    previousComicPath.clear();
    nextComicPath.clear();
    // A folder or a file of another kind is not part of the list, so it has no neighbours.
    const bool listed = index >= 0;
    if (listed && index > 0)
        previousComicPath = folder + QLatin1Char('/') + comics.at(index - 1);
    if (listed && index + 1 < comics.size())
        nextComicPath = folder + QLatin1Char('/') + comics.at(index + 1);
    updatePrevNextComicActions(listed && index > 0, listed && index + 1 < comics.size());
}

void MainWindowViewer::refreshRecentFilesActions()
{
    const QStringList files = settings->value(QStringLiteral("recentFiles")).toStringList();
    const int recentSize = std::max(0, Configuration::instance().getRecentSize());
    // The smallest of three limits: with 12 stored files, a recent size of 10 and 8 menu slots, 8
    // are shown. A negative size counts as 0 and hides them all.
    const int shown = int(std::min<qsizetype>({files.size(), qsizetype(recentSize), recentComicActions.size()}));
    for (int i = 0; i < recentComicActions.size(); ++i) {
        QAction *action = recentComicActions.at(i);
        if (i < shown) {
            action->setText(QFileInfo(files.at(i)).fileName());
            action->setData(files.at(i));
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
}

void MainWindowViewer::clearRecentFiles()
{
    settings->remove(QStringLiteral("recentFiles"));
    refreshRecentFilesActions();
}

void MainWindowViewer::openRecent()
{
    // sender() is valid only while a signal is being delivered. Called in another way it gives
    // null, which the callee ignores.
    openComicFromRecentAction(qobject_cast<QAction *>(sender()));
}

void MainWindowViewer::openLatestComic()
{
    if (!recentComicActions.isEmpty())
        openComicFromRecentAction(recentComicActions.constFirst());
}

void MainWindowViewer::openComicFromRecentAction(QAction *action)
{
    if (action == nullptr)
        return;
    const QString path = action->data().toString();
    // An unfilled slot names nothing, so there is nothing to report as missing.
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isFile()) {
        openComicFromPath(path);
    } else if (info.isDir()) {
        leaveLibraryComic();
        openFolderFromPath(path);
    } else {
        // The entry no longer exists on disk. The library comic is left before the view is reset,
        // because its progress is read from the view.
        leaveLibraryComic();
        m_viewer->resetContent();
        tell(QMessageBox::Critical, Viewer::tr("Not found"), Viewer::tr("Comic not found"));
    }
}

void MainWindowViewer::open(QString path, qlonglong comicId, qlonglong libraryId, Zimbrel::OpenComicSource source)
{
    // Sends the progress of the previous library comic with its own ids, so it must come before
    // libraryId and currentComicDB are replaced.
    leaveLibraryComic();
    currentDirectory = path;
    this->libraryId = qulonglong(libraryId);
    this->source = source;
    // Starts from an empty record with only the id set, so nothing of the previous comic remains
    // while the request fills it in.
    currentComicDB = ComicDB();
    currentComicDB.id = qulonglong(comicId);

    ZimbrelLocalClient client;
    // The second request is made only if the first one fails; after two failures the library
    // counts as unreachable.
    const bool fetched = client.requestComicInfo(this->libraryId, currentComicDB, siblingComics, source)
        || client.requestComicInfo(this->libraryId, currentComicDB, siblingComics, source);
    if (!fetched) {
        // Nothing opened: the comic actions stay as they were and the stored image
        // levels are left alone (the dialog already shows them).
        isClient = false;
        tell(QMessageBox::Information, QStringLiteral("Connection Error"),
             QStringLiteral("Unable to connect to ZimbrelLibrary"));
        return;
    }
    isClient = true;
    open(path + currentComicDB.path, currentComicDB, siblingComics);
}

void MainWindowViewer::open(QString path, ComicDB &comic, QList<ComicDB> &siblings)
{
    // Callers in this class pass the members themselves, so the addresses are compared and a
    // needless self-copy is skipped.
    if (&comic != &currentComicDB)
        currentComicDB = comic;
    if (&siblings != &siblingComics)
        siblingComics = siblings;
    const QFileInfo info(path);
    currentComicPath = info.absoluteFilePath();
    const QString title = currentComicDB.info.title.toString();
    // A comic without a title in the library shows its file name instead.
    setWindowTitle(QStringLiteral("Zimbrel - ") + (title.isEmpty() ? info.fileName() : title));

    // A null type becomes -1, which is neither manga nor web comic.
    const int type = currentComicDB.info.type.isNull() ? -1 : currentComicDB.info.type.toInt();
    const bool manga = type == int(FileType::Manga);
    // Manga mode follows the comic's type alone, whatever the user has stored. Continuous scroll
    // is on for a web comic or when the stored setting asks for it. Both are set without storing,
    // so the user's own choice survives.
    const bool continuous = type == int(FileType::WebComic) || Configuration::instance().getContinuousScroll();
    m_viewer->setMangaWithoutStoringSetting(manga);
    m_viewer->setContinuousScrollWithoutStoringSetting(continuous);
    syncReadingModeActions(manga, continuous);

    m_viewer->open(path, currentComicDB);
    enableActions();

    updateLibraryNeighbourActions();
    m_optionsDialog->setFilters(currentComicDB.info.brightness, currentComicDB.info.contrast, currentComicDB.info.gamma);
}

// Returns whether the library list is in charge, not whether a comic was opened. At the end of the
// list it still returns true, which keeps the callers from falling back to a neighbour in the
// folder.
bool MainWindowViewer::openLibrarySibling(int step)
{
    if (siblingComics.isEmpty() || !isClient)
        return false;
    // Before the move, because it copies the view's page state into currentComicDB, which is
    // stored in the list further down.
    sendComicUpdate();
    const qsizetype i = siblingComics.indexOf(currentComicDB);
    const qsizetype target = i + step;
    // At index 2 of 3 with step 1 the target is 3, past the end: the progress has been sent and
    // the comic stays open.
    if (i < 0 || target < 0 || target >= siblingComics.size())
        return true;
    // The list keeps the state just sent, so coming back opens it where it was left.
    siblingComics[i] = currentComicDB;
    // Copied out of the list first, so that open() works on the members and its address checks
    // skip the copying.
    currentComicDB = siblingComics.at(target);
    open(currentDirectory + currentComicDB.path, currentComicDB, siblingComics);
    return true;
}

void MainWindowViewer::openNextComic()
{
    // The folder neighbour is tried only if no library list is in charge.
    if (!openLibrarySibling(1) && !nextComicPath.isEmpty())
        openComic(nextComicPath);
}

void MainWindowViewer::openPreviousComic()
{
    if (!openLibrarySibling(-1) && !previousComicPath.isEmpty())
        openComic(previousComicPath);
}

void MainWindowViewer::openLeftComic()
{
    // In manga mode the next comic lies on the left, matching the sides set by
    // updatePrevNextComicActions.
    if (m_viewer->getIsMangaMode())
        openNextComic();
    else
        openPreviousComic();
}

void MainWindowViewer::openRightComic()
{
    if (m_viewer->getIsMangaMode())
        openPreviousComic();
    else
        openNextComic();
}

void MainWindowViewer::sendComicUpdate()
{
    // On the heap and without a parent, so it can outlast this method and even the window; it
    // deletes itself when it reports finished.
    auto *client = new ZimbrelLocalClient;
    connect(client, &ZimbrelLocalClient::finished, client, &QObject::deleteLater);
    currentComicDB.info.lastTimeOpened = QDateTime::currentSecsSinceEpoch();
    // Copies the view's current state into the record, so it must come before the comparison and
    // the sending below.
    m_viewer->updateComic(currentComicDB);

    const qsizetype i = siblingComics.indexOf(currentComicDB);
    // On page 24 of 24 with another comic after it, the finished comic is sent together with the
    // id of the next one. For the last comic in the list the plain form is used.
    const bool readToTheEnd = QVariant(currentComicDB.info.currentPage) == currentComicDB.info.numPages && i >= 0
        && i + 1 < siblingComics.size();
    if (readToTheEnd) {
        ComicDB &next = siblingComics[i + 1];
        // Marks the entry in the local list as well, so it matches when that comic is opened from
        // there. A failed send is repeated once and then given up.
        next.info.hasBeenOpened = true;
        if (!client->sendComicInfo(libraryId, currentComicDB, next.id))
            client->sendComicInfo(libraryId, currentComicDB, next.id);
    } else if (!client->sendComicInfo(libraryId, currentComicDB)) {
        client->sendComicInfo(libraryId, currentComicDB);
    }
}

// ---- Pages to files ------------------------------------------------------------

void MainWindowViewer::saveImage()
{
    const QString folder = askFolder(tr("Save current page"), folderSetting(settings, QStringLiteral("SAVE_RENDERED_PAGE_DIRECTORY")));
    if (folder.isEmpty())
        return;
    settings->setValue(QStringLiteral("SAVE_RENDERED_PAGE_DIRECTORY"), folder);

    // Pages with indexes 4 and 5 of "Tales.cbz" give "Tales-5-6.jpg".
    const QString name = QStringLiteral("%1-%2.jpg")
                             .arg(pageFileBaseName(currentComicPath), pageNumbersText(m_viewer->getCurrentPageIndexes()));
    const QString path = QDir(folder).filePath(name);
    if (QFileInfo::exists(path)
        && askQuestion(tr("Overwrite file?"), tr("The file already exists. Do you want to overwrite it?")) != QMessageBox::Yes)
        return;

    const QPixmap *shown = m_viewer->currentPagePixmap();
    // With no page shown this is a null image, which skips the writing and ends in the warning.
    const QImage image = shown != nullptr ? shown->toImage() : QImage();
    bool saved = false;
    if (!image.isNull()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Encoded in memory first, so a failed encoding does not touch the file on disk.
        saved = image.save(&buffer, "JPG") && writeWhole(path, bytes);
    }
    if (!saved)
        tell(QMessageBox::Warning, tr("Save current page"), tr("The current page could not be saved."));
}

void MainWindowViewer::extractPages()
{
    const QString folder = askFolder(tr("Extract page(s)"), folderSetting(settings, QStringLiteral("EXTRACT_PAGE_DIRECTORY")));
    if (folder.isEmpty())
        return;
    settings->setValue(QStringLiteral("EXTRACT_PAGE_DIRECTORY"), folder);

    const QString base = pageFileBaseName(currentComicPath);
    struct Page {
        QByteArray bytes;
        QString path;
    };
    // All pages are collected before anything is written, so one question covers every existing
    // file and a refusal leaves them all unchanged.
    QList<Page> pages;
    bool someExist = false;
    for (int index : m_viewer->getCurrentPageIndexes()) {
        // The page's raw bytes, not the rendered picture that saveImage writes. A page without
        // data is skipped, and the others still go on.
        QByteArray bytes = m_viewer->pageRender()->getRawPage(index);
        if (bytes.isEmpty())
            continue;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // The extension comes from the image data itself, not from a name. Data that is not
        // recognised gets "jpg", like "jpeg" does.
        QString format = QString::fromLatin1(QImageReader::imageFormat(&buffer)).toLower();
        if (format.isEmpty() || format == QLatin1String("jpeg"))
            format = QStringLiteral("jpg");
        // Index 4 of "Tales.cbz" holding a PNG becomes "Tales-5.png".
        const QString path = QDir(folder).filePath(QStringLiteral("%1-%2.%3").arg(base).arg(index + 1).arg(format));
        someExist = someExist || QFileInfo::exists(path);
        pages.append({bytes, path});
    }
    if (pages.isEmpty()) {
        tell(QMessageBox::Warning, tr("Extract page(s)"), tr("The current page could not be extracted."));
        return;
    }
    if (someExist
        && askQuestion(tr("Overwrite files?"), tr("Some files already exist. Do you want to overwrite them?")) != QMessageBox::Yes)
        return;

    bool failed = false;
    // The write stands first in the expression; with `failed` in front, the remaining pages would
    // be skipped after the first failure.
    for (const Page &page : std::as_const(pages))
        failed = !writeWhole(page.path, page.bytes) || failed;
    if (failed)
        tell(QMessageBox::Warning, tr("Extract page(s)"), tr("Some pages could not be extracted."));
}

QString MainWindowViewer::pageFileBaseName(const QString &path)
{
    const QFileInfo info(path);
    // A folder keeps its whole name, because dots there start no extension: "Vol. 2" would
    // otherwise shrink to "Vol".
    const QString name = info.isDir() ? info.fileName() : info.completeBaseName();
    return name.isEmpty() ? QStringLiteral("page") : name;
}

QString MainWindowViewer::pageNumbersText(const QList<int> &indexes)
{
    QStringList numbers;
    for (int index : indexes)
        numbers << QString::number(index + 1);
    return numbers.join(QLatin1Char('-'));
}

QString MainWindowViewer::defaultPicturesFolder()
{
    // Qt gives an empty string for a location it cannot determine, so the next one is tried, and
    // the current folder is the last resort.
    for (QStandardPaths::StandardLocation location :
         {QStandardPaths::PicturesLocation, QStandardPaths::DocumentsLocation, QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty())
            return folder;
    }
    return QDir::currentPath();
}

QString MainWindowViewer::folderSetting(QSettings *settings, const QString &key)
{
    const QString fallback = defaultPicturesFolder();
    if (settings == nullptr)
        return fallback;
    const QString stored = settings->value(key, fallback).toString();
    // A stored folder that has since been removed is passed over, so the dialog starts from the
    // default instead.
    return QFileInfo(stored).isDir() ? stored : fallback;
}

// ---- Version check -------------------------------------------------------------

void MainWindowViewer::checkNewVersion()
{
    // Null when no check is due. Connecting after the start loses nothing, as the fetch begins
    // only from a timer 100 ms later.
    versionChecker = HttpVersionChecker::startIfDue(settings);
    if (versionChecker)
        connect(versionChecker.get(), &HttpVersionChecker::newVersionDetected, this, &MainWindowViewer::newVersion);
}

void MainWindowViewer::newVersion()
{
    // The question blocks until it is answered, and applyAnswer then stores an interval or hands
    // the download page to the system's browser.
    HttpVersionChecker::applyAnswer(settings, askNewVersion(), [](const QUrl &url) { QDesktopServices::openUrl(url); });
}

} // namespace Zimbrel
