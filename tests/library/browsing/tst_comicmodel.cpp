/*
 * Runs ComicModel against small comic libraries built on disk and checks its rows, its signals and
 * what it writes to the database. A typical test builds a TestLibrary, adjusts database rows
 * through it, loads a model by one of its sources (folder, favourites, label, reading list,
 * recent, reading), edits through the model, then compares the model's data and spied signals with
 * values read straight from the database. Tests that use both declare the library before the
 * model, so the model is destroyed first. Table-driven tests take their rows from the matching
 * _data slot.
 */
#include "browsingtestsupport.h"
#include "comicitem.h"
#include "comicmodel.h"

#include <QAbstractItemModelTester>
#include <QDataStream>
#include <QDate>
#include <QLocale>
#include <QMimeData>
#include <QSignalSpy>

namespace {

// Reads the names row by row in the model's current order, so comparing the result checks sorting,
// membership and duplicates at once. An empty model gives an empty list.
QStringList fileNames(const ComicModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, 0).data(ComicModel::FileNameRole).toString();
    return names;
}

// Builds a drag payload by hand, for cases that mimeData() on selected indexes would not easily
// give, such as repeated ids or a drag onto a model without rows. The ids are streamed in the
// given order and duplicates are kept. The caller owns the returned object; the tests hold it in a
// std::unique_ptr.
QMimeData *dragOf(const QList<qulonglong> &ids)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << ids;
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("application/zimbrellibrary-comics-ids"), bytes);
    return mime;
}

// Pairs a model with Qt's consistency checker. In Fatal mode a broken model contract, such as row
// signals that disagree with rowCount(), aborts the run, so each test using this also checks the
// signal protocol without asking for it. The member order matters: tester takes the address of
// model, so model must be built first and destroyed last.
struct Tested {
    ComicModel model;
    QAbstractItemModelTester tester { &model, QAbstractItemModelTester::FailureReportingMode::Fatal };
};

} // namespace

// Qt Test calls each private slot as a test, and calls a slot ending in _data first to fill the
// table for the slot of the same name. Such a pair must keep matching names, and the column names
// in addColumn must match those in QFETCH.
class TestComicModel : public QObject
{
    Q_OBJECT

private slots:
    void emptyModel();
    void sortOrder_data();
    void sortOrder();
    void displayAndRoles_data();
    void displayAndRoles();
    void coverRevisions();
    void reloadWithOneChangeEmitsOneDataChanged();
    void reloadAfterScannerUpdateRemovesAndInserts();
    void markReadWritesAndNotifiesPerRange();
    void failedWritesChangeNothing_data();
    void failedWritesChangeNothing();
    void readingRemovalStartsAtPageOne();
    void favoritesAddRemoveAndEmpty();
    void invalidIndexesAreSkipped();
    void labelDropReorders();
    void dropsRefused_data();
    void dropsRefused();
    void failedDropMovesNothing();
    void readingListSources();
    void searchResultsReplaceRows();
    void deletionTransaction();
    void ratingsTransaction();
};

// Covers a model that has never loaded anything. Both counts are 0 here, while a loaded one has 20
// columns, yet headers and role names must already answer without any rows.
void TestComicModel::emptyModel()
{
    Tested t;
    QCOMPARE(t.model.rowCount(), 0);
    QCOMPARE(t.model.columnCount(), 0);
    QCOMPARE(t.model.headerData(ComicModel::Title, Qt::Horizontal).toString(), QStringLiteral("Title"));
    QCOMPARE(t.model.headerData(ComicModel::Number, Qt::Horizontal).toString(), QStringLiteral("#"));
    // The id column has no caption, so its header must be an invalid value rather than an empty
    // string.
    QVERIFY(!t.model.headerData(ComicModel::Id, Qt::Horizontal).isValid());
    QCOMPARE(t.model.roleNames().value(ComicModel::StoryArcRole), QByteArray("story_arc"));
    // Pins the number as well as the name, so a change to the role enum that shifts StoryArcRole
    // fails here even if the name still maps correctly.
    QCOMPARE(int(ComicModel::StoryArcRole), 279);
}

// The three lists of a row run in parallel: files[i] gets numbers[i], and expected is the order
// after loading. In the first row a.cbz has 10 and b.cbz has 2, so numeric order gives b, a, and
// c.cbz without a number comes last. Comparing as plain text would put "10" before "2".
void TestComicModel::sortOrder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("numbers"); // "" for none
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("numbers, then unnumbered")
        << QStringList { "a.cbz", "b.cbz", "c.cbz" } << QStringList { "10", "2", "" }
        << QStringList { "b.cbz", "a.cbz", "c.cbz" };
    QTest::addRow("unnumbered in natural order")
        << QStringList { "Issue 10.cbz", "Issue 2.cbz", "Issue 1.cbz" } << QStringList { "", "", "" }
        << QStringList { "Issue 1.cbz", "Issue 2.cbz", "Issue 10.cbz" };
    // The capital letters would sort first in a plain comparison too, so the row relies on the
    // numbers as well: ignoring case, the names differ first at 9 against 10, and 9 must win.
    QTest::addRow("case does not count")
        << QStringList { "abc 10.cbz", "ABC 9.cbz" } << QStringList { "", "" }
        << QStringList { "ABC 9.cbz", "abc 10.cbz" };
    QTest::addRow("numbers in natural order, not by file name")
        << QStringList { "x.cbz", "y.cbz", "z.cbz" } << QStringList { "12", "1", "3" }
        << QStringList { "y.cbz", "z.cbz", "x.cbz" };
}

// Builds the files in one folder, stores the numbers, and only then loads the model, since the
// order is compared as it stands right after loading.
void TestComicModel::sortOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, expected);
    TestLibrary library;
    QStringList paths;
    for (const QString &file : files)
        paths << QStringLiteral("/Folder/") + file;
    QString error;
    QVERIFY2(library.build(paths, &error), qPrintable(error));
    for (int i = 0; i < files.size(); ++i) {
        // An empty string in the table means the comic keeps whatever the build gave it, so no
        // number is written for it.
        if (!numbers.at(i).isEmpty())
            QVERIFY(library.setInfo(files.at(i), QStringLiteral("number = '%1'").arg(numbers.at(i))));
    }
    Tested t;
    t.model.loadFolder(library.folderId(QStringLiteral("/Folder")), library.dataPath());
    QCOMPARE(fileNames(t.model), expected);
    QCOMPARE(t.model.mode(), ComicModel::Folder);
    // A folder's order follows from the comics' numbers and names, so manual resorting must be
    // off; favourites and lists without children turn it on.
    QVERIFY(!t.model.isResortingEnabled());
}

// Each row gives SQL assignments for the single comic's info, the column and role to ask for, and
// the expected value. Rows that ask for a special role use column 0, because the role alone picks
// the field. QVariant() as the expected value means that the model must answer nothing.
void TestComicModel::displayAndRoles_data()
{
    QTest::addColumn<QString>("assignments");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    const int display = Qt::DisplayRole;
    // The stored text is day first: 3/7/1999 is 3 July, not 7 March. The expected text is made
    // with the default QLocale, so the row holds on machines with other regional settings.
    QTest::addRow("day/month/year date") << "date = '3/7/1999'" << int(ComicModel::PublicationDate) << display
                                         << QVariant(QLocale().toString(QDate(1999, 7, 3), QLocale::ShortFormat));
    QTest::addRow("date role") << "date = '3/7/1999'" << 0 << int(ComicModel::PublicationDateRole)
                               << QVariant(QLocale().toString(QDate(1999, 7, 3), QLocale::ShortFormat));
    QTest::addRow("month/year as stored") << "date = '7/1999'" << int(ComicModel::PublicationDate) << display
                                          << QVariant(QStringLiteral("7/1999"));
    // Splitting on slashes still gives three parts here, but the month is empty, so no date can be
    // made and the stored text must come through unchanged.
    QTest::addRow("empty part as stored") << "date = '3//1999'" << int(ComicModel::PublicationDate) << display
                                          << QVariant(QStringLiteral("3//1999"));
    // The size is read from what follows the first 40 characters of the hash. Cutting the hash to
    // 40 leaves nothing to read, which must show as 0.00 B. The next row appends '2048' instead,
    // and 2048 / 1024 gives 2.00 KB.
    QTest::addRow("no size in hash") << "hash = substr(hash, 1, 40)" << int(ComicModel::SizeColumn) << display
                                     << QVariant(QStringLiteral("0.00 B"));
    QTest::addRow("size in KB") << "hash = substr(hash, 1, 40) || '2048'" << 0 << int(ComicModel::SizeRole)
                                << QVariant(QStringLiteral("2.00 KB"));
    // This row and the next differ only in currentPage: with the read flag at 0, page 2 counts as
    // read and page 1 does not. The third row sets the flag and stays on page 1, so either
    // condition is enough alone.
    QTest::addRow("read by reaching the last page") << "read = 0, currentPage = 2" << int(ComicModel::ReadColumn)
                                                    << display << QVariant(QStringLiteral("yes"));
    QTest::addRow("not read") << "read = 0, currentPage = 1" << int(ComicModel::ReadColumn) << display
                              << QVariant(QStringLiteral("no"));
    QTest::addRow("read flag") << "read = 1, currentPage = 1" << int(ComicModel::ReadColumn) << display
                               << QVariant(QStringLiteral("yes"));
    // The stored page is 1, but a comic that has not been opened must show a dash instead of a
    // page number.
    QTest::addRow("page of an unopened comic") << "hasBeenOpened = 0, currentPage = 1"
                                               << int(ComicModel::CurrentPage) << display
                                               << QVariant(QStringLiteral("-"));
    QTest::addRow("readable title with number") << "number = '12', title = 'The Title'" << 0
                                                << int(ComicModel::ReadableTitleRole)
                                                << QVariant(QStringLiteral("#12 The Title"));
    QTest::addRow("readable title without either") << "number = NULL, title = NULL" << 0
                                                   << int(ComicModel::ReadableTitleRole)
                                                   << QVariant(QStringLiteral("one.cbz"));
    QTest::addRow("title falls back to file name") << "title = NULL" << 0 << int(ComicModel::TitleRole)
                                                   << QVariant(QStringLiteral("one.cbz"));
    QTest::addRow("parent id role answers nothing") << "" << 0 << int(ComicModel::ParentIdRole) << QVariant();
    QTest::addRow("path role answers nothing") << "" << 0 << int(ComicModel::PathRole) << QVariant();
    // The column's display text stays empty although a rating of 4 is stored; the value is reached
    // through RatingRole, which the next row checks.
    QTest::addRow("rating column shows nothing") << "rating = 4" << int(ComicModel::Rating) << display << QVariant();
    QTest::addRow("rating role") << "rating = 4" << 0 << int(ComicModel::RatingRole) << QVariant(4);
    QTest::addRow("right-aligned pages") << "" << int(ComicModel::NumPages) << int(Qt::TextAlignmentRole)
                                         << QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    QTest::addRow("left-aligned title") << "" << int(ComicModel::Title) << int(Qt::TextAlignmentRole)
                                        << QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
}

// Loads one comic with the row's assignments applied and asks the model for a single value. The
// comic is changed before loading, so no reload is needed.
void TestComicModel::displayAndRoles()
{
    QFETCH(QString, assignments);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    TestLibrary library;
    QString error;
    QVERIFY2(library.build({ QStringLiteral("/F/one.cbz") }, &error), qPrintable(error));
    if (!assignments.isEmpty())
        QVERIFY(library.setInfo(QStringLiteral("one.cbz"), assignments));
    Tested t;
    t.model.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    QCOMPARE(t.model.rowCount(), 1);
    QCOMPARE(t.model.columnCount(), 20);
    const QVariant value = t.model.index(0, column).data(role);
    // An absent value needs its own branch: an invalid QVariant turns into an empty string, so
    // comparing strings would also accept a real but empty answer. Other values are compared as
    // strings, so an integer and a double both holding 4 are equal.
    if (!expected.isValid())
        QVERIFY2(!value.isValid() || value.isNull(), qPrintable(value.toString()));
    else
        QCOMPARE(value.toString(), expected.toString());
}

// A cover's file keeps its path when its picture changes, so the model marks the change in the
// URL's query. Two calls to markCoverChanged must give revision=2 and one dataChanged each, while
// the local path stays the same.
void TestComicModel::coverRevisions()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/one.cbz") }));
    Tested t;
    t.model.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    const QString hash = library.info(QStringLiteral("one.cbz"), QStringLiteral("hash"));
    const QUrl plain = t.model.index(0, 0).data(ComicModel::CoverPathRole).toUrl();
    QCOMPARE(plain.toLocalFile(), library.dataPath() + QStringLiteral("/covers/") + hash + QStringLiteral(".jpg"));
    // Until a cover is marked as changed the URL must carry no query at all, not revision=0.
    QVERIFY(!plain.hasQuery());
    const ComicDB comic = t.model.comicAt(t.model.index(0, 0));
    QCOMPARE(comic.id, library.comicId(QStringLiteral("one.cbz")));
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    t.model.markCoverChanged(comic);
    t.model.markCoverChanged(comic);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(t.model.index(0, 0).data(ComicModel::CoverPathRole).toUrl().query(), QStringLiteral("revision=2"));
    // The scanner made the cover the model names.
    const QStringList covers = t.model.coverPaths(library.root());
    QCOMPARE(covers, QStringList { plain.toLocalFile() });
    QVERIFY(QFileInfo::exists(covers.first()));
    const QList<ComicDB> all = t.model.allComics();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().info.hash, hash);
    // Whether a row can be dragged depends on the column: the same comic can be dragged by its
    // title but not by its rating.
    QVERIFY(!(t.model.flags(t.model.index(0, ComicModel::Rating)) & Qt::ItemIsDragEnabled));
    QVERIFY(t.model.flags(t.model.index(0, ComicModel::Title)) & Qt::ItemIsDragEnabled);
}

// Checks that reload() compares the fresh rows with the shown ones instead of resetting, so views
// can keep selection and scroll position. With nothing changed in the database it must stay
// silent; with one comic changed it must report that row alone.
void TestComicModel::reloadWithOneChangeEmitsOneDataChanged()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/a.cbz"), QStringLiteral("/F/b.cbz"), QStringLiteral("/F/c.cbz") }));
    Tested t;
    t.model.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&t.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&t.model, &QAbstractItemModel::modelReset);
    t.model.reload();
    QCOMPARE(changed.size(), 0);

    QVERIFY(library.setInfo(QStringLiteral("b.cbz"), QStringLiteral("read = 1")));
    t.model.reload();
    QCOMPARE(changed.size(), 1);
    const auto topLeft = changed.first().at(0).value<QModelIndex>();
    const auto bottomRight = changed.first().at(1).value<QModelIndex>();
    // Only b.cbz changed, and it stands at row 1 between a and c. The single range must therefore
    // start and end at row 1 and cover the columns from 0 to the last one.
    QCOMPARE(topLeft.row(), 1);
    QCOMPARE(bottomRight.row(), 1);
    QCOMPARE(topLeft.column(), 0);
    QCOMPARE(bottomRight.column(), t.model.columnCount() - 1);
    QCOMPARE(t.model.index(1, ComicModel::ReadColumn).data().toString(), QStringLiteral("yes"));
    QCOMPARE(inserted.size() + removed.size() + reset.size(), 0);
}

// Starts with issues 1, 3 and 5, then deletes 5 and adds 2 on disk and through the scanner. The
// reload has to come out as one insertion and one removal, with issues 1 and 3 left in place.
void TestComicModel::reloadAfterScannerUpdateRemovesAndInserts()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/issue 1.cbz"), QStringLiteral("/F/issue 3.cbz"),
                            QStringLiteral("/F/issue 5.cbz") }));
    Tested t;
    t.model.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    QVERIFY(QFile::remove(library.root() + QStringLiteral("/F/issue 5.cbz")));
    QVERIFY(library.add({ QStringLiteral("/F/issue 2.cbz") }));
    QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&t.model, &QAbstractItemModel::rowsRemoved);
    t.model.reload();
    QCOMPARE(fileNames(t.model), (QStringList { "issue 1.cbz", "issue 2.cbz", "issue 3.cbz" }));
    QCOMPARE(inserted.size(), 1);
    // Argument 1 of rowsInserted is the first new row. Issue 2 belongs between 1 and 3, so that is
    // row 1, whichever of the insertion and the removal happens first.
    QCOMPARE(inserted.first().at(1).toInt(), 1);
    QCOMPARE(removed.size(), 1);
}

// Follows several edits through model and database in one library, so later steps build on earlier
// ones: 2.cbz is marked read first and unread afterwards. The starting values of 2.cbz give the
// unread step something to clear.
void TestComicModel::markReadWritesAndNotifiesPerRange()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz"), QStringLiteral("/F/3.cbz"),
                            QStringLiteral("/F/4.cbz") }));
    QVERIFY(library.setInfo(QStringLiteral("2.cbz"), QStringLiteral("hasBeenOpened = 1, lastTimeOpened = 5")));
    Tested t;
    t.model.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    // Unsorted rows 3, 0, 1: two runs, 0-1 and 3.
    const auto marks = t.model.markComicsRead({ t.model.index(3, 0), t.model.index(0, 0), t.model.index(1, 0) },
                                              Zimbrel::Read);
    // The returned list has one status per row of the model, not per index passed in: three
    // indexes go in, four statuses come out, and row 2 stays Unread.
    QCOMPARE(marks, (QList<Zimbrel::ZimbrelComicReadStatus> { Zimbrel::Read, Zimbrel::Read, Zimbrel::Unread,
                                                              Zimbrel::Read }));
    QCOMPARE(library.sql(QStringLiteral("SELECT c.fileName FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId "
                                        "WHERE ci.read = 1 ORDER BY c.fileName")),
             QStringLiteral("1.cbz\n2.cbz\n4.cbz"));
    // Rows 0 and 1 touch and share one signal, while row 3 needs its own because row 2 was not
    // changed. The ranges come in ascending order although the indexes were passed as 3, 0, 1.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 1);
    QCOMPARE(changed.at(1).at(0).value<QModelIndex>().row(), 3);
    QCOMPARE(changed.at(1).at(1).value<QModelIndex>().row(), 3);

    changed.clear();
    t.model.markComicsRead({ t.model.index(1, 0) }, Zimbrel::Unread);
    // Marking unread also resets the reading state: not opened, page 1, no last opening time. The
    // ifnull is needed because in SQL joining text with NULL gives NULL, which would hide the
    // other three values.
    QCOMPARE(library.info(QStringLiteral("2.cbz"), QStringLiteral("read || '|' || hasBeenOpened || '|' || currentPage "
                                                                  "|| '|' || ifnull(lastTimeOpened, 'null')")),
             QStringLiteral("0|0|1|null"));
    QCOMPARE(t.model.index(1, ComicModel::CurrentPage).data().toString(), QStringLiteral("-"));
    QCOMPARE(changed.size(), 1);

    QVERIFY(t.model.changeComicsType({ t.model.index(2, 0) }, Zimbrel::FileType::Manga));
    QCOMPARE(library.info(QStringLiteral("3.cbz"), QStringLiteral("type")), QStringLiteral("1"));
    QCOMPARE(t.model.index(2, 0).data(ComicModel::TypeRole).toInt(), 1);

    t.model.updateRating(4, t.model.index(0, ComicModel::Rating));
    QCOMPARE(library.info(QStringLiteral("1.cbz"), QStringLiteral("rating")).toDouble(), 4.0);
    QVERIFY(t.model.clearComicRating(t.model.index(0, ComicModel::Rating)));
    QCOMPARE(library.info(QStringLiteral("1.cbz"), QStringLiteral("rating")).toDouble(), 0.0);

    // Numbers are handed out in the order of the indexes, counting up from 7: 3.cbz gets 7 and
    // 4.cbz gets 8. The call returns the id of the first comic renumbered, and both comics are
    // flagged as edited.
    const qulonglong first = t.model.renumberComics({ t.model.index(2, 0), t.model.index(3, 0) }, 7);
    QCOMPARE(first, library.comicId(QStringLiteral("3.cbz")));
    QCOMPARE(library.info(QStringLiteral("3.cbz"), QStringLiteral("number || '|' || edited")), QStringLiteral("7|1"));
    QCOMPARE(library.info(QStringLiteral("4.cbz"), QStringLiteral("number || '|' || edited")), QStringLiteral("8|1"));
}

// Each row names an edit and the statement kind and table that the database is made to refuse.
// They must match what the edit really writes: adding favourites inserts list rows, while the
// other four edits update comic_info.
void TestComicModel::failedWritesChangeNothing_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("refusedKind");
    QTest::addColumn<QString>("refusedTable");
    QTest::addRow("mark read") << "read" << "UPDATE" << "comic_info";
    QTest::addRow("change type") << "type" << "UPDATE" << "comic_info";
    QTest::addRow("rating") << "rating" << "UPDATE" << "comic_info";
    QTest::addRow("add to favourites") << "favorite" << "INSERT" << "comic_default_reading_list";
    QTest::addRow("remove from reading") << "reading" << "UPDATE" << "comic_info";
}

// When the database refuses a write, the model must not run ahead of it: no signals, no changed
// rows, no changed items. The same checks run for each edit, so a new edit needs a row in the
// table and a branch here.
void TestComicModel::failedWritesChangeNothing()
{
    QFETCH(QString, edit);
    QFETCH(QString, refusedKind);
    QFETCH(QString, refusedTable);
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz") }));
    // Both comics are marked as opened, so that the continue reading source also shows two rows
    // and the shared checks below can count on them.
    QVERIFY(library.setInfo(QStringLiteral("1.cbz"), QStringLiteral("hasBeenOpened = 1, lastTimeOpened = 100")));
    QVERIFY(library.setInfo(QStringLiteral("2.cbz"), QStringLiteral("hasBeenOpened = 1, lastTimeOpened = 50")));
    const QString before = library.sql(QStringLiteral(".dump"));
    QVERIFY(library.refuse(refusedKind, refusedTable));
    // The refusal itself shows up in the dump, so the state to compare with has to be taken after
    // it is installed. The dump from before serves only the last check, which proves that the
    // refusal was really put in place.
    const QString refusedDump = library.sql(QStringLiteral(".dump"));
    Tested t;
    if (edit == QLatin1String("reading"))
        t.model.loadContinueReading(library.dataPath());
    else
        t.model.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    QCOMPARE(t.model.rowCount(), 2);
    QList<QList<QVariant>> rowsBefore;
    // Keeps the values of each item from before the edit. Comparing them later catches an item
    // that was altered without a dataChanged signal, which the spies alone would miss.
    for (int row = 0; row < 2; ++row)
        rowsBefore << static_cast<ComicItem *>(t.model.index(row, 0).internalPointer())->values();
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&t.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy favorites(&t.model, &ComicModel::favoritesChanged);
    const QModelIndexList both { t.model.index(0, 0), t.model.index(1, 0) };
    if (edit == QLatin1String("read"))
        t.model.markComicsRead(both, Zimbrel::Read);
    else if (edit == QLatin1String("type"))
        QVERIFY(!t.model.changeComicsType(both, Zimbrel::FileType::Manga));
    else if (edit == QLatin1String("rating"))
        t.model.updateRating(3, t.model.index(0, ComicModel::Rating));
    else if (edit == QLatin1String("favorite"))
        t.model.addIndexesToFavorites(both);
    else
        t.model.deleteComicsFromReading(both);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(favorites.size(), 0);
    QCOMPARE(t.model.rowCount(), 2);
    for (int row = 0; row < 2; ++row)
        QCOMPARE(static_cast<ComicItem *>(t.model.index(row, 0).internalPointer())->values(), rowsBefore.at(row));
    // Comparing the whole dump rather than one field also catches a partial write, for example one
    // comic updated and the other refused.
    QCOMPARE(library.sql(QStringLiteral(".dump")), refusedDump);
    QVERIFY(before != refusedDump);
}

// Taking comics out of continue reading resets them to unopened and page 1. 1.cbz starts on page 2
// and 2.cbz has no page count, so the reset is checked both with progress made and with numPages
// being NULL.
void TestComicModel::readingRemovalStartsAtPageOne()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz"), QStringLiteral("/F/3.cbz") }));
    QVERIFY(library.setInfo(QStringLiteral("1.cbz"), QStringLiteral("hasBeenOpened = 1, currentPage = 2, "
                                                                      "read = 0, lastTimeOpened = 30")));
    QVERIFY(library.setInfo(QStringLiteral("2.cbz"), QStringLiteral("hasBeenOpened = 1, lastTimeOpened = 20, "
                                                                      "numPages = NULL")));
    QVERIFY(library.setInfo(QStringLiteral("3.cbz"), QStringLiteral("hasBeenOpened = 1, lastTimeOpened = 10")));
    Tested t;
    t.model.loadContinueReading(library.dataPath());
    // The list is ordered by last opening time, latest first: 30, 20, 10.
    QCOMPARE(fileNames(t.model), (QStringList { "1.cbz", "2.cbz", "3.cbz" }));
    QSignalSpy empty(&t.model, &ComicModel::isEmpty);
    t.model.deleteComicsFromReading({ t.model.index(0, 0), t.model.index(1, 0) });
    QCOMPARE(fileNames(t.model), QStringList { "3.cbz" });
    QCOMPARE(library.info(QStringLiteral("2.cbz"), QStringLiteral("hasBeenOpened || '|' || currentPage || '|' || read")),
             QStringLiteral("0|1|0"));
    QCOMPARE(library.info(QStringLiteral("1.cbz"), QStringLiteral("hasBeenOpened || '|' || currentPage")),
             QStringLiteral("0|1"));
    // One comic remains, so the signal for an empty model must not have been sent.
    QCOMPARE(empty.size(), 0);

    // Marking unread in the Reading list keeps the row; reload merges it away.
    t.model.markComicsRead({ t.model.index(0, 0) }, Zimbrel::Unread);
    QCOMPARE(t.model.rowCount(), 1);
    QSignalSpy removed(&t.model, &QAbstractItemModel::rowsRemoved);
    t.model.reload();
    QCOMPARE(t.model.rowCount(), 0);
    QCOMPARE(removed.size(), 1);
}

// Follows favourites from a folder view into the favourites view: adding in a given order, adding
// again with a duplicate, then loading the list and emptying it.
void TestComicModel::favoritesAddRemoveAndEmpty()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz"), QStringLiteral("/F/3.cbz") }));
    Tested t;
    t.model.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    QSignalSpy favorites(&t.model, &ComicModel::favoritesChanged);
    const qulonglong one = library.comicId(QStringLiteral("1.cbz"));
    const qulonglong three = library.comicId(QStringLiteral("3.cbz"));
    t.model.addComicsToFavorites({ three, one });
    QCOMPARE(favorites.size(), 1);
    // The ids are passed as 3.cbz, then 1.cbz, which is the reverse of the rows shown. Both the
    // signal and the stored ordering must keep the caller's order, not the model's.
    QCOMPARE(favorites.first().first().value<QList<qulonglong>>(), (QList<qulonglong> { three, one }));
    QCOMPARE(library.sql(QStringLiteral("SELECT comic_id FROM comic_default_reading_list WHERE "
                                        "default_reading_list_id = 1 ORDER BY ordering")),
             QStringLiteral("%1\n%2").arg(three).arg(one));
    // Again, with one already there: the new one goes after, the old one keeps its place.
    t.model.addComicsToFavorites({ one, library.comicId(QStringLiteral("2.cbz")) });
    // Two comics were there and one of the two added now is new, so the count is 3. A result of 4
    // would mean that 1.cbz was stored twice.
    QCOMPARE(library.sql(QStringLiteral("SELECT count(*) FROM comic_default_reading_list")), QStringLiteral("3"));
    QVERIFY(t.model.isInFavorites(t.model.index(0, 0)));

    t.model.loadFavorites(library.dataPath());
    QCOMPARE(fileNames(t.model), (QStringList { "3.cbz", "1.cbz", "2.cbz" }));
    QVERIFY(t.model.isResortingEnabled());
    QSignalSpy empty(&t.model, &ComicModel::isEmpty);
    t.model.deleteComicsFromFavorites({ t.model.index(0, 0), t.model.index(1, 0), t.model.index(2, 0) });
    QCOMPARE(t.model.rowCount(), 0);
    // Three rows go in one call, yet the empty signal must be sent once, not per row.
    QCOMPARE(empty.size(), 1);
    QCOMPARE(library.sql(QStringLiteral("SELECT count(*) FROM comic_default_reading_list")), QStringLiteral("0"));
}

// Covers ids and indexes that do not belong to the rows shown. 3.cbz lies in folder G while the
// model shows F, so the model has no row for it even though it exists in the same database.
void TestComicModel::invalidIndexesAreSkipped()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz"), QStringLiteral("/G/3.cbz") }));
    Tested t;
    t.model.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    const qulonglong one = library.comicId(QStringLiteral("1.cbz"));
    const qulonglong other = library.comicId(QStringLiteral("3.cbz"));
    const QModelIndexList indexes = t.model.indexesForComicIds({ other, one });
    // The result keeps one index per id, in the order asked, with an invalid index for an id not
    // shown. Callers can match ids and indexes by position; comicsAt then drops the invalid ones,
    // leaving one comic.
    QCOMPARE(indexes.size(), 2);
    QVERIFY(!indexes.at(0).isValid());
    QCOMPARE(indexes.at(1).row(), 0);
    const QList<ComicDB> comics = t.model.comicsAt(indexes);
    QCOMPARE(comics.size(), 1);
    QCOMPARE(comics.first().id, one);
    // A label add of a shown and an unshown comic writes the shown one only.
    QVERIFY(library.exec(QStringLiteral("INSERT INTO label (name, color, ordering) VALUES ('L', 'red', 1);")));
    const qulonglong label = library.sql(QStringLiteral("SELECT id FROM label")).toULongLong();
    t.model.addComicsToLabel({ other, one }, label);
    QCOMPARE(library.sql(QStringLiteral("SELECT comic_id FROM comic_label")), QString::number(one));
    // Indexes of another model are not rows of this one.
    ComicModel elsewhere;
    // The foreign index is also row 0, a row number that exists in the tested model. Going by the
    // row alone would mark 1.cbz, so the model must check which model the index belongs to.
    elsewhere.loadFolder(library.folderId(QStringLiteral("/G")), library.dataPath());
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    t.model.markComicsRead({ elsewhere.index(0, 0) }, Zimbrel::Read);
    QCOMPARE(library.info(QStringLiteral("3.cbz"), QStringLiteral("read")), QStringLiteral("0"));
    QCOMPARE(changed.size(), 0);
}

// Drops rows inside a label and checks that the model, the signals and the stored ordering agree.
// The eight comics start with ordering equal to their row, which makes each expected list easy to
// work out.
void TestComicModel::labelDropReorders()
{
    TestLibrary library;
    QStringList comics;
    for (int i = 0; i < 8; ++i)
        comics << QStringLiteral("/F/c%1.cbz").arg(i);
    QVERIFY(library.build(comics));
    QVERIFY(library.exec(QStringLiteral("INSERT INTO label (name, color, ordering) VALUES ('L', 'red', 1);")));
    const qulonglong label = library.sql(QStringLiteral("SELECT id FROM label")).toULongLong();
    QList<qulonglong> ids;
    for (int i = 0; i < 8; ++i) {
        ids << library.comicId(QStringLiteral("c%1.cbz").arg(i));
        QVERIFY(library.exec(QStringLiteral("INSERT INTO comic_label (label_id, comic_id, ordering) VALUES (%1, %2, %3);")
                                 .arg(label)
                                 .arg(ids.last())
                                 .arg(i)));
    }
    Tested t;
    t.model.loadLabel(label, library.dataPath());
    QCOMPARE(t.model.rowCount(), 8);
    std::unique_ptr<QMimeData> drag(t.model.mimeData({ t.model.index(1, 0), t.model.index(3, 0) }));
    QVERIFY(t.model.canDropMimeData(drag.get(), Qt::MoveAction, 6, 0, {}));
    QSignalSpy resorted(&t.model, &ComicModel::resortedIndexes);
    QSignalSpy selected(&t.model, &ComicModel::newSelectedIndex);
    QSignalSpy moved(&t.model, &QAbstractItemModel::rowsMoved);
    QVERIFY(t.model.dropMimeData(drag.get(), Qt::MoveAction, 6, 0, {}));
    // Rows 1 and 3 are dropped before row 6. The rows left above that point are 0, 2, 4, 5, so the
    // dragged ones land at rows 4 and 5, followed by 6 and 7.
    QCOMPARE(fileNames(t.model), (QStringList { "c0.cbz", "c2.cbz", "c4.cbz", "c5.cbz", "c1.cbz", "c3.cbz", "c6.cbz",
                                                "c7.cbz" }));
    QCOMPARE(resorted.size(), 1);
    // Entry i holds the old row of what now stands at row i: the 1 at position 4 says that c1
    // moved from row 1 to row 4.
    QCOMPARE(resorted.first().first().value<QList<int>>(), (QList<int> { 0, 2, 4, 5, 1, 3, 6, 7 }));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().value<QModelIndex>().row(), 5);
    // Only a lower limit is checked, since the same result can be reached with one or more row
    // moves.
    QVERIFY(moved.size() >= 1);
    QCOMPARE(library.sql(QStringLiteral("SELECT c.fileName FROM comic_label cl JOIN comic c ON c.id = cl.comic_id "
                                        "WHERE cl.label_id = %1 ORDER BY cl.ordering").arg(label)),
             QStringLiteral("c0.cbz\nc2.cbz\nc4.cbz\nc5.cbz\nc1.cbz\nc3.cbz\nc6.cbz\nc7.cbz"));
    QCOMPARE(library.sql(QStringLiteral("SELECT group_concat(ordering) FROM (SELECT ordering FROM comic_label "
                                        "ORDER BY ordering)")),
             QStringLiteral("0,1,2,3,4,5,6,7"));

    // Onto one of the dragged rows: refused, nothing moves.
    std::unique_ptr<QMimeData> again(t.model.mimeData({ t.model.index(4, 0) }));
    QVERIFY(!t.model.dropMimeData(again.get(), Qt::MoveAction, 4, 0, {}));
    // Upwards, in the data's order: rows 7 and 6 onto row 0, each id once per dragged column.
    std::unique_ptr<QMimeData> up(dragOf({ ids.at(7), ids.at(7), ids.at(6), ids.at(6) }));
    // The signal gives old row numbers, so the names must be captured before the drop to translate
    // them afterwards.
    const QStringList beforeUp = fileNames(t.model);
    QVERIFY(t.model.dropMimeData(up.get(), Qt::MoveAction, 0, 0, {}));
    // Each id comes twice in the drag but must be moved once. c7 stands before c6 because the drag
    // lists it first, although c6 was the higher row before the drop.
    QCOMPARE(fileNames(t.model).mid(0, 3), (QStringList { "c7.cbz", "c6.cbz", "c0.cbz" }));
    QCOMPARE(selected.last().first().value<QModelIndex>().row(), 0);
    // The flow reorders its covers by this list: it must give the rows as they now stand, the
    // dragged ones in the order of the drag, not sorted.
    QCOMPARE(resorted.size(), 2);
    QStringList reordered;
    for (int old : resorted.last().first().value<QList<int>>())
        reordered << beforeUp.at(old);
    // Looking up the old names through the list must rebuild the new order. Here the list has to
    // begin with 7, 6, 0; a sorted list of dragged rows would begin with 6, 7 and fail.
    QCOMPARE(reordered, fileNames(t.model));
}

// Names the sources whose order is not the user's to set: it follows from the comics, from time,
// from a search, or from several lists joined together.
void TestComicModel::dropsRefused_data()
{
    QTest::addColumn<QString>("source");
    QTest::addRow("folder") << "folder";
    QTest::addRow("reading") << "reading";
    QTest::addRow("recent") << "recent";
    QTest::addRow("search results") << "search";
    QTest::addRow("reading list with a child list") << "parent list";
}

void TestComicModel::dropsRefused()
{
    QFETCH(QString, source);
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz") }));
    // List 5 holds the comics itself and also has the child list 6. The child alone makes list 5
    // refuse drops, even though no comic is in the child.
    QVERIFY(library.exec(QStringLiteral(
        "INSERT INTO reading_list (id, name) VALUES (5, 'P');"
        "INSERT INTO reading_list (id, name, parentId, ordering) VALUES (6, 'C', 5, 0);"
        "INSERT INTO comic_reading_list (reading_list_id, comic_id, ordering) SELECT 5, id, id FROM comic;")));
    Tested t;
    if (source == QLatin1String("folder"))
        t.model.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    else if (source == QLatin1String("reading"))
        t.model.loadContinueReading(library.dataPath());
    else if (source == QLatin1String("recent"))
        t.model.loadRecent(library.dataPath());
    else if (source == QLatin1String("search"))
        t.model.setModelData(new QList<ComicItem *>, library.dataPath());
    else
        t.model.loadReadingList(5, library.dataPath());
    std::unique_ptr<QMimeData> drag(dragOf({ library.comicId(QStringLiteral("1.cbz")) }));
    QVERIFY(!t.model.canDropMimeData(drag.get(), Qt::MoveAction, 1, 0, {}));
    // dropMimeData is called directly after canDropMimeData has said no, because it must refuse by
    // itself and not rely on its caller having asked.
    QVERIFY(!t.model.dropMimeData(drag.get(), Qt::MoveAction, 1, 0, {}));
}

// Dropping row 0 at row 3, the end, would give 2, 3, 1 if it worked. The update of the ordering is
// refused, so the drop must return false and leave rows and signals as if it had not been tried.
void TestComicModel::failedDropMovesNothing()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz"), QStringLiteral("/F/3.cbz") }));
    QVERIFY(library.exec(QStringLiteral("INSERT INTO comic_default_reading_list (default_reading_list_id, comic_id, "
                                        "ordering) SELECT 1, id, id FROM comic;")));
    QVERIFY(library.refuse(QStringLiteral("UPDATE"), QStringLiteral("comic_default_reading_list")));
    Tested t;
    t.model.loadFavorites(library.dataPath());
    const QStringList before = fileNames(t.model);
    QSignalSpy moved(&t.model, &QAbstractItemModel::rowsMoved);
    QSignalSpy resorted(&t.model, &ComicModel::resortedIndexes);
    std::unique_ptr<QMimeData> drag(t.model.mimeData({ t.model.index(0, 0) }));
    QVERIFY(!t.model.dropMimeData(drag.get(), Qt::MoveAction, 3, 0, {}));
    QCOMPARE(fileNames(t.model), before);
    QCOMPARE(moved.size(), 0);
    QCOMPARE(resorted.size(), 0);
}

// Checks what reading lists and the recent view contain and in which order. List 5 has two comics
// of its own and two child lists, and comic 2 is in both the parent and the child named Second.
void TestComicModel::readingListSources()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz"), QStringLiteral("/F/3.cbz") }));
    const qulonglong one = library.comicId(QStringLiteral("1.cbz"));
    const qulonglong two = library.comicId(QStringLiteral("2.cbz"));
    const qulonglong three = library.comicId(QStringLiteral("3.cbz"));
    // Child 7 is inserted before child 6 but has the higher ordering, so reading the children in
    // insertion order would fail. The marker %2 stands twice in the text, and one arg() call
    // replaces both.
    QVERIFY(library.exec(QStringLiteral(
        "INSERT INTO reading_list (id, name) VALUES (5, 'P');"
        "INSERT INTO reading_list (id, name, parentId, ordering) VALUES (7, 'Second', 5, 1);"
        "INSERT INTO reading_list (id, name, parentId, ordering) VALUES (6, 'First', 5, 0);"
        "INSERT INTO comic_reading_list VALUES (5, %1, 1);"
        "INSERT INTO comic_reading_list VALUES (5, %2, 0);"
        "INSERT INTO comic_reading_list VALUES (6, %3, 0);"
        "INSERT INTO comic_reading_list VALUES (7, %2, 0);")
                             .arg(one)
                             .arg(two)
                             .arg(three)));
    Tested t;
    t.model.loadReadingList(5, library.dataPath());
    // The parent's own comics come first by their ordering (2, 1), then those of First (3), then
    // those of Second (2). 2.cbz appears twice, since the lists are joined without dropping
    // duplicates; a row therefore cannot be found by comic id alone.
    QCOMPARE(fileNames(t.model), (QStringList { "2.cbz", "1.cbz", "3.cbz", "2.cbz" }));
    QVERIFY(!t.model.isResortingEnabled());
    QCOMPARE(t.model.mode(), ComicModel::ReadingList);
    t.model.loadReadingList(6, library.dataPath());
    QCOMPARE(fileNames(t.model), QStringList { "3.cbz" });
    // List 6 has no children, so its rows map to one stored ordering and can be resorted by hand.
    QVERIFY(t.model.isResortingEnabled());

    // Recent: one day back, newest first; a comic added long ago stays out.
    QVERIFY(library.exec(QStringLiteral("UPDATE comic_info SET added = strftime('%s','now') - 60;")));
    QVERIFY(library.setInfo(QStringLiteral("2.cbz"), QStringLiteral("added = strftime('%s','now') - 10")));
    QVERIFY(library.setInfo(QStringLiteral("3.cbz"), QStringLiteral("added = strftime('%s','now') - 3 * 86400")));
    t.model.loadRecent(library.dataPath());
    QCOMPARE(fileNames(t.model), (QStringList { "2.cbz", "1.cbz" }));
    // The new span takes effect with the reload. 3.cbz was added three days ago, outside one day
    // but inside seven, and as the oldest it comes last.
    t.model.setRecentDays(7);
    t.model.reload();
    QCOMPARE(fileNames(t.model), (QStringList { "2.cbz", "1.cbz", "3.cbz" }));
}

// Puts an empty search result over a loaded folder. The old rows must go, the result count of 0
// must still be announced, and the model must forget the folder as its source.
void TestComicModel::searchResultsReplaceRows()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz") }));
    Tested t;
    t.model.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    QSignalSpy numResults(&t.model, &ComicModel::searchNumResults);
    t.model.setModelData(new QList<ComicItem *>, library.dataPath());
    QCOMPARE(t.model.rowCount(), 0);
    QCOMPARE(numResults.size(), 1);
    QCOMPARE(numResults.first().first().toInt(), 0);
    QCOMPARE(t.model.mode(), ComicModel::SearchResult);
    QCOMPARE(t.model.sourceId(), ComicModel::noSourceId);
    QSignalSpy reset(&t.model, &QAbstractItemModel::modelReset);
    // Search results are handed in from outside and have no source to load again, so reload() must
    // leave the model alone.
    t.model.reload();
    QCOMPARE(reset.size(), 0);
}

// Deletion works on the library whose path is passed, whatever a model shows, and treats its ids
// as one unit: all of them go or none.
void TestComicModel::deletionTransaction()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz"), QStringLiteral("/F/3.cbz") }));
    TestLibrary other;
    QVERIFY(other.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz"), QStringLiteral("/F/3.cbz") }));
    Tested t;
    // The model shows another library whose comics have the same ids: the deletion goes to the
    // library named, and the rows shown stay.
    t.model.loadFolder(other.folderId(QStringLiteral("/F")), other.dataPath());
    QVERIFY(ComicModel::deleteComicsFromLibrary({ library.comicId(QStringLiteral("3.cbz")), library.comicId(QStringLiteral("1.cbz")) },
                                                library.dataPath()));
    QCOMPARE(library.sql(QStringLiteral("SELECT fileName FROM comic")), QStringLiteral("2.cbz"));
    QCOMPARE(other.sql(QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("3"));
    QCOMPARE(t.model.rowCount(), 3);
    // One comic refused: none of them is deleted.
    QVERIFY(other.exec(QStringLiteral("CREATE TRIGGER keep_two BEFORE DELETE ON comic WHEN OLD.fileName = '2.cbz' "
                                      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;")));
    QVERIFY(!ComicModel::deleteComicsFromLibrary({ other.comicId(QStringLiteral("1.cbz")), other.comicId(QStringLiteral("2.cbz")) },
                                                 other.dataPath()));
    QCOMPARE(other.sql(QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("3"));
}

// Clears two ratings inside one transaction opened and closed by the caller. startTransaction and
// finishTransaction must enclose the edits, and the database is read only after the finish.
void TestComicModel::ratingsTransaction()
{
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/F/1.cbz"), QStringLiteral("/F/2.cbz") }));
    // The changes() count of 2 proves that both comics really start with a rating, so the zeros at
    // the end come from the clearing.
    QCOMPARE(library.sql(QStringLiteral("UPDATE comic_info SET rating = 3; SELECT changes()")), QStringLiteral("2"));
    Tested t;
    t.model.loadFolder(library.folderId(QStringLiteral("/F")), library.dataPath());
    t.model.startTransaction();
    QVERIFY(t.model.clearComicRating(t.model.index(0, 0)));
    QVERIFY(t.model.clearComicRating(t.model.index(1, 0)));
    t.model.finishTransaction();
    QCOMPARE(library.info(QStringLiteral("1.cbz"), QStringLiteral("rating")).toDouble(), 0.0);
    QCOMPARE(library.info(QStringLiteral("2.cbz"), QStringLiteral("rating")).toDouble(), 0.0);
    QCOMPARE(t.model.index(1, ComicModel::Rating).data(ComicModel::RatingRole).toInt(), 0);
}

// The class with Q_OBJECT is declared in a .cpp file, so the generated .moc file has to be
// included after it for its meta-object code to be compiled.
ZIMBREL_BROWSING_TEST_MAIN(TestComicModel)
#include "tst_comicmodel.moc"
