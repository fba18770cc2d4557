// What the page view reports of the reader's place: pages on screen, the page written for
// the library, bookmarks and filter levels.
#include "readingprogress.h"

#include <QTest>

using ReadingProgress::Place;

namespace {

Place place(int index, int count, bool doublePage, bool showsPair, int continuousPage = -1)
{
    Place p;
    p.index = index;
    p.pageCount = count;
    p.doublePage = doublePage;
    p.showsPair = showsPair;
    p.continuousPage = continuousPage;
    return p;
}

}

Q_DECLARE_METATYPE(Place)

class TestReadingProgress : public QObject
{
    Q_OBJECT
private slots:
    void pages_data();
    void pages();
    void bookmarks_data();
    void bookmarks();
    void levels_data();
    void levels();
};

void TestReadingProgress::pages_data()
{
    QTest::addColumn<Place>("where");
    QTest::addColumn<int>("recorded");
    QTest::addColumn<QList<int>>("onScreen");
    QTest::addRow("single page") << place(4, 10, false, false) << 5 << QList<int>{4};
    QTest::addRow("first page") << place(0, 10, false, false) << 1 << QList<int>{0};
    QTest::addRow("last page") << place(9, 10, false, false) << 10 << QList<int>{9};
    QTest::addRow("pair in the middle") << place(4, 10, true, true) << 5 << QList<int>{4, 5};
    // A pair that ends with the last page is read to the end.
    QTest::addRow("pair ending with the last page") << place(8, 10, true, true) << 10 << QList<int>{8, 9};
    // Double-page mode showing one page (a wide one, or the cover): only that page is on screen.
    QTest::addRow("double-page mode, single page shown") << place(8, 10, true, false) << 9 << QList<int>{8};
    QTest::addRow("pair flag at the last page") << place(9, 10, true, true) << 10 << QList<int>{9};
    // The strip's page counts in continuous mode, whatever the pipeline's index.
    QTest::addRow("continuous") << place(2, 10, false, false, 7) << 8 << QList<int>{2};
}

void TestReadingProgress::pages()
{
    QFETCH(Place, where);
    QFETCH(int, recorded);
    QFETCH(QList<int>, onScreen);
    QCOMPARE(ReadingProgress::recordedPage(where), recorded);
    QCOMPARE(ReadingProgress::pagedIndexes(where), onScreen);
}

void TestReadingProgress::bookmarks_data()
{
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<QList<int>>("fields");
    QTest::addRow("none") << QList<int>{} << QList<int>{-1, -1, -1};
    QTest::addRow("one") << QList<int>{3} << QList<int>{3, -1, -1};
    QTest::addRow("two") << QList<int>{0, 9} << QList<int>{0, 9, -1};
    QTest::addRow("three") << QList<int>{2, 5, 7} << QList<int>{2, 5, 7};
}

void TestReadingProgress::bookmarks()
{
    QFETCH(QList<int>, marked);
    QFETCH(QList<int>, fields);
    // Old values in every field: a removed bookmark does not survive in the record.
    int first = 11, second = 12, third = 13;
    ReadingProgress::writeBookmarks(marked, first, second, third);
    QCOMPARE((QList<int>{first, second, third}), fields);
}

void TestReadingProgress::levels_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("applied");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("recorded");
    // Brightness: neutral 0.
    QTest::addRow("never set, neutral settings") << -1 << -1 << 0 << -1;
    QTest::addRow("never set, stored level") << -1 << -1 << 20 << 20;
    QTest::addRow("comic drawn with its own neutral level") << -1 << 0 << 20 << -1;
    QTest::addRow("comic drawn with its own level") << -1 << 35 << 0 << 35;
    QTest::addRow("record held a level, back to neutral") << 30 << -1 << 0 << 0;
    QTest::addRow("record held a level, drawn with another") << 30 << 10 << 0 << 10;
}

void TestReadingProgress::levels()
{
    QFETCH(int, field);
    QFETCH(int, applied);
    QFETCH(int, stored);
    QFETCH(int, recorded);
    QCOMPARE(ReadingProgress::recordedLevel(field, applied, stored, 0), recorded);
}

QTEST_APPLESS_MAIN(TestReadingProgress)
#include "tst_readingprogress.moc"
