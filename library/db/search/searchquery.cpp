#include "searchquery.h"

#include "partedsearch.h"
#include "queryparser.h"
#include "qslog.h"
#include "searchfunctions.h"

#include <QSqlError>

#include <algorithm>

namespace {

const QString comicJoins = QStringLiteral("FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) ");

QString idList(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QString list;
    for (qint64 id : ids) {
        if (!list.isEmpty())
            list += QLatin1Char(',');
        list += QString::number(id);
    }
    return list;
}

// The final statement over ids found by PartedSearch, started while it holds the read transaction.
QSqlQuery selectFound(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        QLOG_ERROR() << "search: failed to run the query" << query.lastError().text();
    return query;
}

// Prepares `sql` + the tree's condition + `tail` and binds every value; the caller executes.
// A tree naming an unknown field gets no statement at all, so it yields no rows.
QSqlQuery prepareSearch(QSqlDatabase &db, const QueryNode &tree, const QString &head, const QString &tail,
                        bool withOwnFunctions, bool &runnable, bool logFailure = true)
{
    QSqlQuery query(db);
    runnable = tree.usesKnownFields();
    if (!runnable)
        return query;

    QString sql = head;
    tree.buildSqlString(sql, 0, withOwnFunctions);
    sql += tail;
    if (!query.prepare(sql)) {
        if (logFailure)
            QLOG_ERROR() << "search: failed to prepare the query" << query.lastError().text();
        runnable = false;
        return query;
    }
    tree.bindValues(query, 0);
    return query;
}

struct SearchSql {
    QString head;
    QString tail;
};

// The form that uses SearchFunctions when the connection has them, else (or when SQLite refuses
// it: the deepest searches fit its parser only as plain SQL) the plain form.
QSqlQuery prepareEitherForm(QSqlDatabase &db, const QueryNode &tree, bool ownFunctions, const SearchSql &own,
                            const SearchSql &plain, bool &runnable)
{
    if (ownFunctions) {
        QSqlQuery query = prepareSearch(db, tree, own.head, own.tail, true, runnable, false);
        if (runnable || !tree.usesKnownFields())
            return query;
    }
    return prepareSearch(db, tree, plain.head, plain.tail, false, runnable);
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
    // A large library is matched in ranges of comics at once; each range finds its folders.
    PartedSearch parted(db);
    const bool ownFunctions = SearchFunctions::install(db);
    if (tree.usesKnownFields() && ownFunctions) {
        QString sql = QStringLiteral("SELECT c.parentId ") + comicJoins
            + QStringLiteral("LEFT JOIN folder f ON (f.id = c.parentId) WHERE c.id BETWEEN :partLow AND :partHigh "
                             "AND zimbrel_folder_pending(c.parentId, c.id) AND zimbrel_note_folder_match(c.parentId, c.id, ");
        tree.buildSqlString(sql, 0, true);
        sql += QLatin1Char(')');
        if (const auto parents = parted.matchingIds(tree, sql, 0)) {
            return selectFound(db, QStringLiteral("SELECT f.* FROM folder f WHERE f.id <> 1 AND f.id IN (%1) "
                                                  "ORDER BY f.parentId,f.name").arg(idList(*parents)));
        }
    }
    bool runnable = false;
    // The folders holding a matching comic. The comics are matched once, in one pass, and only
    // their folder ids kept: making whole folder rows distinct over every matching comic cost a
    // sort of wide rows as large as the library. Once a comic of a folder has matched, the
    // folder's other comics are not matched at all (see SearchFunctions).
    const QString head = QStringLiteral(
        "SELECT f.* FROM folder f WHERE f.id <> 1 AND f.id IN (SELECT c.parentId FROM comic c "
        "INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) LEFT JOIN folder f ON (f.id = c.parentId) WHERE ");
    const QString tail = QStringLiteral(") ORDER BY f.parentId,f.name");
    QSqlQuery query = prepareEitherForm(db, tree, ownFunctions,
                                        { head + QStringLiteral("zimbrel_folder_pending(c.parentId, c.id) AND "
                                                                "zimbrel_note_folder_match(c.parentId, c.id, "),
                                          QStringLiteral(")") + tail },
                                        { head, tail }, runnable);
    // The sort of the folder rows consumes the whole match during execution, inside the scope;
    // a later re-run would find the state gone and simply match every comic.
    SearchFunctions::FolderMatchScope scope;
    execSearch(query, runnable);
    return query;
}

QSqlQuery comicSearchQuery(QSqlDatabase &db, const QString &searchText)
{
    const QueryNode tree = QueryParser().parse(searchText);
    const QString columns = QStringLiteral(
        "SELECT ci.number,ci.title,c.fileName,ci.numPages,c.id,c.parentId,c.path,ci.hash,ci.read,"
        "ci.currentPage,ci.rating,ci.hasBeenOpened,ci.date,ci.added,ci.type,ci.lastTimeOpened,"
        "ci.series,ci.volume,ci.storyArc ");
    PartedSearch parted(db);
    const bool ownFunctions = SearchFunctions::install(db);
    if (tree.usesKnownFields() && ownFunctions) {
        // As one statement over the whole library yields its comics in comic id order, the
        // ranges' first comics in that order are the same comics.
        QString sql = QStringLiteral("SELECT c.id ") + comicJoins
            + QStringLiteral("LEFT JOIN folder f ON (f.id == c.parentId) WHERE c.id BETWEEN :partLow AND :partHigh AND (");
        tree.buildSqlString(sql, 0, true);
        sql += QStringLiteral(") ORDER BY c.id LIMIT :limit");
        if (const auto comics = parted.matchingIds(tree, sql, comicSearchLimit)) {
            return selectFound(db, columns + comicJoins
                                   + QStringLiteral("WHERE c.id IN (%1) ORDER BY c.id").arg(idList(*comics)));
        }
    }
    bool runnable = false;
    const SearchSql sql { columns + comicJoins + QStringLiteral("LEFT JOIN folder f ON (f.id == c.parentId) WHERE "),
                          QStringLiteral(" LIMIT :limit") };
    QSqlQuery query = prepareEitherForm(db, tree, ownFunctions, sql, sql, runnable);
    if (runnable)
        query.bindValue(QStringLiteral(":limit"), comicSearchLimit);
    execSearch(query, runnable);
    return query;
}
