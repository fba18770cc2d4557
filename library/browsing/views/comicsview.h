#ifndef COMICSVIEW_H
#define COMICSVIEW_H

#include "comicdb.h"
#include "models/comicmodel.h"
#include "contentviewstate.h"

#include <QAbstractItemView>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

class QItemSelectionModel;
class QQuickWidget;
class QSettings;
class ZimbrelRichTextHelper;

// Base of the three interchangeable views of the current folder's, list's or search's
// comics. Registers the records the QML documents import, owns the QQuickWidget the QML
// views load their document into, publishes one comic to QML, and turns comic files
// dropped from outside into a copy request. The model is the window's and is not owned.
// GUI thread only.
class ComicsView : public QWidget
{
    Q_OBJECT
public:
    explicit ComicsView(QWidget *parent = nullptr);
    ~ComicsView() override;

    virtual void setToolBar(QWidget *toolBar) = 0;
    virtual void releaseToolBar() = 0;
    virtual void saveViewSettings();
    virtual void setModel(ComicModel *model);
    virtual void setCurrentIndex(const QModelIndex &index) = 0;
    virtual QModelIndex currentIndex() = 0;
    virtual QItemSelectionModel *selectionModel() = 0;
    virtual void scrollTo(const QModelIndex &index, QAbstractItemView::ScrollHint hint) = 0;
    virtual void toFullScreen() = 0;
    virtual void toNormal() = 0;
    virtual void updateConfig(QSettings *settings) = 0;
    virtual void setSearchMode(bool searching) = 0;
    virtual void selectIndex(int row) = 0;
    virtual void updateCurrentComicView() = 0;
    virtual void focusView(Qt::FocusReason reason) = 0;
    virtual void reloadContent();
    virtual ContentViewState captureViewState();
    virtual void restoreViewState(const ContentViewState &state);

    ComicModel *comicModel() const { return model; }
    QQuickWidget *quickWidget() const { return view; }
    // The comic published to QML as "comic" (null when none).
    ComicDB *publishedComic() const { return comic; }

signals:
    void selected(unsigned int row);
    void openComic(const ComicDB &comic, ComicModel::Mode mode);
    void comicRated(int rating, QModelIndex index);
    void customContextMenuViewRequested(QPoint point);
    void customContextMenuItemRequested(QPoint point);
    void copyComicsToCurrentFolder(QList<QPair<QString, QString>> files);
    void moveComicsToCurrentFolder(QList<QPair<QString, QString>> files);
    void customComicCoverRequested(qulonglong comicId, QString imagePath);
    void customFolderCoverRequested(qulonglong folderId, QString imagePath);

public slots:
    virtual void updateInfoForIndex(int row);
    virtual void setShowMarks(bool show) = 0;
    virtual void selectAll() = 0;

protected:
    void hideEvent(QHideEvent *event) override;

    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // True when one of the urls is a local comic file or folder (copy drops only).
    static bool urlsHoldComics(const QList<QUrl> &urls);

    // The published comic has left the model (deleted, taken off the list shown): what the view
    // shows next is published instead. The base publishes the current comic.
    virtual void publishedComicLeft();

    QPointer<ComicModel> model;
    QQuickWidget *view;
    ComicDB *comic = nullptr;
    ZimbrelRichTextHelper *richTextHelper;

private:
    // After rows came, went or moved: the published row follows the published comic.
    void followPublishedComic();

    QList<QMetaObject::Connection> m_modelConnections;
    bool m_publishedComicLeftPending = false;
};

#endif
