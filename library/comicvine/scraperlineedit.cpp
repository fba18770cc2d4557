/*
 * Places a title label inside a line edit and uses the theme's style sheet to keep the typed text
 * clear of it.
 */
#include "scraperlineedit.h"

#include <QLabel>

ScraperLineEdit::ScraperLineEdit(const QString &title, QWidget *parent)
    : QLineEdit(parent)
    , m_titleLabel(new QLabel(title, this))
{
    setFixedHeight(22);
    watchTheme(this);
}

void ScraperLineEdit::resizeEvent(QResizeEvent *event)
{
    const QSize labelSize = m_titleLabel->sizeHint();
    m_titleLabel->move(6, (height() - labelSize.height()) / 2);
    QLineEdit::resizeEvent(event);
}

void ScraperLineEdit::restyle(const Theme &theme)
{
    m_titleLabel->setStyleSheet(theme.metadataScraperDialog.contentLabelQSS);
    QString style = theme.metadataScraperDialog.lineEditQSS;
    // The label starts at x = 6, so one 40 pixels wide ends at 46, the 40 + 6 put in for %1. A
    // style without the marker is used unchanged.
    if (style.contains(QLatin1String("%1")))
        style = style.arg(m_titleLabel->sizeHint().width() + 6);
    setStyleSheet(style);
}
