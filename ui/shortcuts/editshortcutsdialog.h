#ifndef EDITSHORTCUTSDIALOG_H
#define EDITSHORTCUTSDIALOG_H

#include "actionsgroupsmodel.h"
#include "themable.h"

#include <QDialog>
#include <QMap>

#include <functional>

class ActionsShortcutsModel;
class QListView;
class QPushButton;
class QTableView;

// The shortcut editor: the program's action groups on the left, the current group's
// actions on the right; a key-sequence cell is edited in place and applied and stored at
// once. Models and views are children of the dialog; actions belong to the window.
// GUI thread only.
class EditShortcutsDialog : public QDialog, protected Themable
{
    Q_OBJECT
public:
    using GroupIconProvider = std::function<QIcon(const Theme &)>;
    // (parent, title, text): tells the user something; the default shows a warning box.
    using WarningAsker = std::function<void(QWidget *, const QString &, const QString &)>;

    explicit EditShortcutsDialog(QWidget *parent = nullptr);

    void addShortcutGroup(const QString &name, const QIcon &icon, const QList<QAction *> &actions);
    void setGroupIconProviders(const QMap<QString, GroupIconProvider> &providers);
    void setWarningAsker(WarningAsker asker);

    QListView *groupsView;
    QTableView *shortcutsView;
    ActionsGroupsModel *groupsModel;
    ActionsShortcutsModel *shortcutsModel;
    QPushButton *restoreDefaultsButton;

public slots:
    // Every action of every group gets its default sequence back; stored choices are dropped.
    void resetToDefaults();
    void loadShortcuts(const QModelIndex &mi, const QModelIndex &mi2);
    void processConflict(const QString &shortcutInConflict);

protected:
    void restyle(const Theme &theme) override;

private:
    QMap<QString, GroupIconProvider> m_groupIconProviders;
    WarningAsker m_warningAsker;
};

#endif
