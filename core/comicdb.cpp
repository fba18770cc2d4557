/*
 * Builds the texts a comic record is shown and sent with: display titles, the parent folder's name
 * and the key:value reply. The title methods start from the metadata in info and fall back to the
 * last part of path, so a record without metadata still has a label. The reply text is assembled
 * in one pass from info, id and path, and leaves out most fields that are null. Copying is written
 * by hand, and the record types are registered with Qt's type system while the program loads,
 * before main runs.
 */
#include "comicdb.h"

namespace {

// With no slash, lastIndexOf gives -1 and the cut starts at 0, so the whole path comes back.
// "/a/b.cbz" has its last slash at 2 and gives "b.cbz".
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString boolText(const QVariant &value)
{
    return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
}

// Queued signals, QVariant and the server's records travel by these names.
void registerRecordTypes()
{
    qRegisterMetaType<ComicDB>("ComicDB");
    qRegisterMetaType<ComicInfo>("ComicInfo");
    qRegisterMetaType<QList<ComicDB>>("QList<ComicDB>");
    qRegisterMetaType<Zimbrel::FileType>("Zimbrel::FileType");
    qRegisterMetaType<Zimbrel::ZimbrelComicReadStatus>("Zimbrel::ZimbrelComicReadStatus");
}

} // namespace

// Runs the registration during static initialisation, so no start-up code has to call it.
Q_CONSTRUCTOR_FUNCTION(registerRecordTypes)

ComicDB::ComicDB(const ComicDB &other)
    : LibraryItem(other)
    , infoExisted(other.infoExisted)
    , info(other.info)
{
}

// A member added to ComicDB must be added here and to the copy constructor, or copies lose it.
ComicDB &ComicDB::operator=(const ComicDB &other)
{
    LibraryItem::operator=(other);
    infoExisted = other.infoExisted;
    info = other.info;
    return *this;
}

// The comparison looks at ids alone. With id 7 and rating 3 stored, passing id 7 with rating 5
// leaves the rating at 3; to change fields of the same row, write to info directly.
void ComicDB::setInfo(const ComicInfo &newInfo)
{
    if (newInfo != info)
        info = newInfo;
}

QString ComicDB::getTitleOrFileName() const
{
    if (!info.title.isNull() && !info.title.toString().isEmpty())
        return info.title.toString();
    return fileNameOf(path);
}

// The text after the first 40 characters is read as a decimal number, so 40 digits followed by
// "1048576" give 1048576. A hash with nothing after them, or with text that is no number, gives 0.
qulonglong ComicDB::getFileSize() const
{
    return info.hash.mid(40).toULongLong();
}

QString ComicDB::getTitleIncludingNumber() const
{
    if (info.number.isNull())
        return getTitleOrFileName();
    // Both values go into one arg call, so a "%1" inside a number or title is not taken for a
    // placeholder.
    return QStringLiteral("#%1 - %2").arg(info.number.toString(), getTitleOrFileName());
}

QString ComicDB::getInfoTitle() const
{
    const bool hasNumber = !info.number.isNull();
    const bool hasTitle = !info.title.isNull();
    const bool hasSeries = !info.series.isNull();
    const QString number = info.number.toString();
    const QString title = info.title.toString();
    const QString series = info.series.toString();

    // The fullest combination is tested first because the pair tests below would match it too.
    // Number 3, title "Dawn" and series "Sky" give "#3 - Dawn (Sky)".
    if (hasNumber && hasTitle && hasSeries)
        return QStringLiteral("#%1 - %2 (%3)").arg(number, title, series);
    if (hasTitle && hasSeries)
        return QStringLiteral("%1 (%2)").arg(title, series);
    if (hasNumber && hasTitle)
        return QStringLiteral("#%1 - %2").arg(number, title);
    if (hasNumber && hasSeries)
        return QStringLiteral("#%1 - %2").arg(number, series);
    // The title is null by now, so getTitleOrFileName yields the file name.
    if (hasNumber)
        return QStringLiteral("#%1 - %2").arg(number, getTitleOrFileName());
    if (hasTitle)
        return title;
    if (hasSeries)
        return series;
    return fileNameOf(path);
}

QString ComicDB::getParentFolderName() const
{
    // Empty parts are kept so that "/b.cbz" splits into "" and "b.cbz" and gives "". "/a/b.cbz"
    // gives "a".
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return QString();
    return parts.at(parts.size() - 2);
}

// Values are appended unescaped. A list field can hold bare "\n" inside its value, so a reader has
// to split entries on "\r\n".
QString ComicDB::toKeyValueText() const
{
    QString text;
    auto line = [&text](const char *key, const QString &value) {
        text += QLatin1String(key) + QLatin1Char(':') + value + QLatin1String("\r\n");
    };
    auto optional = [&line](const char *key, const QVariant &value) {
        if (!value.isNull())
            line(key, value.toString());
    };
    // Writes 1 or 0, where a bool variant's own text would be "true" or "false".
    auto optionalBool = [&line](const char *key, const QVariant &value) {
        if (!value.isNull())
            line(key, boolText(value));
    };
    auto optionalUnsigned = [&line](const char *key, const QVariant &value) {
        if (!value.isNull())
            line(key, QString::number(value.toULongLong()));
    };

    line("comicid", QString::number(id));
    line("hash", info.hash);
    line("path", path);
    // This key is sent even when the page count is null, with nothing after the colon.
    line("numpages", info.numPages.isNull() ? QString() : info.numPages.toString());
    line("rating", QString::number(info.rating));
    line("currentPage", QString::number(info.currentPage));
    line("contrast", QString::number(info.contrast));
    line("read", info.read ? QStringLiteral("1") : QStringLiteral("0"));

    optional("coverPage", info.coverPage);
    optional("title", info.title);
    optional("number", info.number);
    optionalBool("isBis", info.isBis);
    optional("count", info.count);
    optional("volume", info.volume);
    optional("storyArc", info.storyArc);
    optional("arcNumber", info.arcNumber);
    optional("arcCount", info.arcCount);
    optional("genere", info.genere);
    optional("writer", info.writer);
    optional("penciller", info.penciller);
    optional("inker", info.inker);
    optional("colorist", info.colorist);
    optional("letterer", info.letterer);
    optional("coverArtist", info.coverArtist);
    optional("date", info.date);
    optional("publisher", info.publisher);
    optional("format", info.format);
    optional("color", info.color);
    optional("ageRating", info.ageRating);
    if (!info.type.isNull()) {
        // Older readers only know "manga or not".
        const bool isManga = info.type.toInt() == static_cast<int>(Zimbrel::FileType::Manga);
        // Any type other than Manga gives 0 here; the exact number follows under "type".
        line("manga", isManga ? QStringLiteral("1") : QStringLiteral("0"));
    }
    optional("synopsis", info.synopsis);
    optional("characters", info.characters);
    optional("notes", info.notes);
    optionalUnsigned("lastTimeOpened", info.lastTimeOpened);
    optionalUnsigned("added", info.added);
    if (!info.type.isNull())
        line("type", QString::number(info.type.toInt()));
    optional("editor", info.editor);
    optional("imprint", info.imprint);
    optional("teams", info.teams);
    optional("locations", info.locations);
    optional("series", info.series);
    optional("alternateSeries", info.alternateSeries);
    optional("alternateNumber", info.alternateNumber);
    optional("alternateCount", info.alternateCount);
    optional("languageISO", info.languageISO);
    optional("seriesGroup", info.seriesGroup);
    optional("mainCharacterOrTeam", info.mainCharacterOrTeam);
    optional("review", info.review);
    optional("tags", info.tags);
    optional("imageFiltersJson", info.imageFiltersJson);
    optionalUnsigned("lastTimeImageFiltersSet", info.lastTimeImageFiltersSet);
    optionalUnsigned("lastTimeCoverSet", info.lastTimeCoverSet);
    optionalBool("usesExternalCover", info.usesExternalCover);
    optionalUnsigned("lastTimeMetadataSet", info.lastTimeMetadataSet);
    return text;
}
