/*
 * Builds SQLite library databases for tests and reads them back, almost wholly by piping SQL text
 * into a sqlite3 process. An older schema is one long script: a base, then steps gated by atLeast,
 * then the version row, all run in a single process by createOlderDatabase. A current schema comes
 * from DataBaseManagement instead, and sqlite3 then adds the folder that identity reads back. The
 * functions share nothing but the files on disk, so a connection to a file should be closed before
 * the next call works on it. The programs sqlite3 and dd must be on the path.
 */
#ifndef MAINTENANCEFIXTURES_H
#define MAINTENANCEFIXTURES_H

// Fixtures of the database maintenance tests: library folders, databases of the current schema
// and of every older schema (written as plain SQL here, never through the code under test), and
// checks through the sqlite3 command-line program.

#include "databasemanagement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QStringList>
#include <QVersionNumber>

namespace MaintenanceFixtures {

// Runs SQL (or dot-commands) through the sqlite3 program; returns its trimmed output.
inline QString sqlite(const QString &databaseFile, const QString &sql, bool *ok = nullptr)
{
    QProcess process;
    // With -bail the script ends at its first failing statement, so later statements do not run on
    // a half-built database.
    process.start(QStringLiteral("sqlite3"), { QStringLiteral("-batch"), QStringLiteral("-bail"), databaseFile });
    process.write(sql.toUtf8());
    // sqlite3 reads its script until end of input. Without this close it would wait for more, and
    // the wait below would last its full 30 seconds.
    process.closeWriteChannel();
    // This is false when the program could not be started as well as when it ran out of time. In
    // both cases ok becomes false and the result holds whatever output had arrived.
    const bool finished = process.waitForFinished(30000);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Standard error is not part of the result, so a caller that passes no ok pointer cannot tell
    // a failed query from one that found no rows.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The file must exist before sqlite3 is asked: given a missing file, it opens an empty database,
// for which quick_check also answers "ok".
inline bool quickCheckOk(const QString &databaseFile)
{
    // The comparison runs before the final test of ok, so that test sees the value sqlite() has
    // just stored. The output "ok" counts only if the process also ended normally with exit code
    // 0.
    bool ok = false;
    return QFileInfo::exists(databaseFile) && sqlite(databaseFile, QStringLiteral("PRAGMA quick_check;"), &ok) == QLatin1String("ok") && ok;
}

inline QString makeLibrary(const QString &parentFolder, const QString &name)
{
    const QString library = QDir(parentFolder).filePath(name);
    // mkpath creates the missing parents too and accepts a folder that is already there. No
    // database is put in it yet.
    QDir().mkpath(library + QStringLiteral("/.zimbrellibrary"));
    return library;
}

// The name of folder row 2, which every fixture uses to tell databases apart.
inline QString identity(const QString &databaseFile)
{
    // Row 1 is the root folder, so row 2 is the first that can carry a name of its own. In an
    // older database it reads "Series A" unless the extra SQL changed it. A missing row gives an
    // empty string.
    return sqlite(databaseFile, QStringLiteral("SELECT name FROM folder WHERE id = 2;"));
}

// A database of the current schema made the way the programs make one, with one folder named
// `identityName` so the test can recognise it later.
inline bool createCurrentDatabase(const QString &databaseFile, const QString &identityName)
{
    {
        // The order matters: the connection name is read while the handle is still valid, then the
        // handle is dropped, and only then is the connection removed, because Qt warns about
        // removing one that is still in use. The connection is thus gone before sqlite3 writes to
        // the same file.
        QSqlDatabase db = DataBaseManagement::createDatabase(databaseFile);
        const bool open = db.isOpen();
        const QString name = db.connectionName();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        if (!open)
            return false;
    }
    // The name fills both places in the statement: "Old" gives the name 'Old' and the path '/Old'.
    // It is pasted into the SQL as it stands, so it must not contain a single quote.
    bool ok = false;
    sqlite(databaseFile,
           QStringLiteral("INSERT INTO folder (id, parentId, name, path) VALUES (2, 1, '%1', '/%1');").arg(identityName),
           &ok);
    return ok;
}

// Versions are compared number by number, not as text: "9.13.0" is at least "9.5.0" because 13 is
// greater than 5, although as strings they sort the other way round.
inline bool atLeast(const QString &version, const char *step)
{
    return QVersionNumber::fromString(version) >= QVersionNumber::fromString(QString::fromLatin1(step));
}

// SQLite adds one column per ALTER TABLE, hence one statement for each definition. Columns land at
// the end of the table in list order, and the 9.14.0 step of olderDatabaseSql depends on that
// order for comic_info.
inline QString alterAll(const QString &table, const QStringList &definitions)
{
    QString sql;
    for (const QString &definition : definitions)
        sql += QStringLiteral("ALTER TABLE %1 ADD COLUMN %2;\n").arg(table, definition);
    return sql;
}

// Each link table has the pair of ids as its primary key, so a comic can be in a given label or
// list only once. The cascades act only on connections that have turned foreign keys on.
inline QString labelTablesSql()
{
    // The one default list is inserted without an id. The table is empty at that point, so SQLite
    // gives it id 1.
    return QStringLiteral(
            "CREATE TABLE label (id INTEGER PRIMARY KEY, name TEXT NOT NULL, color TEXT NOT NULL, ordering INTEGER NOT NULL);\n"
            "CREATE INDEX label_ordering_index ON label (ordering);\n"
            "CREATE TABLE comic_label (comic_id INTEGER, label_id INTEGER, ordering INTEGER, "
            "FOREIGN KEY(label_id) REFERENCES label(id) ON DELETE CASCADE, "
            "FOREIGN KEY(comic_id) REFERENCES comic(id) ON DELETE CASCADE, PRIMARY KEY(label_id, comic_id));\n"
            "CREATE INDEX comic_label_ordering_index ON comic_label (ordering);\n"
            "CREATE TABLE reading_list (id INTEGER PRIMARY KEY, parentId INTEGER, ordering INTEGER DEFAULT 0, "
            "name TEXT NOT NULL, finished BOOLEAN DEFAULT 0, completed BOOLEAN DEFAULT 1, manga BOOLEAN DEFAULT 0, "
            "FOREIGN KEY(parentId) REFERENCES reading_list(id) ON DELETE CASCADE);\n"
            "CREATE INDEX reading_list_ordering_index ON reading_list (ordering);\n"
            "CREATE TABLE comic_reading_list (reading_list_id INTEGER, comic_id INTEGER, ordering INTEGER, "
            "FOREIGN KEY(reading_list_id) REFERENCES reading_list(id) ON DELETE CASCADE, "
            "FOREIGN KEY(comic_id) REFERENCES comic(id) ON DELETE CASCADE, PRIMARY KEY(reading_list_id, comic_id));\n"
            "CREATE INDEX comic_reading_list_ordering_index ON comic_reading_list (ordering);\n"
            "CREATE TABLE default_reading_list (id INTEGER PRIMARY KEY, name TEXT NOT NULL);\n"
            "CREATE TABLE comic_default_reading_list (comic_id INTEGER, default_reading_list_id INTEGER, ordering INTEGER, "
            "FOREIGN KEY(default_reading_list_id) REFERENCES default_reading_list(id) ON DELETE CASCADE, "
            "FOREIGN KEY(comic_id) REFERENCES comic(id) ON DELETE CASCADE, PRIMARY KEY(default_reading_list_id, comic_id));\n"
            "CREATE INDEX comic_default_reading_list_ordering_index ON comic_default_reading_list (ordering);\n"
            "INSERT INTO default_reading_list (name) VALUES ('Favorites');\n");
}

// The SQL of a library database as a program of schema `version` left it: the oldest tables,
// then every column and table that each later version added, in the order they were added.
// Two comics in folder "Series A"; comic 1 is a "bis" issue numbered 3, comic 2 a manga.
inline QString olderDatabaseSql(const QString &version)
{
    // The root folder is its own parent. The db_info table is created empty here and gets its row
    // at the very end. The hashes must differ, since that column is unique.
    QString sql = QStringLiteral(
            "CREATE TABLE comic_info (id INTEGER PRIMARY KEY, title TEXT, coverPage INTEGER DEFAULT 1, numPages INTEGER, "
            "number TEXT, isBis BOOLEAN, count INTEGER, volume TEXT, storyArc TEXT, arcNumber TEXT, arcCount INTEGER, "
            "genere TEXT, writer TEXT, penciller TEXT, inker TEXT, colorist TEXT, letterer TEXT, coverArtist TEXT, "
            "date TEXT, publisher TEXT, format TEXT, color BOOLEAN, ageRating TEXT, synopsis TEXT, characters TEXT, "
            "notes TEXT, hash TEXT UNIQUE NOT NULL, edited BOOLEAN DEFAULT 0, read BOOLEAN DEFAULT 0);\n"
            "CREATE TABLE folder (id INTEGER PRIMARY KEY, parentId INTEGER NOT NULL, name TEXT NOT NULL, path TEXT NOT NULL, "
            "FOREIGN KEY(parentId) REFERENCES folder(id) ON DELETE CASCADE);\n"
            "CREATE TABLE comic (id INTEGER PRIMARY KEY, parentId INTEGER NOT NULL, comicInfoId INTEGER NOT NULL, "
            "fileName TEXT NOT NULL, path TEXT, FOREIGN KEY(parentId) REFERENCES folder(id) ON DELETE CASCADE, "
            "FOREIGN KEY(comicInfoId) REFERENCES comic_info(id));\n"
            "CREATE TABLE db_info (version TEXT NOT NULL);\n"
            "INSERT INTO folder (id, parentId, name, path) VALUES (1, 1, 'root', '/'), (2, 1, 'Series A', '/Series A');\n"
            "INSERT INTO comic_info (id, title, number, isBis, hash) VALUES (1, 'First', '3', 1, 'hash-one'), (2, 'Second', '4', 0, 'hash-two');\n"
            "INSERT INTO comic (id, parentId, comicInfoId, fileName, path) VALUES "
            "(1, 2, 1, 'issue1.cbz', '/Series A/issue1.cbz'), (2, 2, 2, 'issue2.cbz', '/Series A/issue2.cbz');\n");

    // The steps are not exclusive: a version passes every test up to its own number. "8.0.0" takes
    // the steps for 7.0.0, 7.0.3 and 8.0.0 and skips the rest.
    if (atLeast(version, "7.0.0")) {
        sql += alterAll(QStringLiteral("comic_info"),
                        { QStringLiteral("hasBeenOpened BOOLEAN DEFAULT 0"), QStringLiteral("rating INTEGER DEFAULT 0"),
                          QStringLiteral("currentPage INTEGER DEFAULT 1"), QStringLiteral("bookmark1 INTEGER DEFAULT -1"),
                          QStringLiteral("bookmark2 INTEGER DEFAULT -1"), QStringLiteral("bookmark3 INTEGER DEFAULT -1"),
                          QStringLiteral("brightness INTEGER DEFAULT -1"), QStringLiteral("contrast INTEGER DEFAULT -1"),
                          QStringLiteral("gamma INTEGER DEFAULT -1") });
        // Comic 1 gets values other than the defaults of 0 and 1, so a test can tell values that
        // survived from columns that were merely filled in again. Comic 2 keeps the defaults.
        sql += QStringLiteral("UPDATE comic_info SET rating = 4, currentPage = 7 WHERE id = 1;\n");
    }
    if (atLeast(version, "7.0.3")) {
        sql += alterAll(QStringLiteral("folder"),
                        { QStringLiteral("finished BOOLEAN DEFAULT 0"), QStringLiteral("completed BOOLEAN DEFAULT 1") });
        sql += alterAll(QStringLiteral("comic_info"), { QStringLiteral("comicVineID TEXT DEFAULT NULL") });
    }
    if (atLeast(version, "8.0.0")) {
        sql += labelTablesSql();
        // One label holding comic 1 gives the new tables a row that a later conversion could lose.
        sql += QStringLiteral("INSERT INTO label (id, name, color, ordering) VALUES (1, 'Keep', 'red', 1);\n"
                              "INSERT INTO comic_label (comic_id, label_id, ordering) VALUES (1, 1, 0);\n");
    }
    if (atLeast(version, "9.5.0")) {
        sql += alterAll(QStringLiteral("folder"),
                        { QStringLiteral("numChildren INTEGER"), QStringLiteral("firstChildHash TEXT"),
                          QStringLiteral("customImage TEXT") });
        sql += alterAll(QStringLiteral("comic_info"),
                        { QStringLiteral("lastTimeOpened INTEGER"), QStringLiteral("coverSizeRatio REAL"),
                          QStringLiteral("originalCoverSize TEXT") });
        sql += QStringLiteral("CREATE INDEX last_time_opened_index ON comic_info (lastTimeOpened);\n");
    }
    if (atLeast(version, "9.8.0")) {
        sql += alterAll(QStringLiteral("comic_info"), { QStringLiteral("manga BOOLEAN DEFAULT 0") });
        sql += alterAll(QStringLiteral("folder"), { QStringLiteral("manga BOOLEAN DEFAULT 0") });
        // Only comic 2 and its folder are marked, leaving comic 1 and the root at 0, so both
        // values occur in both tables.
        sql += QStringLiteral("UPDATE comic_info SET manga = 1 WHERE id = 2;\nUPDATE folder SET manga = 1 WHERE id = 2;\n");
    }
    if (atLeast(version, "9.13.0")) {
        sql += alterAll(QStringLiteral("comic_info"),
                        { QStringLiteral("added INTEGER"), QStringLiteral("type INTEGER DEFAULT 0"),
                          QStringLiteral("editor TEXT"), QStringLiteral("imprint TEXT"), QStringLiteral("teams TEXT"),
                          QStringLiteral("locations TEXT"), QStringLiteral("series TEXT"),
                          QStringLiteral("alternateSeries TEXT"), QStringLiteral("alternateNumber TEXT"),
                          QStringLiteral("alternateCount INTEGER"), QStringLiteral("languageISO TEXT"),
                          QStringLiteral("seriesGroup TEXT"), QStringLiteral("mainCharacterOrTeam TEXT"),
                          QStringLiteral("review TEXT"), QStringLiteral("tags TEXT") });
        sql += alterAll(QStringLiteral("folder"),
                        { QStringLiteral("added INTEGER"), QStringLiteral("updated INTEGER"),
                          QStringLiteral("type INTEGER DEFAULT 0") });
        // The old flag becomes the new type: comic 2 and folder 2 get type 1, comic 1 and the root
        // type 0. This relies on the 9.8.0 step, which every version reaching this one has also
        // taken.
        sql += QStringLiteral("UPDATE comic_info SET type = manga;\nUPDATE folder SET type = manga;\n");
    }
    // SQLite cannot change the type of a column in place, so the table is rebuilt to make rating
    // REAL; the 4 of comic 1 becomes 4.0. SELECT * copies by position, so the new table must list
    // its columns exactly in the order in which the base and the steps above produced them. Two
    // swapped names would put values in the wrong columns without an error.
    if (atLeast(version, "9.14.0")) {
        // Foreign keys are turned off because rows of comic refer to the table being dropped. The
        // setting belongs to this connection and ends with the process. The reference in comic is
        // by name, so it finds the renamed table.
        sql += QStringLiteral(
                "PRAGMA foreign_keys = OFF;\n"
                "CREATE TABLE comic_info_new (id INTEGER PRIMARY KEY, title TEXT, coverPage INTEGER DEFAULT 1, numPages INTEGER, "
                "number TEXT, isBis BOOLEAN, count INTEGER, volume TEXT, storyArc TEXT, arcNumber TEXT, arcCount INTEGER, "
                "genere TEXT, writer TEXT, penciller TEXT, inker TEXT, colorist TEXT, letterer TEXT, coverArtist TEXT, "
                "date TEXT, publisher TEXT, format TEXT, color BOOLEAN, ageRating TEXT, synopsis TEXT, characters TEXT, "
                "notes TEXT, hash TEXT UNIQUE NOT NULL, edited BOOLEAN DEFAULT 0, read BOOLEAN DEFAULT 0, "
                "hasBeenOpened BOOLEAN DEFAULT 0, rating REAL DEFAULT 0, currentPage INTEGER DEFAULT 1, "
                "bookmark1 INTEGER DEFAULT -1, bookmark2 INTEGER DEFAULT -1, bookmark3 INTEGER DEFAULT -1, "
                "brightness INTEGER DEFAULT -1, contrast INTEGER DEFAULT -1, gamma INTEGER DEFAULT -1, comicVineID TEXT, "
                "lastTimeOpened INTEGER, coverSizeRatio REAL, originalCoverSize STRING, manga BOOLEAN DEFAULT 0, "
                "added INTEGER, type INTEGER DEFAULT 0, editor TEXT, imprint TEXT, teams TEXT, locations TEXT, "
                "series TEXT, alternateSeries TEXT, alternateNumber TEXT, alternateCount INTEGER, languageISO TEXT, "
                "seriesGroup TEXT, mainCharacterOrTeam TEXT, review TEXT, tags TEXT);\n"
                "INSERT INTO comic_info_new SELECT * FROM comic_info;\n"
                "DROP TABLE comic_info;\n"
                "ALTER TABLE comic_info_new RENAME TO comic_info;\n");
    }
    // These columns must come after the rebuild: added earlier, they would give the old table more
    // columns than the new one, and the copy would fail.
    if (atLeast(version, "9.16.0")) {
        sql += alterAll(QStringLiteral("comic_info"),
                        { QStringLiteral("imageFiltersJson TEXT"), QStringLiteral("lastTimeImageFiltersSet INTEGER DEFAULT 0"),
                          QStringLiteral("lastTimeCoverSet INTEGER DEFAULT 0"), QStringLiteral("usesExternalCover BOOLEAN DEFAULT 0"),
                          QStringLiteral("lastTimeMetadataSet INTEGER DEFAULT 0") });
    }
    // The version is written last, so a script that stopped at a failing step leaves a database
    // without a version row.
    sql += QStringLiteral("INSERT INTO db_info (version) VALUES ('%1');\n").arg(version);
    return sql;
}

// The extra SQL runs after the version row, in the same process, so it can use every table of that
// version and even change the version. The file should be new: over an existing library the first
// CREATE TABLE fails and the result is false.
inline bool createOlderDatabase(const QString &databaseFile, const QString &version, const QString &extraSql = QString())
{
    bool ok = false;
    sqlite(databaseFile, olderDatabaseSql(version) + extraSql, &ok);
    return ok;
}

// The schema as sqlite3 reports it, in a form that does not depend on how the statements were
// spelled: every table's columns (comic_info in column order, the others by name, since their
// columns were appended over the years in another order than a new database declares them),
// foreign keys and indexes.
inline QString schemaSummary(const QString &databaseFile)
{
    // The third column is the sort key: comic_info gets its position padded to three digits, so
    // that '010' follows '009' as text, while other tables get an empty key and fall back to the
    // column name. A missing default prints as NULL, just like a column declared DEFAULT NULL, so
    // the two spellings compare equal.
    return sqlite(databaseFile, QStringLiteral(
            ".mode list\n"
            "SELECT 'table', m.name, CASE WHEN m.name = 'comic_info' THEN printf('%03d', p.cid) ELSE '' END, "
            "p.name, p.type, p.\"notnull\", ifnull(p.dflt_value, 'NULL'), p.pk "
            "FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table' "
            "ORDER BY m.name, 3, p.name;\n"
            "SELECT 'fk', m.name, f.\"from\", f.\"table\", f.\"to\", f.on_delete "
            "FROM sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table' "
            "ORDER BY m.name, f.\"from\";\n"
            "SELECT 'index', m.name, i.name, i.\"unique\", group_concat(c.name) "
            "FROM sqlite_master m, pragma_index_list(m.name) i, pragma_index_info(i.name) c "
            "WHERE m.type = 'table' GROUP BY m.name, i.name ORDER BY m.name, i.name;\n"));
}

// Everything in the metadata folder besides the database itself and the managed folders.
inline QStringList strayFiles(const QString &libraryPath)
{
    // Only files are listed, so a leftover folder is not reported. Hidden and system entries are
    // included to catch leftovers that a plain listing would pass over; a library.zdb-journal, for
    // example, counts as stray.
    QDir folder(libraryPath + QStringLiteral("/.zimbrellibrary"));
    QStringList stray = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    stray.removeAll(QStringLiteral("library.zdb"));
    stray.removeAll(QStringLiteral("id"));
    return stray;
}

// Overwrites one byte of a database page with dd.
inline bool damagePage(const QString &databaseFile, qint64 page, qint64 offsetInPage, const QByteArray &bytes)
{
    // The page size comes from the database itself. If sqlite3 cannot read it, the text converts
    // to 0 and nothing is written. Pages count from 1, as in SQLite.
    const qint64 pageSize = sqlite(databaseFile, QStringLiteral("PRAGMA page_size;")).toLongLong();
    if (pageSize <= 0 || page < 1)
        return false;
    const QString patch = databaseFile + QStringLiteral(".patch");
    {
        // The inner scope closes the file, and so flushes it, before dd reads it. All of the given
        // bytes are written, however many there are.
        QFile file(patch);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    // With 4096-byte pages, offset 10 in page 3 is 2 * 4096 + 10 = 8202.
    const qint64 offset = (page - 1) * pageSize + offsetInPage;
    // A block size of 1 makes seek count in bytes. Without notrunc, dd would cut the database off
    // right after the patched bytes.
    const int code = QProcess::execute(QStringLiteral("dd"),
                                       { QStringLiteral("if=") + patch, QStringLiteral("of=") + databaseFile,
                                         QStringLiteral("bs=1"), QStringLiteral("seek=%1").arg(offset),
                                         QStringLiteral("conv=notrunc"), QStringLiteral("status=none") });
    // The patch lies beside the database, where strayFiles would report it, so it goes whether or
    // not dd succeeded.
    QFile::remove(patch);
    return code == 0;
}

}

#endif
