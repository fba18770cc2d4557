/*
 * Answers what type of value a search field takes and how its name is spelled, and builds the list
 * behind the search help. The name lookups go through findIn, which ignores ASCII case and hands
 * back the stored spelling instead of the caller's. Type and spelling come from one table of names
 * by type, while information columns are looked up in the list DataBaseManagement supplies. The
 * help rows form a second table that no code ties to the first, so a new field needs an entry with
 * the same key and type in both. Both tables are function-local statics, filled on first use and
 * then only read.
 */
#include "searchfieldregistry.h"

#include "databasemanagement.h"

#include <QCoreApplication>

namespace {

// The context string here has to match the one given to QT_TRANSLATE_NOOP further down. That macro
// only marks a literal for the translation tools, and the lookup happens here at run time by
// context plus source text, so a mismatch would leave the English text showing.
QString tr(const char *text)
{
    return QCoreApplication::translate("SearchFieldRegistry", text);
}

// Linear search that returns the list's own spelling, so "LANGUAGEiso" gives "languageISO". An
// empty result means "not found", which works as a signal because a field name is not empty. With
// duplicates in a list the first one wins.
QString findIn(const QStringList &names, const QByteArray &name)
{
    // Lowered once, outside the loop, since it is the same for every candidate.
    const QByteArray lower = name.toLower();    // ASCII letters only
    for (const QString &candidate : names) {
        // Both sides are compared as bytes. The field table's names are plain ASCII, so a name
        // holding UTF-8 bytes above 0x7F equals none of them and is simply not found.
        if (candidate.toLatin1().toLower() == lower)
            return candidate;
    }
    return {};
}

} // namespace

// QMap iterates by ascending key, here the enum's numeric value, and not in the order written
// below. The lookups rely on this: "added" stands under ComicDate (4) and FolderDate (5), and the
// walk reaches 4 first. Renumbering the enum could therefore change what a shared name means.
const QMap<SearchFieldType, QStringList> &searchFieldNamesByType()
{
    // The spelling written here is what canonicalSearchFieldName returns, so changing even the
    // case of a letter changes the text its callers receive.
    static const QMap<SearchFieldType, QStringList> names {
        { SearchFieldType::Integer, { "numpages", "count", "arccount", "alternateCount", "rating" } },
        { SearchFieldType::Text,
          { "date", "number", "arcnumber", "title", "volume", "storyarc", "genere", "writer", "penciller",
            "inker", "colorist", "letterer", "coverartist", "publisher", "format", "agerating", "synopsis",
            "characters", "notes", "editor", "imprint", "teams", "locations", "series", "alternateSeries",
            "alternateNumber", "languageISO", "seriesGroup", "mainCharacterOrTeam", "review", "tags" } },
        { SearchFieldType::Boolean, { "color", "read", "edited", "hasBeenOpened" } },
        { SearchFieldType::ComicDate, { "added", "lastTimeOpened" } },
        { SearchFieldType::FolderDate, { "added", "updated" } },
        { SearchFieldType::FolderName, { "folder" } },
        { SearchFieldType::FolderBoolean, { "completed", "finished" } },
        { SearchFieldType::FileName, { "filename" } },
        { SearchFieldType::ComicType, { "type" } },
        { SearchFieldType::FolderType, { "foldertype" } },
    };
    return names;
}

// Walks the types in key order and stops at the first list holding the name. "Rating" is lowered
// to "rating", matches in the Integer list and gives Integer. An empty name matches no entry and
// ends as Unlisted.
SearchFieldType searchFieldType(const QByteArray &name)
{
    const auto &table = searchFieldNamesByType();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (!findIn(it.value(), name).isEmpty())
            return it.key();
    }
    return SearchFieldType::Unlisted;
}

SearchFieldType searchFieldType(const QString &name)
{
    // UTF-8 leaves ASCII names byte for byte the same, so both overloads agree on them.
    return searchFieldType(name.toUtf8());
}

// Same walk in the same order as searchFieldType, so for one name the type and the spelling come
// from the same entry. Keep the two loops in step if the lookup order ever changes.
QString canonicalSearchFieldName(const QByteArray &name)
{
    const auto &table = searchFieldNamesByType();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QString found = findIn(it.value(), name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// Independent of the field table: a name can be Unlisted for searchFieldType and still be found
// here, because the two search different lists.
QString comicInfoColumnName(const QByteArray &name)
{
    return findIn(DataBaseManagement::comicInfoColumnNames(), name);
}

// Types whose values are typed the same way share a label, so folder and comic variants read alike
// in the help. The text is translated on each call, unlike the list from fields(), which keeps the
// label it got when it was built.
QString SearchFieldRegistry::typeLabel(SearchFieldType type)
{
    switch (type) {
    case SearchFieldType::Integer:
        return tr(QT_TRANSLATE_NOOP("SearchFieldRegistry", "Integer"));
    case SearchFieldType::Text:
    case SearchFieldType::FolderName:
    case SearchFieldType::FileName:
        return tr(QT_TRANSLATE_NOOP("SearchFieldRegistry", "Text, quoted text"));
    case SearchFieldType::Boolean:
    case SearchFieldType::FolderBoolean:
        return tr(QT_TRANSLATE_NOOP("SearchFieldRegistry", "Boolean (true / false)"));
    // Dates are described as a number of days because that is how the value is written, as in the
    // help's example "added>7".
    case SearchFieldType::ComicDate:
    case SearchFieldType::FolderDate:
        return tr(QT_TRANSLATE_NOOP("SearchFieldRegistry", "Integer (number of days)"));
    case SearchFieldType::ComicType:
    case SearchFieldType::FolderType:
        return tr(QT_TRANSLATE_NOOP("SearchFieldRegistry",
                                    "Enum (comic, manga, westernmanga, webcomic/web, 4koma/yonkoma)"));
    // There is no default label, so a compiler that checks enum switches can report a newly added
    // type. Unlisted, and a number cast to the enum that matches no case, both reach the empty
    // return below.
    case SearchFieldType::Unlisted:
        break;
    }
    return {};
}

// The lambda runs once, during the first call, and its result initialises the static list. A
// translator must be installed before that call to have an effect here, and switching language
// later does not change the stored descriptions and type labels.
const QList<SearchField> &SearchFieldRegistry::fields()
{
    static const QList<SearchField> list = [] {
        // Plain pointers and numbers, so the rows can be a static table of literals; the QStrings
        // are made later, in the loop.
        struct Row {
            const char *key;
            const char *label;
            const char *description;
            SearchFieldType type;
            qint32 group;
            // "added" is the one row with scope 2. It has a single row although the field table
            // lists it for comics and for folders, and it carries ComicDate, the type
            // searchFieldType gives for that name.
            qint32 scope;
            const char *example;
        };
        using T = SearchFieldType;
        // Row order is the order of the finished list, and rows of one group stand together, from
        // group 0 to group 5. Put a new row inside its group's block to keep that. The type must
        // be copied by hand from searchFieldNamesByType(), as nothing compares the two.
        static const Row rows[] = {
            { "title", "Title", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Comic title"), T::Text, 0, 0, "title:Moonbound" },
            { "series", "Series", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Series name"), T::Text, 0, 0, "series:\"Starfall Chronicles\"" },
            { "number", "Number", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Issue number"), T::Text, 0, 0, "number>=10" },
            { "volume", "Volume", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Volume identifier"), T::Text, 0, 0, "volume:2" },
            { "type", "Comic type", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Reading format"), T::ComicType, 0, 0, "type:manga" },
            { "rating", "Rating", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Comic rating"), T::Integer, 0, 0, "rating>=4" },
            { "tags", "Tags", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Textual tags"), T::Text, 0, 0, "tags:\"to review\"" },
            { "writer", "Writer", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Writer credit"), T::Text, 1, 0, "writer:Smith" },
            { "penciller", "Penciller", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Penciller credit"), T::Text, 1, 0, "penciller:\"Alex Smith\"" },
            { "inker", "Inker", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Inker credit"), T::Text, 1, 0, "inker:\"Taylor Reed\"" },
            { "colorist", "Colorist", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Colorist credit"), T::Text, 1, 0, "colorist:\"Morgan Lane\"" },
            { "letterer", "Letterer", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Letterer credit"), T::Text, 1, 0, "letterer:\"Casey Brooks\"" },
            { "coverartist", "Cover artist", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Cover artist credit"), T::Text, 1, 0, "coverartist:\"Jordan Blake\"" },
            { "editor", "Editor", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Editor credit"), T::Text, 1, 0, "editor:\"Avery Stone\"" },
            { "storyarc", "Story arc", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Story arc name"), T::Text, 2, 0, "storyarc:Afterlight" },
            { "arcnumber", "Arc number", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Position within a story arc"), T::Text, 2, 0, "arcnumber>=2" },
            { "arccount", "Arc count", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Number of issues in a story arc"), T::Integer, 2, 0, "arccount>5" },
            { "characters", "Characters", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Characters appearing in the comic"), T::Text, 2, 0, "characters:Solara" },
            { "teams", "Teams", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Teams appearing in the comic"), T::Text, 2, 0, "teams:\"Aurora Guard\"" },
            { "locations", "Locations", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Locations appearing in the comic"), T::Text, 2, 0, "locations:Greyhaven" },
            { "mainCharacterOrTeam", "Main character or team", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Primary character or team"), T::Text, 2, 0, "mainCharacterOrTeam:Solara" },
            { "synopsis", "Synopsis", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Comic synopsis"), T::Text, 2, 0, "synopsis:\"parallel world\"" },
            { "publisher", "Publisher", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Publisher name"), T::Text, 3, 0, "publisher:ExamplePress" },
            { "imprint", "Imprint", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Publishing imprint"), T::Text, 3, 0, "imprint:\"Silver Line\"" },
            { "format", "Format", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Publication format"), T::Text, 3, 0, "format:annual" },
            { "agerating", "Age rating", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Recommended age rating"), T::Text, 3, 0, "agerating:Teen" },
            { "genere", "Genre", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Comic genre"), T::Text, 3, 0, "genere:Horror" },
            { "languageISO", "Language", QT_TRANSLATE_NOOP("SearchFieldRegistry", "ISO language code"), T::Text, 3, 0, "languageISO:en" },
            { "date", "Publication date", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Publication date metadata"), T::Text, 3, 0, "date:2024" },
            { "seriesGroup", "Series group", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Series grouping metadata"), T::Text, 3, 0, "seriesGroup:\"Pocket Editions\"" },
            { "alternateSeries", "Alternate series", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Alternate series name"), T::Text, 3, 0, "alternateSeries:\"Midnight Tales\"" },
            { "alternateNumber", "Alternate number", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Alternate issue number"), T::Text, 3, 0, "alternateNumber>=10" },
            { "alternateCount", "Alternate count", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Alternate series issue count"), T::Integer, 3, 0, "alternateCount>20" },
            { "count", "Issue count", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Number of issues in the series"), T::Integer, 3, 0, "count>=12" },
            { "read", "Read", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Whether the comic is marked as read"), T::Boolean, 4, 0, "read:false" },
            { "hasBeenOpened", "Has been opened", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Whether reading has started"), T::Boolean, 4, 0, "hasBeenOpened:true" },
            { "edited", "Edited", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Whether metadata has been edited"), T::Boolean, 4, 0, "edited:true" },
            { "color", "Color", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Whether the comic is in color"), T::Boolean, 4, 0, "color:true" },
            { "numpages", "Page count", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Number of pages"), T::Integer, 4, 0, "numpages>100" },
            { "filename", "File name", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Comic file name"), T::FileName, 4, 0, "filename:cbz" },
            { "added", "Date added", QT_TRANSLATE_NOOP("SearchFieldRegistry", "When the item was added"), T::ComicDate, 4, 2, "added>7" },
            { "lastTimeOpened", "Last opened", QT_TRANSLATE_NOOP("SearchFieldRegistry", "When the comic was last opened"), T::ComicDate, 4, 0, "lastTimeOpened>30" },
            { "notes", "Notes", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Comic notes"), T::Text, 4, 0, "notes:\"variant cover\"" },
            { "review", "Review", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Review text"), T::Text, 4, 0, "review:\"highly recommended\"" },
            { "folder", "Folder", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Parent folder name"), T::FolderName, 5, 1, "folder:\"Example Comics\"" },
            { "foldertype", "Folder type", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Default reading format for the folder"), T::FolderType, 5, 1, "foldertype:manga" },
            { "completed", "Completed", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Whether the folder is complete"), T::FolderBoolean, 5, 1, "completed:true" },
            { "finished", "Finished", QT_TRANSLATE_NOOP("SearchFieldRegistry", "Whether the folder is marked as finished"), T::FolderBoolean, 5, 1, "finished:true" },
            { "updated", "Date updated", QT_TRANSLATE_NOOP("SearchFieldRegistry", "When the folder was updated"), T::FolderDate, 5, 1, "updated>7" },
        };
        QList<SearchField> built;
        // The final size is known, so the appends below do not have to grow the list.
        built.reserve(std::size(rows));
        for (const Row &row : rows) {
            SearchField field;
            field.key = QString::fromLatin1(row.key);
            field.label = QString::fromUtf8(row.label);
            // The row holds the untranslated source text, because QT_TRANSLATE_NOOP expands to the
            // literal itself; this call does the actual translation.
            field.description = tr(row.description);
            // Derived from the row's type instead of stored in the row, so rows of one type cannot
            // show different labels. The result is already translated and must not go through tr
            // again.
            field.typeLabel = typeLabel(row.type);
            field.example = QString::fromUtf8(row.example);
            field.type = row.type;
            field.group = row.group;
            field.scope = row.scope;
            built.append(field);
        }
        return built;
    }();
    return list;
}
