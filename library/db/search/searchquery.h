#ifndef SEARCHQUERY_H
#define SEARCHQUERY_H

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// Running a typed search on one library database. The connection belongs to the caller and its
// thread. Both functions throw std::invalid_argument for a syntax error (before any statement
// exists) or a value that must be a number and is not, and std::out_of_range for a number beyond
// 32 bits; callers catch std::exception and show no results. A statement the database refuses, or
// a field that is neither a search field nor a comic information column, gives a query without
// rows.

// The folders (without the root) that directly hold at least one matching comic, each once,
// ordered by parent folder id, then name. All columns of the folder table.
QSqlQuery folderSearchQuery(QSqlDatabase &db, const QString &searchText);

// At most comicSearchLimit matching comics, in the database's order, with the columns:
// ci.number, ci.title, c.fileName, ci.numPages, c.id, c.parentId, c.path, ci.hash, ci.read,
// ci.currentPage, ci.rating, ci.hasBeenOpened, ci.date, ci.added, ci.type, ci.lastTimeOpened,
// ci.series, ci.volume, ci.storyArc.
QSqlQuery comicSearchQuery(QSqlDatabase &db, const QString &searchText);

inline constexpr int comicSearchLimit = 500;

#endif
