#ifndef SEARCHFIELDREGISTRY_H
#define SEARCHFIELDREGISTRY_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The type of a search field name; it decides the SQL condition and how the value is converted.
enum class SearchFieldType : qint32 {
    Unlisted = 0,
    Integer = 1,
    Text = 2,
    Boolean = 3,
    ComicDate = 4,
    FolderDate = 5,
    FolderName = 6,
    FolderBoolean = 7,
    FileName = 8,
    ComicType = 9,
    FolderType = 10,
};

// Field names by type, in lookup order. Built once, thread-safe, read-only afterwards.
const QMap<SearchFieldType, QStringList> &searchFieldNamesByType();

// The type of `name` (ASCII case ignored); Unlisted when no type lists it. Where a name is listed
// twice the lower type wins, so "added" is always a comic date.
SearchFieldType searchFieldType(const QByteArray &name);
SearchFieldType searchFieldType(const QString &name);

// The name as the field table spells it (the spelling that reaches SQL), or empty when no type
// lists `name`.
QString canonicalSearchFieldName(const QByteArray &name);

// The comic information column called `name` (ASCII case ignored) as the schema spells it, or
// empty when there is none. Only names coming from here or from the field table reach SQL text.
QString comicInfoColumnName(const QByteArray &name);

// One row of the search-syntax help.
struct SearchField {
    QString key;
    QString label;
    QString description;
    QString typeLabel;
    QString example;
    SearchFieldType type = SearchFieldType::Unlisted;
    qint32 group = 0;    // 0 Common, 1 Credits, 2 Story, 3 Publication, 4 Reading & files, 5 Folders
    qint32 scope = 0;    // 0 comic, 1 folder, 2 both
};

// The fields the search help lists. Display only: searching uses searchFieldNamesByType().
class SearchFieldRegistry
{
public:
    // Built once on first use (thread-safe) and kept for the life of the process. The texts are
    // translated when the list is built.
    static const QList<SearchField> &fields();
    // The help's label for a type; empty for Unlisted and unknown values.
    static QString typeLabel(SearchFieldType type);
};

#endif
