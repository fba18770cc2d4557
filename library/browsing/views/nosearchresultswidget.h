#ifndef NOSEARCHRESULTSWIDGET_H
#define NOSEARCHRESULTSWIDGET_H

#include "emptycontainerinfo.h"

// The page of a search that found nothing.
class NoSearchResultsWidget : public EmptyContainerInfo
{
    Q_OBJECT
public:
    NoSearchResultsWidget();

protected:
    void restyle(const Theme &theme) override;
};

#endif
