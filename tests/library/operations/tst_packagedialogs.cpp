/*
 * Drives the export and import dialogs by mouse clicks, while ScriptedAskers stands in for the
 * file choosers and message boxes, hands out prepared answers and records each question as
 * "title|text or filter". The library dialogs do no packing themselves: they check their fields,
 * emit a signal and stay busy until they are closed, so signal spies watch them. The comics info
 * dialogs do the real work on SQLite files, and the tests read those files back. Scripted answers
 * have to be set before the click that opens the chooser.
 */
#include "dialogtestsupport.h"
#include "operationtestsupport.h"
#include "libraryfixtures.h"
#include "packagedialogs.h"
#include "testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QPushButton *button(QDialog &dialog, const QString &text)
{
    return buttonWithText(dialog, text);
}

QLineEdit *edit(QDialog &dialog, const QString &label)
{
    return editLabelled(dialog, label);
}

// The find buttons in layout order (they have no text).
QList<QPushButton *> findButtons(QDialog &dialog)
{
    // Callers rely on the positions: in the import library dialog, index 0 chooses the package and
    // index 1 the destination folder.
    QList<QPushButton *> found;
    const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
    for (QPushButton *candidate : buttons) {
        if (candidate->text().isEmpty())
            found << candidate;
    }
    return found;
}

// Asks isHidden and not isVisible, because the bar of a closed dialog is invisible in any case.
// isHidden tells whether the bar itself was hidden, so the check also works after the dialog has
// closed. The dialog must contain a progress bar.
bool busyShown(QDialog &dialog)
{
    return !dialog.findChild<QProgressBar *>()->isHidden();
}

// Title and text joined by "|", the form in which ScriptedAskers records a message. The tests
// compare it whole, so a change of wording in the dialogs has to be made here as well.
const QString writeProblem = QStringLiteral(
    "Problem found while writing|The selected path for the output file does not exist or is not a valid path. Be "
    "sure that you have write access to this folder");

}

class TestPackageDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportLibraryNeedsTheChooser();
    void importLibraryEnabling_data();
    void importLibraryEnabling();
    void importLibraryUnpacksAndResets();
    void comicsInfoSuffix_data();
    void comicsInfoSuffix();
    void comicsInfoRoundTrip();
    void comicsInfoFailuresStayOpen();
    void importCancelReloadsOnce();

private:
    // Gives the path of the new library's database file, or an empty string on failure. Each call
    // uses its own name, so the libraries in m_dir do not share a database.
    QString editedLibrary(const QString &name);
    QTemporaryDir m_dir;
};

void TestPackageDialogs::initTestCase()
{
    applyBuiltinTheme(QStringLiteral("builtin/light"));
    QVERIFY(m_dir.isValid());
    QVERIFY(TestSupport::haveProgram(QStringLiteral("sqlite3")));
}

// A library of two comics, the first of which the user edited.
QString TestPackageDialogs::editedLibrary(const QString &name)
{
    LibraryFixtures::Library library;
    if (!LibraryFixtures::createEmpty(m_dir.filePath(name), &library))
        return {};
    bool ok = false;
    // Just the comic with hash 'aaa' gets a title and edited = 1. 'bbb' stays unedited, which lets
    // the round trip show that an export leaves such comics out.
    LibraryFixtures::sqlite(library.databaseFile,
                            QStringLiteral("INSERT INTO comic_info (id, hash, numPages) VALUES (1, 'aaa', 20), (2, 'bbb', 30);"
                                           "INSERT INTO comic (id, parentId, comicInfoId, fileName, path) VALUES "
                                           "(1, 1, 1, 'a.cbz', '/a.cbz'), (2, 1, 2, 'b.cbz', '/b.cbz');"
                                           "UPDATE comic_info SET title = 'Moonbound', edited = 1 WHERE hash = 'aaa';"),
                            &ok);
    // A failed statement turns into an empty path, so callers have one thing to check.
    return ok ? library.databaseFile : QString();
}

void TestPackageDialogs::exportLibraryNeedsTheChooser()
{
    ScriptedAskers askers;
    ExportLibraryDialog dialog;
    dialog.setAskers(askers.askers());
    QSignalSpy exported(&dialog, &ExportLibraryDialog::exportPath);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.open();
    QPushButton *create = button(dialog, QStringLiteral("Create"));
    QLineEdit *path = edit(dialog, QStringLiteral("Output folder : "));

    // Typing does not enable Create; only the chooser does.
    path->setText(m_dir.path());
    QVERIFY(!create->isEnabled());
    // An empty string is a cancelled chooser. Create stays disabled even though the field holds
    // the path of an existing folder.
    askers.directoryAnswers = {QString()};
    QTest::mouseClick(findButtons(dialog).first(), Qt::LeftButton);
    QVERIFY(!create->isEnabled());
    // A missing folder is accepted at this point and enables Create; whether it exists is checked
    // when Create is clicked.
    askers.directoryAnswers = {m_dir.filePath(QStringLiteral("missing"))};
    QTest::mouseClick(findButtons(dialog).first(), Qt::LeftButton);
    QCOMPARE(askers.fileQuestions.constLast(), QStringLiteral("Destination directory|"));
    QVERIFY(create->isEnabled());

    // A folder that is not there: the box, and the dialog stays.
    QTest::mouseClick(create, Qt::LeftButton);
    QCOMPARE(askers.messages, QStringList{writeProblem});
    QVERIFY(exported.isEmpty());
    QVERIFY(!busyShown(dialog));

    // Once the chooser has been used, a typed change keeps Create enabled. The trailing slash has
    // to be gone from the emitted path: "/tmp/x/" is sent as "/tmp/x".
    path->setText(m_dir.path() + QStringLiteral("/"));
    QTest::mouseClick(create, Qt::LeftButton);
    QCOMPARE(exported.size(), 1);
    QCOMPARE(exported.first().first().toString(), m_dir.path());
    // The dialog has just asked for the export and waits for whoever does the work. Disabling
    // Create meanwhile keeps a second click from starting another one.
    QVERIFY(busyShown(dialog));
    QVERIFY(!create->isEnabled());

    // Cancel reaches the package maker through rejected, and resets the dialog.
    QTest::mouseClick(button(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
    QVERIFY(!rejected.isEmpty());
    QVERIFY(!dialog.isVisible());
    QVERIFY(path->text().isEmpty());
    QVERIFY(!busyShown(dialog));
}

// Each row pairs a step with the state of Unpack right after it, so both lists must have the same
// length. Whatever the order, the button comes on with the last of the three values and goes off
// when the name is emptied.
void TestPackageDialogs::importLibraryEnabling_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("enabled");
    QTest::addRow("paths first, name last") << QStringList{"package", "destination", "name"} << QList<bool>{false, false, true};
    QTest::addRow("name first, then paths") << QStringList{"name", "package", "destination"} << QList<bool>{false, false, true};
    QTest::addRow("name, destination, package") << QStringList{"name", "destination", "package"} << QList<bool>{false, false, true};
    QTest::addRow("clearing the name") << QStringList{"name", "package", "destination", "clear"}
                                       << QList<bool>{false, false, true, false};
    QTest::addRow("cancelled chooser changes nothing")
        << QStringList{"name", "package", "destination", "cancel"} << QList<bool>{false, false, true, true};
}

void TestPackageDialogs::importLibraryEnabling()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, enabled);
    ScriptedAskers askers;
    ImportLibraryDialog dialog;
    dialog.setAskers(askers.askers());
    // Opened with an empty registry, so no name can count as taken and the fields alone decide.
    dialog.open(ZimbrelLibraries());
    QPushButton *unpack = button(dialog, QStringLiteral("Unpack"));
    QLineEdit *name = edit(dialog, QStringLiteral("Library Name : "));
    const QList<QPushButton *> finds = findButtons(dialog);
    QCOMPARE(finds.size(), 2);
    for (int i = 0; i < steps.size(); ++i) {
        const QString &step = steps[i];
        if (step == QLatin1String("name")) {
            name->setText(QStringLiteral("Catalog"));
        } else if (step == QLatin1String("clear")) {
            name->clear();
        } else if (step == QLatin1String("package")) {
            askers.openAnswers = {m_dir.filePath(QStringLiteral("covers.clc"))};
            QTest::mouseClick(finds[0], Qt::LeftButton);
            QCOMPARE(askers.fileQuestions.constLast(), QStringLiteral("Covers Package|Compresed library covers (*.clc)"));
        } else if (step == QLatin1String("destination")) {
            askers.directoryAnswers = {m_dir.path()};
            QTest::mouseClick(finds[1], Qt::LeftButton);
            QCOMPARE(askers.fileQuestions.constLast(), QStringLiteral("Folder|"));
        } else {
            // The "cancel" step clicks the destination button again without scripting a new
            // answer. Unpack has to stay enabled on the folder chosen before.
            QTest::mouseClick(finds[1], Qt::LeftButton);
        }
        // Checked after each step, not just at the end, so a button that comes on too early is
        // caught; the message names the step.
        QVERIFY2(unpack->isEnabled() == enabled[i], qPrintable(step));
    }
}

void TestPackageDialogs::importLibraryUnpacksAndResets()
{
    ScriptedAskers askers;
    ImportLibraryDialog dialog;
    dialog.setAskers(askers.askers());
    QSignalSpy unpacked(&dialog, &ImportLibraryDialog::unpackCLC);
    QSignalSpy exists(&dialog, &ImportLibraryDialog::libraryExists);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    ZimbrelLibraries registry;
    // Puts a name into the registry for the first attempt below to run into.
    registry.addLibrary(QStringLiteral("Taken"), m_dir.path());
    dialog.open(registry);
    QLineEdit *name = edit(dialog, QStringLiteral("Library Name : "));
    askers.openAnswers = {m_dir.filePath(QStringLiteral("covers.clc"))};
    // The trailing slash is deliberate: the signal has to carry the folder without it.
    askers.directoryAnswers = {m_dir.path() + QStringLiteral("/shelf/")};
    const QList<QPushButton *> finds = findButtons(dialog);
    QTest::mouseClick(finds[0], Qt::LeftButton);
    QTest::mouseClick(finds[1], Qt::LeftButton);

    name->setText(QStringLiteral("Taken"));
    QTest::mouseClick(button(dialog, QStringLiteral("Unpack")), Qt::LeftButton);
    // A taken name is reported through libraryExists and not by a message. The dialog stays
    // usable, as the next attempts show.
    QCOMPARE(exists.size(), 1);
    QVERIFY(unpacked.isEmpty());

    // The name becomes a folder of the destination: one that climbs out is refused.
    name->setText(QStringLiteral("../../etc"));
    QTest::mouseClick(button(dialog, QStringLiteral("Unpack")), Qt::LeftButton);
    QVERIFY(unpacked.isEmpty());
    // The first message so far, which also confirms that the taken name before it raised none.
    QCOMPARE(askers.messages.size(), 1);

    name->setText(QStringLiteral("Catalog"));
    QTest::mouseClick(button(dialog, QStringLiteral("Unpack")), Qt::LeftButton);
    QCOMPARE(unpacked.size(), 1);
    // The arguments are package file, destination folder and library name, in that order. The
    // destination arrives as "shelf", without the slash the chooser gave.
    QCOMPARE(unpacked.first(), (QVariantList{m_dir.filePath(QStringLiteral("covers.clc")),
                                             m_dir.filePath(QStringLiteral("shelf")), QStringLiteral("Catalog")}));
    QVERIFY(busyShown(dialog));
    QVERIFY(!button(dialog, QStringLiteral("Unpack"))->isEnabled());

    // Unpacked: the coordinator closes the dialog, which opens empty next time, and nothing
    // was rejected (a reject would cancel a running unpack).
    dialog.close();
    QVERIFY(!dialog.isVisible());
    QVERIFY(rejected.isEmpty());
    // Opening with the same registry shows that closing cleared the name, the busy bar and the
    // enabled state, so the last import leaves nothing behind.
    dialog.open(registry);
    QVERIFY(name->text().isEmpty());
    QVERIFY(!busyShown(dialog));
    QVERIFY(!button(dialog, QStringLiteral("Unpack"))->isEnabled());
    // The window frame's close runs the same, without rejecting.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Naming QWidget picks the base class's close, which sends the dialog a close event just as
    // the window frame's button does.
    dialog.QWidget::close();
    QVERIFY(!dialog.isVisible());
    QVERIFY(rejected.isEmpty());
}

// The suffix is matched in lower case only: "info.ZDB" does not count as having one and becomes
// "info.ZDB.zdb". A cancelled chooser has to leave the field empty and not turn it into a bare
// ".zdb".
void TestPackageDialogs::comicsInfoSuffix_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("shown");
    QTest::addRow("no suffix") << QStringLiteral("/tmp/info") << QStringLiteral("/tmp/info.zdb");
    QTest::addRow("suffix kept") << QStringLiteral("/tmp/info.zdb") << QStringLiteral("/tmp/info.zdb");
    QTest::addRow("capital suffix") << QStringLiteral("/tmp/info.ZDB") << QStringLiteral("/tmp/info.ZDB.zdb");
    QTest::addRow("cancelled") << QString() << QString();
}

void TestPackageDialogs::comicsInfoSuffix()
{
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    ScriptedAskers askers;
    ExportComicsInfoDialog dialog;
    dialog.setAskers(askers.askers());
    askers.saveAnswers = {chosen};
    QTest::mouseClick(findButtons(dialog).first(), Qt::LeftButton);
    QCOMPARE(askers.fileQuestions.constLast(), QStringLiteral("Destination database name|*.zdb"));
    QCOMPARE(edit(dialog, QStringLiteral("Output file : "))->text(), shown);
    // Create follows the field here: enabled when a file was chosen, disabled after a cancelled
    // chooser.
    QCOMPARE(button(dialog, QStringLiteral("Create"))->isEnabled(), !shown.isEmpty());
}

void TestPackageDialogs::comicsInfoRoundTrip()
{
    const QString source = editedLibrary(QStringLiteral("source"));
    const QString target = editedLibrary(QStringLiteral("target"));
    QVERIFY(!source.isEmpty() && !target.isEmpty());
    // Both libraries start out alike, so the target's title and edited mark are wiped first. A
    // title found there at the end can then come from the exchange file alone.
    LibraryFixtures::sqlite(target, QStringLiteral("UPDATE comic_info SET title = NULL, edited = 0;"));
    const QString exchange = m_dir.filePath(QStringLiteral("exchange/info.zdb"));
    // The folder is made beforehand because the export does not create it: a missing output folder
    // ends in the write problem box.
    QVERIFY(QDir().mkpath(QFileInfo(exchange).absolutePath()));

    ScriptedAskers askers;
    ExportComicsInfoDialog out;
    out.setAskers(askers.askers());
    out.sourceDatabasePath = source;
    out.open();
    askers.saveAnswers = {exchange};
    QTest::mouseClick(findButtons(out).first(), Qt::LeftButton);
    QTest::mouseClick(button(out, QStringLiteral("Create")), Qt::LeftButton);
    // No waiting is needed: the export is done and the dialog closed by the time the click
    // returns.
    QVERIFY(askers.messages.isEmpty());
    QVERIFY(!out.isVisible());
    // One row and no second line: the unedited comic 'bbb' was left out of the exchange file.
    QCOMPARE(LibraryFixtures::sqlite(exchange, QStringLiteral("SELECT hash || '|' || title FROM comic_info;")),
             QStringLiteral("aaa|Moonbound"));

    ImportComicsInfoDialog in;
    in.setAskers(askers.askers());
    in.destinationDatabasePath = target;
    // Created before the import starts, so the signal cannot slip by unseen.
    QSignalSpy finished(&in, &QDialog::finished);
    in.open();
    askers.openAnswers = {exchange};
    QTest::mouseClick(findButtons(in).first(), Qt::LeftButton);
    QCOMPARE(askers.fileQuestions.constLast(), QStringLiteral("Comics Info|Comics info file (*.zdb)"));
    QTest::mouseClick(button(in, QStringLiteral("Import")), Qt::LeftButton);
    // Unlike the export, the import goes on after the click returns, so the dialog is busy here
    // and the test has to wait for finished.
    QVERIFY(busyShown(in));
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.size(), 1);
    QVERIFY(!in.isVisible());
    QVERIFY(askers.messages.isEmpty());
    // The row is found by its hash, which is the same in both libraries; the title has travelled
    // from one to the other.
    QCOMPARE(LibraryFixtures::sqlite(target, QStringLiteral("SELECT title FROM comic_info WHERE hash = 'aaa';")),
             QStringLiteral("Moonbound"));
}

void TestPackageDialogs::comicsInfoFailuresStayOpen()
{
    ScriptedAskers askers;
    // Exporting from a database that is not there fails: the failure is shown and the dialog stays.
    ExportComicsInfoDialog out;
    out.setAskers(askers.askers());
    out.sourceDatabasePath = m_dir.filePath(QStringLiteral("nowhere/library.zdb"));
    out.open();
    // Chosen without a suffix. The check below expects "out.zdb", which shows that the completed
    // name survives the failed export.
    askers.saveAnswers = {m_dir.filePath(QStringLiteral("out"))};
    QTest::mouseClick(findButtons(out).first(), Qt::LeftButton);
    QTest::mouseClick(button(out, QStringLiteral("Create")), Qt::LeftButton);
    QCOMPARE(askers.messages.size(), 1);
    QVERIFY(askers.messages.first().startsWith(QStringLiteral("Export failed|")));
    QVERIFY(out.isVisible());
    QCOMPARE(edit(out, QStringLiteral("Output file : "))->text(), m_dir.filePath(QStringLiteral("out.zdb")));

    // An output folder that is not there gives the write box.
    edit(out, QStringLiteral("Output file : "))->setText(m_dir.filePath(QStringLiteral("missing/info.zdb")));
    QTest::mouseClick(button(out, QStringLiteral("Create")), Qt::LeftButton);
    QCOMPARE(askers.messages.constLast(), writeProblem);

    // Importing a file that is no database: the failure is shown, nothing changes, the dialog stays.
    const QString target = editedLibrary(QStringLiteral("failing"));
    QVERIFY(!target.isEmpty());
    const QString bogus = m_dir.filePath(QStringLiteral("bogus.zdb"));
    QFile file(bogus);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a database at all");
    file.close();
    ImportComicsInfoDialog in;
    in.setAskers(askers.askers());
    in.destinationDatabasePath = target;
    in.open();
    // The messages of the export above were recorded by the same askers; clearing them lets the
    // check below count the import's one.
    askers.messages.clear();
    askers.openAnswers = {bogus};
    QTest::mouseClick(findButtons(in).first(), Qt::LeftButton);
    QTest::mouseClick(button(in, QStringLiteral("Import")), Qt::LeftButton);
    // The import fails in the background, so the test keeps polling for the message, for up to 30
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(askers.messages.size(), 1, 30000);
    QVERIFY(askers.messages.first().startsWith(QStringLiteral("Import failed|")));
    QVERIFY(in.isVisible());
    QVERIFY(!busyShown(in));
    // The title set up by editedLibrary is still there, so the failed import did not touch the
    // target.
    QCOMPARE(LibraryFixtures::sqlite(target, QStringLiteral("SELECT title FROM comic_info WHERE hash = 'aaa';")),
             QStringLiteral("Moonbound"));
}

// Cancelling has to emit finished exactly once with result 0, QDialog::Rejected, so whatever hangs
// on that signal runs once for each cancel. No askers are set, as nothing here asks a question.
void TestPackageDialogs::importCancelReloadsOnce()
{
    ImportComicsInfoDialog dialog;
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(button(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), 0);
}

QTEST_MAIN(TestPackageDialogs)
#include "tst_packagedialogs.moc"
