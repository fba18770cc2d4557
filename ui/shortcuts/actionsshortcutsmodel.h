#ifndef ACTIONSSHORTCUTSMODEL_H
#define ACTIONSSHORTCUTSMODEL_H

#include <QAbstractItemModel>
#include <QList>

class QAction;
class ShortcutStore;

// The shortcut editor's table of one group's actions: icon, tool tip, key sequence.
// Editing column 2 applies a new sequence to the action and stores it, unless another
// action of the store's list holds it (then conflict() is emitted and nothing changes).
// Actions are not owned. GUI thread only.
class ActionsShortcutsModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // store: where sequences are saved and conflicts looked up; the process store if null.
    explicit ActionsShortcutsModel(QObject *parent = nullptr, ShortcutStore *store = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setActions(const QList<QAction *> &actions);
    QList<QAction *> actions() const { return m_actions; }
    // Every cell's text and colour may have changed (defaults restored).
    void refresh();

    // What column 2 shows for an action without a key sequence.
    static QString noneText();

signals:
    void conflict(QString shortcutInConflict);

private:
    ShortcutStore *store() const;

    QList<QAction *> m_actions;
    ShortcutStore *m_store;
};

#endif
