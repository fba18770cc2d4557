#ifndef COMICINFOXML_H
#define COMICINFOXML_H

#include <QByteArray>
#include <QStringList>

class ComicInfo;
class QSqlQuery;

// Reading of the "ComicInfo.xml" document that comic archives may carry. Pure functions of their
// arguments; safe on any thread.

// Reads `xml` into `info`. True when at least one recognised element was read and the document
// had no XML error; fields read before an error keep their new values. Empty input returns false
// and leaves `info` untouched.
bool parseComicInfoXml(const QByteArray &xml, ComicInfo &info);

// The comic_info columns an import may change, in their fixed order. Each is also the name of the
// ComicInfo field that holds it.
const QStringList &comicInfoXmlColumns();

// Binds ":<column>" of every column above to the field of `info`; "type" as its integer value.
void bindComicInfoXmlColumns(QSqlQuery &query, const ComicInfo &info);

#endif
