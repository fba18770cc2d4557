/*
 * Stores a row's values by position: setData ignores columns outside the row, and comicId is 0
 * without value 4.
 */
#include "comicitem.h"

ComicItem::ComicItem(const QList<QVariant> &values, QObject *parent)
    : QObject(parent)
    , m_values(values)
{
}

void ComicItem::setData(int column, const QVariant &value)
{
    if (column >= 0 && column < m_values.size())
        m_values[column] = value;
}

qulonglong ComicItem::comicId() const
{
    return m_values.value(4).toULongLong();
}
