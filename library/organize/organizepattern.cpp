/*
 * Turns a comic's metadata into a relative file path by way of a pattern, and checks patterns
 * before use. A comic's record is first flattened into an entry of plain texts. The expansion cuts
 * the pattern at its angle brackets, replaces the fields of each piece, splits the joined text
 * into path segments and cleans each one, adding the original suffix at the end. Lookups of
 * unknown fields give empty text instead of an error, so it is the validation that tells a user
 * about a mistyped name.
 */
#include "organizepattern.h"

#include "comicdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace OrganizeFiles {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("OrganizeFiles", text);
}

const QStringList &reservedNames()
{
    // Built once, on the first call: the four device names plus COM1 to COM9 and LPT1 to LPT9.
    static const QStringList names = [] {
        QStringList list { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL") };
        for (int i = 1; i <= 9; ++i) {
            list.append(QStringLiteral("COM%1").arg(i));
            list.append(QStringLiteral("LPT%1").arg(i));
        }
        return list;
    }();
    return names;
}

// Excludes braces inside the token, so "{a{b}" matches only "{b}"; the stray brace is left for the
// count in validatePattern.
const QRegularExpression &fieldToken()
{
    static const QRegularExpression expression(QStringLiteral("\\{[^{}]*\\}"));
    return expression;
}

bool isForbidden(QChar c)
{
    // The signs that Windows refuses in file names, applied on every platform so that a library
    // can be moved between systems.
    static const QString signs = QStringLiteral("<>:\"/\\|?*");
    return c.unicode() < 32 || signs.contains(c);
}

// Splits at the first colon: "number:000" gives "number" and "000". "number:" gives an empty spec,
// the same as no colon at all.
void splitField(const QString &inner, QString *name, QString *spec)
{
    const qsizetype colon = inner.indexOf(QLatin1Char(':'));
    *name = colon < 0 ? inner : inner.left(colon);
    *spec = colon < 0 ? QString() : inner.mid(colon + 1);
}

// Date parts as stored: "day/month/year", empty parts kept.
QStringList dateParts(const QString &date)
{
    return date.split(QLatin1Char('/'));
}

} // namespace

QStringList fieldNames()
{
    return { QStringLiteral("publisher"), QStringLiteral("imprint"), QStringLiteral("series"), QStringLiteral("volume"),
        QStringLiteral("number"), QStringLiteral("count"), QStringLiteral("title"), QStringLiteral("year"),
        QStringLiteral("month"), QStringLiteral("storyArc"), QStringLiteral("arcNumber"), QStringLiteral("writer"),
        QStringLiteral("filename") };
}

bool isNumericField(const QString &name)
{
    return name == QLatin1String("number") || name == QLatin1String("count") || name == QLatin1String("arcNumber");
}

// The width is the number of zeros: "000" gives 3. Anything else gives 0, which means "no padding"
// to lookupField and "invalid" to validatePattern, provided the spec is not empty.
int padWidth(const QString &spec)
{
    if (spec.isEmpty())
        return 0;
    for (const QChar c : spec)
        if (c != QLatin1Char('0'))
            return 0;
    return int(spec.size());
}

// Looks only at the part before the first dot and ignores case, because Windows also reserves such
// names with an extension: "con.tar" counts as "CON".
bool isReservedName(const QString &segment)
{
    const QString stem = segment.section(QLatin1Char('.'), 0, 0);
    return reservedNames().contains(stem, Qt::CaseInsensitive);
}

// Needs exactly three parts, but the others may be blank: "//1987" gives "1987". Zero, negative or
// non-numeric years give an empty text, which patterns treat as missing.
QString yearFromDate(const QString &date)
{
    const QStringList parts = dateParts(date);
    if (parts.size() != 3)
        return {};
    bool ok = false;
    const int year = parts.at(2).toInt(&ok);
    return ok && year > 0 ? QString::number(year) : QString();
}

QString monthFromDate(const QString &date)
{
    const QStringList parts = dateParts(date);
    if (parts.size() != 3)
        return {};
    bool ok = false;
    const int month = parts.at(1).toInt(&ok);
    // Always two digits, so names sort by month: "1/3/1987" gives "03". A month outside 1 to 12
    // gives an empty text.
    return ok && month >= 1 && month <= 12 ? QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')) : QString();
}

QString fieldValue(const QString &name, const ComicEntry &entry)
{
    // The keys must stay in step with fieldNames(), which validatePattern checks against: a field
    // listed only there would pass validation and expand to nothing. An unknown name finds a null
    // member pointer and gives an empty text.
    static const QHash<QString, QString ComicEntry::*> members {
        { QStringLiteral("publisher"), &ComicEntry::publisher },
        { QStringLiteral("imprint"), &ComicEntry::imprint },
        { QStringLiteral("series"), &ComicEntry::series },
        { QStringLiteral("volume"), &ComicEntry::volume },
        { QStringLiteral("number"), &ComicEntry::number },
        { QStringLiteral("count"), &ComicEntry::count },
        { QStringLiteral("title"), &ComicEntry::title },
        { QStringLiteral("year"), &ComicEntry::year },
        { QStringLiteral("month"), &ComicEntry::month },
        { QStringLiteral("storyArc"), &ComicEntry::storyArc },
        { QStringLiteral("arcNumber"), &ComicEntry::arcNumber },
        { QStringLiteral("writer"), &ComicEntry::writer },
        { QStringLiteral("filename"), &ComicEntry::baseName },
    };
    const auto member = members.value(name, nullptr);
    return member ? entry.*member : QString();
}

// Substitutes come before the empty test, so `empty` describes the text that will be used.
// `fallbacksUsed` gets an entry for each lookup, so a pattern that names the series twice can list
// it twice. Both pointers may be null.
QString lookupField(const QString &name, const QString &spec, const ComicEntry &entry, bool noFallback, bool *empty,
                    QStringList *fallbacksUsed)
{
    QString value = fieldValue(name, entry).trimmed();
    if (value.isEmpty() && !noFallback) {
        if (name == QLatin1String("series")) {
            value = tr("Unknown Series");
            if (fallbacksUsed)
                fallbacksUsed->append(tr("series"));
        } else if (name == QLatin1String("publisher")) {
            value = tr("Unknown Publisher");
            if (fallbacksUsed)
                fallbacksUsed->append(tr("publisher"));
        } else if (name == QLatin1String("title")) {
            const QString series = entry.series.trimmed();
            value = series.isEmpty() ? tr("Unknown Series") : series;
            if (fallbacksUsed)
                fallbacksUsed->append(tr("title"));
        }
    }
    if (empty)
        *empty = value.isEmpty();

    if (isNumericField(name)) {
        const int width = padWidth(spec);
        // Only the leading ASCII digits count towards the width. With "000", "7" becomes "007" and
        // "12.5" becomes "012.5", while "1234" and "-1" stay as they are. The code-point test is
        // needed because isDigit also accepts digits of other scripts.
        if (width > 0 && !value.isEmpty() && value.at(0).isDigit() && value.at(0).unicode() < 128) {
            qsizetype digits = 0;
            while (digits < value.size() && value.at(digits).unicode() < 128 && value.at(digits).isDigit())
                ++digits;
            if (digits < width)
                value.prepend(QString(width - digits, QLatin1Char('0')));
        }
    }
    return value;
}

// The two flags are only ever switched one way here, never reset, so they describe the piece
// correctly only if the caller prepared them.
QString expandSegment(const QString &text, const ComicEntry &entry, bool noFallback, bool *sawField, bool *allEmpty,
                      QStringList *fallbacksUsed)
{
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('{')) {
            result.append(c);
            ++i;
            continue;
        }
        const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
        // A brace that is never closed is ordinary text, copied with the rest of the piece.
        if (close < 0) {
            result.append(text.mid(i));
            break;
        }
        QString name;
        QString spec;
        splitField(text.mid(i + 1, close - i - 1), &name, &spec);
        const QString value = lookupField(name, spec, entry, noFallback, nullptr, fallbacksUsed);
        result.append(value);
        if (sawField)
            *sawField = true;
        if (allEmpty && !value.isEmpty())
            *allEmpty = false;
        i = close + 1;
    }
    return result;
}

// For example, "{series}< #{number:000}>< - {title}>" with series "Saga", number "7" and no title
// gives "Saga #007": the last optional part goes, together with its dash.
QString expandPattern(const QString &pattern, const ComicEntry &entry, QStringList *fallbacksUsed)
{
    QString result;
    qsizetype i = 0;
    while (i < pattern.size()) {
        if (pattern.at(i) == QLatin1Char('<')) {
            const qsizetype close = pattern.indexOf(QLatin1Char('>'), i + 1);
            // Without a closing bracket the rest is expanded as a required part, with substitutes
            // allowed.
            if (close < 0) {
                bool saw = false;
                bool allEmpty = true;
                result.append(expandSegment(pattern.mid(i + 1), entry, false, &saw, &allEmpty, fallbacksUsed));
                break;
            }
            bool saw = false;
            bool allEmpty = true;
            // Substitutes are off inside optional parts; otherwise a missing title would be filled
            // from the series and the part could never drop out.
            const QString part = expandSegment(pattern.mid(i + 1, close - i - 1), entry, true, &saw, &allEmpty, nullptr);
            // Dropped only if it held fields and all were empty. Optional text without any field
            // is kept.
            if (!(saw && allEmpty))
                result.append(part);
            i = close + 1;
            continue;
        }
        qsizetype next = pattern.indexOf(QLatin1Char('<'), i);
        // The current character is not "<", so `next` lies beyond `i` and the loop always
        // advances.
        if (next < 0)
            next = pattern.size();
        bool saw = false;
        bool allEmpty = true;
        result.append(expandSegment(pattern.mid(i, next - i), entry, false, &saw, &allEmpty, fallbacksUsed));
        i = next;
    }

    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList split = result.split(QLatin1Char('/'));
    QStringList kept;
    bool lastEmpty = false;
    for (const QString &part : split) {
        // Segments with nothing left after cleaning disappear, among them "..", so the result
        // cannot climb out of its base folder.
        const QString clean = sanitizeSegment(part);
        lastEmpty = clean.isEmpty();
        if (!lastEmpty)
            kept.append(clean);
    }
    // The last segment is the file name and cannot just be dropped: "{series}/{volume}" without a
    // volume would otherwise name the file after its folder. The original name takes its place,
    // then the title, then a fixed text.
    if (kept.isEmpty() || lastEmpty) {
        QString name = sanitizeSegment(entry.baseName);
        if (name.isEmpty())
            name = sanitizeSegment(entry.title);
        if (name.isEmpty())
            name = tr("Unknown Comic");
        kept.append(name);
    }
    return kept.join(QLatin1Char('/')) + entry.suffix;
}

QStringList validatePattern(const QString &pattern)
{
    QStringList offending;
    const QStringList names = fieldNames();
    auto matches = fieldToken().globalMatch(pattern);
    while (matches.hasNext()) {
        const QString token = matches.next().captured(0);
        QString name;
        QString spec;
        splitField(token.mid(1, token.size() - 2), &name, &spec);
        // Only numeric fields take a spec, and it must be all zeros: "{title:000}" and
        // "{number:0a}" are both reported.
        const bool badSpec = !spec.isEmpty() && (!isNumericField(name) || padWidth(spec) == 0);
        if (!names.contains(name) || badSpec)
            offending.append(token);
    }
    if (pattern.count(QLatin1Char('{')) != pattern.count(QLatin1Char('}')))
        offending.append(QStringLiteral("{"));
    if (pattern.count(QLatin1Char('<')) != pattern.count(QLatin1Char('>')))
        offending.append(QStringLiteral("<"));
    return offending;
}

// The order matters. Forbidden signs become "_" first, so those at the ends are trimmed with the
// other separators: "Who?" becomes "Who_" and then "Who".
QString sanitizeSegment(const QString &segment)
{
    QString text = segment;
    for (QChar &c : text)
        if (isForbidden(c))
            c = QLatin1Char('_');
    text = text.simplified();
    auto endsWithAny = [&text](const char *signs) {
        return !text.isEmpty() && QLatin1String(signs).contains(text.back());
    };
    while (endsWithAny(". "))
        text.chop(1);
    // Clears separators left over when a leading field is empty, as in " - Title", and leading
    // dots, which would hide the file on Unix.
    while (!text.isEmpty() && QLatin1String("-_. ").contains(text.front()))
        text.remove(0, 1);
    while (endsWithAny("-_"))
        text.chop(1);
    text = text.trimmed();
    // Tested after the trimming, which can expose such a name: " - CON" becomes "CON" and then
    // "CON_".
    if (!text.isEmpty() && isReservedName(text))
        text.append(QLatin1Char('_'));
    return text;
}

QList<PatternPreset> presets(Mode mode)
{
    // A slash placed inside an optional part, as after {imprint}, removes the folder level along
    // with the missing value. The presets for renaming contain no slash, since there only the file
    // name may change.
    if (mode == OrganizeIntoFolders)
        return {
            { tr("Publisher / Series / Series #Number - Title"),
                QStringLiteral("{publisher}/{series}/{series}< #{number:000}>< - {title}>") },
            { tr("Publisher / Imprint / Series / Series #Number - Title"),
                QStringLiteral("{publisher}/<{imprint}/>{series}/{series}< #{number:000}>< - {title}>") },
            { tr("Series / Series #Number"), QStringLiteral("{series}/{series}< #{number:000}>") },
            { tr("Publisher / Series / Series #Number (Year)"),
                QStringLiteral("{publisher}/{series}/{series}< #{number:000}>< ({year})>") },
            { tr("Series / original file name"), QStringLiteral("{series}/{filename}") },
        };
    return {
        { tr("Series #Number - Title"), QStringLiteral("{series}< #{number:000}>< - {title}>") },
        { tr("Series #Number"), QStringLiteral("{series}< #{number:000}>") },
        { tr("Series #Number (of Count)"), QStringLiteral("{series}< #{number:000}>< (of {count})>") },
        { tr("Number - Title"), QStringLiteral("{number:000}< - {title}>") },
        { tr("Series #Number (Year)"), QStringLiteral("{series}< #{number:000}>< ({year})>") },
    };
}

// `missing` reflects the disk at the time of this call and is not refreshed afterwards.
ComicEntry comicEntryFor(const ComicDB &comic, const QString &libraryPath)
{
    ComicEntry entry;
    entry.comicId = comic.id;
    entry.path = QDir::cleanPath(libraryPath + QLatin1Char('/') + comic.path);
    entry.missing = !QFileInfo::exists(entry.path);
    const QString fileName = QFileInfo(entry.path).fileName();
    // Splits at the last dot: "a.b.cbz" gives "a.b" and ".cbz". A name such as ".cbz" has an empty
    // base name, which is why expandPattern has further substitutes.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    entry.baseName = dot < 0 ? fileName : fileName.left(dot);
    entry.suffix = dot < 0 ? QString() : fileName.mid(dot);
    const ComicInfo &info = comic.info;
    entry.publisher = info.publisher.toString();
    entry.imprint = info.imprint.toString();
    entry.series = info.series.toString();
    entry.volume = info.volume.toString();
    entry.number = info.number.toString();
    entry.count = info.count.toString();
    entry.title = info.title.toString();
    const QString date = info.date.toString();
    entry.year = yearFromDate(date);
    entry.month = monthFromDate(date);
    entry.storyArc = info.storyArc.toString();
    entry.arcNumber = info.arcNumber.toString();
    entry.writer = info.writer.toString();
    return entry;
}

}
