/*
 * Maps one issue answer onto a copy of a comic. parseComicInfo checks the answer, then fills the
 * fields group by group with the helpers above it. Credits found in the answer replace the comic's
 * own, while absent or null ones leave them alone. A story arc needs a second, blocking request
 * through ComicVineClient, because the issue answer supplies the arc's id and name but the
 * position is counted from the arc's own issue list.
 */
#include "comicvinejsonparser.h"

#include "comicvineclient.h"
#include "qslog.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariantMap>

#include <algorithm>

namespace {

bool parseAnswer(const QString &json, QVariantMap &answer)
{
    // Valid JSON that is not an object still returns true with an empty map. Callers catch that
    // case because number_of_total_results then reads as 0.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        QLOG_DEBUG() << "Error detected";
        return false;
    }
    answer = document.toVariant().toMap();
    return true;
}

bool presentAndNotNull(const QVariantMap &map, const QString &key)
{
    // A key that holds JSON null counts as absent, so a null credit list cannot wipe what the
    // comic already has.
    return map.contains(key) && !map.value(key).isNull();
}

// A JSON value as a field value: text stays text, numbers become their text, null, missing
// and structured values leave the field null.
QVariant fieldValue(const QVariant &value)
{
    // The type decides, so that a numeric issue number such as 12 is stored as the text "12",
    // while a list or object never reaches a text field.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value;
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        return value.toString();
    default:
        return QVariant();
    }
}

QString joined(const QMultiMap<QString, QString> &authors, const QString &role)
{
    // QMultiMap returns the values of one key with the latest insertion first, so writers credited
    // as A then B come out as "B", newline, "A". A role nobody holds gives empty text.
    return authors.values(role).join(QLatin1Char('\n'));
}

} // namespace

namespace ComicVineJsonParser {

QMultiMap<QString, QString> authorsByRole(const QVariant &personCredits)
{
    QMultiMap<QString, QString> authors;
    const QVariantList people = personCredits.toList();
    for (const QVariant &entry : people) {
        const QVariantMap person = entry.toMap();
        const QString name = person.value(QStringLiteral("name")).toString();
        // One person can hold several roles in a single text: "writer, cover" splits into two
        // parts, and trimming the second lets it match, so the name is inserted under both.
        const QStringList roles = person.value(QStringLiteral("role")).toString().split(QLatin1Char(','));
        for (const QString &part : roles) {
            const QString role = part.trimmed();
            // Matching is exact and case-sensitive, and other roles are dropped. Both spellings of
            // penciller share one key, which is the one parseComicInfo looks up.
            if (role == QLatin1String("writer"))
                authors.insert(QStringLiteral("writer"), name);
            else if (role == QLatin1String("inker"))
                authors.insert(QStringLiteral("inker"), name);
            else if (role == QLatin1String("penciler") || role == QLatin1String("penciller"))
                authors.insert(QStringLiteral("penciller"), name);
            else if (role == QLatin1String("colorist"))
                authors.insert(QStringLiteral("colorist"), name);
            else if (role == QLatin1String("letterer"))
                authors.insert(QStringLiteral("letterer"), name);
            else if (role == QLatin1String("cover"))
                authors.insert(QStringLiteral("cover"), name);
        }
    }
    return authors;
}

QStringList namesOf(const QVariant &credits)
{
    // Keeps the order of the credits. An entry without a name still adds an empty text, which
    // becomes a blank line once joined.
    QStringList names;
    const QVariantList entries = credits.toList();
    for (const QVariant &entry : entries)
        names.append(entry.toMap().value(QStringLiteral("name")).toString());
    return names;
}

std::pair<QString, QString> firstStoryArc(const QVariant &storyArcCredits)
{
    const QVariantList arcs = storyArcCredits.toList();
    if (arcs.isEmpty())
        return {};
    const QVariantMap arc = arcs.first().toMap();
    // Only the first arc is used, as a comic has a single set of arc fields. An entry without an
    // id yields a null id, which the caller treats as no arc.
    return { arc.value(QStringLiteral("id")).toString(), arc.value(QStringLiteral("name")).toString() };
}

std::pair<QString, QString> storyArcPosition(const QString &arcId, const QString &issueId,
                                             const ComicVineConnection &connection)
{
    // The request runs synchronously, so the calling thread waits here for the answer or a
    // timeout.
    ComicVineClient client(connection);
    bool error = false;
    bool timedOut = false;
    const QByteArray body = client.getStoryArcDetail(arcId, error, timedOut);
    if (error || timedOut)
        return {};

    QVariantMap answer;
    if (!parseAnswer(QString::fromUtf8(body), answer))
        return {};
    if (answer.value(QStringLiteral("number_of_total_results")).toInt() <= 0)
        return {};
    const QVariantMap results = answer.value(QStringLiteral("results")).toMap();
    if (!results.contains(QStringLiteral("issues")))
        return {};

    const QVariantList issues = results.value(QStringLiteral("issues")).toList();
    int position = 0;
    for (int i = 0; i < issues.size(); ++i) {
        // Ids are compared as text, so it does not matter whether the service sends them as
        // numbers or strings. A match at index 2 of 5 issues gives ("3", "5"); should an id occur
        // twice, the later place wins.
        if (issues.at(i).toMap().value(QStringLiteral("id")).toString() == issueId)
            position = i + 1;
    }
    // An issue the arc does not list has no position to write.
    if (position == 0)
        return {};
    return { QString::number(position), QString::number(issues.size()) };
}

} // namespace ComicVineJsonParser

ComicDB parseComicInfo(const ComicDB &comic, const QString &json, const SelectedVolumeInfo &volume,
                       const ComicVineConnection &connection)
{
    using namespace ComicVineJsonParser;

    QVariantMap answer;
    if (!parseAnswer(json, answer))
        return comic;
    // A missing count also reads as 0, so an answer without one leaves the comic as it was.
    if (answer.value(QStringLiteral("number_of_total_results")).toInt() <= 0)
        return comic;

    ComicDB result = comic;
    ComicInfo &info = result.info;
    const QVariantMap issue = answer.value(QStringLiteral("results")).toMap();

    // These three are assigned without a presence check: a value missing from the answer replaces
    // the comic's own with null, unlike the guarded groups below.
    info.title = fieldValue(issue.value(QStringLiteral("name")));
    info.number = fieldValue(issue.value(QStringLiteral("issue_number")));
    info.series = fieldValue(issue.value(QStringLiteral("volume")).toMap().value(QStringLiteral("name")));

    // The credits are replaced as a set. Once the list is present, a role without names overwrites
    // the old text with an empty one.
    if (presentAndNotNull(issue, QStringLiteral("person_credits"))) {
        const QMultiMap<QString, QString> authors = authorsByRole(issue.value(QStringLiteral("person_credits")));
        info.writer = joined(authors, QStringLiteral("writer"));
        info.penciller = joined(authors, QStringLiteral("penciller"));
        info.inker = joined(authors, QStringLiteral("inker"));
        info.colorist = joined(authors, QStringLiteral("colorist"));
        info.letterer = joined(authors, QStringLiteral("letterer"));
        info.coverArtist = joined(authors, QStringLiteral("cover"));
    }

    if (presentAndNotNull(issue, QStringLiteral("cover_date"))) {
        QStringList parts = issue.value(QStringLiteral("cover_date")).toString().split(QLatin1Char('-'));
        if (parts.size() == 3) {
            // The answer's year-first order is turned round: "2012-05-01" becomes "01/05/2012". A
            // date without exactly three parts leaves the old one in place.
            std::reverse(parts.begin(), parts.end());
            info.date = parts.join(QLatin1Char('/'));
        }
    }

    auto hasText = [&issue](const QString &key) {
        return presentAndNotNull(issue, key) && !issue.value(key).toString().trimmed().isEmpty();
    };
    // The sources are tried from most to least specific. The volume's description stands in only
    // when the volume has fewer than two issues, since for a longer run it would not describe this
    // issue. If nothing has text, the old synopsis stays.
    if (hasText(QStringLiteral("description")))
        info.synopsis = issue.value(QStringLiteral("description")).toString();
    else if (hasText(QStringLiteral("deck")))
        info.synopsis = issue.value(QStringLiteral("deck")).toString();
    else if (!volume.description.trimmed().isEmpty() && volume.numIssues < 2)
        info.synopsis = volume.description.trimmed();

    if (presentAndNotNull(issue, QStringLiteral("character_credits")))
        info.characters = namesOf(issue.value(QStringLiteral("character_credits"))).join(QLatin1Char('\n'));

    if (presentAndNotNull(issue, QStringLiteral("story_arc_credits"))) {
        const auto [arcId, arcName] = firstStoryArc(issue.value(QStringLiteral("story_arc_credits")));
        if (!arcId.isNull()) {
            const auto [position, count]
                = storyArcPosition(arcId, issue.value(QStringLiteral("id")).toString(), connection);
            // Name, position and count are written together or not at all, so a failed lookup
            // cannot leave a new arc name beside an old position.
            if (!position.isNull()) {
                info.storyArc = arcName;
                info.arcNumber = position;
                info.arcCount = count;
            }
        }
    }

    if (presentAndNotNull(issue, QStringLiteral("location_credits")))
        info.locations = namesOf(issue.value(QStringLiteral("location_credits"))).join(QLatin1Char('\n'));
    if (presentAndNotNull(issue, QStringLiteral("team_credits")))
        info.teams = namesOf(issue.value(QStringLiteral("team_credits"))).join(QLatin1Char('\n'));

    // Count and publisher come from the chosen volume, not the issue answer, and replace the old
    // values unconditionally.
    info.count = volume.numIssues;
    info.publisher = volume.publisher;
    info.edited = true;
    return result;
}
