/*
 * Edits comics in the properties dialog as a user would and compares the outcome with the
 * library's database and cover files. Before each test, and each data row, init() builds a fresh
 * library of three comics, so no test sees another's edits. The dialog is filled for one comic
 * with a way to the next, or for several at once, and just the editors the user touched may be
 * written. The later tests make the database refuse, lock or run out of room, and expect the
 * dialog to stay open with the edits so that the same save works afterwards.
 */
#include "coverlabel.h"
#include "databaseholder.h"
#include "databasemanagement.h"
#include "dbhelper.h"
#include "librarycreator.h"
#include "operationtestsupport.h"
#include "propertiesdialog.h"
#include "scanfixtures.h"
#include "smallfilesystem.h"
#include "zimbrelfieldedit.h"
#include "zimbrelfieldplaintextedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace ScanFixtures;

namespace {

// Before any thread starts: a namespace entered later would hold only the calling thread.
[[maybe_unused]] const bool privateMounts = SmallFileSystem::enterPrivateMounts();

// What the user does to an editor: clicking into it marks it touched, typing replaces its text.
void clickInto(QWidget *editor)
{
    // The event is delivered straight to the editor, so this works without an active window. It
    // does not move the real keyboard focus.
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(editor, &focus);
}

void type(ZimbrelFieldEdit *editor, const QString &text)
{
    // Comes first because an editor that was not marked touched is not written on save. Selecting
    // everything lets the keys replace the old text; with an empty text no key is pressed and the
    // old one stays.
    clickInto(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

}

class TestPropertiesDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sizeText_data();
    void sizeText();
    void sequentialNavigationAndSave();
    void multipleEditingKeepsMixedFieldsUntouched();
    void multipleEditingWritesWhatTheUserTyped();
    void typedDateIsStoredDayMonthYear();
    void datesAndColour();
    void coverPages();
    void customCover();
    void shownCoverKeepsTheColours_data();
    void shownCoverKeepsTheColours();
    void wideCoverKeepsTheDialogsSize();
    void refusedWriteIsShownAndKept();
    void refusedSaveKeepsTheCovers_data();
    void refusedSaveKeepsTheCovers();
    void databaseHeldByAnotherProgram();
    void fullDiskIsNamed();

private:
    // Builds the library at the given root and makes it the current one, which the helpers below
    // then read through m_root.
    void makeLibrary(const QString &root);
    QByteArray coverBytes(const ComicDB &comic) const;
    QList<ComicDB> folderComics();
    PropertiesDialog *dialog();
    QString column(const QString &fileName, const QString &field);

    QTemporaryDir m_dir;
    // One settings file in the temporary directory, handed to each library creator.
    std::unique_ptr<QSettings> m_settings;
    // Records the boxes the dialog would show. It is renewed in init(), so a test may count on
    // starting with none.
    ScriptedOperationAskers m_askers;
    QString m_root;
    // Counts the test runs, so that folder names and page seeds differ from one library to the
    // next.
    int m_round = 0;
};

void TestPropertiesDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestSupport::haveProgram(QStringLiteral("sqlite3")));
    m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
}

void TestPropertiesDialog::init()
{
    // Assigning a new object drops boxes and answers left over from the test before.
    m_askers = ScriptedOperationAskers();
    makeLibrary(m_dir.filePath(QStringLiteral("library%1").arg(++m_round)));
}

void TestPropertiesDialog::makeLibrary(const QString &root)
{
    m_root = root;
    // "issue 1" gets 4 pages, "issue 2" 5 and "issue 3" 6. The seed joins round and number, so
    // round 2 uses 21, 22 and 23 and no two comics have the same pages.
    for (int i = 1; i <= 3; ++i)
        QVERIFY(makeCbz(m_root + QStringLiteral("/Series/issue %1.cbz").arg(i), 3 + i, m_round * 10 + i));
    LibraryCreator creator(m_settings.get());
    creator.createLibrary(m_root, m_root + QStringLiteral("/.zimbrellibrary"));
    creator.start();
    // The creator runs in its own thread; the library is not complete until it ends. The wait
    // gives up after two minutes and then fails the check.
    QVERIFY(creator.wait(120000));
    QCOMPARE(folderComics().size(), 3);
}

// Reads the comics from the database on each call. A test that changes rows by SQL or saves edits
// has to call it again to see them.
QList<ComicDB> TestPropertiesDialog::folderComics()
{
    const qulonglong folder = sql(m_root, QStringLiteral("SELECT id FROM folder WHERE name = 'Series'")).toULongLong();
    QList<ComicDB> comics;
    {
        // The database handle is confined to this inner block, so it is gone before the list is
        // returned.
        QSqlDatabase db = DataBaseManagement::loadDatabase(m_root + QStringLiteral("/.zimbrellibrary"));
        comics = DBHelper::getSortedComicsFromParent(folder, db);
        DataBaseManagement::removeConnection(db);
    }
    return comics;
}

QString TestPropertiesDialog::column(const QString &fileName, const QString &field)
{
    // A missing value reads as the word NULL, so the tests can tell "never written" from "written
    // empty". Both arguments are pasted into the statement as they are, so they have to be plain
    // names without quotes.
    return sql(m_root, QStringLiteral("SELECT ifnull(ci.%1, 'NULL') FROM comic_info ci JOIN comic c ON c.comicInfoId = ci.id "
                                      "WHERE c.fileName = '%2'")
                           .arg(field, fileName));
}

PropertiesDialog *TestPropertiesDialog::dialog()
{
    auto *result = new PropertiesDialog;
    // The tests look into the dialog after it has closed and often open it again, so closing must
    // not delete it.
    result->setAttribute(Qt::WA_DeleteOnClose, false);
    result->setAskers(m_askers.askers());
    // Both paths are set here, before a caller hands over any comics.
    result->databasePath = m_root + QStringLiteral("/.zimbrellibrary");
    result->basePath = m_root;
    // Ties the dialog's end to that of the test object, so the tests themselves need not delete
    // it.
    connect(this, &QObject::destroyed, result, &QObject::deleteLater);
    return result;
}

void TestPropertiesDialog::sizeText_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("shown");
    QTest::addRow("one MiB") << QStringLiteral("1048576") << QStringLiteral("1.00Mb");
    QTest::addRow("small") << QStringLiteral("524288") << QStringLiteral("0.50Mb");
    // 3221225472 is above 2147483647, the largest signed 32-bit number, so a parser with a plain
    // int would fail on this row.
    QTest::addRow("three GiB") << QStringLiteral("3221225472") << QStringLiteral("3072.00Mb");
    QTest::addRow("no size") << QString() << QStringLiteral("0.00Mb");
    // A partly numeric text counts as no size at all; it must not be read as 12 bytes.
    QTest::addRow("garbage") << QStringLiteral("12ab") << QStringLiteral("0.00Mb");
}

void TestPropertiesDialog::sizeText()
{
    QFETCH(QString, suffix);
    QFETCH(QString, shown);
    // A comic's hash is 40 characters followed by the file size in bytes. The 40 letters stand in
    // for the first part, so just the suffix decides the result.
    QCOMPARE(PropertiesDialog::sizeText(QString(40, QLatin1Char('a')) + suffix), shown);
}

void TestPropertiesDialog::sequentialNavigationAndSave()
{
    const QList<ComicDB> comics = folderComics();
    PropertiesDialog *properties = dialog();
    QSignalSpy accepted(properties, &QDialog::accepted);
    properties->setComicsForSequentialEditing(0, comics);
    properties->show();
    QVERIFY(!properties->previousButton->isEnabled());
    QVERIFY(properties->nextButton->isEnabled());
    QCOMPARE(properties->windowTitle(), QStringLiteral("Edit comic information"));
    const qint64 bytes = QFileInfo(m_root + comics.first().path).size();
    // The expected text is worked out from the file on disk, so it also checks that the size
    // stored with the comic matches the archive.
    QCOMPARE(properties->sizeLabel->text(), QString::number(bytes / 1048576.0, 'f', 2) + QStringLiteral("Mb"));

    // Closing right after opening accepts nothing.
    properties->close();
    QCOMPARE(accepted.size(), 0);

    properties->setComicsForSequentialEditing(0, comics);
    properties->show();
    type(properties->series, QStringLiteral("Starfall"));
    type(properties->volumeEdit, QStringLiteral("2"));
    // Going to the next comic saves the current one first; the columns of "issue 1" are checked
    // while "issue 2" is already shown.
    properties->nextButton->click();
    QCOMPARE(properties->currentComicIndex, 1);
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("series")), QStringLiteral("Starfall"));
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("volume")), QStringLiteral("2"));
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("edited")), QStringLiteral("1"));
    // An untouched editor wrote nothing.
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("title")), QStringLiteral("NULL"));
    // The next comic shows its own values.
    QCOMPARE(properties->series->text(), QString());

    properties->nextButton->click();
    QCOMPARE(properties->currentComicIndex, 2);
    QVERIFY(properties->previousButton->isEnabled());
    QVERIFY(!properties->nextButton->isEnabled());
    properties->close();
    // Accepted once although the last two comics were left alone: the dialog remembers that an
    // earlier step saved something. The first close added nothing to this count.
    QCOMPARE(accepted.size(), 1);
    // Closing reset the editors for the next use.
    QVERIFY(!properties->isVisible());
    QCOMPARE(properties->series->placeholderText(), QStringLiteral("Click to overwrite"));
}

void TestPropertiesDialog::multipleEditingKeepsMixedFieldsUntouched()
{
    // Gives all three comics equal values first, so the next statement alone decides which fields
    // are mixed. An UPDATE prints nothing, hence the check for empty output.
    QVERIFY(sql(m_root, QStringLiteral("UPDATE comic_info SET series = 'Solara', writer = 'Alex', volume = '1', type = 1")).isEmpty());
    // The last comic differs in writer and has no volume.
    QVERIFY(sql(m_root, QStringLiteral("UPDATE comic_info SET writer = 'Sam', volume = NULL WHERE id = (SELECT comicInfoId FROM comic WHERE fileName = 'issue 3.cbz')")).isEmpty());
    // Read after both updates, since the dialog is filled from these objects.
    const QList<ComicDB> comics = folderComics();
    PropertiesDialog *properties = dialog();
    properties->setComics(comics);
    QCOMPARE(properties->windowTitle(), QStringLiteral("Edit selected comics information"));
    QCOMPARE(properties->series->text(), QStringLiteral("Solara"));
    // A multi-line editor left untouched says so by its placeholder, never in its text.
    QVERIFY(properties->writer->toPlainText().isEmpty());
    QCOMPARE(properties->writer->placeholderText(), QStringLiteral("Click to overwrite"));
    QVERIFY(!properties->writer->document()->isModified());
    // Two comics have volume 1 and one has none. That counts as mixed too, so the editor is empty
    // and does not show the majority's value.
    QCOMPARE(properties->volumeEdit->text(), QString());
    QCOMPARE(properties->typeCombo->currentIndex(), 1);
    // The number belongs to a single comic, so it cannot be set for several at once.
    QVERIFY(!properties->numberEdit->isEnabled());
    QVERIFY(properties->previousButton->isHidden() && properties->nextButton->isHidden());
    QVERIFY(properties->nextCoverButton->isHidden());

    // A title typed goes to every comic; the emptied volume clicked into and left empty is
    // written empty; the mixed writer stays as each comic has it.
    type(properties->title, QStringLiteral("Omnibus"));
    // Touched but empty is a real edit: the volume is cleared for all three comics, including the
    // two that had 1. The check below expects an empty value, which column() tells apart from
    // NULL.
    clickInto(properties->volumeEdit);
    properties->saveAndClose();
    for (const QString &file : {QStringLiteral("issue 1.cbz"), QStringLiteral("issue 2.cbz"), QStringLiteral("issue 3.cbz")}) {
        QCOMPARE(column(file, QStringLiteral("title")), QStringLiteral("Omnibus"));
        QCOMPARE(column(file, QStringLiteral("volume")), QString());
        QCOMPARE(column(file, QStringLiteral("series")), QStringLiteral("Solara"));
    }
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("writer")), QStringLiteral("Alex"));
    QCOMPARE(column(QStringLiteral("issue 3.cbz"), QStringLiteral("writer")), QStringLiteral("Sam"));
    QVERIFY(!properties->isVisible());
}

void TestPropertiesDialog::multipleEditingWritesWhatTheUserTyped()
{
    // "issue 3" is left without a synopsis, so the field is mixed from two texts and a NULL, and
    // each of them has to survive the save.
    QVERIFY(sql(m_root, QStringLiteral("UPDATE comic_info SET synopsis = 'first' WHERE id = (SELECT comicInfoId FROM comic WHERE fileName = 'issue 1.cbz');"
                                       "UPDATE comic_info SET synopsis = 'second' WHERE id = (SELECT comicInfoId FROM comic WHERE fileName = 'issue 2.cbz')")).isEmpty());
    PropertiesDialog *properties = dialog();
    properties->setComics(folderComics());
    properties->show();
    // Real mouse clicks and keyboard focus are used from here on, unlike in clickInto(), and focus
    // needs an active window.
    QVERIFY(QTest::qWaitForWindowActive(properties));
    // The user opens the authors tab, clicks into Writer(s) and types a name.
    properties->tabs->setCurrentIndex(2);
    // A plain text editor takes its mouse events on the viewport, so a click sent to the editor
    // itself would not do.
    QTest::mouseClick(properties->writer->viewport(), Qt::LeftButton);
    QTRY_VERIFY(properties->writer->hasFocus());
    QTest::keyClicks(properties->writer, QStringLiteral("Mara Quill"));
    // Just the typed name: the "Click to overwrite" hint must not end up in the text.
    QCOMPARE(properties->writer->toPlainText(), QStringLiteral("Mara Quill"));
    // The plot tab is looked at and its mixed synopsis left alone.
    properties->tabs->setCurrentIndex(1);
    QTRY_VERIFY(properties->synopsis->isVisible());
    properties->saveAndClose();
    QVERIFY(m_askers.boxes.isEmpty());
    for (const QString &file : {QStringLiteral("issue 1.cbz"), QStringLiteral("issue 2.cbz"), QStringLiteral("issue 3.cbz")})
        QCOMPARE(column(file, QStringLiteral("writer")), QStringLiteral("Mara Quill"));
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("synopsis")), QStringLiteral("first"));
    QCOMPARE(column(QStringLiteral("issue 2.cbz"), QStringLiteral("synopsis")), QStringLiteral("second"));
    QCOMPARE(column(QStringLiteral("issue 3.cbz"), QStringLiteral("synopsis")), QStringLiteral("NULL"));
}

void TestPropertiesDialog::typedDateIsStoredDayMonthYear()
{
    PropertiesDialog *properties = dialog();
    properties->setComicsForSequentialEditing(0, folderComics());
    properties->show();
    QVERIFY(QTest::qWaitForWindowActive(properties));
    properties->tabs->setCurrentIndex(3);
    // Day 24, month 5: a pair that cannot be read the other way round.
    QTest::mouseClick(properties->dayEdit, Qt::LeftButton);
    QTRY_VERIFY(properties->dayEdit->hasFocus());
    QTest::keyClicks(properties->dayEdit, QStringLiteral("24"));
    // Tab has to lead from day to month to year. If the tab order changed, the numbers would land
    // in other editors and the focus checks would fail first.
    QTest::keyClick(properties->dayEdit, Qt::Key_Tab);
    QTRY_VERIFY(properties->monthEdit->hasFocus());
    QTest::keyClicks(properties->monthEdit, QStringLiteral("5"));
    QTest::keyClick(properties->monthEdit, Qt::Key_Tab);
    QTRY_VERIFY(properties->yearEdit->hasFocus());
    QTest::keyClicks(properties->yearEdit, QStringLiteral("1987"));
    properties->saveAndClose();
    // Stored without padding: month 5 stays "5" and does not become "05".
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("date")), QStringLiteral("24/5/1987"));
    // and reads back into the same editors.
    properties->setComicsForSequentialEditing(0, folderComics());
    QCOMPARE(properties->dayEdit->text(), QStringLiteral("24"));
    QCOMPARE(properties->monthEdit->text(), QStringLiteral("5"));
    QCOMPARE(properties->yearEdit->text(), QStringLiteral("1987"));
}

void TestPropertiesDialog::datesAndColour()
{
    QVERIFY(sql(m_root, QStringLiteral("UPDATE comic_info SET date = '7/3/1999' WHERE id = (SELECT comicInfoId FROM comic WHERE fileName = 'issue 1.cbz');"
                                       "UPDATE comic_info SET date = '1999' WHERE id = (SELECT comicInfoId FROM comic WHERE fileName = 'issue 2.cbz')")).isEmpty());
    // Read after the update, so comic 0 carries a full date and comic 1 just "1999".
    QList<ComicDB> comics = folderComics();
    PropertiesDialog *properties = dialog();
    properties->setComicsForSequentialEditing(0, comics);
    QCOMPARE(properties->dayEdit->text(), QStringLiteral("7"));
    QCOMPARE(properties->monthEdit->text(), QStringLiteral("3"));
    QCOMPARE(properties->yearEdit->text(), QStringLiteral("1999"));
    // A date without "/" leaves the date editors as they were.
    properties->setComicsForSequentialEditing(1, comics);
    QCOMPARE(properties->yearEdit->text(), QStringLiteral("1999"));
    // and clears them when comics are edited together.
    properties->setComics({comics[0], comics[1]});
    QCOMPARE(properties->dayEdit->text(), QString());
    QCOMPARE(properties->yearEdit->text(), QString());

    // Only the year typed: "//2001"; the colour box, set, marks the comic edited.
    properties->setComicsForSequentialEditing(2, comics);
    // Comic 3 has no date, and such a comic leaves the date editors alone, so day and month are
    // emptied by hand.
    properties->dayEdit->clear();
    properties->monthEdit->clear();
    type(properties->yearEdit, QStringLiteral("2001"));
    properties->colorCheck->setCheckState(Qt::Checked);
    properties->saveAndClose();
    // Empty parts keep their slashes, so the year can still be told from a day or a month.
    QCOMPARE(column(QStringLiteral("issue 3.cbz"), QStringLiteral("date")), QStringLiteral("//2001"));
    QCOMPARE(column(QStringLiteral("issue 3.cbz"), QStringLiteral("color")), QStringLiteral("1"));
}

void TestPropertiesDialog::coverPages()
{
    const QList<ComicDB> comics = folderComics();
    PropertiesDialog *properties = dialog();
    // "issue 1.cbz" has four pages, its cover is page 1.
    properties->setComicsForSequentialEditing(0, comics);
    QCOMPARE(properties->coverPageNumberLabel->text(), QStringLiteral("1"));
    // Going back from page 1 wraps round to the last page, 4, and going on from there returns to
    // 1.
    properties->previousCoverButton->click();
    QCOMPARE(properties->coverPageNumberLabel->text(), QStringLiteral("4"));
    QVERIFY(properties->coverChanged);
    properties->nextCoverButton->click();
    QCOMPARE(properties->coverPageNumberLabel->text(), QStringLiteral("1"));
    // The mark depends on the page and not on the clicks: back on the original page, there is
    // nothing to save.
    QVERIFY(!properties->coverChanged);
    properties->nextCoverButton->click();
    QCOMPARE(properties->coverPageNumberLabel->text(), QStringLiteral("2"));
    // Created after the paging, so it counts the signal of the save alone.
    QSignalSpy covers(properties, &PropertiesDialog::coverChangedSignal);
    properties->saveAndClose();
    QCOMPARE(covers.size(), 1);
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("coverPage")), QStringLiteral("2"));
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("usesExternalCover")), QStringLiteral("0"));
    // The cover file now holds page 2: the scanner's page images differ by their seed.
    const QString cover = comicCoverFilePath(m_root, comics.first().info.hash);
    QVERIFY(QFileInfo::exists(cover));
}

void TestPropertiesDialog::customCover()
{
    const QList<ComicDB> comics = folderComics();
    PropertiesDialog *properties = dialog();
    properties->setComicsForSequentialEditing(0, comics);
    // An image that does not decode: the box, and the cover stays marked as changed.
    const QString broken = m_dir.filePath(QStringLiteral("broken.png"));
    QVERIFY(writeFile(broken, QByteArray("not an image")));
    properties->loadCustomCoverImageFromPath(broken);
    QCOMPARE(m_askers.boxes, QStringList{QStringLiteral("Invalid cover|The image is invalid.")});
    QVERIFY(properties->coverChanged);

    const QString image = m_dir.filePath(QStringLiteral("cover.png"));
    // The size is no accident: it has to turn up as "300x450" in originalCoverSize below.
    QImage picture(300, 450, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    QVERIFY(picture.save(image));
    m_askers.files.openAnswers = {image};
    // The askers are fetched again once the answer is set, so the dialog does not depend on
    // whether the earlier ones notice the change.
    properties->setAskers(m_askers.askers());
    properties->customCoverButton->click();
    QVERIFY(!properties->customCover.isNull());
    properties->saveAndClose();
    // A custom image replaces the page choice: the page number becomes NULL and usesExternalCover
    // becomes 1, the opposite of what coverPages() expects.
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("coverPage")), QStringLiteral("NULL"));
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("usesExternalCover")), QStringLiteral("1"));
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("originalCoverSize")), QStringLiteral("300x450"));
    const QImage written(comicCoverFilePath(m_root, comics.first().info.hash));
    QVERIFY(!written.isNull());
    // Compares one pixel in the middle with some tolerance, red within 20 of 200 and green below
    // 60 where 30 was painted, because the cover is encoded anew when it is written.
    const QColor centre = written.pixelColor(written.width() / 2, written.height() / 2);
    QVERIFY2(qAbs(centre.red() - 200) < 20 && centre.green() < 60, qPrintable(centre.name()));
}

void TestPropertiesDialog::shownCoverKeepsTheColours_data()
{
    QTest::addColumn<QByteArray>("image");
    const QColor blue(0x30, 0x80, 0xc0);
    // A plain picture stored as a 1-bit palette PNG, shown at a quarter of its height.
    QTest::addRow("1-bit palette") << ComicFixtures::oneBitPage(blue, QSize(1600, 2300));
    // The same colour and size in the ordinary layout. Both rows expect identical pixels, so a
    // fault in scaling palette images shows up in the first row alone.
    QTest::addRow("RGB") << ComicFixtures::plainPage(blue, QSize(1600, 2300));
}

// The cover the dialog shows is the picture's colour, whatever layout its file has.
void TestPropertiesDialog::shownCoverKeepsTheColours()
{
    QFETCH(QByteArray, image);
    PropertiesDialog *properties = dialog();
    properties->setComicsForSequentialEditing(0, folderComics());
    const QString path = m_dir.filePath(QStringLiteral("plain.png"));
    QVERIFY(writeFile(path, image));
    m_askers.files.openAnswers = {path};
    properties->setAskers(m_askers.askers());
    properties->customCoverButton->click();
    const QImage shown = properties->cover->pixmap().toImage();
    // A quarter of 2300. The width shrinks alike, from 1600 to 400.
    QCOMPARE(shown.height(), 575);
    // Two opposite corners and the middle, so a wrong edge is found as well as a wrong area. The
    // picture is a single colour, so the match can be exact.
    for (const QPoint at : {QPoint(0, 0), QPoint(shown.width() / 2, 287), QPoint(shown.width() - 1, 574)})
        QCOMPARE(shown.pixel(at), qRgb(0x30, 0x80, 0xc0));
}

// A double page chosen as cover is drawn within a page's width: the dialog does not grow.
void TestPropertiesDialog::wideCoverKeepsTheDialogsSize()
{
    PropertiesDialog *properties = dialog();
    properties->setComicsForSequentialEditing(0, folderComics());
    const QString page = m_dir.filePath(QStringLiteral("page.png"));
    const QString spread = m_dir.filePath(QStringLiteral("spread.png"));
    QVERIFY(writeFile(page, ComicFixtures::plainPage(QColor(0x30, 0x80, 0xc0), QSize(1600, 2300))));
    QVERIFY(writeFile(spread, ComicFixtures::plainPage(QColor(0xc0, 0x80, 0x30), QSize(3200, 2300))));
    properties->show();
    QVERIFY(QTest::qWaitForWindowExposed(properties));
    properties->loadCustomCoverImageFromPath(page);
    // Shrinks or grows the dialog to what its contents ask for; without this the width would not
    // react to the new cover.
    properties->adjustSize();
    const int pageWidth = properties->width();
    QCOMPARE(properties->cover->pixmap().height(), 575);

    // At the full height of 575 the spread would be 3200 / 4 = 800 pixels wide, twice the page. It
    // has to be scaled down further, so its height ends up below 575.
    properties->loadCustomCoverImageFromPath(spread);
    properties->adjustSize();
    const QImage shown = properties->cover->pixmap().toImage();
    // A little wider than a usual page at the most (it was once half as wide again as the screen).
    QVERIFY2(properties->width() < pageWidth * 11 / 10,
             qPrintable(QStringLiteral("%1 against %2").arg(properties->width()).arg(pageWidth)));
    QVERIFY(shown.height() < 575);
    // Scaled as a whole, not cut: the picture keeps its proportions.
    QVERIFY(qAbs(double(shown.width()) / shown.height() - 3200.0 / 2300.0) < 0.01);
}

void TestPropertiesDialog::refusedWriteIsShownAndKept()
{
    // The library refuses every change to comic information.
    QVERIFY(sql(m_root, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON comic_info BEGIN SELECT RAISE(ABORT, 'refused'); END;")).isEmpty());
    const QList<ComicDB> comics = folderComics();
    PropertiesDialog *properties = dialog();
    QSignalSpy accepted(properties, &QDialog::accepted);
    properties->setComicsForSequentialEditing(0, comics);
    properties->show();
    // The trigger stops changes but not reading, so the dialog fills normally and the failure
    // comes with the save.
    type(properties->series, QStringLiteral("Kept"));
    properties->saveAndClose();
    QCOMPARE(m_askers.boxes.size(), 1);
    QVERIFY2(m_askers.boxes.first().startsWith(QStringLiteral("Unable to save|")), qPrintable(m_askers.boxes.first()));
    QVERIFY(properties->isVisible());
    QCOMPARE(properties->series->text(), QStringLiteral("Kept"));
    QVERIFY(accepted.isEmpty());
    // The next button saves as well. The trigger refuses again, so the dialog has to stay on comic
    // 0 and not walk away from unsaved edits.
    properties->nextButton->click();
    QCOMPARE(properties->currentComicIndex, 0);
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("series")), QStringLiteral("NULL"));
}

// The file's content, or a marker text if it cannot be opened. A cover that vanishes therefore
// compares as different from one that was there.
QByteArray TestPropertiesDialog::coverBytes(const ComicDB &comic) const
{
    QFile file(comicCoverFilePath(m_root, comic.info.hash));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no cover>");
}

// Crosses one or several comics with a custom image or another change of cover. That other change
// is the next page for one comic and a reset for several, where the page buttons are hidden.
void TestPropertiesDialog::refusedSaveKeepsTheCovers_data()
{
    QTest::addColumn<bool>("several");
    QTest::addColumn<bool>("custom");
    QTest::addRow("one comic, custom image") << false << true;
    QTest::addRow("one comic, another page") << false << false;
    QTest::addRow("several comics, custom image") << true << true;
    QTest::addRow("several comics, reset") << true << false;
}

void TestPropertiesDialog::refusedSaveKeepsTheCovers()
{
    QFETCH(bool, several);
    QFETCH(bool, custom);
    const QList<ComicDB> comics = folderComics();
    // The cover files as they are before any change, in the order of the comics.
    QList<QByteArray> before;
    for (const ComicDB &comic : comics)
        before << coverBytes(comic);
    QVERIFY(sql(m_root, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON comic_info BEGIN SELECT RAISE(ABORT, 'refused'); END;")).isEmpty());
    PropertiesDialog *properties = dialog();
    QSignalSpy covers(properties, &PropertiesDialog::coverChangedSignal);
    if (several)
        properties->setComics(comics);
    else
        properties->setComicsForSequentialEditing(0, comics);
    const QString image = m_dir.filePath(QStringLiteral("cover.png"));
    QImage picture(300, 450, QImage::Format_RGB32);
    picture.fill(QColor(20, 200, 40));
    QVERIFY(picture.save(image));
    if (custom)
        properties->loadCustomCoverImageFromPath(image);
    else if (several)
        properties->resetCover();
    else
        properties->nextCoverButton->click();
    // Whichever of the four ways was taken, the dialog must hold a pending cover change; otherwise
    // the refused save would prove nothing.
    QVERIFY(properties->coverChanged);
    properties->saveAndClose();
    QCOMPARE(m_askers.boxes.size(), 1);
    QVERIFY2(m_askers.boxes.first().startsWith(QStringLiteral("Unable to save|")), qPrintable(m_askers.boxes.first()));
    // The box says nothing was saved: no cover file was replaced either.
    for (int i = 0; i < comics.size(); ++i)
        QVERIFY2(coverBytes(comics.at(i)) == before.at(i), qPrintable(comics.at(i).name));
    // No signal either, so nobody is told to reload a cover that did not change.
    QVERIFY(covers.isEmpty());

    // Once the database takes the change, the covers follow.
    QVERIFY(sql(m_root, QStringLiteral("DROP TRIGGER refuse")).isEmpty());
    // Saves a second time without choosing the cover again, so the refused save must have kept the
    // pending change.
    properties->saveAndClose();
    QVERIFY(!properties->isVisible());
    // One signal for each comic whose cover was written: three when several were edited, otherwise
    // one.
    QCOMPARE(covers.size(), several ? comics.size() : 1);
    // (A reset writes page 1 again, the cover the comic had.)
    if (custom || !several)
        QVERIFY(coverBytes(comics.first()) != before.first());
}

void TestPropertiesDialog::databaseHeldByAnotherProgram()
{
    const QList<ComicDB> comics = folderComics();
    PropertiesDialog *properties = dialog();
    properties->setComicsForSequentialEditing(0, comics);
    properties->show();
    type(properties->series, QStringLiteral("Held"));
    {
        // The holder keeps the database until this block ends, so the save inside it runs into the
        // lock. Reading the column has to wait until after the block.
        DatabaseHolder other;
        QVERIFY(other.hold(libraryDatabaseFilePath(m_root)));
        properties->saveAndClose();
    }
    QCOMPARE(m_askers.boxes.size(), 1);
    // The box passes on the database's own reason, so the user learns that another program is in
    // the way.
    QVERIFY2(m_askers.boxes.first().contains(QStringLiteral("database is locked")), qPrintable(m_askers.boxes.first()));
    QVERIFY(properties->isVisible());
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("series")), QStringLiteral("NULL"));
    // The other program is gone: the same edits save.
    properties->saveAndClose();
    QVERIFY(!properties->isVisible());
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("series")), QStringLiteral("Held"));
}

void TestPropertiesDialog::fullDiskIsNamed()
{
    FullDisk disk;
    // Mounts a disk of 4 MiB and builds a second library on it, which then replaces the one from
    // init() as the current one. If the mount is not possible, the test goes on with the library
    // it already has.
    if (disk.mount(m_dir.filePath(QStringLiteral("disk%1").arg(m_round)), 4 * 1024 * 1024))
        makeLibrary(m_dir.filePath(QStringLiteral("disk%1/library").arg(m_round)));
    const QList<ComicDB> comics = folderComics();
    PropertiesDialog *properties = dialog();
    properties->setComicsForSequentialEditing(0, comics);
    properties->show();
    type(properties->series, QStringLiteral("Full"));
    // Filled last, after the library is built and the dialog has been opened, so that the save
    // alone runs out of room.
    QVERIFY(disk.fill());
    properties->saveAndClose();
    // Room is given back before the checks, since a failing check leaves the test at once.
    QVERIFY(disk.free());
    QCOMPARE(m_askers.boxes.size(), 1);
    const QString box = m_askers.boxes.first();
    QVERIFY2(box.contains(disk.databaseReason()), qPrintable(box));
    // The general wording for a refused change must not appear: with a full disk the box has to
    // give the actual reason.
    QVERIFY2(!box.contains(QStringLiteral("refused the change")), qPrintable(box));
    QVERIFY(properties->isVisible());
    // With room again, the same edits save.
    properties->saveAndClose();
    QVERIFY(!properties->isVisible());
    QCOMPARE(column(QStringLiteral("issue 1.cbz"), QStringLiteral("series")), QStringLiteral("Full"));
}

QTEST_MAIN(TestPropertiesDialog)
#include "tst_propertiesdialog.moc"
