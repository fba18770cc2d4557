#ifndef NATURALORDER_H
#define NATURALORDER_H

#include <QCollator>
#include <QFileInfo>
#include <QString>
#include <QVariant>

class LibraryItem;

// The order of every sorted list of names: digit runs compare by value
// ("Comics 9" before "Comics 10"), letter case is ignored, punctuation counts.
// Set up completely before main() runs and never changed afterwards, so any
// thread may compare through it at the same time.
extern const QCollator naturalCollator;

bool naturalLessThan(const QString &a, const QString &b);
bool fileInfoNaturalLessThan(const QFileInfo &a, const QFileInfo &b);
bool libraryItemNaturalLessThan(const LibraryItem &a, const LibraryItem &b);
bool libraryItemNaturalLessThan(const LibraryItem *a, const LibraryItem *b);

// Default order of the comics of a folder: numbered comics first, by number;
// comics without a number after them, by title. Equal numbers are equivalent.
bool numberThenTitleLessThan(const QVariant &number1, const QString &title1, const QVariant &number2,
                             const QString &title2);

#endif
