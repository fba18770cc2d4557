/*
 * Declares the metadata record that the library code fills and QML reads. The data sits in public
 * members, which C++ code may write directly, and the properties expose those same members. Most
 * properties are CONSTANT, so a QML binding does not follow later changes; read, rating and
 * isFavorite have setters and signals for that. Assignment and the stream operators each list the
 * fields by hand, so a new field has to be added to the class, to operator= and, if it should
 * travel, to both stream operators.
 */
#ifndef COMICINFO_H
#define COMICINFO_H

#include "zimbrelglobal.h"

#include <QDataStream>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// Metadata and reading state of one comic, keyed by the comic hash.
// A value record (copied freely) that is a QObject only so QML can bind to it.
// Every nullable field is a QVariant that is null (invalid) while not set.
// Copies leave out day, month, year (import-time parts of the date) and isFavorite.
class ComicInfo : public QObject
{
    Q_OBJECT

    Q_PROPERTY(qulonglong id MEMBER id CONSTANT)
    Q_PROPERTY(bool read MEMBER read WRITE setRead NOTIFY readChanged)
    Q_PROPERTY(bool edited MEMBER edited CONSTANT)
    Q_PROPERTY(QString hash MEMBER hash CONSTANT)
    Q_PROPERTY(bool existOnDb MEMBER existOnDb CONSTANT)
    Q_PROPERTY(int rating MEMBER rating WRITE setRating NOTIFY ratingChanged)
    Q_PROPERTY(bool hasBeenOpened MEMBER hasBeenOpened CONSTANT)
    Q_PROPERTY(int currentPage MEMBER currentPage CONSTANT)
    Q_PROPERTY(int bookmark1 MEMBER bookmark1 CONSTANT)
    Q_PROPERTY(int bookmark2 MEMBER bookmark2 CONSTANT)
    Q_PROPERTY(int bookmark3 MEMBER bookmark3 CONSTANT)
    Q_PROPERTY(int brightness MEMBER brightness CONSTANT)
    Q_PROPERTY(int contrast MEMBER contrast CONSTANT)
    Q_PROPERTY(int gamma MEMBER gamma CONSTANT)

    Q_PROPERTY(QVariant title MEMBER title CONSTANT)
    Q_PROPERTY(QVariant coverPage MEMBER coverPage CONSTANT)
    Q_PROPERTY(QVariant numPages MEMBER numPages CONSTANT)
    Q_PROPERTY(QVariant number MEMBER number CONSTANT)
    Q_PROPERTY(QVariant isBis MEMBER isBis CONSTANT)
    Q_PROPERTY(QVariant count MEMBER count CONSTANT)
    Q_PROPERTY(QVariant volume MEMBER volume CONSTANT)
    Q_PROPERTY(QVariant storyArc MEMBER storyArc CONSTANT)
    Q_PROPERTY(QVariant arcNumber MEMBER arcNumber CONSTANT)
    Q_PROPERTY(QVariant arcCount MEMBER arcCount CONSTANT)
    Q_PROPERTY(QVariant genere MEMBER genere CONSTANT)
    Q_PROPERTY(QVariant writer MEMBER writer CONSTANT)
    Q_PROPERTY(QVariant penciller MEMBER penciller CONSTANT)
    Q_PROPERTY(QVariant inker MEMBER inker CONSTANT)
    Q_PROPERTY(QVariant colorist MEMBER colorist CONSTANT)
    Q_PROPERTY(QVariant letterer MEMBER letterer CONSTANT)
    Q_PROPERTY(QVariant coverArtist MEMBER coverArtist CONSTANT)
    Q_PROPERTY(QVariant date MEMBER date CONSTANT)
    Q_PROPERTY(QVariant day MEMBER day CONSTANT)
    Q_PROPERTY(QVariant month MEMBER month CONSTANT)
    Q_PROPERTY(QVariant year MEMBER year CONSTANT)
    Q_PROPERTY(QVariant publisher MEMBER publisher CONSTANT)
    Q_PROPERTY(QVariant format MEMBER format CONSTANT)
    Q_PROPERTY(QVariant color MEMBER color CONSTANT)
    Q_PROPERTY(QVariant ageRating MEMBER ageRating CONSTANT)
    Q_PROPERTY(QVariant synopsis MEMBER synopsis CONSTANT)
    Q_PROPERTY(QVariant characters MEMBER characters CONSTANT)
    Q_PROPERTY(QVariant notes MEMBER notes CONSTANT)
    Q_PROPERTY(QVariant comicVineID MEMBER comicVineID CONSTANT)
    Q_PROPERTY(QVariant lastTimeOpened MEMBER lastTimeOpened CONSTANT)
    Q_PROPERTY(QVariant coverSizeRatio MEMBER coverSizeRatio CONSTANT)
    Q_PROPERTY(QVariant originalCoverSize MEMBER originalCoverSize CONSTANT)
    Q_PROPERTY(QVariant added MEMBER added CONSTANT)
    Q_PROPERTY(QVariant type MEMBER type CONSTANT)
    Q_PROPERTY(QVariant editor MEMBER editor CONSTANT)
    Q_PROPERTY(QVariant imprint MEMBER imprint CONSTANT)
    Q_PROPERTY(QVariant teams MEMBER teams CONSTANT)
    Q_PROPERTY(QVariant locations MEMBER locations CONSTANT)
    Q_PROPERTY(QVariant series MEMBER series CONSTANT)
    Q_PROPERTY(QVariant alternateSeries MEMBER alternateSeries CONSTANT)
    Q_PROPERTY(QVariant alternateNumber MEMBER alternateNumber CONSTANT)
    Q_PROPERTY(QVariant alternateCount MEMBER alternateCount CONSTANT)
    Q_PROPERTY(QVariant languageISO MEMBER languageISO CONSTANT)
    Q_PROPERTY(QVariant seriesGroup MEMBER seriesGroup CONSTANT)
    Q_PROPERTY(QVariant mainCharacterOrTeam MEMBER mainCharacterOrTeam CONSTANT)
    Q_PROPERTY(QVariant review MEMBER review CONSTANT)
    Q_PROPERTY(QVariant tags MEMBER tags CONSTANT)
    Q_PROPERTY(QVariant imageFiltersJson MEMBER imageFiltersJson CONSTANT)
    Q_PROPERTY(QVariant lastTimeImageFiltersSet MEMBER lastTimeImageFiltersSet CONSTANT)
    Q_PROPERTY(QVariant lastTimeCoverSet MEMBER lastTimeCoverSet CONSTANT)
    Q_PROPERTY(QVariant usesExternalCover MEMBER usesExternalCover CONSTANT)
    Q_PROPERTY(QVariant lastTimeMetadataSet MEMBER lastTimeMetadataSet CONSTANT)

    Q_PROPERTY(bool isFavorite MEMBER isFavorite WRITE setFavorite NOTIFY favoriteChanged)

public:
    // The starting values come from the member initialisers further down.
    ComicInfo();
    // Declared by hand because QObject's own copy operations are deleted, so the compiler could
    // not generate these.
    ComicInfo(const ComicInfo &other);
    ComicInfo &operator=(const ComicInfo &other);
    ~ComicInfo() override;

    // Two records are the same comic information when their row ids match.
    bool operator==(const ComicInfo &other) const { return id == other.id; }
    // Reading state and metadata play no part in the comparison: id 5 with rating 1 equals id 5
    // with rating 4. Two fresh records both have id 0 and count as equal too. ComicDB::setInfo
    // depends on this.
    bool operator!=(const ComicInfo &other) const { return id != other.id; }

    // Assign-and-notify; an equal value neither assigns nor emits.
    void setRead(bool value);
    void setRating(int value);
    // The flag does not pass to copies, so it has to be set on the very object that QML shows.
    void setFavorite(bool value);

    // "\n"-separated list fields, split with empty parts kept; empty text gives an empty list.
    Q_INVOKABLE QStringList getWriters() const;
    // Each call splits the text again, so a change to the field shows at the next call, but
    // nothing notifies QML of it.
    Q_INVOKABLE QStringList getPencillers() const;
    Q_INVOKABLE QStringList getInkers() const;
    Q_INVOKABLE QStringList getColorists() const;
    Q_INVOKABLE QStringList getLetterers() const;
    Q_INVOKABLE QStringList getCoverArtists() const;
    Q_INVOKABLE QStringList getEditors() const;
    Q_INVOKABLE QStringList getImprint() const;
    Q_INVOKABLE QStringList getCharacters() const;
    Q_INVOKABLE QStringList getTeams() const;
    Q_INVOKABLE QStringList getLocations() const;
    Q_INVOKABLE QStringList getTags() const;

    // "Null", a display name such as "Manga", or "Unknown".
    Q_INVOKABLE QString getTypeString() const;
    // For example "(2/6) Fall" from arcNumber, arcCount and storyArc; empty when storyArc is
    // empty.
    Q_INVOKABLE QString getStoryArcInfoString() const;
    // Same layout, taken from alternateNumber, alternateCount and alternateSeries.
    Q_INVOKABLE QString getAlternateSeriesString() const;

    // Clears the descriptive metadata; keeps reading state and the fields the library maintains.
    void deleteMetadata();

    // The row id, and the sole basis for equality. It stays 0 until assigned.
    qulonglong id = 0;
    bool read = false;
    bool edited = false;
    // ComicDB::getFileSize expects 40 digest digits followed by the file size in decimal, so the
    // text must keep that layout.
    QString hash;
    bool existOnDb = false;
    int rating = 0;
    bool hasBeenOpened = false;
    // Starts at 1, not 0, in a fresh record.
    int currentPage = 1;
    // Plain ints have no null state, so the bookmarks, brightness, contrast and gamma start at -1
    // instead. A record whose contrast was never set is therefore sent as "contrast:-1" in the
    // key:value text.
    int bookmark1 = -1;
    int bookmark2 = -1;
    int bookmark3 = -1;
    int brightness = -1;
    int contrast = -1;
    int gamma = -1;

    // From here on null means not set. Test with isNull, since an empty string is a set value and
    // toKeyValueText still writes its key.
    QVariant title;
    QVariant coverPage;
    // Survives deleteMetadata, unlike the fields around it.
    QVariant numPages;
    QVariant number;
    QVariant isBis;
    QVariant count;
    QVariant volume;
    QVariant storyArc;
    QVariant arcNumber;
    QVariant arcCount;
    QVariant genere;
    // May name several people, one per line: "A\nB" becomes two entries in getWriters. The other
    // fields with a list getter use the same form.
    QVariant writer;
    QVariant penciller;
    QVariant inker;
    QVariant colorist;
    QVariant letterer;
    QVariant coverArtist;
    QVariant date;
    // The three date parts are also left out of the record stream, so a receiver finds them
    // unchanged in the object it reads into.
    QVariant day;
    QVariant month;
    QVariant year;
    QVariant publisher;
    QVariant format;
    QVariant color;
    QVariant ageRating;
    QVariant synopsis;
    QVariant characters;
    QVariant notes;
    // Travels in the record stream but is not part of the key:value text; the same holds for
    // coverSizeRatio and originalCoverSize.
    QVariant comicVineID;
    QVariant lastTimeOpened;
    QVariant coverSizeRatio;
    QVariant originalCoverSize;
    QVariant added;
    // Can hold a Zimbrel::FileType or a plain number; getTypeString accepts both.
    QVariant type;
    QVariant editor;
    QVariant imprint;
    QVariant teams;
    QVariant locations;
    QVariant series;
    QVariant alternateSeries;
    QVariant alternateNumber;
    QVariant alternateCount;
    QVariant languageISO;
    QVariant seriesGroup;
    QVariant mainCharacterOrTeam;
    QVariant review;
    QVariant tags;
    // The image filters and the timestamps below are kept by deleteMetadata.
    QVariant imageFiltersJson;
    QVariant lastTimeImageFiltersSet;
    QVariant lastTimeCoverSet;
    QVariant usesExternalCover;
    QVariant lastTimeMetadataSet;

    // Neither assigned nor streamed: a newly constructed copy starts with false, and assigning to
    // an existing record keeps the flag it had.
    bool isFavorite = false;

signals:
    // Emitted by the setters alone. Direct writes to the members, assignment and reading from a
    // stream change the values silently.
    void readChanged();
    void ratingChanged();
    void favoriteChanged();
};

// The comic record stream (see comicrecordstream.cpp).
QDataStream &operator<<(QDataStream &stream, const ComicInfo &info);
// Overwrites the fields that travel and leaves day, month, year and isFavorite as they were.
QDataStream &operator>>(QDataStream &stream, ComicInfo &info);

// Lets QVariant hold a ComicInfo by value, which needs the public default constructor, copy
// constructor and destructor.
Q_DECLARE_METATYPE(ComicInfo)

#endif
