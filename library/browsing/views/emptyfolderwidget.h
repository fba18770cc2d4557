#ifndef EMPTYFOLDERWIDGET_H
#define EMPTYFOLDERWIDGET_H

#include "emptycontainerinfo.h"

// The page of a folder without comics.
class EmptyFolderWidget : public EmptyContainerInfo
{
    Q_OBJECT
public:
    EmptyFolderWidget();

protected:
    void restyle(const Theme &theme) override;
};

#endif
