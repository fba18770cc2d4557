/*
 * Turns a search answer into a result count, a page label and two arrows. refresh() is the one
 * place where the page numbers change: it stores them, and the arrows are then enabled from what
 * nextPage() and previousPage() work out. A click loads nothing here; it is passed on as a signal,
 * and the page that owns the paginator asks for the target page and requests it.
 */
#include "scraperresultspaginator.h"

#include "responseparser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

ScraperResultsPaginator::ScraperResultsPaginator(QWidget *parent)
    : QWidget(parent)
    , m_customLabel(tr("items"))
    , m_nextPage(new QToolButton)
    , m_previousPage(new QToolButton)
    , m_numElements(new QLabel(tr("Number of volumes found : %1")))
    , m_pageLabel(new QLabel(tr("page %1 of %2")))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(15);
    layout->addWidget(m_numElements);
    layout->addStretch();
    layout->addWidget(m_pageLabel);
    layout->addWidget(m_previousPage);
    layout->addWidget(m_nextPage);

    // Signal to signal: the click is forwarded and the current page stays as it is until refresh()
    // reads a new answer.
    connect(m_nextPage, &QToolButton::clicked, this, &ScraperResultsPaginator::loadNextPage);
    connect(m_previousPage, &QToolButton::clicked, this, &ScraperResultsPaginator::loadPreviousPage);

    watchTheme(this);
}

void ScraperResultsPaginator::refresh(const QString &json)
{
    ResponseParser parser;
    parser.loadJSONResponse(json);
    // An answer that cannot be read has no pages to go to.
    m_currentPage = parser.hasError() ? 1 : qMax(1, parser.currentPage());
    m_pageCount = parser.hasError() ? 1 : qMax(1, parser.pageCount());

    m_numElements->setText(tr("Number of %1 found : %2").arg(m_customLabel).arg(parser.resultCount()));
    m_pageLabel->setText(tr("page %1 of %2").arg(parser.currentPage()).arg(parser.pageCount()));

    // Both calls read the page numbers stored above, so those have to be set first.
    m_previousPage->setDisabled(previousPage() == 0);
    m_nextPage->setDisabled(nextPage() == 0);

    const bool onePage = parser.pageCount() == 1;
    m_pageLabel->setHidden(onePage);
    m_previousPage->setHidden(onePage);
    m_nextPage->setHidden(onePage);
}

// On page 2 of 3 this gives 3; on page 3 the sum is 4, past the count, so it gives 0. The sum is
// made in 64 bits because adding 1 to the largest int would overflow.
int ScraperResultsPaginator::nextPage() const
{
    const qint64 next = qint64(m_currentPage) + 1;
    return next <= m_pageCount ? int(next) : 0;
}

int ScraperResultsPaginator::previousPage() const
{
    return m_currentPage > 1 ? m_currentPage - 1 : 0;
}

void ScraperResultsPaginator::restyle(const Theme &theme)
{
    const MetadataScraperDialogTheme &section = theme.metadataScraperDialog;
    m_numElements->setStyleSheet(section.smallLabelQSS);
    m_pageLabel->setStyleSheet(section.smallLabelQSS);
    m_nextPage->setStyleSheet(section.toolButtonQSS);
    m_previousPage->setStyleSheet(section.toolButtonQSS);
    m_nextPage->setIcon(section.nextPageIcon);
    m_nextPage->setIconSize(section.nextPageIconSize);
    m_previousPage->setIcon(section.previousPageIcon);
    m_previousPage->setIconSize(section.previousPageIconSize);
}
