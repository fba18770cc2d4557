/*
 * Turns a search answer into a four-column table of series. load() stores each series as seven
 * texts indexed by Column; data() shows the first four, and the getters read stored texts through
 * field(), which answers a row out of range with an empty text. Year and issue count are kept as
 * text and become numbers only when read.
 */
#include "volumesmodel.h"

#include "qslog.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariantMap>

// A parse failure returns before the reset, leaving the rows and the views as they were.
void VolumesModel::load(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        QLOG_DEBUG() << "Error detected";
        return;
    }
    const QVariantMap answer = document.toVariant().toMap();
    // Counts down once per entry, so entries beyond the stated total are left out: a total of 2
    // with 5 entries keeps at most the first 2. A missing total reads as 0 and gives no rows.
    int remaining = answer.value(QStringLiteral("number_of_total_results")).toInt();
    const QVariantList results = answer.value(QStringLiteral("results")).toList();

    beginResetModel();
    for (const QVariant &entry : results) {
        const QVariantMap result = entry.toMap();
        // The order must match the Column enum, because the texts are read by position.
        const QStringList row {
            result.value(QStringLiteral("name")).toString(),
            result.value(QStringLiteral("start_year")).toString(),
            result.value(QStringLiteral("count_of_issues")).toString(),
            result.value(QStringLiteral("publisher")).toMap().value(QStringLiteral("name")).toString(),
            result.value(QStringLiteral("image")).toMap().value(QStringLiteral("medium_url")).toString(),
            result.value(QStringLiteral("deck")).toString(),
            result.value(QStringLiteral("id")).toString(),
        };
        // An entry with no name, year, issue count or cover is skipped, even if it has a publisher
        // or an id.
        const bool allEmpty = row.at(SERIES).isEmpty() && row.at(YEAR).isEmpty() && row.at(ISSUES).isEmpty()
            && row.at(COVER_URL).isEmpty();
        if (remaining > 0 && !allEmpty)
            m_volumes.append(row);
        // Skipped entries count too: with a total of 3 and a blank second entry, the first and
        // third are kept.
        --remaining;
    }
    endResetModel();
}

int VolumesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_volumes.size());
}

int VolumesModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Cover, deck and id lie beyond the fourth column and never reach a view.
    return m_volumes.isEmpty() ? 0 : 4;
}

QVariant VolumesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_volumes.size())
        return {};
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) {
        if (column == YEAR || column == ISSUES)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole)
        return {};
    const QStringList &row = m_volumes.at(index.row());
    switch (column) {
    case SERIES:
        return row.at(SERIES);
    case YEAR:
        return row.at(YEAR).toInt(); // numbers, so that sorting by the column is numeric
    case ISSUES:
        // A text that is not a whole number, an empty one included, shows as 0.
        return row.at(ISSUES).toInt();
    case PUBLISHER:
        return row.at(PUBLISHER);
    default:
        return {};
    }
}

QVariant VolumesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole) {
        if (section == YEAR || section == ISSUES)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case SERIES:
        return QStringLiteral("series");
    case YEAR:
        return tr("year");
    case ISSUES:
        return tr("issues");
    case PUBLISHER:
        return tr("publisher");
    default:
        return {};
    }
}

QString VolumesModel::field(int row, Column column) const
{
    if (row < 0 || row >= m_volumes.size())
        return {};
    return m_volumes.at(row).at(column);
}

QString VolumesModel::getVolumeId(int row) const
{
    return field(row, ID);
}

QString VolumesModel::getCoverURL(int row) const
{
    return field(row, COVER_URL);
}

// Gives 0 both for a row out of range and for a count that is not a number.
int VolumesModel::getNumIssues(int row) const
{
    return field(row, ISSUES).toInt();
}

QString VolumesModel::getPublisher(int row) const
{
    return field(row, PUBLISHER);
}
