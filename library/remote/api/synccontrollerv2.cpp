/*
 * Merges reading progress sent by a remote reader and answers with the comics that the merge hands
 * back as newer. The text body is parsed line by line into two groups: entries tied to a library
 * id, and entries known only by their hash. The library group is merged first and decides the
 * status and the JSON reply; the hash group is stored after the reply is written, so its failure
 * is only logged.
 */
#include "synccontrollerv2.h"

#include "apijson.h"
#include "comicdb.h"
#include "comicinfo.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "qslog.h"
#include "zimbrellibraries.h"

#include <QMap>

namespace {

// Collects one parsed body. Both flags describe the whole batch, not single entries: one line that
// sets a flag raises it for every comic passed to the merge.
struct ParsedSync {
    QMap<qulonglong, QList<ComicInfo>> byLibrary;
    QList<ComicInfo> byHash;
    bool explicitOpened = false;
    bool imageFilters = false;
};

qulonglong toULongLong(const QString &text)
{
    return text.toULongLong();
}

int toInt(const QString &text)
{
    return text.toInt();
}

// Non-zero numbers count as true, so "2" is true; empty or unreadable text converts to 0 and is
// false.
bool toFlag(const QString &text)
{
    return text.toLongLong() != 0;
}

// The first tab-separated field selects the line's layout; lines with too few fields are dropped
// without failing the rest, and unreadable numbers become 0.
ParsedSync parseSyncBody(const QString &body, const ZimbrelLibraries &libraries)
{
    ParsedSync parsed;
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        const QString &marker = f.at(0);

        if (marker == QLatin1String("u")) {
            // Set by any "u" line, also one dropped below: the reader sends its own opened flag.
            parsed.explicitOpened = true;
            if (f.size() < 9)
                continue;
            const QUuid uuid = QUuid::fromString(f.at(1));
            if (uuid.isNull())
                continue;
            // This layout names the library by uuid, so it is translated to the local id; an entry
            // for a library not registered here is dropped.
            int libraryId = -1;
            for (const LibraryEntry &entry : libraries.getLibraries()) {
                if (entry.uuid == uuid) {
                    libraryId = entry.id;
                    break;
                }
            }
            if (libraryId < 0)
                continue;
            ComicInfo info;
            info.id = toULongLong(f.at(2));
            info.hash = f.at(3);
            info.currentPage = toInt(f.at(4));
            info.rating = toInt(f.at(5));
            info.lastTimeOpened = f.at(6).toUInt();
            info.hasBeenOpened = toFlag(f.at(7));
            info.read = toFlag(f.at(8));
            if (f.size() >= 11) {
                info.lastTimeImageFiltersSet = f.at(9);
                info.imageFiltersJson = f.at(10);
                parsed.imageFilters = true;
            }
            parsed.byLibrary[qulonglong(libraryId)].append(info);
        } else if (marker == QLatin1String("unknown")) {
            // Fields 1 and 6 are not read in this layout; with no library id kept, the entry can
            // only be matched by its hash.
            if (f.size() < 6)
                continue;
            ComicInfo info;
            info.hash = f.at(2);
            info.currentPage = toInt(f.at(3));
            info.rating = toInt(f.at(4));
            info.lastTimeOpened = f.at(5).toUInt();
            if (f.size() >= 9) {
                info.lastTimeImageFiltersSet = f.at(7);
                info.imageFiltersJson = f.at(8);
                parsed.imageFilters = true;
            }
            parsed.byHash.append(info);
        } else {
            // Here the first field is itself the library id: fields 3, 17, a hash, 5, 4,
            // 1700000000 and 1 give comic 17 of library 3 at page 5 with rating 4, marked read.
            if (f.size() < 6)
                continue;
            const qulonglong libraryId = toULongLong(f.at(0));
            ComicInfo info;
            info.id = toULongLong(f.at(1));
            info.hash = f.at(2);
            info.currentPage = toInt(f.at(3));
            info.rating = toInt(f.at(4));
            info.lastTimeOpened = f.at(5).toUInt();
            if (f.size() >= 7)
                info.read = toFlag(f.at(6));
            if (f.size() >= 9) {
                info.lastTimeImageFiltersSet = f.at(7);
                info.imageFiltersJson = f.at(8);
                parsed.imageFilters = true;
            }
            parsed.byLibrary[libraryId].append(info);
        }
    }
    return parsed;
}

} // namespace

void SyncControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    const QString body = QString::fromUtf8(request.getBody());
    QLOG_TRACE().noquote().nospace() << "POST DATA: " << body;

    if (body.isEmpty()) {
        response.setStatus(412, "No comic info received");
        response.write("[]", true);
        return;
    }

    const ZimbrelLibraries libraries;
    const ParsedSync parsed = parseSyncBody(body, libraries);

    QJsonArray array;
    bool merged = true;
    // With no library entries merged stays true, so a body holding only hash lines is answered
    // with 200 and an empty array.
    if (!parsed.byLibrary.isEmpty()) {
        QMap<qulonglong, QList<ComicDB>> newer;
        QString error;
        merged = DBHelper::updateFromRemoteClient(parsed.byLibrary, parsed.explicitOpened, parsed.imageFilters,
                                                  newer, &error);
        for (auto it = newer.cbegin(); it != newer.cend(); ++it) {
            const QUuid uuid = libraryUuidForId(it.key());
            for (const ComicDB &comic : it.value())
                array.append(fullComicInfoToJson(it.key(), uuid, comic));
        }
    }
    if (!merged) {
        // The reader keeps its batch and sends it again; a partial answer would look complete.
        response.setStatus(500, "Sync failed");
        response.write("[]", true);
    } else {
        response.setStatus(200, "OK");
        response.write(toCompactJson(array), true);
    }

    QString hashError;
    if (!DBHelper::updateFromRemoteClientWithHash(parsed.byHash, &hashError)) {
        QLOG_ERROR().noquote() << "SyncControllerV2: progress matched by hash not stored:" << hashError;
    }
}
