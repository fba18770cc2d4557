/*
 * Lists and reads archives through libarchive. openLibarchiveBackend walks the headers once and
 * hands the resulting list to a LibarchiveBackend, which keeps the path and that list but no open
 * handle. A later extract opens the path again and counts headers in the same order, so an item
 * number is simply a header's position in the archive. Contents and failures of single entries go
 * to the sink, whose bool answer decides whether reading goes on; failures of the archive as a
 * whole go to the error string.
 */
#include "archivebackend.h"
#include "qslog.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <new>

// The second reader, used where the archive library has no decoder for a
// format's compression (compressed RAR 4 and RAR 5 on this platform). Every
// extraction reads the archive sequentially from its start.

namespace ZimbrelArchive {
namespace {

// Frees the handle on each way out of the scope that holds it. Pass it by reference, since a copy
// would free the same handle twice.
struct ArchiveReader {
    archive *handle = nullptr;
    ~ArchiveReader()
    {
        if (handle)
            archive_read_free(handle);
    }
};

// When opening fails the handle is already set; the caller's ArchiveReader frees it, after the
// message has been copied out. A null error pointer just drops the message.
bool openReader(ArchiveReader &reader, const QString &filePath, QString *error)
{
    reader.handle = archive_read_new();
    if (!reader.handle) {
        if (error)
            *error = QStringLiteral("out of memory");
        return false;
    }
    archive_read_support_filter_all(reader.handle);
    archive_read_support_format_all(reader.handle);
    const QByteArray nativePath = QFile::encodeName(filePath);
    if (archive_read_open_filename(reader.handle, nativePath.constData(), 1 << 20) != ARCHIVE_OK) {
        if (error)
            *error = QString::fromLocal8Bit(archive_error_string(reader.handle));
        return false;
    }
    return true;
}

// Tries UTF-8, then the wide form, then the raw bytes in the local encoding, as libarchive returns
// null for a form it cannot produce. An entry with no usable name gets an empty path but still
// takes its place in the list.
QString entryPath(archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const wchar_t *wide = archive_entry_pathname_w(entry))
        return QString::fromWCharArray(wide);
    if (const char *raw = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(raw);
    return QString();
}

// The kind of failure is read from words in libarchive's message. The order of the tests matters
// when several match: a text with both "encrypt" and "unsupported" counts as WrongPassword. A
// missing or unfamiliar message ends as DataError.
EntryError classify(archive *handle)
{
    const QByteArray text = QByteArray(archive_error_string(handle) ? archive_error_string(handle) : "").toLower();
    if (text.contains("passphrase") || text.contains("encrypt") || text.contains("password"))
        return EntryError::WrongPassword;
    if (text.contains("crc") || text.contains("checksum"))
        return EntryError::CrcError;
    if (text.contains("unsupported") || text.contains("not supported"))
        return EntryError::UnsupportedMethod;
    return EntryError::DataError;
}

class LibarchiveBackend final : public ArchiveBackend
{
public:
    LibarchiveBackend(QString filePath, QList<ArchiveItem> items)
        : m_filePath(std::move(filePath)), m_items(std::move(items))
    {
    }

    QList<ArchiveItem> items() const override { return m_items; }

    bool extract(const QList<quint32> &wanted, ArchiveEntrySink &sink) override
    {
        m_error.clear();
        ArchiveReader reader;
        if (!openReader(reader, m_filePath, &m_error))
            return false;
        QList<quint32> remaining = wanted;
        // The cursor next moves forward along with the headers, so the numbers must ascend. For
        // wanted = {5, 2}, entry 2 is read, 3 and 4 are passed over, 5 is read, and the loop ends
        // before another header is fetched.
        std::sort(remaining.begin(), remaining.end());
        const bool all = wanted.isEmpty();
        qsizetype next = 0;
        archive_entry *entry = nullptr;
        for (quint32 index = 0;; ++index) {
            if (!all && next >= remaining.size())
                return true;
            const int status = archive_read_next_header(reader.handle, &entry);
            if (status == ARCHIVE_EOF)
                return true;
            if (status < ARCHIVE_WARN) {
                m_error = QString::fromLocal8Bit(archive_error_string(reader.handle));
                return false;
            }
            if (index >= quint32(m_items.size()))
                return true;
            // Decided before the loop below moves next on. That loop also steps over duplicates,
            // so {2, 2, 5} reads entry 2 once.
            const bool isWanted = all ? !m_items[index].isDirectory : remaining[next] == index;
            while (!all && next < remaining.size() && remaining[next] <= index)
                ++next;
            if (!isWanted || m_items[index].isDirectory)
                continue;
            // A sink that wants no more is a normal end, not an error, so m_error stays empty.
            if (!readEntry(reader.handle, entry, index, sink))
                return true;
        }
    }

    QString errorString() const override { return m_error; }

private:
    bool readEntry(archive *handle, archive_entry *entry, quint32 index, ArchiveEntrySink &sink)
    {
        const bool sizeKnown = archive_entry_size_is_set(entry);
        // Without a stated size, declared is 0 and the comparisons for an exact length are
        // skipped; maxEntrySize is then the limit that remains.
        const qint64 declared = sizeKnown ? archive_entry_size(entry) : 0;
        if (declared > maxEntrySize || declared < 0)
            return sink.entryFailed(index, EntryError::TooLarge);
        // Never read an entry declared empty: some readers then return data without end.
        if (sizeKnown && declared == 0)
            return sink.entryExtracted(index, QByteArray());
        QByteArray data;
        try {
            data.reserve(qsizetype(declared));
        } catch (const std::bad_alloc &) {
            return sink.entryFailed(index, EntryError::OutOfMemory);
        }
        char chunk[65536];
        for (;;) {
            const la_ssize_t got = archive_read_data(handle, chunk, sizeof chunk);
            if (got == 0)
                break;
            if (got < 0)
                return sink.entryFailed(index, classify(handle));
            if (data.size() + got > maxEntrySize)
                return sink.entryFailed(index, EntryError::TooLarge);
            // With 100000 declared, blocks adding up to 100000 pass and one more byte is a
            // DataError. A stream that ends short is caught after the loop.
            if (sizeKnown && data.size() + got > declared)
                return sink.entryFailed(index, EntryError::DataError);
            try {
                data.append(chunk, qsizetype(got));
            } catch (const std::bad_alloc &) {
                return sink.entryFailed(index, EntryError::OutOfMemory);
            }
        }
        if (sizeKnown && data.size() != declared)
            return sink.entryFailed(index, EntryError::DataError);
        return sink.entryExtracted(index, std::move(data));
    }

    QString m_filePath;
    QList<ArchiveItem> m_items;
    QString m_error;
};

}

std::unique_ptr<ArchiveBackend> openLibarchiveBackend(const QString &filePath, QString *error)
{
    ArchiveReader reader;
    if (!openReader(reader, filePath, error))
        return {};
    QList<ArchiveItem> items;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.handle, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN) {
            if (error)
                *error = QString::fromLocal8Bit(archive_error_string(reader.handle));
            return {};
        }
        // Tested before the append, so a list of exactly maxArchiveItems passes.
        if (quint32(items.size()) >= maxArchiveItems) {
            if (error)
                *error = QStringLiteral("the archive holds more than %1 entries").arg(maxArchiveItems);
            return {};
        }
        ArchiveItem item;
        item.isDirectory = archive_entry_filetype(entry) == AE_IFDIR;
        item.path = entryPath(entry);
        if (item.isDirectory && item.path.endsWith(QLatin1Char('/')))
            item.path.chop(1);
        items.append(item);
        archive_read_data_skip(reader.handle);
    }
    return std::make_unique<LibarchiveBackend>(filePath, std::move(items));
}

}
