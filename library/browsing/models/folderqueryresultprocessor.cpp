#include "folderqueryresultprocessor.h"

#include "databasemanagement.h"
#include "folderitem.h"
#include "foldermodel.h"
#include "jobqueue.h"
#include "search/searchquery.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <exception>

namespace Zimbrel {

namespace {

// Tells the finished hook when a job ends, whichever way it ends.
struct JobEnd {
    std::function<void(const QString &)> hook;
    QString filter;
    ~JobEnd()
    {
        if (hook)
            hook(filter);
    }
};

} // namespace

// A built tree on its way to the GUI thread; frees itself unless handed out.
struct FolderQueryResultProcessor::Result {
    ~Result() { delete root; }
    QString libraryDataPath;
    FolderItem *root = nullptr;
    QMap<qulonglong, FolderItem *> items;
};

FolderQueryResultProcessor::FolderQueryResultProcessor(FolderModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_queue(std::make_unique<JobQueue>())
{
}

FolderQueryResultProcessor::~FolderQueryResultProcessor()
{
    m_queue.reset();
}

FolderItem *FolderQueryResultProcessor::buildFilteredTree(const QList<std::pair<qulonglong, qulonglong>> &matches,
                                                          const FolderTreeSnapshot &snapshot,
                                                          QMap<qulonglong, FolderItem *> &items)
{
    auto *root = new FolderItem({ QStringLiteral("root") });
    root->id = 1;
    items.insert(1, root);
    for (const auto &[id, parentId] : matches) {
        // Already here as the ancestor of an earlier match: shown once.
        if (items.contains(id))
            continue;
        auto *item = new FolderItem();
        item->id = id;
        items.insert(id, item);
        if (FolderItem *parent = items.value(parentId)) {
            parent->addChildSorted(item);
            continue;
        }
        if (parentId == 1) {
            root->addChildSorted(item);
            continue;
        }
        // Build the missing ancestors up to one already built, or the root. A chain that leaves
        // the snapshot or loops is not followed further and hangs from the root.
        FolderItem *chain = item;
        qulonglong up = parentId;
        QSet<qulonglong> chainIds { id };
        while (up != 1 && !chainIds.contains(up)) {
            if (FolderItem *existing = items.value(up)) {
                existing->addChildSorted(chain);
                chain = nullptr;
                break;
            }
            const auto found = snapshot.folders.constFind(up);
            if (found == snapshot.folders.cend())
                break;
            auto *ancestor = new FolderItem(found->values);
            ancestor->id = up;
            ancestor->addChildSorted(chain);
            items.insert(up, ancestor);
            chainIds.insert(up);
            chain = ancestor;
            up = found->parentId;
        }
        if (chain)
            root->addChildSorted(chain);
    }
    return root;
}

void FolderQueryResultProcessor::cancelSearches()
{
    m_queue->cancelPending();
    ++m_generation;
}

void FolderQueryResultProcessor::createModelData(const QString &filter)
{
    m_queue->cancelPending();
    const quint64 generation = ++m_generation;
    if (!m_model)
        return;
    // Taken now, on the GUI thread: the job never touches the live tree.
    const std::shared_ptr<const FolderTreeSnapshot> snapshot = m_model->searchSnapshot();
    const auto hook = m_jobStarted;
    const auto finishedHook = m_jobFinished;
    // `this` outlives every job: the destructor joins the queue first.
    m_queue->enqueue([this, filter, snapshot, generation, hook, finishedHook] {
        if (generation != m_generation.load())
            return;
        if (hook)
            hook(filter);
        const JobEnd end { finishedHook, filter };
        QList<std::pair<qulonglong, qulonglong>> matches;
        bool parsed = true;
        {
            QSqlDatabase db = DataBaseManagement::loadDatabase(snapshot->libraryDataPath);
            try {
                QSqlQuery query = folderSearchQuery(db, filter);
                const int parentColumn = query.record().indexOf(QStringLiteral("parentId"));
                while (query.next())
                    matches.append({ query.value(0).toULongLong(), query.value(parentColumn).toULongLong() });
            } catch (const std::exception &) {
                parsed = false;
            }
            DataBaseManagement::removeConnection(db);
        }
        if (!parsed || generation != m_generation.load())
            return;
        auto result = std::make_shared<Result>();
        result->libraryDataPath = snapshot->libraryDataPath;
        result->root = buildFilteredTree(matches, *snapshot, result->items);
        QMetaObject::invokeMethod(
            this, [this, generation, result] { deliver(generation, result); }, Qt::QueuedConnection);
    });
}

void FolderQueryResultProcessor::deliver(quint64 generation, const std::shared_ptr<Result> &result)
{
    // A newer search, or another library in the model since the search began: not this result.
    if (generation != m_generation.load() || !m_model || m_model->libraryDataPath() != result->libraryDataPath)
        return;
    for (auto it = result->items.cbegin(); it != result->items.cend(); ++it)
        it.value()->modelItem = m_model->itemForFolderId(it.key());
    auto *items = new QMap<qulonglong, FolderItem *>(result->items);
    FolderItem *root = result->root;
    result->root = nullptr;
    result->items.clear();
    emit newData(items, root);
}

} // namespace Zimbrel
