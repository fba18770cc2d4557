/*
 * Drives the dialogs for creating, adding and renaming a library through their fields and buttons,
 * and checks the signals they send. Fields are found by label and buttons by text, while
 * ScriptedAskers stands in for the folder chooser and the message boxes and records what they were
 * asked. Two stages of checking are kept apart: the accept button follows the fields as they
 * change, and names or paths are looked at again when the dialog is accepted. Some tests therefore
 * call create() directly, which reaches the second stage whatever the button's state.
 */
#include "dialogtestsupport.h"
#include "operationtestsupport.h"
#include "librarydialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QPushButton *button(QDialog &dialog, const QString &text)
{
    return buttonWithText(dialog, text);
}

// The captions differ between the dialogs, "Library name : " when adding and "Library Name : "
// when creating, so a test has to pass the one of its own dialog.
QLineEdit *edit(QDialog &dialog, const QString &label)
{
    return editLabelled(dialog, label);
}

// The find button: the only button without text.
QPushButton *findButton(QDialog &dialog)
{
    return button(dialog, QString());
}

}

class TestLibraryDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void acceptButtonRules_data();
    void acceptButtonRules();
    void createChecksFolderAndName();
    void createRefusesNamesThatBreakPaths_data();
    void createRefusesNamesThatBreakPaths();
    void createCancelAndRestart();
    void addEmitsCleanedPathAndStaysOpen();
    void renameFollowsEmptiness();

private:
    QTemporaryDir m_dir;
    // An existing folder and an existing plain file, set once in initTestCase and shared by the
    // tests. The tests check signals only and build no library in the folder, so it can be reused.
    QString m_folder;
    QString m_file;
};

void TestLibraryDialogs::initTestCase()
{
    applyBuiltinTheme(QStringLiteral("builtin/light"));
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath(QStringLiteral("Comics"));
    QVERIFY(QDir().mkpath(m_folder));
    m_file = m_dir.filePath(QStringLiteral("a file.cbz"));
    QFile file(m_file);
    // Opening for writing is enough to create the file. It has to exist, so that the rule "a file
    // is no folder" is tested and not the one for missing paths.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Each step is paired with the state of the accept button right after it, so both lists of a row
// have the same length. The loop adds seven cases for each dialog, 14 rows in all.
void TestLibraryDialogs::acceptButtonRules_data()
{
    QTest::addColumn<bool>("addDialog");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("enabled");
    // Steps: "name:<text>", "path:<text>" with FOLDER and FILE standing for real paths,
    // "choose:<answer>" runs the folder chooser ("" cancels it).
    for (bool add : {false, true}) {
        const char *dialog = add ? "add" : "create";
        QTest::addRow("%s: name first, then folder", dialog)
            << add << QStringList{"name:Mine", "path:FOLDER"} << QList<bool>{false, true};
        QTest::addRow("%s: folder first, then name", dialog)
            << add << QStringList{"path:FOLDER", "name:Mine"} << QList<bool>{false, true};
        // The button is off after the name alone, on once the folder is there, and off again when
        // the name is emptied.
        QTest::addRow("%s: clearing the name", dialog)
            << add << QStringList{"name:Mine", "path:FOLDER", "name:"} << QList<bool>{false, true, false};
        QTest::addRow("%s: a file is no folder", dialog)
            << add << QStringList{"name:Mine", "path:FILE"} << QList<bool>{false, false};
        QTest::addRow("%s: a missing folder", dialog)
            << add << QStringList{"name:Mine", "path:FOLDER", "path:FOLDER/nowhere"} << QList<bool>{false, true, false};
        QTest::addRow("%s: chooser picks a folder", dialog)
            << add << QStringList{"name:Mine", "choose:FOLDER"} << QList<bool>{false, true};
        // A cancelled chooser gives an empty answer, and the button goes off even though the
        // folder entered before was good.
        QTest::addRow("%s: cancelled chooser", dialog)
            << add << QStringList{"name:Mine", "path:FOLDER", "choose:"} << QList<bool>{false, true, false};
    }
}

void TestLibraryDialogs::acceptButtonRules()
{
    QFETCH(bool, addDialog);
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, enabled);

    // Declared before the dialog and so destroyed after it, as the dialog holds functions made by
    // it.
    ScriptedAskers askers;
    std::unique_ptr<QDialog> dialog;
    QPushButton *accept = nullptr;
    QLineEdit *name = nullptr;
    // setAskers is called through the concrete type before the dialog goes into the QDialog
    // pointer; the steps below then work the same way for both dialogs.
    if (addDialog) {
        auto *add = new AddLibraryDialog;
        add->setAskers(askers.askers());
        dialog.reset(add);
        accept = button(*add, QStringLiteral("Add"));
        name = edit(*add, QStringLiteral("Library name : "));
    } else {
        auto *create = new CreateLibraryDialog;
        create->setAskers(askers.askers());
        dialog.reset(create);
        accept = button(*create, QStringLiteral("Create"));
        name = edit(*create, QStringLiteral("Library Name : "));
    }
    QLineEdit *path = edit(*dialog, QStringLiteral("Comics folder : "));
    QVERIFY(accept && name && path);
    QVERIFY(!accept->isEnabled());

    for (int i = 0; i < steps.size(); ++i) {
        // Takes what follows the first colon: "path:FOLDER/nowhere" gives "FOLDER/nowhere", which
        // becomes a missing path below m_folder, and "name:" gives an empty text.
        QString value = steps[i].section(QLatin1Char(':'), 1);
        value.replace(QLatin1String("FOLDER"), m_folder).replace(QLatin1String("FILE"), m_file);
        if (steps[i].startsWith(QLatin1String("name:"))) {
            name->setText(value);
        } else if (steps[i].startsWith(QLatin1String("path:"))) {
            path->setText(value);
        } else {
            // Set anew for each chooser step, after the dialog already has its askers, so the
            // answer must be looked up when the chooser opens.
            askers.directoryAnswers = {value};
            QTest::mouseClick(findButton(*dialog), Qt::LeftButton);
            QCOMPARE(askers.fileQuestions.constLast(), QStringLiteral("Comics directory|"));
        }
        // The step is the failure message, since the row's name alone would not tell which step
        // went wrong.
        QVERIFY2(accept->isEnabled() == enabled[i], qPrintable(steps[i]));
    }
}

// Takes one dialog through a missing folder, a taken name and a success. Only one thing is wrong
// at a time, so each refusal has a single possible cause.
void TestLibraryDialogs::createChecksFolderAndName()
{
    ScriptedAskers askers;
    CreateLibraryDialog dialog;
    dialog.setAskers(askers.askers());
    QSignalSpy created(&dialog, &CreateLibraryDialog::createLibrary);
    QSignalSpy exists(&dialog, &CreateLibraryDialog::libraryExists);

    ZimbrelLibraries registry;
    registry.addLibrary(QStringLiteral("Taken"), m_folder);
    dialog.open(registry);
    QLineEdit *name = edit(dialog, QStringLiteral("Library Name : "));
    QLineEdit *path = edit(dialog, QStringLiteral("Comics folder : "));

    // A folder that is not there: the box, nothing emitted, the dialog stays.
    name->setText(QStringLiteral("Mine"));
    path->setText(m_dir.filePath(QStringLiteral("missing")));
    // Called directly because the button is off for a missing folder and a click would do nothing.
    dialog.create();
    QCOMPARE(askers.messages, QStringList{QStringLiteral("Path not found|The selected path does not exist or is not a "
                                                         "valid path. Be sure that you have write access to this folder")});
    QVERIFY(created.isEmpty());
    QVERIFY(dialog.isVisible());

    // A taken name is passed on for the coordinator to report.
    name->setText(QStringLiteral("Taken"));
    // The added "/./" stays in the field for the successful run too, where the signal must carry
    // the cleaned path, equal to m_folder.
    path->setText(m_folder + QStringLiteral("/./"));
    dialog.create();
    QCOMPARE(exists.size(), 1);
    QCOMPARE(exists.first().first().toString(), QStringLiteral("Taken"));
    QVERIFY(created.isEmpty());

    name->setText(QStringLiteral("Mine"));
    dialog.create();
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().at(0).toString(), m_folder);
    // The second argument is the data folder, .zimbrellibrary inside the chosen folder.
    QCOMPARE(created.first().at(1).toString(), m_folder + QStringLiteral("/.zimbrellibrary"));
    QCOMPARE(created.first().at(2).toString(), QStringLiteral("Mine"));
    // Closed and reset for the next time.
    QVERIFY(!dialog.isVisible());
    QVERIFY(name->text().isEmpty() && path->text().isEmpty());
    QVERIFY(!button(dialog, QStringLiteral("Create"))->isEnabled());
}

// Separators, control characters, blank names and two dots in a row are refused. Single dots pass
// inside or before a word, as in "v1.2" and ".hidden", but not alone, even with spaces around
// them.
void TestLibraryDialogs::createRefusesNamesThatBreakPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("plain") << QStringLiteral("My comics") << true;
    QTest::addRow("non-Latin and #") << QStringLiteral("漫画 #1") << true;
    QTest::addRow("dots inside a word") << QStringLiteral("v1.2") << true;
    QTest::addRow("slash") << QStringLiteral("a/b") << false;
    QTest::addRow("backslash") << QStringLiteral("a\\b") << false;
    QTest::addRow("parent") << QStringLiteral("..") << false;
    QTest::addRow("this folder") << QStringLiteral(".") << false;
    QTest::addRow("this folder, spaced") << QStringLiteral(" . ") << false;
    QTest::addRow("dots of a word") << QStringLiteral(".hidden") << true;
    QTest::addRow("parent inside") << QStringLiteral("x..y") << false;
    QTest::addRow("tab") << QStringLiteral("a\tb") << false;
    QTest::addRow("newline") << QStringLiteral("a\nb") << false;
    QTest::addRow("blank") << QStringLiteral("   ") << false;
}

void TestLibraryDialogs::createRefusesNamesThatBreakPaths()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    ScriptedAskers askers;
    CreateLibraryDialog dialog;
    dialog.setAskers(askers.askers());
    QSignalSpy created(&dialog, &CreateLibraryDialog::createLibrary);
    // The registry is empty, so no name can be refused for being taken, and the folder exists, so
    // the name alone decides.
    dialog.open(ZimbrelLibraries());
    edit(dialog, QStringLiteral("Library Name : "))->setText(name);
    edit(dialog, QStringLiteral("Comics folder : "))->setText(m_folder);
    dialog.create();
    // A refusal shows one message and sends nothing, a success sends the signal and shows none;
    // checking both catches a name that is refused without a word.
    QCOMPARE(created.size(), accepted ? 1 : 0);
    QCOMPARE(askers.messages.size(), accepted ? 0 : 1);
    if (!accepted)
        QVERIFY(dialog.isVisible());
}

void TestLibraryDialogs::createCancelAndRestart()
{
    ScriptedAskers askers;
    CreateLibraryDialog dialog;
    dialog.setAskers(askers.askers());
    QSignalSpy cancelled(&dialog, &CreateLibraryDialog::cancelCreate);
    QSignalSpy created(&dialog, &CreateLibraryDialog::createLibrary);
    dialog.open(ZimbrelLibraries());
    edit(dialog, QStringLiteral("Library Name : "))->setText(QStringLiteral("Mine"));
    edit(dialog, QStringLiteral("Comics folder : "))->setText(m_folder);
    QTest::mouseClick(button(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(!dialog.isVisible());
    QVERIFY(edit(dialog, QStringLiteral("Library Name : "))->text().isEmpty());

    // Made again for a library whose metadata is too old: opens and creates at once.
    dialog.setDataAndStart(QStringLiteral("Old one"), m_folder);
    // A count of one also shows that the cancelled round before it sent no createLibrary.
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().at(2).toString(), QStringLiteral("Old one"));
}

void TestLibraryDialogs::addEmitsCleanedPathAndStaysOpen()
{
    ScriptedAskers askers;
    AddLibraryDialog dialog;
    dialog.setAskers(askers.askers());
    QSignalSpy added(&dialog, &AddLibraryDialog::addLibrary);
    dialog.open();
    edit(dialog, QStringLiteral("Library name : "))->setText(QStringLiteral("Found"));
    // The doubled slash at the end must be gone from the path in the signal.
    edit(dialog, QStringLiteral("Comics folder : "))->setText(m_folder + QStringLiteral("//"));
    QTest::mouseClick(button(dialog, QStringLiteral("Add")), Qt::LeftButton);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().at(0).toString(), m_folder);
    QCOMPARE(added.first().at(1).toString(), QStringLiteral("Found"));
    QVERIFY(dialog.isVisible());

    // Not empty, so the button stays on and the click goes through; the name is refused only then,
    // with a message and no second signal.
    edit(dialog, QStringLiteral("Library name : "))->setText(QStringLiteral("../up"));
    QTest::mouseClick(button(dialog, QStringLiteral("Add")), Qt::LeftButton);
    QCOMPARE(added.size(), 1);
    QCOMPARE(askers.messages.size(), 1);

    dialog.close();
    QVERIFY(!dialog.isVisible());
    // Closing resets the fields, and with them the button, for the next opening.
    QVERIFY(edit(dialog, QStringLiteral("Library name : "))->text().isEmpty());
    QVERIFY(!button(dialog, QStringLiteral("Add"))->isEnabled());
}

void TestLibraryDialogs::renameFollowsEmptiness()
{
    ScriptedAskers askers;
    RenameLibraryDialog dialog;
    dialog.setAskers(askers.askers());
    QSignalSpy renamed(&dialog, &RenameLibraryDialog::renameLibrary);
    dialog.open();
    QLineEdit *name = edit(dialog, QStringLiteral("New Library Name : "));
    QPushButton *rename = button(dialog, QStringLiteral("Rename"));
    QVERIFY(!rename->isEnabled());
    // A single space is enough: the rename button asks only whether the field is empty and does
    // not trim.
    name->setText(QStringLiteral(" "));
    QVERIFY(rename->isEnabled());
    name->setText(QStringLiteral("Shelf"));
    QTest::mouseClick(rename, Qt::LeftButton);
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(renamed.first().first().toString(), QStringLiteral("Shelf"));
    // The dialog stays open after sending its signal, so the same object can go on to the checks
    // of clearing and Cancel.
    QVERIFY(dialog.isVisible());
    name->clear();
    QVERIFY(!rename->isEnabled());
    name->setText(QStringLiteral("x"));
    QTest::mouseClick(button(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QVERIFY(name->text().isEmpty());
}

QTEST_MAIN(TestLibraryDialogs)
#include "tst_librarydialogs.moc"
