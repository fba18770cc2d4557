// The library window's action table against the table this program documents: every
// identifier's texts, default key, shortcut group and state right after it is built, a stored
// override, and the switches that enable and disable groups of actions.
#include "librarywindowactions.h"

#include "shortcutstore.h"
#include "windowactiontable.h"

#include <QAction>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

using namespace WindowActionTable;

namespace {

// The file stays on disk after each test, so a value one test writes is still there for the next
// one unless it is removed.
QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini");
}

// One built set of actions on a window of its own.
struct BuiltActions {
    // An invalid QVariant, the default, stands for a setting that is not stored. A valid one is
    // written to the file first, so buildActions finds it there.
    explicit BuiltActions(const QVariant &recentIndicator = {})
        : settings(settingsFile(), QSettings::IniFormat)
    {
        // The group is left open for the life of the object, so the key below is stored as
        // libraryConfig/DISPLAY_RECENTLY_INDICATOR and buildActions receives settings already
        // positioned inside that group.
        settings.beginGroup(QStringLiteral("libraryConfig"));
        // Removing is as necessary as writing: the file outlives this object, and a value stored
        // by an earlier case would otherwise pass for the default.
        if (recentIndicator.isValid())
            settings.setValue(QStringLiteral("DISPLAY_RECENTLY_INDICATOR"), recentIndicator);
        else
            settings.remove(QStringLiteral("DISPLAY_RECENTLY_INDICATOR"));
        actions.buildActions(&window, &settings);
        // Actions without an identifier in data() are filed under their text, and keyOf(row) has
        // to give the same key for lookups to work. Two actions with one key would leave a single
        // entry, which everyActionOnce detects by comparing sizes.
        for (QAction *action : actions.allActions())
            byKey.insert(action->data().isValid() ? action->data().toString() : action->text(), action);
    }

    // Gives null for an unknown key, so a caller that is not sure of the key must check before
    // using the result.
    QAction *operator[](const QString &key) const { return byKey.value(key); }

    QStringList enabledKeys() const
    {
        QStringList keys;
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
            if (it.value()->isEnabled())
                keys << it.key();
        }
        // QHash iterates in no defined order, so the keys are sorted to be comparable with a list
        // from keysOf.
        keys.sort();
        return keys;
    }

    // Members are destroyed in reverse order. The window is the parent of the actions, so being
    // declared first keeps it, and them, alive until the other members are gone.
    QWidget window;
    QSettings settings;
    LibraryWindowActions actions;
    QHash<QString, QAction *> byKey;
};

// Takes the list by value, so the shared identifier lists passed in stay unchanged. A key that is
// not in the list is ignored.
QStringList without(QStringList keys, const QStringList &removed)
{
    for (const QString &key : removed)
        keys.removeAll(key);
    return keys;
}

// Sorts but keeps duplicates. enabledKeys names each key once, so an expected list that mentions a
// key twice can never match.
QStringList keysOf(const QStringList &keys)
{
    QStringList sorted = keys;
    sorted.sort();
    return sorted;
}

}

class TestLibraryWindowActions : public QObject
{
    Q_OBJECT

private slots:
    void actionTable_data();
    void actionTable();
    void everyActionOnce();
    void shortcutGroups();
    void storedShortcutReplacesDefault();
    void recentIndicatorFollowsSetting_data();
    void recentIndicatorFollowsSetting();
    void enablingSwitches_data();
    void enablingSwitches();
};

// Each row carries only its index into the table, so Row itself need not be known to Qt's
// meta-type system. The key serves as the row's name in the test output.
void TestLibraryWindowActions::actionTable_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(rows)); ++i)
        QTest::addRow("%s", qPrintable(keyOf(rows[i]))) << i;
}

void TestLibraryWindowActions::actionTable()
{
    QFETCH(int, index);
    const Row &row = rows[index];
    BuiltActions built;
    QAction *action = built[keyOf(row)];
    // Stops the test here when the key is missing, since every check below dereferences the
    // pointer.
    QVERIFY2(action, "no such action");
    QCOMPARE(action->data().toString(), row.identifier ? QString::fromLatin1(row.identifier) : QString());
    QCOMPARE(action->text().isEmpty() ? QString() : action->text(), QString::fromLatin1(row.text));
    // Without a tooltip of its own an action shows one Qt makes from its text.
    if (*row.toolTip)
        QCOMPARE(action->toolTip(), QString::fromLatin1(row.toolTip));
    // PortableText gives the same spelling on every platform and in every language, so the table
    // can hold plain strings.
    QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(row.keys));
    QCOMPARE(action->isEnabled(), !row.off);
    QCOMPARE(built.window.actions().contains(action), row.window);
    if (*row.group)
        QVERIFY(built.actions.groupActions(QString::fromLatin1(row.group)).contains(action));
    // Membership has to be exclusive: an action in "Comics" must be missing from the five other
    // groups, and a row with an empty group must be missing from all six.
    for (const QString &group : LibraryWindowActions::groupNames) {
        if (group != QLatin1String(row.group))
            QVERIFY2(!built.actions.groupActions(group).contains(action), qPrintable(group));
    }
    QCOMPARE(action->parent(), &built.window);
}

void TestLibraryWindowActions::everyActionOnce()
{
    BuiltActions built;
    const QList<QAction *> all = built.actions.allActions();
    // The three sizes rule out different errors: an action missing from the table or from the
    // list, the same pointer listed twice, and two actions sharing one key.
    QCOMPARE(all.size(), int(std::size(rows)));
    QCOMPARE(QSet<QAction *>(all.begin(), all.end()).size(), all.size());
    QCOMPARE(built.byKey.size(), all.size());
    QCOMPARE(built.window.actions().size(), 28);
    // The first four go into the window as they are made.
    QCOMPARE(built.window.actions().mid(0, 4),
             (QList<QAction *> { built["FOCUS_SEARCH_LINE_ACTION_ZL"], built["FOCUS_COMICS_VIEW_ACTION_ZL"],
                                 built["SHOW_EDIT_SHORTCUTS_ACTION_ZL"], built["QUIT_ACTION_ZL"] }));
    // With this context the shortcut works while any window of the application is active, not just
    // the library window.
    QCOMPARE(built["SHOW_EDIT_SHORTCUTS_ACTION_ZL"]->shortcutContext(), Qt::ApplicationShortcut);
    QVERIFY(built["SHOW_HIDE_MARKS_ACTION_ZL"]->isCheckable());
    QVERIFY(built["SHOW_HIDE_MARKS_ACTION_ZL"]->isChecked());
    QCOMPARE(built.actions.action(QStringLiteral("QUIT_ACTION_ZL")), built["QUIT_ACTION_ZL"]);
    QVERIFY(!built.actions.action(QStringLiteral("NO_SUCH_ACTION_ZL")));
}

void TestLibraryWindowActions::shortcutGroups()
{
    BuiltActions built;
    QCOMPARE(LibraryWindowActions::groupNames,
             (QStringList { "Comics", "Folders", "Lists", "General", "Libraries", "Visualization" }));
    int listed = 0;
    for (const QString &group : LibraryWindowActions::groupNames) {
        // Collected in table order, and QList equality depends on order, so groupActions has to
        // return its actions in the order of the rows.
        QList<QAction *> expected;
        for (const Row &row : rows) {
            if (group == QLatin1String(row.group))
                expected << built[keyOf(row)];
        }
        QCOMPARE(built.actions.groupActions(group), expected);
        listed += int(expected.size());
    }
    // A row whose group name is not in groupNames would be collected by no pass of the loop, and
    // this total would come out too low.
    QCOMPARE(listed, 67);
}

void TestLibraryWindowActions::storedShortcutReplacesDefault()
{
    {
        // The inner block ends before the actions are built, because the QSettings destructor
        // writes pending changes to the file.
        QSettings file(settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("shortcuts/OPTIONS_ACTION_ZL"), QStringLiteral("Ctrl+Shift+O"));
        file.setValue(QStringLiteral("shortcuts/QUIT_ACTION_ZL"), QString());
        file.setValue(QStringLiteral("shortcuts/GET_INFO_ACTION_ZL"), QStringLiteral("G"));
    }
    BuiltActions built;
    QCOMPARE(built["OPTIONS_ACTION_ZL"]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    QVERIFY(built["QUIT_ACTION_ZL"]->shortcut().isEmpty());
    QCOMPARE(built["GET_INFO_ACTION_ZL"]->shortcut(), QKeySequence(Qt::Key_G));
    // Nothing was stored for this action, so it must still have its default key: an override
    // affects only the action it names.
    QCOMPARE(built["SERVER_CONFIG_ACTION_ZL"]->shortcut(), QKeySequence(Qt::Key_S));
    // Without this the overrides would still be in the file on a later run, and actionTable would
    // meet them in place of the default keys.
    QSettings(settingsFile(), QSettings::IniFormat).remove(QStringLiteral("shortcuts"));
}

void TestLibraryWindowActions::recentIndicatorFollowsSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("checked");
    // The empty QVariant makes the constructor remove the key, so this row checks the default.
    // QVariant(false) in the next row is valid and is therefore stored, not taken for an absent
    // setting.
    QTest::addRow("absent") << QVariant() << true;
    QTest::addRow("false") << QVariant(false) << false;
    QTest::addRow("true") << QVariant(true) << true;
}

void TestLibraryWindowActions::recentIndicatorFollowsSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, checked);
    BuiltActions built(stored);
    QAction *action = built["SHOW_HIDE_RECENT_INDICATOR_ACTION_ZL"];
    QVERIFY(action->isCheckable());
    QCOMPARE(action->isChecked(), checked);
}

// Each case: a sequence of switches from the state right after building, and the actions
// enabled afterwards beyond those that no switch touches.
void TestLibraryWindowActions::enablingSwitches_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("switchedOn");

    QTest::addRow("no library") << QStringList { "all" } << QStringList();
    QTest::addRow("library ready") << QStringList { "folders:on", "libraries:on" } << keysOf(folderIds + libraryIds);
    QTest::addRow("source with comics") << QStringList { "folders:on", "libraries:on", "comics:on" }
                                        << keysOf(folderIds + libraryIds + comicIds);
    // The same steps as the row above followed by "all", which must undo all three of them.
    QTest::addRow("update running") << QStringList { "folders:on", "libraries:on", "comics:on", "all" } << QStringList();
    // TOGGLE_FULL_SCREEN_ACTION_ZL is listed separately because the "readonly" step turns it on
    // again after "comics:off". The four identifiers removed from the lists are the ones that step
    // disables.
    QTest::addRow("read-only library")
        << QStringList { "folders:on", "libraries:on", "comics:off", "readonly" }
        << keysOf(without(folderIds, { "OPEN_CONTAINING_FOLDER_ACTION_ZL" })
                  + without(libraryIds, { "UPDATE_LIBRARY_ACTION_ZL", "REPAIR_LIBRARY_ACTION_ZL",
                                          "RESCAN_LIBRARY_XML_INFO_ACTION_ZL" })
                  + QStringList { "TOGGLE_FULL_SCREEN_ACTION_ZL" });
    // Four actions that "comics:on" enabled must survive the loss of the selection, while the rest
    // of comicIds goes off.
    QTest::addRow("search shows comics, none selected")
        << QStringList { "folders:on", "libraries:on", "comics:on", "selection:off" }
        << keysOf(folderIds + libraryIds + QStringList { "TOGGLE_FULL_SCREEN_ACTION_ZL", "SELECT_ALL_COMICS_ACTION_ZL",
                                                         "SHOW_HIDE_MARKS_ACTION_ZL", "UPDATE_CURRENT_FOLDER_ACTION_ZL" });
    // Expects the same result as "source with comics", so switching the selection off and on must
    // lose nothing.
    QTest::addRow("selection made again")
        << QStringList { "folders:on", "libraries:on", "comics:on", "selection:off", "selection:on" }
        << keysOf(folderIds + libraryIds + comicIds);
}

void TestLibraryWindowActions::enablingSwitches()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, switchedOn);
    BuiltActions built;

    // Actions that no switch touches keep their initial state; back and forward follow history.
    QStringList untouched;
    // Rows that start disabled and belong to none of the four lists are left out, so the final
    // comparison also requires them to be still disabled.
    for (const Row &row : rows) {
        const QString key = keyOf(row);
        if (!selectionIds.contains(key) && !comicIds.contains(key) && !libraryIds.contains(key) && !folderIds.contains(key)
            && !row.off)
            untouched << key;
    }

    // Steps run in the order given, and later ones override earlier ones. The disable methods take
    // true to disable, so the "on" steps pass false, while setSelectionActionsEnabled takes the
    // opposite sense. A name that matches no branch does nothing, so a new step needs its own
    // branch here.
    for (const QString &step : steps) {
        if (step == QLatin1String("all"))
            built.actions.disableAllActions();
        else if (step == QLatin1String("folders:on"))
            built.actions.disableFoldersActions(false);
        else if (step == QLatin1String("libraries:on"))
            built.actions.disableLibrariesActions(false);
        else if (step == QLatin1String("comics:on"))
            built.actions.disableComicsActions(false);
        else if (step == QLatin1String("comics:off"))
            built.actions.disableComicsActions(true);
        else if (step == QLatin1String("selection:off"))
            built.actions.setSelectionActionsEnabled(false);
        else if (step == QLatin1String("selection:on"))
            built.actions.setSelectionActionsEnabled(true);
        else if (step == QLatin1String("readonly")) {
            // What the window does for a library opened read-only.
            for (const char *id : { "UPDATE_LIBRARY_ACTION_ZL", "REPAIR_LIBRARY_ACTION_ZL", "OPEN_CONTAINING_FOLDER_ACTION_ZL",
                                    "RESCAN_LIBRARY_XML_INFO_ACTION_ZL" })
                built[id]->setEnabled(false);
            built["TOGGLE_FULL_SCREEN_ACTION_ZL"]->setEnabled(true);
        }
    }
    // Compares the complete set, so an action enabled by mistake fails the test just as a missing
    // one does.
    QCOMPARE(built.enabledKeys(), keysOf(untouched + switchedOn));
}

QTEST_MAIN(TestLibraryWindowActions)
#include "tst_librarywindowactions.moc"
