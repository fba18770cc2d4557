/*
 * Shows one comic model twice, as a cover flow above and a table below in a splitter, and keeps
 * both on the same comic. A click in the table moves the flow, and a new centre in the flow moves
 * the table's current row; the latter handler never calls the flow, so the exchange ends there.
 * Model signals are replayed onto the flow row by row, because its slides are matched to model
 * rows by position alone. Header and splitter layouts are kept in the settings, and setModel needs
 * care so that it does not overwrite them while the table is being set up.
 */
#include "classiccomicsview.h"

#include "comicflowwidget.h"
#include "shortcutstore.h"
#include "zimbrelcomicflow3d.h"
#include "zimbreltableview.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
const QString kHeadersKey = QStringLiteral("COMICS_VIEW_HEADERS_9.16.3");
const QString kSplitterKey = QStringLiteral("COMICS_VIEW_FLOW_SPLITTER_STATUS");
}

ClassicComicsView::ClassicComicsView(QWidget *parent)
    : ComicsView(parent)
{
    settings = new QSettings(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/ZimbrelLibrary.ini"),
        QSettings::IniFormat, this);
    // The group is never closed here, so every key this view reads or writes through settings is
    // relative to it.
    settings->beginGroup(QStringLiteral("libraryConfig"));

    comicFlow = new ComicFlowWidget(this);
    comicFlow->updateConfig(settings);
    comicFlow->setFocusPolicy(Qt::StrongFocus);
    comicFlow->flow()->startAnimationTimer();
    comicFlow->setShowMarks(true);
    setFocusProxy(comicFlow);
    comicFlow->setFocus(Qt::OtherFocusReason);
    comicFlow->setContextMenuPolicy(Qt::CustomContextMenu);

    sVertical = new QSplitter(Qt::Vertical);
    flowStack = new QStackedWidget;
    flowStack->addWidget(comicFlow);
    // The flow is only the first parent: adding the widget to flowStack reparents it, making it a
    // page beside the flow that setSearchMode can switch to.
    searchingIcon = new QWidget(comicFlow);
    auto *searchingLayout = new QHBoxLayout(searchingIcon);
    searchingLabel = new QLabel;
    searchingLayout->addWidget(searchingLabel, 0, Qt::AlignCenter);
    flowStack->addWidget(searchingIcon);
    flowStack->setCurrentWidget(comicFlow);

    tableContainer = new QWidget;
    auto *tableLayout = new QVBoxLayout(tableContainer);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    tableView = new ZimbrelTableView;
    tableView->verticalHeader()->hide();
    tableView->setFocusPolicy(Qt::StrongFocus);
    tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    tableView->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    tableLayout->addWidget(tableView);

    sVertical->addWidget(flowStack);
    sVertical->addWidget(tableContainer);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sVertical);

    connect(tableView, &QAbstractItemView::clicked, this, &ClassicComicsView::centerComicFlow);
    connect(tableView, &QAbstractItemView::doubleClicked, this, &ClassicComicsView::selectedComicForOpening);
    connect(comicFlow, &ComicFlowWidget::centerIndexChanged, this, &ClassicComicsView::updateTableView);
    connect(tableView, &ZimbrelTableView::comicRated, this, &ComicsView::comicRated);
    connect(tableView, &ZimbrelTableView::customCoverDropped, this, [this](const QString &imagePath, const QModelIndex &index) {
        emit customComicCoverRequested(index.data(ComicModel::IdRole).toULongLong(), imagePath);
    });
    // The flow reports a plain position instead of a model index, so it is checked against the
    // current row count before being turned into a comic id.
    connect(comicFlow, &ComicFlowWidget::customCoverDropped, this, [this](const QString &imagePath, int index) {
        if (model && index >= 0 && index < model->rowCount())
            emit customComicCoverRequested(model->index(index, 0).data(ComicModel::IdRole).toULongLong(), imagePath);
    });
    connect(comicFlow, &ComicFlowWidget::selected, this, &ComicsView::selected);
    connect(tableView->horizontalHeader(), &QHeaderView::sectionMoved, this, &ClassicComicsView::saveTableHeadersStatus);
    connect(tableView->horizontalHeader(), &QHeaderView::sectionResized, this, &ClassicComicsView::saveTableHeadersStatus);
    connect(comicFlow, &QWidget::customContextMenuRequested, this, &ClassicComicsView::requestedViewContextMenu);
    connect(tableView, &QWidget::customContextMenuRequested, this, &ClassicComicsView::requestedItemContextMenu);
    connect(tableView->horizontalHeader(), &QWidget::customContextMenuRequested, this,
        &ClassicComicsView::requestedHeaderContextMenu);

    if (settings->contains(kSplitterKey))
        sVertical->restoreState(settings->value(kSplitterKey).toByteArray());

    hideFlowViewAction = new QAction(tr("Hide comic flow"), this);
    hideFlowViewAction->setData(QStringLiteral("HIDE_COMIC_VIEW_ACTION_ZL"));
    hideFlowViewAction->setShortcut(QKeySequence(ShortcutStore::instance().shortcut(QStringLiteral("HIDE_COMIC_VIEW_ACTION_ZL"))));
    hideFlowViewAction->setCheckable(true);
    hideFlowViewAction->setChecked(false);
    connect(hideFlowViewAction, &QAction::toggled, this, &ClassicComicsView::hideComicFlow);

    // Comes last because restyle uses the searching widgets, the splitter and the hide action,
    // which must all exist before a theme is applied.
    watchTheme(this);
}

// Takes a toolbar handed in from outside and puts it above the table, which reparents it to
// tableContainer. The separator is created once and reused, and the contains checks leave actions
// that are already on the bar in their place when the same bar is set again.
void ClassicComicsView::setToolBar(QWidget *newToolBar)
{
    static_cast<QVBoxLayout *>(tableContainer->layout())->insertWidget(0, newToolBar);
    toolBar = newToolBar;
    if (!toolBarSeparatorAction) {
        toolBarSeparatorAction = new QAction(this);
        toolBarSeparatorAction->setSeparator(true);
    }
    if (!toolBar->actions().contains(toolBarSeparatorAction))
        toolBar->addAction(toolBarSeparatorAction);
    if (!toolBar->actions().contains(hideFlowViewAction))
        toolBar->addAction(hideFlowViewAction);
    toolBar->show();
}

// Takes back just the two actions that setToolBar added; the bar itself stays in the layout until
// someone moves it.
void ClassicComicsView::releaseToolBar()
{
    if (!toolBar)
        return;
    if (toolBarSeparatorAction)
        toolBar->removeAction(toolBarSeparatorAction);
    toolBar->removeAction(hideFlowViewAction);
}

void ClassicComicsView::saveViewSettings()
{
    saveTableHeadersStatus();
    saveSplitterStatus();
}

// Needs a model, which callers must make sure of. The model gives the cover as a URL while the
// flow works with local file paths, hence the conversion.
QString ClassicComicsView::coverFileOfRow(int row) const
{
    return model->index(row, 0).data(ComicModel::CoverPathRole).toUrl().toLocalFile();
}

// Connects the model to the flow and the table, then restores or builds the column layout. A null
// model just empties the flow. The unique connections keep a model that is set twice from having
// its changes applied twice, which would add or remove slides two times for one row.
void ClassicComicsView::setModel(ComicModel *newModel)
{
    ComicsView::setModel(newModel);
    if (!newModel) {
        comicFlow->clear();
        return;
    }
    connect(newModel, &QAbstractItemModel::dataChanged, this, &ClassicComicsView::applyModelChanges, Qt::UniqueConnection);
    connect(newModel, &QAbstractItemModel::rowsRemoved, this, &ClassicComicsView::removeItemsFromFlow, Qt::UniqueConnection);
    connect(newModel, &QAbstractItemModel::rowsInserted, this, &ClassicComicsView::addItemsToFlow, Qt::UniqueConnection);
    connect(newModel, &ComicModel::resortedIndexes, comicFlow, &ComicFlowWidget::resortCovers, Qt::UniqueConnection);
    connect(newModel, &ComicModel::newSelectedIndex, this,
        qOverload<const QModelIndex &>(&ClassicComicsView::setCurrentIndex), Qt::UniqueConnection);

    QHeaderView *header = tableView->horizontalHeader();
    // Moving and resizing sections normally triggers saveTableHeadersStatus. Without the block,
    // the half-built layout below would replace the stored one before it is read back.
    header->blockSignals(true);
    tableView->setModel(newModel);
    // Favorites, labels and reading lists reload by a reset, which no row signal reports. After
    // the table's own connections, which clear its current row on a reset.
    connect(newModel, &QAbstractItemModel::modelReset, this, &ClassicComicsView::reloadFlow, Qt::UniqueConnection);
    // Attaching a model sends no modelReset from it, so the first fill has to be asked for.
    reloadFlow();

    const bool restored = settings->contains(kHeadersKey) && header->restoreState(settings->value(kHeadersKey).toByteArray());
    // Used when nothing is stored or the stored state is rejected. The moves work on visual
    // positions and build on one another: 9 goes to position 3, 10 to position 12, then 19 to
    // position 5. From the natural order, the visible columns end up as 0, 1, 2, 9, 3, 19, 8, 12,
    // 10, so changing the order of these calls changes the result.
    if (!restored) {
        for (int column = 0; column < header->count(); ++column)
            tableView->setColumnHidden(column, true);
        for (int column : { 0, 1, 2, 3, 19, 8, 9, 12, 10 })
            tableView->setColumnHidden(column, false);
        header->moveSection(header->visualIndex(9), 3);
        header->moveSection(header->visualIndex(10), 12);
        header->moveSection(header->visualIndex(19), 5);
    }
    const int columns = newModel->columnCount();
    for (int column = 0; column < columns; ++column) {
        // A column without a title stays hidden even if the restored layout shows it; the header
        // menu leaves it out too, so it could not be hidden again from there.
        if (newModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty())
            tableView->setColumnHidden(column, true);
    }
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionsMovable(true);
    header->setStretchLastSection(true);
    // Looks from the right for the last visible section in visual order, which may differ from the
    // column order. That section stretches over the remaining width, so fitting it to its contents
    // is left out. If none is visible, this stays -1 and the next loop resizes nothing.
    int lastVisible = -1;
    for (int visual = header->count() - 1; visual >= 0 && lastVisible < 0; --visual) {
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            lastVisible = header->logicalIndex(visual);
    }
    for (int column = 0; column < columns; ++column) {
        if (column != lastVisible && !tableView->isColumnHidden(column))
            tableView->resizeColumnToContents(column);
    }
    header->blockSignals(false);
}

void ClassicComicsView::setCurrentIndex(const QModelIndex &index)
{
    tableView->setCurrentIndex(index);
    comicFlow->showSlide(index.row());
    comicFlow->setFocus(Qt::OtherFocusReason);
}

QModelIndex ClassicComicsView::currentIndex()
{
    return tableView->currentIndex();
}

QItemSelectionModel *ClassicComicsView::selectionModel()
{
    return tableView->selectionModel();
}

// Moves only the flow and ignores the hint; the table follows when the flow reports its new
// centre.
void ClassicComicsView::scrollTo(const QModelIndex &index, QAbstractItemView::ScrollHint)
{
    comicFlow->showSlide(index.row());
}

void ClassicComicsView::toFullScreen()
{
    comicFlow->hide();
    comicFlow->setCenterIndex(comicFlow->centerIndex());
    tableContainer->hide();
    comicFlow->show();
    comicFlow->setFocus(Qt::OtherFocusReason);
}

// Brings the table container back after toFullScreen. Unlike that method, it does not hand the
// focus to the flow.
void ClassicComicsView::toNormal()
{
    comicFlow->hide();
    comicFlow->setCenterIndex(comicFlow->centerIndex());
    comicFlow->render();
    tableContainer->show();
    comicFlow->show();
}

void ClassicComicsView::updateConfig(QSettings *newSettings)
{
    comicFlow->updateConfig(newSettings);
}

// Swaps the flow for the searching page and squeezes the upper pane, then puts the former layout
// back. Leaving the mode shows the flow again but does not fill it; that is the work of
// reloadFlow.
void ClassicComicsView::setSearchMode(bool search)
{
    if (search) {
        comicFlow->clear();
        // Repeated calls while searching must not replace the remembered layout with the squeezed
        // one, so it is saved only when none is held. It is cleared on leaving so that the next
        // search takes a fresh copy.
        if (previousSplitterStatus.isEmpty())
            previousSplitterStatus = sVertical->saveState();
        sVertical->setSizes({ 100, 10000000 });
        flowStack->setCurrentWidget(searchingIcon);
    } else {
        flowStack->setCurrentWidget(comicFlow);
        sVertical->restoreState(previousSplitterStatus);
        previousSplitterStatus.clear();
    }
    searching = search;
}

// Adds the row to the selection without dropping the others or changing the current index.
void ClassicComicsView::selectIndex(int row)
{
    if (model)
        tableView->selectionModel()->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ClassicComicsView::updateCurrentComicView()
{
}

void ClassicComicsView::focusView(Qt::FocusReason reason)
{
    const QList<int> sizes = sVertical->sizes();
    // Gives the focus to the table while searching or when the flow's pane has been collapsed to
    // zero height, since the flow could not be seen then.
    if (flowStack->currentWidget() == comicFlow && !sizes.isEmpty() && sizes.first() != 0)
        comicFlow->setFocus(reason);
    else
        tableView->setFocus(reason);
}

ContentViewState ClassicComicsView::captureViewState()
{
    ContentViewState state;
    const QModelIndex top = tableView->indexAt(QPoint(0, 0));
    if (top.isValid()) {
        state.hasAnchor = 1;
        state.anchorComicId = top.data(ComicModel::IdRole).toULongLong();
        state.anchorRow = top.row();
        // The top row's rectangle starts at or above the viewport's edge, so the negated value is
        // the number of pixels scrolled into that row: a top of -7 gives an offset of 7.
        state.anchorOffset = -tableView->visualRect(top).top();
        state.anchorRowExtent = tableView->rowHeight(top.row());
    }
    const QModelIndex current = tableView->currentIndex();
    if (current.isValid()) {
        state.hasCurrent = 1;
        state.currentComicId = current.data(ComicModel::IdRole).toULongLong();
    }
    return state;
}

// Puts back the current comic first and the scroll position last, because setting the current row,
// here or through the flow's centre signal, can scroll the table. Comics are looked up by id, so
// the state survives rows being reordered.
void ClassicComicsView::restoreViewState(const ContentViewState &state)
{
    if (!model || model->rowCount() == 0)
        return;
    if (state.hasCurrent == 1) {
        const QModelIndex current = model->indexForComicId(state.currentComicId);
        if (current.isValid()) {
            tableView->setCurrentIndex(current);
            comicFlow->setCenterIndexWithoutAnimation(current.row());
        }
    }
    int row = -1;
    if (state.hasAnchor == 1) {
        const QModelIndex anchor = model->indexForComicId(state.anchorComicId);
        if (anchor.isValid())
            row = anchor.row();
    }
    // Without a usable anchor comic, the stored row is clamped to the model: row 40 in a list of
    // 25 becomes 24, and a negative row becomes 0.
    if (row < 0) {
        row = std::min(state.anchorRow, model->rowCount() - 1);
        if (row < 1)
            row = 0;
    }
    tableView->scrollTo(model->index(row, 0), QAbstractItemView::PositionAtTop);
    if (state.anchorOffset > 0) {
        QScrollBar *bar = tableView->verticalScrollBar();
        bar->setValue(bar->value() + int(std::lround(state.anchorOffset)));
    }
}

void ClassicComicsView::setShowMarks(bool show)
{
    comicFlow->setShowMarks(show);
}

void ClassicComicsView::selectAll()
{
    tableView->selectAll();
}

void ClassicComicsView::centerComicFlow(const QModelIndex &index)
{
    comicFlow->showSlide(index.row());
    comicFlow->setFocus(Qt::OtherFocusReason);
}

void ClassicComicsView::updateTableView(int row)
{
    if (!model)
        return;
    const QModelIndex index = model->index(row, 2);
    tableView->setCurrentIndex(index);
    tableView->scrollTo(index, QAbstractItemView::EnsureVisible);
}

// Showing a folder lays the table out again, which resizes its sections to the sizes they
// had: storing the same state again would have the settings file locked, rewritten and
// synced to disk on this thread at every show, holding up the flow's frames behind it.
void ClassicComicsView::storeIfChanged(const QString &key, const QByteArray &state)
{
    if (settings->value(key).toByteArray() != state)
        settings->setValue(key, state);
}

// Skipped for an empty table, so that a folder without comics does not overwrite the stored
// layout.
void ClassicComicsView::saveTableHeadersStatus()
{
    if (model && model->rowCount() > 0)
        storeIfChanged(kHeadersKey, tableView->horizontalHeader()->saveState());
}

void ClassicComicsView::saveSplitterStatus()
{
    QMutexLocker locker(&settingsMutex);
    // During a search the splitter holds the squeezed sizes, which must not become the stored
    // layout.
    if (!searching)
        storeIfChanged(kSplitterKey, sVertical->saveState());
}

// Rebuilds the flow from the whole model after a reset or a new model, and makes the first row
// current because a reset clears the table's current index.
void ClassicComicsView::reloadFlow()
{
    if (!model)
        return;
    if (model->rowCount() > 0)
        tableView->setCurrentIndex(model->index(0, 0));
    QString libraryRoot = model->libraryDataPath();
    // Cuts the data folder's name out of the path to get the library's root:
    // "/comics/.zimbrellibrary" becomes "/comics".
    libraryRoot.remove(QStringLiteral("/.zimbrellibrary"));
    comicFlow->setImagePaths(model->coverPaths(libraryRoot));
    comicFlow->setMarks(model->readMarks());
}

void ClassicComicsView::applyModelChanges(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (!model || !topLeft.isValid() || !bottomRight.isValid())
        return;
    // A change without roles (a row merged after a reload) may have changed anything.
    const bool anyRole = roles.isEmpty();
    if (anyRole || roles.contains(ComicModel::ReadColumnRole))
        comicFlow->setMarks(model->readMarks());
    const bool coverChanged = roles.contains(ComicModel::CoverPathRole);
    if (!anyRole && !coverChanged)
        return;
    // Replacing slides can shift the flow's centre, so it is noted here and set again, without
    // animation, once the loop is done.
    const int centre = comicFlow->centerIndex();
    const QStringList shown = comicFlow->flow()->imagePaths();
    bool reloaded = false;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QString cover = coverFileOfRow(row);
        // A new cover file reloads the slide; an unchanged one only when the picture itself was replaced.
        if (!coverChanged && row < shown.size() && shown.at(row) == cover)
            continue;
        // Removing and adding at the same row keeps the later slides in step with the model, so
        // the paths taken before the loop still match the rows to come.
        comicFlow->remove(row);
        comicFlow->add(cover, row);
        reloaded = true;
    }
    if (!reloaded)
        return;
    // The replaced slides are new to the flow, so the read marks are handed over again even if
    // they were set above.
    comicFlow->setMarks(model->readMarks());
    comicFlow->setCenterIndexWithoutAnimation(centre);
}

void ClassicComicsView::removeItemsFromFlow(const QModelIndex &, int from, int to)
{
    // Goes from the last row down so that the numbers still to be removed stay right. For rows 2
    // to 4, going upwards would remove 2 and then find the old row 4 at position 3.
    for (int row = to; row >= from; --row)
        comicFlow->remove(row);
    // The selection goes with the removed rows while the flow keeps a centre: select the
    // comic the flow shows, so that both point at it again.
    if (model && model->rowCount() > 0 && !tableView->selectionModel()->hasSelection()) {
        // The clamp needs at least one row, which the condition above ensures; it keeps the centre
        // within the rows the model has left.
        const int centre = std::clamp(comicFlow->centerIndex(), 0, model->rowCount() - 1);
        tableView->setCurrentIndex(model->index(centre, 0));
    }
}

// The model already holds the new rows when this runs, so their covers can be read by final row
// number. Going upwards puts each slide at its final place, as those before it are already in.
void ClassicComicsView::addItemsToFlow(const QModelIndex &, int from, int to)
{
    for (int row = from; row <= to; ++row)
        comicFlow->add(coverFileOfRow(row), row);
}

void ClassicComicsView::selectedComicForOpening(const QModelIndex &index)
{
    emit selected(unsigned(index.row()));
}

// Hiding gives the table the whole height, and showing splits it two to one: a total of 900
// becomes 600 for the flow and 300 for the table. The flow stays the current page even at height
// 0, which is why focusView looks at the sizes.
void ClassicComicsView::hideComicFlow(bool hide)
{
    const QList<int> sizes = sVertical->sizes();
    if (sizes.size() < 2)
        return;
    const int total = sizes.at(0) + sizes.at(1);
    if (hide)
        sVertical->setSizes({ 0, total });
    else
        sVertical->setSizes({ total * 2 / 3, total / 3 });
}

// The point arrives in the flow's own coordinates and is translated to this view's, as is done for
// the table's items below.
void ClassicComicsView::requestedViewContextMenu(const QPoint &point)
{
    emit customContextMenuViewRequested(comicFlow->mapTo(this, point));
}

void ClassicComicsView::requestedItemContextMenu(const QPoint &point)
{
    emit customContextMenuItemRequested(tableView->mapTo(this, point));
}

void ClassicComicsView::requestedHeaderContextMenu(const QPoint &point)
{
    if (!model)
        return;
    QMenu menu;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (title.isEmpty())
            continue;
        QAction *action = menu.addAction(title);
        action->setCheckable(true);
        // Set before the connection is made, so that filling the menu does not run the handler and
        // save the layout for each column.
        action->setChecked(!tableView->isColumnHidden(column));
        connect(action, &QAction::toggled, this, [this, column](bool visible) {
            tableView->setColumnHidden(column, !visible);
            saveTableHeadersStatus();
        });
    }
    // Blocks until the menu closes, so the menu and its actions can live on the stack.
    menu.exec(tableView->horizontalHeader()->mapToGlobal(point));
}

// The toolbar is released first so that this view's actions do not stay on it, and the layouts are
// stored before the base class handles the event.
void ClassicComicsView::closeEvent(QCloseEvent *event)
{
    releaseToolBar();
    saveViewSettings();
    ComicsView::closeEvent(event);
}

void ClassicComicsView::restyle(const Theme &theme)
{
    // The colour's name has the form #RRGGBB, so any transparency in the theme's background is
    // dropped here.
    searchingIcon->setStyleSheet(QStringLiteral("QWidget {border: none; background-color: %1;}")
                                     .arg(theme.comicFlow.backgroundColor.name()));
    searchingLabel->setPixmap(theme.emptyContainer.searchingPixmap);
    sVertical->setStyleSheet(theme.contentSplitter.verticalSplitterQSS);
    hideFlowViewAction->setIcon(theme.comicsViewToolbar.hideComicFlowIcon);
}
