/*
 * Puts a comic's image names into reading order. The names are first sorted naturally, then the
 * prefix shared by enough of them is worked out, and names whose digits after that prefix join two
 * consecutive page numbers are set apart as spreads. A final merge by plain text comparison puts
 * the spreads back among the single pages.
 */
#include "comicpageorder.h"

#include "naturalorder.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

QString lastComponent(const QString &name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? name : name.mid(slash + 1);
}

qsizetype commonLeadingLength(const QString &a, const QString &b)
{
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < limit && a.at(i) == b.at(i))
        ++i;
    return i;
}

}

void sortComicPages(QStringList &names)
{
    std::sort(names.begin(), names.end(), naturalLessThan);
    const qsizetype n = names.size();
    // Lists of 1000 names or more keep their plain natural order, and an empty list must leave
    // here because log10 of zero is not finite.
    if (n >= 1000 || n == 0)
        return;
    // A spread joins two page numbers, each at most as long as n itself: 120 names allow 3 digits
    // a page, so 6 in all.
    const int maxDigits = 2 * int(std::trunc(std::log10(double(n)) + 1));
    const QString prefix = commonPageNamePrefix(names);

    QStringList singles;
    QStringList spreads;
    for (const QString &name : std::as_const(names)) {
        if (isDoublePageSpread(lastComponent(name), prefix, maxDigits))
            spreads.append(name);
        else
            singles.append(name);
    }
    if (!spreads.isEmpty())
        names = mergePageNames(singles, spreads);
}

// Compares neighbouring names, so the list must already be sorted for names with the same start to
// form one run.
QString commonPageNamePrefix(const QStringList &names)
{
    if (names.isEmpty())
        return QString();
    const qsizetype n = names.size();
    qsizetype g = lastComponent(names.first()).size();
    int h = 1;
    QMap<QString, int> counts;
    QString prev;
    for (qsizetype i = 1; i < n; ++i) {
        prev = lastComponent(names.at(i - 1));
        const QString cur = lastComponent(names.at(i));
        const qsizetype c = commonLeadingLength(prev, cur);
        // A shorter match narrows the prefix without ending the run: p1.jpg, p2.jpg and p3.jpg
        // take g from 6 to 1 and finish with "p" counted 3 times.
        if (c > 0 && c < g) {
            counts.insert(prev.left(g), h);
            ++h;
            g = c;
        } else if (c >= g && c > 0) {
            ++h;
        } else if (c == 0) {
            counts.insert(prev.left(g), h);
            h = 1;
            g = cur.size();
        }
    }
    // With a single name there is no previous one and the record is "".
    prev = n >= 2 ? lastComponent(names.at(n - 2)) : QString();
    counts.insert(prev.left(g), h);

    QString best;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    // Digits alone would be part of the page numbers, and a prefix counted for under 60% of the
    // names is too rare, so both give an empty prefix.
    static const QRegularExpression digitsOnly(QStringLiteral("\\A\\d+\\z"));
    if (digitsOnly.match(best).hasMatch() || 0.6 * double(n) > double(bestCount))
        return QString();
    return best;
}

bool isDoublePageSpread(const QString &fileName, const QString &prefix, int maxDigits)
{
    if (!fileName.startsWith(prefix))
        return false;
    qsizetype length = 0;
    for (qsizetype i = prefix.size(); i < fileName.size(); ++i) {
        const QChar c = fileName.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        ++length;
    }
    // Only an even run of at least 4 digits splits into two usable halves: 0203 gives 2 and 3, a
    // spread, while 0204 and 0001 are refused below.
    if (length < 3 || length > maxDigits || length % 2 != 0)
        return false;
    const QString run = fileName.mid(prefix.size(), length);
    const qsizetype half = length / 2;
    const qlonglong left = run.left(half).toLongLong();
    const qlonglong right = run.mid(half).toLongLong();
    if (left == 0 || right == 0)
        return false;
    return right == left + 1;
}

QStringList mergePageNames(const QStringList &singles, const QStringList &spreads)
{
    QStringList merged;
    merged.reserve(singles.size() + spreads.size());
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < singles.size() && j < spreads.size()) {
        // page0203.jpg lands after page02.jpg, since a dot sorts before a digit, and before
        // page03.jpg; on a tie the spread goes first.
        if (QString::compare(singles.at(i), spreads.at(j), Qt::CaseInsensitive) < 0)
            merged.append(singles.at(i++));
        else
            merged.append(spreads.at(j++));
    }
    while (i < singles.size())
        merged.append(singles.at(i++));
    while (j < spreads.size())
        merged.append(spreads.at(j++));
    return merged;
}
