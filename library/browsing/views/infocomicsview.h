#ifndef INFOCOMICSVIEW_H
#define INFOCOMICSVIEW_H

#include "comicsview.h"
#include "themable.h"

#include <QPointer>

#include <QQuickItem>
class ZimbrelComicInfoHelper;
class ZimbrelComicsSelectionHelper;

// The information view: a strip of covers above everything the library knows about the
// comic under the strip's cursor, in a QML document. Turns the document's calls into the
// program's signals and model edits. Owns its helpers; the model is the window's. GUI
// thread only.
class InfoComicsView : public ComicsView, protected Themable
{
    Q_OBJECT
public:
    explicit InfoComicsView(QWidget *parent = nullptr);
    ~InfoComicsView() override;

    void setToolBar(QWidget *toolBar) override;
    void releaseToolBar() override;
    void saveViewSettings() override;
    void setModel(ComicModel *model) override;
    void setCurrentIndex(const QModelIndex &index) override;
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

    ZimbrelComicsSelectionHelper *selectionHelper() const { return m_selectionHelper; }
    QQuickItem *flowItem() const { return m_flow; }
    QQuickItem *listItem() const { return m_list; }

public slots:
    void setShowMarks(bool show) override;
    void selectAll() override;

protected slots:
    void setCurrentIndex(int row);
    bool canDropUrls(const QList<QUrl> &urls, Qt::DropAction action);
    bool canDropImage(const QList<QUrl> &urls);
    void droppedFiles(const QList<QUrl> &urls, Qt::DropAction action);
    void droppedImage(const QList<QUrl> &urls);
    void requestedContextMenu(QPoint point);
    void selectedItem(int row);

protected:
    void restyle(const Theme &theme) override;
    // The strip's current cover (the one that took the row, or the last) becomes current and is
    // published; the panel never goes on showing a comic the list no longer holds.
    void publishedComicLeft() override;

private:
    QPointer<QWidget> m_toolBar;
    QPointer<QQuickItem> m_flow;
    QPointer<QQuickItem> m_list;
    ZimbrelComicsSelectionHelper *m_selectionHelper;
    ZimbrelComicInfoHelper *m_comicInfoHelper;
    ComicModel *m_emptyModel;
};

#endif
