/*
 * Converts library records into JSON objects, plain text lines and HTTP replies, keeping no state
 * between calls. Ids go out as strings, while times and counts are JSON numbers. Optional comic
 * metadata that is null is mostly left out, so a client can tell unset from empty or zero; a few
 * basic fields fall back to zero instead. The full comic form extends the short one, and folder
 * search results are read straight from the query without building Folder objects.
 */
#include "apijson.h"

#include "comicdb.h"
#include "dbhelper.h"
#include "folder.h"
#include "httpresponse.h"
#include "zimbrellibraries.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// A string, because many JSON readers hold numbers as doubles, which are exact only up to 2^53:
// 9007199254740993 would be read as 9007199254740992.
QString idText(qulonglong id)
{
    return QString::number(id);
}

// A null uuid leaves its key out; the numeric id is written in either case.
void putLibrary(QJsonObject &json, qulonglong libraryId, const QUuid &libraryUuid)
{
    json[QStringLiteral("library_id")] = idText(libraryId);
    if (!libraryUuid.isNull())
        json[QStringLiteral("library_uuid")] = libraryUuid.toString(QUuid::WithBraces);
}

// Null and text that is not a whole number both give 0: "12" gives 12, "12a" gives 0.
qint64 asInteger(const QVariant &value)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? n : 0;
}

// Only null leaves the key out; a value that is set but empty is written as "".
void putStringIfSet(QJsonObject &json, const char *key, const QVariant &value)
{
    if (!value.isNull())
        json[QLatin1String(key)] = value.toString();
}

// A value that is set but not numeric is written as 0, not left out. The double holds whole
// numbers exactly up to 2^53.
void putNumberIfSet(QJsonObject &json, const char *key, const QVariant &value)
{
    if (!value.isNull())
        json[QLatin1String(key)] = double(asInteger(value));
}

// A path without a slash is returned whole, and one that ends in a slash gives an empty name.
QString lastPathComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

// An unknown id gives a null uuid, which putLibrary() then leaves out of the JSON. The library
// list is asked for on every call, so look the uuid up once when converting many records.
QUuid libraryUuidForId(qulonglong libraryId)
{
    const ZimbrelLibraries libraries;
    for (const LibraryEntry &entry : libraries.getLibraries()) {
        // The sign is tested before the cast, since -1 would turn into 18446744073709551615 and
        // could match a huge requested id.
        if (entry.id >= 0 && qulonglong(entry.id) == libraryId)
            return entry.uuid;
    }
    return {};
}

// The size is the decimal text after the first 40 characters of the hash: 40 characters followed
// by "1048576" give 1048576. A hash with nothing after them, or with anything but a number there,
// gives 0.
quint64 fileSizeFromHash(const QString &hash)
{
    bool ok = false;
    const quint64 size = hash.mid(40).toULongLong(&ok);
    return ok ? size : 0;
}

// Each key except library_uuid is written whatever its value. folderSearchResultsToJson() writes
// the same keys by hand, apart from library_uuid, parent_id and path, so a key renamed here must
// be renamed there too.
QJsonObject folderToJson(qulonglong libraryId, const QUuid &libraryUuid, const Folder &folder)
{
    QJsonObject json;
    json[QStringLiteral("type")] = QStringLiteral("folder");
    json[QStringLiteral("id")] = idText(folder.id);
    putLibrary(json, libraryId, libraryUuid);
    json[QStringLiteral("folder_name")] = folder.name;
    json[QStringLiteral("num_children")] = folder.numChildren;
    json[QStringLiteral("first_comic_hash")] = folder.firstChildHash;
    json[QStringLiteral("finished")] = folder.finished;
    json[QStringLiteral("completed")] = folder.completed;
    json[QStringLiteral("custom_image")] = folder.customImage;
    json[QStringLiteral("file_type")] = int(folder.type);
    json[QStringLiteral("added")] = double(folder.added);
    json[QStringLiteral("updated")] = double(folder.updated);
    json[QStringLiteral("parent_id")] = idText(folder.parentId);
    json[QStringLiteral("path")] = folder.path;
    return json;
}

// The short form, also the base of fullComicInfoToJson(): a key added or changed here shows up in
// both.
QJsonObject comicToJson(qulonglong libraryId, const QUuid &libraryUuid, const ComicDB &comic)
{
    const ComicInfo &info = comic.info;
    QJsonObject json;
    json[QStringLiteral("type")] = QStringLiteral("comic");
    json[QStringLiteral("id")] = idText(comic.id);
    json[QStringLiteral("comic_info_id")] = idText(info.id);
    json[QStringLiteral("parent_id")] = idText(comic.parentId);
    putLibrary(json, libraryId, libraryUuid);
    json[QStringLiteral("file_name")] = comic.name;
    // Taken from the hash, so the file is not opened and need not exist. It goes out as a string,
    // unlike the other sizes and counts here.
    json[QStringLiteral("file_size")] = QString::number(fileSizeFromHash(info.hash));
    json[QStringLiteral("hash")] = info.hash;
    json[QStringLiteral("path")] = comic.path;
    json[QStringLiteral("current_page")] = info.currentPage;
    json[QStringLiteral("num_pages")] = int(asInteger(info.numPages));
    json[QStringLiteral("read")] = info.read;
    // True only for type 1. A null type gives false here and 0 in file_type below.
    json[QStringLiteral("manga")] = !info.type.isNull() && asInteger(info.type) == 1;
    json[QStringLiteral("file_type")] = int(asInteger(info.type));
    json[QStringLiteral("cover_size_ratio")] = double(info.coverSizeRatio.toFloat());
    // The whole-number form of the comic's number, with universal_number below carrying its text:
    // "12a" gives 0 here and "12a" there. An unset number also gives 0 here, but then
    // universal_number is absent.
    json[QStringLiteral("number")] = int(asInteger(info.number));
    putNumberIfSet(json, "cover_page", info.coverPage);
    putStringIfSet(json, "title", info.title);
    putStringIfSet(json, "universal_number", info.number);
    putNumberIfSet(json, "last_time_opened", info.lastTimeOpened);
    json[QStringLiteral("has_been_opened")] = info.hasBeenOpened;
    putNumberIfSet(json, "added", info.added);
    return json;
}

// Starts from the short form and adds the remaining metadata, so a client can read either form
// with the same keys. Null fields leave no key behind, while plain ones such as the rating, the
// bookmarks and the image settings are written each time.
QJsonObject fullComicInfoToJson(qulonglong libraryId, const QUuid &libraryUuid, const ComicDB &comic)
{
    const ComicInfo &info = comic.info;
    QJsonObject json = comicToJson(libraryId, libraryUuid, comic);
    putStringIfSet(json, "volume", info.volume);
    // The same stored count goes out under two keys, here and as "count" below; change both
    // together.
    putNumberIfSet(json, "total_volume_count", info.count);
    putStringIfSet(json, "genre", info.genere);
    putStringIfSet(json, "date", info.date);
    putStringIfSet(json, "synopsis", info.synopsis);
    putNumberIfSet(json, "count", info.count);
    putStringIfSet(json, "story_arc", info.storyArc);
    putStringIfSet(json, "arc_number", info.arcNumber);
    putNumberIfSet(json, "arc_count", info.arcCount);
    putStringIfSet(json, "writer", info.writer);
    putStringIfSet(json, "penciller", info.penciller);
    putStringIfSet(json, "inker", info.inker);
    putStringIfSet(json, "colorist", info.colorist);
    putStringIfSet(json, "letterer", info.letterer);
    putStringIfSet(json, "cover_artist", info.coverArtist);
    putStringIfSet(json, "publisher", info.publisher);
    putStringIfSet(json, "format", info.format);
    // Written by hand to get a JSON true or false, as putStringIfSet() would send the text "true".
    // Null still leaves the key out.
    if (!info.color.isNull())
        json[QStringLiteral("color")] = info.color.toBool();
    putStringIfSet(json, "age_rating", info.ageRating);
    putStringIfSet(json, "editor", info.editor);
    putStringIfSet(json, "characters", info.characters);
    putStringIfSet(json, "notes", info.notes);
    putStringIfSet(json, "imprint", info.imprint);
    putStringIfSet(json, "teams", info.teams);
    putStringIfSet(json, "locations", info.locations);
    putStringIfSet(json, "series", info.series);
    putStringIfSet(json, "alternate_series", info.alternateSeries);
    putStringIfSet(json, "alternate_number", info.alternateNumber);
    putNumberIfSet(json, "alternate_count", info.alternateCount);
    putStringIfSet(json, "language_iso", info.languageISO);
    putStringIfSet(json, "series_group", info.seriesGroup);
    putStringIfSet(json, "main_character_or_team", info.mainCharacterOrTeam);
    putStringIfSet(json, "review", info.review);
    putStringIfSet(json, "tags", info.tags);
    json[QStringLiteral("rating")] = info.rating;
    putStringIfSet(json, "comic_vine_id", info.comicVineID);
    putStringIfSet(json, "original_cover_size", info.originalCoverSize);
    json[QStringLiteral("edited")] = info.edited;
    json[QStringLiteral("bookmark1")] = info.bookmark1;
    json[QStringLiteral("bookmark2")] = info.bookmark2;
    json[QStringLiteral("bookmark3")] = info.bookmark3;
    json[QStringLiteral("brightness")] = info.brightness;
    json[QStringLiteral("contrast")] = info.contrast;
    json[QStringLiteral("gamma")] = info.gamma;
    putStringIfSet(json, "image_filters_json", info.imageFiltersJson);
    putNumberIfSet(json, "last_time_image_filters_set", info.lastTimeImageFiltersSet);
    putNumberIfSet(json, "last_time_cover_set", info.lastTimeCoverSet);
    if (!info.usesExternalCover.isNull())
        json[QStringLiteral("uses_external_cover")] = info.usesExternalCover.toBool();
    putNumberIfSet(json, "last_time_metadata_set", info.lastTimeMetadataSet);
    return json;
}

QJsonObject readingListToJson(qulonglong libraryId, const QUuid &libraryUuid, const ListSummary &list)
{
    QJsonObject json;
    json[QStringLiteral("type")] = QStringLiteral("reading_list");
    json[QStringLiteral("id")] = QString::number(list.id);
    putLibrary(json, libraryId, libraryUuid);
    json[QStringLiteral("reading_list_name")] = list.name;
    return json;
}

QJsonObject labelToJson(qulonglong libraryId, const QUuid &libraryUuid, const ListSummary &label)
{
    QJsonObject json;
    json[QStringLiteral("type")] = QStringLiteral("label");
    json[QStringLiteral("id")] = QString::number(label.id);
    putLibrary(json, libraryId, libraryUuid);
    json[QStringLiteral("label_name")] = label.name;
    // A label has no separate color value here: its ordering is what goes out as the color id.
    json[QStringLiteral("color_id")] = label.ordering;
    return json;
}

// The query must already have run and stand before its first row, as reading starts with next().
// Rows are appended, so whatever the array already holds stays in front.
void folderSearchResultsToJson(qulonglong libraryId, QSqlQuery &query, QJsonArray &out)
{
    // Column positions are the same for each row, so they are looked up once before the loop.
    const QSqlRecord record = query.record();
    const int id = record.indexOf(QStringLiteral("id"));
    const int name = record.indexOf(QStringLiteral("name"));
    const int numChildren = record.indexOf(QStringLiteral("numChildren"));
    const int firstChildHash = record.indexOf(QStringLiteral("firstChildHash"));
    const int finished = record.indexOf(QStringLiteral("finished"));
    const int completed = record.indexOf(QStringLiteral("completed"));
    const int customImage = record.indexOf(QStringLiteral("customImage"));
    const int type = record.indexOf(QStringLiteral("type"));
    const int added = record.indexOf(QStringLiteral("added"));
    const int updated = record.indexOf(QStringLiteral("updated"));
    // A column the query did not select has position -1 and reads as null, which the conversions
    // below turn into an empty string, 0 or false. The query may therefore select fewer columns.
    const auto value = [&query](int column) { return column < 0 ? QVariant() : query.value(column); };
    while (query.next()) {
        QJsonObject json;
        json[QStringLiteral("type")] = QStringLiteral("folder");
        json[QStringLiteral("id")] = value(id).toString();
        json[QStringLiteral("library_id")] = QString::number(libraryId);
        json[QStringLiteral("folder_name")] = value(name).toString();
        json[QStringLiteral("num_children")] = value(numChildren).toInt();
        json[QStringLiteral("first_comic_hash")] = value(firstChildHash).toString();
        json[QStringLiteral("finished")] = value(finished).toBool();
        json[QStringLiteral("completed")] = value(completed).toBool();
        json[QStringLiteral("custom_image")] = value(customImage).toString();
        json[QStringLiteral("file_type")] = value(type).toInt();
        json[QStringLiteral("added")] = double(value(added).toLongLong());
        json[QStringLiteral("updated")] = double(value(updated).toLongLong());
        out.append(json);
    }
}

// One line of the text listing, with the fields split by colons: library 2, comic 7, "/Old/a.cbz",
// 1048576 bytes and read gives "/v2/library/2/comic/7:a.cbz:1048576:1:" followed by the hash and a
// CRLF.
QByteArray comicListLine(qulonglong libraryId, const ComicDB &comic)
{
    // One multi-argument arg(): a file name holding "%3" must not be substituted again.
    return QStringLiteral("/v2/library/%1/comic/%2:%3:%4:%5:%6\r\n")
            .arg(QString::number(libraryId), QString::number(comic.id),
                 // Label comics carry no path, only their file name.
                 comic.path.isEmpty() ? comic.name : lastPathComponent(comic.path),
                 QString::number(fileSizeFromHash(comic.info.hash)),
                 comic.info.read ? QStringLiteral("1") : QStringLiteral("0"), comic.info.hash)
            .toUtf8();
}

QByteArray toCompactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray toCompactJson(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The status and header are set before the body is written, because HTTP sends them ahead of it.
void writeJsonReply(quentra::HttpResponse &response, int statusCode, const QByteArray &reason,
                    const QJsonObject &object)
{
    response.setStatus(statusCode, reason);
    response.setHeader("Content-Type", "application/json");
    response.write(toCompactJson(object), true);
}

void writeJsonMethodNotAllowed(quentra::HttpResponse &response, const QByteArray &allowedMethod)
{
    // HTTP requires a 405 reply to name the allowed methods. The header must be set before
    // writeJsonReply(), which writes the body.
    response.setHeader("Allow", allowedMethod);
    writeJsonReply(response, 405, "Method Not Allowed",
                   QJsonObject { { QStringLiteral("error"), QStringLiteral("method_not_allowed") } });
}
