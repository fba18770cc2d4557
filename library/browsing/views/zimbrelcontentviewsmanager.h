#ifndef ZIMBRELCONTENTVIEWSMANAGER_H
#define ZIMBRELCONTENTVIEWSMANAGER_H

#include "contentviewstate.h"
#include "themable.h"
#include "zimbrelglobal.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class ClassicComicsView;
class ComicsView;
class ComicsViewTransition;
class ContentViewsHost;
class EmptyFolderWidget;
class EmptyLabelWidget;
class EmptyReadingListWidget;
class EmptySpecialListWidget;
class GridComicsView;
class InfoComicsView;
class NoSearchResultsWidget;
class QSettings;
class QStackedWidget;
class QTimer;
class QWidget;

// The content area right of the side bar: a stack with the current comics view, the grid
// (always there, also for folders without comics), a blank page for switches and the empty
// pages. Makes the classic and information views when first needed, switches views in the
// cycle classic, grid, information on the user's toggle, remembers the kind in
// COMICS_VIEW_STATUS, hands the shared comics tool bar to the current view and keeps that
// view connected to the coordinators, the context menus and the window's actions. Its parent
// is the library window; it owns the stack's pages once the window's layout holds the stack.
// GUI thread only.
class ZimbrelContentViewsManager : public QObject, protected Themable
{
    Q_OBJECT
public:
    ZimbrelContentViewsManager(QSettings *settings, ContentViewsHost *host, QObject *parent = nullptr);

    // Coordinators and menus are reached through their slots by name, so that they can live
    // in the folders above this one.
    void setComicManagementCoordinator(QObject *coordinator);
    void setFolderManagementCoordinator(QObject *coordinator);
    void setLibraryWindowMenus(QObject *menus);

    ComicsView *currentComicsView() const { return comicsView; }
    int comicsViewKind() const { return comicsViewStatus; }
    QStackedWidget *stack() const { return comicsViewStack; }
    GridComicsView *grid() const { return gridComicsView; }
    ClassicComicsView *classic() const { return classicComicsView; }
    InfoComicsView *info() const { return infoComicsView; }
    ComicsView *toolBarHolder() const { return toolBarOwner; }
    ComicsViewTransition *transitionPage() const { return comicsViewTransition; }
    EmptyLabelWidget *emptyLabelPage() const { return emptyLabelWidget; }
    EmptySpecialListWidget *emptySpecialListPage() const { return emptySpecialListWidget; }
    EmptyReadingListWidget *emptyReadingListPage() const { return emptyReadingListWidget; }
    EmptyFolderWidget *emptyFolderPage() const { return emptyFolderWidget; }
    NoSearchResultsWidget *noSearchResultsPage() const { return noSearchResultsWidget; }

public slots:
    void toggleComicsView();
    void focusComicsViewViaShortcut();
    void showComicsView();
    void showFoldersOnlyGrid();
    void showEmptyLabel(Zimbrel::LabelColors color);
    // 0 Reading, 1 Favorites, 2 Recent.
    void showEmptySpecialList(int type);
    void showEmptyReadingList();
    // `unreadable`: the folder's comics could not be read, which is not the same as none.
    void showEmptyFolder(bool unreadable = false);
    void showNoSearchResults();
    void updateCurrentComicView();
    // Draws the hidden grid once with the window's comics, so that its first show is quick;
    // run in a quiet moment after the stack shows or the comics change, until it has drawn.
    void prepareGridView();

protected slots:
    void showComicsViewTransition();
    void disconnectComicsViewConnections(ComicsView *view);
    void connectComicsViewConnections(ComicsView *view);
    void switchToNextComicsView(const ContentViewState &state);
    void switchToComicsView(ComicsView *from, ComicsView *to, const ContentViewState &state);
    void setToolBarOwner(ComicsView *view);
    void setViewSelectorEnabled(bool enabled);
    void updateViewSelectorIcon(const Theme &theme);
    void ensureInStack(ComicsView *view);
    void showStackWidget(QWidget *widget, bool viewSelectorEnabled);
    void updateComicActionsForCurrentView();

protected:
    void restyle(const Theme &theme) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ComicsView *comicsView = nullptr;
    ComicsViewTransition *comicsViewTransition = nullptr;
    QStackedWidget *comicsViewStack;
    ContentViewsHost *libraryWindow;
    QSettings *settings;
    int comicsViewStatus = 1;
    ClassicComicsView *classicComicsView = nullptr;
    GridComicsView *gridComicsView = nullptr;
    InfoComicsView *infoComicsView = nullptr;
    ComicsView *toolBarOwner = nullptr;
    QPointer<QObject> comicManagementCoordinator;
    QPointer<QObject> folderManagementCoordinator;
    QPointer<QObject> libraryWindowMenus;
    EmptyLabelWidget *emptyLabelWidget;
    EmptySpecialListWidget *emptySpecialListWidget;
    EmptyReadingListWidget *emptyReadingListWidget;
    EmptyFolderWidget *emptyFolderWidget;
    NoSearchResultsWidget *noSearchResultsWidget;
    QTimer *gridPreparationTimer;
    QMetaObject::Connection gridPreparationConnection;
};

#endif
