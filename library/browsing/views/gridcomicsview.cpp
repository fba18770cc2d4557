/*
 * Drives a QML grid that shows folders and comics in one list, and is also the object that the
 * grid calls back. The content model joins an optional folder model and a ComicModel into view
 * rows: folders first, then spacer rows, then comics. Methods here translate between those view
 * rows and the comic rows used by ComicModel and the selection helper. State reaches the document
 * as context properties, set again when the model, theme or settings change. setModel() resets
 * selection and focus and queues a scroll to the origin, which a restoreViewState() call made
 * before the event loop runs replaces with a saved position.
 */
#include "gridcomicsview.h"

#include "comicfilesmanager.h"
#include "models/foldermodel.h"
#include "gridcontentmodel.h"
#include "qslog.h"
#include "zimbrelcomicinfohelper.h"
#include "zimbrelcomicsselectionhelper.h"
#include "zimbrelconstants.h"
#include "zimbrelutils.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QMimeData>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtQml>

#include <algorithm>

namespace {

// These keys are relative to the settings group opened in the constructor. Several are read in
// more than one method, each time with the default written out, so a new default has to be changed
// at every read.
const QString kMixFoldersAndComics = QStringLiteral("COMICS_GRID_MIX_FOLDERS_AND_COMICS");
const QString kStartComicsOnNewRow = QStringLiteral("COMICS_GRID_START_COMICS_ON_NEW_ROW");
const QString kGlobalContinueReading = QStringLiteral("DISPLAY_GLOBAL_CONTINUE_READING_IN_GRID_VIEW");
const QString kContinueReading = QStringLiteral("DISPLAY_CONTINUE_READING_IN_GRID_VIEW");
const QString kCoverSizes = QStringLiteral("COMICS_GRID_COVER_SIZES");
const QString kShowInfo = QStringLiteral("COMICS_GRID_SHOW_INFO");
const QString kInfoWidth = QStringLiteral("COMICS_GRID_INFO_WIDTH");
const QString kRecentDays = QStringLiteral("NUM_DAYS_TO_CONSIDER_RECENT");

// These limits set the slider's range. The gap formula in gridCoverSizes() divides by a literal
// 156, which is the span between them, so changing either limit means changing that number too.
constexpr int kMinimumCoverWidth = 156;
constexpr int kMaximumCoverWidth = 312;
// Time for the covers of a first screen to load before the hidden view is drawn again.
constexpr int kPreparationCoversMs = 300;

// Packs the picture into the URL itself, so the document can show it without a file or an image
// provider. A null pixmap gives an empty string.
QString pngDataUrl(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

}

// Derives the sizes from the cover width. The integer products are formed before the division,
// which keeps the proportion exact at the limits: width 156 gives cover height 236, item height
// 292 and cell width 185, and width 312 gives 472, 528 and 370.
GridCoverSizes gridCoverSizes(int w)
{
    GridCoverSizes sizes;
    sizes.coverWidth = w;
    sizes.coverHeight = w * 236 / 156;
    sizes.itemWidth = w;
    sizes.itemHeight = sizes.coverHeight + 56;
    sizes.cellCustomWidth = w * 185 / 156;
    // The gap below an item grows with the width, from 8 at 156 through 16 at 234 to 24 at 312.
    // The cell heights are then 300, 426 and 552.
    const float gap = 8.0f * (1.0f + 2.0f * (1.0f - float(kMaximumCoverWidth - w) / 156.0f));
    sizes.cellCustomHeight = sizes.coverHeight + 56 + int(gap);
    return sizes;
}

GridComicsView::GridComicsView(QWidget *parent)
    : ComicsView(parent)
    , m_settings(nullptr)
    , m_showInfoAction(nullptr)
    , m_contentModel(new GridContentModel(this))
{
    // An uncreatable registration lets QML name the type and its enums, while an attempt to create
    // one there fails with this message.
    qmlRegisterUncreatableType<GridContentModel>("com.zimbrel.GridContentModel", 1, 0, "GridContentModel",
        QStringLiteral("GridContentModel is provided by GridComicsView"));

    m_settings = new QSettings(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/ZimbrelLibrary.ini"),
        QSettings::IniFormat, this);
    // The group is left open, so the keys used with this object later need no prefix.
    m_settings->beginGroup(QStringLiteral("libraryConfig"));

    m_selectionHelper = new ZimbrelComicsSelectionHelper(this);
    connect(m_selectionHelper, &ZimbrelComicsSelectionHelper::selectionChanged, this, [this] {
        emit comicSelectionStateChanged(m_selectionHelper->numItemsSelected() > 0);
        emit selectedComicsInfoChanged();
    });
    m_comicInfoHelper = new ZimbrelComicInfoHelper(this);

    QQmlContext *context = view->rootContext();
    const QFont font = QApplication::font();
    // QFont reports a point size of -1 when its size was set in pixels, so the pixel size is taken
    // then.
    context->setContextProperty(QStringLiteral("fontSize"), font.pointSize() == -1 ? font.pixelSize() : font.pointSize());
    context->setContextProperty(QStringLiteral("fontFamily"), font.family());
    context->setContextProperty(QStringLiteral("fontSpacing"), 0.5);
    context->setContextProperty(QStringLiteral("backgroundImage"), QUrl());
    context->setContextProperty(QStringLiteral("backgroundBlurOpacity"), 0.0);
    context->setContextProperty(QStringLiteral("backgroundBlurRadius"), 0.0);
    context->setContextProperty(QStringLiteral("backgroundBlurVisible"), false);

    // Gives the selection helper and the document a model to work with before setModel() is
    // called. The member model is not set here, which is why many methods test it for null.
    m_emptyModel = new ComicModel(this);
    m_selectionHelper->setModel(m_emptyModel);
    m_contentModel->setComicModel(m_emptyModel);

    // A reset can remove or renumber the folder rows, so the focus is checked against the new
    // ones.
    connect(m_contentModel, &QAbstractItemModel::modelReset, this, &GridComicsView::refreshFolderFocus);
    connect(m_contentModel, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            // The focused folder's info is a snapshot, so it is built again when the changed range
            // covers that folder's row.
            const int row = focusedFolderRow();
            if (row >= 0 && row >= topLeft.row() && row <= bottomRight.row())
                focusFolder(row);
        });

    setHelperContextProperties();
    context->setContextProperty(QStringLiteral("comicOpener"), this);
    context->setContextProperty(QStringLiteral("comicInfoHelper"), m_comicInfoHelper);

    // Made without a parent: this view owns it by hand and deletes it in the destructor, or when
    // setRootContinueReadingModel() puts another in its place.
    m_continueReadingModel = new ComicModel;

    m_globalContinueReading = m_settings->value(kGlobalContinueReading, true).toBool();
    m_contentModel->setMixFoldersAndComics(m_settings->value(kMixFoldersAndComics, true).toBool());
    m_contentModel->setStartComicsOnNewRow(m_settings->value(kStartComicsOnNewRow, false).toBool());

    // With a delay of zero the work waits until control returns to the event loop. Starting the
    // timer again before then still gives a single run, so setModel() followed by
    // restoreViewState() positions the grid once.
    m_pendingStateTimer = new QTimer(this);
    m_pendingStateTimer->setSingleShot(true);
    connect(m_pendingStateTimer, &QTimer::timeout, this, &GridComicsView::applyPendingViewState);

    const bool showInfo = m_settings->value(kShowInfo, false).toBool();
    context->setContextProperty(QStringLiteral("showInfo"), showInfo);
    // The document gets the address of the member. Later banner comics are assigned into the same
    // object, so the address stays valid as long as this view lives.
    context->setContextProperty(QStringLiteral("currentComic"), &m_bannerComic);
    context->setContextProperty(QStringLiteral("currentComicInfo"), &m_bannerComic.info);

    m_showInfoAction = new QAction(tr("Show info"), this);
    m_showInfoAction->setCheckable(true);
    m_showInfoAction->setChecked(showInfo);
    connect(m_showInfoAction, &QAction::toggled, this, &GridComicsView::updateInfoPanelVisibility);

    // The slider does not exist yet, so the smallest width serves until the zoom control is made
    // and applies the stored one.
    updateCoversSizeInContext(kMinimumCoverWidth, context);

    watchTheme(this);

    view->setSource(QUrl(QStringLiteral("qrc:/qml/GridComicsView.qml")));

    // The panel can be found only after the source has been loaded, so its stored width is set
    // here and not with the properties above. Nothing is set if the document failed to load.
    if (QQuickItem *info = documentItem("infoContainer"))
        info->setProperty("width", m_settings->value(kInfoWidth, 350).toInt());

    context->setContextProperty(QStringLiteral("show_marks"), true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setContentsMargins(0, 0, 0, 0);

    QLOG_TRACE() << "GridComicsView";
}

GridComicsView::~GridComicsView()
{
    // The document lets go of the models before they go.
    delete view;
    // Cleared so that a later documentItem() call finds no view instead of a deleted one.
    view = nullptr;
    delete m_continueReadingModel;
}

// Returns null when there is no view, when the document has no root item, or when no item has that
// object name. Callers test the result before using it.
QQuickItem *GridComicsView::documentItem(const char *name) const
{
    QQuickItem *root = view ? view->rootObject() : nullptr;
    if (!root)
        return nullptr;
    // findChild() looks only below the root, so the root's own name is compared first.
    if (root->objectName() == QLatin1String(name))
        return root;
    return root->findChild<QQuickItem *>(QLatin1String(name));
}

// Runs in the constructor and again in setModel(), both times after the selection helper has
// received its model, because the helper is asked here for the selection model that belongs to it.
// Several names lead to this same view; the document uses each for one group of calls.
void GridComicsView::setHelperContextProperties()
{
    QQmlContext *context = view->rootContext();
    context->setContextProperty(QStringLiteral("comicsList"), m_contentModel);
    context->setContextProperty(QStringLiteral("comicsSelection"), m_selectionHelper->selectionModel());
    context->setContextProperty(QStringLiteral("contextMenuHelper"), this);
    context->setContextProperty(QStringLiteral("comicsSelectionHelper"), m_selectionHelper);
    context->setContextProperty(QStringLiteral("currentIndexHelper"), this);
    context->setContextProperty(QStringLiteral("comicRatingHelper"), this);
    context->setContextProperty(QStringLiteral("dragManager"), this);
    context->setContextProperty(QStringLiteral("dropManager"), this);
}

// ---- ComicsView ----------------------------------------------------------------------------

void GridComicsView::setToolBar(QWidget *toolBar)
{
    // The constructor installed a QVBoxLayout with the grid at position 0, so the cast holds and
    // position 1 puts the bar directly below the grid.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, toolBar);
    m_toolBar = toolBar;
    // The zoom control and the separators are made on the first call and reused for later bars.
    // Making the control also applies the stored cover width.
    if (!m_coverSizeControl) {
        createCoverSizeControl();
        m_separator1 = new QAction(this);
        m_separator1->setSeparator(true);
        m_separator2 = new QAction(this);
        m_separator2->setSeparator(true);
        m_coverSizeAction = new QWidgetAction(this);
        m_coverSizeAction->setDefaultWidget(m_coverSizeControl);
    }
    // A bar that already holds an action keeps it where it is, so the same bar can be passed
    // again.
    for (QAction *action : { m_separator1, m_showInfoAction, m_separator2, static_cast<QAction *>(m_coverSizeAction) }) {
        if (!toolBar->actions().contains(action))
            toolBar->addAction(action);
    }
    toolBar->show();
}

// Takes off just the actions that setToolBar() added and leaves the bar's other actions alone.
// m_toolBar keeps its value, so toFullScreen() and toNormal() still act on the bar.
void GridComicsView::releaseToolBar()
{
    if (!m_toolBar)
        return;
    for (QAction *action : { m_separator1, m_showInfoAction, m_separator2, static_cast<QAction *>(m_coverSizeAction) }) {
        if (action)
            m_toolBar->removeAction(action);
    }
}

void GridComicsView::createCoverSizeControl()
{
    m_coverSizeControl = new QWidget;
    m_coverSizeControl->setFixedWidth(200);
    auto *layout = new QHBoxLayout(m_coverSizeControl);
    layout->setContentsMargins(0, 0, 0, 0);
    m_smallIconLabel = new QLabel;
    m_smallIconLabel->setPixmap(theme.comicsViewToolbar.smallGridZoomIcon.pixmap(18, 18));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(kMinimumCoverWidth, kMaximumCoverWidth);
    m_bigIconLabel = new QLabel;
    m_bigIconLabel->setPixmap(theme.comicsViewToolbar.bigGridZoomIcon.pixmap(18, 18));
    layout->addWidget(m_smallIconLabel);
    layout->addWidget(m_slider, 0, Qt::AlignVCenter);
    layout->addWidget(m_bigIconLabel);
    layout->addSpacing(10);
    connect(m_slider, &QSlider::valueChanged, this, &GridComicsView::setCoversSize);
    const int stored = m_settings->value(kCoverSizes, kMinimumCoverWidth).toInt();
    // The signal is blocked and setCoversSize() is called directly below. Relying on valueChanged
    // would apply nothing when the stored width equals the value the slider already has, since no
    // signal is sent then.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(stored);
    setCoversSize(stored);
}

void GridComicsView::saveViewSettings()
{
    // Without a slider there is no width chosen in this view, so the stored one is left alone.
    if (m_slider)
        m_settings->setValue(kCoverSizes, m_slider->value());
    m_settings->setValue(kShowInfo, m_showInfoAction->isChecked());
    QQuickItem *info = documentItem("infoContainer");
    m_settings->setValue(kInfoWidth, info ? info->property("width").toInt() : 0);
}

// Swaps the comics shown and resets what depended on the old ones: folder focus, selection, info
// and scroll position. A null model is ignored and the current one stays. Updates switched off
// here are switched on again by applyPendingViewState(), so the timer started at the end must be
// left to run, or that method be called directly.
void GridComicsView::setModel(ComicModel *newModel)
{
    if (!newModel)
        return;
    // Held back only while on screen, against a half-updated frame. A hidden grid shown while
    // held back (a folder of folders after the classic view) would keep its last frame on
    // screen: the scene's first frame after the show is dropped.
    if (isVisible())
        view->setUpdatesEnabled(false);
    clearFolderFocus();
    // Dropped by handle, which leaves other connections to the old model intact. If these stayed,
    // the old model would go on refreshing the info panel, and a model set twice would be handled
    // twice for each change.
    disconnect(m_dataChangedConnection);
    disconnect(m_favoritesConnection);
    ComicsView::setModel(newModel);

    m_dataChangedConnection = connect(newModel, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            const int first = topLeft.row();
            const int last = bottomRight.row();
            // The summary of several comics is announced again only if one of them changed: with
            // rows 2 and 9 selected, a change of rows 3 to 5 sends nothing. A single comic is
            // covered by the test of the current row below.
            if (m_selectionHelper->numItemsSelected() > 1) {
                const QModelIndexList rows = m_selectionHelper->selectedRows(0);
                if (std::any_of(rows.cbegin(), rows.cend(),
                        [=](const QModelIndex &row) { return row.row() >= first && row.row() <= last; }))
                    emit selectedComicsInfoChanged();
            }
            const QModelIndex current = currentIndex();
            // While a folder is focused the panel belongs to that folder, so changes of the
            // current comic must not replace its info.
            if (m_showInfoAction->isChecked() && !m_focusedFolder.isValid() && current.isValid()
                && current.row() >= first && current.row() <= last)
                updateInfoForIndex(current.row());
        });
    m_favoritesConnection = connect(newModel, &ComicModel::favoritesChanged, this,
        [this](const QList<qulonglong> &comicIds) {
            // This signal carries comic ids and not rows, so the current comic is matched by its
            // id.
            const QModelIndex current = currentIndex();
            if (m_showInfoAction->isChecked() && !m_focusedFolder.isValid() && current.isValid()
                && comicIds.contains(current.data(ComicModel::IdRole).toULongLong()))
                updateInfoForIndex(current.row());
        });

    updateCurrentComicBanner();

    m_selectionHelper->setModel(newModel);
    m_comicInfoHelper->setModel(newModel);
    m_contentModel->setComicModel(newModel);
    // Subfolders belong to Folder mode only. Without this, the folder rows of the previous
    // location would stay above the comics of a list or search. In Folder mode they remain until
    // setFolderSource() replaces them.
    if (newModel->mode() != ComicModel::Folder)
        clearFolderSource();

    setHelperContextProperties();
    view->rootContext()->setContextProperty(QStringLiteral("comicInfoHelper"), m_comicInfoHelper);

    if (QQuickItem *grid = documentItem("grid"))
        grid->setProperty("currentIndex", -1);
    updateBackgroundConfig();
    m_selectionHelper->clear();
    updateInfoForIndex(-1);

    // A state still waiting from an earlier restoreViewState() belongs to the old comics and is
    // dropped. Unless a new one is stored before the timer fires, the grid scrolls to its origin.
    m_statePending = false;
    m_pendingStateTimer->start(0);
}

// Takes an index of the comic model, not a view row. An invalid index has row -1, which leaves the
// grid without a current item.
void GridComicsView::setCurrentIndex(const QModelIndex &index)
{
    clearFolderFocus();
    m_selectionHelper->selectOnly(index.row());
    if (QQuickItem *grid = documentItem("grid"))
        grid->setProperty("currentIndex", index.row() < 0 ? -1 : m_contentModel->viewRowForComicRow(index.row()));
    // The background depends on the current comic only when this setting is on; otherwise it keeps
    // the cover of the first row.
    if (m_settings->value(QStringLiteral("USE_SELECTED_COMIC_COVER_AS_BACKGROUND_IMAGE_IN_GRID_VIEW"), false).toBool())
        updateBackgroundConfig();
    if (m_showInfoAction->isChecked())
        updateInfoForIndex(index.row());
}

QModelIndex GridComicsView::currentIndex()
{
    return m_selectionHelper->currentIndex();
}

QItemSelectionModel *GridComicsView::selectionModel()
{
    return m_selectionHelper->selectionModel();
}

void GridComicsView::scrollTo(const QModelIndex &, QAbstractItemView::ScrollHint)
{
}

void GridComicsView::toFullScreen()
{
    if (m_toolBar)
        m_toolBar->hide();
}

void GridComicsView::toNormal()
{
    if (m_toolBar)
        m_toolBar->show();
}

void GridComicsView::updateConfig(QSettings *)
{
}

void GridComicsView::setSearchMode(bool searching)
{
    // Stored first, because updateCurrentComicBanner() reads it and keeps the banner hidden while
    // a search is on.
    m_searching = searching;
    if (!searching) {
        updateCurrentComicBanner();
        return;
    }
    if (m_bannerVisible) {
        m_bannerVisible = false;
        emit currentComicBannerVisibleChanged();
    }
    // The null is typed as an object pointer, so the document sees null; an empty QVariant would
    // arrive as undefined.
    view->rootContext()->setContextProperty(QStringLiteral("currentComic"), QVariant::fromValue<QObject *>(nullptr));
}

void GridComicsView::selectIndex(int row)
{
    clearFolderFocus();
    m_selectionHelper->selectIndex(row);
}

void GridComicsView::updateCurrentComicView()
{
    updateCurrentComicBanner();
}

void GridComicsView::focusView(Qt::FocusReason reason)
{
    view->setFocus(reason);
}

void GridComicsView::reloadContent()
{
    if (model) {
        model->reload();
        updateInfoForIndex(currentIndex().row());
    }
    // Reloading can change which comic is the first unread one, so the banner is worked out again.
    updateCurrentComicView();
}

void GridComicsView::updateInfoForIndex(int row)
{
    ComicsView::updateInfoForIndex(row);
}

void GridComicsView::setShowMarks(bool show)
{
    view->rootContext()->setContextProperty(QStringLiteral("show_marks"), show);
}

void GridComicsView::selectAll()
{
    clearFolderFocus();
    m_selectionHelper->selectAll();
}

// ---- Properties ----------------------------------------------------------------------------

int GridComicsView::focusedFolderRow() const
{
    // This is the folder's row in the folder model, used as a view row. The two agree because
    // folders come first in the grid; they would part if the content model put anything ahead of
    // the folders or sorted them differently.
    return m_focusedFolder.isValid() ? m_focusedFolder.row() : -1;
}

bool GridComicsView::hasComicSelection() const
{
    return m_selectionHelper->numItemsSelected() > 0;
}

int GridComicsView::selectedComicCount() const
{
    return m_selectionHelper->numItemsSelected();
}

QVariantMap GridComicsView::selectedComicsInfo() const
{
    return m_selectionHelper->selectedComicsInfo();
}

// ---- Settings and theme --------------------------------------------------------------------

void GridComicsView::updateSettings()
{
    m_contentModel->setMixFoldersAndComics(m_settings->value(kMixFoldersAndComics, true).toBool());
    m_contentModel->setStartComicsOnNewRow(m_settings->value(kStartComicsOnNewRow, false).toBool());
    // The number of days is shown for the recent list alone, so other locations need no new info
    // when the setting changes.
    if (m_locationInfo.value(QStringLiteral("kind")).toString() == QLatin1String("recent")) {
        m_locationInfo.insert(QStringLiteral("recentDays"), m_settings->value(kRecentDays, 1).toInt());
        emit currentLocationInfoChanged();
    }
    updateBannerSettings();
    updateBackgroundConfig();
}

void GridComicsView::updateBannerSettings()
{
    const bool global = m_settings->value(kGlobalContinueReading, true).toBool();
    if (global != m_globalContinueReading) {
        m_globalContinueReading = global;
        emit globalContinueReadingEnabledChanged();
    }
    updateCurrentComicBanner();
}

void GridComicsView::updateBackgroundConfig()
{
    if (!model)
        return;
    QQmlContext *context = view->rootContext();
    // An empty model has no cover to show, so it gets the plain look even when the setting is on.
    const bool shown = m_settings->value(QStringLiteral("USE_BACKGROUND_IMAGE_IN_GRID_VIEW"), true).toBool()
        && model->rowCount() > 0;
    if (shown) {
        // The first comic's cover is used unless the background is set to follow the selection and
        // there is a current comic.
        int row = 0;
        const QModelIndex current = currentIndex();
        if (m_settings->value(QStringLiteral("USE_SELECTED_COMIC_COVER_AS_BACKGROUND_IMAGE_IN_GRID_VIEW"), false).toBool()
            && current.isValid())
            row = current.row();
        context->setContextProperty(QStringLiteral("backgroundImage"), model->index(row, 0).data(ComicModel::CoverPathRole));
        context->setContextProperty(QStringLiteral("backgroundBlurOpacity"),
            m_settings->value(QStringLiteral("OPACITY_BACKGROUND_IMAGE_IN_GRID_VIEW"), 0.2).toFloat());
        context->setContextProperty(QStringLiteral("backgroundBlurRadius"),
            m_settings->value(QStringLiteral("BLUR_RADIUS_BACKGROUND_IMAGE_IN_GRID_VIEW"), 75).toReal());
        context->setContextProperty(QStringLiteral("backgroundBlurVisible"), true);
    } else {
        context->setContextProperty(QStringLiteral("backgroundImage"), QUrl());
        context->setContextProperty(QStringLiteral("backgroundBlurOpacity"), 0.0);
        context->setContextProperty(QStringLiteral("backgroundBlurRadius"), 0.0);
        context->setContextProperty(QStringLiteral("backgroundBlurVisible"), false);
    }
    // The page and cell colours depend on whether a picture lies behind them, which is why they
    // are chosen here as well as in restyle().
    const GridAndInfoViewTheme &colours = theme.gridAndInfoView;
    context->setContextProperty(QStringLiteral("backgroundColor"),
        shown ? colours.backgroundBlurOverlayColor : colours.backgroundColor);
    context->setContextProperty(QStringLiteral("cellColor"), shown ? colours.cellColorWithBackground : colours.cellColor);
    context->setContextProperty(QStringLiteral("cellSelectedColor"), colours.cellSelectedColor);
}

void GridComicsView::updateInfoPanelVisibility()
{
    view->rootContext()->setContextProperty(QStringLiteral("showInfo"), m_showInfoAction->isChecked());
    // A focused folder's info does not depend on the current comic, so it is left as it is when
    // the panel opens or closes.
    if (!m_focusedFolder.isValid())
        updateInfoForIndex(currentIndex().row());
}

void GridComicsView::updateCurrentComicBanner()
{
    if (!model)
        return;
    // The rows carry the read flag of their records: only the banner's own record is read, so a
    // large folder does not load every comic to find its first unread one.
    int unread = -1;
    // The loop stops at the first unread row: for read, read, unread, unread it ends with unread
    // at 2. If every comic is read, or there are none, it stays -1 and the banner gets an empty
    // record.
    for (int row = 0, count = model->rowCount(); row < count && unread < 0; ++row) {
        if (!model->index(row, 0).data(ComicModel::ReadColumnRole).toBool())
            unread = row;
    }
    m_bannerComic = unread < 0 ? ComicDB() : model->comicAt(model->index(unread, 0));
    const ComicModel::Mode mode = model->mode();
    // The banner needs an unread comic, no search in progress, a folder or reading list as the
    // source, and the setting switched on. Other modes hide it even when they hold unread comics.
    const bool visible = unread >= 0 && !m_searching
        && (mode == ComicModel::Folder || mode == ComicModel::ReadingList)
        && m_settings->value(kContinueReading, true).toBool();
    QQmlContext *context = view->rootContext();
    // setSearchMode(true) points this property at null, so it has to be set again even though the
    // address of the member has not changed.
    context->setContextProperty(QStringLiteral("currentComic"), &m_bannerComic);
    context->setContextProperty(QStringLiteral("currentComicInfo"), &m_bannerComic.info);
    if (visible != m_bannerVisible) {
        m_bannerVisible = visible;
        emit currentComicBannerVisibleChanged();
    }
}

// Runs on each slider change, and also when the zoom control is made and when the view is shown.
void GridComicsView::setCoversSize(int width)
{
    const GridCoverSizes sizes = gridCoverSizes(width);
    if (QQuickItem *grid = documentItem("grid"))
        QMetaObject::invokeMethod(grid, "calculateCellWidths", Q_ARG(QVariant, sizes.cellCustomWidth));
    updateCoversSizeInContext(width, view->rootContext());
    // Until the slider exists nothing is written, so a size applied early cannot overwrite the
    // stored one.
    if (m_slider)
        m_settings->setValue(kCoverSizes, m_slider->value());
}

void GridComicsView::updateCoversSizeInContext(int width, QQmlContext *context)
{
    const GridCoverSizes sizes = gridCoverSizes(width);
    context->setContextProperty(QStringLiteral("coverWidth"), sizes.coverWidth);
    context->setContextProperty(QStringLiteral("coverHeight"), sizes.coverHeight);
    context->setContextProperty(QStringLiteral("itemWidth"), sizes.itemWidth);
    context->setContextProperty(QStringLiteral("itemHeight"), sizes.itemHeight);
    context->setContextProperty(QStringLiteral("cellCustomWidth"), sizes.cellCustomWidth);
    context->setContextProperty(QStringLiteral("cellCustomHeight"), sizes.cellCustomHeight);
}

void GridComicsView::triggerOpenCurrentComic()
{
    if (model)
        emit openComic(m_bannerComic, model->mode());
}

// Draws the grid once while it is still hidden, so that the first real show finds its scene built.
// Returns false and changes nothing if the view was already shown or prepared, is visible, or the
// model is null or empty.
bool GridComicsView::prepareFirstShow(ComicModel *newModel, const QSize &size)
{
    if (m_shown || m_prepared || isVisible() || !newModel || newModel->rowCount() == 0)
        return false;
    m_prepared = true;
    setModel(newModel);
    // The hidden view is not laid out by its stack; give it the page's size now.
    resize(size);
    layout()->activate();
    // setModel() has just started the timer, but the event loop will not run before the grab
    // below. Its work is therefore done at once, and the timer is stopped so that it does not
    // happen twice.
    m_pendingStateTimer->stop();
    applyPendingViewState();
    // Grabbing a hidden QQuickWidget renders its scene through the window's graphics. The
    // covers load on their own thread: a second draw a moment later has them, and makes
    // the pipelines of the cover textures too.
    (void)view->grab();
    // Passing this view as the context cancels the call if the view is destroyed first. Once the
    // page is on screen it draws itself, so the second grab is skipped.
    QTimer::singleShot(kPreparationCoversMs, this, [this] {
        if (!isVisible() && view)
            (void)view->grab();
    });
    return true;
}

void GridComicsView::showEvent(QShowEvent *event)
{
    // From here on prepareFirstShow() declines, since the work it would do ahead of time has been
    // overtaken.
    m_shown = true;
    ComicsView::showEvent(event);
    if (!m_slider)
        return;
    // The stored width is read again, so a width written to the settings while this view was
    // hidden takes effect. The blocked signal keeps setCoversSize() to the one call below.
    const int stored = m_settings->value(kCoverSizes, kMinimumCoverWidth).toInt();
    {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(stored);
    }
    setCoversSize(stored);
}

// The state and width of the info panel are stored only on this path, while the cover width is
// also stored on each slider change.
void GridComicsView::closeEvent(QCloseEvent *event)
{
    releaseToolBar();
    saveViewSettings();
    event->accept();
    ComicsView::closeEvent(event);
}

// The parameter hides the member of the same name, yet updateBackgroundConfig() and
// updateLocationIcon() read the member. It must therefore hold the new theme by the time this
// runs.
void GridComicsView::restyle(const Theme &theme)
{
    QQmlContext *context = view->rootContext();
    const GridAndInfoViewTheme &c = theme.gridAndInfoView;
    // The strings are the property names that the document's bindings use, so renaming one here
    // means renaming it there.
    const QList<QPair<const char *, QColor>> colours {
        { "continueReadingBackgroundColor", c.continueReadingBackgroundColor },
        { "continueReadingTextColor", c.continueReadingTextColor },
        { "backgroundColor", c.backgroundColor },
        { "backgroundBlurOverlayColor", c.backgroundBlurOverlayColor },
        { "cellColor", c.cellColor },
        { "cellSelectedColor", c.cellSelectedColor },
        { "cellSelectedBorderColor", c.cellSelectedBorderColor },
        { "borderColor", c.borderColor },
        { "itemTitleColor", c.itemTitleColor },
        { "itemDetailsColor", c.itemDetailsColor },
    };
    for (const auto &[name, colour] : colours)
        context->setContextProperty(QLatin1String(name), colour);
    context->setContextProperty(QStringLiteral("showDropShadow"), c.showDropShadow);
    const QList<QPair<const char *, QColor>> more {
        { "infoBackgroundColor", c.infoBackgroundColor },
        { "infoMetadataTextColor", c.infoMetadataTextColor },
        { "infoTextColor", c.infoTextColor },
        { "ratingUnselectedColor", c.ratingUnselectedColor },
        { "ratingSelectedColor", c.ratingSelectedColor },
        { "favUncheckedColor", c.favUncheckedColor },
        { "favCheckedColor", c.favCheckedColor },
        { "readTickUncheckedColor", c.readTickUncheckedColor },
        { "readTickCheckedColor", c.readTickCheckedColor },
        { "currentComicBackgroundColor", c.currentComicBackgroundColor },
        { "newItemColor", c.newItemColor },
        { "buttonColor", c.buttonColor },
        { "buttonTextColor", c.buttonTextColor },
        { "themeLinkColor", c.linkColor },
        { "scrollbarColor", c.scrollbarColor },
        { "scrollbarBorderColor", c.scrollbarBorderColor },
        { "infoScrollbarColor", c.infoScrollbarColor },
        { "comicCoverBorderColor", c.comicCoverBorderColor },
        { "folderCoverBorderColor", c.folderCoverBorderColor },
        { "placeholderFolder1Color", c.placeholderFolder1Color },
        { "placeholderFolder1BorderColor", c.placeholderFolder1BorderColor },
        { "placeholderFolder2Color", c.placeholderFolder2Color },
        { "placeholderFolder2BorderColor", c.placeholderFolder2BorderColor },
        { "currentComicCoverShadowColor", c.currentComicCoverShadowColor },
        { "buttonShadowColor", c.buttonShadowColor },
    };
    for (const auto &[name, colour] : more)
        context->setContextProperty(QLatin1String(name), colour);
    // The same link colour as text in the form #rrggbb, without its alpha.
    context->setContextProperty(QStringLiteral("themeLinkColorStr"), c.linkColor.name(QColor::HexRgb));

    // Has to come after the loops: it replaces the plain backgroundColor and cellColor set there
    // with the variants for a background picture when one is shown.
    updateBackgroundConfig();
    if (!model) {
        // No model yet: the document still needs the plain colours.
        context->setContextProperty(QStringLiteral("backgroundColor"), c.backgroundColor);
        context->setContextProperty(QStringLiteral("cellColor"), c.cellColor);
    }
    // The zoom icons tested below are made in setToolBar(), so a theme change before that finds
    // none. When made later, they take their pictures from the theme then in force.
    if (m_showInfoAction)
        m_showInfoAction->setIcon(theme.comicsViewToolbar.showComicInfoIcon);
    if (m_smallIconLabel)
        m_smallIconLabel->setPixmap(theme.comicsViewToolbar.smallGridZoomIcon.pixmap(18, 18));
    if (m_bigIconLabel)
        m_bigIconLabel->setPixmap(theme.comicsViewToolbar.bigGridZoomIcon.pixmap(18, 18));
    static const QStringList listKinds { QStringLiteral("favorites"), QStringLiteral("reading"), QStringLiteral("recent"),
        QStringLiteral("tag"), QStringLiteral("readingList") };
    // These kinds carry an icon encoded from a theme picture, which has to be made again for the
    // new theme. The list has to match the branches in updateLocationIcon().
    if (listKinds.contains(m_locationInfo.value(QStringLiteral("kind")).toString())) {
        updateLocationIcon();
        emit currentLocationInfoChanged();
    }
}

// ---- Document calls ------------------------------------------------------------------------

QModelIndex GridComicsView::comicIndexForViewRow(int viewRow) const
{
    const int row = m_contentModel->comicRowForViewRow(viewRow);
    // A row without a comic, or no model yet, gives an invalid index, which callers test for.
    return row >= 0 && model ? model->index(row, 0) : QModelIndex();
}

void GridComicsView::activateItem(int viewRow)
{
    if (viewRow < 0 || viewRow >= m_contentModel->rowCount() || m_contentModel->isSpacerRow(viewRow))
        return;
    if (viewRow < m_contentModel->folderRowCount()) {
        openFolder(viewRow);
        return;
    }
    // The receiver gets a comic row: with 3 folders and 2 spacers, view row 9 becomes 4. Folder
    // and spacer rows have returned above, so the difference is not negative when it is made
    // unsigned.
    emit selected(unsigned(viewRow - m_contentModel->folderRowCount() - m_contentModel->spacerRowCount()));
}

// Takes view rows in either order and selects the comics between them, skipping folders and
// spacers. With an offset of 5 and 12 rows in all, a range from 14 to 2 is cut to view rows 5 to
// 11, which are comics 0 to 6. Without comics the last row lies before the first and the loop does
// not run.
void GridComicsView::selectComicRange(int from, int to)
{
    clearFolderFocus();
    const int offset = m_contentModel->folderRowCount() + m_contentModel->spacerRowCount();
    const int first = std::max(std::min(from, to), offset);
    const int last = std::min(std::max(from, to), m_contentModel->rowCount() - 1);
    for (int viewRow = first; viewRow <= last; ++viewRow)
        m_selectionHelper->selectIndex(viewRow - offset);
}

int GridComicsView::viewRowForComicRow(int sourceRow) const
{
    return m_contentModel->viewRowForComicRow(sourceRow);
}

void GridComicsView::setGridColumnCount(int columns)
{
    m_contentModel->setColumnCount(columns);
}

// Moves a position off the spacers, back to the last folder for a negative direction and otherwise
// on to the first comic. With 3 folders and 2 spacers, view rows 3 and 4 become 2 or 5; other rows
// come back unchanged.
int GridComicsView::nearestSelectableRow(int viewRow, int direction) const
{
    if (!m_contentModel->isSpacerRow(viewRow))
        return viewRow;
    const int folders = m_contentModel->folderRowCount();
    return direction < 0 ? folders - 1 : folders + m_contentModel->spacerRowCount();
}

void GridComicsView::rate(int index, int rating)
{
    // The index is a comic row and is checked against the comic model, so callers must not pass a
    // view row.
    if (model && index >= 0 && index < model->rowCount())
        model->updateRating(rating, model->index(index, 0));
}

void GridComicsView::startDrag()
{
    if (!model)
        return;
    auto *drag = new QDrag(this);
    // The drag object takes ownership of the mime data, and Qt disposes of the drag itself once it
    // is over. exec() does not return until then.
    drag->setMimeData(model->mimeData(m_selectionHelper->selectedRows(0)));
    drag->setPixmap(theme.comicsViewToolbar.openComicIcon.pixmap(18, 18, QIcon::Normal, QIcon::Off));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

bool GridComicsView::canDropUrls(const QList<QUrl> &urls, Qt::DropAction action) const
{
    return action == Qt::CopyAction && urlsHoldComics(urls);
}

bool GridComicsView::canDropImage(const QList<QUrl> &urls) const
{
    return !droppedImagePath(urls).isEmpty();
}

bool GridComicsView::canDropFormats(const QStringList &formats) const
{
    // Comics dragged in this format are accepted for reordering, so the model has to allow it at
    // the moment.
    return formats.contains(comicsMimeType) && model && model->isResortingEnabled();
}

void GridComicsView::droppedFiles(const QList<QUrl> &urls, Qt::DropAction action)
{
    // Repeats the condition of canDropUrls(), so a drop with another action copies nothing.
    if (action == Qt::CopyAction)
        emit copyComicsToCurrentFolder(ComicFilesManager::filesFromDroppedUrls(urls));
}

void GridComicsView::droppedImageAt(const QList<QUrl> &urls, int viewRow)
{
    const QString image = droppedImagePath(urls);
    if (image.isEmpty() || viewRow < 0 || viewRow >= m_contentModel->rowCount())
        return;
    // A picture dropped on a folder row becomes a request for that folder's cover, and on a comic
    // row for that comic's. A row with neither ends at the validity test below and sends nothing.
    if (viewRow < m_contentModel->folderRowCount()) {
        const QModelIndex folder = m_contentModel->folderIndexForViewRow(viewRow);
        emit customFolderCoverRequested(folder.data(FolderModel::IdRole).toULongLong(), image);
        return;
    }
    const QModelIndex comicIndex = comicIndexForViewRow(viewRow);
    if (comicIndex.isValid())
        emit customComicCoverRequested(comicIndex.data(ComicModel::IdRole).toULongLong(), image);
}

void GridComicsView::droppedComicsForResortingAt(const QString &, int index)
{
    if (!model)
        return;
    const int offset = m_contentModel->folderRowCount() + m_contentModel->spacerRowCount();
    // The drop position is a view row and becomes an insertion point between comics, so the upper
    // limit is the row count and not the last row. With an offset of 5 and 10 comics, view row 3
    // gives 0 and view row 20 gives 10, after the last comic.
    const int destination = std::clamp(index - offset, 0, model->rowCount());
    // The data is built again from the current selection instead of being taken from the drop. No
    // drag object owns it here, so the pointer frees it.
    std::unique_ptr<QMimeData> data(model->mimeData(m_selectionHelper->selectedRows(0)));
    model->dropMimeData(data.get(), Qt::MoveAction, destination, 0, QModelIndex());
}

void GridComicsView::requestItemContextMenu(QPoint point, int viewRow)
{
    if (viewRow >= 0 && viewRow < m_contentModel->folderRowCount() && m_folderModel) {
        const QModelIndex folder = m_contentModel->folderIndexForViewRow(viewRow);
        // The internal pointer is a FolderItem only for an index of the folder model itself; an
        // index of a proxy model in between would break this cast.
        emit openFolderContextMenu(point, m_folderModel->folderFromItem(static_cast<FolderItem *>(folder.internalPointer())));
        return;
    }
    if (m_contentModel->isSpacerRow(viewRow))
        return;
    emit customContextMenuViewRequested(point);
}

void GridComicsView::openContinueReadingComic(int sourceRow)
{
    if (!m_continueReadingModel || sourceRow < 0 || sourceRow >= m_continueReadingModel->rowCount())
        return;
    // The mode is Folder whatever the grid shows, because the comic comes from the continue
    // reading model and not from the grid's own.
    emit openComic(m_continueReadingModel->comicAt(m_continueReadingModel->index(sourceRow, 0)), ComicModel::Folder);
}

void GridComicsView::requestContinueReadingComicContextMenu(QPoint point, int sourceRow)
{
    if (!m_continueReadingModel || sourceRow < 0 || sourceRow >= m_continueReadingModel->rowCount())
        return;
    emit openContinueReadingComicContextMenu(point,
        m_continueReadingModel->comicAt(m_continueReadingModel->index(sourceRow, 0)));
}

void GridComicsView::requestOpenLibraryFolder()
{
    emit openLibraryFolderRequested();
}

// ---- Location and folder focus -------------------------------------------------------------

void GridComicsView::openFolder(int viewRow)
{
    // A persistent index follows its folder if rows move before the delayed call, and turns
    // invalid if the folder is removed, which is why it is tested again there.
    const QPersistentModelIndex folder(m_contentModel->folderIndexForViewRow(viewRow));
    if (!folder.isValid())
        return;
    // Opening a folder can replace the models behind the grid. Sending the signal from the event
    // loop lets the document's own handler finish first.
    QTimer::singleShot(0, this, [this, folder] {
        if (folder.isValid())
            emit folderSelected(folder);
    });
}

void GridComicsView::focusItem(int viewRow)
{
    if (m_contentModel->isSpacerRow(viewRow))
        return;
    if (viewRow >= 0 && viewRow < m_contentModel->folderRowCount()) {
        // The comic selection is cleared before a folder takes the focus, and setCurrentIndex()
        // clears the folder focus for a comic, so one kind of item is current at a time.
        m_selectionHelper->clear();
        focusFolder(viewRow);
        return;
    }
    const QModelIndex comicIndex = comicIndexForViewRow(viewRow);
    if (comicIndex.isValid())
        setCurrentIndex(comicIndex);
}

void GridComicsView::clearFolderFocus()
{
    // Both are tested because the index turns invalid by itself when its folder is removed, while
    // the info stays behind. The document still has to be told in that case; with both empty there
    // is nothing to announce.
    if (!m_focusedFolder.isValid() && m_focusedFolderInfo.isEmpty())
        return;
    m_focusedFolder = QPersistentModelIndex();
    m_focusedFolderInfo.clear();
    emit focusedFolderChanged();
}

// Sets the focus and also refreshes it: calling it for the folder already focused rebuilds the
// info from the model and announces it. A row without a folder clears the focus.
void GridComicsView::focusFolder(int viewRow)
{
    const QModelIndex folder = m_contentModel->folderIndexForViewRow(viewRow);
    if (!folder.isValid() || !m_folderModel) {
        clearFolderFocus();
        return;
    }
    m_focusedFolder = folder;
    m_focusedFolderInfo = folderInfoMap(m_folderModel->folderFromItem(static_cast<FolderItem *>(folder.internalPointer())),
        folder.data(FolderModel::CoverPathRole).toUrl());
    emit focusedFolderChanged();
}

void GridComicsView::refreshFolderFocus()
{
    // The index belongs to the folder model and can outlast a reset of the content model, so its
    // row is checked against the folders now listed before it is used.
    if (m_focusedFolder.isValid() && m_focusedFolder.row() < m_contentModel->folderRowCount())
        focusFolder(m_focusedFolder.row());
    else
        clearFolderFocus();
}

QVariantMap GridComicsView::folderInfoMap(const Folder &folder, const QUrl &cover) const
{
    QVariantMap info;
    info.insert(QStringLiteral("kind"), QStringLiteral("folder"));
    info.insert(QStringLiteral("name"), folder.name);
    info.insert(QStringLiteral("path"), folder.path);
    info.insert(QStringLiteral("cover"), cover);
    // A negative count is shown as a word, so itemCount can hold either text or a number.
    info.insert(QStringLiteral("itemCount"),
        folder.numChildren < 0 ? QVariant(tr("Unknown")) : QVariant(folder.numChildren));
    QString typeName;
    switch (folder.type) {
    case Zimbrel::FileType::Manga: typeName = tr("Manga"); break;
    case Zimbrel::FileType::WesternManga: typeName = tr("Western manga"); break;
    case Zimbrel::FileType::WebComic: typeName = tr("Web comic"); break;
    case Zimbrel::FileType::Yonkoma: typeName = tr("Yonkoma"); break;
    default: typeName = tr("Comic"); break;
    }
    info.insert(QStringLiteral("typeName"), typeName);
    info.insert(QStringLiteral("finished"), folder.finished);
    info.insert(QStringLiteral("completed"), folder.completed);
    info.insert(QStringLiteral("added"), folder.added);
    info.insert(QStringLiteral("updated"), folder.updated);
    return info;
}

void GridComicsView::setFolderSource(FolderModel *folderModel, const QModelIndex &folderIndex, const QString &libraryName,
                                     const QVariantMap &libraryInfo)
{
    // Done before the source changes. Otherwise a reset of the content model would make
    // refreshFolderFocus() look up the old folder's row among the new folders.
    clearFolderFocus();
    m_folderModel = folderModel;
    // An invalid index stands for the library's root. The last argument is true for the root of an
    // existing folder model, and false for a subfolder or when there is no model.
    m_contentModel->setFolderSource(folderModel, folderIndex, folderModel && !folderIndex.isValid());
    const bool root = !folderIndex.isValid();
    if (root != m_rootFolder) {
        m_rootFolder = root;
        emit rootFolderChanged();
    }
    if (root) {
        m_locationInfo = libraryInfo;
        // Inserted after the copy, so this kind and name win over entries with the same keys in
        // the library's info.
        m_locationInfo.insert(QStringLiteral("kind"), QStringLiteral("library"));
        m_locationInfo.insert(QStringLiteral("name"), libraryName);
    } else if (folderModel) {
        const Folder folder = folderModel->folderFromItem(static_cast<FolderItem *>(folderIndex.internalPointer()));
        // A folder with its own picture is looked up by folder id; otherwise the cover of its
        // first child stands for it, found by hash.
        const QUrl cover = folder.customImage.isEmpty() ? folderModel->getCoverUrlPathForComicHash(folder.firstChildHash)
                                                        : folderModel->getCoverUrlPathForFolderId(folder.id);
        m_locationInfo = folderInfoMap(folder, cover);
    }
    emit currentLocationInfoChanged();
}

// Removes the folder rows and the root state but leaves the location info alone;
// setListLocationInfo() or the next setFolderSource() replaces that.
void GridComicsView::clearFolderSource()
{
    clearFolderFocus();
    m_folderModel = nullptr;
    m_contentModel->setFolderSource(nullptr, QModelIndex(), false);
    if (m_rootFolder) {
        m_rootFolder = false;
        emit rootFolderChanged();
    }
}

void GridComicsView::setListLocationInfo(const QModelIndex &listIndex)
{
    // Roles of the lists model: item type, label colour and special-list type.
    const int itemType = listIndex.data(257).toInt();
    QString kind;
    // The document finds the same keys for every kind of list: -1 means no label colour, and 0 is
    // given where days or sublists do not apply.
    int labelColor = -1;
    int recentDays = 0;
    int sublistCount = 0;
    // Type 0 is a special list, told apart by a second role, 1 is a label and 2 a reading list.
    // Type 3 returns early and leaves the previous location info in place.
    switch (itemType) {
    case 0:
        switch (listIndex.data(260).toInt()) {
        case 0: kind = QStringLiteral("reading"); break;
        case 1: kind = QStringLiteral("favorites"); break;
        case 2:
            kind = QStringLiteral("recent");
            recentDays = m_settings->value(kRecentDays, 1).toInt();
            break;
        default: break;
        }
        break;
    case 1:
        kind = QStringLiteral("tag");
        labelColor = listIndex.data(259).toInt();
        break;
    case 2:
        kind = QStringLiteral("readingList");
        // Counts the children of the list's own index, that is the lists nested in it. An invalid
        // index has no model to ask and counts as 0.
        sublistCount = listIndex.model() ? listIndex.model()->rowCount(listIndex) : 0;
        break;
    case 3:
        return;
    default: break;
    }
    QVariantMap info;
    info.insert(QStringLiteral("kind"), kind);
    info.insert(QStringLiteral("name"), listIndex.data(Qt::DisplayRole).toString());
    // Counts the comics of the model in use now, so setModel() for this list has to come before
    // this call.
    info.insert(QStringLiteral("itemCount"), model ? model->rowCount() : 0);
    info.insert(QStringLiteral("labelColor"), labelColor);
    info.insert(QStringLiteral("recentDays"), recentDays);
    info.insert(QStringLiteral("sublistCount"), sublistCount);
    m_locationInfo = info;
    updateLocationIcon();
    emit currentLocationInfoChanged();
}

// Changes the stored info without announcing it; both callers emit currentLocationInfoChanged()
// afterwards.
void GridComicsView::updateLocationIcon()
{
    const QString kind = m_locationInfo.value(QStringLiteral("kind")).toString();
    const EmptyContainerTheme &pictures = theme.emptyContainer;
    QPixmap pixmap;
    if (kind == QLatin1String("favorites"))
        pixmap = pictures.emptyFavoritesPixmap;
    else if (kind == QLatin1String("reading"))
        pixmap = pictures.emptyCurrentReadingsPixmap;
    else if (kind == QLatin1String("recent"))
        pixmap = pictures.currentlyReadingPixmap;
    else if (kind == QLatin1String("tag"))
        pixmap = pictures.emptyLabelPixmaps.value(m_locationInfo.value(QStringLiteral("labelColor")).toInt());
    else if (kind == QLatin1String("readingList"))
        pixmap = pictures.emptyReadingListPixmap;
    else
        return;
    // A label colour without a picture in the theme gives a null pixmap and so an empty icon,
    // which replaces the one before it.
    m_locationInfo.insert(QStringLiteral("icon"), pngDataUrl(pixmap));
}

// Takes ownership of the new model, which must be a different object from the one held, because
// that one is deleted. The signal goes out first, so the document can move to the new model while
// the old one still exists.
void GridComicsView::setRootContinueReadingModel(ComicModel *newModel)
{
    ComicModel *previous = m_continueReadingModel;
    m_continueReadingModel = newModel;
    emit rootContinueReadingModelChanged();
    delete previous;
}

// ---- View state ----------------------------------------------------------------------------

ContentViewState GridComicsView::captureViewState()
{
    // The state names items by id, with kind 1 for a comic and 2 for a folder; an anchor of 3
    // means the header was at the top. The anchor's comic row is kept as well, for when its id can
    // no longer be found.
    ContentViewState state;
    QQuickItem *scroll = documentItem("topScrollView");
    if (!scroll)
        return state;
    QVariant result;
    // A QML function without declared types takes and returns QVariant, so the result is received
    // as one and converted afterwards.
    QMetaObject::invokeMethod(scroll, "capturePosition", Q_RETURN_ARG(QVariant, result));
    const QVariantMap position = result.toMap();
    const int viewRow = position.value(QStringLiteral("viewRow"), -1).toInt();
    state.anchorOffset = position.value(QStringLiteral("offset")).toReal();
    state.anchorRowExtent = position.value(QStringLiteral("itemExtent")).toReal();
    const int comics = m_contentModel->comicRowCount();
    if (comics > 0) {
        const int offset = m_contentModel->folderRowCount() + m_contentModel->spacerRowCount();
        // A folder or spacer at the top counts as the first comic: with an offset of 5 and 10
        // comics, view row 2 gives 0 and view row 9 gives 4.
        state.anchorRow = std::clamp(viewRow - offset, 0, comics - 1);
    }
    if (position.value(QStringLiteral("header")).toBool()) {
        state.hasAnchor = 3;
    } else if (viewRow >= 0 && viewRow < m_contentModel->rowCount()) {
        const QModelIndex row = m_contentModel->index(viewRow);
        state.hasAnchor = row.data(GridContentModel::ItemKindRole).toInt() == GridContentModel::FolderItem ? 2 : 1;
        state.anchorComicId = row.data(GridContentModel::IdRole).toULongLong();
    }
    // A focused folder is recorded in preference to the current comic, as only one of them can be
    // restored.
    if (m_focusedFolder.isValid()) {
        state.hasCurrent = 2;
        state.currentComicId = m_focusedFolder.data(FolderModel::IdRole).toULongLong();
    } else if (const QModelIndex current = currentIndex(); current.isValid()) {
        state.hasCurrent = 1;
        state.currentComicId = current.data(ComicModel::IdRole).toULongLong();
    }
    return state;
}

// Finds where a saved item is now, since ids hold when comics are reloaded or sorted again and
// rows do not. Comics are looked up in the comic model and folders by walking the folder rows.
// Gives -1 for an item that is gone and for any other kind.
int GridComicsView::viewRowForStateItem(int kind, quint64 id) const
{
    if (kind == 1 && model) {
        const QModelIndex index = model->indexForComicId(id);
        return index.isValid() ? m_contentModel->viewRowForComicRow(index.row()) : -1;
    }
    if (kind == 2) {
        const int folders = m_contentModel->folderRowCount();
        for (int row = 0; row < folders; ++row) {
            if (m_contentModel->index(row).data(GridContentModel::IdRole).toULongLong() == id)
                return row;
        }
    }
    return -1;
}

// Stores the state and leaves the work to the timer. It has to be called after setModel(), which
// discards a waiting state; the last state stored before the timer fires wins.
void GridComicsView::restoreViewState(const ContentViewState &state)
{
    m_pendingState = state;
    m_statePending = true;
    m_pendingStateTimer->start(0);
}

void GridComicsView::applyPendingViewState()
{
    QQuickItem *scroll = documentItem("topScrollView");
    if (scroll) {
        if (m_statePending) {
            m_statePending = false;
            // The copy keeps this run on one state, even if a signal sent by focusItem() leads to
            // another restoreViewState() call.
            const ContentViewState state = m_pendingState;
            if (state.hasCurrent != 0) {
                const int row = viewRowForStateItem(state.hasCurrent, state.currentComicId);
                // Focusing a comic changes the grid's current item, which can move the content, so
                // the scroll position is restored after it.
                if (row >= 0)
                    focusItem(row);
            }
            // For the header, -1 is handed on to the document as it is. Elsewhere -1 means that
            // the item was not found, and the block below picks a substitute.
            int anchor = state.hasAnchor == 3 ? -1 : viewRowForStateItem(state.hasAnchor, state.anchorComicId);
            if (anchor == -1 && state.hasAnchor != 3 && m_contentModel->rowCount() > 0) {
                int row = 0;
                const int comics = m_contentModel->comicRowCount();
                // The saved comic row is cut to the comics there are now: row 12 with 8 comics
                // left becomes row 7, the last one. Without comics the first view row is used,
                // moved on if it is a spacer.
                if (comics > 0 && state.anchorRow >= 0)
                    row = m_contentModel->viewRowForComicRow(std::min(state.anchorRow, comics - 1));
                anchor = nearestSelectableRow(row, 1);
            }
            QMetaObject::invokeMethod(scroll, "restorePosition", Q_ARG(QVariant, anchor),
                Q_ARG(QVariant, state.anchorOffset), Q_ARG(QVariant, state.anchorRowExtent));
        } else {
            QMetaObject::invokeMethod(scroll, "scrollToOrigin");
        }
    }
    // Runs even when the document has no scroll item, because setModel() may have switched updates
    // off and the view would otherwise stay frozen.
    view->setUpdatesEnabled(true);
    view->update();
}
