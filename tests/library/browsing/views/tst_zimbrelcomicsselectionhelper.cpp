/*
 * Checks the selection that is kept over a ComicModel and the summary worked out from it: counts,
 * pages, series, covers and total size. One folder of ten comics is built once, and each data row
 * starts with a new, empty model. Tests that need particular values write them to the database
 * first, then load the folder and hand the model to a new helper, because the model takes its
 * values when it loads.
 */
#include "viewstestsupport.h"

#include "models/comicmodel.h"
#include "views/zimbrelcomicsselectionhelper.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

class TestZimbrelComicsSelectionHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void summaryOfTheSelection_data();
    void summaryOfTheSelection();
    void summaryIsInRowOrder();
    void sizeIsTheFilesSizes();
    void selectionCallsAndGuards();
    void revisionGrowsWithChangesAndModels();

private:
    // Row 0 gives issue 01.cbz and row 9 issue 10.cbz. The zero keeps name order equal to row
    // order; without it issue 10 would sort before issue 2.
    QString file(int row) const { return QStringLiteral("issue %1.cbz").arg(row + 1, 2, 10, QLatin1Char('0')); }
    ViewsTest::Library m_library;
    std::unique_ptr<ComicModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    qulonglong m_folder = 0;
};

void TestZimbrelComicsSelectionHelper::initTestCase()
{
    QStringList comics;
    for (int row = 0; row < 10; ++row)
        comics << QStringLiteral("/Series/") + file(row);
    QString error;
    QVERIFY2(m_library.build(comics, &error), qPrintable(error));
    m_folder = m_library.folderId(QStringLiteral("/Series"));
}

void TestZimbrelComicsSelectionHelper::init()
{
    m_model = std::make_unique<ComicModel>();
    // Watches the model and aborts the run as soon as it breaks the item model contract, for
    // instance with a wrong row signal.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
}

void TestZimbrelComicsSelectionHelper::summaryOfTheSelection_data()
{
    QTest::addColumn<QStringList>("assignments"); // one per selected row 0, 1, 2
    QTest::addColumn<QVariantMap>("expected");
    QTest::addRow("read, in progress, unread")
        << QStringList { QStringLiteral("read = 1"), QStringLiteral("hasBeenOpened = 1, currentPage = 4"),
               QStringLiteral("hasBeenOpened = 0") }
        << QVariantMap { { "count", 3 }, { "readCount", 1 }, { "inProgressCount", 1 }, { "unreadCount", 1 } };
    // Being opened is not enough for progress: page 0 counts as unread. A comic marked as read
    // stays read at page 3, so the counts are 1 + 0 + 2 for three comics.
    QTest::addRow("opened at page 0 is unread")
        << QStringList { QStringLiteral("hasBeenOpened = 1, currentPage = 0"), QStringLiteral("read = 1, hasBeenOpened = 1, currentPage = 3"),
               QStringLiteral("read = 0") }
        << QVariantMap { { "readCount", 1 }, { "inProgressCount", 0 }, { "unreadCount", 2 } };
    // Both 0 and NULL count as unknown, and the sum covers the known pages alone.
    QTest::addRow("pages with one unknown")
        << QStringList { QStringLiteral("numPages = 100"), QStringLiteral("numPages = 0"), QStringLiteral("numPages = NULL") }
        << QVariantMap { { "pageCount", 100 }, { "unknownPageCount", 2 } };
    // Trimming makes the two spellings one series, and an empty name is no series at all.
    QTest::addRow("one series, blanks trimmed")
        << QStringList { QStringLiteral("series = 'Word'"), QStringLiteral("series = '  Word '"), QStringLiteral("series = ''") }
        << QVariantMap { { "seriesCount", 1 }, { "seriesName", QStringLiteral("Word") } };
    QTest::addRow("two series")
        << QStringList { QStringLiteral("series = 'Word'"), QStringLiteral("series = 'Other'"), QStringLiteral("series = NULL") }
        << QVariantMap { { "seriesCount", 2 } };
}

void TestZimbrelComicsSelectionHelper::summaryOfTheSelection()
{
    QFETCH(QStringList, assignments);
    QFETCH(QVariantMap, expected);
    // An assignment changes just the columns it names, so the row needs known values in the rest.
    QVERIFY(m_library.setInfo(file(0), QStringLiteral("read = 0, hasBeenOpened = 0, currentPage = 0, numPages = 3, series = NULL")));
    for (int row = 0; row < assignments.size(); ++row)
        QVERIFY(m_library.setInfo(file(row), assignments.at(row)));
    m_model->loadFolder(m_folder, m_library.dataPath());
    ZimbrelComicsSelectionHelper helper;
    helper.setModel(m_model.get());
    for (int row = 0; row < assignments.size(); ++row)
        helper.selectIndex(row);
    const QVariantMap info = helper.selectedComicsInfo();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(info.value(it.key()), it.value());
    // With no series or several, the key has to be missing altogether, not merely empty.
    if (!expected.contains(QStringLiteral("seriesName")) && info.value(QStringLiteral("seriesCount")).toInt() != 1)
        QVERIFY(!info.contains(QStringLiteral("seriesName")));
    // Back to what the scanner wrote, for the next row.
    for (int row = 0; row < assignments.size(); ++row)
        QVERIFY(m_library.setInfo(file(row), QStringLiteral("read = 0, hasBeenOpened = 0, currentPage = 0, numPages = 3, series = NULL")));
}

void TestZimbrelComicsSelectionHelper::summaryIsInRowOrder()
{
    m_model->loadFolder(m_folder, m_library.dataPath());
    ZimbrelComicsSelectionHelper helper;
    helper.setModel(m_model.get());
    // Selected out of order, and one more than the covers returned: the summary has to take the
    // three lowest rows, 2, 5 and 7, and leave out 9.
    for (int row : { 9, 5, 2, 7 })
        helper.selectIndex(row);
    const QVariantList covers = helper.selectedComicsInfo().value(QStringLiteral("covers")).toList();
    QCOMPARE(covers.size(), 3);
    const QStringList hashes = m_library.sqlRows(QStringLiteral(
        "SELECT ci.hash FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId WHERE c.fileName IN ('%1', '%2', '%3') ORDER BY c.fileName")
            .arg(file(2), file(5), file(7)));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(covers.at(i).toUrl().fileName(), hashes.at(i) + QStringLiteral(".jpg"));
    // The last call selected row 7, while the current index is at 9.
    QCOMPARE(helper.lastSelectedIndex(), 7);
    QCOMPARE(helper.currentIndex().row(), 9);
}

void TestZimbrelComicsSelectionHelper::sizeIsTheFilesSizes()
{
    m_model->loadFolder(m_folder, m_library.dataPath());
    ZimbrelComicsSelectionHelper helper;
    helper.setModel(m_model.get());
    helper.selectAll();
    qint64 bytes = 0;
    for (int row = 0; row < 10; ++row)
        bytes += QFileInfo(m_library.root() + QStringLiteral("/Series/") + file(row)).size();
    // size() is 0 for a file that does not exist, so this keeps the comparison from passing on
    // missing files.
    QVERIFY(bytes > 0);
    const QVariantMap info = helper.selectedComicsInfo();
    QCOMPARE(info.value(QStringLiteral("count")).toInt(), 10);
    // Formatted in units of 1024 with two decimals and the locale of the machine: 1536 bytes read
    // 1.50 kB in an English one.
    QCOMPARE(info.value(QStringLiteral("size")).toString(), QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeTraditionalFormat));
}

void TestZimbrelComicsSelectionHelper::selectionCallsAndGuards()
{
    ZimbrelComicsSelectionHelper helper;
    // Without a model nothing is selected and nothing breaks.
    helper.selectIndex(0);
    helper.selectAll();
    QCOMPARE(helper.numItemsSelected(), 0);
    QVERIFY(!helper.isSelectedIndex(0));
    QCOMPARE(helper.lastSelectedIndex(), -1);
    QVERIFY(!helper.currentIndex().isValid());
    QVERIFY(helper.selectedComicsInfo().isEmpty());
    QVERIFY(helper.selectedRows().isEmpty());

    helper.setModel(m_model.get()); // empty: selectAll does nothing
    helper.selectAll();
    QCOMPARE(helper.numItemsSelected(), 0);
    m_model->loadFolder(m_folder, m_library.dataPath());
    helper.setModel(m_model.get());
    // The valid rows are 0 to 9: one below, the first one past the end and one far beyond it.
    for (int row : { -1, 10, 42 })
        helper.selectIndex(row);
    QCOMPARE(helper.numItemsSelected(), 0);
    helper.selectIndex(3);
    helper.selectIndex(4);
    QCOMPARE(helper.numItemsSelected(), 2);
    helper.selectOnly(6);
    QCOMPARE(helper.numItemsSelected(), 1);
    QVERIFY(helper.isSelectedIndex(6));
    helper.deselectIndex(6);
    QCOMPARE(helper.numItemsSelected(), 0);
    helper.selectAll();
    QCOMPARE(helper.numItemsSelected(), 10);
    // selectedIndexes() holds one index per cell, so whole rows must be selected for the product
    // to match.
    QCOMPARE(helper.selectedIndexes().size(), 10 * m_model->columnCount());
    helper.clear();
    QCOMPARE(helper.numItemsSelected(), 0);
}

void TestZimbrelComicsSelectionHelper::revisionGrowsWithChangesAndModels()
{
    m_model->loadFolder(m_folder, m_library.dataPath());
    ZimbrelComicsSelectionHelper helper;
    // Connected before the first setModel(), so that the null model, which is no change, can be
    // seen to send nothing.
    QSignalSpy changes(&helper, &ZimbrelComicsSelectionHelper::selectionChanged);
    helper.setModel(nullptr);
    QCOMPARE(changes.count(), 0);
    helper.setModel(m_model.get());
    const qulonglong first = helper.selectionRevision();
    QCOMPARE(changes.count(), 1);
    helper.selectIndex(1);
    QCOMPARE(helper.selectionRevision(), first + 1);
    helper.selectIndex(1); // no change of the selection
    QCOMPARE(helper.selectionRevision(), first + 1);
    // A QPointer turns null when its object is deleted: the old selection model must be gone once
    // setModel() returns.
    QPointer<QItemSelectionModel> old = helper.selectionModel();
    ComicModel other;
    helper.setModel(&other);
    QVERIFY(!old);
    QCOMPARE(helper.selectionModel()->model(), &other);
    // One step for row 1 and one for the new model; dropping the old selection adds none of its
    // own.
    QCOMPARE(helper.selectionRevision(), first + 2);
    QCOMPARE(helper.numItemsSelected(), 0);
}

ZIMBREL_VIEWS_TEST_MAIN(TestZimbrelComicsSelectionHelper)
#include "tst_zimbrelcomicsselectionhelper.moc"
