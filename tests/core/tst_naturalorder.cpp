/*
 * Checks an ordering in which runs of digits count as numbers and case is ignored. Tables of pairs
 * go through the shared collator and the less-than functions for strings, file infos, library
 * items and number-with-title pairs. Many pairs are asked in both directions, since sorting needs
 * "equivalent" to mean that neither side is less. A last test sorts on many threads at once and
 * expects the single-threaded result.
 */
#include "comicdb.h"
#include "folder.h"
#include "naturalorder.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <thread>
#include <vector>

class tst_NaturalOrder : public QObject
{
    Q_OBJECT
private slots:
    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order"); // -1: a first, 0: equivalent, 1: b first
        QTest::addRow("9 before 10") << "Comics 9" << "Comics 10" << -1;
        QTest::addRow("2 before 10 at the end") << "page2.jpg" << "page10.jpg" << -1;
        QTest::addRow("leading zeros") << "page007" << "page10" << -1;
        QTest::addRow("several runs") << "v2 c10" << "v2 c9" << 1;
        // These values do not fit into 32 bits, so digit runs must not be squeezed into an int.
        QTest::addRow("large numbers") << "x 99999999999" << "x 100000000000" << -1;
        QTest::addRow("case ignored") << "alpha" << "Alpha" << 0;
        QTest::addRow("case ignored, mixed") << "ALPHA 3" << "alpha 3" << 0;
        QTest::addRow("letters") << "apple" << "Banana" << -1;
        QTest::addRow("punctuation counts") << "a-b" << "ab" << -1; // not ignored: not equal
        // The underscore sorts before the full stop, the reverse of their character codes.
        QTest::addRow("punctuation differs") << "a.b" << "a_b" << 1;
        QTest::addRow("prefix first") << "Comic" << "Comic 1" << -1;
        QTest::addRow("equal") << "same" << "same" << 0;
        QTest::addRow("empty first") << "" << "a" << -1;
        // The base letters are equal, so the longer text comes last; the accent does not outweigh
        // the extra " 2".
        QTest::addRow("accents") << "école" << "ecole 2" << -1;
    }

    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const int result = naturalCollator.compare(a, b);
        // Only the sign of the collator's result has a meaning, so it is reduced to -1, 0 or 1
        // first.
        QCOMPARE(result < 0 ? -1 : result > 0 ? 1 : 0, order);
        QCOMPARE(naturalLessThan(a, b), order < 0);
        QCOMPARE(naturalLessThan(b, a), order > 0);
        // The directories differ on purpose. "v2 c10" in /x must not come before "v2 c9" in /y/z,
        // which it would if the whole path were compared.
        QCOMPARE(fileInfoNaturalLessThan(QFileInfo("/x/" + a), QFileInfo("/y/z/" + b)), order < 0);
    }

    void libraryItems()
    {
        ComicDB comic;
        comic.name = QStringLiteral("Issue 10.cbz");
        Folder folder(QStringLiteral("issue 9"), QStringLiteral("/issue 9"));
        // A folder and a comic are compared by name across their types: 9 comes before 10 although
        // "issue" and "Issue" differ in case.
        QVERIFY(libraryItemNaturalLessThan(folder, comic));
        QVERIFY(!libraryItemNaturalLessThan(comic, folder));
        QVERIFY(libraryItemNaturalLessThan(&folder, &comic));
    }

    void numberThenTitle_data()
    {
        QTest::addColumn<QVariant>("number1");
        QTest::addColumn<QString>("title1");
        QTest::addColumn<QVariant>("number2");
        QTest::addColumn<QString>("title2");
        QTest::addColumn<bool>("less");
        QTest::addColumn<bool>("greater");
        QTest::addRow("9 before 10") << QVariant("9") << "z" << QVariant("10") << "a" << true << false;
        QTest::addRow("int numbers") << QVariant(9) << "" << QVariant(10) << "" << true << false;
        // With equal numbers the titles are not consulted, so both directions give false and the
        // pair counts as equivalent.
        QTest::addRow("same number, no title order") << QVariant("3") << "a" << QVariant("3") << "b" << false << false;
        QTest::addRow("numbered before unnumbered") << QVariant("900") << "z" << QVariant() << "a" << true << false;
        QTest::addRow("both unnumbered: titles") << QVariant() << "Vol 2" << QVariant() << "vol 10" << true << false;
        // This variant has a type but no value: isValid() is true and isNull() is true. It must
        // sort as unnumbered, after "1".
        QTest::addRow("typed null counts as null")
            << QVariant(QMetaType::fromType<QString>()) << "b" << QVariant("1") << "a" << false << true;
        QTest::addRow("decimal numbers") << QVariant("1.5") << "" << QVariant("2") << "" << true << false;
    }

    void numberThenTitle()
    {
        QFETCH(QVariant, number1);
        QFETCH(QString, title1);
        QFETCH(QVariant, number2);
        QFETCH(QString, title2);
        QFETCH(bool, less);
        QFETCH(bool, greater);
        QCOMPARE(numberThenTitleLessThan(number1, title1, number2, title2), less);
        QCOMPARE(numberThenTitleLessThan(number2, title2, number1, title1), greater);
    }

    void sharedCollatorFromManyThreads()
    {
        QStringList names;
        // The capital alternates with the number, so only an order that ignores case keeps 0, 1, 2
        // in sequence. The 400 names differ in their numbers, so there are no ties that an
        // unstable sort could swap.
        for (int i = 0; i < 400; ++i)
            names << QStringLiteral("%1 Comic %2.cbz").arg(i % 2 ? "A" : "a").arg(i);
        QStringList expected = names;
        std::sort(expected.begin(), expected.end(), naturalLessThan);
        // Spot checks of the reference itself; comparing digits as text would put 10 directly
        // after 1.
        QCOMPARE(expected.at(0), QStringLiteral("a Comic 0.cbz"));
        QCOMPARE(expected.at(1), QStringLiteral("A Comic 1.cbz"));
        QCOMPARE(expected.at(10), QStringLiteral("a Comic 10.cbz"));

        constexpr int threadCount = 8;
        // Sized before the threads start and not resized later, so each thread can write its own
        // slot without a lock.
        std::vector<QStringList> results(threadCount);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&names, &results, t] {
                for (int round = 0; round < 20; ++round) {
                    QStringList shuffled = names;
                    // The global generator may be used from several threads at once, and the
                    // shuffle detaches this thread's copy from the shared list.
                    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
                    std::sort(shuffled.begin(), shuffled.end(), naturalLessThan);
                    results[t] = shuffled;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        for (const QStringList &result : results)
            QCOMPARE(result, expected);
    }
};

QTEST_GUILESS_MAIN(tst_NaturalOrder)
#include "tst_naturalorder.moc"
