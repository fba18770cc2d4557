#ifndef ORGANIZEPATTERN_H
#define ORGANIZEPATTERN_H

#include <QList>
#include <QString>
#include <QStringList>

class ComicDB;

// The pattern language of the organize tool: fields in braces, optional parts in angle
// brackets and "/" between folders, expanded over one comic's metadata into a safe relative
// path. Pure functions; safe on any thread.
namespace OrganizeFiles {

enum Mode {
    RenameInPlace = 0, // only the file name changes
    OrganizeIntoFolders = 1, // folders and file name below a base folder
};

// One comic to rename or move, with the metadata texts that patterns use.
struct ComicEntry {
    quint64 comicId = 0;
    QString path; // absolute, cleaned
    QString baseName; // file name without its last suffix
    QString suffix; // "." + last suffix, or empty
    bool missing = false;
    QString publisher, imprint, series, volume, number, count, title, year, month, storyArc, arcNumber, writer;
};

struct PatternPreset {
    QString name;
    QString pattern;
};

QStringList fieldNames();
bool isNumericField(const QString &name);
int padWidth(const QString &spec);
bool isReservedName(const QString &segment);
QString fieldValue(const QString &name, const ComicEntry &entry);
QString lookupField(const QString &name, const QString &spec, const ComicEntry &entry, bool noFallback, bool *empty,
                    QStringList *fallbacksUsed);
// The caller sets sawField to false and allEmpty to true before the call.
QString expandSegment(const QString &text, const ComicEntry &entry, bool noFallback, bool *sawField, bool *allEmpty,
                      QStringList *fallbacksUsed);
QString expandPattern(const QString &pattern, const ComicEntry &entry, QStringList *fallbacksUsed);
QStringList validatePattern(const QString &pattern);
QString sanitizeSegment(const QString &segment);
QList<PatternPreset> presets(Mode mode);

// Year and month as patterns use them, from a "day/month/year" date text.
QString yearFromDate(const QString &date);
QString monthFromDate(const QString &date);

// An entry for the comic at `libraryPath` + comic.path, read from the comic's record and the disk.
ComicEntry comicEntryFor(const ComicDB &comic, const QString &libraryPath);

}

#endif
