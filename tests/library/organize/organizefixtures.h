#ifndef ORGANIZEFIXTURES_H
#define ORGANIZEFIXTURES_H

// Libraries for the organize tests: real cbz files scanned into a real library by the scanner,
// metadata written with the sqlite3 program, and the sqlite3 reads that check the outcome.
// Header-only, shared by this folder's tests.

#include "librarycreator.h"
#include "libraryprogram.h"
#include "organizepattern.h"
#include "organizetypes.h"
#include "planner.h"
#include "scanfixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>

namespace OrganizeFixtures {

struct Metadata {
    Metadata(const QString &series = {}, const QString &number = {}, const QString &title = {}, const QString &publisher = {})
        : series(series), number(number), title(title), publisher(publisher)
    {
    }
    QString series;
    QString number;
    QString title;
    QString publisher;
};

// Scans `root` into a new library with the real scanner; false when it failed.
inline bool scanLibrary(const QString &root)
{
    QSettings settings(root + QStringLiteral("/../scan-settings.ini"), QSettings::IniFormat);
    LibraryCreator creator(&settings);
    bool failed = false;
    QObject::connect(&creator, &LibraryCreator::failedCreatingDB, &creator, [&failed] { failed = true; }, Qt::DirectConnection);
    QObject::connect(&creator, &LibraryCreator::failedOpeningDB, &creator, [&failed] { failed = true; }, Qt::DirectConnection);
    creator.createLibrary(root, libraryDataFolderPath(root));
    creator.start();
    creator.wait();
    return !failed && QFile::exists(libraryDatabaseFilePath(root));
}

inline QString sql(const QString &root, const QString &statement)
{
    return LibraryFixtures::sqlite(libraryDatabaseFilePath(root), statement);
}

inline QString quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The statement that sets the metadata of the comic at the library-relative `path`.
inline QString metadataStatement(const QString &path, const Metadata &meta)
{
    auto value = [](const QString &text) { return text.isEmpty() ? QStringLiteral("NULL") : quoted(text); };
    return QStringLiteral("UPDATE comic_info SET series = %1, number = %2, title = %3, publisher = %4 "
                          "WHERE id = (SELECT comicInfoId FROM comic WHERE path = %5);")
        .arg(value(meta.series), value(meta.number), value(meta.title), value(meta.publisher), quoted(path));
}

// Sets the metadata of the comic at the library-relative `path` through sqlite3.
inline bool setMetadata(const QString &root, const QString &path, const Metadata &meta)
{
    return sql(root, metadataStatement(path, meta) + QStringLiteral(" SELECT changes();")) == QLatin1String("1");
}

// Every comic of the library as "path|folder path|fileName", sorted: the rows the files must match.
inline QStringList comicRows(const QString &root)
{
    QStringList rows = sql(root, QStringLiteral("SELECT c.path || '|' || f.path || '|' || c.fileName FROM comic c "
                                                "JOIN folder f ON f.id = c.parentId ORDER BY c.path"))
                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return rows;
}

inline QStringList folderRows(const QString &root)
{
    return sql(root, QStringLiteral("SELECT id || '|' || path || '|' || parentId FROM folder ORDER BY id"))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The comic files below root (metadata folder left out), library-relative, sorted.
inline QStringList filesOnDisk(const QString &root, bool withHidden = true)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    const QString data = libraryDataFolderPath(root) + QLatin1Char('/');
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(data) && (withHidden || !it.fileName().startsWith(QLatin1Char('.'))))
            files.append(path.mid(root.size()));
    }
    files.sort();
    return files;
}

// Library rows and files agree: every comic row names a file that exists in its folder row's
// folder, and every file is a comic row.
inline bool filesMatchDatabase(const QString &root, QString *why)
{
    QStringList fromRows;
    for (const QString &row : comicRows(root)) {
        const QStringList parts = row.split(QLatin1Char('|'));
        if (parts.size() != 3) {
            *why = QStringLiteral("bad row ") + row;
            return false;
        }
        const QString folder = parts.at(1) == QLatin1String("/") ? QString() : parts.at(1);
        if (folder + QLatin1Char('/') + parts.at(2) != parts.at(0)) {
            *why = QStringLiteral("row path and folder disagree: ") + row;
            return false;
        }
        fromRows.append(parts.at(0));
    }
    fromRows.sort();
    const QStringList files = filesOnDisk(root, false);
    if (fromRows != files) {
        *why = QStringLiteral("rows %1 files %2").arg(fromRows.join(QLatin1Char(',')), files.join(QLatin1Char(',')));
        return false;
    }
    return true;
}

// A ComicEntry without a library: the file's own name, the given metadata.
inline OrganizeFiles::ComicEntry entry(quint64 id, const QString &path, const Metadata &meta = {})
{
    OrganizeFiles::ComicEntry e;
    e.comicId = id;
    e.path = QDir::cleanPath(path);
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    e.baseName = dot < 0 ? name : name.left(dot);
    e.suffix = dot < 0 ? QString() : name.mid(dot);
    e.missing = !QFileInfo::exists(path);
    e.series = meta.series;
    e.number = meta.number;
    e.title = meta.title;
    e.publisher = meta.publisher;
    return e;
}

// Writes a one-page cbz per path (library-relative), scans the library and sets the metadata.
inline bool makeLibrary(const QString &root, const QList<QPair<QString, Metadata>> &comics)
{
    int seed = 1;
    for (const auto &comic : comics)
        if (!ScanFixtures::makeCbz(root + comic.first, 1, seed++))
            return false;
    if (!scanLibrary(root))
        return false;
    // One sqlite3 run for all of them; every comic must have had its row changed.
    QString statements = QStringLiteral("BEGIN;");
    for (const auto &comic : comics)
        statements += metadataStatement(comic.first, comic.second);
    statements += QStringLiteral("COMMIT; SELECT total_changes();");
    return sql(root, statements) == QString::number(comics.size());
}

// The library's comics as the coordinator hands them on, ordered by path.
inline QList<OrganizeFiles::ComicEntry> libraryEntries(const QString &root)
{
    const QHash<QString, qulonglong> ids = TestSupport::comicIds(libraryDatabaseFilePath(root));
    QStringList paths = ids.keys();
    paths.sort();
    QList<OrganizeFiles::ComicEntry> entries;
    QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(root));
    for (const QString &path : std::as_const(paths))
        entries.append(OrganizeFiles::comicEntryFor(DBHelper::loadComic(ids.value(path), db), root));
    DataBaseManagement::removeConnection(db);
    return entries;
}

inline QList<OrganizeFiles::FileMove> planMoves(const QString &root, const QString &base, OrganizeFiles::Mode mode,
                                                const QString &pattern)
{
    OrganizeFiles::Planner planner(libraryEntries(root), base, mode);
    return OrganizeFiles::fileMovesFor(planner.plan(pattern, {}), base);
}

// A copy of a whole library folder (files and database), so a library scanned once serves many cases.
inline bool copyLibrary(const QString &from, const QString &to)
{
    return TestSupport::run(QStringLiteral("cp"), { QStringLiteral("-a"), from, to }) == 0;
}

inline bool touch(const QString &path, const QByteArray &data = QByteArray("comic"))
{
    return ScanFixtures::writeFile(path, data.isEmpty() ? QByteArray("x") : data);
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

#endif
