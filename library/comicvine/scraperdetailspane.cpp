/*
 * Shows one result's cover above its description and moves both through loading, nothing-found and
 * loaded states. SelectComic and SelectVolume call showLoading() when they request a row, then
 * hand over the cover and the JSON detail separately, as each answer arrives. The pane also lays
 * itself out beside a page's table and paginator.
 */
#include "scraperdetailspane.h"

#include "scrapercoverlabel.h"
#include "scraperscrolllabel.h"
#include "servicehtml.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace {

// The text goes into the markup unescaped, so it has to be valid rich text itself.
QString greyed(const QString &text)
{
    return QStringLiteral("<font color='#AAAAAA'>%1</font>").arg(text);
}

} // namespace

ScraperDetailsPane::ScraperDetailsPane(QWidget *parent)
    : QWidget(parent)
    , m_cover(new ScraperCoverLabel)
    , m_description(new ScraperScrollLabel)
{
    setMaximumWidth(ScraperCoverLabel::coverWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_cover);
    layout->addWidget(m_description, 1);
}

void ScraperDetailsPane::showLoading()
{
    m_cover->showLoading();
    m_description->setAltText(greyed(tr("loading description")));
}

void ScraperDetailsPane::showNothingFound()
{
    m_cover->clearCover();
    m_description->setAltText(greyed(tr("Nothing found, clear the filter if any.")));
}

void ScraperDetailsPane::showDescriptionUnavailable(const QString &text)
{
    m_description->setText(text);
}

void ScraperDetailsPane::setCover(const QByteArray &bytes)
{
    m_cover->setCover(bytes);
}

// The label gets the styled form, while the caller gets the description as it was extracted, which
// SelectVolume keeps for its selection.
QString ScraperDetailsPane::setDescription(const QString &jsonDetail, const QString &unavailable)
{
    QString description;
    if (!ServiceHtml::detailDescription(jsonDetail, &description))
        return {};
    if (description.isEmpty()) {
        m_description->setText(unavailable);
        return {};
    }
    m_description->setText(ServiceHtml::styledDescription(description));
    return description;
}

// The grid comes back without a parent. The caller has to add it to its own layout, which then
// gives the pane, table and paginator their parent widget.
QGridLayout *ScraperDetailsPane::gridWith(QWidget *table, QWidget *paginator)
{
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(table);
    right->addWidget(paginator);

    auto *grid = new QGridLayout;
    grid->addWidget(this, 0, 0);
    grid->addLayout(right, 0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    return grid;
}
