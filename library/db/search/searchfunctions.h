#ifndef SEARCHFUNCTIONS_H
#define SEARCHFUNCTIONS_H

#include <QHash>
#include <QSqlDatabase>

struct sqlite3;

// SQL functions of our own that let the two search queries do less work per comic while
// selecting exactly the rows the plain SQL would:
//   zimbrel_like_any(pattern, v1, ..., vn)  = (v1 LIKE pattern OR ... OR vn LIKE pattern), one call
//       instead of one LIKE per text column;
//   zimbrel_folder_pending(folder, comic) and zimbrel_note_folder_match(folder, comic, match)
//       let the folder search stop matching a folder's comics once one has matched (see
//       FolderMatchScope).
// They live on each connection they are installed on; the folder state belongs to the thread
// running the search.
namespace SearchFunctions {

// The SQLite connection behind `db`, or null when it is not an open SQLite connection.
sqlite3 *connectionHandle(const QSqlDatabase &db);

// Installs the functions on the connection unless it has them; false when it is not an SQLite
// connection or refuses them (the callers then use the plain SQL).
[[nodiscard]] bool install(QSqlDatabase &db);

// The folders found by the folder search executing on this thread, each with its first matching
// comic. Outside a scope the functions remember nothing and every comic is matched.
class FolderMatchScope
{
public:
    FolderMatchScope();
    ~FolderMatchScope();
    FolderMatchScope(const FolderMatchScope &) = delete;
    FolderMatchScope &operator=(const FolderMatchScope &) = delete;

private:
    QHash<qint64, qint64> m_found;
    QHash<qint64, qint64> *m_previous;
};

} // namespace SearchFunctions

#endif
