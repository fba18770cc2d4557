/*
 * Looks up and saves key sequences by name, with the INI file laid over a table of defaults. Each
 * read or write opens its own QSettings on the path fixed at construction, so no stored value is
 * cached here. Text is kept in portable form on both sides, which lets one parser serve stored
 * values and defaults alike.
 */
#include "shortcutstore.h"

#include <QAction>
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

// Each program's toolkit names its own table.
#ifdef ZIMBREL_SHORTCUT_TABLE
#include ZIMBREL_SHORTCUT_TABLE
#else
// Fallback table: the file is named after the application and there are no defaults, so a name
// with nothing stored has no shortcut.
static ShortcutTable programShortcutTable()
{
    return {QCoreApplication::applicationName() + QStringLiteral(".ini"), {}};
}
#endif

namespace {

const QString kGroup = QStringLiteral("shortcuts");

}

void ShortcutStore::initDefaultShortcuts()
{
    const ShortcutTable table = programShortcutTable();
    m_settingsPath = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/")
        + table.settingsFileName;
    m_defaults = table.defaults;
}

ShortcutStore &ShortcutStore::instance()
{
    // Built on the first call, which is when the path is worked out; the application's name must
    // be set before that.
    static ShortcutStore store;
    return store;
}

ShortcutStore::ShortcutStore()
{
    initDefaultShortcuts();
}

ShortcutStore::ShortcutStore(const QString &settingsPath, const QHash<QString, QKeySequence> &defaults)
    : m_settingsPath(settingsPath)
    , m_defaults(defaults)
{
}

ShortcutStore::~ShortcutStore() = default;

QString ShortcutStore::shortcut(const QString &name) const
{
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    // Presence is tested rather than the value, because a stored "" means the user removed the
    // shortcut and must win over the default.
    if (settings.contains(name)) {
        const QVariant value = settings.value(name);
        // A sequence of several chords is written "A, B", which the INI reader may hand
        // back as a list.
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QStringLiteral(", "));
        return value.toString();
    }
    return m_defaults.value(name).toString(QKeySequence::PortableText);
}

QKeySequence ShortcutStore::keySequence(const QString &name) const
{
    return sequenceFromStoredText(shortcut(name));
}

QKeySequence ShortcutStore::defaultShortcut(const QString &name) const
{
    return m_defaults.value(name);
}

void ShortcutStore::saveShortcut(QAction *action)
{
    if (!action)
        return;
    const QString name = action->data().toString();
    if (name.isEmpty())
        return;
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    // An empty sequence is written as "", so clearing a shortcut is remembered too.
    settings.setValue(name, action->shortcut().toString(QKeySequence::PortableText));
}

void ShortcutStore::removeShortcut(const QString &name)
{
    // QSettings::remove with an empty key would delete the whole group, and all stored choices
    // with it.
    if (name.isEmpty())
        return;
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    settings.beginGroup(kGroup);
    settings.remove(name);
}

void ShortcutStore::setAllActions(const QList<QAction *> &actions)
{
    // The pointers must stay valid while they are listed: the conflict search in
    // ActionsShortcutsModel::setData dereferences them.
    m_allActions = actions;
}

QList<QAction *> ShortcutStore::allActions() const
{
    return m_allActions;
}

QString ShortcutStore::settingsPath() const
{
    return m_settingsPath;
}

QKeySequence ShortcutStore::sequenceFromStoredText(const QString &text)
{
    return QKeySequence::fromString(text, QKeySequence::PortableText);
}
