/*
 * Frames a body as HTTP chunks once and appends them, closing chunk included, to a memory file, so
 * later replies need only an offset and a size. The members are filled in after the append has
 * succeeded, so each early return hands back a null object.
 */
#include "preparedparts.h"

#include "appendonlymemoryfile.h"

namespace quentra {

PreparedParts PreparedParts::prepare(const std::shared_ptr<AppendOnlyMemoryFile> &file, const QByteArray &data,
                                     qsizetype partSize)
{
    PreparedParts parts;
    if (!file || data.isEmpty())
        return parts;
    partSize = partSize > 0 ? qMin(partSize, data.size()) : data.size();
    // The same bytes HttpResponse::writeInParts frames a chunked body with.
    QByteArray chunked;
    chunked.reserve(data.size() + (data.size() / partSize + 1) * 12);
    // Ten bytes in parts of 4 make chunks of 4, 4 and 2 bytes: 25 bytes for m_size, 30 with the
    // closing chunk.
    for (qsizetype offset = 0; offset < data.size(); offset += partSize) {
        const qsizetype size = qMin(partSize, data.size() - offset);
        chunked += QByteArray::number(size, 16);
        chunked += "\r\n";
        chunked.append(data.constData() + offset, size);
        chunked += "\r\n";
    }
    const qsizetype partsSize = chunked.size();
    chunked += "0\r\n\r\n";
    Q_ASSERT(chunked.size() - partsSize == lastChunkSize);
    const qint64 offset = file->append(chunked);
    if (offset < 0)
        return parts;
    parts.m_file = file;
    parts.m_data = data;
    parts.m_partSize = partSize;
    parts.m_offset = offset;
    parts.m_size = partsSize;
    return parts;
}

} // namespace quentra
