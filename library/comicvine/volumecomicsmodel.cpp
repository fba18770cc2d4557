/*
 * Turns a JSON answer into a two-column table of issues. load() stores each issue as four texts
 * indexed by Column; data() shows the first two, and the getters reach all four through field().
 * rowCount() also counts the blank rows set by addExtraRows(), so a row the view asks for may lie
 * beyond m_comics, and both data() and field() check for that.
 */
#include "volumecomicsmodel.h"

#include "naturalorder.h"
#include "qslog.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariantMap>

#include <algorithm>

// An answer that cannot be parsed returns before the reset begins, so the rows and the views stay
// as they were.
void VolumeComicsModel::load(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        QLOG_DEBUG() << "Error detected";
        return;
    }
    const QVariantList results = document.toVariant().toMap().value(QStringLiteral("results")).toList();

    beginResetModel();
    for (const QVariant &entry : results) {
        const QVariantMap result = entry.toMap();
        const QVariant name = result.value(QStringLiteral("name"));
        // The order of these texts must match the Column enum, since they are read by position. A
        // name that is absent or null shows as "-".
        m_comics.append({
            result.value(QStringLiteral("issue_number")).toString(),
            name.isNull() ? QStringLiteral("-") : name.toString(),
            result.value(QStringLiteral("image")).toMap().value(QStringLiteral("medium_url")).toString(),
            result.value(QStringLiteral("id")).toString(),
        });
    }
    // Stable, so issues with equal numbers keep the order of the answer.
    std::stable_sort(m_comics.begin(), m_comics.end(), [](const QStringList &a, const QStringList &b) {
        return naturalCollator.compare(a.at(ISSUE), b.at(ISSUE)) < 0;
    });
    endResetModel();
}

int VolumeComicsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_comics.size()) + m_extraRows;
}

int VolumeComicsModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Goes through rowCount(), so a table of blank rows alone still has its two columns.
    return rowCount() == 0 ? 0 : 2;
}

QVariant VolumeComicsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((index.column() == ISSUE ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // Blank rows end here: valid for the view, but with no text behind them.
    if (role != Qt::DisplayRole || index.row() >= m_comics.size())
        return {};
    if (index.column() == ISSUE || index.column() == TITLE)
        return m_comics.at(index.row()).at(index.column());
    return {};
}

QVariant VolumeComicsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((section == ISSUE ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (section == ISSUE)
        return QStringLiteral("issue");
    if (section == TITLE)
        return tr("title");
    return {};
}

// Sets the number of blank rows rather than adding to it; a negative number counts as 0.
void VolumeComicsModel::addExtraRows(int numRows)
{
    // Called before the model is shown, so no change is announced.
    m_extraRows = qMax(0, numRows);
}

QString VolumeComicsModel::field(int row, Column column) const
{
    if (row < 0 || row >= m_comics.size())
        return {};
    return m_comics.at(row).at(column);
}

QString VolumeComicsModel::getComicId(int row) const
{
    return field(row, ID);
}

QString VolumeComicsModel::getCoverURL(int row) const
{
    return field(row, COVER_URL);
}

QString VolumeComicsModel::getIssueNumber(int row) const
{
    return field(row, ISSUE);
}

QString VolumeComicsModel::getTitle(int row) const
{
    return field(row, TITLE);
}
