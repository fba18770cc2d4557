/*
 * Paints its whole area in one theme colour; a theme change puts that colour in the style sheet
 * too and asks for a repaint.
 */
#include "comicsviewtransition.h"

#include <QPainter>

ComicsViewTransition::ComicsViewTransition(QWidget *parent)
    : QWidget(parent)
{
    watchTheme(this);
}

void ComicsViewTransition::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme.gridAndInfoView.backgroundColor);
}

void ComicsViewTransition::restyle(const Theme &theme)
{
    setStyleSheet(QStringLiteral("QWidget {background:%1}").arg(theme.gridAndInfoView.backgroundColor.name()));
    update();
}
