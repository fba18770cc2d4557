/*
 * Shows the theme's reading list picture and sets it again when the theme changes.
 */
#include "emptyreadinglistwidget.h"

EmptyReadingListWidget::EmptyReadingListWidget()
{
    setUpDefaultLayout();
    setPixmap(theme.emptyContainer.emptyReadingListPixmap);
}

void EmptyReadingListWidget::restyle(const Theme &theme)
{
    EmptyContainerInfo::restyle(theme);
    setPixmap(theme.emptyContainer.emptyReadingListPixmap);
}
