#ifndef SHORTCUTSTORE_H
#define SHORTCUTSTORE_H

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;

// What a program gives the store: its settings file name (in the application-local data
// folder) and its default key sequences.
struct ShortcutTable {
    QString settingsFileName;
    QHash<QString, QKeySequence> defaults;
};

// The key sequence of every configurable action: the user's stored choice (group
// "shortcuts" of the program's INI file, portable text, "" = no shortcut) or the program's
// default. One instance per process, built from the program's ShortcutTable (found at
// compile time in the program's own toolkit folders). Actions in the list are not owned.
// GUI thread only.
class ShortcutStore
{
public:
    static ShortcutStore &instance();

    // A store over any settings file with any defaults, for tools and tests.
    ShortcutStore(const QString &settingsPath, const QHash<QString, QKeySequence> &defaults);
    ~ShortcutStore();
    ShortcutStore(const ShortcutStore &) = delete;
    ShortcutStore &operator=(const ShortcutStore &) = delete;

    // Stored text when there is a stored value (also ""), else the default as portable text.
    QString shortcut(const QString &name) const;
    // shortcut() parsed the way it was written.
    QKeySequence keySequence(const QString &name) const;
    QKeySequence defaultShortcut(const QString &name) const;

    // Stores the action's current sequence under its data; an action without data is skipped.
    void saveShortcut(QAction *action);
    // Forgets the user's choice, so the default applies again.
    void removeShortcut(const QString &name);

    void setAllActions(const QList<QAction *> &actions);
    QList<QAction *> allActions() const;

    QString settingsPath() const;

    // Stored text to a sequence: portable text, whatever the interface language.
    static QKeySequence sequenceFromStoredText(const QString &text);

private:
    ShortcutStore();
    // Fills m_defaults and m_settingsPath from the program's table.
    void initDefaultShortcuts();

    QString m_settingsPath;
    QHash<QString, QKeySequence> m_defaults;
    QList<QAction *> m_allActions;
};

#endif
