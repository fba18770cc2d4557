#ifndef CLASSICCOMICSVIEW_H
#define CLASSICCOMICSVIEW_H

#include "comicsview.h"
#include "themable.h"

#include <QByteArray>
#include <QMutex>
#include <QPointer>

class ComicFlowWidget;
class QAction;
class QLabel;
class QSettings;
class QSplitter;
class QStackedWidget;
class ZimbrelTableView;

// The comics table under a 3D cover flow, in a vertical splitter: selecting a row turns the
// flow to its cover and turning the flow selects the row. Remembers the table's columns and
// the flow's height in the settings; search results shrink the flow to a strip. The model is
// the window's; everything else is owned. GUI thread only.
class ClassicComicsView : public ComicsView, protected Themable
{
    Q_OBJECT
public:
    explicit ClassicComicsView(QWidget *parent = nullptr);

    void setToolBar(QWidget *toolBar) override;
    void releaseToolBar() override;
    void saveViewSettings() override;
    void setModel(ComicModel *model) override;
    QModelIndex currentIndex() override;
    QItemSelectionModel *selectionModel() override;
    void scrollTo(const QModelIndex &index, QAbstractItemView::ScrollHint hint) override;
    void toFullScreen() override;
    void toNormal() override;
    void updateConfig(QSettings *settings) override;
    void setSearchMode(bool searching) override;
    void selectIndex(int row) override;
    void updateCurrentComicView() override;
    void focusView(Qt::FocusReason reason) override;
    ContentViewState captureViewState() override;
    void restoreViewState(const ContentViewState &state) override;

    ZimbrelTableView *table() const { return tableView; }
    ComicFlowWidget *comicFlowWidget() const { return comicFlow; }
    QSplitter *splitter() const { return sVertical; }
    QStackedWidget *flowStackWidget() const { return flowStack; }
    QAction *hideFlowAction() const { return hideFlowViewAction; }
    bool isSearching() const { return searching; }

public slots:
    void setCurrentIndex(const QModelIndex &index) override;
    void centerComicFlow(const QModelIndex &index);
    void updateTableView(int row);
    void saveTableHeadersStatus();
    void saveSplitterStatus();
    // Gives the flow the covers and marks of every row, as a new model does.
    void reloadFlow();
    void applyModelChanges(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void removeItemsFromFlow(const QModelIndex &parent, int from, int to);
    void addItemsToFlow(const QModelIndex &parent, int from, int to);
    void setShowMarks(bool show) override;
    void selectAll() override;
    void selectedComicForOpening(const QModelIndex &index);

protected slots:
    void hideComicFlow(bool hide);
    void requestedViewContextMenu(const QPoint &point);
    void requestedItemContextMenu(const QPoint &point);
    void requestedHeaderContextMenu(const QPoint &point);

protected:
    void closeEvent(QCloseEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    QString coverFileOfRow(int row) const;
    void storeIfChanged(const QString &key, const QByteArray &state);

    ZimbrelTableView *tableView;
    QPointer<QWidget> toolBar;
    QWidget *tableContainer;
    QSplitter *sVertical;
    ComicFlowWidget *comicFlow;
    QSettings *settings;
    QAction *hideFlowViewAction;
    QAction *toolBarSeparatorAction = nullptr;
    QStackedWidget *flowStack;
    QByteArray previousSplitterStatus;
    QWidget *searchingIcon;
    QLabel *searchingLabel;
    bool searching = false;
    QMutex settingsMutex;
};

#endif
