/*
 * Paints a label's text twice in paintEvent, first in the shadow colour and then in the text
 * colour. The setters only store colours, which the next paint picks up.
 */
#include "dropshadowlabel.h"

#include <QPainter>

DropShadowLabel::DropShadowLabel(QWidget *parent)
    : QLabel(parent)
{
}

void DropShadowLabel::setDropShadowColor(const QColor &color)
{
    m_dropShadowColor = color;
}

void DropShadowLabel::setColor(const QColor &color)
{
    m_textColor = color;
}

void DropShadowLabel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setFont(font());
    const int left = contentsMargins().left();
    painter.setPen(m_dropShadowColor);
    painter.drawText(rect().translated(left, 1), int(alignment()), text());
    // The text goes second so that it covers the shadow where they overlap.
    painter.setPen(m_textColor);
    painter.drawText(rect().translated(left, 0), int(alignment()), text());
}
