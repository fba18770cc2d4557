/*
 * Builds the shortcut editor window and joins its two models: the current row of the group list
 * decides which actions the shortcut table holds. Edits go through the table model to the process
 * store, and a refused edit comes back as a conflict signal that ends in a warning. Restoring
 * defaults works on the groups' actions directly and then has the table repaint. Group icons are
 * replaced on a theme change by providers looked up by group name.
 */
#include "editshortcutsdialog.h"

#include "actionsshortcutsmodel.h"
#include "editshortcutitemdelegate.h"
#include "shortcutstore.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

EditShortcutsDialog::EditShortcutsDialog(QWidget *parent)
    : QDialog(parent)
    , groupsView(new QListView)
    , shortcutsView(new QTableView)
    , groupsModel(new ActionsGroupsModel(this))
    , shortcutsModel(new ActionsShortcutsModel(this))
    , restoreDefaultsButton(new QPushButton(tr("Restore defaults")))
{
    auto *label = new QLabel(tr("To change a shortcut, double click in the key combination and type the new keys."));
    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter;
    splitter->addWidget(groupsView);
    splitter->addWidget(shortcutsView);
    // Only the right pane takes up extra width.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 400});

    layout->addWidget(label);
    layout->addWidget(splitter, 1);
    layout->addWidget(restoreDefaultsButton, 0, Qt::AlignRight);

    shortcutsView->horizontalHeader()->hide();
    shortcutsView->verticalHeader()->hide();
    groupsView->setModel(groupsModel);
    groupsView->setFocus(Qt::OtherFocusReason);
    shortcutsView->setModel(shortcutsModel);
    shortcutsView->setColumnWidth(0, 30);
    shortcutsView->setColumnWidth(1, 360);
    shortcutsView->horizontalHeader()->setStretchLastSection(true);
    shortcutsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    shortcutsView->setShowGrid(false);
    // A view does not own its delegate, so the dialog is made its parent.
    shortcutsView->setItemDelegateForColumn(2, new EditShortcutItemDelegate(this));

    connect(restoreDefaultsButton, &QPushButton::clicked, this, &EditShortcutsDialog::resetToDefaults);
    // The selection model exists only since setModel above; another setModel call would replace it
    // and leave this connection on the old one.
    connect(groupsView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &EditShortcutsDialog::loadShortcuts);
    // Queued: the warning comes after the cell's editor has closed.
    connect(shortcutsModel, &ActionsShortcutsModel::conflict, this, &EditShortcutsDialog::processConflict,
            Qt::QueuedConnection);

    setFixedSize(804, 500);
    setWindowTitle(tr("Shortcuts settings"));
    setModal(true);

    watchTheme(this);
}

void EditShortcutsDialog::addShortcutGroup(const QString &name, const QIcon &icon, const QList<QAction *> &actions)
{
    groupsModel->addActionsGroup({name, icon, actions});
    if (shortcutsModel->rowCount() == 0)
        groupsView->selectionModel()->select(groupsModel->index(0, 0), QItemSelectionModel::Select);
}

void EditShortcutsDialog::setGroupIconProviders(const QMap<QString, GroupIconProvider> &providers)
{
    // Only stored here: icons already shown stay until the next restyle.
    m_groupIconProviders = providers;
}

void EditShortcutsDialog::setWarningAsker(WarningAsker asker)
{
    m_warningAsker = std::move(asker);
}

void EditShortcutsDialog::resetToDefaults()
{
    // The same store the table uses, as shortcutsModel was built without one of its own.
    ShortcutStore &store = ShortcutStore::instance();
    for (int row = 0; row < groupsModel->rowCount(); ++row) {
        const QList<QAction *> actions = groupsModel->actionsOfRow(row);
        for (QAction *action : actions) {
            // The action's data is its key in the store; an action without it keeps its current
            // sequence.
            const QString name = action->data().toString();
            if (name.isEmpty())
                continue;
            // Dropping the stored value and setting the default on the action are both needed: the
            // first counts for later lookups, the second for the running program. A name without a
            // default gets an empty sequence.
            store.removeShortcut(name);
            action->setShortcut(store.defaultShortcut(name));
        }
    }
    // The actions were changed behind the model's back, so it has to announce the new cells
    // itself.
    shortcutsModel->refresh();
}

void EditShortcutsDialog::loadShortcuts(const QModelIndex &mi, const QModelIndex &mi2)
{
    Q_UNUSED(mi2)
    shortcutsModel->setActions(mi.isValid() ? groupsModel->actionsOfRow(mi.row()) : QList<QAction *>());
}

void EditShortcutsDialog::processConflict(const QString &shortcutInConflict)
{
    const QString title = tr("Shortcut in use");
    const QString text = tr("The shortcut \"%1\" is already assigned to other function").arg(shortcutInConflict);
    if (m_warningAsker) {
        m_warningAsker(this, title, text);
        return;
    }
    QMessageBox::warning(this, title, text, QMessageBox::Ok);
}

void EditShortcutsDialog::restyle(const Theme &theme)
{
    for (int row = 0; row < groupsModel->rowCount(); ++row) {
        // Lookup is by name, so groups of the same name share a provider. A group with no
        // provider, or with an empty function, keeps its icon.
        const auto provider = m_groupIconProviders.constFind(groupsModel->nameOfRow(row));
        if (provider != m_groupIconProviders.constEnd() && *provider)
            groupsModel->setGroupIcon(row, (*provider)(theme));
    }
}
