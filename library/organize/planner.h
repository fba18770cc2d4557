#ifndef PLANNER_H
#define PLANNER_H

#include "organizepattern.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

namespace OrganizeFiles {

// One row of a plan: where a comic would go and why.
struct PlannedMove {
    enum Status {
        Move = 0,
        Unchanged = 1,
        Renamed = 2, // the wanted name is in use; a number was added
        MissingMetadata = 3, // a field fell back to a replacement text
        FileNotFound = 4,
        Removed = 5, // taken out of the list by the user
    };
    quint64 comicId = 0;
    QString source; // absolute
    QString target; // relative to the base, "/"-separated
    int status = Move;
    bool edited = false;
    QString message;
};

// A manual change of one comic: taken out of the run, or given a target of its own.
struct Override {
    bool removed = false;
    QString target; // relative to the base, with file name and suffix; empty for none
};
// Keyed by the comic's source path exactly as in its ComicEntry.
using Overrides = QHash<QString, Override>;

// Turns the comics, a base folder and a mode into plans for a pattern and the user's overrides.
// Name clashes are resolved against the disk and against the plan itself, letter case ignored;
// existing folders keep their spelling. Folder listings are read once per planner. Used by one
// thread at a time.
class Planner
{
public:
    Planner(const QList<ComicEntry> &entries, const QString &base, Mode mode);

    QList<PlannedMove> plan(const QString &pattern, const Overrides &overrides);
    void setBase(const QString &base);
    QString base() const { return m_base; }

    // Lower-case entry name -> every name spelled so on disk; hidden entries left out.
    const QMultiHash<QString, QString> &directoryListing(const QString &folder);
    // The path with the on-disk spelling of its existing folders below the base.
    QString resolveCase(const QString &path);

private:
    QList<ComicEntry> m_entries;
    QString m_base;
    Mode m_mode;
    // Whether a file on disk stands in the way: not when it is one of the planned comics' own
    // files, by its exact spelling or by its identity (where letter case is ignored).
    bool holdsAnotherFile(const QString &onDisk);
    // Each segment of a path relative to the base cut to what its file system takes.
    QString fitToFileSystem(const QString &relative);
    int nameLimit(const QString &folder);

    QSet<QString> m_sourcePaths; // exact
    QSet<quint64> m_sourceFiles;
    bool m_sourceFilesRead = false;
    QHash<QString, QMultiHash<QString, QString>> m_listings;
    QHash<QString, int> m_nameLimits;
    QHash<QString, QString> m_caseCache;
};

// A file or folder name cut to `limit` bytes: a file keeps its suffix, with its stem cut; what the
// cut leaves at the end as blanks or dots goes too.
QString fitName(const QString &name, int limit, bool keepSuffix);

// The target of a preview row whose own name was edited: the names of the folders above it as
// the preview shows them (on disk or as planned, so never cleaned again), then its own name
// cleaned; "/"-joined. Empty when its own name cleans to nothing.
QString editedRowTarget(const QStringList &folders, const QString &name);
// The override an edited comic row makes: none when the edit gives no target or the planned one.
void applyComicRowEdit(Overrides *overrides, const QString &source, const QString &target, const QString &plannedTarget);
// A folder renamed from `oldPath` to `newPath` (both relative to the base): every comic planned
// below it, except those whose files are missing, is given the new folder.
void applyFolderRowEdit(Overrides *overrides, const QList<PlannedMove> &plan, const QString &oldPath, const QString &newPath);

// The file moves of a plan: rows that move (statuses 0, 2 and 3), targets made absolute.
struct FileMove;
QList<FileMove> fileMovesFor(const QList<PlannedMove> &plan, const QString &base);

}

Q_DECLARE_METATYPE(OrganizeFiles::PlannedMove)
Q_DECLARE_METATYPE(OrganizeFiles::Overrides)

#endif
