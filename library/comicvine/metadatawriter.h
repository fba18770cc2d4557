#ifndef METADATAWRITER_H
#define METADATAWRITER_H

#include "comicdb.h"

#include <QList>
#include <QString>

// Writes the scraped metadata of comics into their library database in one transaction, on a
// connection of the calling thread, and says whether every record was written: nothing is
// committed when one of them was not (a read-only or locked file, a comic gone from the
// library). Any thread.
namespace MetadataWriter {

[[nodiscard]] bool writeComicsInfo(const QList<ComicDB> &comics, const QString &libraryDataPath, QString *error);

} // namespace MetadataWriter

#endif
