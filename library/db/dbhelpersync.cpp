// Merging of reading progress reported by remote readers.
#include "dbhelper.h"

#include "databasemanagement.h"
#include "qslog.h"
#include "zimbrellibraries.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Maps NULL and text that is not a whole number to 0, which the merge below treats as "no time
// known" and which loses against any real time.
quint64 timestampOf(const QVariant &value)
{
    if (value.isNull())
        return 0;
    bool ok = false;
    const quint64 n = value.toString().toULongLong(&ok);
    return ok ? n : 0;
}

QString libraryPathOf(qulonglong libraryId)
{
    const ZimbrelLibraries libraries;
    for (const LibraryEntry &entry : libraries.getLibraries()) {
        // The sign is tested before the conversion, as a negative id would turn into a huge
        // unsigned number and could match a wrong request. An unknown id gives an empty path,
        // which inLibraryTransaction skips.
        if (entry.id >= 0 && qulonglong(entry.id) == libraryId)
            return entry.path;
    }
    return {};
}

// Adds one line per failure, so that a run over several libraries can report them all. A caller
// that wants no text may pass null.
void appendError(QString *error, const QString &text)
{
    if (!error)
        return;
    if (!error->isEmpty())
        error->append(QLatin1Char('\n'));
    error->append(text);
}

// Runs `work` in a transaction on the library's database; commits only when it reported success.
// Returns false when the database was opened but the work or the commit failed.
template<typename Work>
bool inLibraryTransaction(const QString &libraryPath, const char *caller, QString *error, Work work)
{
    const QString dataFolder = libraryPath.isEmpty() ? QString() : libraryDataFolderPath(libraryPath);
    QSqlDatabase db = dataFolder.isEmpty() ? QSqlDatabase() : DataBaseManagement::loadDatabase(dataFolder);
    if (!db.isValid() || !db.isOpen()) {
        QLOG_ERROR().noquote().nospace() << caller << ": could not open database for library " << libraryPath;
        // A connection can exist without being open, so it has to be removed on this path too.
        if (db.isValid())
            DataBaseManagement::removeConnection(db);
        // A library that cannot be opened is logged and skipped, not reported as a failure: `work`
        // is not run and `error` stays unchanged.
        return true;
    }
    // The work reads before it writes: a deferred transaction would meet another writer only at
    // its first write, where the database refuses at once instead of waiting its busy time.
    bool ok = DataBaseManagement::beginWriteTransaction(db);
    QString failure;
    if (!ok)
        failure = QStringLiteral("could not start a write transaction");
    else
        ok = work(db, failure);
    // A failed commit goes through the same rollback and reporting as failed work.
    if (ok && !db.commit()) {
        ok = false;
        failure = db.lastError().text();
    }
    if (!ok) {
        db.rollback();
        QLOG_ERROR().noquote().nospace() << caller << ": changes rolled back for library " << libraryPath << ": " << failure;
        appendError(error, QStringLiteral("%1: %2").arg(libraryPath, failure));
    }
    // Comes last, after the commit or rollback. The queries live inside `work` and are already
    // gone, so none of them still uses the connection.
    DataBaseManagement::removeConnection(db);
    return ok;
}

} // namespace

// Merges each library's reports in a transaction of its own, so a failure undoes that library
// alone and the others still go through. Comics where the library was ahead are handed back in
// `newerInLibrary` for the client to catch up.
bool DBHelper::updateFromRemoteClient(const QMap<qulonglong, QList<ComicInfo>> &comics,
                                      bool clientSendsHasBeenOpened, bool clientSendsImageFilters,
                                      QMap<qulonglong, QList<ComicDB>> &newerInLibrary, QString *error)
{
    newerInLibrary.clear();
    bool allOk = true;
    // QMap iterates in ascending key order.
    for (auto it = comics.cbegin(); it != comics.cend(); ++it) {
        const qulonglong libraryId = it.key();
        const QList<ComicInfo> &reported = it.value();
        // Collected apart from the result and added to it only after the commit, so values that
        // were rolled back are never sent to the client.
        QList<ComicDB> newer;
        const QString libraryPath = libraryPathOf(libraryId);
        const bool ok = inLibraryTransaction(
                libraryPath, "updateFromRemoteClient", error, [&](QSqlDatabase &db, QString &failure) {
                    QSqlQuery update(db);
                    if (!update.prepare(QStringLiteral(
                                "UPDATE comic_info SET read = :read, currentPage = :currentPage, "
                                "hasBeenOpened = :hasBeenOpened, lastTimeOpened = :lastTimeOpened, "
                                "rating = :rating, imageFiltersJson = :imageFiltersJson, "
                                "lastTimeImageFiltersSet = :lastTimeImageFiltersSet WHERE id = :id"))) {
                        failure = update.lastError().text();
                        return false;
                    }
                    for (const ComicInfo &r : reported) {
                        bool found = false;
                        ComicDB stored = DBHelper::loadComic(r.id, db, found);
                        // The id alone is not enough: if the hash differs, the row describes
                        // another comic than the client means, and its progress must not be
                        // touched.
                        if (!found || stored.info.hash != r.hash)
                            continue;
                        // A reference into `stored`, so the merged values written below are also
                        // the ones appended to `newer`.
                        ComicInfo &l = stored.info;

                        const quint64 lOpened = timestampOf(l.lastTimeOpened);
                        const quint64 rOpened = timestampOf(r.lastTimeOpened);
                        const quint64 lFilters = timestampOf(l.lastTimeImageFiltersSet);
                        const quint64 rFilters = timestampOf(r.lastTimeImageFiltersSet);

                        // Has to be worked out before the fields of `l` are overwritten. Page 12
                        // here against 8 reported counts as newer; page 1 against 0 does so only
                        // if the comic is marked as opened or another condition holds.
                        const bool newerOnServer = (l.currentPage > 1 && l.currentPage > r.currentPage)
                                || (l.read && !r.read)
                                || (l.hasBeenOpened && l.currentPage > r.currentPage)
                                || (lOpened != 0 && rOpened == 0)
                                || (clientSendsImageFilters && lFilters > rFilters);

                        // Progress never goes back: 12 here and 8 reported gives 12. The read and
                        // opened marks likewise can be set by a report but not cleared.
                        const int page = qMax(l.currentPage, r.currentPage);
                        // Without a known page count the end cannot be recognised, and the read
                        // mark depends on the two sides alone.
                        const bool reachedEnd = !l.numPages.isNull() && page == l.numPages.toInt();
                        const bool read = reachedEnd || l.read || r.read;
                        bool opened = l.hasBeenOpened;
                        // A client that does not send the mark shows by a page above 0 that the
                        // comic was opened.
                        if (clientSendsHasBeenOpened)
                            opened = opened || r.hasBeenOpened;
                        else
                            opened = opened || r.currentPage > 0;
                        const quint64 lastOpened = (rOpened != 0 && rOpened > lOpened) ? rOpened : lOpened;
                        // Ratings carry no time, so a reported one above 0 replaces the stored
                        // one, and 0 leaves it as it is.
                        const int rating = r.rating > 0 ? r.rating : l.rating;
                        // The filters and their time are taken over together, or later comparisons
                        // would go by the wrong time. With equal times the stored filters stay.
                        if (clientSendsImageFilters && rFilters > lFilters) {
                            l.imageFiltersJson = r.imageFiltersJson;
                            l.lastTimeImageFiltersSet = r.lastTimeImageFiltersSet;
                        }

                        l.currentPage = page;
                        l.read = read;
                        l.hasBeenOpened = opened;
                        // Keeps NULL when neither side has a time, where writing 0 would turn "no
                        // time" into a value.
                        l.lastTimeOpened = lastOpened == 0 && l.lastTimeOpened.isNull() ? QVariant() : QVariant(lastOpened);
                        l.rating = rating;

                        update.bindValue(QStringLiteral(":read"), l.read ? 1 : 0);
                        update.bindValue(QStringLiteral(":currentPage"), l.currentPage);
                        update.bindValue(QStringLiteral(":hasBeenOpened"), l.hasBeenOpened ? 1 : 0);
                        update.bindValue(QStringLiteral(":lastTimeOpened"), l.lastTimeOpened);
                        update.bindValue(QStringLiteral(":rating"), l.rating);
                        update.bindValue(QStringLiteral(":imageFiltersJson"), l.imageFiltersJson);
                        update.bindValue(QStringLiteral(":lastTimeImageFiltersSet"), l.lastTimeImageFiltersSet);
                        update.bindValue(QStringLiteral(":id"), l.id);
                        if (!update.exec()) {
                            failure = update.lastError().text();
                            return false;
                        }
                        if (newerOnServer)
                            newer.append(stored);
                    }
                    return true;
                });
        if (!ok) {
            allOk = false;
            continue;
        }
        if (!newer.isEmpty())
            newerInLibrary.insert(libraryId, newer);
    }
    return allOk;
}

// The reports name no library, so each comic is looked up by hash in every library and updated
// wherever it is found. Each library has its own transaction, and one failing does not stop the
// rest.
bool DBHelper::updateFromRemoteClientWithHash(const QList<ComicInfo> &comics, QString *error)
{
    // Avoids opening each library's database when there is nothing to merge.
    if (comics.isEmpty())
        return true;
    bool allOk = true;
    const ZimbrelLibraries libraries;
    for (const LibraryEntry &entry : libraries.getLibraries()) {
        const bool ok = inLibraryTransaction(
                entry.path, "updateFromRemoteClientWithHash", error, [&](QSqlDatabase &db, QString &failure) {
                    QSqlQuery update(db);
                    if (!update.prepare(QStringLiteral(
                                "UPDATE comic_info SET read = :read, currentPage = :currentPage, "
                                "hasBeenOpened = :hasBeenOpened, lastTimeOpened = :lastTimeOpened, "
                                "rating = :rating WHERE id = :id"))) {
                        failure = update.lastError().text();
                        return false;
                    }
                    for (const ComicInfo &r : comics) {
                        ComicInfo stored = DBHelper::loadComicInfo(r.hash, db);
                        if (!stored.existOnDb)
                            continue;
                        if (r.currentPage > 0) {
                            // The reported page replaces the stored one even if it is lower,
                            // unlike the merge by id: 12 stored and 8 reported gives 8. A page of
                            // 0 changes neither the page nor the marks.
                            stored.currentPage = r.currentPage;
                            // Reaching the last page sets the read mark; going back to an earlier
                            // page does not clear it.
                            if (!stored.numPages.isNull() && stored.currentPage == stored.numPages.toInt())
                                stored.read = true;
                            stored.hasBeenOpened = true;
                        }
                        if (r.rating > 0)
                            stored.rating = r.rating;
                        update.bindValue(QStringLiteral(":read"), stored.read ? 1 : 0);
                        update.bindValue(QStringLiteral(":currentPage"), stored.currentPage);
                        update.bindValue(QStringLiteral(":hasBeenOpened"), stored.hasBeenOpened ? 1 : 0);
                        // The time of this merge, not one from the client, is stored for each
                        // comic found, even if neither its page nor its rating changed.
                        update.bindValue(QStringLiteral(":lastTimeOpened"), QDateTime::currentSecsSinceEpoch());
                        update.bindValue(QStringLiteral(":rating"), stored.rating);
                        update.bindValue(QStringLiteral(":id"), stored.id);
                        if (!update.exec()) {
                            failure = update.lastError().text();
                            return false;
                        }
                    }
                    return true;
                });
        allOk = allOk && ok;
    }
    return allOk;
}
