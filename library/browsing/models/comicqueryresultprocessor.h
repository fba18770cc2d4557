#ifndef COMICQUERYRESULTPROCESSOR_H
#define COMICQUERYRESULTPROCESSOR_H

#include "comicitem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class JobQueue;

namespace Zimbrel {

// Runs comic searches on a worker thread of its own, one at a time; a new search drops the one
// still waiting. Each search is tagged with a generation: a result is handed out only while its
// search is the newest one, so a search that was replaced or cancelled never shows. Lives on the
// GUI thread; newData is emitted there, after the check (connect it directly).
class ComicQueryResultProcessor : public QObject
{
    Q_OBJECT
public:
    explicit ComicQueryResultProcessor(QObject *parent = nullptr);
    ~ComicQueryResultProcessor() override;

    // Called on the worker thread with the search text when a search starts and when it has
    // ended (its result, if any, already on its way). For instrumentation and tests; set them
    // before the first search.
    void setJobHooks(std::function<void(const QString &)> started, std::function<void(const QString &)> finished = {})
    {
        m_jobStarted = std::move(started);
        m_jobFinished = std::move(finished);
    }

public slots:
    void createModelData(const QString &filter, const QString &databasePath);
    // Drops the waiting search and makes the running one's result stale.
    void cancelSearches();

signals:
    // The receiver owns the list and its items.
    void newData(QList<ComicItem *> *results, const QString &databasePath);

private:
    void deliver(quint64 generation, std::shared_ptr<QList<ComicItem *>> results, const QString &databasePath);

    std::unique_ptr<JobQueue> m_queue;
    std::atomic<quint64> m_generation { 0 };
    std::function<void(const QString &)> m_jobStarted;
    std::function<void(const QString &)> m_jobFinished;
};

} // namespace Zimbrel

#endif
