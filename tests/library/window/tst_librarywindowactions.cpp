// The library window's action table against the table this program documents: every
// identifier's texts, default key, shortcut group and state right after it is built, a stored
// override, and the switches that enable and disable groups of actions.
#include "librarywindowactions.h"

#include "shortcutstore.h"

#include <QAction>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

namespace {

struct Row {
    const char *identifier;
    const char *text;    // "" when the action has no text
    const char *toolTip; // "" when none is set
    const char *keys;    // portable text, "" for none
    const char *group;   // "" for none
    bool off;            // disabled once built
    bool window;         // in the window's own action list
};

const Row rows[] = {
    // Comics
    { "OPEN_COMIC_ACTION_ZL", "Open current comic", "Open current comic on Zimbrel", "Return", "Comics", true, true },
    { "SAVE_COVERS_TO_ACTION_ZL", "Save selected covers to...", "Save covers of the selected comics as JPG files", "", "Comics", true, true },
    { "SET_AS_READ_ACTION_ZL", "Set as read", "Set comic as read", "", "Comics", true, false },
    { "SET_AS_NON_READ_ACTION_ZL", "Set as unread", "Set comic as unread", "", "Comics", true, false },
    { "SET_AS_MANGA_ACTION_ZL", "manga", "Set issue as manga", "", "Comics", true, false },
    { "SET_AS_NORMAL_ACTION_ZL", "comic", "Set issue as normal", "", "Comics", true, false },
    { "OPEN_CONTAINING_FOLDER_COMIC_ACTION_ZL", "Open containing folder...", "", "", "Comics", true, true },
    { "RENAME_COMICS_FILES_ACTION_ZL", "Rename files...", "", "", "Comics", true, true },
    { "ORGANIZE_COMICS_FILES_ACTION_ZL", "Organize into folders...", "", "", "Comics", true, true },
    { "RESET_COMIC_RATING_ACTION_ZL", "Reset rating", "", "", "Comics", true, true },
    { "SELECT_ALL_COMICS_ACTION_ZL", "Select all comics", "", "", "Comics", true, false },
    { "EDIT_SELECTED_COMICS_ACTION_ZL", "Edit", "", "", "Comics", true, false },
    { "ASIGN_ORDER_ACTION_ZL", "Assign current order to comics", "", "", "Comics", true, false },
    { "DELETE_METADATA_FROM_COMICS_ACTION_ZL", "Delete metadata from selected comics", "", "", "Comics", true, true },
    { "DELETE_COMICS_ACTION_ZL", "Delete selected comics", "", "", "Comics", true, false },
    { "GET_INFO_ACTION_ZL", "Download tags from Comic Vine", "", "", "Comics", true, false },
    // Folders
    { "ADD_FOLDER_ACTION_ZL", "Add new folder", "Add new folder to the current library", "", "Folders", false, false },
    { nullptr, "Rename folder", "Rename the current folder on disk and in the library", "", "Folders", true, false },
    { "REMOVE_FOLDER_ACTION_ZL", "Delete folder", "Delete current folder from disk", "", "Folders", false, false },
    { "SET_ROOT_INDEX_ACTION_ZL", "", "Select root node", "0", "Folders", true, false },
    { "EXPAND_ALL_NODES_ACTION_ZL", "", "Expand all nodes", "+", "Folders", true, false },
    { "COLAPSE_ALL_NODES_ACTION_ZL", "", "Collapse all nodes", "-", "Folders", true, false },
    { "OPEN_CONTAINING_FOLDER_ACTION_ZL", "Open folder...", "", "", "Folders", true, true },
    { "RENAME_FILES_ACTION_ZL", "Rename files...", "", "", "Folders", true, true },
    { "ORGANIZE_FILES_ACTION_ZL", "Organize into folders...", "", "", "Folders", true, true },
    { "SET_FOLDER_AS_NOT_COMPLETED_ACTION_ZL", "Set as uncompleted", "", "", "Folders", false, true },
    { "SET_FOLDER_AS_COMPLETED_ACTION_ZL", "Set as completed", "", "", "Folders", false, true },
    { "SET_FOLDER_AS_READ_ACTION_ZL", "Set as read", "", "", "Folders", false, true },
    { "SET_FOLDER_AS_UNREAD_ACTION_ZL", "Set as unread", "", "", "Folders", false, true },
    { "SET_FOLDER_AS_MANGA_ACTION_ZL", "manga", "", "", "Folders", false, true },
    { "SET_FOLDER_AS_NORMAL_ACTION_ZL", "comic", "", "", "Folders", false, true },
    { "UPDATE_CURRENT_FOLDER_ACTION_ZL", "Update current folder", "", "", "Folders", true, true },
    { "SCAN_XML_FROM_CURRENT_FOLDER_ACTION_ZL", "Scan legacy XML metadata", "", "", "Folders", true, true },
    { "SET_FOLDER_COVER_ACTION_ZL", "Set custom cover", "", "", "Folders", false, true },
    { "DELETE_CUSTOM_FOLDER_COVER_ACTION_ZL", "Delete custom cover", "", "", "Folders", false, true },
    // Lists
    { "ADD_READING_LIST_ACTION_ZL", "Add new reading list", "Add a new reading list to the current library", "", "Lists", false, false },
    { "REMOVE_READING_LIST_ACTION_ZL", "Remove reading list", "Remove current reading list from the library", "", "Lists", false, false },
    { "ADD_LABEL_ACTION_ZL", "Add new label", "Add a new label to this library", "", "Lists", false, false },
    { "RENAME_LIST_ACTION_ZL", "Rename selected list", "Rename any selected labels or lists", "", "Lists", false, false },
    // General
    { "BACK_ACTION_ZL", "", "", "", "General", true, false },
    { "FORWARD_ACTION_ZL", "", "", "", "General", true, false },
    { "FOCUS_SEARCH_LINE_ACTION_ZL", "Focus search line", "", "Ctrl+F", "General", false, true },
    { "FOCUS_COMICS_VIEW_ACTION_ZL", "Focus comics view", "", "", "General", false, true },
    { "HELP_ABOUT_ACTION_ZL", "", "Help, About Zimbrel", "F1", "General", false, false },
    { "OPTIONS_ACTION_ZL", "", "Show options dialog", "C", "General", false, false },
    { "SERVER_CONFIG_ACTION_ZL", "", "Show comics server options dialog", "S", "General", false, false },
    { "SHOW_EDIT_SHORTCUTS_ACTION_ZL", "Edit shortcuts", "", "", "General", false, true },
    { "QUIT_ACTION_ZL", "&Quit", "", "Ctrl+Q", "General", false, true },
    // Libraries
    { "CREATE_LIBRARY_ACTION_ZL", "", "Create a new library", "A", "Libraries", false, false },
    { "OPEN_LIBRARY_ACTION_ZL", "", "Open an existing library", "O", "Libraries", false, false },
    { "EXPORT_COMICS_INFO_ACTION_ZL", "Export comics info", "Export comics info", "", "Libraries", true, false },
    { "IMPORT_COMICS_INFO_ACTION_ZL", "Import comics info", "Import comics info", "", "Libraries", true, false },
    { "EXPORT_LIBRARY_ACTION_ZL", "Pack covers", "Pack the covers of the selected library", "", "Libraries", true, false },
    { "IMPORT_LIBRARY_ACTION_ZL", "Unpack covers", "Unpack a catalog", "", "Libraries", false, false },
    { "UPDATE_LIBRARY_ACTION_ZL", "Update library", "Update current library", "U", "Libraries", true, false },
    { "BACKUP_LIBRARY_ACTION_ZL", "Back up library database", "Create a backup of the current library database", "", "Libraries", true, false },
    { "RESTORE_LIBRARY_ACTION_ZL", "Restore library database backup", "Restore the current library database from a backup", "", "Libraries", true, false },
    { "REPAIR_LIBRARY_ACTION_ZL", "Repair covers and comic info", "Retry comics with missing covers or incomplete information", "", "Libraries", true, false },
    { "RENAME_LIBRARY_ACTION_ZL", "Rename library", "Rename current library", "R", "Libraries", true, false },
    { "REMOVE_LIBRARY_ACTION_ZL", "Remove library", "Remove current library from your collection", "", "Libraries", true, false },
    { "RESCAN_LIBRARY_XML_INFO_ACTION_ZL", "Rescan library for XML info",
      "Tries to find XML info embedded in comic files. You only need to do this if the library was created with 9.8.2 or "
      "earlier versions or if you are using third party software to embed XML info in the files.",
      "", "Libraries", true, false },
    { "OPEN_LIBRARY_FOLDER_ACTION_ZL", "Open library folder...", "Open the root folder of the current library", "", "Libraries", false, false },
    { "SHOW_LIBRARY_INFO_ACTION_ZL", "Show library info", "Show information about the current library", "", "Libraries", false, false },
    // Visualization
    { "SHOW_HIDE_MARKS_ACTION_ZL", "Show/Hide marks", "Show or hide read marks", "M", "Visualization", true, false },
    { "SHOW_HIDE_RECENT_INDICATOR_ACTION_ZL", "Show/Hide recent indicator", "Show or hide recent indicator", "", "Visualization", false, false },
    { "TOGGLE_FULL_SCREEN_ACTION_ZL", "Fullscreen mode on/off", "Fullscreen mode on/off", "F", "Visualization", true, true },
    { "TOGGLE_COMICS_VIEW_ACTION_ZL", "Change between comics views", "Change between comics views", "V", "Visualization", false, false },
    // No group
    { "SET_AS_WESTERN_MANGA_ACTION_ZL", "western manga", "Set issue as western manga", "", "", true, false },
    { "SET_AS_WEB_COMIC_ACTION_ZL", "web comic", "Set issue as web comic", "", "", true, false },
    { "SET_AS_YONKOMA_ACTION_ZL", "yonkoma", "Set issue as yonkoma", "", "", true, false },
    { "SET_FOLDER_AS_WESTERN_MANGA_ACTION_ZL", "western manga (left to right)", "", "", "", false, true },
    { "SET_FOLDER_AS_WEB_COMIC_ACTION_ZL", "web comic", "", "", "", false, true },
    { "SET_FOLDER_AS_YONKOMA_ACTION_ZL", "yonkoma", "", "", "", false, true },
    { nullptr, "Update folder", "", "", "", true, false },
    { nullptr, "Add to...", "", "", "", true, false },
    { "ADD_TO_FAVORITES_ACTION_ZL", "Favorites", "Add selected comics to favorites list", "", "", true, false },
};

// The groups that the switches act on.
const QStringList selectionIds = {
    "OPEN_COMIC_ACTION_ZL", "SAVE_COVERS_TO_ACTION_ZL", "EDIT_SELECTED_COMICS_ACTION_ZL", "ASIGN_ORDER_ACTION_ZL",
    "SET_AS_READ_ACTION_ZL", "SET_AS_NON_READ_ACTION_ZL", "SET_AS_NORMAL_ACTION_ZL", "SET_AS_MANGA_ACTION_ZL",
    "SET_AS_WEB_COMIC_ACTION_ZL", "SET_AS_WESTERN_MANGA_ACTION_ZL", "SET_AS_YONKOMA_ACTION_ZL",
    "DELETE_METADATA_FROM_COMICS_ACTION_ZL", "DELETE_COMICS_ACTION_ZL", "OPEN_CONTAINING_FOLDER_COMIC_ACTION_ZL",
    "RENAME_COMICS_FILES_ACTION_ZL", "ORGANIZE_COMICS_FILES_ACTION_ZL", "RESET_COMIC_RATING_ACTION_ZL", "GET_INFO_ACTION_ZL",
    "Add to...", "ADD_TO_FAVORITES_ACTION_ZL",
};
const QStringList comicIds = selectionIds
    + QStringList { "TOGGLE_FULL_SCREEN_ACTION_ZL", "SELECT_ALL_COMICS_ACTION_ZL", "SHOW_HIDE_MARKS_ACTION_ZL",
                    "UPDATE_CURRENT_FOLDER_ACTION_ZL" };
const QStringList libraryIds = {
    "UPDATE_LIBRARY_ACTION_ZL", "BACKUP_LIBRARY_ACTION_ZL", "RESTORE_LIBRARY_ACTION_ZL", "REPAIR_LIBRARY_ACTION_ZL",
    "RENAME_LIBRARY_ACTION_ZL", "REMOVE_LIBRARY_ACTION_ZL", "EXPORT_COMICS_INFO_ACTION_ZL", "IMPORT_COMICS_INFO_ACTION_ZL",
    "EXPORT_LIBRARY_ACTION_ZL", "RESCAN_LIBRARY_XML_INFO_ACTION_ZL",
};
const QStringList folderIds = {
    "SET_ROOT_INDEX_ACTION_ZL", "EXPAND_ALL_NODES_ACTION_ZL", "COLAPSE_ALL_NODES_ACTION_ZL",
    "OPEN_CONTAINING_FOLDER_ACTION_ZL", "RENAME_FILES_ACTION_ZL", "ORGANIZE_FILES_ACTION_ZL", "Rename folder",
    "Update folder", "SCAN_XML_FROM_CURRENT_FOLDER_ACTION_ZL",
};

// A row's key: its identifier, or its text for the three actions without one.
QString keyOf(const Row &row)
{
    return QString::fromLatin1(row.identifier ? row.identifier : row.text);
}

QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini");
}

// One built set of actions on a window of its own.
struct BuiltActions {
    explicit BuiltActions(const QVariant &recentIndicator = {})
        : settings(settingsFile(), QSettings::IniFormat)
    {
        settings.beginGroup(QStringLiteral("libraryConfig"));
        if (recentIndicator.isValid())
            settings.setValue(QStringLiteral("DISPLAY_RECENTLY_INDICATOR"), recentIndicator);
        else
            settings.remove(QStringLiteral("DISPLAY_RECENTLY_INDICATOR"));
        actions.buildActions(&window, &settings);
        for (QAction *action : actions.allActions())
            byKey.insert(action->data().isValid() ? action->data().toString() : action->text(), action);
    }

    QAction *operator[](const QString &key) const { return byKey.value(key); }

    QStringList enabledKeys() const
    {
        QStringList keys;
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
            if (it.value()->isEnabled())
                keys << it.key();
        }
        keys.sort();
        return keys;
    }

    QWidget window;
    QSettings settings;
    LibraryWindowActions actions;
    QHash<QString, QAction *> byKey;
};

QStringList without(QStringList keys, const QStringList &removed)
{
    for (const QString &key : removed)
        keys.removeAll(key);
    return keys;
}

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
    QVERIFY2(action, "no such action");
    QCOMPARE(action->data().toString(), row.identifier ? QString::fromLatin1(row.identifier) : QString());
    QCOMPARE(action->text().isEmpty() ? QString() : action->text(), QString::fromLatin1(row.text));
    // Without a tooltip of its own an action shows one Qt makes from its text.
    if (*row.toolTip)
        QCOMPARE(action->toolTip(), QString::fromLatin1(row.toolTip));
    QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(row.keys));
    QCOMPARE(action->isEnabled(), !row.off);
    QCOMPARE(built.window.actions().contains(action), row.window);
    if (*row.group)
        QVERIFY(built.actions.groupActions(QString::fromLatin1(row.group)).contains(action));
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
    QCOMPARE(all.size(), int(std::size(rows)));
    QCOMPARE(QSet<QAction *>(all.begin(), all.end()).size(), all.size());
    QCOMPARE(built.byKey.size(), all.size());
    QCOMPARE(built.window.actions().size(), 28);
    // The first four go into the window as they are made.
    QCOMPARE(built.window.actions().mid(0, 4),
             (QList<QAction *> { built["FOCUS_SEARCH_LINE_ACTION_ZL"], built["FOCUS_COMICS_VIEW_ACTION_ZL"],
                                 built["SHOW_EDIT_SHORTCUTS_ACTION_ZL"], built["QUIT_ACTION_ZL"] }));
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
        QList<QAction *> expected;
        for (const Row &row : rows) {
            if (group == QLatin1String(row.group))
                expected << built[keyOf(row)];
        }
        QCOMPARE(built.actions.groupActions(group), expected);
        listed += int(expected.size());
    }
    QCOMPARE(listed, 67);
}

void TestLibraryWindowActions::storedShortcutReplacesDefault()
{
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("shortcuts/OPTIONS_ACTION_ZL"), QStringLiteral("Ctrl+Shift+O"));
        file.setValue(QStringLiteral("shortcuts/QUIT_ACTION_ZL"), QString());
        file.setValue(QStringLiteral("shortcuts/GET_INFO_ACTION_ZL"), QStringLiteral("G"));
    }
    BuiltActions built;
    QCOMPARE(built["OPTIONS_ACTION_ZL"]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    QVERIFY(built["QUIT_ACTION_ZL"]->shortcut().isEmpty());
    QCOMPARE(built["GET_INFO_ACTION_ZL"]->shortcut(), QKeySequence(Qt::Key_G));
    QCOMPARE(built["SERVER_CONFIG_ACTION_ZL"]->shortcut(), QKeySequence(Qt::Key_S));
    QSettings(settingsFile(), QSettings::IniFormat).remove(QStringLiteral("shortcuts"));
}

void TestLibraryWindowActions::recentIndicatorFollowsSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("checked");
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
    QTest::addRow("update running") << QStringList { "folders:on", "libraries:on", "comics:on", "all" } << QStringList();
    QTest::addRow("read-only library")
        << QStringList { "folders:on", "libraries:on", "comics:off", "readonly" }
        << keysOf(without(folderIds, { "OPEN_CONTAINING_FOLDER_ACTION_ZL" })
                  + without(libraryIds, { "UPDATE_LIBRARY_ACTION_ZL", "REPAIR_LIBRARY_ACTION_ZL",
                                          "RESCAN_LIBRARY_XML_INFO_ACTION_ZL" })
                  + QStringList { "TOGGLE_FULL_SCREEN_ACTION_ZL" });
    QTest::addRow("search shows comics, none selected")
        << QStringList { "folders:on", "libraries:on", "comics:on", "selection:off" }
        << keysOf(folderIds + libraryIds + QStringList { "TOGGLE_FULL_SCREEN_ACTION_ZL", "SELECT_ALL_COMICS_ACTION_ZL",
                                                         "SHOW_HIDE_MARKS_ACTION_ZL", "UPDATE_CURRENT_FOLDER_ACTION_ZL" });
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
    for (const Row &row : rows) {
        const QString key = keyOf(row);
        if (!selectionIds.contains(key) && !comicIds.contains(key) && !libraryIds.contains(key) && !folderIds.contains(key)
            && !row.off)
            untouched << key;
    }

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
    QCOMPARE(built.enabledKeys(), keysOf(untouched + switchedOn));
}

QTEST_MAIN(TestLibraryWindowActions)
#include "tst_librarywindowactions.moc"
