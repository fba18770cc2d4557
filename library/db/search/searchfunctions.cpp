#include "searchfunctions.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>

namespace SearchFunctions {

namespace {

thread_local QHash<qint64, qint64> *t_foldersFound = nullptr;

// Built as Debian builds it, LIKE answers 0 (not null) for a blob on either side.
bool likeSkipsBlobs()
{
    static const bool skips = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
    return skips;
}

// A pattern that is one run of plain ASCII between '%'s: LIKE then means "holds the run, ASCII
// letters in either case", which is found without copying each value to end it with a NUL (the
// copies, and the allocator lock each takes, were most of the time of a search over every comic).
struct Literal {
    bool plain = false;
    QByteArray lowered;
};

Literal literalOf(const char *pattern)
{
    Literal literal;
    if (!pattern || *pattern != '%')
        return literal;
    const char *begin = pattern;
    while (*begin == '%')
        ++begin;
    const char *end = begin;
    while (*end && *end != '%' && *end != '_' && static_cast<unsigned char>(*end) < 0x80)
        ++end;
    const char *rest = end;
    while (*rest == '%')
        ++rest;
    // "%run" or "run%" are not "holds the run"; only '%'s are any text at all.
    if (*rest != '\0' || (rest == end && end != begin))
        return literal;
    literal.plain = true;
    literal.lowered = QByteArray(begin, end - begin).toLower();
    return literal;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// `text` ends at its first NUL, as LIKE reads it.
bool holdsLiteral(const char *text, qsizetype size, const QByteArray &lowered)
{
    if (const void *nul = memchr(text, 0, size_t(size)))
        size = static_cast<const char *>(nul) - text;
    const qsizetype length = lowered.size();
    if (length == 0)
        return true;
    const char first = lowered.at(0);
    const char firstUpper = first >= 'a' && first <= 'z' ? char(first - ('a' - 'A')) : first;
    for (qsizetype i = 0; i + length <= size; ++i) {
        if (text[i] != first && text[i] != firstUpper)
            continue;
        qsizetype k = 1;
        while (k < length && lowerAscii(text[i + k]) == lowered.at(k))
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

// Each value compared exactly as LIKE compares it (sqlite3_strlike is LIKE without ESCAPE):
// 1 when one matches, else null when one comparison was null, else 0.
void likeAny(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    sqlite3 *db = sqlite3_context_db_handle(context);
    if (sqlite3_value_bytes(argv[0]) > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    const bool patternIsBlob = sqlite3_value_type(argv[0]) == SQLITE_BLOB;
    // The pattern is the same for every comic of a search: SQLite keeps what was made of it.
    auto *kept = static_cast<const Literal *>(sqlite3_get_auxdata(context, 0));
    Literal made;
    if (!kept && !patternIsBlob)
        made = literalOf(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])));
    const Literal &literal = kept ? *kept : made;

    int result = 0;
    for (int i = 1; i < argc && result != 1; ++i) {
        const int type = sqlite3_value_type(argv[i]);
        if (likeSkipsBlobs() && (patternIsBlob || type == SQLITE_BLOB))
            continue;
        if (type == SQLITE_NULL) {
            result = -1;
            continue;
        }
        if (literal.plain && type == SQLITE_TEXT) {
            // The size first: it turns text of another encoding into UTF-8 (UTF-8 text, a stored
            // column's, stays where it is), then the bytes are taken as they are, without a NUL.
            const int size = sqlite3_value_bytes(argv[i]);
            const auto *text = static_cast<const char *>(sqlite3_value_blob(argv[i]));
            if (holdsLiteral(text ? text : "", size, literal.lowered))
                result = 1;
            continue;
        }
        const auto *pattern = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
        if (!pattern || !text)
            result = -1;
        else if (sqlite3_strlike(pattern, text, 0) == 0)
            result = 1;
    }
    if (!kept && made.plain)
        sqlite3_set_auxdata(context, 0, new Literal(made), [](void *literal) { delete static_cast<Literal *>(literal); });
    if (result == -1)
        sqlite3_result_null(context);
    else
        sqlite3_result_int(context, result);
}

// (folder id, comic id) -> 0 when another comic of the folder has matched already. The comic
// that matched first stays pending, whichever of the two functions SQLite calls first for it.
void folderPending(sqlite3_context *context, int, sqlite3_value **argv)
{
    bool pending = true;
    if (t_foldersFound && sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        const auto found = t_foldersFound->constFind(sqlite3_value_int64(argv[0]));
        pending = found == t_foldersFound->cend() || found.value() == sqlite3_value_int64(argv[1]);
    }
    sqlite3_result_int(context, pending ? 1 : 0);
}

// Whether WHERE takes the value as true: a number other than zero (text read as a number).
bool isTrue(sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return false;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(value) != 0;
    default:
        return sqlite3_value_double(value) != 0.0;
    }
}

// (folder id, comic id, the comic's match) -> 1 or 0 as WHERE reads the match; the folder's
// first matching comic is remembered.
void noteFolderMatch(sqlite3_context *context, int, sqlite3_value **argv)
{
    const bool matches = isTrue(argv[2]);
    if (matches && t_foldersFound && sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        const qint64 folder = sqlite3_value_int64(argv[0]);
        if (!t_foldersFound->contains(folder))
            t_foldersFound->insert(folder, sqlite3_value_int64(argv[1]));
    }
    sqlite3_result_int(context, matches ? 1 : 0);
}

} // namespace

sqlite3 *connectionHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

bool install(QSqlDatabase &db)
{
    sqlite3 *connection = connectionHandle(db);
    if (!connection)
        return false;
    sqlite3_stmt *probe = nullptr;
    const bool installed = sqlite3_prepare_v2(connection,
                                              "SELECT zimbrel_like_any('', ''), zimbrel_folder_pending(0, 0), "
                                              "zimbrel_note_folder_match(0, 0, 0)",
                                              -1, &probe, nullptr)
        == SQLITE_OK;
    sqlite3_finalize(probe);
    if (installed)
        return true;
    // The folder functions read and change the search's state, so they must not be taken as
    // deterministic; none may be used from the schema (triggers, views).
    const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    return sqlite3_create_function_v2(connection, "zimbrel_like_any", -1, flags | SQLITE_DETERMINISTIC, nullptr,
                                      likeAny, nullptr, nullptr, nullptr)
        == SQLITE_OK
        && sqlite3_create_function_v2(connection, "zimbrel_folder_pending", 2, flags, nullptr, folderPending,
                                      nullptr, nullptr, nullptr)
        == SQLITE_OK
        && sqlite3_create_function_v2(connection, "zimbrel_note_folder_match", 3, flags, nullptr, noteFolderMatch,
                                      nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

FolderMatchScope::FolderMatchScope() : m_previous(t_foldersFound)
{
    t_foldersFound = &m_found;
}

FolderMatchScope::~FolderMatchScope()
{
    t_foldersFound = m_previous;
}

} // namespace SearchFunctions
