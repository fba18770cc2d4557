#ifndef COMICITEM_H
#define COMICITEM_H

#include <QList>
#include <QObject>
#include <QVariant>

// One row of ComicModel: the values of one row of a comic query, in the model's column order
// (see ComicModel::Columns). Made without a parent, possibly on a search thread; whoever holds
// the list it travels in owns it until a model takes it.
class ComicItem : public QObject
{
    Q_OBJECT
public:
    explicit ComicItem(const QList<QVariant> &values = {}, QObject *parent = nullptr);

    int columnCount() const { return int(m_values.size()); }
    QVariant data(int column) const { return m_values.value(column); }
    void setData(int column, const QVariant &value);
    const QList<QVariant> &values() const { return m_values; }
    void setValues(const QList<QVariant> &values) { m_values = values; }
    // Value 4, the comic id.
    qulonglong comicId() const;

private:
    QList<QVariant> m_values;
};

#endif
