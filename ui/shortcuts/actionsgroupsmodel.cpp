/*
 * Serves action groups to item views as a flat, one-column list: the name is the text, the icon
 * the decoration. Groups are only appended, so a row number keeps naming the same group. The
 * row-based accessors check their range: an unknown row yields an empty value or leaves the model
 * as it was.
 */
#include "actionsgroupsmodel.h"

ActionsGroupsModel::ActionsGroupsModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

QModelIndex ActionsGroupsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    return createIndex(row, column);
}

QModelIndex ActionsGroupsModel::parent(const QModelIndex &index) const
{
    Q_UNUSED(index)
    return {};
}

int ActionsGroupsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: items have no children.
    return parent.isValid() ? 0 : int(m_groups.size());
}

int ActionsGroupsModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return 1;
}

QVariant ActionsGroupsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return {};
    const ActionsGroup &group = m_groups.at(index.row());
    if (role == Qt::DisplayRole)
        return group.name;
    if (role == Qt::DecorationRole)
        return group.icon;
    return {};
}

void ActionsGroupsModel::addActionsGroup(const ActionsGroup &group)
{
    // Both bounds are inclusive positions of the new row: with 3 groups present, first and last
    // are 3. The call must precede the append so that views see the old count until endInsertRows.
    beginInsertRows(QModelIndex(), int(m_groups.size()), int(m_groups.size()));
    m_groups.append(group);
    endInsertRows();
}

QList<QAction *> ActionsGroupsModel::actionsOfRow(int row) const
{
    if (row < 0 || row >= m_groups.size())
        return {};
    return m_groups.at(row).actions;
}

QString ActionsGroupsModel::nameOfRow(int row) const
{
    if (row < 0 || row >= m_groups.size())
        return {};
    return m_groups.at(row).name;
}

void ActionsGroupsModel::setGroupIcon(int row, const QIcon &icon)
{
    if (row < 0 || row >= m_groups.size())
        return;
    m_groups[row].icon = icon;
    const QModelIndex changed = index(row, 0);
    // Naming the role tells views that the text is unchanged.
    emit dataChanged(changed, changed, {Qt::DecorationRole});
}
