// Schema versions and the upgrade of older library databases.

#include "databasemaintenanceprivate.h"
#include "databasemanagement.h"
#include "dbhelper.h"
#include "librarymaintenancelock.h"

#include <QImageReader>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Carries what the upgrade steps share. `db` is a reference, so the steps work on the caller's
// connection inside its transaction, and the context must not outlive it. `lastError` is
// overwritten by each failing step and ends with the text of the latest failure.
struct UpgradeContext {
    QSqlDatabase &db;
    QString libraryPath;
    QString lastError;
};

bool run(UpgradeContext &context, const QString &statement)
{
    QSqlQuery query(context.db);
    if (query.exec(statement))
        return true;
    context.lastError = query.lastError().text();
    QLOG_ERROR() << "Database upgrade statement failed:" << statement << context.lastError;
    return false;
}

// addColumns() reports only a bool and logs the details, so the text for the caller is made here
// and names just the table.
bool addStepColumns(UpgradeContext &context, const QString &table, const QStringList &columns)
{
    if (DataBaseManagement::addColumns(table, columns, context.db))
        return true;
    context.lastError = QStringLiteral("Unable to add columns to %1").arg(table);
    return false;
}

// Best effort: a failed SELECT or UPDATE does not fail the upgrade and leaves coverSizeRatio as it
// was. The covers are found through the library folder and the row's hash, so the result depends
// on files outside the database.
void fillCoverSizeRatios(UpgradeContext &context)
{
    QSqlQuery select(context.db);
    if (!select.exec(QStringLiteral("SELECT id, hash FROM comic_info")))
        return;
    QSqlQuery update(context.db);
    update.prepare(QStringLiteral("UPDATE comic_info SET coverSizeRatio = :coverSizeRatio WHERE id = :id"));
    while (select.next()) {
        const QString cover = comicCoverFilePath(context.libraryPath, select.value(1).toString());
        // The header is enough for the size; nothing is decoded.
        const QSize size = QImageReader(cover).size();
        // The casts avoid integer division: a cover of 600 x 900 gives about 0.667 instead of 0.
        // When the image cannot be read, Qt reports -1 x -1 and the ratio becomes 1.
        const float ratio = static_cast<float>(size.width()) / static_cast<float>(size.height());
        update.bindValue(QStringLiteral(":coverSizeRatio"), ratio);
        update.bindValue(QStringLiteral(":id"), select.value(0));
        update.exec();
    }
}

// The comic-information columns before the last five, which the newest step adds.
QString comicInfoColumnsBeforeImageFilters()
{
    QString columns = DataBaseManagement::comicInfoColumnsDefinition();
    // The cut falls before the comma, so "(..., tags TEXT, imageFiltersJson TEXT, ...)" becomes
    // "(..., tags TEXT" and needs its closing bracket again. indexOf gives -1 when the name is
    // absent, and then the whole definition is returned.
    const int cut = columns.indexOf(QLatin1String(", imageFiltersJson"));
    if (cut > 0)
        return columns.left(cut) + QLatin1Char(')');
    return columns;
}

// SQLite cannot change a column's type in place, so the table is made anew, filled, and put in the
// old one's place; rating, for one, was added as INTEGER and is REAL in the definition. The ids
// are copied and the final name is the old one, so the comicInfoId links of comic still fit.
bool rebuildComicInfo(UpgradeContext &context, QSqlQuery &foreignKeysOff)
{
    if (!foreignKeysOff.exec()) {
        context.lastError = foreignKeysOff.lastError().text();
        return false;
    }
    QSqlQuery create(context.db);
    QSqlQuery copy(context.db);
    QSqlQuery drop(context.db);
    // SELECT * copies by position, not by name. This works because the earlier steps append their
    // columns in the order of the definition, so a reordered step would put values into the wrong
    // columns. With foreign keys on, the DROP would fail while comic rows still refer to
    // comic_info.
    const bool dropped =
            create.exec(QStringLiteral("CREATE TABLE comic_info_migration") + comicInfoColumnsBeforeImageFilters())
            && copy.exec(QStringLiteral("INSERT INTO comic_info_migration SELECT * FROM comic_info"))
            && drop.exec(QStringLiteral("DROP TABLE comic_info"));
    if (!dropped) {
        // The && chain stops at the first failure, so the queries after it never ran and hold no
        // error. The first valid error is thus the cause.
        const QSqlError failed = create.lastError().isValid() ? create.lastError()
                : copy.lastError().isValid()                 ? copy.lastError()
                                                             : drop.lastError();
        context.lastError = failed.text();
        QLOG_ERROR() << "Migration failed1:" << drop.lastError().text();
        return false;
    }
    QSqlQuery rename(context.db);
    if (!rename.exec(QStringLiteral("ALTER TABLE comic_info_migration RENAME TO comic_info"))) {
        context.lastError = rename.lastError().text();
        QLOG_ERROR() << "Migration failed2:" << rename.lastError().text();
        return false;
    }
    return true;
}

}

// Gives the version field of the first db_info row. A missing file, a failed open and an empty
// table all end in an empty text, which compareVersions() ranks below any release number.
QString DataBaseManagement::readDatabaseVersion(const QString &databaseFilePath)
{
    QString version;
    QString connection;
    {
        QSqlDatabase db = loadDatabaseFromFile(databaseFilePath);
        // Kept outside the block because the handle and the query have to be gone before the
        // connection is removed. It is empty when nothing was opened.
        connection = db.connectionName();
        if (db.isValid() && db.isOpen()) {
            QSqlQuery query(db);
            if (query.prepare(QStringLiteral("SELECT * FROM db_info")) && query.exec() && query.next())
                version = query.value(QStringLiteral("version")).toString();
        }
    }
    if (!connection.isEmpty())
        QSqlDatabase::removeDatabase(connection);
    return version;
}

// Compares numbers, not text: for "9.8.0" and "9.13.0" the first parts are equal and 8 < 13 gives
// -1, where a text comparison would say the opposite. A part that is not a number, or too large
// for 64 bits, counts as 0.
int DataBaseManagement::compareVersions(const QString &a, const QString &b)
{
    const QStringList partsA = a.split(QLatin1Char('.'));
    const QStringList partsB = b.split(QLatin1Char('.'));
    const qsizetype common = std::min(partsA.size(), partsB.size());
    for (qsizetype i = 0; i < common; ++i) {
        const qlonglong numberA = partsA[i].toLongLong(nullptr, 10);
        const qlonglong numberB = partsB[i].toLongLong(nullptr, 10);
        if (numberA != numberB)
            return numberA < numberB ? -1 : 1;
    }
    // With all common parts equal the shorter version is the older one, so "9.8" against "9.8.0"
    // gives -1.
    if (partsA.size() == partsB.size())
        return 0;
    return partsA.size() < partsB.size() ? -1 : 1;
}

bool DataBaseManagement::addColumns(const QString &tableName, const QStringList &columnDefinitions,
                                    QSqlDatabase &db)
{
    bool ok = true;
    for (const QString &definition : columnDefinitions) {
        // Table names and definitions are the upgrade's own constants, never outside input.
        QSqlQuery query(db);
        // ALTER TABLE takes one column at a time and puts it last, so the order of the list
        // becomes the order in the table. Existing rows get the DEFAULT, or null without one.
        // Adding a column that already exists fails.
        if (!query.prepare(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(tableName, definition))
            || !query.exec()) {
            QLOG_ERROR() << "addColumns: failed to add" << definition << "to" << tableName
                         << query.lastError().text();
            ok = false;
        }
    }
    return ok;
}

bool DataBaseManagement::updateToCurrentVersion(const QString &libraryPath, bool skipLock, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    // Declared at function level so that the lock object lasts from before the backup until the
    // return, after the connection has been removed.
    std::unique_ptr<LibraryMaintenanceLock> lock;
    if (!skipLock) {
        lock = std::make_unique<LibraryMaintenanceLock>(libraryPath);
        if (!lock->tryLock(false)) {
            QLOG_ERROR() << "Database upgrade blocked:" << lock->errorMessage();
            return fail(lock->errorMessage());
        }
    }

    QString backupError;
    // Comes before any step, so a failed backup ends the upgrade with the schema untouched.
    if (!backupDatabase(libraryPath, BackupReason::BeforeUpgrade, &backupError)) {
        QLOG_ERROR() << "Database upgrade blocked:" << backupError;
        return fail(backupError);
    }

    const QString databasePath = libraryDatabaseFilePath(libraryPath);
    // An empty version counts as 0 and selects every step. If the columns are in fact there,
    // adding them again fails and the whole upgrade is rolled back.
    const QString version = readDatabaseVersion(databasePath);
    // Each flag is fixed from the starting version before anything changes. From "9.8.0" the 9.8.0
    // step is off, as equal is not older, and 9.13.0, 9.14.0 and 9.16.0 are on. From "9.16.0" no
    // step runs, though the backup is made and the version row written all the same.
    const auto olderThan = [&version](const char *step) {
        return compareVersions(version, QString::fromLatin1(step)) < 0;
    };
    const bool to700 = olderThan("7.0.0");
    const bool to703 = olderThan("7.0.3");
    const bool to800 = olderThan("8.0.0");
    const bool to950 = olderThan("9.5.0");
    const bool to980 = olderThan("9.8.0");
    const bool to9130 = olderThan("9.13.0");
    const bool to9140 = olderThan("9.14.0");
    const bool to9160 = olderThan("9.16.0");

    QString connection;
    bool result = true;
    QString failure;
    {
        QSqlDatabase db = loadDatabaseFromFile(databasePath);
        connection = db.connectionName();
        if (!db.isValid() || !db.isOpen()) {
            // Reporting success here would hand an old schema to code that expects the new one.
            result = false;
            failure = QStringLiteral("Unable to open database: %1").arg(databasePath);
        } else {
            UpgradeContext context { db, libraryPath, QString() };
            QSqlQuery foreignKeysOff(db);
            foreignKeysOff.prepare(QStringLiteral("PRAGMA foreign_keys = OFF"));
            foreignKeysOff.exec();

            // SQLite's transactions cover schema changes too, so created, altered and dropped
            // tables are undone together with the data and the version row.
            const bool inTransaction = db.transaction();
            if (!inTransaction) {
                QLOG_ERROR() << "Failed to start transaction for database update";
                result = false;
                failure = QStringLiteral("Failed to start transaction for database update");
            } else {
                // The &= does not short-circuit: later steps still run after a failure and log
                // their own errors, and `result` stays false so that everything is rolled back.
                // The steps go from oldest to newest because later ones use columns that earlier
                // ones add.
                if (to700)
                    result &= addStepColumns(context, QStringLiteral("comic_info"),
                                         { QStringLiteral("hasBeenOpened BOOLEAN DEFAULT 0"),
                                           QStringLiteral("rating INTEGER DEFAULT 0"),
                                           QStringLiteral("currentPage INTEGER DEFAULT 1"),
                                           QStringLiteral("bookmark1 INTEGER DEFAULT -1"),
                                           QStringLiteral("bookmark2 INTEGER DEFAULT -1"),
                                           QStringLiteral("bookmark3 INTEGER DEFAULT -1"),
                                           QStringLiteral("brightness INTEGER DEFAULT -1"),
                                           QStringLiteral("contrast INTEGER DEFAULT -1"),
                                           QStringLiteral("gamma INTEGER DEFAULT -1") });
                if (to703) {
                    result &= addStepColumns(context, QStringLiteral("folder"),
                                         { QStringLiteral("finished BOOLEAN DEFAULT 0"),
                                           QStringLiteral("completed BOOLEAN DEFAULT 1") });
                    result &= addStepColumns(context, QStringLiteral("comic_info"),
                                         { QStringLiteral("comicVineID TEXT DEFAULT NULL") });
                }
                if (to800) {
                    if (!createV8Tables(db)) {
                        result = false;
                        context.lastError = QStringLiteral("Unable to create the label and reading list tables");
                    }
                }
                if (to950) {
                    result &= addStepColumns(context, QStringLiteral("folder"),
                                         { QStringLiteral("numChildren INTEGER"),
                                           QStringLiteral("firstChildHash TEXT"),
                                           QStringLiteral("customImage TEXT") });
                    result &= addStepColumns(context, QStringLiteral("comic_info"),
                                         { QStringLiteral("lastTimeOpened INTEGER"),
                                           QStringLiteral("coverSizeRatio REAL"),
                                           QStringLiteral("originalCoverSize TEXT") });
                    result &= run(context, QStringLiteral("CREATE INDEX last_time_opened_index ON comic_info (lastTimeOpened)"));
                    // Filling needs the new columns, so it is skipped once any step has failed.
                    // coverSizeRatio, for one, might not exist then.
                    if (result) {
                        DBHelper::updateChildrenInfo(db);
                        fillCoverSizeRatios(context);
                    }
                }
                if (to980) {
                    result &= addStepColumns(context, QStringLiteral("comic_info"),
                                         { QStringLiteral("manga BOOLEAN DEFAULT 0") });
                    result &= addStepColumns(context, QStringLiteral("folder"),
                                         { QStringLiteral("manga BOOLEAN DEFAULT 0") });
                }
                if (to9130) {
                    result &= addStepColumns(context, QStringLiteral("comic_info"),
                                         { QStringLiteral("added INTEGER"),
                                           QStringLiteral("type INTEGER DEFAULT 0"),
                                           QStringLiteral("editor TEXT"),
                                           QStringLiteral("imprint TEXT"),
                                           QStringLiteral("teams TEXT"),
                                           QStringLiteral("locations TEXT"),
                                           QStringLiteral("series TEXT"),
                                           QStringLiteral("alternateSeries TEXT"),
                                           QStringLiteral("alternateNumber TEXT"),
                                           QStringLiteral("alternateCount INTEGER"),
                                           QStringLiteral("languageISO TEXT"),
                                           QStringLiteral("seriesGroup TEXT"),
                                           QStringLiteral("mainCharacterOrTeam TEXT"),
                                           QStringLiteral("review TEXT"),
                                           QStringLiteral("tags TEXT") });
                    // Has to follow the step that adds `type`: manga 0 gives type 0 and manga 1
                    // gives type 1. The folder table gets the same treatment below.
                    result &= run(context, QStringLiteral("UPDATE comic_info SET type = manga"));
                    // Issue 12 with isBis set becomes 12.5, and a null number stays null. isBis is
                    // left at 1, so a second run would give 13; committing the new version
                    // together with this change is what prevents that.
                    result &= run(context, QStringLiteral("UPDATE comic_info SET number = number + 0.5 WHERE isBis = 1"));
                    result &= addStepColumns(context, QStringLiteral("folder"),
                                         { QStringLiteral("added INTEGER"),
                                           QStringLiteral("updated INTEGER"),
                                           QStringLiteral("type INTEGER DEFAULT 0") });
                    result &= run(context, QStringLiteral("UPDATE folder SET type = manga"));
                }
                // Must come before the next step, because the rebuilt table ends at `tags` and the
                // copy would fail on a source that already had the five newer columns.
                if (to9140)
                    result &= rebuildComicInfo(context, foreignKeysOff);
                // Appends the columns left out of the rebuild, which brings comic_info to the same
                // column order as in a newly created database.
                if (to9160)
                    result &= addStepColumns(context, QStringLiteral("comic_info"),
                                         { QStringLiteral("imageFiltersJson TEXT"),
                                           QStringLiteral("lastTimeImageFiltersSet INTEGER DEFAULT 0"),
                                           QStringLiteral("lastTimeCoverSet INTEGER DEFAULT 0"),
                                           QStringLiteral("usesExternalCover BOOLEAN DEFAULT 0"),
                                           QStringLiteral("lastTimeMetadataSet INTEGER DEFAULT 0") });

                if (!result) {
                    failure = QStringLiteral("Database upgrade failed: %1").arg(context.lastError);
                } else {
                    QSqlQuery setVersion(db);
                    setVersion.prepare(QStringLiteral("UPDATE db_info SET version = :version"));
                    setVersion.bindValue(QStringLiteral(":version"), QString::fromLatin1(kCurrentVersion));
                    // An UPDATE on an empty db_info succeeds but touches no row. Committing then
                    // would leave the database without a version, and the next upgrade would start
                    // over on a changed schema.
                    if (!setVersion.exec() || setVersion.numRowsAffected() < 1) {
                        result = false;
                        failure = QStringLiteral("Database upgrade failed: the version could not be recorded");
                    } else if (!db.commit()) {
                        QLOG_ERROR() << "Failed to commit transaction for database update";
                        result = false;
                        failure = QStringLiteral("Failed to commit transaction for database update");
                    }
                }
                // Also covers a failed commit: when COMMIT finds the database busy, the
                // transaction stays open and has to be ended here.
                if (!result)
                    db.rollback();
            }
            foreignKeysOff.finish();
            QSqlQuery foreignKeysOn(db);
            foreignKeysOn.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        }
    }
    if (!connection.isEmpty())
        QSqlDatabase::removeDatabase(connection);
    if (!result)
        return fail(failure);
    return true;
}
