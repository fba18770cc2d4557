#ifndef GRIDCOMICSVIEW_H
#define GRIDCOMICSVIEW_H

#include "comicsview.h"
#include "folder.h"
#include "themable.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QVariantMap>

class FolderModel;
class GridContentModel;
class QAction;
class QLabel;
class QQuickItem;
class QQmlContext;
class QSettings;
class QSlider;
class QTimer;
class QWidgetAction;
class ZimbrelComicInfoHelper;
class ZimbrelComicsSelectionHelper;

// The sizes of a grid cell for one cover width (156 to 312 on the slider).
struct GridCoverSizes {
    int coverWidth;
    int coverHeight;
    int itemWidth;
    int itemHeight;
    int cellCustomWidth;
    int cellCustomHeight;
};
GridCoverSizes gridCoverSizes(int coverWidth);

// The cover grid: the current folder's subfolders and comics, or a list's comics, as tiles
// in a QML grid, with an information panel, the continue-reading strip above the library
// root, the banner of the first unread comic above a folder or reading list, a blurred cover
// background and a cover-size slider in the shared tool bar. Serves its document through
// context properties and turns the document's calls into selection, signals and model edits.
// Owns the content model, the helpers, its settings and the continue-reading model; the
// comic model and the folder model are the window's. GUI thread only.
class GridComicsView : public ComicsView, protected Themable
{
    Q_OBJECT
    Q_PROPERTY(ComicModel *rootContinueReadingModel READ rootContinueReadingModel NOTIFY rootContinueReadingModelChanged)
    Q_PROPERTY(bool rootFolder READ rootFolder NOTIFY rootFolderChanged)
    Q_PROPERTY(bool globalContinueReadingEnabled READ globalContinueReadingEnabled NOTIFY globalContinueReadingEnabledChanged)
    Q_PROPERTY(bool currentComicBannerVisible READ currentComicBannerVisible NOTIFY currentComicBannerVisibleChanged)
    Q_PROPERTY(int focusedFolderRow READ focusedFolderRow NOTIFY focusedFolderChanged)
    Q_PROPERTY(QVariantMap focusedFolderInfo READ focusedFolderInfo NOTIFY focusedFolderChanged)
    Q_PROPERTY(QVariantMap currentLocationInfo READ currentLocationInfo NOTIFY currentLocationInfoChanged)
    Q_PROPERTY(bool hasComicSelection READ hasComicSelection NOTIFY comicSelectionStateChanged)
    Q_PROPERTY(int selectedComicCount READ selectedComicCount NOTIFY selectedComicsInfoChanged)
    Q_PROPERTY(QVariantMap selectedComicsInfo READ selectedComicsInfo NOTIFY selectedComicsInfoChanged)
public:
    explicit GridComicsView(QWidget *parent = nullptr);
    ~GridComicsView() override;

    void setToolBar(QWidget *toolBar) override;
    void releaseToolBar() override;
    void saveViewSettings() override;
    void setModel(ComicModel *model) override;
    void setCurrentIndex(const QModelIndex &index) override;
    QModelIndex currentIndex() override;
    QItemSelectionModel *selectionModel() override;
    void scrollTo(const QModelIndex &index, QAbstractItemView::ScrollHint hint) override;
    void toFullScreen() override;
    void toNormal() override;
    void updateConfig(QSettings *settings) override;
    void setSearchMode(bool searching) override;
    void selectIndex(int row) override;
    void updateCurrentComicView() override;
    void focusView(Qt::FocusReason reason) override;
    void reloadContent() override;
    ContentViewState captureViewState() override;
    void restoreViewState(const ContentViewState &state) override;

    // The navigation's calls.
    void setFolderSource(FolderModel *folderModel, const QModelIndex &folderIndex, const QString &libraryName,
                         const QVariantMap &libraryInfo);
    void clearFolderSource();
    void setListLocationInfo(const QModelIndex &listIndex);
    // Takes ownership; null allowed.
    void setRootContinueReadingModel(ComicModel *model);

    // Shows the model once off screen while the view is hidden, at the size it will get, so its
    // first real show finds the scene graph's pipelines, shaders and glyphs made (software GL
    // compiles each on first use, which took most of a cold first show). Does nothing once the
    // view was shown or prepared, or for an empty model; true when it drew. Draws once more a
    // moment later, when the covers have loaded, unless the view was shown by then.
    bool prepareFirstShow(ComicModel *model, const QSize &size);
    bool wasShown() const { return m_shown; }

    ComicModel *rootContinueReadingModel() const { return m_continueReadingModel; }
    bool rootFolder() const { return m_rootFolder; }
    bool globalContinueReadingEnabled() const { return m_globalContinueReading; }
    bool currentComicBannerVisible() const { return m_bannerVisible; }
    int focusedFolderRow() const;
    QVariantMap focusedFolderInfo() const { return m_focusedFolderInfo; }
    QVariantMap currentLocationInfo() const { return m_locationInfo; }
    bool hasComicSelection() const;
    int selectedComicCount() const;
    QVariantMap selectedComicsInfo() const;

    GridContentModel *contentModel() const { return m_contentModel; }
    ZimbrelComicsSelectionHelper *selectionHelper() const { return m_selectionHelper; }
    QAction *showInfoAction() const { return m_showInfoAction; }
    QSlider *coverSizeSlider() const { return m_slider; }
    const ComicDB &bannerComic() const { return m_bannerComic; }

    // Called by the document, in rows of the content model.
    Q_INVOKABLE void activateItem(int viewRow);
    Q_INVOKABLE void selectComicRange(int from, int to);
    Q_INVOKABLE int viewRowForComicRow(int sourceRow) const;
    Q_INVOKABLE void setGridColumnCount(int columns);
    Q_INVOKABLE int nearestSelectableRow(int viewRow, int direction) const;
    Q_INVOKABLE void rate(int index, int rating);
    Q_INVOKABLE void startDrag();
    Q_INVOKABLE bool canDropUrls(const QList<QUrl> &urls, Qt::DropAction action) const;
    Q_INVOKABLE bool canDropImage(const QList<QUrl> &urls) const;
    Q_INVOKABLE bool canDropFormats(const QStringList &formats) const;
    Q_INVOKABLE void droppedFiles(const QList<QUrl> &urls, Qt::DropAction action);
    Q_INVOKABLE void droppedImageAt(const QList<QUrl> &urls, int viewRow);
    Q_INVOKABLE void droppedComicsForResortingAt(const QString &data, int index);
    Q_INVOKABLE void requestItemContextMenu(QPoint point, int viewRow);
    Q_INVOKABLE void openContinueReadingComic(int sourceRow);
    Q_INVOKABLE void requestContinueReadingComicContextMenu(QPoint point, int sourceRow);
    Q_INVOKABLE void requestOpenLibraryFolder();
    Q_INVOKABLE void openFolder(int viewRow);
    Q_INVOKABLE void focusItem(int viewRow);
    Q_INVOKABLE void clearFolderFocus();

signals:
    void folderSelected(QModelIndex index);
    void openFolderContextMenu(QPoint point, Folder folder);
    void openContinueReadingComicContextMenu(QPoint point, ComicDB comic);
    void comicSelectionStateChanged(bool hasSelection);
    void selectedComicsInfoChanged();
    void rootContinueReadingModelChanged();
    void rootFolderChanged();
    void globalContinueReadingEnabledChanged();
    void currentComicBannerVisibleChanged();
    void focusedFolderChanged();
    void currentLocationInfoChanged();
    void openLibraryFolderRequested();

public slots:
    void updateInfoForIndex(int row) override;
    void setShowMarks(bool show) override;
    void selectAll() override;
    void updateSettings();
    void updateBannerSettings();
    void updateBackgroundConfig();
    void updateInfoPanelVisibility();
    void updateCurrentComicBanner();
    void applyPendingViewState();
    void setCoversSize(int width);
    void updateCoversSizeInContext(int width, QQmlContext *context);
    void triggerOpenCurrentComic();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    void createCoverSizeControl();
    void setHelperContextProperties();
    void focusFolder(int viewRow);
    void refreshFolderFocus();
    QVariantMap folderInfoMap(const Folder &folder, const QUrl &cover) const;
    void updateLocationIcon();
    int viewRowForStateItem(int kind, quint64 id) const;
    QQuickItem *documentItem(const char *name) const;
    QModelIndex comicIndexForViewRow(int viewRow) const;

    QSettings *m_settings;
    QPointer<QWidget> m_toolBar;
    QWidget *m_coverSizeControl = nullptr;
    QSlider *m_slider = nullptr;
    QWidgetAction *m_coverSizeAction = nullptr;
    QAction *m_showInfoAction;
    QAction *m_separator1 = nullptr;
    QAction *m_separator2 = nullptr;
    bool m_searching = false;
    ZimbrelComicsSelectionHelper *m_selectionHelper;
    ZimbrelComicInfoHelper *m_comicInfoHelper;
    GridContentModel *m_contentModel;
    ComicModel *m_emptyModel;
    ComicModel *m_continueReadingModel;
    bool m_rootFolder = false;
    bool m_globalContinueReading = true;
    bool m_bannerVisible = false;
    QPointer<FolderModel> m_folderModel;
    QPersistentModelIndex m_focusedFolder;
    QVariantMap m_focusedFolderInfo;
    QVariantMap m_locationInfo;
    QTimer *m_pendingStateTimer;
    ContentViewState m_pendingState;
    bool m_statePending = false;
    QMetaObject::Connection m_dataChangedConnection;
    QMetaObject::Connection m_favoritesConnection;
    ComicDB m_bannerComic;
    QLabel *m_smallIconLabel = nullptr;
    QLabel *m_bigIconLabel = nullptr;
    bool m_shown = false;
    bool m_prepared = false;
};

#endif
