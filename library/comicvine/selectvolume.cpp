/*
 * Lists the series found by a search, with a filter box, column sorting and a details pane. The
 * table shows a proxy model rather than the volumes model, so a table index has to go through
 * mapToSource() before its row is used on m_model. load() installs the results, sorts them and
 * requests the first row's details through loadVolumeInfo(), just as a click does. Paging repeats
 * the stored search with another page number, and getSelectedVolumeInfo() gathers the choice for
 * the next step.
 */
#include "selectvolume.h"

#include "comicvineclient.h"
#include "scrapercoverlabel.h"
#include "scraperdetailspane.h"
#include "scraperlineedit.h"
#include "scraperresultspaginator.h"
#include "scraperscrolllabel.h"
#include "scrapertableview.h"
#include "volumesmodel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

SelectVolume::SelectVolume(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(tr("Please, select the right series for your comic.")))
    , m_filterEdit(new ScraperLineEdit(tr("Filter:")))
    , m_proxyModel(new QSortFilterProxyModel(this))
    , m_tableVolumes(new ScraperTableView)
    , m_paginator(new ScraperResultsPaginator)
    , m_details(new ScraperDetailsPane)
{
    m_proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Only the first column is searched, ignoring case.
    m_proxyModel->setFilterKeyColumn(0);
    m_filterEdit->setMaximumWidth(200);
    m_filterEdit->setClearButtonEnabled(true);
    // The text is matched literally, so characters such as * or ( have no special meaning in the
    // filter.
    connect(m_filterEdit, &QLineEdit::textChanged, m_proxyModel, &QSortFilterProxyModel::setFilterFixedString);

    m_tableVolumes->setSortingEnabled(true);
    // ScraperTableView turns header clicks off; sorting by a click on a column needs them back.
    m_tableVolumes->horizontalHeader()->setSectionsClickable(true);
    connect(m_tableVolumes, &QAbstractItemView::clicked, this, &SelectVolume::loadVolumeInfo);

    m_paginator->setItemWord(tr("volumes"));
    connect(m_paginator, &ScraperResultsPaginator::loadNextPage, this, &SelectVolume::loadNextPage);
    connect(m_paginator, &ScraperResultsPaginator::loadPreviousPage, this, &SelectVolume::loadPreviousPage);

    auto *top = new QHBoxLayout;
    top->addWidget(m_label);
    top->addStretch();
    top->addWidget(m_filterEdit);

    QGridLayout *grid = m_details->gridWith(m_tableVolumes, m_paginator);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(15);
    layout->addLayout(top);
    layout->addSpacing(5);
    layout->addLayout(grid, 1);

    watchTheme(this);
}

// The proxy is a child object and is destroyed after this body, so it lets go of the model before
// the model is deleted.
SelectVolume::~SelectVolume()
{
    m_proxyModel->setSourceModel(nullptr);
    delete m_model;
}

// The model must not be null or the one already in use, which is deleted here. Text in the filter
// box stays in force, so a new result can show fewer rows than it holds, or none.
void SelectVolume::load(VolumesModel *model, const VolumeSearchQuery &lastSearch, const QString &json)
{
    VolumesModel *previous = m_model;
    m_model = model;
    m_proxyModel->setSourceModel(m_model);
    m_tableVolumes->setModel(m_proxyModel);
    // Sorting comes before the selection below, so that row 0 is the first series by name and not
    // the first in the answer.
    m_tableVolumes->sortByColumn(0, Qt::AscendingOrder);
    m_tableVolumes->resizeColumnsToContents();
    delete previous;

    if (m_proxyModel->rowCount() > 0) {
        m_tableVolumes->selectRow(0);
        // The index is taken from the proxy, as loadVolumeInfo() expects; selecting the row emits
        // no clicked() to do this.
        loadVolumeInfo(m_proxyModel->index(0, 0));
    }
    // Replaces the width that resizeColumnsToContents() gave the first column.
    m_tableVolumes->setColumnWidth(0, 350);
    m_lastSearch = lastSearch;
    m_paginator->refresh(json);
}

void SelectVolume::clearFilter()
{
    m_filterEdit->clear();
}

// Takes an index of the proxy, not of the volumes model. If sorting puts source row 7 at the top,
// a click on table row 0 maps back to 7, and that row supplies the cover URL and the volume id.
void SelectVolume::loadVolumeInfo(const QModelIndex &mi)
{
    const QModelIndex index = m_proxyModel->mapToSource(mi);
    if (!m_model || !index.isValid()) {
        m_details->showNothingFound();
        return;
    }
    m_details->showLoading();

    // Cover and description use a client each, so neither request waits for the other.
    auto *coverClient = new ComicVineClient(m_connection);
    connect(coverClient, &ComicVineClient::seriesCover, this, &SelectVolume::setCover);
    // Covers end with no finished(): the answer itself releases the client.
    connect(coverClient, &ComicVineClient::seriesCover, coverClient, &QObject::deleteLater);
    connect(coverClient, &ComicVineClient::finished, coverClient, &QObject::deleteLater);
    coverClient->getSeriesCover(m_model->getCoverURL(index.row()));

    auto *detailClient = new ComicVineClient(m_connection);
    connect(detailClient, &ComicVineClient::seriesDetail, this, &SelectVolume::setDescription);
    connect(detailClient, &ComicVineClient::finished, detailClient, &QObject::deleteLater);
    connect(detailClient, &ComicVineClient::timeOut, detailClient, &QObject::deleteLater);
    connect(detailClient, &ComicVineClient::failed, this,
            [this] { m_details->showDescriptionUnavailable(tr("volume description unavailable")); });
    detailClient->getSeriesDetail(m_model->getVolumeId(index.row()));
}

ScraperCoverLabel *SelectVolume::coverLabel() const
{
    return m_details->coverLabel();
}

ScraperScrollLabel *SelectVolume::descriptionLabel() const
{
    return m_details->descriptionLabel();
}

void SelectVolume::setCover(const QByteArray &bytes)
{
    m_details->setCover(bytes);
}

void SelectVolume::setDescription(const QString &jsonDetail)
{
    const QString description = m_details->setDescription(jsonDetail, tr("volume description unavailable"));
    if (!description.isNull())
        m_selectedVolumeDescription = description;
}

// With no current row the id and publisher stay empty and the issue count stays 0, so callers can
// tell by the id that nothing was chosen.
SelectedVolumeInfo SelectVolume::getSelectedVolumeInfo()
{
    SelectedVolumeInfo volume;
    const QModelIndex index = m_proxyModel->mapToSource(m_tableVolumes->currentIndex());
    if (m_model && index.isValid()) {
        volume.id = m_model->getVolumeId(index.row());
        volume.numIssues = m_model->getNumIssues(index.row());
        volume.publisher = m_model->getPublisher(index.row());
    }
    volume.description = m_selectedVolumeDescription;
    return volume;
}

// Repeats the last search with only the page changed: from page 2 of 3 it asks for page 3 with the
// same name and match mode. On the last page nextPage() gives 0 and nothing is emitted.
void SelectVolume::loadNextPage()
{
    if (const int page = m_paginator->nextPage())
        emit loadPage({ m_lastSearch.volume, page, m_lastSearch.exactMatch });
}

void SelectVolume::loadPreviousPage()
{
    if (const int page = m_paginator->previousPage())
        emit loadPage({ m_lastSearch.volume, page, m_lastSearch.exactMatch });
}

void SelectVolume::restyle(const Theme &theme)
{
    m_label->setStyleSheet(theme.metadataScraperDialog.smallLabelQSS);
    coverLabel()->setStyleSheet(theme.metadataScraperDialog.filledLabelQSS);
}
