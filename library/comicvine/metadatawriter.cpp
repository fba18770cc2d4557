/*
 * Saves scraped comics as one all-or-nothing transaction. writeComicsInfo opens the connection and
 * hands it to write, which runs one UPDATE per comic through writeOne and rolls back on the first
 * failure, on cancellation or on a failed commit. The mappedColumns table decides which fields can
 * be written, and comparing before with after decides which of them are.
 */
#include "metadatawriter.h"

#include "databasemanagement.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace MetadataWriter {

namespace {

QString tr(const char *text)
{
    // The texts are looked up in the ComicVineDialog translation context, so their translations
    // must be filed there.
    return QCoreApplication::translate("ComicVineDialog", text);
}

// The comic_info columns the mapping from an issue fills, with the field each comes from.
struct MappedColumn {
    // Pasted into the SQL text as it stands, since a column name cannot be bound as a parameter.
    // It must match a column of comic_info.
    const char *name;
    QVariant ComicInfo::*field;
};

constexpr MappedColumn mappedColumns[] = {
    { "title", &ComicInfo::title },
    { "number", &ComicInfo::number },
    { "series", &ComicInfo::series },
    { "writer", &ComicInfo::writer },
    { "penciller", &ComicInfo::penciller },
    { "inker", &ComicInfo::inker },
    { "colorist", &ComicInfo::colorist },
    { "letterer", &ComicInfo::letterer },
    { "coverArtist", &ComicInfo::coverArtist },
    { "date", &ComicInfo::date },
    { "synopsis", &ComicInfo::synopsis },
    { "characters", &ComicInfo::characters },
    { "storyArc", &ComicInfo::storyArc },
    { "arcNumber", &ComicInfo::arcNumber },
    { "arcCount", &ComicInfo::arcCount },
    { "locations", &ComicInfo::locations },
    { "teams", &ComicInfo::teams },
    { "count", &ComicInfo::count },
    { "publisher", &ComicInfo::publisher },
    { "comicVineID", &ComicInfo::comicVineID },
};

// One UPDATE of the columns that the answer changed, and the mark that the comic was edited.
bool writeOne(QSqlDatabase &db, const ScrapedComic &comic)
{
    // Starting with this assignment keeps the SET list valid even when no mapped field changed.
    QStringList assignments { QStringLiteral("edited = 1") };
    QVariantList values;
    for (const MappedColumn &column : mappedColumns) {
        const QVariant &after = comic.after.info.*column.field;
        if (after == comic.before.info.*column.field)
            continue;
        assignments.append(QLatin1String(column.name) + QLatin1String(" = ?"));
        values.append(after);
    }
    QSqlQuery query(db);
    // With only the title changed this reads "UPDATE comic_info SET edited = 1, title = ? WHERE id
    // = ?". Placeholders are positional, so the values are bound in the order they were collected
    // and the id last.
    query.prepare(QStringLiteral("UPDATE comic_info SET %1 WHERE id = ?").arg(assignments.join(QStringLiteral(", "))));
    for (const QVariant &value : values)
        query.addBindValue(value);
    query.addBindValue(comic.after.info.id);
    // An id that is no longer in the table is not an SQL error; it merely affects 0 rows, so the
    // count has to be checked too.
    return query.exec() && query.numRowsAffected() == 1;
}

bool write(QSqlDatabase &db, const QList<ScrapedComic> &comics, QString *error, const std::function<bool()> &cancelled)
{
    if (!db.isOpen()) {
        *error = tr("The library database could not be opened.");
        return false;
    }
    if (!DataBaseManagement::beginWriteTransaction(db)) {
        *error = tr("The library database is busy or cannot be written.");
        return false;
    }
    for (const ScrapedComic &comic : comics) {
        if (!writeOne(db, comic)) {
            db.rollback();
            *error = tr("Not every comic could be written into the library database.");
            return false;
        }
    }
    // An empty function means the caller cannot cancel, and calling it would throw, hence the
    // first test.
    if (cancelled && cancelled()) {
        db.rollback();
        *error = tr("The scraper was closed before the information was written.");
        return false;
    }
    // The error text is read before the rollback, which could replace it. A failed commit can
    // leave the transaction open, so it is ended explicitly.
    if (!db.commit()) {
        *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

} // namespace

bool writeComicsInfo(const QList<ScrapedComic> &comics, const QString &libraryDataPath, QString *error,
                     const std::function<bool()> &cancelled)
{
    // A local text lets write always have somewhere to put its message, so callers may pass a null
    // error. Theirs is left untouched on success.
    QString failure;
    bool ok = false;
    {
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataPath);
        ok = write(db, comics, &failure, cancelled);
        DataBaseManagement::removeConnection(db);
    }
    if (!ok && error)
        *error = failure;
    return ok;
}

} // namespace MetadataWriter
