#ifndef PARTEDSEARCH_H
#define PARTEDSEARCH_H

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <optional>

struct QueryNode;

// Splits a search over a large library into ranges of comic ids and matches the ranges at once,
// one on the caller's connection and the others on read-only connections of their own, so a
// search that must read every comic takes a fraction of the time. The caller's connection holds
// one read transaction from the first range to the end of its own final statement, so every range
// sees the same library (in rollback-journal mode no write can commit while it is held).
// Construct, call `matchingIds` and run the final statement on the same thread while the object
// lives; when it answers nothing the caller runs the search as one statement instead.
class PartedSearch
{
public:
    explicit PartedSearch(QSqlDatabase &db);
    ~PartedSearch();
    PartedSearch(const PartedSearch &) = delete;
    PartedSearch &operator=(const PartedSearch &) = delete;

    // `partSql` selects one id per matching row, in comic id order, for the comics with ids
    // between ":partLow" and ":partHigh"; it also binds what `tree` binds, and ":limit" when
    // `limit` is above 0. The ids of every range, in range order, and at most `limit` of them;
    // nothing when the library is small, the connection is inside a transaction or not on a
    // rollback-journal file, or a range could not be matched on the caller's connection either
    // (its read lock refused after the busy wait included). A range whose own connection finds
    // the library busy is matched on the caller's.
    std::optional<QList<qint64>> matchingIds(const QueryNode &tree, const QString &partSql, int limit);

    // Libraries whose comic ids span fewer than `minimumSpan` are searched as one statement, and
    // at most `parts` ranges are made (at least 1, at most the number of processors by default).
    static void setParallelism(qint64 minimumSpan, int parts);

private:
    QSqlDatabase &m_db;
    QSqlQuery m_holder;
};

#endif
