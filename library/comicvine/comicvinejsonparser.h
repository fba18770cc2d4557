#ifndef COMICVINEJSONPARSER_H
#define COMICVINEJSONPARSER_H

#include "comicdb.h"
#include "comicvineconnection.h"
#include "selectedvolumeinfo.h"

#include <QMultiMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// Turns an issue detail answer into a comic's metadata. Free functions without state; they
// run on the wizard's worker tasks, where the story-arc lookup blocks on a request.

// A copy of `comic` with the issue's metadata; unchanged (and not marked edited) when the answer
// is malformed or holds no result.
ComicDB parseComicInfo(const ComicDB &comic, const QString &json, const SelectedVolumeInfo &volume,
                       const ComicVineConnection &connection);

namespace ComicVineJsonParser {

// Role ("writer", "penciller", "inker", "colorist", "letterer", "cover") -> name, once per role.
QMultiMap<QString, QString> authorsByRole(const QVariant &personCredits);
QStringList namesOf(const QVariant &credits);
// (id, name) of the first arc; two null texts when there is none.
std::pair<QString, QString> firstStoryArc(const QVariant &storyArcCredits);
// (1-based position of the issue in the arc, number of issues in the arc); two null texts when
// the lookup fails or the issue is not in the arc's list.
std::pair<QString, QString> storyArcPosition(const QString &arcId, const QString &issueId,
                                             const ComicVineConnection &connection);

} // namespace ComicVineJsonParser

#endif
