/*
 * Checks the three table models used by the scraper's result lists: found volumes, the issues of
 * one volume, and the local comics to be matched. JSON answers built with the CvTest helpers go
 * into load() as text, and the tests read the models back through data(), headerData() and the
 * getters that take a row. The local comic model is loaded from ComicDB values instead, and its
 * tests then move, remove and restore rows. Several tests attach a QAbstractItemModelTester in
 * Fatal mode, so an inconsistent index or signal aborts the run even where no comparison looks at
 * it.
 */
#include "comicvinetestsupport.h"
#include "localcomiclistmodel.h"
#include "volumecomicsmodel.h"
#include "volumesmodel.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

// A result that has an id while its name, year and cover address are blank. The id alone does not
// earn it a row in VolumesModel.
QJsonObject emptyVolume()
{
    return { { QStringLiteral("id"), 2 }, { QStringLiteral("name"), QString() }, { QStringLiteral("start_year"), QString() },
             { QStringLiteral("image"), QJsonObject { { QStringLiteral("medium_url"), QString() } } } };
}

// The last path segment equals the name and has no extension, so the expected file name lists can
// use the bare letters.
ComicDB comicNamed(const QString &name, qulonglong id)
{
    ComicDB comic;
    comic.id = id;
    comic.name = name;
    comic.path = QStringLiteral("/Series/") + name;
    return comic;
}

// Comics "a" to "e" with the ids 1 to 5.
QList<ComicDB> comicsAToE()
{
    QList<ComicDB> comics;
    // The id is worked out from the list size before the append: "a" finds an empty list and gets
    // 1, "e" finds four comics and gets 5.
    for (const char *name : { "a", "b", "c", "d", "e" })
        comics << comicNamed(QString::fromLatin1(name), comics.size() + 1);
    return comics;
}

// Reads column 0 from top to bottom. A row without a comic gives an empty string, so the result
// also shows where the empty rows stand and how many there are.
QStringList fileNames(const LocalComicListModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row, 0), Qt::DisplayRole).toString();
    return names;
}

} // namespace

// Qt Test runs the private slots as tests and takes a slot ending in _data as the table for the
// slot it is named after. Renaming a test therefore means renaming its _data slot too.
class tst_ScraperResultModels : public QObject
{
    Q_OBJECT
private slots:
    void volumesShowFourColumns();
    void volumesSkipEmptyResults_data();
    void volumesSkipEmptyResults();
    void volumesOfAMalformedAnswer();
    void issuesInNaturalOrder_data();
    void issuesInNaturalOrder();
    void issuesWithExtraRows();
    void localComicsMove_data();
    void localComicsMove();
    void localComicsRemoveAndRestore();
};

void tst_ScraperResultModels::volumesShowFourColumns()
{
    VolumesModel model;
    // Attached before load(), so the signals sent while loading are checked as well.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The model has no columns until results are loaded; the same call gives 4 further down.
    QCOMPARE(model.columnCount(), 0);
    model.load(QString::fromUtf8(CvTest::listAnswer(
        { CvTest::volume(4242, QStringLiteral("Star Knights"), QStringLiteral("1991"), 12, QStringLiteral("Nova Comics"),
                         QStringLiteral("http://covers/sk.jpg"), QStringLiteral("A deck")),
          CvTest::volume(4243, QStringLiteral("Star Knights II"), QStringLiteral("n/a"), 3, QStringLiteral("Orbit"),
                         QStringLiteral("http://covers/sk2.jpg")) },
        2)));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole), QVariant(QStringLiteral("Star Knights")));
    QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole), QVariant(1991));
    QCOMPARE(model.data(model.index(0, 2), Qt::DisplayRole), QVariant(12));
    QCOMPARE(model.data(model.index(0, 3), Qt::DisplayRole), QVariant(QStringLiteral("Nova Comics")));
    QCOMPARE(model.data(model.index(1, 1), Qt::DisplayRole), QVariant(0)); // a year that is no number
    // 129 is Qt::AlignLeft with Qt::AlignVCenter (1 + 128) and 130 is Qt::AlignRight with
    // Qt::AlignVCenter (2 + 128). The numeric columns, year and issue count, are the right-aligned
    // ones.
    QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), 129);
    QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), 130);
    QCOMPARE(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(), 130);
    QCOMPARE(model.data(model.index(0, 3), Qt::TextAlignmentRole).toInt(), 129);
    QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
    // 33 is Qt::ItemIsSelectable with Qt::ItemIsEnabled (1 + 32), so a cell can be selected but
    // not edited.
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemFlags(33));
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags());
    // Column 4 is one past the last, and a cell has no parent: the model is a flat table.
    QVERIFY(!model.index(0, 4).isValid());
    QVERIFY(!model.parent(model.index(0, 0)).isValid());

    const QStringList headers { QStringLiteral("series"), QStringLiteral("year"), QStringLiteral("issues"),
                                QStringLiteral("publisher") };
    // Headers follow the alignment of their columns, so sections 1 and 2 expect 130 and the others
    // 129.
    for (int section = 0; section < 4; ++section) {
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), headers.at(section));
        QCOMPARE(model.headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                 section == 1 || section == 2 ? 130 : 129);
    }
    QCOMPARE(model.getVolumeId(0), QStringLiteral("4242"));
    QCOMPARE(model.getCoverURL(0), QStringLiteral("http://covers/sk.jpg"));
    QCOMPARE(model.getNumIssues(1), 3);
    QCOMPARE(model.getPublisher(1), QStringLiteral("Orbit"));
    // Row 7 lies past the two loaded rows; the getter answers with an empty string.
    QCOMPARE(model.getVolumeId(7), QString());
}

// The number after the list is the total the answer claims. The model looks at no more entries
// than that and leaves out blank ones among them, so neither the length of the list nor the total
// alone gives the row count.
void tst_ScraperResultModels::volumesSkipEmptyResults_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("names");
    const QJsonObject a = CvTest::volume(1, QStringLiteral("A"), QStringLiteral("2001"), 1, QStringLiteral("P"), QString());
    const QJsonObject b = CvTest::volume(2, QStringLiteral("B"), QStringLiteral("2002"), 2, QStringLiteral("P"), QString());
    const QJsonObject c = CvTest::volume(3, QStringLiteral("C"), QStringLiteral("2003"), 3, QStringLiteral("P"), QString());
    QTest::addRow("second result empty") << CvTest::listAnswer({ a, emptyVolume() }, 2) << QStringList { "A" };
    QTest::addRow("total 1, three listed") << CvTest::listAnswer({ a, b, c }, 1) << QStringList { "A" };
    // The blank entry uses up one of the two counted places. B takes the second, and C falls
    // outside the total although it is a complete result.
    QTest::addRow("an empty one still counts") << CvTest::listAnswer({ emptyVolume(), b, c }, 2) << QStringList { "B" };
    QTest::addRow("total 0") << CvTest::listAnswer({ a }, 0) << QStringList {};
}

void tst_ScraperResultModels::volumesSkipEmptyResults()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, names);
    VolumesModel model;
    model.load(QString::fromUtf8(answer));
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.data(model.index(row, 0), Qt::DisplayRole).toString();
    QCOMPARE(shown, names);
}

// A cut-off JSON document and plain text must both leave a model empty, without rows made from
// half an answer.
void tst_ScraperResultModels::volumesOfAMalformedAnswer()
{
    VolumesModel volumes;
    volumes.load(QStringLiteral("{\"results\": ["));
    QCOMPARE(volumes.rowCount(), 0);
    VolumeComicsModel issues;
    issues.load(QStringLiteral("not json"));
    QCOMPARE(issues.rowCount(), 0);
    QCOMPARE(issues.columnCount(), 0);
}

void tst_ScraperResultModels::issuesInNaturalOrder_data()
{
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("ordered");
    // Comparing plain strings would put "10" before "2"; here the digits are compared as numbers,
    // with "1.5" between "1" and "2".
    QTest::addRow("1, 1.5, 2, 10") << QStringList { "10", "2", "1.5", "1" } << QStringList { "1", "1.5", "2", "10" };
    QTest::addRow("annuals after numbers") << QStringList { "Annual 1", "3", "1" }
                                           << QStringList { "1", "3", "Annual 1" };
    QTest::addRow("letter case ignored") << QStringList { "b", "A", "c" } << QStringList { "A", "b", "c" };
}

void tst_ScraperResultModels::issuesInNaturalOrder()
{
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, ordered);
    QJsonArray results;
    // Id and cover address carry the position in the unsorted input, which lets the loop below
    // detect a row whose fields were mixed up by sorting.
    for (int i = 0; i < numbers.size(); ++i)
        results.append(CvTest::issueRow(100 + i, numbers.at(i), QStringLiteral("Issue %1").arg(numbers.at(i)),
                                        QStringLiteral("http://c/%1.jpg").arg(i)));
    VolumeComicsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.load(QString::fromUtf8(CvTest::listAnswer(results, int(results.size()))));
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        shown << model.data(model.index(row, 0), Qt::DisplayRole).toString();
        // Every row keeps its own id and cover.
        const int original = int(numbers.indexOf(shown.last()));
        // In the first data row "1" is shown first but came last of four, so original is 3 and the
        // id must be 103. The numbers in a data row have to differ, because indexOf() returns the
        // first match.
        QCOMPARE(model.getComicId(row), QString::number(100 + original));
        QCOMPARE(model.getCoverURL(row), QStringLiteral("http://c/%1.jpg").arg(original));
        QCOMPARE(model.data(model.index(row, 1), Qt::DisplayRole).toString(),
                 QStringLiteral("Issue %1").arg(shown.last()));
    }
    QCOMPARE(shown, ordered);
}

void tst_ScraperResultModels::issuesWithExtraRows()
{
    VolumeComicsModel model;
    model.load(QString::fromUtf8(CvTest::listAnswer(
        { CvTest::issueRow(1, QStringLiteral("1"), QJsonValue(QJsonValue::Null), QString()),
          CvTest::issueRow(2, QStringLiteral("2"), QStringLiteral("Second"), QString()) },
        2)));
    // Padding comes after load() and is added to the two issues, giving four rows.
    model.addExtraRows(2);
    // Attached after the padding, so the tester examines the finished model and not the signals
    // sent while rows were added.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 2);
    // The first issue was given a null title, which is shown as a dash.
    QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("-"));
    QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), 130);
    QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), 129);
    // Row 3 is one of the added rows. It has neither a value nor an id, which tells it apart from
    // an issue.
    QVERIFY(!model.data(model.index(3, 0), Qt::DisplayRole).isValid());
    QCOMPARE(model.getComicId(3), QString());
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("issue"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("title"));
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
}

// The rows are 0-based and move as a block. Moving 2 and 3 up carries "c" and "d" past "b", which
// ends up below them.
void tst_ScraperResultModels::localComicsMove_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("moved");
    QTest::addRow("up") << "up" << QList<int> { 2, 3 } << QStringList { "a", "c", "d", "b", "e" } << true;
    QTest::addRow("down") << "down" << QList<int> { 1, 2 } << QStringList { "a", "d", "b", "c", "e" } << true;
    QTest::addRow("first row up") << "up" << QList<int> { 0 } << QStringList { "a", "b", "c", "d", "e" } << false;
    // The block already touches the end, so none of it moves, not even "d".
    QTest::addRow("last row down") << "down" << QList<int> { 3, 4 } << QStringList { "a", "b", "c", "d", "e" } << false;
}

void tst_ScraperResultModels::localComicsMove()
{
    QFETCH(QString, direction);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, after);
    QFETCH(bool, moved);

    LocalComicListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.load(comicsAToE());
    // Created after load(), so it counts just the signals of the move. A block of two rows must be
    // announced as one rowsMoved, and a refused move must send none.
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QList<QModelIndex> selection;
    for (const int row : rows)
        selection << model.index(row, 0);
    if (direction == QLatin1String("up"))
        model.moveSelectionUp(selection);
    else
        model.moveSelectionDown(selection);
    QCOMPARE(fileNames(model), after);
    QCOMPARE(moves.size(), moved ? 1 : 0);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("file name"));
    QCOMPARE(model.headerData(0, Qt::Vertical, Qt::TextAlignmentRole).toInt(), 129);
}

void tst_ScraperResultModels::localComicsRemoveAndRestore()
{
    LocalComicListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.load(comicsAToE());

    // Rows 2 and 3 (1-based) go: three comics, then two empty rows.
    model.moveToRemoved({ model.index(1, 0), model.index(2, 0) });
    QCOMPARE(fileNames(model), (QStringList { "a", "d", "e", "", "" }));
    // One more: the removed list holds three, so three more empty rows.
    model.moveToRemoved({ model.index(0, 0) });
    // Five rows had three comics and two empty rows. Removing "a" leaves four, and three more
    // empty rows make seven.
    QCOMPARE(fileNames(model), (QStringList { "d", "e", "", "", "", "", "" }));
    QCOMPARE(model.removedComics().size(), 3);
    // The removed list is newest first: "a" went last and is at the front.
    QCOMPARE(model.removedComics().first().id, qulonglong(1));

    // Restoring fills the first empty rows, the most recently removed first.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.refillEmptyRows();
    QCOMPARE(fileNames(model), (QStringList { "d", "e", "a", "b", "c", "", "" }));
    // Each restored comic is announced by its own rowsInserted. The row count stays at seven, so a
    // comic replaces an empty row instead of lengthening the list.
    QCOMPARE(inserted.size(), 3);
    QVERIFY(model.removedComics().isEmpty());
    QCOMPARE(model.getComic(2).id, qulonglong(1));
    // An empty row still yields a ComicDB; its empty path is what marks it.
    QVERIFY(model.getComic(6).path.isEmpty());

    // Extra rows for a longer issue list are empty.
    LocalComicListModel padded;
    padded.load({ comicNamed(QStringLiteral("x"), 1) });
    padded.addExtraRows(2);
    QCOMPARE(fileNames(padded), (QStringList { "x", "", "" }));
}

// These models need no window system, so a QCoreApplication is enough. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_ScraperResultModels)
#include "tst_scraperresultmodels.moc"
