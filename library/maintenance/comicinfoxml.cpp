/*
 * Fills a ComicInfo from the XML document and hands the same fields to an SQL query. Two static
 * tables of member pointers drive it: one maps element names to a field and a conversion, the
 * other maps column names to fields. The parser looks up each element and lets apply() convert its
 * text, then builds the date once all parts are known. Day, month and year have elements but no
 * column of their own, so they reach the query only through the date.
 */
#include "comicinfoxml.h"

#include "comicinfo.h"
#include "zimbrelglobal.h"

#include <QHash>
#include <QSqlQuery>
#include <QXmlStreamReader>

namespace {

using Field = QVariant ComicInfo::*;

// Selects the conversion apply() performs on an element's text; a new kind needs a case there.
enum class Kind { Text, Integer, List, BlackAndWhite, Manga, Web };

struct Element {
    Kind kind;
    Field field;
};

const QHash<QString, Element> &recognisedElements()
{
    // Built on the first call and only read afterwards. Lookup is case-sensitive, so "title" does
    // not match "Title".
    static const QHash<QString, Element> elements = {
        { QStringLiteral("Number"), { Kind::Text, &ComicInfo::number } },
        { QStringLiteral("Title"), { Kind::Text, &ComicInfo::title } },
        { QStringLiteral("Volume"), { Kind::Text, &ComicInfo::volume } },
        { QStringLiteral("StoryArc"), { Kind::Text, &ComicInfo::storyArc } },
        { QStringLiteral("Genre"), { Kind::Text, &ComicInfo::genere } },
        { QStringLiteral("Publisher"), { Kind::Text, &ComicInfo::publisher } },
        { QStringLiteral("Format"), { Kind::Text, &ComicInfo::format } },
        { QStringLiteral("AgeRating"), { Kind::Text, &ComicInfo::ageRating } },
        { QStringLiteral("Summary"), { Kind::Text, &ComicInfo::synopsis } },
        { QStringLiteral("Notes"), { Kind::Text, &ComicInfo::notes } },
        { QStringLiteral("Editor"), { Kind::Text, &ComicInfo::editor } },
        { QStringLiteral("Imprint"), { Kind::Text, &ComicInfo::imprint } },
        { QStringLiteral("Series"), { Kind::Text, &ComicInfo::series } },
        { QStringLiteral("AlternateSeries"), { Kind::Text, &ComicInfo::alternateSeries } },
        { QStringLiteral("AlternateNumber"), { Kind::Text, &ComicInfo::alternateNumber } },
        { QStringLiteral("LanguageISO"), { Kind::Text, &ComicInfo::languageISO } },
        { QStringLiteral("SeriesGroup"), { Kind::Text, &ComicInfo::seriesGroup } },
        { QStringLiteral("MainCharacterOrTeam"), { Kind::Text, &ComicInfo::mainCharacterOrTeam } },
        { QStringLiteral("Review"), { Kind::Text, &ComicInfo::review } },
        { QStringLiteral("Count"), { Kind::Integer, &ComicInfo::count } },
        { QStringLiteral("AlternateCount"), { Kind::Integer, &ComicInfo::alternateCount } },
        { QStringLiteral("Day"), { Kind::Integer, &ComicInfo::day } },
        { QStringLiteral("Month"), { Kind::Integer, &ComicInfo::month } },
        { QStringLiteral("Year"), { Kind::Integer, &ComicInfo::year } },
        { QStringLiteral("Writer"), { Kind::List, &ComicInfo::writer } },
        { QStringLiteral("Penciller"), { Kind::List, &ComicInfo::penciller } },
        { QStringLiteral("Inker"), { Kind::List, &ComicInfo::inker } },
        { QStringLiteral("Colorist"), { Kind::List, &ComicInfo::colorist } },
        { QStringLiteral("Letterer"), { Kind::List, &ComicInfo::letterer } },
        { QStringLiteral("CoverArtist"), { Kind::List, &ComicInfo::coverArtist } },
        { QStringLiteral("Characters"), { Kind::List, &ComicInfo::characters } },
        { QStringLiteral("Teams"), { Kind::List, &ComicInfo::teams } },
        { QStringLiteral("Locations"), { Kind::List, &ComicInfo::locations } },
        { QStringLiteral("BlackAndWhite"), { Kind::BlackAndWhite, &ComicInfo::color } },
        { QStringLiteral("Manga"), { Kind::Manga, &ComicInfo::type } },
        { QStringLiteral("Web"), { Kind::Web, &ComicInfo::comicVineID } },
    };
    return elements;
}

// Converts the text by the element's kind and stores it. Text that a conversion does not accept
// leaves the field as it was instead of clearing it.
void apply(const Element &element, const QString &text, ComicInfo &info)
{
    // An empty element cannot erase a value already in the field, though the parser still counts
    // it as read.
    if (text.isEmpty())
        return;
    QVariant &field = info.*element.field;
    switch (element.kind) {
    case Kind::Text:
        field = text;
        break;
    case Kind::Integer: {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        // "12" is stored as 12, while "12a" or a number too large for int changes nothing.
        if (ok)
            field = value;
        break;
    }
    case Kind::List:
        // Lists are kept one entry per line: "A, B" becomes "A" and "B" on two lines, but "A,B"
        // without the space stays one entry. The copy is needed because replace() works in place
        // and the text is const.
        field = QString(text).replace(QStringLiteral(", "), QStringLiteral("\n"));
        break;
    case Kind::BlackAndWhite:
        // The field records colour, the opposite of what the element says, so "Yes" stores false.
        if (text == QLatin1String("Yes"))
            field = false;
        else if (text == QLatin1String("No"))
            field = true;
        break;
    case Kind::Manga:
        // Both affirmative values give the same type; the reading direction is not kept here.
        if (text == QLatin1String("Yes") || text == QLatin1String("YesAndRightToLeft"))
            field = QVariant::fromValue(Zimbrel::FileType::Manga);
        else if (text == QLatin1String("No"))
            field = QVariant::fromValue(Zimbrel::FileType::Comic);
        break;
    case Kind::Web: {
        // Keeps what follows the last hyphen, without slashes: "name/4000-12345/" gives "12345".
        // Text without a hyphen is kept whole apart from its slashes. split() returns at least one
        // part, so constLast() has an element to return.
        QString last = text.split(QLatin1Char('-')).constLast();
        field = last.remove(QLatin1Char('/'));
        break;
    }
    }
}

struct Column {
    QString name;
    Field field;
};

// Single source for both the column list and the binding, so the two agree in names and order.
// Each name also serves as the placeholder after a colon.
const QList<Column> &columns()
{
    static const QList<Column> list = {
        { QStringLiteral("title"), &ComicInfo::title },
        { QStringLiteral("number"), &ComicInfo::number },
        { QStringLiteral("count"), &ComicInfo::count },
        { QStringLiteral("volume"), &ComicInfo::volume },
        { QStringLiteral("storyArc"), &ComicInfo::storyArc },
        { QStringLiteral("genere"), &ComicInfo::genere },
        { QStringLiteral("writer"), &ComicInfo::writer },
        { QStringLiteral("penciller"), &ComicInfo::penciller },
        { QStringLiteral("inker"), &ComicInfo::inker },
        { QStringLiteral("colorist"), &ComicInfo::colorist },
        { QStringLiteral("letterer"), &ComicInfo::letterer },
        { QStringLiteral("coverArtist"), &ComicInfo::coverArtist },
        { QStringLiteral("date"), &ComicInfo::date },
        { QStringLiteral("publisher"), &ComicInfo::publisher },
        { QStringLiteral("format"), &ComicInfo::format },
        { QStringLiteral("color"), &ComicInfo::color },
        { QStringLiteral("ageRating"), &ComicInfo::ageRating },
        { QStringLiteral("synopsis"), &ComicInfo::synopsis },
        { QStringLiteral("characters"), &ComicInfo::characters },
        { QStringLiteral("notes"), &ComicInfo::notes },
        { QStringLiteral("comicVineID"), &ComicInfo::comicVineID },
        { QStringLiteral("type"), &ComicInfo::type },
        { QStringLiteral("editor"), &ComicInfo::editor },
        { QStringLiteral("imprint"), &ComicInfo::imprint },
        { QStringLiteral("teams"), &ComicInfo::teams },
        { QStringLiteral("locations"), &ComicInfo::locations },
        { QStringLiteral("series"), &ComicInfo::series },
        { QStringLiteral("alternateSeries"), &ComicInfo::alternateSeries },
        { QStringLiteral("alternateNumber"), &ComicInfo::alternateNumber },
        { QStringLiteral("alternateCount"), &ComicInfo::alternateCount },
        { QStringLiteral("languageISO"), &ComicInfo::languageISO },
        { QStringLiteral("seriesGroup"), &ComicInfo::seriesGroup },
        { QStringLiteral("mainCharacterOrTeam"), &ComicInfo::mainCharacterOrTeam },
        { QStringLiteral("review"), &ComicInfo::review },
    };
    return list;
}

// The stored type may arrive as the enumeration (set by an import) or as the plain integer the
// database returns.
int fileTypeNumber(const QVariant &type)
{
    if (type.metaType() == QMetaType::fromType<Zimbrel::FileType>())
        return static_cast<int>(type.value<Zimbrel::FileType>());
    return type.toInt();
}

} // namespace

// Merges into the given object: fields whose elements are absent keep their earlier values.
bool parseComicInfoXml(const QByteArray &xml, ComicInfo &info)
{
    if (xml.isEmpty())
        return false;

    const auto &elements = recognisedElements();
    QXmlStreamReader reader(xml);
    bool someRead = false;
    // The loop has no depth counter. Each recognised or skipped element is consumed up to its end
    // tag, so the next round finds its sibling, and the end tag of "ComicInfo" or an error ends
    // the loop.
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        const auto it = elements.constFind(name);
        if (it != elements.constEnd()) {
            const QString text = reader.readElementText();
            // A child element inside a recognised one is an error for readElementText(). Leaving
            // before apply() keeps the incomplete text out of the field.
            if (reader.hasError())
                break;
            apply(it.value(), text, info);
            someRead = true;
        } else if (name != QLatin1String("ComicInfo")) {
            // Skips the whole subtree. Otherwise a nested "Title" would be taken for the comic's
            // own, and the unknown element's end tag would stop the loop early.
            reader.skipCurrentElement();
        }
        // A "ComicInfo" element is entered: the next round reads its children.
    }

    // Runs even after an XML error, and also counts parts that were set before the call. A missing
    // day or month becomes 1 and a missing year 0, so month 5 and year 2010 give "1/5/2010".
    if (!info.day.isNull() || !info.month.isNull() || !info.year.isNull()) {
        info.date = QStringLiteral("%1/%2/%3")
                        .arg(info.day.isNull() ? 1 : info.day.toInt())
                        .arg(info.month.isNull() ? 1 : info.month.toInt())
                        .arg(info.year.isNull() ? 0 : info.year.toInt());
    }

    if (reader.hasError())
        return false;
    return someRead;
}

const QStringList &comicInfoXmlColumns()
{
    static const QStringList names = [] {
        QStringList list;
        for (const Column &column : columns())
            list.append(column.name);
        return list;
    }();
    return names;
}

// The query must already be prepared with these placeholders. A null field is bound as null rather
// than left out, so an update using it overwrites the stored value.
void bindComicInfoXmlColumns(QSqlQuery &query, const ComicInfo &info)
{
    for (const Column &column : columns()) {
        const QString placeholder = QLatin1Char(':') + column.name;
        // The type goes in as a number whichever form it is held in; unlike the other columns, a
        // null type is bound as 0.
        if (column.field == &ComicInfo::type)
            query.bindValue(placeholder, fileTypeNumber(info.type));
        else
            query.bindValue(placeholder, info.*column.field);
    }
}
