#include "naturalorder.h"

#include "libraryitem.h"

#include <QLocale>

namespace {

QCollator makeNaturalCollator()
{
    QLocale locale;
    // The "C" locale makes QCollator fall back to plain code-point comparison,
    // which ignores numeric mode; sort as a neutral English locale would instead.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setIgnorePunctuation(false);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The backend initialises itself on the first comparison; do it here, on one
    // thread, so later concurrent comparisons only read.
    (void)collator.compare(QStringLiteral("a1"), QStringLiteral("A2"));
    return collator;
}

} // namespace

const QCollator naturalCollator = makeNaturalCollator();

bool naturalLessThan(const QString &a, const QString &b)
{
    return naturalCollator.compare(a, b) < 0;
}

bool fileInfoNaturalLessThan(const QFileInfo &a, const QFileInfo &b)
{
    return naturalLessThan(a.fileName(), b.fileName());
}

bool libraryItemNaturalLessThan(const LibraryItem &a, const LibraryItem &b)
{
    return naturalLessThan(a.name, b.name);
}

bool libraryItemNaturalLessThan(const LibraryItem *a, const LibraryItem *b)
{
    return naturalLessThan(a->name, b->name);
}

bool numberThenTitleLessThan(const QVariant &number1, const QString &title1, const QVariant &number2,
                             const QString &title2)
{
    const bool null1 = number1.isNull();
    const bool null2 = number2.isNull();
    if (null1 && null2)
        return naturalLessThan(title1, title2);
    if (null1 != null2)
        return null2;
    return naturalCollator.compare(number1.toString(), number2.toString()) < 0;
}
