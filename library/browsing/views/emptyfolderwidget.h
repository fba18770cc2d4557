#ifndef EMPTYFOLDERWIDGET_H
#define EMPTYFOLDERWIDGET_H

#include "emptycontainerinfo.h"

// The page of a folder without comics.
class EmptyFolderWidget : public EmptyContainerInfo
{
    Q_OBJECT
public:
    EmptyFolderWidget();
    // Says that the folder's comics could not be read, instead of that it has none.
    void setUnreadable(bool unreadable);

protected:
    void restyle(const Theme &theme) override;
};

#endif
