#include "organizerecovery.h"

#include "databasemanagement.h"
#include "fileoperations.h"
#include "journalwriter.h"
#include "organizelibraryupdate.h"
#include "qslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>

namespace OrganizeFiles {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("OrganizeFilesCoordinator", text);
}

// One step of a comic's file in a run, paths absolute.
struct Hop {
    QString from;
    QString to;
    quint64 file = 0; // identity of the file before the step; 0 when not recorded
    QString then; // where a file parked at `to` was to go next
    bool copy = false; // a copy across file systems was started for this step
};

// Where a comic's file is after the run, as far as the journal and the disk tell.
struct Location {
    quint64 comicId = 0;
    QString origin; // where it was before the run
    QString at; // empty when it was not found
    QString then; // set when it stands under a temporary name
    QString duplicate; // the original of a finished copy that was not deleted yet
    QString back; // where it stood before its last step, when it is not at its first place
};

QString insideLibrary(const QString &root, const QString &recorded)
{
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + recorded);
    return path.startsWith(root + QLatin1Char('/')) ? path : QString();
}

bool exists(const QString &path)
{
    return fileIdentity(path) != 0;
}

QList<Location> locate(const QString &root, const Journal &journal)
{
    QHash<quint64, QList<Hop>> hops;
    QList<quint64> order;
    auto add = [&](quint64 id, const Hop &hop) {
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
    for (qsizetype i = 0; i <= journal.moves.size(); ++i) {
        for (; nextExchange < journal.exchanges.size() && journal.exchanges.at(nextExchange).movesBefore <= i; ++nextExchange) {
            const FileExchange &e = journal.exchanges.at(nextExchange);
            const QString from = insideLibrary(root, e.from);
            const QString to = insideLibrary(root, e.to);
            add(e.comicId, { from, to, e.fromFile, {}, false });
            add(e.otherComicId, { to, from, e.toFile, {}, false });
        }
        if (i == journal.moves.size())
            break;
        const FileMove &m = journal.moves.at(i);
        const QString then = journal.moveThens.at(i);
        add(m.comicId, { insideLibrary(root, m.from), insideLibrary(root, m.to), journal.moveFiles.at(i),
                           then.isEmpty() ? QString() : insideLibrary(root, then), isCopy(m) });
    }

    QList<Location> located;
    for (const quint64 id : std::as_const(order)) {
        const QList<Hop> &list = hops.value(id);
        Location location { id, list.first().from, {}, {}, {}, {} };
        // The newest step that the disk confirms, or that it shows was not taken: by the file's
        // identity first; by what exists where, when no identity matches (none recorded, or the
        // file system was mounted again under another device number).
        for (const bool byIdentity : { true, false }) {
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

QString relativeToRoot(const QString &root, const QString &path)
{
    return QLatin1Char('/') + QDir(root).relativeFilePath(path);
}

// The newest journal of the library, empty for none.
QString newestJournal(const QString &root)
{
    const QDir folder(journalFolderPath(root));
    const QStringList names = folder.entryList({ QStringLiteral("*.jsonl") }, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : folder.filePath(names.last());
}

} // namespace

InterruptedRun findInterruptedRun(const QString &libraryPath)
{
    const QString root = QDir::cleanPath(libraryPath);
    const QString path = newestJournal(root);
    Journal journal;
    if (path.isEmpty() || !readJournal(root, path, &journal) || journal.libraryUpdated)
        return {};
    const QList<Location> located = locate(root, journal);
    if (located.isEmpty())
        return {};
    // A partial copy left by a run cut off while copying is garbage to be cleared as well.
    bool behind = false;
    for (const QString &partial : std::as_const(journal.copyPartials))
        if (const QString path = insideLibrary(root, partial); !path.isEmpty() && QFileInfo(path).isFile())
            behind = true;
    // A database that cannot be read is left to the opening of the library to report.
    if (!behind) {
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(root));
        if (db.isOpen()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT path FROM comic WHERE id = :id"));
            for (const Location &location : located) {
                if (location.at.isEmpty())
                    continue;
                query.bindValue(QStringLiteral(":id"), location.comicId);
                if (!query.exec())
                    break;
                if (!query.next())
                    continue; // removed from the library since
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
    run.comicCount = int(located.size());
    return run;
}

bool finishInterruptedRun(const QString &libraryPath, const QString &journalPath, QList<FileFailure> *failures,
                          QString *error)
{
    const QString root = QDir::cleanPath(libraryPath);
    Journal journal;
    if (!readJournal(root, journalPath, &journal)) {
        *error = tr("the record of the last organize run could not be read");
        return false;
    }
    // Partial copies never became a comic's file.
    for (const QString &partial : std::as_const(journal.copyPartials)) {
        const QString path = insideLibrary(root, partial);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            QFile::remove(path);
    }

    JournalWriter writer(root);
    bool writerOpen = false;
    // Each step is recorded before it is taken, as during the run.
    auto record = [&](quint64 id, const QString &from, const QString &to) {
        if (!writerOpen)
            writerOpen = writer.openForAppend(journalPath);
        return writerOpen && writer.writeMove(id, from, to);
    };

    QList<Location> located = locate(root, journal);
    const qsizetype failuresBefore = failures->size();
    auto step = [&](Location &location, const QString next) { // a copy: `next` may be one of its fields
        if (exists(next) || !record(location.comicId, location.at, next))
            return false;
        QString moveError;
        if (moveFile(location.at, next, &moveError)) {
            location.back = location.at;
            location.at = next;
            return true;
        }
        writer.writeMoveFailed(location.comicId, location.at, next);
        return false;
    };
    for (Location &location : located) {
        if (location.at.isEmpty() || location.duplicate.isEmpty())
            continue;
        if (sameContents(location.at, location.duplicate)) {
            QFile::remove(location.duplicate);
        } else {
            failures->append({ location.duplicate, tr("the copy differs from the original; both were kept") });
            location.at = location.duplicate;
        }
    }
    for (Location &location : located) {
        if (location.at.isEmpty() || location.then.isEmpty())
            continue;
        // Parked under a temporary name: on to its target, else back to where it was. When the
        // cycle it belongs to was cut off half-way, the files that took places in it step back,
        // the last first, so that it can return.
        if (!step(location, location.then) && !step(location, location.origin)) {
            QList<Location *> chain;
            QString place = location.origin;
            while (exists(place) && chain.size() < located.size()) {
                const auto occupant = std::find_if(located.begin(), located.end(), [&place](const Location &other) {
                    return other.at == place && !other.back.isEmpty() && other.then.isEmpty();
                });
                if (occupant == located.end())
                    break;
                chain.append(&*occupant);
                place = occupant->back;
            }
            if (!exists(place)) {
                bool back = true;
                for (qsizetype k = chain.size() - 1; k >= 0 && back; --k)
                    back = step(*chain.at(k), chain.at(k)->back);
                if (back)
                    step(location, location.origin);
            }
        }
        if (location.at != location.then && location.at != location.origin)
            failures->append({ location.origin, tr("the file was left at %1").arg(QDir::toNativeSeparators(location.at)) });
    }
    QList<FileMove> moves;
    for (const Location &location : std::as_const(located)) {
        if (location.at.isEmpty())
            failures->append({ location.origin, tr("the file was not found where the organize run left it") });
        else
            moves.append({ location.comicId, location.origin, location.at });
    }
    if (writerOpen)
        writer.file.close();

    QStringList created;
    for (const QString &dir : std::as_const(journal.createdDirs))
        if (const QString path = insideLibrary(root, dir); !path.isEmpty())
            created.append(path);
    removeEmptyFolders(created);
    QStringList removed;
    for (const QString &dir : std::as_const(journal.removedDirs))
        if (const QString path = insideLibrary(root, dir); !path.isEmpty() && !QFileInfo::exists(path))
            removed.append(path);

    QList<quint64> vanished;
    if (!updateLibraryDatabase(moves, removed, root, journalPath, {}, {}, error, &vanished))
        return false;
    if (failures->size() > failuresBefore) {
        *error = QCoreApplication::translate("OrganizeFilesCoordinator", "%n file(s) were not where the organize run left them",
            nullptr, int(failures->size() - failuresBefore));
        QLOG_WARN() << "organize: finishing" << journalPath << "left" << failures->size() - failuresBefore << "file(s) behind";
        return false;
    }
    return true;
}

}
