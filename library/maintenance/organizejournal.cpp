/*
 * Decides whether a run that moved comic files left the library database behind. A journal of one
 * JSON record per line is read into parallel lists, whose paths stay root-relative until they are
 * checked against the library root and made absolute. The recorded steps are then strung together
 * per comic and held against the disk, newest step first, to find where the file stands now. That
 * place is finally compared with the path in the comic table. No state is shared between calls:
 * the Journal filled by the reader is what the later stages work from.
 */
#include "organizejournal.h"

#include "databasemanagement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSqlQuery>

#include <sys/stat.h>

namespace OrganizeFiles {

namespace {

// One step of a comic's file in a run, paths absolute.
struct Hop {
    QString from;
    QString to;
    quint64 file = 0; // identity of the file before the step; 0 when not recorded
    // Empty too when the recorded next place would lead out of the library.
    QString then; // where a file parked at `to` was to go next
    bool copy = false; // a copy across file systems was started for this step
};

// Rests on lstat, so a symbolic link counts as existing even when its target is gone.
bool exists(const QString &path)
{
    return fileIdentity(path) != 0;
}

// With root "/lib", the path "/lib/A/b.cbz" becomes "/A/b.cbz", the form that is compared with the
// comic table's path column.
QString relativeToRoot(const QString &root, const QString &path)
{
    return QLatin1Char('/') + QDir(root).relativeFilePath(path);
}

// The newest journal of the library, empty for none.
QString newestJournal(const QString &root)
{
    const QDir folder(journalFolderPath(root));
    // Newest means last by name; file times are not looked at, so journal names have to sort in
    // the order of their runs.
    const QStringList names = folder.entryList({ QStringLiteral("*.jsonl") }, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : folder.filePath(names.last());
}

} // namespace

quint64 fileIdentity(const QString &path)
{
    struct stat info;
    // Whatever makes lstat fail gives 0, not just a missing entry: a path that cannot be reached
    // counts as absent.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Folded into one number: the journal keeps it, and a rename never changes either part.
    return (quint64(info.st_dev) << 40) ^ quint64(info.st_ino);
}

QString journalFolderPath(const QString &libraryPath)
{
    return libraryDataFolderPath(QDir::cleanPath(libraryPath)) + QStringLiteral("/organize");
}

// Returns false when the file cannot be opened, and *journal is then untouched. Otherwise the
// records are applied in file order, which matters because failure records withdraw earlier ones
// and exchanges note their position among the moves.
bool readJournal(const QString &libraryPath, const QString &journalPath, Journal *journal)
{
    QFile file(journalPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    *journal = Journal();
    journal->path = journalPath;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // A line that does not parse, such as a last one cut short, gives an empty object; its
        // type is then empty, matches no branch and the line is skipped.
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        const QString type = record.value(QStringLiteral("type")).toString();
        auto move = [&record] {
            return FileMove { quint64(record.value(QStringLiteral("comicId")).toDouble()),
                record.value(QStringLiteral("from")).toString(), record.value(QStringLiteral("to")).toString() };
        };
        if (type == QLatin1String("header")) {
            journal->startedAt = qint64(record.value(QStringLiteral("startedAt")).toDouble());
            journal->base = QDir::cleanPath(libraryPath + QLatin1Char('/') + record.value(QStringLiteral("base")).toString());
        } else if (type == QLatin1String("move")) {
            journal->moves.append(move());
            // The identity is read from a string: with the device number shifted by 40 bits it can
            // pass 2^53, above which a JSON number read as a double is no longer exact.
            journal->moveFiles.append(record.value(QStringLiteral("file")).toString().toULongLong());
            journal->moveThens.append(record.value(QStringLiteral("then")).toString());
        } else if (type == QLatin1String("copy")) {
            journal->copies.append(move());
            journal->copyPartials.append(record.value(QStringLiteral("partial")).toString());
        } else if (type == QLatin1String("libraryUpdated")) {
            journal->libraryUpdated = true;
        } else if (type == QLatin1String("moveFailed")) {
            const FileMove failed = move();
            // Searched from the end, so that of several equal moves the latest is withdrawn. The
            // entry leaves all three lists, since they are later read with the same index.
            for (qsizetype i = journal->moves.size() - 1; i >= 0; --i) {
                const FileMove &m = journal->moves.at(i);
                if (m.comicId == failed.comicId && m.from == failed.from && m.to == failed.to) {
                    journal->moves.removeAt(i);
                    journal->moveFiles.removeAt(i);
                    journal->moveThens.removeAt(i);
                    // Keeps exchanges at their place among the remaining moves. When the move at
                    // index 2 goes, an exchange with movesBefore 3 drops to 2, while one with 2
                    // came before that move and stays.
                    for (FileExchange &e : journal->exchanges)
                        if (e.movesBefore > i)
                            --e.movesBefore;
                    break;
                }
            }
        } else if (type == QLatin1String("exchange") || type == QLatin1String("exchangeFailed")) {
            FileExchange e;
            e.comicId = quint64(record.value(QStringLiteral("comicId")).toDouble());
            e.otherComicId = quint64(record.value(QStringLiteral("otherComicId")).toDouble());
            e.from = record.value(QStringLiteral("from")).toString();
            e.to = record.value(QStringLiteral("to")).toString();
            e.fromFile = record.value(QStringLiteral("fromFile")).toString().toULongLong();
            e.toFile = record.value(QStringLiteral("toFile")).toString().toULongLong();
            e.movesBefore = journal->moves.size();
            if (type == QLatin1String("exchange")) {
                journal->exchanges.append(e);
                continue;
            }
            // The match includes both file identities, so a repeated exchange of the same two
            // paths is told apart when other files stood there. Moves are unaffected, as
            // movesBefore counts moves alone.
            for (qsizetype i = journal->exchanges.size() - 1; i >= 0; --i) {
                const FileExchange &x = journal->exchanges.at(i);
                if (x.from == e.from && x.to == e.to && x.fromFile == e.fromFile && x.toFile == e.toFile) {
                    journal->exchanges.removeAt(i);
                    break;
                }
            }
        } else if (type == QLatin1String("removedDir")) {
            journal->removedDirs.append(record.value(QStringLiteral("path")).toString());
        } else if (type == QLatin1String("createdDir")) {
            journal->createdDirs.append(record.value(QStringLiteral("path")).toString());
        } else if (type == QLatin1String("removedFolder")) {
            journal->removedFolders.append(record.value(QStringLiteral("row")).toObject().toVariantMap());
        } else if (type == QLatin1String("createdFolder")) {
            journal->createdFolders.append(quint64(record.value(QStringLiteral("id")).toDouble()));
        } else if (type == QLatin1String("footer")) {
            journal->complete = record.value(QStringLiteral("complete")).toBool();
        }
    }
    return true;
}

QString journalPathInLibrary(const QString &root, const QString &recorded)
{
    // Cleaning comes first, so ".." is resolved before the prefix is tested: under "/lib", a
    // recorded "/../lib2/x" becomes "/lib2/x" and is refused. The slash in the test is what keeps
    // "/lib2" from passing as "/lib". The root must already be clean, without a trailing slash.
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + recorded);
    return path.startsWith(root + QLatin1Char('/')) ? path : QString();
}

QList<RunFileLocation> locateRunFiles(const QString &root, const Journal &journal)
{
    QHash<quint64, QList<Hop>> hops;
    // The hash has no order of its own; this keeps the comics in the order of their first step.
    QList<quint64> order;
    auto add = [&](quint64 id, const Hop &hop) {
        // A step with an end outside the library is left out. A comic with no other step then gets
        // no entry in the result, so each id in the order has at least one hop.
        if (hop.from.isEmpty() || hop.to.isEmpty())
            return;
        if (!hops.contains(id))
            order.append(id);
        hops[id].append(hop);
    };
    auto isCopy = [&](const FileMove &move) {
        for (const FileMove &copy : journal.copies)
            if (copy.from == move.from && copy.to == move.to)
                return true;
        return false;
    };
    qsizetype nextExchange = 0;
    // Merges moves and exchanges back into journal order, running one past the last move to pick
    // up exchanges recorded after it. With two moves, an exchange with movesBefore 2 enters at i =
    // 2, just before the loop ends.
    for (qsizetype i = 0; i <= journal.moves.size(); ++i) {
        for (; nextExchange < journal.exchanges.size() && journal.exchanges.at(nextExchange).movesBefore <= i; ++nextExchange) {
            const FileExchange &e = journal.exchanges.at(nextExchange);
            const QString from = journalPathInLibrary(root, e.from);
            const QString to = journalPathInLibrary(root, e.to);
            // One exchange is a step for both comics, in opposite directions, each with the
            // identity of its own file.
            add(e.comicId, { from, to, e.fromFile, {}, false });
            add(e.otherComicId, { to, from, e.toFile, {}, false });
        }
        if (i == journal.moves.size())
            break;
        const FileMove &m = journal.moves.at(i);
        const QString then = journal.moveThens.at(i);
        add(m.comicId, { journalPathInLibrary(root, m.from), journalPathInLibrary(root, m.to), journal.moveFiles.at(i),
                           then.isEmpty() ? QString() : journalPathInLibrary(root, then), isCopy(m) });
    }

    QList<RunFileLocation> located;
    for (const quint64 id : std::as_const(order)) {
        const QList<Hop> &list = hops.value(id);
        RunFileLocation location { id, list.first().from, {}, {}, {}, {} };
        // The newest step that the disk confirms, or that it shows was not taken: by the file's
        // identity first; by what exists where, when no identity matches (none recorded, or the
        // file system was mounted again under another device number).
        for (const bool byIdentity : { true, false }) {
            // Stops at the first step that settles the place, so the existence pass does nothing
            // once an identity has matched. Newest first, because an older path may since have
            // been taken by another file.
            for (qsizetype k = list.size() - 1; k >= 0 && location.at.isEmpty(); --k) {
                const Hop &hop = list.at(k);
                const bool atTo = exists(hop.to);
                const bool atFrom = exists(hop.from);
                if (byIdentity) {
                    if (hop.file != 0 && fileIdentity(hop.to) == hop.file)
                        location.at = hop.to;
                    else if (hop.file != 0 && fileIdentity(hop.from) == hop.file)
                        location.at = hop.from;
                    else
                        continue;
                } else if (atTo && !atFrom) {
                    location.at = hop.to; // also a copy, which has an identity of its own
                } else if (atTo && hop.copy) {
                    // The copy has its name; its original was not deleted yet.
                    location.at = hop.to;
                    location.duplicate = hop.from;
                } else if (atFrom && !atTo) {
                    location.at = hop.from;
                } else {
                    // Both paths occupied, as around an exchange, or both empty: existence alone
                    // decides nothing, so the next older step is tried.
                    continue;
                }
                if (location.at == hop.to) {
                    location.back = hop.from;
                    location.then = hop.then;
                }
            }
        }
        located.append(location);
    }
    return located;
}

InterruptedRun findInterruptedRun(const QString &libraryPath)
{
    const QString root = QDir::cleanPath(libraryPath);
    const QString path = newestJournal(root);
    Journal journal;
    // The newest journal alone is judged, and a recorded library update settles the matter before
    // disk or database is consulted. The footer's complete flag plays no part: a run may have
    // finished its moves without the database following.
    if (path.isEmpty() || !readJournal(root, path, &journal) || journal.libraryUpdated)
        return {};
    const QList<RunFileLocation> located = locateRunFiles(root, journal);
    if (located.isEmpty())
        return {};
    // A partial copy left by a run cut off while copying is garbage to be cleared as well.
    bool behind = false;
    // One leftover partial is enough for the run to count as interrupted; the database is then not
    // opened.
    for (const QString &partial : std::as_const(journal.copyPartials))
        if (const QString path = journalPathInLibrary(root, partial); !path.isEmpty() && QFileInfo(path).isFile())
            behind = true;
    // A database that cannot be read is left to the opening of the library to report.
    if (!behind) {
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(root));
        if (db.isOpen()) {
            // Declared inside this block so that the query is destroyed before the connection is
            // removed below.
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT path FROM comic WHERE id = :id"));
            for (const RunFileLocation &location : located) {
                // A file that was not found gives no place to compare, so it does not count as
                // evidence either way.
                if (location.at.isEmpty())
                    continue;
                query.bindValue(QStringLiteral(":id"), location.comicId);
                // A failing query ends the comparison with nothing found behind, the same outcome
                // as a database that does not open.
                if (!query.exec())
                    break;
                if (!query.next())
                    continue; // removed from the library since
                // A parked file or an undeleted original means unfinished work even if the row
                // matches. Otherwise the paths decide: a file at "/lib/B/x.cbz" whose row still
                // says "/A/x.cbz" shows the database behind.
                if (!location.then.isEmpty() || !location.duplicate.isEmpty()
                    || query.value(0).toString() != relativeToRoot(root, location.at)) {
                    behind = true;
                    break;
                }
            }
        }
        DataBaseManagement::removeConnection(db);
    }
    if (!behind)
        return {};
    InterruptedRun run;
    run.journalPath = path;
    run.base = journal.base;
    run.startedAt = journal.startedAt;
    // Includes comics whose file was not found and those whose row already matches.
    run.comicCount = int(located.size());
    return run;
}

}
