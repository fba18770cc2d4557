/*
 * Shows a QML document and feeds it through context properties, while the document's calls come
 * back as signals and selection changes. The constructor publishes an empty model and the helpers,
 * then loads the document. setModel later puts a real model in their place, publishes the values
 * again and looks up the document's flow and list items. The selection helper holds the current
 * comic, so currentIndex, a dropped cover image and the saved view state all read from it. A cover
 * change in the flow goes to updateInfoForIndex and setCurrentIndex.
 */
#include "infocomicsview.h"

#include "comicfilesmanager.h"
#include "qslog.h"
#include "zimbrelcomicinfohelper.h"
#include "zimbrelcomicsselectionhelper.h"
#include "zimbrelutils.h"

#include <QDateTime>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QVBoxLayout>

InfoComicsView::InfoComicsView(QWidget *parent)
    : ComicsView(parent)
    , m_selectionHelper(nullptr)
    , m_comicInfoHelper(nullptr)
{
    watchTheme(this);

    QQmlContext *context = view->rootContext();
    // Gives comicsList and the selection helper something real to bind to until setModel brings a
    // model with comics.
    m_emptyModel = new ComicModel(this);
    context->setContextProperty(QStringLiteral("backgroundImage"), QUrl());
    context->setContextProperty(QStringLiteral("comicsList"), m_emptyModel);
    context->setContextProperty(QStringLiteral("show_marks"), true);

    m_selectionHelper = new ZimbrelComicsSelectionHelper(this);
    m_selectionHelper->setModel(m_emptyModel);
    m_comicInfoHelper = new ZimbrelComicInfoHelper(this);
    // The document reads these before the first model arrives.
    context->setContextProperty(QStringLiteral("comicsSelection"), m_selectionHelper->selectionModel());
    // The document finds this view's slots by name at run time, so renaming a slot here breaks the
    // QML without a compile error.
    context->setContextProperty(QStringLiteral("contextMenuHelper"), this);
    context->setContextProperty(QStringLiteral("currentIndexHelper"), this);
    context->setContextProperty(QStringLiteral("dropManager"), this);
    context->setContextProperty(QStringLiteral("comicInfoHelper"), m_comicInfoHelper);

    // Loaded only after the properties are set: bindings are evaluated while the document is
    // created, and a name not yet known then is a reference error.
    view->setSource(QUrl(QStringLiteral("qrc:/qml/InfoComicsView.qml")));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QLOG_TRACE() << "InfoComicsView";
}

InfoComicsView::~InfoComicsView()
{
    // Deleted by hand so that the document goes while the helpers and the empty model it is bound
    // to still exist. Those are children of this object and are only destroyed later, in the base
    // destructor.
    delete view;
    view = nullptr;
}

void InfoComicsView::setToolBar(QWidget *toolBar)
{
    // The cast relies on the QVBoxLayout installed by the constructor. The document sits at
    // position 0, so 1 puts the tool bar below it. Inserting also makes this view the tool bar's
    // parent.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, toolBar);
    m_toolBar = toolBar;
    toolBar->show();
}

void InfoComicsView::releaseToolBar()
{
}

void InfoComicsView::saveViewSettings()
{
}

void InfoComicsView::setModel(ComicModel *newModel)
{
    // A null model is ignored and the previous one stays in use.
    if (!newModel)
        return;
    // The selection helper deletes its old selection model here and builds a new one. Pointers
    // taken earlier from selectionModel() are dead after this, which is why comicsSelection has to
    // be published again below.
    m_selectionHelper->setModel(newModel);
    m_comicInfoHelper->setModel(newModel);
    ComicsView::setModel(newModel);

    QQmlContext *context = view->rootContext();
    context->setContextProperty(QStringLiteral("comicsList"), newModel);
    // The first comic's cover becomes the background; an empty model gives an empty URL.
    context->setContextProperty(QStringLiteral("backgroundImage"),
        newModel->rowCount() > 0 ? newModel->index(0, 0).data(ComicModel::CoverPathRole) : QVariant(QUrl()));
    context->setContextProperty(QStringLiteral("comicsSelection"), m_selectionHelper->selectionModel());
    context->setContextProperty(QStringLiteral("contextMenuHelper"), this);
    context->setContextProperty(QStringLiteral("currentIndexHelper"), this);
    context->setContextProperty(QStringLiteral("comicInfoHelper"), m_comicInfoHelper);
    context->setContextProperty(QStringLiteral("dropManager"), this);

    if (newModel->rowCount() > 0) {
        // On the first call m_list is still null, so only the selection moves to row 0. Later
        // calls move the strip as well.
        setCurrentIndex(newModel->index(0, 0));
        updateInfoForIndex(0);
    }

    // Drops the connections of the previous call. The same flow item is found again each time, so
    // without this every further model would add one more run of both slots per cover change.
    if (m_flow)
        m_flow->disconnect(this);
    if (m_list)
        m_list->disconnect(this);
    // The root is null when the document failed to load. Both items are then null too, and the
    // code that uses them checks for that.
    QQuickItem *root = view->rootObject();
    m_flow = root ? root->findChild<QQuickItem *>(QStringLiteral("flow")) : nullptr;
    m_list = root ? root->findChild<QQuickItem *>(QStringLiteral("list")) : nullptr;
    if (m_flow) {
        // The signal is declared in QML, so it can only be named by string. The string also picks
        // the int overload of setCurrentIndex. The slots run in the order connected: information
        // first, selection second.
        connect(m_flow, SIGNAL(currentCoverChanged(int)), this, SLOT(updateInfoForIndex(int)));
        connect(m_flow, SIGNAL(currentCoverChanged(int)), this, SLOT(setCurrentIndex(int)));
    }
}

// Moves the strip, then makes the row the only selected one. An invalid index has row -1: the
// strip gets -1 and the selection ends up empty, since the helper ignores rows out of range.
void InfoComicsView::setCurrentIndex(const QModelIndex &index)
{
    if (m_list)
        m_list->setProperty("currentIndex", index.row());
    m_selectionHelper->clear();
    m_selectionHelper->selectIndex(index.row());
}

// Receives the flow's cover changes, so unlike the overload above it leaves the strip's cursor
// alone and only replaces the selection.
void InfoComicsView::setCurrentIndex(int row)
{
    m_selectionHelper->clear();
    selectIndex(row);
}

QModelIndex InfoComicsView::currentIndex()
{
    return m_selectionHelper->currentIndex();
}

QItemSelectionModel *InfoComicsView::selectionModel()
{
    return m_selectionHelper->selectionModel();
}

void InfoComicsView::scrollTo(const QModelIndex &, QAbstractItemView::ScrollHint)
{
}

void InfoComicsView::toFullScreen()
{
    if (m_toolBar)
        m_toolBar->hide();
}

void InfoComicsView::toNormal()
{
    if (m_toolBar)
        m_toolBar->show();
}

void InfoComicsView::updateConfig(QSettings *)
{
}

void InfoComicsView::setSearchMode(bool)
{
}

// Adds the row to the selection; callers that want it alone clear first.
void InfoComicsView::selectIndex(int row)
{
    m_selectionHelper->selectIndex(row);
}

void InfoComicsView::updateCurrentComicView()
{
}

void InfoComicsView::focusView(Qt::FocusReason reason)
{
    view->setFocus(reason);
}

// Stores the current comic by id and by row, so that restoreViewState can fall back on the row
// when the id is no longer found. With nothing selected the state is returned as it was
// constructed.
ContentViewState InfoComicsView::captureViewState()
{
    ContentViewState state;
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        state.hasAnchor = 1;
        state.anchorComicId = current.data(ComicModel::IdRole).toULongLong();
        state.anchorRow = current.row();
        state.hasCurrent = 1;
        state.currentComicId = state.anchorComicId;
    }
    return state;
}

// Looks for the comic by id first and otherwise takes the old row, limited to the last one:
// anchorRow 12 in a model of 5 rows gives min(12, 4) = 4. With an empty model or no usable target
// the selection is left as it is.
void InfoComicsView::restoreViewState(const ContentViewState &state)
{
    if (!model || model->rowCount() == 0)
        return;
    int target = -1;
    if (state.hasCurrent == 1) {
        const QModelIndex index = model->indexForComicId(state.currentComicId);
        if (index.isValid())
            target = index.row();
    }
    if (target < 0 && state.anchorRow >= 0) {
        target = std::min(state.anchorRow, model->rowCount() - 1);
        if (target < 1)
            target = 0;
    }
    if (target < 0)
        return;
    m_selectionHelper->clear();
    m_selectionHelper->selectIndex(target);
    // The function belongs to the QML item, where untyped arguments arrive as QVariant, hence the
    // type in Q_ARG.
    if (m_list)
        QMetaObject::invokeMethod(m_list, "restoreCurrentIndex", Q_ARG(QVariant, target));
}

void InfoComicsView::publishedComicLeft()
{
    const int rows = model ? model->rowCount() : 0;
    // With no comic left there is no row to choose, so the selection is emptied and -1 is passed
    // on instead of a row.
    if (rows == 0) {
        m_selectionHelper->clear();
        updateInfoForIndex(-1);
        return;
    }
    // The strip's cursor says which cover took the place. Anything out of range becomes the last
    // row: with 4 rows left, a cursor of 4 gives 3, and so does the -1 used when there is no list.
    int row = m_list ? m_list->property("currentIndex").toInt() : -1;
    if (row < 0 || row >= rows)
        row = rows - 1;
    // Written only when the limit above changed the value, so a cursor that is already right is
    // not set again.
    if (m_list && m_list->property("currentIndex").toInt() != row)
        m_list->setProperty("currentIndex", row);
    setCurrentIndex(row);
    updateInfoForIndex(row);
}

void InfoComicsView::setShowMarks(bool show)
{
    view->rootContext()->setContextProperty(QStringLiteral("show_marks"), show);
}

void InfoComicsView::selectAll()
{
    m_selectionHelper->selectAll();
}

// Only copying is accepted; droppedFiles tests the action again because the drop itself is a
// separate call.
bool InfoComicsView::canDropUrls(const QList<QUrl> &urls, Qt::DropAction action)
{
    return action == Qt::CopyAction && urlsHoldComics(urls);
}

// The picture becomes the cover of the current comic, so without one the drop is refused.
bool InfoComicsView::canDropImage(const QList<QUrl> &urls)
{
    return !droppedImagePath(urls).isEmpty() && currentIndex().isValid();
}

void InfoComicsView::droppedFiles(const QList<QUrl> &urls, Qt::DropAction action)
{
    if (action == Qt::CopyAction)
        emit copyComicsToCurrentFolder(ComicFilesManager::filesFromDroppedUrls(urls));
}

void InfoComicsView::droppedImage(const QList<QUrl> &urls)
{
    const QString image = droppedImagePath(urls);
    const QModelIndex current = currentIndex();
    if (!image.isEmpty() && current.isValid())
        emit customComicCoverRequested(current.data(ComicModel::IdRole).toULongLong(), image);
}

void InfoComicsView::requestedContextMenu(QPoint point)
{
    emit customContextMenuViewRequested(point);
}

void InfoComicsView::selectedItem(int row)
{
    emit selected(unsigned(row));
}

// Publishes the theme's colours and pictures as context properties. Setting a property again makes
// the bindings that read it evaluate anew, so the document need not be reloaded.
void InfoComicsView::restyle(const Theme &theme)
{
    QQmlContext *context = view->rootContext();
    const GridAndInfoViewTheme &c = theme.gridAndInfoView;
    // QML caches pictures by URL. A stamp that differs between restyles makes each URL new, so a
    // changed picture under the same path is not served from the cache.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    auto fileUrl = [&stamp](const QString &path) {
        // A theme without the picture gives no picture, not a link back to the document.
        if (path.isEmpty())
            return QUrl();
        QUrl url = QUrl::fromLocalFile(path);
        // Resource paths start with a colon and need the qrc scheme: with stamp 5, ":/a.png"
        // becomes "qrc:/a.png?5".
        if (path.startsWith(QLatin1Char(':')))
            url = QUrl(QStringLiteral("qrc") + path);
        url.setQuery(stamp);
        return url;
    };
    context->setContextProperty(QStringLiteral("infoBackgroundColor"), c.infoBackgroundColor);
    context->setContextProperty(QStringLiteral("topShadow"), fileUrl(c.infoTopShadowPath));
    context->setContextProperty(QStringLiteral("infoShadow"), fileUrl(c.infoShadowPath));
    context->setContextProperty(QStringLiteral("infoIndicator"), fileUrl(c.infoIndicatorPath));
    context->setContextProperty(QStringLiteral("infoMetadataTextColor"), c.infoMetadataTextColor);
    context->setContextProperty(QStringLiteral("infoTextColor"), c.infoTextColor);
    context->setContextProperty(QStringLiteral("ratingUnselectedColor"), c.ratingUnselectedColor);
    context->setContextProperty(QStringLiteral("ratingSelectedColor"), c.ratingSelectedColor);
    context->setContextProperty(QStringLiteral("favUncheckedColor"), c.favUncheckedColor);
    context->setContextProperty(QStringLiteral("favCheckedColor"), c.favCheckedColor);
    context->setContextProperty(QStringLiteral("readTickUncheckedColor"), c.readTickUncheckedColor);
    context->setContextProperty(QStringLiteral("readTickCheckedColor"), c.readTickCheckedColor);
    context->setContextProperty(QStringLiteral("showDropShadow"), c.showDropShadow);
    context->setContextProperty(QStringLiteral("backgroundBlurOverlayColor"), c.backgroundBlurOverlayColor);
    context->setContextProperty(QStringLiteral("infoScrollbarColor"), c.infoScrollbarColor);
    context->setContextProperty(QStringLiteral("comicCoverBorderColor"), c.comicCoverBorderColor);
    context->setContextProperty(QStringLiteral("themeLinkColor"), c.linkColor);
    // The link colour goes out twice, as a colour and as "#rrggbb" text, which carries no alpha.
    context->setContextProperty(QStringLiteral("themeLinkColorStr"), c.linkColor.name(QColor::HexRgb));
}
