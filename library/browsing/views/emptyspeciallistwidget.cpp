/*
 * Maps the stored kind to one of three theme pictures, both when the kind is set and when the
 * theme changes.
 */
#include "emptyspeciallistwidget.h"

EmptySpecialListWidget::EmptySpecialListWidget()
{
    setUpDefaultLayout();
}

void EmptySpecialListWidget::setKind(int kind)
{
    m_kind = kind;
    showKindPicture();
}

void EmptySpecialListWidget::showKindPicture()
{
    const EmptyContainerTheme &pictures = theme.emptyContainer;
    switch (m_kind) {
    case Favorites: setPixmap(pictures.emptyFavoritesPixmap); break;
    case Reading: setPixmap(pictures.emptyCurrentReadingsPixmap); break;
    case Recent: setPixmap(pictures.currentlyReadingPixmap); break;
    // NoKind and unknown numbers end here and leave the picture as it was.
    default: break;
    }
}

void EmptySpecialListWidget::restyle(const Theme &theme)
{
    EmptyContainerInfo::restyle(theme);
    showKindPicture();
}
