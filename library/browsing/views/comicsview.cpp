#include "comicsview.h"

#include "comicfilesmanager.h"
#include "largeblocks.h"
#include "qslog.h"
#include "zimbrelconstants.h"
#include "zimbrelrichtexthelper.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QtQml>

// At file scope: the resource's initialiser is declared where the macro stands.
static void initQmlDocuments()
{
    Q_INIT_RESOURCE(qmldocuments);
}

ComicsView::ComicsView(QWidget *parent)
    : QWidget(parent)
    , view(nullptr)
{
    initQmlDocuments();
    qmlRegisterType<ComicModel>("com.zimbrel.ComicModel", 1, 0, "ComicModel");
    qmlRegisterType<ComicDB>("com.zimbrel.ComicDB", 1, 0, "ComicDB");
    qmlRegisterType<ComicInfo>("com.zimbrel.ComicInfo", 1, 0, "ComicInfo");

    view = new QQuickWidget(this);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    connect(view, &QQuickWidget::statusChanged, this, [this](QQuickWidget::Status status) {
        if (status == QQuickWidget::Error && QsLogging::Logger::instance().loggingLevel() <= QsLogging::ErrorLevel) {
            QString errors;
            QDebug(&errors) << view->errors();
            QLOG_ERROR() << errors;
        }
    });

    richTextHelper = new ZimbrelRichTextHelper(this);
    comic = new ComicDB;
    QQmlContext *context = view->rootContext();
    context->setContextProperty(QStringLiteral("richTextHelper"), richTextHelper);
    context->setContextProperty(QStringLiteral("comic"), comic);
    context->setContextProperty(QStringLiteral("comicInfo"), &comic->info);
    context->setContextProperty(QStringLiteral("comic_info_index"), QVariant::fromValue<QObject *>(nullptr));

    setAcceptDrops(true);
}

// A hidden view gives back what its scene holds: cover textures, the layers of its blur and
// shadow effects and its frame buffer. The quick widget builds the scene again and draws it at
// once when the view shows. Asked for at each hide, not once: the quick window turns it back on
// while it sets up its graphics.
void ComicsView::hideEvent(QHideEvent *event)
{
    view->quickWindow()->setPersistentSceneGraph(false);
    QWidget::hideEvent(event);
    // Once the quick widget below has let go of it too: the scene's many small blocks would
    // otherwise stay with the heap.
    QMetaObject::invokeMethod(this, [] { Zimbrel::returnFreedMemory(); }, Qt::QueuedConnection);
}

ComicsView::~ComicsView()
{
    // The document goes before the records it shows.
    delete view;
    view = nullptr;
    delete comic;
}

void ComicsView::saveViewSettings()
{
}

void ComicsView::setModel(ComicModel *newModel)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    model = newModel;
    if (!newModel)
        return;
    const auto follow = [this] { followPublishedComic(); };
    m_modelConnections << connect(newModel, &QAbstractItemModel::rowsRemoved, this, follow)
                       << connect(newModel, &QAbstractItemModel::rowsInserted, this, follow)
                       << connect(newModel, &QAbstractItemModel::rowsMoved, this, follow)
                       << connect(newModel, &QAbstractItemModel::modelReset, this, follow)
                       << connect(newModel, &QAbstractItemModel::layoutChanged, this, follow);
}

void ComicsView::followPublishedComic()
{
    if (!comic || comic->id == 0 || !model)
        return;
    // The document's edits name the comic by its row: at once, the row is the published comic's
    // own, or none when it has left.
    const QModelIndex index = model->indexForComicId(comic->id);
    view->rootContext()->setContextProperty(QStringLiteral("comic_info_index"), index.isValid() ? index.row() : -1);
    if (index.isValid() || m_publishedComicLeftPending)
        return;
    // Once the views of the document have taken the change too.
    m_publishedComicLeftPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_publishedComicLeftPending = false;
            if (comic && comic->id != 0 && model && !model->indexForComicId(comic->id).isValid())
                publishedComicLeft();
        },
        Qt::QueuedConnection);
}

void ComicsView::publishedComicLeft()
{
    updateInfoForIndex(currentIndex().row());
}

void ComicsView::reloadContent()
{
    if (!model)
        return;
    model->reload();
    updateInfoForIndex(currentIndex().row());
}

ContentViewState ComicsView::captureViewState()
{
    return {};
}

void ComicsView::restoreViewState(const ContentViewState &)
{
}

void ComicsView::updateInfoForIndex(int row)
{
    QQmlContext *context = view->rootContext();
    ComicDB *previous = comic;
    comic = nullptr;
    if (model && row >= 0 && row < model->rowCount()) {
        const QModelIndex index = model->index(row, 0);
        comic = new ComicDB(model->comicAt(index));
        comic->info.isFavorite = model->isInFavorites(index);
        context->setContextProperty(QStringLiteral("comic"), comic);
        context->setContextProperty(QStringLiteral("comicInfo"), &comic->info);
        context->setContextProperty(QStringLiteral("comic_info_index"), row);
    } else {
        context->setContextProperty(QStringLiteral("comic"), QVariant::fromValue<QObject *>(nullptr));
        context->setContextProperty(QStringLiteral("comicInfo"), QVariant::fromValue<QObject *>(nullptr));
        context->setContextProperty(QStringLiteral("comic_info_index"), -1);
    }
    // Deleted only after the document let go of it.
    delete previous;
}

bool ComicsView::urlsHoldComics(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (comicSuffixes.contains(info.suffix(), Qt::CaseInsensitive) || info.isDir())
            return true;
    }
    return false;
}

void ComicsView::dragEnterEvent(QDragEnterEvent *event)
{
    if (model && model->canDropMimeData(event->mimeData(), event->proposedAction(), 0, 0, QModelIndex())) {
        event->acceptProposedAction();
        return;
    }
    QLOG_TRACE() << "dragEnterEvent";
    if (event->mimeData()->hasUrls() && event->dropAction() == Qt::CopyAction && urlsHoldComics(event->mimeData()->urls()))
        event->acceptProposedAction();
}

void ComicsView::dropEvent(QDropEvent *event)
{
    QLOG_DEBUG() << "drop" << event->dropAction();
    if (!event->mimeData()->hasUrls() || event->dropAction() != Qt::CopyAction)
        return;
    const QList<QPair<QString, QString>> files = ComicFilesManager::filesFromDroppedUrls(event->mimeData()->urls());
    QLOG_DEBUG() << "copy :" << files;
    emit copyComicsToCurrentFolder(files);
    event->acceptProposedAction();
}
