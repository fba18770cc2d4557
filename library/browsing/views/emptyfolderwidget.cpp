#include "emptyfolderwidget.h"

EmptyFolderWidget::EmptyFolderWidget()
{
    setUpDefaultLayout();
    setPixmap(theme.emptyContainer.emptyFolderPixmap);
    setText(tr("This folder doesn't contain comics yet"));
}

void EmptyFolderWidget::restyle(const Theme &theme)
{
    EmptyContainerInfo::restyle(theme);
    setPixmap(theme.emptyContainer.emptyFolderPixmap);
}
