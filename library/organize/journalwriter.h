#ifndef JOURNALWRITER_H
#define JOURNALWRITER_H

#include "organizetypes.h"

#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The journal of an organize run: one compact JSON object per line in the library's
// ".zimbrellibrary/organize" folder, flushed record by record, so an undo can put back what a
// run did even when the run was cut off. Used by one thread at a time.
namespace OrganizeFiles {

class JournalWriter
{
public:
    explicit JournalWriter(const QString &libraryPath);

    // Creates the folder and a new journal file (never an existing one) and writes the header.
    [[nodiscard]] bool open(const QString &base);
    // Opens an existing journal to append records after the database update.
    [[nodiscard]] bool openForAppend(const QString &journalPath);
    bool writeRecord(const QJsonObject &record);
    bool writeCreatedDir(const QString &folder);
    // Names the file by its identity too (when it exists), so the files can be found again after
    // a run was cut off. `then`: where a file parked under a temporary name is to go next.
    bool writeMove(quint64 comicId, const QString &from, const QString &to, const QString &then = {});
    // A copy across file systems about to start: its partial file, beside the target, is garbage
    // until it takes the target's name; the original stays until the copy has that name.
    bool writeCopy(const QString &from, const QString &to, const QString &partial);
    // The library database follows the run: written after the commit.
    bool writeLibraryUpdated();
    // Takes back the last move record of the same comic and paths: that move was not carried out.
    bool writeMoveFailed(quint64 comicId, const QString &from, const QString &to);
    // Two files about to swap places in one step; each is named by its identity too, so an undo
    // can tell whether the swap took place.
    bool writeExchange(const FileExchange &exchange);
    // Takes back the last exchange record of the same files: that swap was not carried out.
    bool writeExchangeFailed(const FileExchange &exchange);
    bool writeRemovedDir(const QString &folder);
    bool writeRemovedFolder(const QVariantMap &row);
    bool writeCreatedFolder(quint64 id);
    // Writes the footer and closes the file.
    void writeFooter();

    QString relativePath(const QString &absolute) const;

    QString libraryPath;
    QString journalPath;
    QFile file;
    bool failed = false;
    QString errorText;
};

// Keeps the ten newest journals of the library.
void pruneJournals(const QString &libraryPath);

}

#endif
