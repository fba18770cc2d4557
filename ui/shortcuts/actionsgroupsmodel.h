#ifndef ACTIONSGROUPSMODEL_H
#define ACTIONSGROUPSMODEL_H

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>

class QAction;

// One group of configurable actions as the shortcut editor lists it; actions not owned.
struct ActionsGroup {
    QString name;
    QIcon icon;
    QList<QAction *> actions;
};

// The shortcut editor's flat list of action groups (name and icon). GUI thread only.
class ActionsGroupsModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit ActionsGroupsModel(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void addActionsGroup(const ActionsGroup &group);
    QList<QAction *> actionsOfRow(int row) const;
    QString nameOfRow(int row) const;
    void setGroupIcon(int row, const QIcon &icon);

private:
    QList<ActionsGroup> m_groups;
};

#endif
