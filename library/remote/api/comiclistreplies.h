#ifndef COMICLISTREPLIES_H
#define COMICLISTREPLIES_H

#include <QList>

class ComicDB;

namespace quentra {
class HttpResponse;
}

// Shared endings of the replies that list comics.
namespace ComicListReplies {

// A JSON array of comic objects as one part, then an empty last part.
void writeComicArray(quentra::HttpResponse &response, int libraryId, const QList<ComicDB> &comics);
// One download line per comic, each its own part, then an empty last part.
void writeComicLines(quentra::HttpResponse &response, int libraryId, const QList<ComicDB> &comics);

} // namespace ComicListReplies

#endif
