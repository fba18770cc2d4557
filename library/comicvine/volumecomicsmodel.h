#ifndef VOLUMECOMICSMODEL_H
#define VOLUMECOMICSMODEL_H

#include "jsonmodel.h"

#include <QList>
#include <QStringList>

// The issues of one series in natural order of their numbers ("1", "1.5", "2", "10"), with
// empty rows after them when the sorting page needs both tables of one length. GUI thread.
class VolumeComicsModel : public JSONModel
{
    Q_OBJECT
public:
    enum Column { ISSUE = 0, TITLE, COVER_URL, ID };

    using JSONModel::JSONModel;

    void load(const QString &json) override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int issueCount() const { return int(m_comics.size()); }
    // Empty texts for rows beyond the issues.
    QString getComicId(int row) const;
    QString getCoverURL(int row) const;
    QString getIssueNumber(int row) const;
    QString getTitle(int row) const;

public slots:
    void addExtraRows(int numRows);

private:
    QString field(int row, Column column) const;

    QList<QStringList> m_comics;
    int m_extraRows = 0;
};

#endif
