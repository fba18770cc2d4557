/*
 * Checks how page names are put in order: natural order, with double-page names such as p0203
 * placed between p01 and p04. The complete sort is tested first, then the steps it can be built
 * from: finding the common prefix, recognising a spread by the digits behind it, and merging
 * singles with spreads. Long lists are generated in their expected order and then reversed or
 * rotated, so the input is out of order but the same in every run.
 */
#include "comic/comicpageorder.h"

#include <QTest>

namespace {
// Both ends are included, and numbers are padded with zeros to the given width: 4 to 20 with two
// digits gives p04 to p20. A range that ends before it starts gives an empty list.
QStringList numbered(const QString &pattern, int from, int to, int digits)
{
    QStringList names;
    for (int i = from; i <= to; ++i)
        names.append(pattern.arg(i, digits, 10, QLatin1Char('0')));
    return names;
}
}

// The slots are named after the functions they test, so the calls need leading colons to reach the
// function and not the slot.
class tst_ComicPageOrder : public QObject
{
    Q_OBJECT
private slots:
    void sortComicPages_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");

        // Nineteen names: p01, the spread, and p04 to p20. By value alone, 203 would be the last
        // of them.
        QStringList spreadPages{QStringLiteral("p01.jpg"), QStringLiteral("p0203.jpg")};
        spreadPages += numbered(QStringLiteral("p%1.jpg"), 4, 20, 2);
        QStringList shuffled = spreadPages;
        std::reverse(shuffled.begin(), shuffled.end());
        QTest::addRow("spread between singles") << shuffled << spreadPages;

        const QStringList plain = numbered(QStringLiteral("%1.jpg"), 1, 150, 3);
        QStringList plainShuffled = plain;
        // The input now starts at 071 and ends at 070. Three digits cannot be split into two equal
        // halves, so none of these names can be a spread.
        std::rotate(plainShuffled.begin(), plainShuffled.begin() + 70, plainShuffled.end());
        QTest::addRow("digits only prefix keeps natural order") << plainShuffled << plain;

        // Comparing character by character would put page10 in front of page2.
        QTest::addRow("numbers compare by value")
            << QStringList{QStringLiteral("page10.jpg"), QStringLiteral("page2.jpg"), QStringLiteral("page1.jpg")}
            << QStringList{QStringLiteral("page1.jpg"), QStringLiteral("page2.jpg"), QStringLiteral("page10.jpg")};

        // p0102 has the form of a spread, but among three names it is taken as number 102 and goes
        // last.
        QTest::addRow("fewer than ten names never hold spreads")
            << QStringList{QStringLiteral("p0102.jpg"), QStringLiteral("p03.jpg"), QStringLiteral("p04.jpg")}
            << QStringList{QStringLiteral("p03.jpg"), QStringLiteral("p04.jpg"), QStringLiteral("p0102.jpg")};

        QStringList mixedCase = numbered(QStringLiteral("Page_%1.JPG"), 1, 6, 2) + numbered(QStringLiteral("page_%1.jpg"), 7, 12, 2);
        QStringList mixedShuffled = mixedCase;
        std::reverse(mixedShuffled.begin(), mixedShuffled.end());
        QTest::addRow("letter case is ignored") << mixedShuffled << mixedCase;

        // Not consecutive halves: a single page, left where natural order puts it.
        QTest::addRow("non spreads") << QStringList{QStringLiteral("p0305.jpg"), QStringLiteral("p02.jpg"), QStringLiteral("p01.jpg"),
                                                   QStringLiteral("p03.jpg"), QStringLiteral("p04.jpg"), QStringLiteral("p05.jpg"),
                                                   QStringLiteral("p06.jpg"), QStringLiteral("p07.jpg"), QStringLiteral("p08.jpg"),
                                                   QStringLiteral("p09.jpg"), QStringLiteral("p10.jpg"), QStringLiteral("p11.jpg")}
                                     << QStringList{QStringLiteral("p01.jpg"), QStringLiteral("p02.jpg"), QStringLiteral("p03.jpg"),
                                                   QStringLiteral("p04.jpg"), QStringLiteral("p05.jpg"), QStringLiteral("p06.jpg"),
                                                   QStringLiteral("p07.jpg"), QStringLiteral("p08.jpg"), QStringLiteral("p09.jpg"),
                                                   QStringLiteral("p10.jpg"), QStringLiteral("p11.jpg"), QStringLiteral("p0305.jpg")};

        // Spreads inside sub-folders are recognised on the file name; the merge compares whole paths.
        QStringList folders = numbered(QStringLiteral("a/p%1.jpg"), 1, 11, 2);
        // The spread goes in where p03 stands, and p03 and p04 are removed next. That leaves ten
        // names, still enough for spreads to be recognised.
        folders.insert(2, QStringLiteral("a/p0304.jpg"));
        folders.removeAll(QStringLiteral("a/p03.jpg"));
        folders.removeAll(QStringLiteral("a/p04.jpg"));
        QStringList foldersShuffled = folders;
        std::reverse(foldersShuffled.begin(), foldersShuffled.end());
        QTest::addRow("spread in a folder") << foldersShuffled << folders;

        QTest::addRow("empty") << QStringList{} << QStringList{};
        QTest::addRow("single") << QStringList{QStringLiteral("x/0102.png")} << QStringList{QStringLiteral("x/0102.png")};

        // In a list this long, a four-digit single such as p0102 looks like a spread of 1 and 2
        // but has to stay between p0101 and p0103. The appended name has the consecutive halves
        // 0001 and 0002, yet stays last as number 10002.
        QStringList many = numbered(QStringLiteral("p%1.jpg"), 1, 1000, 4);
        many.append(QStringLiteral("p00010002.jpg"));
        QStringList manySorted = many;
        QTest::addRow("a thousand names: natural order only") << many << manySorted;
    }

    void sortComicPages()
    {
        // The list is sorted in place, so the fetched copy is itself the result.
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        ::sortComicPages(names);
        QCOMPARE(names, expected);
    }

    void commonPageNamePrefix_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("prefix");
        QTest::addRow("empty") << QStringList{} << QString();
        // One name has nothing to share a prefix with, so the result is empty and not the name
        // itself.
        QTest::addRow("single name") << QStringList{QStringLiteral("abc.jpg")} << QString();
        // What all names share takes precedence: scan_0 would fit nine of the twelve names, but
        // scan_ fits them all.
        QTest::addRow("shared by all") << numbered(QStringLiteral("scan_%1.jpg"), 1, 12, 2) << QStringLiteral("scan_");
        // No first character is common to all 150 names. A leading 0 is shared by 99 of them,
        // about 66 percent, but a prefix made of digits alone is not accepted.
        QTest::addRow("digits only") << numbered(QStringLiteral("%1.jpg"), 1, 150, 3) << QString();
        // Five names of each kind, so either prefix covers only half of the list.
        QStringList split = numbered(QStringLiteral("alpha%1.jpg"), 1, 5, 2) + numbered(QStringLiteral("beta%1.jpg"), 1, 5, 2);
        QTest::addRow("no prefix for 60 percent") << split << QString();
        // Folders are ignored, so cover.jpg is compared with img01 to img09. Nine of ten names
        // share img0, and a prefix may end in a digit as long as it is not digits alone.
        QStringList folders{QStringLiteral("x/cover.jpg")};
        folders += numbered(QStringLiteral("y/img%1.jpg"), 1, 9, 2);
        QTest::addRow("file names only") << folders << QStringLiteral("img0");
    }

    void commonPageNamePrefix()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, prefix);
        QCOMPARE(::commonPageNamePrefix(names), prefix);
    }

    void isDoublePageSpread_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        // The largest number of digits a spread may have, both halves together.
        QTest::addColumn<int>("maxDigits");
        QTest::addColumn<bool>("spread");
        // The digits are split in the middle and the halves compared as numbers: 02 and 03 are
        // consecutive.
        QTest::addRow("0203") << QStringLiteral("p0203.jpg") << QStringLiteral("p") << 4 << true;
        QTest::addRow("101102") << QStringLiteral("p101102.jpg") << QStringLiteral("p") << 6 << true;
        // The same name as in the row above; only the lower limit rules it out.
        QTest::addRow("too long") << QStringLiteral("p101102.jpg") << QStringLiteral("p") << 4 << false;
        QTest::addRow("odd length") << QStringLiteral("p123.jpg") << QStringLiteral("p") << 4 << false;
        // The halves 1 and 2 are consecutive, but two digits are too few, since p12 is far more
        // likely to be page 12.
        QTest::addRow("two digits") << QStringLiteral("p12.jpg") << QStringLiteral("p") << 4 << false;
        QTest::addRow("not consecutive") << QStringLiteral("p0305.jpg") << QStringLiteral("p") << 4 << false;
        // 00 and 01 are consecutive as well, but there is no page zero.
        QTest::addRow("zero half") << QStringLiteral("p0001.jpg") << QStringLiteral("p") << 4 << false;
        QTest::addRow("other prefix") << QStringLiteral("q0203.jpg") << QStringLiteral("p") << 4 << false;
        // The sort ignores letter case, but this check does not.
        QTest::addRow("prefix is case sensitive") << QStringLiteral("P0203.jpg") << QStringLiteral("p") << 4 << false;
        QTest::addRow("empty prefix") << QStringLiteral("0910.jpg") << QString() << 4 << true;
        // The digits have to begin directly behind the prefix. With an empty prefix, p_ stands in
        // the way.
        QTest::addRow("digits after text") << QStringLiteral("p_0203.jpg") << QString() << 4 << false;
    }

    void isDoublePageSpread()
    {
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        QFETCH(int, maxDigits);
        QFETCH(bool, spread);
        QCOMPARE(::isDoublePageSpread(name, prefix, maxDigits), spread);
    }

    void mergePageNames()
    {
        // Both lists are in order already, as a merge requires. Names are compared by character
        // and without regard to case: a0203 comes before a04 because 2 is below 4, where a
        // comparison by value would put 203 last.
        const QStringList singles{QStringLiteral("A01.jpg"), QStringLiteral("a04.jpg"), QStringLiteral("a05.jpg")};
        const QStringList spreads{QStringLiteral("a0203.jpg"), QStringLiteral("a0607.jpg")};
        QCOMPARE(::mergePageNames(singles, spreads),
                 (QStringList{QStringLiteral("A01.jpg"), QStringLiteral("a0203.jpg"), QStringLiteral("a04.jpg"),
                              QStringLiteral("a05.jpg"), QStringLiteral("a0607.jpg")}));
        // With one list empty, the other is returned unchanged.
        QCOMPARE(::mergePageNames({}, spreads), spreads);
        QCOMPARE(::mergePageNames(singles, {}), singles);
    }
};

QTEST_GUILESS_MAIN(tst_ComicPageOrder)
#include "tst_comicpageorder.moc"
