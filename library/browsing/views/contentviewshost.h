#ifndef CONTENTVIEWSHOST_H
#define CONTENTVIEWSHOST_H

#include <QString>

class ComicModel;
class QAction;
class QObject;
class QSettings;
class QWidget;

// What the content views manager needs of the library window, which lives above the views
// and implements this. Actions are looked up by their identifier.
class ContentViewsHost
{
public:
    virtual ~ContentViewsHost() = default;

    virtual ComicModel *comicModel() const = 0;
    virtual QAction *windowAction(const QString &identifier) const = 0;
    virtual QWidget *comicsToolBar() const = 0;
    virtual QWidget *sideBar() const = 0;
    virtual QString searchText() const = 0;
    // The options dialog; its optionsChanged() signal reaches the grid.
    virtual QObject *optionsDialog() const = 0;
    virtual void setComicActionsDisabled(bool disabled) = 0;
    virtual void setSelectionActionsEnabled(bool enabled) = 0;
};

#endif
