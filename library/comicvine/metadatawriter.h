#ifndef METADATAWRITER_H
#define METADATAWRITER_H

#include "comicdb.h"

#include <QList>
#include <QString>

#include <functional>

// Writes the scraped metadata of comics into their library database in one transaction, on a
// connection of the calling thread, and says whether every record was written: nothing is
// committed when one of them was not (a read-only or locked file, a comic gone from the
// library). Only the fields the scraper maps are written, and of those only the ones the
// answer changed, so what was saved meanwhile (reading progress, a rating, an edit) stays.
// Any thread.
namespace MetadataWriter {

struct ScrapedComic {
    ComicDB before; // as the scraper was given it
    ComicDB after;  // with the service's metadata mapped in
};

// `cancelled` is asked inside the transaction, just before the commit: true rolls back.
[[nodiscard]] bool writeComicsInfo(const QList<ScrapedComic> &comics, const QString &libraryDataPath, QString *error,
                                   const std::function<bool()> &cancelled = {});

} // namespace MetadataWriter

#endif
