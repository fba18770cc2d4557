/*
 * Writes one comic's reading state to the library it was opened from, as a single UPDATE of its
 * metadata row. The registry id leads to a path, the path to a data folder and that to a database
 * connection, which lasts for this call only. Whatever depends on the stored row is decided inside
 * the SQL, so nothing has to be read beforehand.
 */
#include "viewerreadingstate.h"

#include "comicinfo.h"
#include "databasemanagement.h"
#include "qslog.h"
#include "zimbrellibraries.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <limits>

bool ViewerReadingState::store(qulonglong libraryId, const ComicInfo &info)
{
    // The lookup below takes an int. A larger id would be narrowed by the cast and could then name
    // a different library.
    if (libraryId > qulonglong(std::numeric_limits<int>::max()))
        return false;
    const QString libraryPath = ZimbrelLibraries().getPath(int(libraryId));
    if (libraryPath.isEmpty())
        return false;

    bool ok = false;
    {
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(libraryPath));
        if (db.isOpen()) {
            QSqlQuery query(db);
            // The page count is the library's: a comic read to its last page
            // is read even when the viewer did not say so. Filters set in the
            // library after the viewer's are kept.
            query.prepare(QStringLiteral(
                    "UPDATE comic_info SET "
                    "read = CASE WHEN :read = 1 OR (numPages IS NOT NULL AND numPages = :page) THEN 1 ELSE 0 END, "
                    "currentPage = :currentPage, "
                    "hasBeenOpened = :hasBeenOpened, "
                    "lastTimeOpened = COALESCE(:lastTimeOpened, lastTimeOpened), "
                    "bookmark1 = :bookmark1, bookmark2 = :bookmark2, bookmark3 = :bookmark3, "
                    "brightness = :brightness, contrast = :contrast, gamma = :gamma, "
                    "imageFiltersJson = CASE WHEN COALESCE(lastTimeImageFiltersSet, 0) <= :filtersTime1 "
                    "AND :filtersTime2 > 0 THEN :imageFiltersJson ELSE imageFiltersJson END, "
                    "lastTimeImageFiltersSet = CASE WHEN COALESCE(lastTimeImageFiltersSet, 0) <= :filtersTime3 "
                    "AND :filtersTime4 > 0 THEN :filtersTime5 ELSE lastTimeImageFiltersSet END "
                    "WHERE id = :id"));
            // A null time becomes 0, and the > 0 tests then keep both filter columns. With 200
            // stored, a report of 300 or 200 replaces the filters and one of 100 does not.
            const qint64 filtersTime = info.lastTimeImageFiltersSet.isNull() ? 0 : info.lastTimeImageFiltersSet.toLongLong();
            // With 24 pages stored, page 24 gives read = 1 whatever the flag says, while page 10
            // with the flag off writes 0.
            query.bindValue(":read", info.read ? 1 : 0);
            query.bindValue(":page", info.currentPage);
            query.bindValue(":currentPage", info.currentPage);
            query.bindValue(":hasBeenOpened", (info.hasBeenOpened || info.currentPage > 1) ? 1 : 0);
            // A null QVariant is bound as SQL NULL, which makes COALESCE keep the stored time.
            query.bindValue(":lastTimeOpened", info.lastTimeOpened.isNull() ? QVariant() : info.lastTimeOpened);
            query.bindValue(":bookmark1", info.bookmark1);
            query.bindValue(":bookmark2", info.bookmark2);
            query.bindValue(":bookmark3", info.bookmark3);
            query.bindValue(":brightness", info.brightness);
            query.bindValue(":contrast", info.contrast);
            query.bindValue(":gamma", info.gamma);
            query.bindValue(":imageFiltersJson", info.imageFiltersJson);
            for (const char *name : { ":filtersTime1", ":filtersTime2", ":filtersTime3", ":filtersTime4", ":filtersTime5" })
                query.bindValue(QLatin1String(name), filtersTime);
            query.bindValue(":id", info.id);
            // SQLite counts a matched row even if its values stay the same, so zero rows means
            // that no row has this id.
            ok = query.exec() && query.numRowsAffected() > 0;
            if (!ok) {
                QLOG_ERROR() << "Unable to store the reading state of comic information" << info.id << ":"
                             << query.lastError().text();
            }
        }
        // The query went out of scope with the block above, so no statement still uses the
        // connection. This line also runs when opening failed.
        DataBaseManagement::removeConnection(db);
    }
    return ok;
}
