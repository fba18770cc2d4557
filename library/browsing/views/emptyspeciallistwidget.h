#ifndef EMPTYSPECIALLISTWIDGET_H
#define EMPTYSPECIALLISTWIDGET_H

#include "emptycontainerinfo.h"

// The page of an empty special list; the views manager sets its kind and sentence.
class EmptySpecialListWidget : public EmptyContainerInfo
{
    Q_OBJECT
public:
    enum Kind {
        NoKind = 0,
        Favorites = 1,
        Reading = 2,
        Recent = 3,
    };

    EmptySpecialListWidget();

    // Shows the picture of the kind; NoKind keeps the picture as it is.
    void setKind(int kind);
    int kind() const { return m_kind; }

protected:
    void restyle(const Theme &theme) override;

private:
    void showKindPicture();

    int m_kind = NoKind;
};

#endif
