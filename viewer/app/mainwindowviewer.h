#ifndef MAINWINDOWVIEWER_H
#define MAINWINDOWVIEWER_H

#include "comicdb.h"
#include "themable.h"
#include "viewerlink.h"

#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class EditShortcutsDialog;
class QFileInfo;
class HelpAboutDialog;
class HttpVersionChecker;
class OptionsDialog;
class QAction;
class QActionGroup;
class QMenu;
class QSettings;
class QToolBar;
class QToolButton;
class Viewer;
class ZimbrelSlider;

namespace Zimbrel {

// The viewer's only top-level window: hosts the page view, owns the actions, menus,
// tool bar and dialogs, and knows what is open (a comic file, an image folder or a
// library comic whose reading state goes back to the library). One per process,
// created by main and deleted after the event loop. GUI thread only.
class MainWindowViewer : public QMainWindow, protected Themable
{
    Q_OBJECT
public:
    MainWindowViewer();
    ~MainWindowViewer() override;

    // Choosers and message boxes go through these, so that tests never meet a modal
    // dialog. The defaults show the real ones with the window as parent.
    std::function<QString(const QString &title, const QString &folder, const QString &filter)> askOpenFile;
    std::function<QString(const QString &title, const QString &folder)> askFolder;
    std::function<QMessageBox::StandardButton(const QString &title, const QString &text)> askQuestion;
    std::function<void(QMessageBox::Icon icon, const QString &title, const QString &text)> tell;
    // The new-version question; returns the button chosen (Yes, No or Ignore).
    std::function<int()> askNewVersion;

    // Read-only state, for the program's own checks.
    Viewer *viewer() const { return m_viewer; }
    QToolBar *toolBar() const { return m_toolBar; }
    ZimbrelSlider *zoomSliderWidget() const { return zoomSlider; }
    OptionsDialog *optionsDialog() const { return m_optionsDialog; }
    EditShortcutsDialog *shortcutsDialog() const { return m_shortcutsDialog; }
    HelpAboutDialog *helpDialog() const { return m_helpDialog; }
    QString openComicPath() const { return currentComicPath; }
    QString previousComic() const { return previousComicPath; }
    QString nextComic() const { return nextComicPath; }
    bool isLibraryClient() const { return isClient; }
    bool isFullScreenMode() const { return fullscreen; }
    bool areToolBarsVisible() const { return toolbarsVisible; }
    const ComicDB &libraryComic() const { return currentComicDB; }
    const QList<ComicDB> &libraryComicSiblings() const { return siblingComics; }
    // Every action of the window that carries an identifier, by that identifier.
    QAction *actionById(const QString &identifier) const;
    QAction *continuousScrollAction() const { return continuousScrollAct; }
    QAction *zoomSliderAction() const { return showZoomSliderAct; }
    QList<QAction *> recentActions() const { return recentComicActions; }

    static QString pageFileBaseName(const QString &path);
    static QString pageNumbersText(const QList<int> &indexes);
    static QString defaultPicturesFolder();
    static QString folderSetting(QSettings *settings, const QString &key);
    // Place and size of the window at its first start on a screen of that size.
    static QRect firstStartGeometry(const QSize &screen);

public slots:
    // Window state.
    void loadConfiguration();
    void toggleFullScreen();
    void toFullScreen();
    void toNormal();
    void toggleToolBars();
    void hideToolBars();
    void showToolBars();
    void enableActions();
    void disableActions();
    void disablePreviousNextComicActions();
    void processReset();
    void fitToWidth();
    void fitToHeight();
    void adjustToFullSizeSwitch();
    void fitToPageSwitch();
    void resetZoomLevel();
    void increasePageZoomLevel();
    void decreasePageZoomLevel();
    void toggleWidthHeight();
    void toggleFitToWidthSlider();
    void reloadOptions();
    void updateContextMenuPolicy();
    void doubleMangaPageSwitch();
    void onEscapePressed();

    // Opening and moving between comics.
    void open();
    void openFolder();
    void openComicFromPath(QString pathFile);
    void openSiblingComic(QString pathFile);
    void openComic(QString pathFile);
    void openFolderFromPath(QString pathDir);
    void openFolderFromPath(QString pathFile, QString atFileName);
    void openRecent();
    void openLatestComic();
    void openComicFromRecentAction(QAction *action);
    void open(QString path, qlonglong comicId, qlonglong libraryId, Zimbrel::OpenComicSource source);
    void open(QString path, ComicDB &comic, QList<ComicDB> &siblings);
    void openPreviousComic();
    void openNextComic();
    void openLeftComic();
    void openRightComic();
    void saveImage();
    void extractPages();

    // The maker's version check.
    void checkNewVersion();
    void newVersion();

    void setUpShortcutsManagement();

protected:
    void restyle(const Theme &theme) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Construction (mainwindowviewer.cpp).
    void buildWindow();
    void placeWindow();

    // What is enabled and checked (mainwindowviewer.cpp).
    void setDocumentActionsEnabled(bool enabled);
    void updatePrevNextComicActions(bool hasPrevious, bool hasNext);
    void applyStoredReadingModes();
    void syncReadingModeActions(bool manga, bool continuous);

    // Opening (mainwindowviewer.cpp).
    void findSiblingComics(const QString &folder, const QString &fileName);
    void refreshRecentFilesActions();
    void clearRecentFiles();
    void sendComicUpdate();
    // Sends the open library comic's reading state and ends library-comic mode.
    void leaveLibraryComic();
    // What every file or folder open does before the page display opens it.
    void prepareOpening(const QFileInfo &info, const QString &dialogFolder);
    // Reports the library comic and opens the one `step` places away; false when not a library comic.
    bool openLibrarySibling(int step);
    void updateLibraryNeighbourActions();
    void applyFitMode(int fitMode);
    QAction *fitModeAction(int fitMode) const;

    // Actions, tool bar and shortcuts (mainwindowvieweractions.cpp).
    void buildActions();
    void buildToolBar();
    QAction *makeShortcutAction(const QString &text, const QString &identifier);
    // The mirror is kept by the window until it goes.
    QAction *wrapToolbarAction(QAction *source);
    // Icons of every action and its tool-bar mirror from the theme's tool-bar section.
    void restyleActions(const Theme &theme);

    bool fullscreen = false;
    bool toolbarsVisible = true;
    bool wasMaximized = false;
    QString currentDirectory = QStringLiteral(".");
    QString currentComicPath;
    QString previousComicPath;
    QString nextComicPath;
    QSettings *settings = nullptr;

    Viewer *m_viewer = nullptr;
    OptionsDialog *m_optionsDialog = nullptr;
    HelpAboutDialog *m_helpDialog = nullptr;
    EditShortcutsDialog *m_shortcutsDialog = nullptr;
    QToolBar *m_toolBar = nullptr;

    // The window's commands, in the order they are built. Those without an
    // identifier: recent slots, "Clear", continuous scroll and the zoom slider.
    QAction *openAction = nullptr;
    QAction *openFolderAction = nullptr;
    QAction *openLatestComicAction = nullptr;
    QList<QAction *> recentComicActions;
    QAction *clearRecentFilesAction = nullptr;
    QAction *saveImageAction = nullptr;
    QAction *extractPagesAction = nullptr;
    QAction *openComicOnTheLeftAction = nullptr;
    QAction *openComicOnTheRightAction = nullptr;
    QAction *goToPageOnTheLeftAction = nullptr;
    QAction *goToPageOnTheRightAction = nullptr;
    QAction *adjustHeightAction = nullptr;
    QAction *adjustWidthAction = nullptr;
    QAction *adjustToFullSizeAction = nullptr;
    QAction *fitToPageAction = nullptr;
    QAction *continuousScrollAct = nullptr;
    QAction *resetZoomAction = nullptr;
    QAction *showZoomSliderAct = nullptr;
    QAction *increaseZoomAction = nullptr;
    QAction *decreaseZoomAction = nullptr;
    QAction *leftRotationAction = nullptr;
    QAction *rightRotationAction = nullptr;
    QAction *doublePageAction = nullptr;
    QAction *doubleMangaPageAction = nullptr;
    QAction *goToPageAction = nullptr;
    QAction *optionsAction = nullptr;
    QAction *helpAboutAction = nullptr;
    QAction *showMagnifyingGlassAction = nullptr;
    QAction *setBookmarkAction = nullptr;
    QAction *showBookmarksAction = nullptr;
    QAction *showShorcutsAction = nullptr;
    QAction *showInfoAction = nullptr;
    QAction *closeAction = nullptr;
    QAction *showDictionaryAction = nullptr;
    QAction *showFlowAction = nullptr;
    QAction *showEditShortcutsAction = nullptr;

    QToolButton *openButton = nullptr;
    QActionGroup *fitModeGroup = nullptr;
    QList<QAction *> glassShortcutActions;
    QList<QAction *> readingShortcutActions;
    ZimbrelSlider *zoomSlider = nullptr;
    // Parentless on purpose (a mirror or menu must not count as the window's own);
    // released before the window's children.
    std::vector<std::unique_ptr<QAction>> m_toolbarMirrors;
    std::unique_ptr<QMenu> m_recentMenu;

    std::unique_ptr<HttpVersionChecker> versionChecker;

    ComicDB currentComicDB;
    QList<ComicDB> siblingComics;
    bool isClient = false;
    qulonglong libraryId = 0;
    OpenComicSource source;
};

} // namespace Zimbrel

#endif
