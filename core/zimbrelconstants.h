#ifndef ZIMBRELCONSTANTS_H
#define ZIMBRELCONSTANTS_H

#include <QString>
#include <QStringList>

// Process-wide immutable values shared by the library programs and the viewer.

// Suffixes (no dot) of the archive kinds that hold comics, and the same with "pdf" appended.
extern const QStringList comicArchiveSuffixes;
extern const QStringList comicSuffixes;
extern const QStringList &comicExtensions; // the same list as comicSuffixes

// Glob patterns ("*.cbz") for directory listings, in the same orders.
extern const QStringList comicArchiveNameFilters;
extern const QStringList comicFileNameFilters;

// True when the file suffix of `path` is one of comicSuffixes, ignoring letter case.
bool hasComicSuffix(const QString &path);

// Drag-and-drop payloads of the library programs.
extern const QString comicsMimeType; // "application/zimbrellibrary-comics-ids"
extern const QString sublistMimeType; // "application/zimbrellibrary-sublist-rows"

// QDateTime format of the time stamp in backup names.
extern const QString backupTimestampFormat;

// SQLite's companions of a database file, each named as the file with the suffix appended.
extern const QStringList sqliteSideFileSuffixes;

// The 59 comic metadata columns of the comics-information export, comma-separated.
extern const QString comicsInfoColumnList;

// Comic Vine request templates. The client replaces the two placeholders with the
// service address and the API key of its settings, then fills %1 and %2.
extern const QString webAddressPlaceholder;
extern const QString apiKeyPlaceholder;
extern const QString volumeSearchUrlTemplate;
extern const QString exactVolumeSearchUrlTemplate;
extern const QString volumeDetailUrlTemplate;
extern const QString volumeIssuesUrlTemplate;
extern const QString issueDetailUrlTemplate;
extern const QString storyArcDetailUrlTemplate;

// Name of the setting holding the user's Comic Vine API key.
extern const QString comicVineApiKeySetting; // "COMIC_VINE_API_KEY"
// No key is built into the programs: the setting is the only source, and without it
// the key is empty. Never log the key or put it into a message.
extern const QString defaultComicVineApiKey;

#endif
