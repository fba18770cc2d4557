#ifndef COMICOPENING_H
#define COMICOPENING_H

#include <QList>

#include <functional>

class Comic;
class ComicDB;

namespace quentra {
class HttpRequest;
class HttpResponse;
}

// Opening a comic into a reader's session, shared by the comic routes: look the comic up, start
// its document extracting on a worker thread of its own, put it into the session slot and answer
// with the comic's description.
namespace ComicOpening {

enum class Slot { Current, Remote };

// `siblings` is called only for the remote slot and gives the list in which the neighbours of the
// comic are looked up.
void openComic(quentra::HttpRequest &request, quentra::HttpResponse &response, int libraryId,
               qulonglong comicId, Slot slot, const std::function<QList<ComicDB>(int libraryId, const ComicDB &comic)> &siblings);

// Called on a document's worker thread: `started` before the extraction begins, `pageCountKnown`
// when the page list exists and before any page is extracted. For tests that pause a document
// at one of these points; empty functions (the default) cost nothing.
struct DocumentHooks {
    std::function<void(Comic *)> started;
    std::function<void(Comic *)> pageCountKnown;
};
void setDocumentHooks(const DocumentHooks &hooks);

} // namespace ComicOpening

#endif
