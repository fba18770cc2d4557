/*
 * Fills the base page with the theme's folder picture and one of two sentences, the second for
 * comics that could not be read. A theme change replaces the picture and leaves the sentence.
 */
#include "emptyfolderwidget.h"

EmptyFolderWidget::EmptyFolderWidget()
{
    setUpDefaultLayout();
    setPixmap(theme.emptyContainer.emptyFolderPixmap);
    setText(tr("This folder doesn't contain comics yet"));
}

void EmptyFolderWidget::setUnreadable(bool unreadable)
{
    setText(unreadable ? tr("The comics of this folder could not be read from the library database. "
                            "It may be in use by another program, or damaged.")
                       : tr("This folder doesn't contain comics yet"));
}

void EmptyFolderWidget::restyle(const Theme &theme)
{
    EmptyContainerInfo::restyle(theme);
    setPixmap(theme.emptyContainer.emptyFolderPixmap);
}
