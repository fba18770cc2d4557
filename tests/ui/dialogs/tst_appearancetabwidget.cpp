/*
 * Drives the appearance page as a user would, by clicks and combo changes, and checks the outcome
 * in the widgets, the settings file, the theme store and the theme manager's current theme. For
 * each test, init() builds a fresh store and configuration and connects the manager to them; a
 * test sets the mode first and then builds the page, which reads its starting state from them.
 * Questions go to a script instead of real dialogs, so an answer has to be queued before the click
 * that asks for it. cleanup() disconnects the manager before the objects it uses are destroyed.
 */
#include "appearanceconfiguration.h"
#include "appearancetabwidget.h"
#include "colorschemesource.h"
#include "dialogtestsupport.h"
#include "themeeditordialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

// Lets a ThemeMode travel in a QVariant, which the typed columns of the data tables need.
Q_DECLARE_METATYPE(ThemeMode)

namespace {

// The ids in the order the combo shows them, so comparing two lists checks the order as well as
// the content.
QStringList comboIds(const QComboBox *combo)
{
    QStringList ids;
    for (int i = 0; i < combo->count(); ++i)
        ids.append(combo->itemData(i).toString());
    return ids;
}

// Gives -1 when the id is not listed and 0 for the first entry.
int indexOf(const QComboBox *combo, const QString &id)
{
    return combo->findData(id);
}

}

class TestAppearanceTabWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsFromTheSettings();
    void modes_data();
    void modes();
    void themes_data();
    void themes();
    void importSelectsAndApplies_data();
    void importSelectsAndApplies();
    void importFailures();
    void removeSettlesTheRow();
    void removeFromOneOfTwoRows();
    void editorPreviewsAndSaves();
    void editorNeedsTheCurrentJson();
    void failedSaveFromTheEditorIsReported();
    void withoutConfigurationOrStore();
    void mainLayoutTakesMoreGroups();

private:
    // Writes a theme file for import under the given name and returns its path; writing the same
    // name again replaces the file.
    QString writeTheme(const QString &name, const QString &variant);
    std::unique_ptr<AppearanceTabWidget> makeTab();
    QString setting(const QString &key) const;
    QString currentId() const { return ThemeManager::instance()->currentTheme().meta.id; }

    QTemporaryDir m_dir;
    // Counts the tests' set-ups, so that each one gets its own settings file and user theme folder
    // within m_dir.
    int m_round = 0;
    QString m_settingsPath;
    // The manager and the pages work with plain pointers to these two, so a page made by a test
    // must be gone before cleanup() resets them.
    std::unique_ptr<ThemeStore> m_store;
    std::unique_ptr<AppearanceConfiguration> m_configuration;
    // Pages keep functions that point at this member, so it is reset by assignment and keeps its
    // address.
    ScriptedAskers m_script;
    // Every theme JSON that a page from makeTab() passed to its apply function, oldest first.
    QList<QJsonObject> m_applied;
};

void TestAppearanceTabWidget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ColorSchemeSource::instance()->setAppliesPalette(false);
    // Pins what following the system means: without this, the rows that expect the light theme in
    // that mode would depend on the desktop the test runs on.
    ColorSchemeSource::instance()->setPlatformColorScheme(ColorScheme::Light);
}

void TestAppearanceTabWidget::init()
{
    // A new number means new paths, so neither stored choices nor imported themes reach the next
    // test.
    ++m_round;
    m_settingsPath = m_dir.filePath(QStringLiteral("settings%1.ini").arg(m_round));
    m_store = std::make_unique<ThemeStore>(QStringLiteral(":/themes"), m_dir.filePath(QStringLiteral("user%1").arg(m_round)),
                                           QStringLiteral("ZimbrelLibrary"));
    m_configuration = std::make_unique<AppearanceConfiguration>(m_settingsPath);
    ThemeManager::instance()->initialize(m_configuration.get(), m_store.get());
    // Answers left unused by the previous test must not be given to this one, and its messages
    // must not be counted here.
    m_script = ScriptedAskers();
    m_applied.clear();
}

void TestAppearanceTabWidget::cleanup()
{
    // The manager has to let go first; the two objects are destroyed right after.
    ThemeManager::instance()->initialize(nullptr, nullptr);
    m_configuration.reset();
    m_store.reset();
}

QString TestAppearanceTabWidget::writeTheme(const QString &name, const QString &variant)
{
    // Starts from a complete built-in theme, so the file holds all a theme needs. Only "light"
    // picks the light base; another variant gets the dark one.
    QJsonObject json = m_store->themeJson(variant == QLatin1String("light") ? QStringLiteral("builtin/light3")
                                                                             : QStringLiteral("builtin/dark2"));
    QJsonObject meta = json.value(QLatin1String("meta")).toObject();
    // The copy must not carry the built-in id. The import tests expect the imported theme to get
    // an id of its own that starts with "user/".
    meta.remove(QStringLiteral("id"));
    meta.insert(QStringLiteral("displayName"), name);
    meta.insert(QStringLiteral("variant"), variant);
    json.insert(QStringLiteral("meta"), meta);
    const QString path = m_dir.filePath(name + QStringLiteral(".json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(json).toJson());
    return path;
}

std::unique_ptr<AppearanceTabWidget> TestAppearanceTabWidget::makeTab()
{
    // The first function is asked for the current theme at the moment the page needs it, so it
    // follows changes made after the page was built. The second records the JSON before applying
    // it, which lets a test see that a preview took place.
    auto tab = std::make_unique<AppearanceTabWidget>(
        m_configuration.get(), m_store.get(), []() { return ThemeManager::instance()->currentTheme().sourceJson; },
        [this](const QJsonObject &json) {
            m_applied.append(json);
            ThemeManager::instance()->setCurrentTheme(themeFromJson(json));
        });
    // Installed before the page is handed out, so no click in a test can open a real dialog and
    // wait for a person.
    tab->setAskers(m_script.askers());
    return tab;
}

// Reads the stored value rather than the configuration's own copy. A key that was never written
// gives an empty string, which several tests use as proof that nothing was stored.
QString TestAppearanceTabWidget::setting(const QString &key) const
{
    return QSettings(m_settingsPath, QSettings::IniFormat).value(QStringLiteral("Appearance/") + key).toString();
}

void TestAppearanceTabWidget::startsFromTheSettings()
{
    // Both choices are made before the page is built, since this test is about the state it starts
    // in. The light and fixed ids are left alone, so their rows show the defaults.
    m_configuration->setThemeMode(ThemeMode::Dark);
    m_configuration->setDarkThemeId(QStringLiteral("builtin/dark3"));
    auto tab = makeTab();
    // The button ids match the numbers of ThemeMode: 2 is Dark here, and modes() checks the same
    // match for all four.
    QCOMPARE(tab->modeButtons->checkedId(), 2);
    QCOMPARE(tab->modeButtons->buttons().size(), 4);
    QCOMPARE(tab->lightRow.combo->currentData().toString(), QStringLiteral("builtin/light"));
    QCOMPARE(tab->darkRow.combo->currentData().toString(), QStringLiteral("builtin/dark3"));
    QCOMPARE(tab->customRow.combo->currentData().toString(), QStringLiteral("builtin/classic"));
    QCOMPARE(tab->darkRow.combo->currentText(), jsonValueAtPath(m_store->themeJson(QStringLiteral("builtin/dark3")), {"meta", "displayName"}).toString());

    QStringList light, dark, all;
    // The expected lists come from the store itself. Light themes go to one list and the rest to
    // the other, while the custom row offers them all in the store's order.
    for (const ThemeStore::ThemeInfo &info : m_store->availableThemes()) {
        all.append(info.id);
        (info.variant == ThemeVariant::Light ? light : dark).append(info.id);
    }
    QCOMPARE(comboIds(tab->lightRow.combo), light);
    QCOMPARE(comboIds(tab->darkRow.combo), dark);
    QCOMPARE(comboIds(tab->customRow.combo), all);
    // Each row has a built-in theme selected, and those cannot be removed.
    for (const auto *row : {&tab->lightRow, &tab->darkRow, &tab->customRow})
        QVERIFY(!row->removeButton->isEnabled());
    // Dark mode shows only the dark row; the other two exist and are filled but hidden.
    QVERIFY(tab->lightRow.widget->isHidden());
    QVERIFY(!tab->darkRow.widget->isHidden());
    QVERIFY(tab->customRow.widget->isHidden());
    // Building the page writes nothing.
    QCOMPARE(setting(QStringLiteral("LightThemeId")), QString());
}

void TestAppearanceTabWidget::modes_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("applied");
    QTest::addColumn<QList<bool>>("rowsShown");
    // Following the system keeps both the light and the dark row visible, since either choice can
    // come into use when the system changes. The applied theme is the light one because
    // initTestCase() set a light platform scheme.
    QTest::addRow("system") << 0 << "FollowSystem" << "builtin/light" << QList<bool>{true, true, false};
    QTest::addRow("light") << 1 << "Light" << "builtin/light" << QList<bool>{true, false, false};
    QTest::addRow("dark") << 2 << "Dark" << "builtin/dark" << QList<bool>{false, true, false};
    QTest::addRow("custom") << 3 << "ForcedTheme" << "builtin/classic" << QList<bool>{false, false, true};
}

void TestAppearanceTabWidget::modes()
{
    QFETCH(int, button);
    QFETCH(QString, stored);
    QFETCH(QString, applied);
    QFETCH(QList<bool>, rowsShown);
    // Start from another mode so every click is a change.
    m_configuration->setThemeMode(button == 2 ? ThemeMode::Light : ThemeMode::Dark);
    auto tab = makeTab();
    // A real click, so the button group's own exclusive choice and the page's handling of it are
    // both exercised.
    QTest::mouseClick(tab->modeButtons->button(button), Qt::LeftButton);
    QCOMPARE(tab->modeButtons->checkedId(), button);
    QCOMPARE(int(m_configuration->selection().mode), button);
    QCOMPARE(setting(QStringLiteral("ThemeMode")), stored);
    // Leaving a forced scheme settles once the scheme change has come back.
    QTRY_COMPARE(currentId(), applied);
    // In the order light, dark, custom, as in the rowsShown column. isHidden() is used because the
    // page itself is never shown, which would make isVisible() false for all of them.
    const QList<bool> shown{!tab->lightRow.widget->isHidden(), !tab->darkRow.widget->isHidden(),
                            !tab->customRow.widget->isHidden()};
    QCOMPARE(shown, rowsShown);
}

void TestAppearanceTabWidget::themes_data()
{
    QTest::addColumn<ThemeMode>("mode");
    // An index into the array of rows built in themes(): 0 light, 1 dark, 2 custom.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("key");
    QTest::addRow("light") << ThemeMode::Light << 0 << "builtin/light2" << "LightThemeId";
    QTest::addRow("dark") << ThemeMode::Dark << 1 << "builtin/dark4" << "DarkThemeId";
    QTest::addRow("custom") << ThemeMode::ForcedTheme << 2 << "builtin/dark1" << "FixedThemeId";
    // The light row takes effect here because the pinned system scheme is light.
    QTest::addRow("system picks its light theme") << ThemeMode::FollowSystem << 0 << "builtin/light5" << "LightThemeId";
}

void TestAppearanceTabWidget::themes()
{
    QFETCH(ThemeMode, mode);
    QFETCH(int, row);
    QFETCH(QString, id);
    QFETCH(QString, key);
    m_configuration->setThemeMode(mode);
    auto tab = makeTab();
    // The copies hold pointers to the page's own widgets, so working through them changes the real
    // rows.
    const AppearanceTabWidget::ThemeRow rows[] = {tab->lightRow, tab->darkRow, tab->customRow};
    QComboBox *combo = rows[row].combo;
    // Above 0 means that the theme is listed and is not the first entry.
    QVERIFY(indexOf(combo, id) > 0);
    // A change made by code does not send the combo's activated signal, so the page has to react
    // to the change of index itself.
    combo->setCurrentIndex(indexOf(combo, id));
    QCOMPARE(setting(key), id);
    QCOMPARE(currentId(), id);
    QVERIFY(!rows[row].removeButton->isEnabled());
}

void TestAppearanceTabWidget::importSelectsAndApplies_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("fixedToo");
    QTest::addRow("light theme in light mode") << ThemeMode::Light << "light" << true << false;
    // The dark row and its setting take the new theme, but the system is light, so the theme in
    // use stays as it was.
    QTest::addRow("dark theme while following a light system") << ThemeMode::FollowSystem << "dark" << false << false;
    QTest::addRow("light theme in dark mode stays unused") << ThemeMode::Dark << "light" << false << false;
    // The only case where one import changes two choices: the dark one by the file's variant, and
    // the fixed one because that is the theme in use.
    QTest::addRow("forced mode takes it as the fixed theme") << ThemeMode::ForcedTheme << "dark" << true << true;
}

void TestAppearanceTabWidget::importSelectsAndApplies()
{
    QFETCH(ThemeMode, mode);
    QFETCH(QString, variant);
    QFETCH(bool, applied);
    QFETCH(bool, fixedToo);
    m_configuration->setThemeMode(mode);
    // Taken after the mode is set and before the import, so it is the theme that must still be
    // current when the import is not applied.
    const QString before = currentId();
    auto tab = makeTab();
    m_script.openAnswers.append(writeTheme(QStringLiteral("Mine"), variant));
    QTest::mouseClick(tab->importButton, Qt::LeftButton);
    QVERIFY2(m_script.messages.isEmpty(), qPrintable(m_script.messages.join('\n')));

    // The variant in the file decides which row selects the theme, whatever mode is active.
    const AppearanceTabWidget::ThemeRow &row = variant == QLatin1String("light") ? tab->lightRow : tab->darkRow;
    const QString id = row.combo->currentData().toString();
    QVERIFY(id.startsWith(QLatin1String("user/")));
    QCOMPARE(row.combo->currentText(), QStringLiteral("Mine"));
    QVERIFY(row.removeButton->isEnabled());
    QCOMPARE(setting(variant == QLatin1String("light") ? QStringLiteral("LightThemeId") : QStringLiteral("DarkThemeId")), id);
    // With a light file in Dark mode this compares against the old dark theme; in Light mode it
    // compares against the new id.
    QCOMPARE(currentId(), applied ? id : before);
    // Compares two truth values, so it also fails when the fixed theme changed although it should
    // not have.
    QCOMPARE(m_configuration->selection().fixedThemeId == id, fixedToo);
    QCOMPARE(tab->customRow.combo->currentData().toString() == id, fixedToo);
    // The custom row lists the new theme in each case, even where it does not select it.
    QVERIFY(indexOf(tab->customRow.combo, id) >= 0);
}

void TestAppearanceTabWidget::importFailures()
{
    auto tab = makeTab();
    const QString broken = m_dir.filePath(QStringLiteral("broken.json"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    QString error;
    // The store is asked directly first, to learn the exact error text the page has to show. An
    // empty id is its sign of failure.
    QVERIFY(m_store->importThemeFile(broken, &error).isEmpty());

    const QStringList before = comboIds(tab->customRow.combo);
    // Cancelled, then a broken file.
    QTest::mouseClick(tab->importButton, Qt::LeftButton);
    // The click above found no answer queued and got an empty path, which counts as cancelled.
    // Only this second click has a file, so exactly one message is expected below.
    m_script.openAnswers.append(broken);
    QTest::mouseClick(tab->importButton, Qt::LeftButton);
    QCOMPARE(m_script.messages, QStringList{QStringLiteral("Import failed|Could not import theme from:\n%1\n\n%2").arg(broken, error)});
    QCOMPARE(m_script.messageKinds, QList<DialogAskers::MessageKind>{DialogAskers::MessageKind::Warning});
    QCOMPARE(comboIds(tab->customRow.combo), before);
    // Neither failure may store a choice; the file would exist if a single key had been written.
    QVERIFY(!QFile::exists(m_settingsPath));
}

void TestAppearanceTabWidget::removeSettlesTheRow()
{
    m_configuration->setThemeMode(ThemeMode::Light);
    auto tab = makeTab();
    m_script.openAnswers.append(writeTheme(QStringLiteral("Gone"), QStringLiteral("light")));
    QTest::mouseClick(tab->importButton, Qt::LeftButton);
    const QString id = tab->lightRow.combo->currentData().toString();
    QCOMPARE(currentId(), id);
    // The user folder started empty, so the import is the one theme on top of the twelve others.
    QCOMPARE(m_store->availableThemes().size(), 13);

    QTest::mouseClick(tab->lightRow.removeButton, Qt::LeftButton);
    QVERIFY(!m_store->contains(id));
    QCOMPARE(indexOf(tab->lightRow.combo, id), -1);
    // With its selected theme gone, the row moves to its first entry. That choice must also be
    // stored and applied, as the next checks show, or the settings would go on naming a theme that
    // no longer exists.
    QCOMPARE(tab->lightRow.combo->currentIndex(), 0);
    const QString first = tab->lightRow.combo->itemData(0).toString();
    QCOMPARE(setting(QStringLiteral("LightThemeId")), first);
    QCOMPARE(currentId(), first);
    QVERIFY(!tab->lightRow.removeButton->isEnabled());
}

void TestAppearanceTabWidget::removeFromOneOfTwoRows()
{
    // In this mode an import is selected by the custom row as well as by the row of its variant,
    // which gives two rows showing the same user theme.
    m_configuration->setThemeMode(ThemeMode::ForcedTheme);
    auto tab = makeTab();
    m_script.openAnswers.append(writeTheme(QStringLiteral("Twice"), QStringLiteral("dark")));
    QTest::mouseClick(tab->importButton, Qt::LeftButton);
    const QString id = tab->darkRow.combo->currentData().toString();
    QCOMPARE(m_configuration->selection().fixedThemeId, id);
    QCOMPARE(m_configuration->selection().darkThemeId, id);

    // Removed through the dark row, so that row's choice moves on in the configuration, while the
    // custom row only loses the entry from its list.
    QTest::mouseClick(tab->darkRow.removeButton, Qt::LeftButton);
    QCOMPARE(tab->customRow.combo->currentIndex(), 0);
    QCOMPARE(m_configuration->selection().darkThemeId, tab->darkRow.combo->itemData(0).toString());
    // The fixed choice keeps the removed id until the user picks another; the manager falls back.
    QCOMPARE(setting(QStringLiteral("FixedThemeId")), id);
    // The custom row now shows a theme that cannot be removed, although the stored fixed id is
    // still the old one.
    QVERIFY(!tab->customRow.removeButton->isEnabled());
}

void TestAppearanceTabWidget::editorPreviewsAndSaves()
{
    m_configuration->setThemeMode(ThemeMode::Light);
    auto tab = makeTab();
    QCOMPARE(currentId(), QStringLiteral("builtin/light"));
    QTest::mouseClick(tab->editorButton, Qt::LeftButton);
    // A QPointer turns null when the dialog is deleted, which is how the end of this test sees
    // that closing also destroys it.
    QPointer<ThemeEditorDialog> editor = tab->editor();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->idLabel->text(), QStringLiteral("builtin/light"));
    // A second click while the editor is open must bring back the same dialog, not create another.
    QTest::mouseClick(tab->editorButton, Qt::LeftButton);
    QCOMPARE(tab->editor(), editor.data());
    QCOMPARE(tab->findChildren<ThemeEditorDialog *>().size(), 1);

    // A live preview: the edited colour reaches the applied theme.
    const QStringList at{QStringLiteral("whatsNewDialog"), QStringLiteral("backgroundColor")};
    m_script.colorAnswer = QColor(0x12, 0x34, 0x56);
    // The editor is given the askers directly, for the colour question that follows. The answer is
    // already set, so the question returns at once.
    editor->setAskers(m_script.askers());
    // Sends the tree's signal for the value column directly, which needs no scrolling to the row
    // and no mouse position.
    emit editor->tree->itemDoubleClicked(editor->itemForPath(at), 1);
    QVERIFY(!m_applied.isEmpty());
    QCOMPARE(ThemeManager::instance()->currentTheme().whatsNewDialog.backgroundColor, QColor(0x12, 0x34, 0x56));
    // A preview changes the theme in use but stores no choice; the setting is written only after
    // the save below.
    QCOMPARE(setting(QStringLiteral("LightThemeId")), QString());

    // The edited theme is a built-in one, so saving creates a user theme. The page then selects
    // it, and the editor goes on with the new id.
    QTest::mouseClick(editor->saveButton, Qt::LeftButton);
    const QString id = tab->lightRow.combo->currentData().toString();
    QVERIFY(id.startsWith(QLatin1String("user/")));
    QCOMPARE(editor->idLabel->text(), id);
    QCOMPARE(setting(QStringLiteral("LightThemeId")), id);
    // The answer 0x12, 0x34, 0x56 appears in the stored file as "#123456", so the edit itself was
    // saved and not just the copy.
    QCOMPARE(jsonValueAtPath(m_store->themeJson(id), {"whatsNewDialog", "backgroundColor"}).toString(), QStringLiteral("#123456"));
    QCOMPARE(currentId(), id);
    // A second save replaces the same user theme.
    QTest::mouseClick(editor->saveButton, Qt::LeftButton);
    QCOMPARE(tab->lightRow.combo->currentData().toString(), id);
    // Still 13, as after a single save: a second user theme would make it 14.
    QCOMPARE(m_store->availableThemes().size(), 13);

    editor->close();
    // The deletion happens through the event loop after close() returns, so the test has to let
    // events run.
    QVERIFY(QTest::qWaitFor([&editor]() { return editor.isNull(); }));
    QVERIFY(tab->editor() == nullptr);
    QTest::mouseClick(tab->editorButton, Qt::LeftButton);
    QVERIFY(tab->editor() != nullptr);
    // The new editor starts from the theme now in use, which is the saved one.
    QCOMPARE(tab->editor()->idLabel->text(), id);
}

void TestAppearanceTabWidget::editorNeedsTheCurrentJson()
{
    // The manager's default theme has no source; an unset function counts as none.
    const AppearanceTabWidget::CurrentThemeJson sources[] = {[]() { return QJsonObject(); }, {}};
    for (const auto &source : sources) {
        ScriptedAskers script;
        // The script is declared before the page and so outlives it, as the page's functions point
        // at it.
        AppearanceTabWidget tab(m_configuration.get(), m_store.get(), source, {});
        tab.setAskers(script.askers());
        QTest::mouseClick(tab.editorButton, Qt::LeftButton);
        QCOMPARE(script.messages, QStringList{QStringLiteral("Theme editor error|The current theme JSON could not be loaded.")});
        QCOMPARE(script.messageKinds, QList<DialogAskers::MessageKind>{DialogAskers::MessageKind::Critical});
        // The message takes the place of the dialog: no empty editor is left behind.
        QVERIFY(tab.editor() == nullptr);
    }
    // Without an apply function the editor still opens and edits, previewing nothing.
    ScriptedAskers script;
    AppearanceTabWidget tab(m_configuration.get(), m_store.get(),
                            []() { return ThemeManager::instance()->currentTheme().sourceJson; }, {});
    tab.setAskers(script.askers());
    QTest::mouseClick(tab.editorButton, Qt::LeftButton);
    QVERIFY(tab.editor() != nullptr);
    const QString before = currentId();
    // Switches between the two entries: 0 becomes 1, and 1 becomes 0. It is a real edit that would
    // reach the current theme if there were a function to apply it.
    tab.editor()->variantBox->setCurrentIndex(1 - tab.editor()->variantBox->currentIndex());
    QCOMPARE(currentId(), before);
}

void TestAppearanceTabWidget::failedSaveFromTheEditorIsReported()
{
    // A file where the user theme folder should be: nothing can be saved there.
    const QString blocked = m_dir.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    ThemeStore store(QStringLiteral(":/themes"), blocked, QStringLiteral("ZimbrelLibrary"));
    m_configuration->setThemeMode(ThemeMode::Light);
    // The page saves into this local store, while the manager keeps using the one from init(). The
    // store is declared first, so it outlives the page.
    AppearanceTabWidget tab(m_configuration.get(), &store, []() { return ThemeManager::instance()->currentTheme().sourceJson; },
                            {});
    tab.setAskers(m_script.askers());
    QTest::mouseClick(tab.editorButton, Qt::LeftButton);
    QVERIFY(tab.editor() != nullptr);
    QTest::mouseClick(tab.editor()->saveButton, Qt::LeftButton);
    QCOMPARE(m_script.messages.size(), 1);
    QVERIFY2(m_script.messages.first().startsWith(QLatin1String("Save failed|")), qPrintable(m_script.messages.first()));
    // Some text must follow the title, so the user is told a reason; its wording is left open
    // because it can depend on the system.
    QVERIFY(m_script.messages.first().size() > QStringLiteral("Save failed|").size());
    // Nothing is selected or written, and the editor keeps the theme's own id.
    QCOMPARE(tab.editor()->idLabel->text(), QStringLiteral("builtin/light"));
    // The row still shows the theme it had before the save was tried.
    QCOMPARE(tab.lightRow.combo->currentData().toString(), QStringLiteral("builtin/light"));
    QCOMPARE(setting(QStringLiteral("LightThemeId")), QString());
    tab.editor()->close();
}

void TestAppearanceTabWidget::withoutConfigurationOrStore()
{
    struct Case {
        AppearanceConfiguration *configuration;
        ThemeStore *store;
    };
    // One case lacks the configuration, one the store and one both. The page must be built and
    // take clicks in each of them.
    for (const Case &c : {Case{nullptr, m_store.get()}, Case{m_configuration.get(), nullptr}, Case{nullptr, nullptr}}) {
        ScriptedAskers script;
        // The file comes from the fixture's store, even when the page gets none, so a usable
        // answer is waiting if the import click asks for one.
        script.openAnswers.append(writeTheme(QStringLiteral("Unused"), QStringLiteral("dark")));
        AppearanceTabWidget tab(c.configuration, c.store, []() { return QJsonObject(); }, {});
        tab.setAskers(script.askers());
        // checkedId() is -1 when no button is checked. A button is checked exactly when there is a
        // configuration to read the mode from.
        QCOMPARE(tab.modeButtons->checkedId() >= 0, c.configuration != nullptr);
        for (const auto *row : {&tab.lightRow, &tab.darkRow, &tab.customRow}) {
            // Filling the combos takes both objects: the list comes from the store and the choice
            // from the configuration. With either one absent they stay empty, and no row is
            // hidden.
            QCOMPARE(row->combo->count(), 0);
            QVERIFY(!row->widget->isHidden());
        }
        QTest::mouseClick(tab.modeButtons->button(2), Qt::LeftButton);
        QTest::mouseClick(tab.importButton, Qt::LeftButton);
        QVERIFY(script.messages.isEmpty());
    }
    // Only the second case was given the configuration, so the mode was stored there even though
    // it had no store.
    QCOMPARE(m_configuration->selection().mode, ThemeMode::Dark);
}

void TestAppearanceTabWidget::mainLayoutTakesMoreGroups()
{
    auto tab = makeTab();
    const int count = tab->mainLayout->count();
    QCOMPARE(count, 4);
    // The last of the four items is the stretch that keeps the groups at the top.
    QVERIFY(tab->mainLayout->itemAt(count - 1)->spacerItem() != nullptr);
    auto *extra = new QLabel(QStringLiteral("extra"));
    // Inserting at index 3 puts the label where the stretch was and moves the stretch to index 4.
    // The layout also gives the label to the page, which then deletes it.
    tab->mainLayout->insertWidget(count - 1, extra);
    QCOMPARE(tab->mainLayout->itemAt(count - 1)->widget(), extra);
}

// Supplies a main() with a QApplication, without which no widget could be created.
QTEST_MAIN(TestAppearanceTabWidget)
#include "tst_appearancetabwidget.moc"
