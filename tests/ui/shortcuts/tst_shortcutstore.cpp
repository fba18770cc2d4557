/*
 * These tests drive ShortcutStore and compare three views of it: what the live store returns, what
 * the ini file holds, and what a second store opened on the same path reads back. Most build a
 * store from a file in a temporary directory and a small table of defaults, save the keys of an
 * action made by namedAction, then check that the override wins over the default or that removing
 * it brings the default back. Two tests use ShortcutStore::instance() instead and share its state
 * and file, so the one that saves there removes its override again before it ends.
 */
#include "shortcutstore.h"

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// Translates the key names the way a German interface would, so native and portable
// texts of the same sequence differ.
class GermanKeys : public QTranslator
{
public:
    // Ctrl+Shift+F becomes "Strg+Umschalt+F" as native text where the platform spells out
    // modifiers, while its portable text stays "Ctrl+Shift+F". The context is ignored, so both
    // words are replaced wherever Qt asks for them.
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(context)
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        const QString source = QString::fromLatin1(sourceText);
        if (source == QLatin1String("Ctrl"))
            return QStringLiteral("Strg");
        if (source == QLatin1String("Shift"))
            return QStringLiteral("Umschalt");
        // A null string means "no translation", so Qt shows the source text for every other key
        // name.
        return {};
    }
    // A QTranslator with no loaded file reports itself empty, and installTranslator() refuses
    // empty translators; without this override the installation would return false.
    bool isEmpty() const override { return false; }
};

// The parent owns the action, so the tests release it by letting a local QObject go out of scope.
// The name goes into both the text and the data, and the tests look up the saved entry under that
// same name. An empty key sequence gives an action without a shortcut.
QAction *namedAction(QObject *parent, const QString &name, const QKeySequence &keys)
{
    auto *action = new QAction(name, parent);
    action->setData(name);
    action->setShortcut(keys);
    return action;
}

}

// Qt Test runs the private slots in declaration order on one object. A slot ending in _data fills
// the table for the slot of the same name, which then runs once for each row.
class TestShortcutStore : public QObject
{
    Q_OBJECT

private slots:
    void defaultTable_data();
    void defaultTable();
    void overridesAreWrittenAsPortableText_data();
    void overridesAreWrittenAsPortableText();
    void clearedShortcutStaysCleared();
    void storedTextIsParsedAsPortableUnderATranslation();
    void actionWithoutIdentifierIsNotStored();
    void removedOverrideFallsBackToDefault();
    void instanceWritesTheProgramFile();
};

void TestShortcutStore::defaultTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addRow("focus search") << "FOCUS_SEARCH_LINE_ACTION_ZL" << QKeySequence(Qt::CTRL | Qt::Key_F);
    QTest::addRow("create library") << "CREATE_LIBRARY_ACTION_ZL" << QKeySequence(Qt::Key_A);
    QTest::addRow("open library") << "OPEN_LIBRARY_ACTION_ZL" << QKeySequence(Qt::Key_O);
    QTest::addRow("update library") << "UPDATE_LIBRARY_ACTION_ZL" << QKeySequence(Qt::Key_U);
    QTest::addRow("rename library") << "RENAME_LIBRARY_ACTION_ZL" << QKeySequence(Qt::Key_R);
    QTest::addRow("open comic") << "OPEN_COMIC_ACTION_ZL" << QKeySequence(Qt::Key_Return);
    QTest::addRow("marks") << "SHOW_HIDE_MARKS_ACTION_ZL" << QKeySequence(Qt::Key_M);
    QTest::addRow("full screen") << "TOGGLE_FULL_SCREEN_ACTION_ZL" << QKeySequence(Qt::Key_F);
    QTest::addRow("help") << "HELP_ABOUT_ACTION_ZL" << QKeySequence(Qt::Key_F1);
    QTest::addRow("root") << "SET_ROOT_INDEX_ACTION_ZL" << QKeySequence(Qt::Key_0);
    QTest::addRow("expand") << "EXPAND_ALL_NODES_ACTION_ZL" << QKeySequence(Qt::Key_Plus);
    QTest::addRow("collapse") << "COLAPSE_ALL_NODES_ACTION_ZL" << QKeySequence(Qt::Key_Minus);
    QTest::addRow("options") << "OPTIONS_ACTION_ZL" << QKeySequence(Qt::Key_C);
    QTest::addRow("server") << "SERVER_CONFIG_ACTION_ZL" << QKeySequence(Qt::Key_S);
    QTest::addRow("quit") << "QUIT_ACTION_ZL" << QKeySequence(Qt::CTRL | Qt::Key_Q);
    QTest::addRow("comics view") << "TOGGLE_COMICS_VIEW_ACTION_ZL" << QKeySequence(Qt::Key_V);
    // The last two rows expect the same empty result, so a caller cannot tell an action without
    // default keys from a name the table does not hold.
    QTest::addRow("no default") << "SET_AS_READ_ACTION_ZL" << QKeySequence();
    QTest::addRow("unknown") << "NOT_AN_ACTION" << QKeySequence();
}

void TestShortcutStore::defaultTable()
{
    QFETCH(QString, name);
    QFETCH(QKeySequence, keys);
    ShortcutStore &store = ShortcutStore::instance();
    // With no override stored, the effective keys equal the default. This holds only while the
    // file behind the instance has no entry for these names, because a stored entry takes
    // precedence.
    QCOMPARE(store.keySequence(name), keys);
    QCOMPARE(store.defaultShortcut(name), keys);
    // Only emptiness is compared here; the exact text form is checked by the portable text test.
    QCOMPARE(store.shortcut(name).isEmpty(), keys.isEmpty());
}

void TestShortcutStore::overridesAreWrittenAsPortableText_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("text");
    QTest::addRow("modifier") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K) << "Ctrl+Shift+K";
    QTest::addRow("plain key") << QKeySequence(Qt::Key_F5) << "F5";
    // A comma also separates chords, and an unquoted comma in an ini value makes QSettings read a
    // list. This row checks that a lone comma key survives both.
    QTest::addRow("comma") << QKeySequence(Qt::Key_Comma) << ",";
    QTest::addRow("two chords") << QKeySequence(Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_C) << "Ctrl+K, Ctrl+C";
    // Plus is both the joiner between modifiers and a key of its own, so "+" must be read back as
    // the key.
    QTest::addRow("plus") << QKeySequence(Qt::Key_Plus) << "+";
}

void TestShortcutStore::overridesAreWrittenAsPortableText()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, text);
    QTemporaryDir dir;
    // The nested directory does not exist yet, so saving has to create it before the file can be
    // written.
    const QString path = dir.filePath("nested/Program.ini");
    {
        // The block ends the first store's life before the file is opened again, so the checks
        // below do not depend on that object.
        ShortcutStore store(path, {{"OPEN_COMIC_ACTION_ZL", QKeySequence(Qt::Key_Return)}});
        QObject owner;
        store.saveShortcut(namedAction(&owner, "OPEN_COMIC_ACTION_ZL", keys));
    }
    QSettings raw(path, QSettings::IniFormat);
    // These two checks fix the group and key layout. The value itself is compared through the
    // second store, as text and as a key sequence.
    QVERIFY(raw.childGroups().contains("shortcuts"));
    QVERIFY(raw.contains("shortcuts/OPEN_COMIC_ACTION_ZL"));

    // A later run reads the same file back.
    ShortcutStore restarted(path, {{"OPEN_COMIC_ACTION_ZL", QKeySequence(Qt::Key_Return)}});
    QCOMPARE(restarted.shortcut("OPEN_COMIC_ACTION_ZL"), text);
    QCOMPARE(restarted.keySequence("OPEN_COMIC_ACTION_ZL"), keys);
}

void TestShortcutStore::clearedShortcutStaysCleared()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Program.ini");
    const QHash<QString, QKeySequence> defaults{{"QUIT_ACTION_ZL", QKeySequence(Qt::CTRL | Qt::Key_Q)}};
    {
        ShortcutStore store(path, defaults);
        QObject owner;
        // Clearing a shortcut has to be stored as an entry with an empty value. If the entry were
        // dropped instead, the next start would find no override and bring Ctrl+Q back.
        store.saveShortcut(namedAction(&owner, "QUIT_ACTION_ZL", QKeySequence()));
    }
    // The bytes are read directly so that the literal line with nothing after the equals sign is
    // tested. On failure the whole file content is printed.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY2(written.contains("[shortcuts]"), written.constData());
    QVERIFY2(written.contains("QUIT_ACTION_ZL="), written.constData());

    ShortcutStore restarted(path, defaults);
    // QString compares null and empty as equal, so either form passes.
    QCOMPARE(restarted.shortcut("QUIT_ACTION_ZL"), QString());
    QVERIFY(restarted.keySequence("QUIT_ACTION_ZL").isEmpty());
    // The default stays available under a cleared override, while keySequence() returns nothing.
    QCOMPARE(restarted.defaultShortcut("QUIT_ACTION_ZL"), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void TestShortcutStore::storedTextIsParsedAsPortableUnderATranslation()
{
    GermanKeys german;
    QVERIFY(QCoreApplication::installTranslator(&german));
    const QKeySequence keys(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
    // Guards the test itself: if native and portable text were equal, the checks below would pass
    // whichever form the store used.
    QVERIFY2(keys.toString(QKeySequence::NativeText) != keys.toString(QKeySequence::PortableText),
             "the translator does not reach key names");

    QTemporaryDir dir;
    ShortcutStore store(dir.filePath("Program.ini"), {{"FIND", QKeySequence(Qt::CTRL | Qt::Key_G)}});
    QObject owner;
    store.saveShortcut(namedAction(&owner, "FIND", keys));
    // A store that used native text would return "Strg+Umschalt+F" here.
    QCOMPARE(store.shortcut("FIND"), QStringLiteral("Ctrl+Shift+F"));
    QCOMPARE(store.keySequence("FIND"), keys);

    store.removeShortcut("FIND");
    QCOMPARE(store.keySequence("FIND"), QKeySequence(Qt::CTRL | Qt::Key_G));
    // Later tests run in the same process and must see untranslated key names again.
    QCoreApplication::removeTranslator(&german);
}

void TestShortcutStore::actionWithoutIdentifierIsNotStored()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Program.ini");
    ShortcutStore store(path, {});
    // This action has neither text nor data, so it offers no name to store its keys under. Both
    // this call and the null one must leave the file without keys.
    QAction anonymous;
    anonymous.setShortcut(QKeySequence(Qt::Key_X));
    store.saveShortcut(&anonymous);
    store.saveShortcut(nullptr);
    QSettings raw(path, QSettings::IniFormat);
    QVERIFY(raw.allKeys().isEmpty());
}

void TestShortcutStore::removedOverrideFallsBackToDefault()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Program.ini");
    const QHash<QString, QKeySequence> defaults{{"OPTIONS_ACTION_ZL", QKeySequence(Qt::Key_C)}};
    ShortcutStore store(path, defaults);
    QObject owner;
    QAction *action = namedAction(&owner, "OPTIONS_ACTION_ZL", QKeySequence(Qt::Key_P));
    store.saveShortcut(action);
    QCOMPARE(store.keySequence("OPTIONS_ACTION_ZL"), QKeySequence(Qt::Key_P));
    store.removeShortcut("OPTIONS_ACTION_ZL");
    // A temporary second store reads the file, which shows that the removal reached the disk and
    // not just the first store's memory.
    QCOMPARE(ShortcutStore(path, defaults).keySequence("OPTIONS_ACTION_ZL"), QKeySequence(Qt::Key_C));

    const QList<QAction *> all{action};
    store.setAllActions(all);
    // The list is compared by pointer and order, so the store must hand back the same actions as
    // given.
    QCOMPARE(store.allActions(), all);
}

void TestShortcutStore::instanceWritesTheProgramFile()
{
    ShortcutStore &store = ShortcutStore::instance();
    QVERIFY(store.settingsPath().endsWith("/ZimbrelLibrary.ini"));
    QObject owner;
    store.saveShortcut(namedAction(&owner, "HELP_ABOUT_ACTION_ZL", QKeySequence(Qt::Key_F2)));
    // Opening the path that settingsPath() reports ties that path to the file the store really
    // writes.
    QSettings raw(store.settingsPath(), QSettings::IniFormat);
    QCOMPARE(raw.value("shortcuts/HELP_ABOUT_ACTION_ZL").toString(), QStringLiteral("F2"));
    QCOMPARE(store.keySequence("HELP_ABOUT_ACTION_ZL"), QKeySequence(Qt::Key_F2));
    // Removing the override restores F1 and keeps F2 from remaining in the program file, where
    // defaultTable would meet it on a later run.
    store.removeShortcut("HELP_ABOUT_ACTION_ZL");
    QCOMPARE(store.keySequence("HELP_ABOUT_ACTION_ZL"), QKeySequence(Qt::Key_F1));
}

QTEST_MAIN(TestShortcutStore)
#include "tst_shortcutstore.moc"
