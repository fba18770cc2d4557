#ifndef ARCHIVEBACKEND_H
#define ARCHIVEBACKEND_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QLibrary;

// The small interface behind CompressedArchive: one implementation per archive
// library. A backend lists the archive's items (directories included, in the
// archive's own order) and extracts chosen items, reporting each one to a sink.
// Not thread-safe: a backend belongs to the thread of its CompressedArchive.

namespace ZimbrelArchive {

// Largest entry we are willing to hold in memory, and the largest item count we list.
inline constexpr qint64 maxEntrySize = qint64(512) * 1024 * 1024;
inline constexpr quint32 maxArchiveItems = 100000;

// Formats recognised by their first bytes; the values are positions in the
// 7-Zip handler table.
enum class Format { Rar = 0, Zip = 1, Tar = 2, SevenZip = 3, Arj = 4, Rar5 = 5, Unknown = -1 };

enum class EntryError {
    None,
    UnsupportedMethod,
    DataError,
    CrcError,
    WrongPassword,
    TooLarge,
    OutOfMemory,
    Other,
};

QString entryErrorText(EntryError error);

struct ArchiveItem {
    QString path;
    bool isDirectory = false;
};

class ArchiveEntrySink
{
public:
    virtual ~ArchiveEntrySink() = default;
    // Return false to make the backend stop the running extraction.
    virtual bool entryExtracted(quint32 item, QByteArray data) = 0;
    virtual bool entryFailed(quint32 item, EntryError error) = 0;
};

class ArchiveBackend
{
public:
    virtual ~ArchiveBackend() = default;

    virtual QList<ArchiveItem> items() const = 0;
    // Extracts the given items (ascending), or all items when `items` is empty.
    // Items the backend could not reach are simply not reported; the caller
    // accounts for them. Returns false when the library call itself failed.
    [[nodiscard]] virtual bool extract(const QList<quint32> &items, ArchiveEntrySink &sink) = 0;
    virtual QString errorString() const = 0;
};

Format detectFormat(const QString &filePath);

// Opening: each returns null and sets `error` when the archive cannot be opened.
// `library` is the already-loaded 7-Zip library; it must outlive the backend.
std::unique_ptr<ArchiveBackend> openSevenZipBackend(const QString &filePath, Format format, QLibrary &library,
                                                    QString *error);
std::unique_ptr<ArchiveBackend> openLibarchiveBackend(const QString &filePath, QString *error);

}

#endif
