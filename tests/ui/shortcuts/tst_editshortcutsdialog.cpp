/*
 * Tests a shortcut editor from single key presses in its line edit up to the whole dialog, where
 * an edit passes through the table model to the QAction and on to the settings file. Most dialog
 * tests create an Editor, which registers three of its four actions with the shared ShortcutStore
 * and replaces the warning box with a recorder. Saved shortcuts are wiped before each test, so
 * actions begin with their defaults. Results are read from the cell, the action and the file,
 * since each could be right while another is wrong.
 */
#include "actionsgroupsmodel.h"
#include "actionsshortcutsmodel.h"
#include "editshortcutsdialog.h"
#include "keysequencelineedit.h"
#include "shortcutstore.h"
#include "theme.h"
#include "thememanager.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QBrush>
#include <QHeaderView>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

namespace {

// "None" in another language, as a translated interface shows it.
class GermanNone : public QTranslator
{
public:
    // Answers for one text in one context. The null string returned for the rest makes Qt fall
    // back to the source text, so the other labels stay in English.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (QLatin1String(context) == QLatin1String("ActionsShortcutsModel")
            && QLatin1String(sourceText) == QLatin1String("None"))
            return QStringLiteral("Keine");
        return {};
    }
    // A QTranslator with no file loaded calls itself empty; this one has a text to offer, so it
    // must say otherwise.
    bool isEmpty() const override { return false; }
};

// Reads the file through its own QSettings object, not through the store's lookup. The marker
// keeps two cases apart: a missing key means the default applies, while a key holding an empty
// string means the shortcut was removed on purpose.
QString stored(const QString &name)
{
    QSettings settings(ShortcutStore::instance().settingsPath(), QSettings::IniFormat);
    settings.beginGroup("shortcuts");
    return settings.contains(name) ? settings.value(name).toString() : QStringLiteral("<unset>");
}

// Two groups of real actions registered with the store, in a shown dialog.
struct Editor {
    // Parent of the actions created by make(). Being declared before the dialog, it is destroyed
    // after it, so the actions outlive the dialog that shows them.
    QWidget window;
    EditShortcutsDialog dialog;
    QAbstractItemModelTester groupsTester{dialog.groupsModel, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester actionsTester{dialog.shortcutsModel,
                                           QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAction *quit;
    QAction *open;
    QAction *markRead;
    // Shown in a group but never given to the store, so its Ctrl+J must not count as taken.
    QAction *unregistered;
    QStringList warnings;

    Editor()
    {
        quit = make("QUIT_ACTION_ZL", "Quit");
        open = make("OPEN_COMIC_ACTION_ZL", "Open comic");
        markRead = make("SET_AS_READ_ACTION_ZL", "Mark as read");
        unregistered = make("SECRET_ACTION_ZL", "Not in the store");
        unregistered->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
        dialog.addShortcutGroup("General", QIcon(), {quit});
        dialog.addShortcutGroup("Comics", QIcon(), {open, markRead, unregistered});
        // The set that conflicts and restored defaults are measured against; the fourth action is
        // left out on purpose.
        ShortcutStore::instance().setAllActions({quit, open, markRead});
        // Records the warning where a message box would block the test. Title and text are
        // appended separately, so one warning makes two entries.
        dialog.setWarningAsker([this](QWidget *, const QString &title, const QString &text) {
            warnings << title << text;
        });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    // The store is a singleton and outlives this object. This body runs before the members are
    // destroyed, so the store lets go of the actions before window deletes them.
    ~Editor() { ShortcutStore::instance().setAllActions({}); }

    // The name goes into data(), the same key the settings file uses, and the tip becomes the text
    // of the table's middle column. With the saved shortcuts wiped by init(), the sequence taken
    // from the store is the default, such as Ctrl+Q for the quit action.
    QAction *make(const QString &name, const QString &tip)
    {
        auto *action = new QAction(tip, &window);
        action->setData(name);
        action->setToolTip(tip);
        action->setShortcut(ShortcutStore::instance().keySequence(name));
        return action;
    }

    void chooseGroup(int row)
    {
        const QRect item = dialog.groupsView->visualRect(dialog.groupsModel->index(row, 0));
        // A real click makes the row current, which is what fills the table; selecting the row
        // alone would not.
        QTest::mouseClick(dialog.groupsView->viewport(), Qt::LeftButton, {}, item.center());
        QCOMPARE(dialog.groupsView->currentIndex().row(), row);
    }

    // Opens the key cell of row for editing and returns its editor.
    KeySequenceLineEdit *editRow(int row)
    {
        const QModelIndex cell = dialog.shortcutsModel->index(row, 2);
        dialog.shortcutsView->edit(cell);
        // indexWidget() gives null when the cell has no open editor, and the cast then stays null
        // too.
        auto *field = qobject_cast<KeySequenceLineEdit *>(dialog.shortcutsView->indexWidget(cell));
        // Keys sent before the editor has focus would test the wrong state, so up to two seconds
        // are allowed for it. Both failures come back as null, which callers check before typing.
        if (field && !QTest::qWaitFor([field] { return field->hasFocus(); }, 2000))
            return nullptr;
        return field;
    }

    QString shown(int row) const { return dialog.shortcutsModel->index(row, 2).data().toString(); }
};

}

class TestEditShortcutsDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keyCapture_data();
    void keyCapture();
    void modifiersAloneChangeNothing();
    void firstGroupIsSelectedAndTableFollowsTheCurrentGroup();
    void cellsShowTheActions();
    void editedSequenceIsAppliedAndStored();
    void conflictIsRefusedWithAWarning();
    void ownSequenceAndUnregisteredActionsNeverConflict();
    void clearedShortcutShowsNone();
    void translatedNoneMeansNoShortcut();
    void restoreDefaults();
    void themeChangeReiconsGroupsWithProviders();
    void buildsTheDialog();
};

void TestEditShortcutsDialog::init()
{
    // Qt Test calls this before every test function. Removing the whole group keeps a sequence
    // saved by one test from becoming the starting point of the next.
    QSettings settings(ShortcutStore::instance().settingsPath(), QSettings::IniFormat);
    settings.remove("shortcuts");
}

void TestEditShortcutsDialog::keyCapture_data()
{
    // Column order matters: every row below streams key, modifiers, text and expected sequence in
    // exactly this order.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("expected");
    // Shift is kept for a letter, since the key is A with or without it.
    QTest::addRow("letter with shift") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A"
                                       << QKeySequence(Qt::SHIFT | Qt::Key_A);
    // Typing the symbol already took Shift, so Shift is dropped; keeping it would give Shift++,
    // which needs Shift twice over.
    QTest::addRow("plus typed with shift") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << "+"
                                           << QKeySequence(Qt::Key_Plus);
    QTest::addRow("exclamation typed with shift") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << "!"
                                                  << QKeySequence(Qt::Key_Exclam);
    // The text is still the digit here, so Shift was not used up in producing a symbol and stays
    // in the sequence. Space and the function keys behave alike.
    QTest::addRow("digit with shift") << int(Qt::Key_5) << int(Qt::ShiftModifier) << "5"
                                      << QKeySequence(Qt::SHIFT | Qt::Key_5);
    QTest::addRow("space with shift") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << " "
                                      << QKeySequence(Qt::SHIFT | Qt::Key_Space);
    QTest::addRow("function key with shift") << int(Qt::Key_F5) << int(Qt::ShiftModifier) << ""
                                             << QKeySequence(Qt::SHIFT | Qt::Key_F5);
    // With Control held, the text is a control character, so the sequence has to come from the key
    // code and not from the text.
    QTest::addRow("control") << int(Qt::Key_Q) << int(Qt::ControlModifier) << "\x11"
                             << QKeySequence(Qt::CTRL | Qt::Key_Q);
    // Dropping Shift for a symbol leaves the other modifiers alone: Ctrl+Alt+Shift and plus become
    // Ctrl+Alt++.
    QTest::addRow("control alt shift symbol") << int(Qt::Key_Plus)
                                              << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)
                                              << "+" << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Plus);
    QTest::addRow("meta") << int(Qt::Key_M) << int(Qt::MetaModifier) << "m" << QKeySequence(Qt::META | Qt::Key_M);
    // The keypad flag is not part of the result, so a 7 from the keypad equals a 7 from the main
    // row.
    QTest::addRow("keypad digit") << int(Qt::Key_7) << int(Qt::KeypadModifier) << "7" << QKeySequence(Qt::Key_7);
    // Return, Tab and Escape would normally finish the edit, move the focus or cancel. Here they
    // are shortcuts like any other, so the field must take them itself.
    QTest::addRow("return") << int(Qt::Key_Return) << 0 << "\r" << QKeySequence(Qt::Key_Return);
    QTest::addRow("tab") << int(Qt::Key_Tab) << 0 << "\t" << QKeySequence(Qt::Key_Tab);
    QTest::addRow("escape") << int(Qt::Key_Escape) << 0 << "\x1b" << QKeySequence(Qt::Key_Escape);
}

void TestEditShortcutsDialog::keyCapture()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QKeySequence, expected);
    QWidget window;
    auto *field = new KeySequenceLineEdit(&window);
    // Old text that has to be replaced, so a key that was ignored cannot pass unnoticed.
    field->setText("Old");
    window.show();
    // Active and not merely exposed, because a widget has focus only inside the active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QSignalSpy finished(field, &QLineEdit::editingFinished);
    // Built by hand so that key, modifiers and text are exactly those of the row, whatever a
    // keyboard layout would produce.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QCoreApplication::sendEvent(field, &press);
    QVERIFY(press.isAccepted());
    QCOMPARE(field->text(), expected.toString(QKeySequence::NativeText));
    // Finishing here would make the table close its editor after the first key, before the user
    // could correct it.
    QCOMPARE(finished.count(), 0);
    QVERIFY(field->hasFocus());
}

void TestEditShortcutsDialog::modifiersAloneChangeNothing()
{
    KeySequenceLineEdit field;
    field.setText("Ctrl+K");
    // A modifier is pressed on the way to a combination, so alone it must not overwrite the
    // sequence already in the field.
    for (int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta}) {
        QTest::keyClick(&field, Qt::Key(key));
        QCOMPARE(field.text(), QStringLiteral("Ctrl+K"));
    }
    QCOMPARE(field.alignment() & Qt::AlignRight, Qt::AlignRight);
    QCOMPARE(field.clearButton->iconSize(), QSize(15, 15));
    QVERIFY(!field.clearButton->icon().isNull());
    QVERIFY(!field.acceptButton->icon().isNull());
    field.resize(200, 30);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    // Centres a 19 high button in the 30 high field; integer division gives 11 / 2 = 5.
    QCOMPARE(field.clearButton->y(), (30 - 19) / 2);
    QCOMPARE(field.acceptButton->x(), field.clearButton->x() + field.clearButton->sizeHint().width());
}

void TestEditShortcutsDialog::firstGroupIsSelectedAndTableFollowsTheCurrentGroup()
{
    {
        EditShortcutsDialog dialog;
        QAction action;
        dialog.addShortcutGroup("General", QIcon(), {&action});
        dialog.addShortcutGroup("Comics", QIcon(), {&action});
        QVERIFY(dialog.groupsView->selectionModel()->isSelected(dialog.groupsModel->index(0, 0)));
        QVERIFY(!dialog.groupsView->selectionModel()->isSelected(dialog.groupsModel->index(1, 0)));
        // The first group is highlighted but not current. The table follows the current group, so
        // it stays empty until a group is chosen.
        QVERIFY(!dialog.groupsView->currentIndex().isValid());
        QCOMPARE(dialog.shortcutsModel->rowCount(), 0);
    }
    Editor editor;
    editor.chooseGroup(1);
    // The unregistered action is listed too: what a group shows does not depend on the store.
    QCOMPARE(editor.dialog.shortcutsModel->actions(),
             (QList<QAction *>{editor.open, editor.markRead, editor.unregistered}));
    editor.chooseGroup(0);
    QCOMPARE(editor.dialog.shortcutsModel->actions(), QList<QAction *>{editor.quit});
    QCOMPARE(editor.dialog.groupsModel->data(editor.dialog.groupsModel->index(1, 0)).toString(),
             QStringLiteral("Comics"));
}

void TestEditShortcutsDialog::cellsShowTheActions()
{
    Editor editor;
    editor.chooseGroup(1);
    ActionsShortcutsModel *model = editor.dialog.shortcutsModel;
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("Open comic"));
    QCOMPARE(editor.shown(0), QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText));
    QCOMPARE(editor.shown(1), QStringLiteral("None"));
    // Grey marks the placeholder. A cell with a real sequence returns no brush, as the next check
    // shows, so the view falls back to its normal text colour.
    QCOMPARE(model->index(1, 2).data(Qt::ForegroundRole).value<QBrush>().color(), QColor("#AAAAAA"));
    QVERIFY(!model->index(0, 2).data(Qt::ForegroundRole).isValid());
    QCOMPARE(model->index(0, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(model->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(model->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QVERIFY(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
    // The model refuses the write by itself and does not rely on the view to respect the flags.
    QVERIFY(!model->setData(model->index(0, 1), "Ctrl+B"));
}

void TestEditShortcutsDialog::editedSequenceIsAppliedAndStored()
{
    Editor editor;
    editor.chooseGroup(1);
    KeySequenceLineEdit *field = editor.editRow(1);
    QVERIFY(field);
    QCOMPARE(field->text(), QStringLiteral("None"));
    // Return is captured like any key: it does not end the edit.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    // An editor widget still in the cell shows that neither key closed it. The second key replaced
    // the first, so the field holds Ctrl+R alone.
    QVERIFY(editor.dialog.shortcutsView->indexWidget(editor.dialog.shortcutsModel->index(1, 2)));
    QCOMPARE(field->text(), QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText));
    QTest::mouseClick(field->acceptButton, Qt::LeftButton);
    QCOMPARE(editor.markRead->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    // The file holds the portable form, while cells and fields use the platform's native text,
    // hence the two ways of writing the expected value.
    QCOMPARE(stored("SET_AS_READ_ACTION_ZL"), QStringLiteral("Ctrl+R"));
    QCOMPARE(editor.shown(1), QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText));
    // The action and the file are updated during the click, but the editor widget goes away later
    // through the event loop, so this has to be polled.
    QTRY_VERIFY(!editor.dialog.shortcutsView->indexWidget(editor.dialog.shortcutsModel->index(1, 2)));
    QCOMPARE(ShortcutStore::instance().keySequence("SET_AS_READ_ACTION_ZL"), QKeySequence(Qt::CTRL | Qt::Key_R));
    QVERIFY(editor.warnings.isEmpty());
}

void TestEditShortcutsDialog::conflictIsRefusedWithAWarning()
{
    Editor editor;
    editor.chooseGroup(1);
    KeySequenceLineEdit *field = editor.editRow(0);
    QVERIFY(field);
    // Ctrl+Q belongs to the quit action in the other group, so the conflict has to be found across
    // groups and not just among the rows shown.
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    QTest::mouseClick(field->acceptButton, Qt::LeftButton);
    // The warning waits until the editor has closed.
    QVERIFY(editor.warnings.isEmpty());
    const QString text = QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText);
    QTRY_COMPARE(editor.warnings,
                 (QStringList{"Shortcut in use", "The shortcut \"" + text + "\" is already assigned to other function"}));
    // Both actions keep what they had, and the missing key below shows that the refused sequence
    // was not written either.
    QCOMPARE(editor.open->shortcut(), QKeySequence(Qt::Key_Return));
    QCOMPARE(editor.quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(stored("OPEN_COMIC_ACTION_ZL"), QStringLiteral("<unset>"));
}

void TestEditShortcutsDialog::ownSequenceAndUnregisteredActionsNeverConflict()
{
    Editor editor;
    editor.chooseGroup(0);
    ActionsShortcutsModel *model = editor.dialog.shortcutsModel;
    const QString quitText = QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText);
    // Giving an action the sequence it already has must not clash with itself. It is accepted and
    // even saved, although it equals the default.
    QVERIFY(model->setData(model->index(0, 2), quitText));
    QCOMPARE(stored("QUIT_ACTION_ZL"), QStringLiteral("Ctrl+Q"));

    // Ctrl+J belongs to an action the window did not register: free to take.
    const QString free = QKeySequence(Qt::CTRL | Qt::Key_J).toString(QKeySequence::NativeText);
    QVERIFY(model->setData(model->index(0, 2), free));
    QCOMPARE(editor.quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_J));
    // Warnings arrive through the event loop, so it has to run once before their absence means
    // anything.
    QCoreApplication::processEvents();
    QVERIFY(editor.warnings.isEmpty());
}

void TestEditShortcutsDialog::clearedShortcutShowsNone()
{
    Editor editor;
    editor.chooseGroup(0);
    KeySequenceLineEdit *field = editor.editRow(0);
    QVERIFY(field);
    QTest::mouseClick(field->clearButton, Qt::LeftButton);
    QVERIFY(field->text().isEmpty());
    QTest::mouseClick(field->acceptButton, Qt::LeftButton);
    QVERIFY(editor.quit->shortcut().isEmpty());
    QCOMPARE(editor.shown(0), QStringLiteral("None"));
    QCOMPARE(editor.dialog.shortcutsModel->index(0, 2).data(Qt::ForegroundRole).value<QBrush>().color(),
             QColor(0xAA, 0xAA, 0xAA));
    // The key exists with an empty value. Had it merely been removed, the store would return the
    // default Ctrl+Q, and the check below would fail.
    QCOMPARE(stored("QUIT_ACTION_ZL"), QString());
    QVERIFY(ShortcutStore::instance().keySequence("QUIT_ACTION_ZL").isEmpty());
}

void TestEditShortcutsDialog::translatedNoneMeansNoShortcut()
{
    GermanNone german;
    // Installed before the dialog is built, so that its texts are looked up through it from the
    // start.
    QCoreApplication::installTranslator(&german);
    Editor editor;
    editor.chooseGroup(1);
    KeySequenceLineEdit *field = editor.editRow(1);
    QVERIFY(field);
    QCOMPARE(field->text(), QStringLiteral("Keine"));
    // The field is accepted untouched, so the translated placeholder comes back to the model as if
    // typed. It has to be recognised as no shortcut and not be parsed as a key name.
    QTest::mouseClick(field->acceptButton, Qt::LeftButton);
    QVERIFY(editor.markRead->shortcut().isEmpty());
    QCOMPARE(stored("SET_AS_READ_ACTION_ZL"), QString());
    QCOMPARE(editor.shown(1), QStringLiteral("Keine"));
    // Translators apply to the whole application, and later tests expect the English word again.
    QCoreApplication::removeTranslator(&german);
}

void TestEditShortcutsDialog::restoreDefaults()
{
    Editor editor;
    editor.chooseGroup(1);
    ActionsShortcutsModel *model = editor.dialog.shortcutsModel;
    QVERIFY(model->setData(model->index(0, 2), QKeySequence(Qt::Key_F9).toString(QKeySequence::NativeText)));
    QVERIFY(model->setData(model->index(1, 2), QKeySequence(Qt::Key_F8).toString(QKeySequence::NativeText)));
    // The quit action is not in the group on show, so it is changed directly. Restoring has to
    // reach it as well, not just the visible rows.
    editor.quit->setShortcut(QKeySequence());
    ShortcutStore::instance().saveShortcut(editor.quit);
    // Created after the edits above, so it sees only the signals of the restore.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    QTest::mouseClick(editor.dialog.restoreDefaultsButton, Qt::LeftButton);
    QCOMPARE(editor.open->shortcut(), QKeySequence(Qt::Key_Return));
    QVERIFY(editor.markRead->shortcut().isEmpty());
    QCOMPARE(editor.quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Defaults are restored by removing the saved keys and not by saving default values, so all
    // three read as unset.
    for (const QString name : {"OPEN_COMIC_ACTION_ZL", "SET_AS_READ_ACTION_ZL", "QUIT_ACTION_ZL"})
        QCOMPARE(stored(name), QStringLiteral("<unset>"));
    // How many signals announce the reset is left open: one for the whole table is as good as one
    // for each row.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(editor.shown(1), QStringLiteral("None"));
}

void TestEditShortcutsDialog::themeChangeReiconsGroupsWithProviders()
{
    Editor editor;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // This group gets an icon but no provider, so the theme change must leave its red alone.
    editor.dialog.groupsModel->setGroupIcon(1, QIcon(red));
    int calls = 0;
    // Providers are matched by group name. This one picks blue for the probe theme and green for
    // others, so the final colour tells which theme it was given.
    editor.dialog.setGroupIconProviders({{"General", [&calls](const Theme &theme) {
                                              ++calls;
                                              QPixmap pixmap(16, 16);
                                              pixmap.fill(theme.meta.id == "probe" ? Qt::blue : Qt::green);
                                              return QIcon(pixmap);
                                          }}});
    QSignalSpy changed(editor.dialog.groupsModel, &QAbstractItemModel::dataChanged);
    // A copy of the current theme with just the id changed, so nothing else can account for a new
    // icon.
    Theme probe = ThemeManager::instance()->currentTheme();
    probe.meta.id = "probe";
    ThemeManager::instance()->setCurrentTheme(probe);
    // Counted since registration, so setting the provider did not call it; the theme change did,
    // once.
    QCOMPARE(calls, 1);
    QCOMPARE(changed.count(), 1);
    // Only row 0 is reported, and only for its decoration, so the view need not refresh the group
    // without a provider.
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{Qt::DecorationRole});
    const auto iconColour = [&](int row) {
        const QIcon icon = editor.dialog.groupsModel->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        // The pixmaps are filled with one colour, so the middle pixel of the 16 by 16 icon stands
        // for the whole.
        return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
    };
    QCOMPARE(iconColour(0), QColor(Qt::blue));
    QCOMPARE(iconColour(1), QColor(Qt::red));
}

void TestEditShortcutsDialog::buildsTheDialog()
{
    // Built without groups, actions or a call to show(), so the values below come from the
    // constructor alone.
    EditShortcutsDialog dialog;
    QCOMPARE(dialog.size(), QSize(804, 500));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Shortcuts settings"));
    QVERIFY(dialog.isModal());
    QVERIFY(dialog.shortcutsView->horizontalHeader()->isHidden());
    QVERIFY(dialog.shortcutsView->verticalHeader()->isHidden());
    // The first column is a narrow 30 and the second a wide 360 for the action's text; the third,
    // holding the keys, is not pinned here.
    QCOMPARE(dialog.shortcutsView->columnWidth(0), 30);
    QCOMPARE(dialog.shortcutsView->columnWidth(1), 360);
    QVERIFY(!dialog.shortcutsView->showGrid());
    QCOMPARE(dialog.restoreDefaultsButton->text(), QStringLiteral("Restore defaults"));
}

QTEST_MAIN(TestEditShortcutsDialog)
#include "tst_editshortcutsdialog.moc"
