#ifndef EMPTYLABELWIDGET_H
#define EMPTYLABELWIDGET_H

#include "emptycontainerinfo.h"
#include "zimbrelglobal.h"

// The page of a label without comics, with the picture in the label's colour.
class EmptyLabelWidget : public EmptyContainerInfo
{
    Q_OBJECT
public:
    EmptyLabelWidget();

    // Shows the picture of that colour when the theme has one; else the previous one stays.
    void setColor(Zimbrel::LabelColors color);
    Zimbrel::LabelColors color() const { return m_color; }

protected:
    void restyle(const Theme &theme) override;

private:
    Zimbrel::LabelColors m_color = Zimbrel::Red;
};

#endif
