#include "searchquery.h"

#include "queryparser.h"
#include "qslog.h"

#include <QSqlError>

namespace {

// Prepares `sql` + the tree's condition + `tail` and binds every value; the caller executes.
// A tree naming an unknown field gets no statement at all, so it yields no rows.
QSqlQuery prepareSearch(QSqlDatabase &db, const QueryNode &tree, const QString &head, const QString &tail,
                        bool &runnable)
{
    QSqlQuery query(db);
    runnable = tree.usesKnownFields();
    if (!runnable)
        return query;

    QString sql = head;
    tree.buildSqlString(sql, 0);
    sql += tail;
    if (!query.prepare(sql)) {
        QLOG_ERROR() << "search: failed to prepare the query" << query.lastError().text();
        runnable = false;
        return query;
    }
    tree.bindValues(query, 0);
    return query;
}

void execSearch(QSqlQuery &query, bool runnable)
{
    if (runnable && !query.exec()) {
        QLOG_ERROR() << "search: failed to run the query" << query.lastError().text();
    }
}

} // namespace

QSqlQuery folderSearchQuery(QSqlDatabase &db, const QString &searchText)
{
    const QueryNode tree = QueryParser().parse(searchText);
    bool runnable = false;
    // The folders holding a matching comic. The comics are matched once, in one pass, and only
    // their folder ids kept: making whole folder rows distinct over every matching comic cost a
    // sort of wide rows as large as the library.
    QSqlQuery query = prepareSearch(
        db, tree,
        QStringLiteral("SELECT f.* FROM folder f WHERE f.id <> 1 AND f.id IN (SELECT c.parentId FROM comic c "
                       "INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) LEFT JOIN folder f ON (f.id = c.parentId) "
                       "WHERE "),
        QStringLiteral(") ORDER BY f.parentId,f.name"), runnable);
    execSearch(query, runnable);
    return query;
}

QSqlQuery comicSearchQuery(QSqlDatabase &db, const QString &searchText)
{
    const QueryNode tree = QueryParser().parse(searchText);
    bool runnable = false;
    QSqlQuery query = prepareSearch(
        db, tree,
        QStringLiteral("SELECT ci.number,ci.title,c.fileName,ci.numPages,c.id,c.parentId,c.path,ci.hash,ci.read,"
                       "ci.currentPage,ci.rating,ci.hasBeenOpened,ci.date,ci.added,ci.type,ci.lastTimeOpened,"
                       "ci.series,ci.volume,ci.storyArc FROM comic c INNER JOIN comic_info ci "
                       "ON (c.comicInfoId = ci.id) LEFT JOIN folder f ON (f.id == c.parentId) WHERE "),
        QStringLiteral(" LIMIT :limit"), runnable);
    if (runnable)
        query.bindValue(QStringLiteral(":limit"), comicSearchLimit);
    execSearch(query, runnable);
    return query;
}
