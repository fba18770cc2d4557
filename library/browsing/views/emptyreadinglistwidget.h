#ifndef EMPTYREADINGLISTWIDGET_H
#define EMPTYREADINGLISTWIDGET_H

#include "emptycontainerinfo.h"

// The page of a reading list without comics; the views manager gives it its sentence.
class EmptyReadingListWidget : public EmptyContainerInfo
{
    Q_OBJECT
public:
    EmptyReadingListWidget();

protected:
    void restyle(const Theme &theme) override;
};

#endif
