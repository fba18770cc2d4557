#ifndef ORGANIZEJOURNAL_H
#define ORGANIZEJOURNAL_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The journal of an organize run as read back, and whether the run was cut off before the library
// database followed its files. Here, beside the library jobs, because no update of a library may
// run over such a run: it would drop the moved comics and add them again under new ids. Any
// thread; each call opens and removes its own database connection.
namespace OrganizeFiles {

// One file move: both paths absolute and cleaned.
struct FileMove {
    quint64 comicId = 0;
    QString from;
    QString to;
};

// Two files that trade places: the comic at `from` goes to `to`, the other comic the other way.
// `fromFile` and `toFile` are the identities of the files that stood at the two paths before.
struct FileExchange {
    quint64 comicId = 0;
    quint64 otherComicId = 0;
    QString from;
    QString to;
    quint64 fromFile = 0;
    quint64 toFile = 0;
    qsizetype movesBefore = 0; // when read: the number of move records read before it
};

// The device and inode of the entry at path itself (a link is not followed); 0 when there is none.
// What a rename keeps, so it tells which file stands at a path.
quint64 fileIdentity(const QString &path);

QString journalFolderPath(const QString &libraryPath);

struct Journal {
    QString path;
    QString base; // absolute
    qint64 startedAt = 0;
    bool complete = false;
    QList<FileMove> moves; // as written: root-relative, leading "/"
    QList<quint64> moveFiles; // per move: the identity of the file, 0 when not recorded
    QStringList moveThens; // per move: where a parked file was to go next, empty for none
    QList<FileMove> copies; // copies across file systems: from, to as written
    QStringList copyPartials; // per copy: its partial file as written
    QList<FileExchange> exchanges; // paths as written
    QStringList removedDirs;
    QStringList createdDirs;
    QList<QVariantMap> removedFolders;
    QList<quint64> createdFolders;
    bool libraryUpdated = false;
};

bool readJournal(const QString &libraryPath, const QString &journalPath, Journal *journal);

// A path as the journal records it, made absolute; empty when it would lead out of the library.
QString journalPathInLibrary(const QString &root, const QString &recorded);

// Where a comic's file is after a run, as far as the journal and the disk tell.
struct RunFileLocation {
    quint64 comicId = 0;
    QString origin; // where it was before the run
    QString at; // empty when it was not found
    QString then; // set when it stands under a temporary name
    QString duplicate; // the original of a finished copy that was not deleted yet
    QString back; // where it stood before its last step, when it is not at its first place
};

// Every comic the run moved or was about to move, in the order of the journal.
QList<RunFileLocation> locateRunFiles(const QString &root, const Journal &journal);

struct InterruptedRun {
    QString journalPath;
    QString base; // absolute
    qint64 startedAt = 0; // seconds since the epoch
    int comicCount = 0; // comics the run moved or was about to move
    bool isValid() const { return !journalPath.isEmpty(); }
};

// The newest journal of the library when its run left the database behind the files; none when
// the database already matches (also for journals written before runs recorded their update).
// A run still going on looks the same: call it with the library's maintenance lock held.
InterruptedRun findInterruptedRun(const QString &libraryPath);

}

#endif
