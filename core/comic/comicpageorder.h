#ifndef COMICPAGEORDER_H
#define COMICPAGEORDER_H

#include <QString>
#include <QStringList>

// The reading order of an archive's image entries: natural order, then
// double-page spreads (a name ending in 0203 for pages 2 and 3) moved back
// between the single pages they cover. Stateless; safe on any thread.

void sortComicPages(QStringList &names);
QString commonPageNamePrefix(const QStringList &names);
bool isDoublePageSpread(const QString &fileName, const QString &prefix, int maxDigits);
QStringList mergePageNames(const QStringList &singles, const QStringList &spreads);

#endif
