#include "comicqueryresultprocessor.h"

#include "comicitem.h"
#include "comicmodel.h"
#include "databasemanagement.h"
#include "jobqueue.h"
#include "search/searchquery.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>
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

namespace {

// Owns the items until someone takes them: a result dropped on the way (stale, or its receiver
// gone before the queued call ran) frees itself.
std::shared_ptr<QList<ComicItem *>> makeResults()
{
    return std::shared_ptr<QList<ComicItem *>>(new QList<ComicItem *>, [](QList<ComicItem *> *list) {
        qDeleteAll(*list);
        delete list;
    });
}

} // namespace

ComicQueryResultProcessor::ComicQueryResultProcessor(QObject *parent)
    : QObject(parent)
    , m_queue(std::make_unique<JobQueue>())
{
}

ComicQueryResultProcessor::~ComicQueryResultProcessor()
{
    // Joins the running job before the object goes; its queued result dies with this object.
    m_queue.reset();
}

void ComicQueryResultProcessor::cancelSearches()
{
    m_queue->cancelPending();
    ++m_generation;
}

void ComicQueryResultProcessor::createModelData(const QString &filter, const QString &databasePath)
{
    m_queue->cancelPending();
    const quint64 generation = ++m_generation;
    QThread *home = thread();
    const auto hook = m_jobStarted;
    const auto finishedHook = m_jobFinished;
    // `this` outlives every job: the destructor joins the queue first.
    m_queue->enqueue([this, home, filter, databasePath, generation, hook, finishedHook] {
        // A search replaced while it waited has nothing to do.
        if (generation != m_generation.load())
            return;
        if (hook)
            hook(filter);
        const JobEnd end { finishedHook, filter };
        auto results = makeResults();
        {
            QSqlDatabase db = DataBaseManagement::loadDatabase(databasePath);
            try {
                QSqlQuery query = comicSearchQuery(db, filter);
                const int columns = query.record().count();
                while (query.next()) {
                    QList<QVariant> values;
                    values.reserve(columns);
                    for (int i = 0; i < columns; ++i)
                        values.append(query.value(i));
                    results->append(new ComicItem(values));
                }
            } catch (const std::exception &) {
                // An unfinished search text: no result at all.
                results.reset();
            }
            DataBaseManagement::removeConnection(db);
        }
        if (!results || generation != m_generation.load())
            return;
        std::sort(results->begin(), results->end(), defaultFolderContentSortFunction);
        // The items go to the GUI thread with the list.
        for (ComicItem *item : std::as_const(*results))
            item->moveToThread(home);
        QMetaObject::invokeMethod(
            this, [this, generation, results, databasePath]() { deliver(generation, results, databasePath); },
            Qt::QueuedConnection);
    });
}

void ComicQueryResultProcessor::deliver(quint64 generation, std::shared_ptr<QList<ComicItem *>> results,
                                        const QString &databasePath)
{
    if (generation != m_generation.load())
        return;
    auto *list = new QList<ComicItem *>(std::move(*results));
    results->clear();
    emit newData(list, databasePath);
}

} // namespace Zimbrel
