/*
 * Holds the behaviour of the metadata record: copying, the setters that notify QML, the split of
 * list fields, the composed display strings and the clearing of metadata. The fields are public
 * and hold the only state; the getters compute their answer from them on each call and cache
 * nothing. Copy construction goes through the assignment operator, so that operator alone decides
 * what a copy contains. Two file-local helpers do the text work for the list getters and for the
 * two series strings.
 */
#include "comicinfo.h"

namespace {

// Splitting an empty string with empty parts kept would give a list with one empty entry, hence
// the early return. "A\n\nB" gives "A", "" and "B".
QStringList splitList(const QVariant &field)
{
    const QString text = field.toString();
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

// "(n/c) arc", "(n) arc" or just "arc", as the information views show a story arc.
QString numberedSeriesString(const QVariant &number, const QVariant &count, const QVariant &name)
{
    const QString n = number.toString();
    const QString c = count.toString();
    const QString s = name.toString();
    // Number 2, count 6 and name "Fall" give "(2/6) Fall". Without a number the count is dropped,
    // and without a name the result is empty even when both numbers are set.
    if (!n.isEmpty() && !c.isEmpty() && !s.isEmpty())
        return QStringLiteral("(%1/%2) %3").arg(n, c, s);
    if (!n.isEmpty() && !s.isEmpty())
        return QStringLiteral("(%1) %2").arg(n, s);
    return s;
}

} // namespace

ComicInfo::ComicInfo() = default;

// QObject cannot be copied, so the base is built fresh: the copy has no parent and no signal
// connections. Fields that the assignment skips keep their initial values from the header.
ComicInfo::ComicInfo(const ComicInfo &other)
    : QObject()
{
    *this = other;
}

ComicInfo::~ComicInfo() = default;

// Copies field by field and emits no change signal. The QObject base is left alone, so the target
// keeps its own parent and connections. A field missing from this list keeps the target's old
// value, so each new field needs a line here.
ComicInfo &ComicInfo::operator=(const ComicInfo &other)
{
    if (this == &other)
        return *this;
    id = other.id;
    read = other.read;
    edited = other.edited;
    hash = other.hash;
    existOnDb = other.existOnDb;
    rating = other.rating;
    hasBeenOpened = other.hasBeenOpened;
    currentPage = other.currentPage;
    bookmark1 = other.bookmark1;
    bookmark2 = other.bookmark2;
    bookmark3 = other.bookmark3;
    brightness = other.brightness;
    contrast = other.contrast;
    gamma = other.gamma;
    title = other.title;
    coverPage = other.coverPage;
    numPages = other.numPages;
    number = other.number;
    isBis = other.isBis;
    count = other.count;
    volume = other.volume;
    storyArc = other.storyArc;
    arcNumber = other.arcNumber;
    arcCount = other.arcCount;
    genere = other.genere;
    writer = other.writer;
    penciller = other.penciller;
    inker = other.inker;
    colorist = other.colorist;
    letterer = other.letterer;
    coverArtist = other.coverArtist;
    date = other.date;
    publisher = other.publisher;
    format = other.format;
    color = other.color;
    ageRating = other.ageRating;
    synopsis = other.synopsis;
    characters = other.characters;
    notes = other.notes;
    comicVineID = other.comicVineID;
    lastTimeOpened = other.lastTimeOpened;
    coverSizeRatio = other.coverSizeRatio;
    originalCoverSize = other.originalCoverSize;
    added = other.added;
    type = other.type;
    editor = other.editor;
    imprint = other.imprint;
    teams = other.teams;
    locations = other.locations;
    series = other.series;
    alternateSeries = other.alternateSeries;
    alternateNumber = other.alternateNumber;
    alternateCount = other.alternateCount;
    languageISO = other.languageISO;
    seriesGroup = other.seriesGroup;
    mainCharacterOrTeam = other.mainCharacterOrTeam;
    review = other.review;
    tags = other.tags;
    imageFiltersJson = other.imageFiltersJson;
    lastTimeImageFiltersSet = other.lastTimeImageFiltersSet;
    lastTimeCoverSet = other.lastTimeCoverSet;
    usesExternalCover = other.usesExternalCover;
    lastTimeMetadataSet = other.lastTimeMetadataSet;
    return *this;
}

void ComicInfo::setRead(bool value)
{
    if (read == value)
        return;
    // The value is stored before the signal goes out, so that a connected slot or QML binding
    // reads the new one. Returning early on an equal value also stops two-way bindings from
    // triggering each other endlessly.
    read = value;
    emit readChanged();
}

void ComicInfo::setRating(int value)
{
    // Values are not range-checked here; whatever differs from the current rating is stored.
    if (rating == value)
        return;
    rating = value;
    emit ratingChanged();
}

void ComicInfo::setFavorite(bool value)
{
    if (isFavorite == value)
        return;
    isFavorite = value;
    emit favoriteChanged();
}

// The list getters differ just in the field they pass on. An unset field converts to empty text
// and so gives an empty list.
QStringList ComicInfo::getWriters() const { return splitList(writer); }
QStringList ComicInfo::getPencillers() const { return splitList(penciller); }
QStringList ComicInfo::getInkers() const { return splitList(inker); }
QStringList ComicInfo::getColorists() const { return splitList(colorist); }
QStringList ComicInfo::getLetterers() const { return splitList(letterer); }
QStringList ComicInfo::getCoverArtists() const { return splitList(coverArtist); }
QStringList ComicInfo::getEditors() const { return splitList(editor); }
QStringList ComicInfo::getImprint() const { return splitList(imprint); }
QStringList ComicInfo::getCharacters() const { return splitList(characters); }
QStringList ComicInfo::getTeams() const { return splitList(teams); }
QStringList ComicInfo::getLocations() const { return splitList(locations); }
QStringList ComicInfo::getTags() const { return splitList(tags); }

QString ComicInfo::getTypeString() const
{
    if (type.isNull())
        return QStringLiteral("Null");

    // ok stays false unless one of the branches below obtains a number, so a variant of an
    // unusable type ends as "Unknown".
    int value = -1;
    bool ok = false;
    // The variant may hold the enum itself or something convertible to int. The text "1" also
    // converts and gives "Manga", while "abc" clears ok.
    if (type.metaType() == QMetaType::fromType<Zimbrel::FileType>()) {
        value = static_cast<int>(type.value<Zimbrel::FileType>());
        ok = true;
    } else if (type.canConvert<int>()) {
        value = type.toInt(&ok);
    }
    if (!ok)
        return QStringLiteral("Unknown");

    // These numbers are the values stored for the type, and the enum branch casts to the same
    // numbers, so the cases must stay in step with Zimbrel::FileType. A number outside 0 to 4
    // gives "Unknown".
    switch (value) {
    case 0:
        return QStringLiteral("Comic");
    case 1:
        return QStringLiteral("Manga");
    case 2:
        return QStringLiteral("Western Manga");
    case 3:
        return QStringLiteral("Web Comic");
    case 4:
        return QStringLiteral("4-Koma");
    default:
        return QStringLiteral("Unknown");
    }
}

QString ComicInfo::getStoryArcInfoString() const
{
    return numberedSeriesString(arcNumber, arcCount, storyArc);
}

QString ComicInfo::getAlternateSeriesString() const
{
    return numberedSeriesString(alternateNumber, alternateCount, alternateSeries);
}

// Assigning an invalid variant makes a field null, which differs from an empty string:
// toKeyValueText then omits its key. Fields not listed keep their values, among them numPages,
// type and tags. No signal is emitted.
void ComicInfo::deleteMetadata()
{
    title = QVariant();
    coverPage = QVariant();
    number = QVariant();
    isBis = QVariant();
    count = QVariant();
    volume = QVariant();
    storyArc = QVariant();
    arcNumber = QVariant();
    arcCount = QVariant();
    genere = QVariant();
    writer = QVariant();
    penciller = QVariant();
    inker = QVariant();
    colorist = QVariant();
    letterer = QVariant();
    coverArtist = QVariant();
    date = QVariant();
    // The date parts are cleared along with date, so no old day, month or year stays behind.
    day = QVariant();
    month = QVariant();
    year = QVariant();
    publisher = QVariant();
    format = QVariant();
    color = QVariant();
    ageRating = QVariant();
    synopsis = QVariant();
    characters = QVariant();
    notes = QVariant();
    editor = QVariant();
    imprint = QVariant();
    teams = QVariant();
    locations = QVariant();
    series = QVariant();
    alternateSeries = QVariant();
    alternateNumber = QVariant();
    alternateCount = QVariant();
    languageISO = QVariant();
    seriesGroup = QVariant();
    mainCharacterOrTeam = QVariant();
    review = QVariant();
    comicVineID = QVariant();
}
