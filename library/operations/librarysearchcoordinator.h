#ifndef LIBRARYSEARCHCOORDINATOR_H
#define LIBRARYSEARCHCOORDINATOR_H

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ComicItem;
class ComicModel;
class FolderItem;
class FolderModel;
class FolderModelProxy;
class QTreeView;
class ZimbrelContentViewsManager;

namespace Zimbrel {
class ComicQueryResultProcessor;
class FolderQueryResultProcessor;
}

// Turns the search field's text into results shown in place of the current folder or list: the
// folder tree filtered to the folders found, the comics view in search mode. Both searches run on
// job queues of their own and the newest text wins; a search ended by an empty text or by
// navigation cancels what is still running, so its late results never show. GUI thread only.
class LibrarySearchCoordinator : public QObject
{
    Q_OBJECT
public:
    LibrarySearchCoordinator(FolderModel *foldersModel, FolderModelProxy *foldersModelProxy, ComicModel *comicsModel,
                             QTreeView *foldersView, ZimbrelContentViewsManager *contentViewsManager,
                             std::function<void()> clearSearchField, QObject *parent = nullptr);
    ~LibrarySearchCoordinator() override;

    // Ends a search because the user navigates elsewhere; true when one was shown.
    bool clearSearch();
    bool isSearching() const { return searching; }

    Zimbrel::ComicQueryResultProcessor *comicProcessor() const { return comicQueryProcessor.get(); }
    Zimbrel::FolderQueryResultProcessor *folderProcessor() const { return folderQueryProcessor.get(); }

signals:
    void previousNavigationStateRequested();
    void comicActionsDisabledChanged(bool disabled);

public slots:
    void search(const QString &filter);

private slots:
    void applyComicResults(QList<ComicItem *> *data, const QString &databasePath);
    void applyFolderResults(QMap<qulonglong, FolderItem *> *filteredItems, FolderItem *root);

private:
    void leaveSearch();

    FolderModel *foldersModel;
    FolderModelProxy *foldersModelProxy;
    ComicModel *comicsModel;
    QTreeView *foldersView;
    ZimbrelContentViewsManager *contentViewsManager;
    std::function<void()> clearSearchField;
    std::unique_ptr<Zimbrel::ComicQueryResultProcessor> comicQueryProcessor;
    std::unique_ptr<Zimbrel::FolderQueryResultProcessor> folderQueryProcessor;
    bool searching = false;
};

#endif
