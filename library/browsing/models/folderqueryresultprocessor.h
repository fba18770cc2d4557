#ifndef FOLDERQUERYRESULTPROCESSOR_H
#define FOLDERQUERYRESULTPROCESSOR_H

#include "folderitem.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class FolderModel;
class JobQueue;
struct FolderTreeSnapshot;

namespace Zimbrel {

// Runs folder searches on a worker thread of its own and builds the filtered tree: the matching
// folders with all their ancestors. The job reads a snapshot of the folder model's tree taken when
// the search was queued, never the live tree. Results are tagged with a generation and handed out
// on the GUI thread only while their search is the newest one and the model still shows the same
// library; each item's modelItem is then set to the model's live item. The folder model is not
// owned. GUI thread only.
class FolderQueryResultProcessor : public QObject
{
    Q_OBJECT
public:
    explicit FolderQueryResultProcessor(FolderModel *model, QObject *parent = nullptr);
    ~FolderQueryResultProcessor() override;

    // Called on the worker thread with the search text when a search starts and when it has
    // ended (its result, if any, already on its way). For instrumentation and tests; set them
    // before the first search.
    void setJobHooks(std::function<void(const QString &)> started, std::function<void(const QString &)> finished = {})
    {
        m_jobStarted = std::move(started);
        m_jobFinished = std::move(finished);
    }

    // The filtered tree of the folders in `query` order (each row: folder id, parent id), built
    // from `snapshot`; the root has id 1. Returns the root; `items` receives every item by id.
    // An ancestor the snapshot lacks ends its chain at the root.
    static FolderItem *buildFilteredTree(const QList<std::pair<qulonglong, qulonglong>> &matches,
                                         const FolderTreeSnapshot &snapshot,
                                         QMap<qulonglong, FolderItem *> &items);

public slots:
    void createModelData(const QString &filter);
    void cancelSearches();

signals:
    // The receiver owns the map, the root and every item.
    void newData(QMap<qulonglong, FolderItem *> *filteredItems, FolderItem *root);

private:
    struct Result;
    void deliver(quint64 generation, const std::shared_ptr<Result> &result);

    QPointer<FolderModel> m_model;
    std::unique_ptr<JobQueue> m_queue;
    std::atomic<quint64> m_generation { 0 };
    std::function<void(const QString &)> m_jobStarted;
    std::function<void(const QString &)> m_jobFinished;
};

} // namespace Zimbrel

#endif
