/*
 * Lines up two tables so that the comic in a row takes the id of the issue in the same row.
 * setData() builds both models, pads the shorter one and puts them into the views; the move,
 * remove and restore slots then change the local list alone, and getMatchingInfo() reads the pairs
 * off the row numbers. The scroll bars follow each other to keep the rows side by side. Page
 * requests leave as loadPage() with the volume id that setData() stored.
 */
#include "sortvolumecomics.h"

#include "localcomiclistmodel.h"
#include "scraperresultspaginator.h"
#include "scrapertableview.h"
#include "scrappertoolbutton.h"
#include "thememanager.h"
#include "volumecomicsmodel.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

// The widgets are created without a parent; the layout installed on this widget adopts them, and
// Qt then deletes them with the page. Both models stay null until setData().
SortVolumeComics::SortVolumeComics(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(tr("Please, sort the list of comics on the left until it matches the comics' information.")))
    , m_sortLabel(new QLabel(tr("sort comics to match comic information")))
    , m_tableFiles(new ScraperTableView)
    , m_tableVolumeComics(new ScraperTableView)
    , m_paginator(new ScraperResultsPaginator)
    , m_moveUpButton(new ScrapperToolButton(ScrapperToolButton::AccentRight))
    , m_moveDownButton(new ScrapperToolButton(ScrapperToolButton::AccentLeft))
{
    // Holding a button down repeats clicked(), so one long press moves the rows several steps.
    m_moveUpButton->setAutoRepeat(true);
    m_moveDownButton->setAutoRepeat(true);
    connect(m_moveUpButton, &QPushButton::clicked, this, &SortVolumeComics::moveUpCL);
    connect(m_moveDownButton, &QPushButton::clicked, this, &SortVolumeComics::moveDownCL);

    m_tableFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The user selects one unbroken run of rows, so a move shifts a block.
    m_tableFiles->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // With this policy the view shows its own actions as the context menu; adding them to it is
    // enough.
    m_tableFiles->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *removeAction = new QAction(tr("remove selected comics"), m_tableFiles);
    auto *restoreAction = new QAction(tr("restore all removed comics"), m_tableFiles);
    m_tableFiles->addAction(removeAction);
    m_tableFiles->addAction(restoreAction);
    connect(removeAction, &QAction::triggered, this, &SortVolumeComics::removeSelectedComics);
    connect(restoreAction, &QAction::triggered, this, &SortVolumeComics::restoreAllComics);

    // Both bars share one slot, which tells them apart by sender().
    connect(m_tableFiles->verticalScrollBar(), &QScrollBar::valueChanged, this, &SortVolumeComics::synchronizeScroll);
    connect(m_tableVolumeComics->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SortVolumeComics::synchronizeScroll);

    m_paginator->setItemWord(tr("issues"));
    m_paginator->setMinimumWidth(422);
    connect(m_paginator, &ScraperResultsPaginator::loadNextPage, this, &SortVolumeComics::loadNextPage);
    connect(m_paginator, &ScraperResultsPaginator::loadPreviousPage, this, &SortVolumeComics::loadPreviousPage);

    auto *separator = new QWidget;
    separator->setFixedWidth(1);
    // Read once from the theme in force when the page is built.
    separator->setStyleSheet(ThemeManager::instance()->currentTheme().metadataScraperDialog.accentWidgetQSS);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_moveUpButton);
    buttons->addWidget(separator);
    buttons->addWidget(m_moveDownButton);
    buttons->addSpacing(10);
    buttons->addWidget(m_sortLabel);
    buttons->addStretch();

    auto *grid = new QGridLayout;
    grid->addWidget(m_tableFiles, 0, 0);
    grid->addWidget(m_tableVolumeComics, 0, 1);
    grid->addLayout(buttons, 1, 0);
    grid->addWidget(m_paginator, 1, 1);
    // The tables take the spare height; the row of buttons below keeps its own.
    grid->setRowStretch(0, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(15);
    layout->addWidget(m_label);
    layout->addSpacing(5);
    layout->addLayout(grid, 1);

    watchTheme(this);
}

// The views are children and outlive this body, so they let go of the models before those are
// deleted. Deleting a null model, when setData() never ran, does nothing.
SortVolumeComics::~SortVolumeComics()
{
    m_tableFiles->setModel(nullptr);
    m_tableVolumeComics->setModel(nullptr);
    delete m_localComicsModel;
    delete m_volumeComicsModel;
}

// The new models are filled and padded before a view sees them, because
// VolumeComicsModel::addExtraRows() announces no change to attached views.
void SortVolumeComics::setData(const QList<ComicDB> &comics, const QString &json, const QString &vID)
{
    auto *localComics = new LocalComicListModel;
    localComics->load(comics);
    auto *issues = new VolumeComicsModel;
    issues->load(json);

    // The shorter side gets blank rows: 5 comics and 3 issues add 2 to the issues, 3 comics and 5
    // issues add 2 to the comics. An answer that cannot be parsed counts as 0 issues, so 4 comics
    // face 4 blank rows.
    const int a = int(comics.size());
    const int b = issues->issueCount();
    if (b < a)
        issues->addExtraRows(a - b);
    else if (a < b)
        localComics->addExtraRows(b - a);

    // The views switch over first; only then are the old models deleted, so no view points at a
    // dead one.
    m_tableFiles->setModel(localComics);
    m_tableVolumeComics->setModel(issues);
    delete m_localComicsModel;
    delete m_volumeComicsModel;
    m_localComicsModel = localComics;
    m_volumeComicsModel = issues;

    m_tableVolumeComics->resizeColumnToContents(0);
    m_currentVolumeId = vID;
    m_paginator->refresh(json);
}

// Empty before the first setData(). Both models are read by the same row number, so the result
// follows the order the user has made on the left.
QList<std::pair<ComicDB, QString>> SortVolumeComics::getMatchingInfo()
{
    QList<std::pair<ComicDB, QString>> pairs;
    if (!m_localComicsModel || !m_volumeComicsModel)
        return pairs;
    for (int row = 0; row < m_localComicsModel->rowCount(); ++row) {
        const ComicDB comic = m_localComicsModel->getComic(row);
        const QString id = m_volumeComicsModel->getComicId(row);
        // getComicId() gives an empty text beyond the last issue, which drops comics facing a
        // blank row: 3 comics beside 2 issues give at most 2 pairs.
        if (!comic.path.isEmpty() && !id.isEmpty())
            pairs.append({ comic, id });
    }
    return pairs;
}

void SortVolumeComics::synchronizeScroll(int pos)
{
    // sender() is null when the slot is called as a plain function; there is then no bar to
    // follow.
    auto *sender = qobject_cast<QScrollBar *>(this->sender());
    if (!sender)
        return;
    QScrollBar *other = sender == m_tableFiles->verticalScrollBar() ? m_tableVolumeComics->verticalScrollBar()
                                                                   : m_tableFiles->verticalScrollBar();
    // Cut off while it is set, or its change would come back here. setValue() clamps to the bar's
    // range: a bar ending at 10 that is given 15 stops at 10 and would pull the first bar back to
    // 10.
    disconnect(other, &QScrollBar::valueChanged, this, &SortVolumeComics::synchronizeScroll);
    other->setValue(pos);
    connect(other, &QScrollBar::valueChanged, this, &SortVolumeComics::synchronizeScroll);
}

// Rows in ascending order, which selectedRows() does not promise; the move slots rely on it for
// first() and last(). Before setData() the view has no selection model and the list is empty, so a
// non-empty list also means that m_localComicsModel exists.
QModelIndexList SortVolumeComics::selectedComicRows() const
{
    if (!m_tableFiles->selectionModel())
        return {};
    QModelIndexList rows = m_tableFiles->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    return rows;
}

void SortVolumeComics::moveUpCL()
{
    const QModelIndexList rows = selectedComicRows();
    if (rows.isEmpty())
        return;
    m_localComicsModel->moveSelectionUp(rows);
    // Asked again because the indexes in `rows` are plain ones and still carry the row numbers
    // from before the move.
    const QModelIndexList moved = selectedComicRows();
    // Moving up keeps the top of the block in view; moveDownCL() keeps its bottom in view.
    if (!moved.isEmpty())
        m_tableFiles->scrollTo(moved.first());
}

void SortVolumeComics::moveDownCL()
{
    const QModelIndexList rows = selectedComicRows();
    if (rows.isEmpty())
        return;
    m_localComicsModel->moveSelectionDown(rows);
    const QModelIndexList moved = selectedComicRows();
    if (!moved.isEmpty())
        m_tableFiles->scrollTo(moved.last());
}

void SortVolumeComics::removeSelectedComics()
{
    const QModelIndexList rows = selectedComicRows();
    if (!rows.isEmpty())
        m_localComicsModel->moveToRemoved(rows);
}

void SortVolumeComics::restoreAllComics()
{
    // The action can be triggered before any data is set, and unlike the other slots this one has
    // no selection to vouch for the model.
    if (m_localComicsModel)
        m_localComicsModel->refillEmptyRows();
}

void SortVolumeComics::loadNextPage()
{
    // A page of 0 emits nothing. The widget fetches no page itself; the new answer has to come
    // back through setData().
    if (const int page = m_paginator->nextPage())
        emit loadPage(m_currentVolumeId, page);
}

void SortVolumeComics::loadPreviousPage()
{
    if (const int page = m_paginator->previousPage())
        emit loadPage(m_currentVolumeId, page);
}

void SortVolumeComics::restyle(const Theme &theme)
{
    const MetadataScraperDialogTheme &section = theme.metadataScraperDialog;
    m_label->setStyleSheet(section.smallLabelQSS);
    m_sortLabel->setStyleSheet(section.smallLabelQSS);
    m_moveUpButton->setIcon(section.rowUpIcon);
    m_moveUpButton->setIconSize(section.rowUpIconSize);
    m_moveDownButton->setIcon(section.rowDownIcon);
    m_moveDownButton->setIconSize(section.rowDownIconSize);
}
