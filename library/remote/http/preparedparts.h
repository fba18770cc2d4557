#ifndef QUENTRA_PREPAREDPARTS_H
#define QUENTRA_PREPAREDPARTS_H

#include <QByteArray>

#include <memory>

namespace quentra {

class AppendOnlyMemoryFile;

// A body that goes out as parts of a fixed size (HttpResponse::writeInParts), kept with the
// chunked form of those parts already written into a memory file: a chunked reply then sends it
// with one call that hands the file's memory to the kernel, no copy and no fresh socket memory.
// Any other reply sends the bytes themselves. Immutable; shared between connection threads.
class PreparedParts
{
public:
    PreparedParts() = default;
    // Appends the chunked form of data in parts of partSize to file; null when that fails.
    static PreparedParts prepare(const std::shared_ptr<AppendOnlyMemoryFile> &file, const QByteArray &data,
                                 qsizetype partSize);

    bool isNull() const { return !m_file; }
    const QByteArray &data() const { return m_data; }
    qsizetype partSize() const { return m_partSize; }
    const AppendOnlyMemoryFile *file() const { return m_file.get(); }
    // Where the chunked form lies in the file; the closing empty chunk follows it there, so a
    // reply that ends with these parts sends its end in the same call.
    qint64 offset() const { return m_offset; }
    qint64 size() const { return m_size; }
    static constexpr qint64 lastChunkSize = 5;
    // What the parts take in the file, their closing chunk included.
    qint64 fileBytes() const { return isNull() ? 0 : m_size + lastChunkSize; }

private:
    std::shared_ptr<const AppendOnlyMemoryFile> m_file;
    QByteArray m_data;
    qsizetype m_partSize = 0;
    qint64 m_offset = 0;
    qint64 m_size = 0;
};

} // namespace quentra

#endif
