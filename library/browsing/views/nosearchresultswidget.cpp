/*
 * Fills a page with the theme's picture and a translated line of text, and swaps the picture when
 * a theme is applied.
 */
#include "nosearchresultswidget.h"

#include <QLayout>

NoSearchResultsWidget::NoSearchResultsWidget()
{
    setUpDefaultLayout();
    setPixmap(theme.emptyContainer.noResultsPixmap);
    setText(tr("No results"));
    layout()->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void NoSearchResultsWidget::restyle(const Theme &theme)
{
    EmptyContainerInfo::restyle(theme);
    setPixmap(theme.emptyContainer.noResultsPixmap);
}
