#ifndef VOLUMESMODEL_H
#define VOLUMESMODEL_H

#include "jsonmodel.h"

#include <QList>
#include <QStringList>

// The series (volumes) of one search answer: name, year, issues and publisher shown; cover
// address, description and id kept for the series page. GUI thread.
class VolumesModel : public JSONModel
{
    Q_OBJECT
public:
    enum Column { SERIES = 0, YEAR, ISSUES, PUBLISHER, COVER_URL, DECK, ID };

    using JSONModel::JSONModel;

    void load(const QString &json) override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QString getVolumeId(int row) const;
    QString getCoverURL(int row) const;
    int getNumIssues(int row) const;
    QString getPublisher(int row) const;

private:
    QString field(int row, Column column) const;

    QList<QStringList> m_volumes;
};

#endif
