#include "partedsearch.h"

#include "queryparser.h"
#include "searchfunctions.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QSqlError>
#include <QThread>
#include <QThreadPool>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

std::atomic<qint64> s_minimumSpan { 16384 };
std::atomic<int> s_parts { std::min(4, QThread::idealThreadCount()) };
std::atomic<quint64> s_connectionNumber { 0 };

QThreadPool &partPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return created;
    }();
    return *pool;
}

// Another file renamed over the library (a restore) would be what the part connections open.
bool fileHasMoved(sqlite3 *handle)
{
    int moved = 1;
    return sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0;
}

using Ids = std::optional<QList<qint64>>;

struct Part {
    qint64 low = 0;
    qint64 high = 0;
};

// A prepared and bound part; binding may throw for a bad value, before any thread is started.
bool preparePart(QSqlQuery &query, const QueryNode &tree, const QString &sql, Part part, int limit)
{
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return false;
    tree.bindValues(query, 0);
    query.bindValue(QStringLiteral(":partLow"), part.low);
    query.bindValue(QStringLiteral(":partHigh"), part.high);
    if (limit > 0)
        query.bindValue(QStringLiteral(":limit"), limit);
    return true;
}

Ids runPart(QSqlQuery &query)
{
    // The folder search's memory of found folders belongs to this execution only.
    SearchFunctions::FolderMatchScope scope;
    if (!query.exec())
        return {};
    QList<qint64> ids;
    while (query.next())
        ids.append(query.value(0).toLongLong());
    if (query.lastError().type() != QSqlError::NoError)
        return {};
    return ids;
}

// On a pool thread. No busy wait: a writer waiting for the caller's read lock to go would
// otherwise wait for us while we wait for it; the caller then matches the range itself.
Ids runPartOnOwnConnection(const QString &file, const QueryNode &tree, const QString &sql, Part part, int limit)
{
    const QString name = QStringLiteral("zimbrel-search-part-%1").arg(s_connectionNumber.fetch_add(1));
    Ids ids;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
        db.setDatabaseName(file);
        if (db.open() && SearchFunctions::install(db)) {
            try {
                QSqlQuery query(db);
                if (preparePart(query, tree, sql, part, limit))
                    ids = runPart(query);
            } catch (...) {
                ids.reset();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ids;
}

} // namespace

PartedSearch::PartedSearch(QSqlDatabase &db) : m_db(db), m_holder(db)
{
}

PartedSearch::~PartedSearch()
{
    m_holder.finish();
}

void PartedSearch::setParallelism(qint64 minimumSpan, int parts)
{
    s_minimumSpan = minimumSpan;
    s_parts = std::max(1, parts);
}

std::optional<QList<qint64>> PartedSearch::matchingIds(const QueryNode &tree, const QString &partSql, int limit)
{
    const int parts = s_parts;
    sqlite3 *handle = SearchFunctions::connectionHandle(m_db);
    const QString file = m_db.databaseName();
    if (parts < 2 || !handle || !sqlite3_get_autocommit(handle) || !QFileInfo(file).isFile() || fileHasMoved(handle))
        return {};

    // The holder stays on its one row, keeping the read transaction (and its lock) until the
    // object goes, after the caller's final statement has started. (One min() or max() per
    // statement is read from the table's tree; both in one would scan it.)
    if (!m_holder.exec(QStringLiteral("SELECT (SELECT min(id) FROM comic), (SELECT max(id) FROM comic)"))
        || !m_holder.next() || sqlite3_txn_state(handle, "main") != SQLITE_TXN_READ || m_holder.value(0).isNull())
        return {};
    const qint64 first = m_holder.value(0).toLongLong();
    const qint64 last = m_holder.value(1).toLongLong();
    if (last - first + 1 < s_minimumSpan)
        return {};
    {
        // In WAL mode every connection reads its own snapshot, and writers do not wait for us.
        QSqlQuery mode(m_db);
        if (!mode.exec(QStringLiteral("PRAGMA journal_mode")) || !mode.next()
            || mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
            return {};
    }

    const qint64 step = (last - first) / parts + 1;
    std::vector<Part> ranges;
    for (qint64 low = first; low <= last; low += step)
        ranges.push_back({ low, std::min(last, low + step - 1) });

    QSqlQuery own(m_db);
    if (!preparePart(own, tree, partSql, ranges.front(), limit))
        return {};

    std::vector<Ids> results(ranges.size());
    std::vector<bool> started(ranges.size(), false);
    QSemaphore finished;
    int running = 0;
    for (size_t i = 1; i < ranges.size(); ++i) {
        started[i] = partPool().tryStart([&, i, tree] {
            results[i] = runPartOnOwnConnection(file, tree, partSql, ranges[i], limit);
            finished.release();
        });
        running += started[i] ? 1 : 0;
    }
    results[0] = runPart(own);
    // Ranges no pool thread took, and ranges whose own connection found the library busy, are
    // matched here, on the connection that holds the lock: still the same library, and no
    // second search of the whole of it while a writer waits for us.
    const auto matchHere = [&](size_t i) {
        try {
            QSqlQuery query(m_db);
            if (preparePart(query, tree, partSql, ranges[i], limit))
                results[i] = runPart(query);
        } catch (...) {
            // The same values bound for the first range; never leave while threads use ours.
        }
    };
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (!started[i] && results[0])
            matchHere(i);
    }
    finished.acquire(running);
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (started[i] && !results[i] && results[0])
            matchHere(i);
    }

    if (fileHasMoved(handle))
        return {};
    QList<qint64> ids;
    for (const Ids &part : results) {
        if (!part)
            return {};
        ids += *part;
        if (limit > 0 && ids.size() >= limit) {
            ids.resize(limit);
            break;
        }
    }
    return ids;
}
