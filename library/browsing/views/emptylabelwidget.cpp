/*
 * Looks up the picture for a label colour in the theme and remembers the colour, so that restyle()
 * can look it up again in the new theme.
 */
#include "emptylabelwidget.h"

EmptyLabelWidget::EmptyLabelWidget()
{
    setUpDefaultLayout();
    setText(tr("This label doesn't contain comics yet"));
}

void EmptyLabelWidget::setColor(Zimbrel::LabelColors color)
{
    m_color = color;
    const auto it = theme.emptyContainer.emptyLabelPixmaps.constFind(int(color));
    if (it != theme.emptyContainer.emptyLabelPixmaps.constEnd())
        setPixmap(*it);
}

void EmptyLabelWidget::restyle(const Theme &theme)
{
    EmptyContainerInfo::restyle(theme);
    setColor(m_color);
}
