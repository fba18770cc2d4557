/*
 * Shows a heading as two stacked labels styled from the theme. The labels themselves hold the
 * texts: the setters write to them and the getters read them back, with no copy kept elsewhere.
 */
#include "titleheader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TitleHeader::TitleHeader(QWidget *parent)
    : QWidget(parent)
    , m_mainTitleLabel(new QLabel(tr("SEARCH")))
    , m_subTitleLabel(new QLabel())
{
    // The subtitle is a comic's title: text, never markup.
    m_mainTitleLabel->setTextFormat(Qt::PlainText);
    m_subTitleLabel->setTextFormat(Qt::PlainText);

    auto *titleLayout = new QVBoxLayout;
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    titleLayout->addWidget(m_mainTitleLabel);
    titleLayout->addWidget(m_subTitleLabel);

    // Installing this layout on the widget gives the two labels their parent, so Qt deletes them
    // with the header.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(titleLayout);

    watchTheme(this);
}

QString TitleHeader::title() const
{
    return m_mainTitleLabel->text();
}

QString TitleHeader::subTitle() const
{
    return m_subTitleLabel->text();
}

void TitleHeader::setTitle(const QString &title)
{
    m_mainTitleLabel->setText(title);
}

void TitleHeader::setSubTitle(const QString &title)
{
    m_subTitleLabel->setText(title);
}

void TitleHeader::showButtons(bool)
{
}

// The title takes the theme's large label style and the subtitle the small one.
void TitleHeader::restyle(const Theme &theme)
{
    m_mainTitleLabel->setStyleSheet(theme.metadataScraperDialog.largeLabelQSS);
    m_subTitleLabel->setStyleSheet(theme.metadataScraperDialog.smallLabelQSS);
}
