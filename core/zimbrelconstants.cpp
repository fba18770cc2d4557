/*
 * Builds the shared lists, texts and request templates once, before main runs. The definitions
 * depend on their order: the comic suffixes extend the archive suffixes, and both filter lists are
 * made from them, which works because objects in one source file are initialised from top to
 * bottom. Static initialisers in other source files cannot count on them being ready.
 */
#include "zimbrelconstants.h"

#include <QFileInfo>

namespace {

QStringList withPrefix(const QStringList &suffixes)
{
    QStringList filters;
    filters.reserve(suffixes.size());
    for (const QString &suffix : suffixes)
        filters.append(QStringLiteral("*.") + suffix);
    return filters;
}

// Joins path, key parameter and tail; the tail must begin with "&" because api_key is already the
// first parameter. For "/volume/4050-%1/" the result starts
// "%CV_WEB_ADDRESS%/volume/4050-%1/?api_key=%CV_API_KEY%&format=json", with %1 left to be filled
// later.
QString comicVineUrl(const char *path, const char *queryTail)
{
    return QStringLiteral("%CV_WEB_ADDRESS%") + QLatin1String(path) + QStringLiteral("?api_key=")
        + QStringLiteral("%CV_API_KEY%") + QLatin1String(queryTail);
}

} // namespace

const QStringList comicArchiveSuffixes = {
    QStringLiteral("cbr"), QStringLiteral("cbz"), QStringLiteral("epub"), QStringLiteral("rar"),
    QStringLiteral("zip"), QStringLiteral("tar"), QStringLiteral("7z"),   QStringLiteral("cb7"),
    QStringLiteral("arj"), QStringLiteral("cbt"),
};
const QStringList comicSuffixes = comicArchiveSuffixes + QStringList { QStringLiteral("pdf") };
const QStringList &comicExtensions = comicSuffixes;

const QStringList comicArchiveNameFilters = withPrefix(comicArchiveSuffixes);
const QStringList comicFileNameFilters = withPrefix(comicSuffixes);

bool hasComicSuffix(const QString &path)
{
    // Only the part after the last dot counts: "a.CBZ" matches, "a.cbz.part" does not.
    return comicSuffixes.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

const QString comicsMimeType = QStringLiteral("application/zimbrellibrary-comics-ids");
const QString sublistMimeType = QStringLiteral("application/zimbrellibrary-sublist-rows");

const QString backupTimestampFormat = QStringLiteral("yyyyMMdd-HHmmss");

const QStringList sqliteSideFileSuffixes = { QStringLiteral("-journal"), QStringLiteral("-wal"),
                                             QStringLiteral("-shm") };

// The pieces join into one text without spaces, so a piece must end in a comma unless it is the
// last.
const QString comicsInfoColumnList = QStringLiteral(
    "title,coverPage,numPages,number,isBis,count,volume,storyArc,arcNumber,arcCount,genere,writer,penciller,"
    "inker,colorist,letterer,coverArtist,date,publisher,format,color,ageRating,synopsis,characters,notes,hash,"
    "edited,read,hasBeenOpened,rating,currentPage,bookmark1,bookmark2,bookmark3,brightness,contrast,gamma,"
    "comicVineID,lastTimeOpened,added,type,editor,imprint,teams,locations,series,alternateSeries,"
    "alternateNumber,alternateCount,languageISO,seriesGroup,mainCharacterOrTeam,review,tags,imageFiltersJson,"
    "lastTimeImageFiltersSet,lastTimeCoverSet,usesExternalCover,lastTimeMetadataSet");

// comicVineUrl spells out these two texts itself, so a change here has to be made there too.
const QString webAddressPlaceholder = QStringLiteral("%CV_WEB_ADDRESS%");
const QString apiKeyPlaceholder = QStringLiteral("%CV_API_KEY%");

const QString volumeSearchUrlTemplate = comicVineUrl(
    "/search/",
    "&format=json&limit=100&resources=volume&field_list=name,start_year,publisher,id,image,count_of_issues,deck"
    "&sort=name:asc&query=%1&page=%2");
// %2 is an offset here, but a page number in the search above.
const QString exactVolumeSearchUrlTemplate = comicVineUrl(
    "/volumes/",
    "&format=json&limit=100&field_list=name,start_year,publisher,id,image,count_of_issues,deck&sort=name:asc"
    "&filter=name:%1&offset=%2");
const QString volumeDetailUrlTemplate = comicVineUrl(
    "/volume/4050-%1/", "&format=json&field_list=name,start_year,publisher,image,count_of_issues,id,description");
const QString volumeIssuesUrlTemplate = comicVineUrl(
    "/issues/",
    "&limit=1000&format=json&field_list=name,issue_number,id,image&filter=volume:%1&sort=cover_date:asc&offset=%2");
const QString issueDetailUrlTemplate = comicVineUrl("/issue/4000-%1/", "&format=json");
const QString storyArcDetailUrlTemplate = comicVineUrl("/story_arc/4045-%1/", "&format=json");

const QString comicVineApiKeySetting = QStringLiteral("COMIC_VINE_API_KEY");
const QString defaultComicVineApiKey;
