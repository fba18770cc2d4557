/*
 * Shows rich text in a scroll area and routes clicks on its links through one opener. setText() is
 * for descriptions and setAltText() for short centred messages; both write to the same inner
 * label, so each replaces what the other showed. A clicked link is resolved against the service's
 * web site before anything is opened.
 */
#include "scraperscrolllabel.h"

#include "comicvineconnection.h"
#include "servicehtml.h"

#include <QDesktopServices>
#include <QLabel>

namespace {

// One opener is shared by every label in the program. As a function-local static it is created on
// first use and starts out empty.
ScraperScrollLabel::LinkOpener &linkOpener()
{
    static ScraperScrollLabel::LinkOpener opener;
    return opener;
}

} // namespace

ScraperScrollLabel::ScraperScrollLabel(QWidget *parent)
    : QScrollArea(parent)
    , m_textLabel(new QLabel(this))
{
    m_textLabel->setWordWrap(true);
    m_textLabel->setTextFormat(Qt::RichText);
    // With this off, QLabel emits linkActivated instead of opening the link itself, so clicks
    // reach openLink().
    m_textLabel->setOpenExternalLinks(false);
    m_textLabel->setMinimumSize(168, 12);
    setWidget(m_textLabel);
    setWidgetResizable(true);
    // Text wraps to the width of the area, so only vertical scrolling is offered.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_textLabel, &QLabel::linkActivated, this, &ScraperScrollLabel::openLink);
    watchTheme(this);
}

QString ScraperScrollLabel::text() const
{
    return m_textLabel->text();
}

Qt::Alignment ScraperScrollLabel::textAlignment() const
{
    return m_textLabel->alignment();
}

void ScraperScrollLabel::setLinkOpener(LinkOpener opener)
{
    linkOpener() = std::move(opener);
}

void ScraperScrollLabel::setText(const QString &text)
{
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textLabel->setText(text);
    m_textLabel->adjustSize();
}

void ScraperScrollLabel::setAltText(const QString &text)
{
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setText(text);
    m_textLabel->adjustSize();
}

// A link that does not resolve to a valid URL is dropped silently, before either opener sees it.
void ScraperScrollLabel::openLink(const QString &link)
{
    const QUrl target = ServiceHtml::resolvedLink(link, comicVineWebSiteUrl);
    if (!target.isValid())
        return;
    if (linkOpener())
        linkOpener()(target);
    else
        QDesktopServices::openUrl(target);
}

void ScraperScrollLabel::restyle(const Theme &theme)
{
    m_textLabel->setStyleSheet(theme.metadataScraperDialog.linkLabelQSS);
    setStyleSheet(theme.metadataScraperDialog.scrollAreaQSS);
}
