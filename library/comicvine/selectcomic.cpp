/*
 * Lists the issues of a series and shows the cover and description of the current choice. load()
 * installs a model, selects its first row and runs loadComicInfo(), the same path a click takes;
 * that starts two separate requests whose answers reach the details pane through setCover() and
 * setDescription(). The paginator's arrows become loadPage() signals that carry the stored volume
 * id, and the next load() brings the new page in.
 */
#include "selectcomic.h"

#include "comicvineclient.h"
#include "scrapercoverlabel.h"
#include "scraperdetailspane.h"
#include "scraperresultspaginator.h"
#include "scraperscrolllabel.h"
#include "scrapertableview.h"
#include "volumecomicsmodel.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

SelectComic::SelectComic(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(tr("Please, select the right comic info.")))
    , m_tableComics(new ScraperTableView)
    , m_paginator(new ScraperResultsPaginator)
    , m_details(new ScraperDetailsPane)
{
    connect(m_tableComics, &QAbstractItemView::clicked, this, &SelectComic::loadComicInfo);
    m_paginator->setItemWord(tr("comics"));
    connect(m_paginator, &ScraperResultsPaginator::loadNextPage, this, &SelectComic::loadNextPage);
    connect(m_paginator, &ScraperResultsPaginator::loadPreviousPage, this, &SelectComic::loadPreviousPage);

    QGridLayout *grid = m_details->gridWith(m_tableComics, m_paginator);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(15);
    layout->addWidget(m_label);
    layout->addSpacing(5);
    layout->addLayout(grid, 1);

    watchTheme(this);
}

// The table is a child widget and outlives this body, so it is detached from the model before the
// model is deleted.
SelectComic::~SelectComic()
{
    m_tableComics->setModel(nullptr);
    delete m_model;
}

// The model must not be null, and must not be the one already shown, since that one is deleted
// here.
void SelectComic::load(VolumeComicsModel *model, const QString &volumeId, const QString &json)
{
    VolumeComicsModel *previous = m_model;
    m_model = model;
    m_tableComics->setModel(m_model);
    // Deleted only after the table has switched to the new model, so the view never points at a
    // freed one.
    delete previous;

    if (m_model->rowCount() > 0) {
        m_tableComics->selectRow(0);
        // selectRow() does not emit clicked(), so the first row's details have to be requested
        // explicitly.
        loadComicInfo(m_model->index(0, 0));
    }
    m_tableComics->resizeColumnToContents(0);
    m_volumeId = volumeId;
    m_paginator->refresh(json);
}

void SelectComic::loadComicInfo(const QModelIndex &mi)
{
    if (!m_model || !mi.isValid()) {
        m_details->showNothingFound();
        return;
    }
    const QString coverURL = m_model->getCoverURL(mi.row());
    const QString id = m_model->getComicId(mi.row());

    m_details->showLoading();

    // Each request gets its own client, which deletes itself once its answer is in. Cover and
    // description can therefore arrive in either order.
    auto *coverClient = new ComicVineClient(m_connection);
    connect(coverClient, &ComicVineClient::comicCover, this, &SelectComic::setCover);
    connect(coverClient, &ComicVineClient::comicCover, coverClient, &QObject::deleteLater);
    // Requested after the connections are made, so that even an answer emitted at once would be
    // received.
    coverClient->getComicCover(coverURL);

    auto *detailClient = new ComicVineClient(m_connection);
    connect(detailClient, &ComicVineClient::comicDetail, this, &SelectComic::setDescription);
    connect(detailClient, &ComicVineClient::finished, detailClient, &QObject::deleteLater);
    connect(detailClient, &ComicVineClient::timeOut, detailClient, &QObject::deleteLater);
    connect(detailClient, &ComicVineClient::failed, this,
            [this] { m_details->showDescriptionUnavailable(tr("comic description unavailable")); });
    detailClient->getComicDetailAsync(id);
}

ScraperCoverLabel *SelectComic::coverLabel() const
{
    return m_details->coverLabel();
}

ScraperScrollLabel *SelectComic::descriptionLabel() const
{
    return m_details->descriptionLabel();
}

void SelectComic::setCover(const QByteArray &bytes)
{
    m_details->setCover(bytes);
}

void SelectComic::setDescription(const QString &jsonDetail)
{
    m_details->setDescription(jsonDetail, tr("comic description unavailable"));
}

// Follows the table's current row and returns a null string when there is no model or no current
// row.
QString SelectComic::getSelectedComicId()
{
    const QModelIndex current = m_tableComics->currentIndex();
    if (!m_model || !current.isValid())
        return {};
    return m_model->getComicId(current.row());
}

// A page of 0 means there is none in that direction, and then no signal is sent.
void SelectComic::loadNextPage()
{
    if (const int page = m_paginator->nextPage())
        emit loadPage(m_volumeId, page);
}

void SelectComic::loadPreviousPage()
{
    if (const int page = m_paginator->previousPage())
        emit loadPage(m_volumeId, page);
}

void SelectComic::restyle(const Theme &theme)
{
    m_label->setStyleSheet(theme.metadataScraperDialog.smallLabelQSS);
    coverLabel()->setStyleSheet(theme.metadataScraperDialog.filledLabelQSS);
}
