/*
 * Presents one group's actions as a three-column table and turns edits of the last column into
 * live shortcuts. Cells are read straight from the QAction objects, so the model holds no copy of
 * their texts or sequences. An edit is parsed, checked against the store's whole action list,
 * applied to the action and then saved. Changes made to the actions elsewhere stay unseen by views
 * until refresh is called.
 */
#include "actionsshortcutsmodel.h"

#include "shortcutstore.h"

#include <QAction>
#include <QBrush>
#include <QColor>

ActionsShortcutsModel::ActionsShortcutsModel(QObject *parent, ShortcutStore *store)
    : QAbstractItemModel(parent)
    , m_store(store)
{
}

QString ActionsShortcutsModel::noneText()
{
    return tr("None");
}

ShortcutStore *ActionsShortcutsModel::store() const
{
    // Resolved at each call, so constructing a model does not yet create the process store.
    return m_store ? m_store : &ShortcutStore::instance();
}

QModelIndex ActionsShortcutsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    // The index also carries the action's pointer; hasIndex has already bounded the row, which
    // at() requires.
    return createIndex(row, column, m_actions.at(row));
}

QModelIndex ActionsShortcutsModel::parent(const QModelIndex &index) const
{
    Q_UNUSED(index)
    return {};
}

int ActionsShortcutsModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: items have no children.
    return parent.isValid() ? 0 : int(m_actions.size());
}

int ActionsShortcutsModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return 3;
}

QVariant ActionsShortcutsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_actions.size())
        return {};
    const QAction *action = m_actions.at(index.row());
    switch (index.column()) {
    case 0:
        if (role == Qt::DecorationRole)
            return action->icon();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        break;
    case 1:
        if (role == Qt::DisplayRole)
            return action->toolTip();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    case 2:
        if (role == Qt::DisplayRole) {
            if (action->shortcut().isEmpty())
                return noneText();
            return action->shortcut().toString(QKeySequence::NativeText);
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ForegroundRole && action->shortcut().isEmpty())
            return QBrush(QColor(0xAA, 0xAA, 0xAA));
        break;
    default:
        break;
    }
    return {};
}

bool ActionsShortcutsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Q_UNUSED(role)
    if (!index.isValid() || index.column() != 2 || index.row() >= m_actions.size())
        return false;
    QAction *edited = m_actions.at(index.row());

    // The editor writes native text, or the translated "None" for no shortcut; that word
    // must not be read as a key name.
    const QString text = value.toString();
    const QKeySequence sequence = text == noneText() ? QKeySequence()
                                                      : QKeySequence::fromString(text, QKeySequence::NativeText);

    // An empty sequence skips the search, because several actions may be without a shortcut at the
    // same time.
    if (!sequence.isEmpty()) {
        const QList<QAction *> all = store()->allActions();
        for (QAction *other : all) {
            // The edited action is passed over, so confirming its present sequence is not a
            // conflict. Only equal sequences clash: "Ctrl+K, Ctrl+C" does not match "Ctrl+K".
            if (other != edited && other->shortcut() == sequence) {
                emit conflict(text);
                return false;
            }
        }
    }
    // The action must change first: saveShortcut takes no sequence and reads the one the action
    // holds.
    edited->setShortcut(sequence);
    store()->saveShortcut(edited);
    // No roles are listed, so views refetch the grey "None" colour as well as the text.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ActionsShortcutsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == 2)
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void ActionsShortcutsModel::setActions(const QList<QAction *> &actions)
{
    // A full reset, since another group changes the row count and the action behind each index.
    beginResetModel();
    m_actions = actions;
    endResetModel();
}

void ActionsShortcutsModel::refresh()
{
    // With no rows the last index would be asked for row -1, which does not exist.
    if (m_actions.isEmpty())
        return;
    emit dataChanged(index(0, 0), index(int(m_actions.size()) - 1, 2));
}
