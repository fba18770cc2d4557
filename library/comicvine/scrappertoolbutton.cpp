/*
 * Draws a small fixed-size button with an optional accent bar in the theme's colour on its left or
 * right edge.
 */
#include "scrappertoolbutton.h"

#include <QPainter>

ScrapperToolButton::ScrapperToolButton(Appearance appearance, QWidget *parent)
    : QPushButton(parent)
    , m_appearance(appearance)
{
    setFixedSize(18, 17);
    watchTheme(this);
}

// The inner block ends the painter before the base class paints, because only one painter may be
// active on a widget at a time. The bar is drawn first, so the button's own painting lands on top
// of it.
void ScrapperToolButton::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        if (m_appearance == AccentRight)
            painter.fillRect(16, 0, 2, 18, m_accentColor);
        else if (m_appearance == AccentLeft)
            painter.fillRect(0, 0, 2, 18, m_accentColor);
    }
    QPushButton::paintEvent(event);
}

void ScrapperToolButton::restyle(const Theme &theme)
{
    setStyleSheet(theme.metadataScraperDialog.flatButtonQSS);
    m_accentColor = theme.metadataScraperDialog.buttonBackgroundColor;
    // The bar's colour is not part of the style sheet, so a repaint is requested for it.
    update();
}
