// Labels, reading lists and favourites through DBHelper: membership orderings on append, removal
// and reorder, checked in the file with sqlite3.
#include "databasemanagement.h"
#include "dbhelper.h"
#include "libraryfixtures.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace LibraryFixtures;

namespace {

// Fills in the id and nothing else, which is what the membership calls go by here. An id without a
// comic is allowed, and some tests pass one to see how it is handled.
QList<ComicDB> comicsWithIds(const QList<qulonglong> &ids)
{
    QList<ComicDB> comics;
    for (qulonglong id : ids) {
        ComicDB comic;
        comic.id = id;
        comics.append(comic);
    }
    return comics;
}

} // namespace

// Changes go through DBHelper on m_db, while the results are read from the database file by a
// separate sqlite3 call. An expected value is thus what was committed, not what the connection
// under test believes.
class TestDBHelperLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ConnectionWarningGuard::install(); }
    // Runs before each test and each data row, and the counter gives each run a new folder, so the
    // orderings start from an empty library. The twelve comics must be committed before a test
    // begins, because sqlite3 reads the file from outside this connection and would not see them
    // otherwise.
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
        m_library = Library();
        QVERIFY(createEmpty(m_dir.filePath(QStringLiteral("lib%1").arg(++m_count)), &m_library));
        m_db = DataBaseManagement::loadDatabase(m_library.dataFolder);
        QVERIFY(m_db.isOpen());
        m_comics.clear();
        m_db.transaction();
        for (int i = 1; i <= 12; ++i)
            m_comics.append(addComic(m_db, m_library, QStringLiteral("/"), QStringLiteral("c%1.cbz").arg(i)));
        QVERIFY(m_db.commit());
    }
    void cleanup()
    {
        // The connection goes first: a warning raised by its removal must already be counted when
        // the guard is checked.
        DataBaseManagement::removeConnection(m_db);
        QCOMPARE(ConnectionWarningGuard::count(), 0);
    }

    // The number picks the colour name and is stored as the ordering too, which is how labels end
    // up sorted by colour. A number without a name, here 13, still makes a label, with an empty
    // colour.
    void labelCreation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("stored"); // name|color|ordering
        QTest::addRow("yellow") << "Todo" << 3 << "Todo|yellow|3";
        QTest::addRow("red") << "Hot" << 1 << "Hot|red|1";
        QTest::addRow("dark") << "Night" << 12 << "Night|dark|12";
        QTest::addRow("unknown colour") << "Odd" << 13 << "Odd||13";
        QTest::addRow("quotes") << "it's \"x\"" << 5 << "it's \"x\"|cyan|5";
    }
    void labelCreation()
    {
        QFETCH(QString, name);
        QFETCH(int, colour);
        QFETCH(QString, stored);
        const qulonglong id = DBHelper::insertLabel(name, colour, m_db);
        QVERIFY(id > 0);
        // A NULL colour would make the whole joined text NULL. The expected "Odd||13" therefore
        // also shows that an unknown colour is stored as empty text.
        QCOMPARE(sqlite(m_library.databaseFile,
                        QStringLiteral("SELECT name || '|' || color || '|' || ordering FROM label WHERE id = %1;").arg(id)),
                 stored);

        // The new name adds quotes of its own around one that may hold some already, so both
        // creating and renaming must keep quotes as plain text.
        DBHelper::renameLabel(id, QStringLiteral("Renamed '%1'").arg(name), m_db);
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT name FROM label WHERE id = %1;").arg(id)),
                 QStringLiteral("Renamed '%1'").arg(name));
    }

    void readingListCreation()
    {
        bool ok = false;
        // The parent is made directly in the file, since DBHelper's call is used here for
        // sublists. Its id is then read back from the only row.
        sqlite(m_library.databaseFile, QStringLiteral("INSERT INTO reading_list (name) VALUES ('Top');"), &ok);
        QVERIFY(ok);
        const qulonglong top = sqlite(m_library.databaseFile, QStringLiteral("SELECT id FROM reading_list;")).toULongLong();
        const qulonglong sub = DBHelper::insertReadingList(QStringLiteral("Sub"), top, 4, m_db);
        QVERIFY(sub > 0);
        // The new list takes the given parent and ordering; finished starts at 0 and completed at
        // 1.
        QCOMPARE(sqlite(m_library.databaseFile,
                        QStringLiteral("SELECT name, parentId, ordering, finished, completed FROM reading_list WHERE id = %1;").arg(sub)),
                 QStringLiteral("Sub|%1|4|0|1").arg(top));
        // A sublist of a list that does not exist is refused.
        QCOMPARE(DBHelper::insertReadingList(QStringLiteral("Lost"), 777, 0, m_db), 0ULL);
    }

    // The first three members get 0 to 2 and the next two carry on with 3 and 4. A second label
    // starts at 0 again, even for a comic that the first one holds already.
    void appendToLabel()
    {
        const qulonglong label = DBHelper::insertLabel(QStringLiteral("L"), 2, m_db);
        DBHelper::insertComicsInLabel(comicsWithIds(m_comics.mid(0, 3)), label, m_db);
        QCOMPARE(orderings(QStringLiteral("comic_label"), QStringLiteral("label_id"), label), (QList<int> { 0, 1, 2 }));
        DBHelper::insertComicsInLabel(comicsWithIds(m_comics.mid(3, 2)), label, m_db);
        QCOMPARE(orderings(QStringLiteral("comic_label"), QStringLiteral("label_id"), label), (QList<int> { 0, 1, 2, 3, 4 }));

        // Another label's members do not count.
        const qulonglong other = DBHelper::insertLabel(QStringLiteral("M"), 2, m_db);
        DBHelper::insertComicsInLabel(comicsWithIds({ m_comics.at(0) }), other, m_db);
        QCOMPARE(orderings(QStringLiteral("comic_label"), QStringLiteral("label_id"), other), (QList<int> { 0 }));
    }

    void newMemberNeverTiesAfterRemoval_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("label") << "label";
        QTest::addRow("favourites") << "favourites";
        QTest::addRow("reading list") << "reading list";
    }
    // Five members have 0 to 4, and removing the second leaves 0, 2, 3, 4. Numbering by the count
    // of members would give the newcomer 4, a tie with the last one. Going one past the highest
    // gives 5.
    void newMemberNeverTiesAfterRemoval()
    {
        QFETCH(QString, kind);
        const QList<ComicDB> five = comicsWithIds(m_comics.mid(0, 5));
        const QList<ComicDB> second = comicsWithIds({ m_comics.at(1) });
        const QList<ComicDB> newcomer = comicsWithIds({ m_comics.at(7) });
        QString table;
        QString key;
        // Favourites are the built-in list 1; the other two kinds replace this with the id of a
        // new list.
        qulonglong listId = 1;
        if (kind == QLatin1String("label")) {
            listId = DBHelper::insertLabel(QStringLiteral("L"), 4, m_db);
            DBHelper::insertComicsInLabel(five, listId, m_db);
            DBHelper::deleteComicsFromLabel(second, listId, m_db);
            DBHelper::insertComicsInLabel(newcomer, listId, m_db);
            table = QStringLiteral("comic_label");
            key = QStringLiteral("label_id");
        } else if (kind == QLatin1String("favourites")) {
            DBHelper::insertComicsInFavorites(five, m_db);
            // Removes the favourite straight from the file, so this case depends on no DBHelper
            // call but the append.
            sqlite(m_library.databaseFile, QStringLiteral("DELETE FROM comic_default_reading_list WHERE comic_id = %1;").arg(m_comics.at(1)));
            DBHelper::insertComicsInFavorites(newcomer, m_db);
            table = QStringLiteral("comic_default_reading_list");
            key = QStringLiteral("default_reading_list_id");
        } else {
            listId = newReadingList(QStringLiteral("R"));
            DBHelper::insertComicsInReadingList(five, listId, m_db);
            DBHelper::deleteComicsFromReadingList(second, listId, m_db);
            DBHelper::insertComicsInReadingList(newcomer, listId, m_db);
            table = QStringLiteral("comic_reading_list");
            key = QStringLiteral("reading_list_id");
        }
        // The others keep their values; the newcomer goes after the last one instead of tying it.
        QCOMPARE(orderings(table, key, listId), (QList<int> { 0, 2, 3, 4, 5 }));
        // The orderings alone don't say who got the 5, so the comic in last place is checked as
        // well.
        QCOMPARE(sqlite(m_library.databaseFile,
                        QStringLiteral("SELECT comic_id FROM %1 WHERE %2 = %3 ORDER BY ordering DESC LIMIT 1;").arg(table, key).arg(listId)),
                 QString::number(m_comics.at(7)));
    }

    void appendToFavouritesSkipsMembers()
    {
        DBHelper::insertComicsInFavorites(comicsWithIds({ m_comics.at(0), m_comics.at(1) }), m_db);
        // c1 is already a favourite: it keeps ordering 0 but still takes up ordering 2.
        DBHelper::insertComicsInFavorites(comicsWithIds({ m_comics.at(0), m_comics.at(2) }), m_db);
        // The inner query sorts first, so group_concat joins the pairs in list order. The gap at 2
        // does no harm, because orderings only have to rise within a list.
        QCOMPARE(sqlite(m_library.databaseFile,
                        QStringLiteral("SELECT group_concat(comic_id || ':' || ordering, ' ') FROM "
                                       "(SELECT * FROM comic_default_reading_list ORDER BY ordering);")),
                 QStringLiteral("%1:0 %2:1 %3:3").arg(m_comics.at(0)).arg(m_comics.at(1)).arg(m_comics.at(2)));
    }

    // Unlike labels, reading lists share one sequence. A takes 0 to 3, so B starts at 4 and ends
    // at 9, and the next comic added to A gets 10. Within A the order still holds, with a gap from
    // 3 to 10.
    void appendToReadingListCountsAllLists()
    {
        const qulonglong a = newReadingList(QStringLiteral("A"));
        const qulonglong b = newReadingList(QStringLiteral("B"));
        DBHelper::insertComicsInReadingList(comicsWithIds(m_comics.mid(0, 4)), a, m_db);
        DBHelper::insertComicsInReadingList(comicsWithIds(m_comics.mid(4, 6)), b, m_db);
        QCOMPARE(orderings(QStringLiteral("comic_reading_list"), QStringLiteral("reading_list_id"), b), (QList<int> { 4, 5, 6, 7, 8, 9 }));
        DBHelper::insertComicsInReadingList(comicsWithIds({ m_comics.at(10) }), a, m_db);
        QCOMPARE(orderings(QStringLiteral("comic_reading_list"), QStringLiteral("reading_list_id"), a), (QList<int> { 0, 1, 2, 3, 10 }));
    }

    void appendUnknownComic()
    {
        // A comic id that does not exist is refused by the foreign key; the others still go in.
        const qulonglong label = DBHelper::insertLabel(QStringLiteral("L"), 1, m_db);
        // The unknown comic stands in the middle and uses up ordering 1, so the one after it gets
        // 2. Its refusal must not undo the insert before it or stop the one after it.
        DBHelper::insertComicsInLabel(comicsWithIds({ m_comics.at(0), 99999, m_comics.at(1) }), label, m_db);
        QCOMPARE(orderings(QStringLiteral("comic_label"), QStringLiteral("label_id"), label), (QList<int> { 0, 2 }));
    }

    void removeMembers()
    {
        const qulonglong label = DBHelper::insertLabel(QStringLiteral("L"), 1, m_db);
        const qulonglong list = newReadingList(QStringLiteral("R"));
        DBHelper::insertComicsInLabel(comicsWithIds(m_comics.mid(0, 4)), label, m_db);
        DBHelper::insertComicsInReadingList(comicsWithIds(m_comics.mid(0, 4)), list, m_db);
        // The last id is in neither list, and removing it has no effect. The two members left keep
        // 1 and 3; removal does not number them anew.
        const QList<ComicDB> gone = comicsWithIds({ m_comics.at(0), m_comics.at(2), 424242 });
        DBHelper::deleteComicsFromLabel(gone, label, m_db);
        DBHelper::deleteComicsFromReadingList(gone, list, m_db);
        QCOMPARE(orderings(QStringLiteral("comic_label"), QStringLiteral("label_id"), label), (QList<int> { 1, 3 }));
        QCOMPARE(orderings(QStringLiteral("comic_reading_list"), QStringLiteral("reading_list_id"), list), (QList<int> { 1, 3 }));
        // The comics themselves stay.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT count(*) FROM comic;")), QStringLiteral("12"));
    }

    void reorder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("label") << "label";
        QTest::addRow("favourites") << "favourites";
        QTest::addRow("reading list") << "reading list";
    }
    void reorder()
    {
        QFETCH(QString, kind);
        const qulonglong c1 = m_comics.at(0), c2 = m_comics.at(1), c3 = m_comics.at(2), outsider = m_comics.at(5);
        // The position in this list becomes the ordering: c3 gets 0, c1 gets 1 and c2 gets 3.
        // Position 2 belongs to a comic that is not a member, so it changes no row and leaves a
        // gap.
        const QList<qulonglong> order { c3, c1, outsider, c2 };
        QString table;
        QString key;
        qulonglong listId = 1;
        if (kind == QLatin1String("label")) {
            listId = DBHelper::insertLabel(QStringLiteral("L"), 1, m_db);
            DBHelper::insertComicsInLabel(comicsWithIds({ c1, c2, c3 }), listId, m_db);
            DBHelper::setLabelComicsOrdering(listId, order, m_db);
            table = QStringLiteral("comic_label");
            key = QStringLiteral("label_id");
        } else if (kind == QLatin1String("favourites")) {
            DBHelper::insertComicsInFavorites(comicsWithIds({ c1, c2, c3 }), m_db);
            DBHelper::setFavoritesOrdering(order, m_db);
            table = QStringLiteral("comic_default_reading_list");
            key = QStringLiteral("default_reading_list_id");
        } else {
            listId = newReadingList(QStringLiteral("R"));
            DBHelper::insertComicsInReadingList(comicsWithIds({ c1, c2, c3 }), listId, m_db);
            DBHelper::setReadingListComicsOrdering(listId, order, m_db);
            table = QStringLiteral("comic_reading_list");
            key = QStringLiteral("reading_list_id");
        }
        QCOMPARE(sqlite(m_library.databaseFile,
                        QStringLiteral("SELECT group_concat(comic_id || ':' || ordering, ' ') FROM "
                                       "(SELECT * FROM %1 WHERE %2 = %3 ORDER BY ordering);").arg(table, key).arg(listId)),
                 QStringLiteral("%1:0 %2:1 %3:3").arg(c3).arg(c1).arg(c2));
        // Reordering may only change existing members. The outsider must not have been added by
        // being named in the order.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT count(*) FROM %1 WHERE comic_id = %2;").arg(table).arg(outsider)),
                 QStringLiteral("0"));
    }

    // Puts the lists themselves in order, not their comics. C, A and B get rising orderings by
    // position, so reading the names in that order spells CAB.
    void reorderReadingLists()
    {
        const qulonglong a = newReadingList(QStringLiteral("A"));
        const qulonglong b = newReadingList(QStringLiteral("B"));
        const qulonglong c = newReadingList(QStringLiteral("C"));
        DBHelper::setReadingListsOrdering({ c, a, b }, m_db);
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(name, '') FROM (SELECT name FROM reading_list ORDER BY ordering);")),
                 QStringLiteral("CAB"));
    }

private:
    // Makes a top-level list directly in the file and finds its id by name. Names must therefore
    // differ within one test and contain no single quote. If the insert fails, the empty answer
    // converts to 0.
    qulonglong newReadingList(const QString &name)
    {
        bool ok = false;
        sqlite(m_library.databaseFile, QStringLiteral("INSERT INTO reading_list (name) VALUES ('%1');").arg(name), &ok);
        return sqlite(m_library.databaseFile, QStringLiteral("SELECT id FROM reading_list WHERE name = '%1';").arg(name)).toULongLong();
    }

    // The orderings of a list's members, ascending.
    QList<int> orderings(const QString &table, const QString &key, qulonglong listId) const
    {
        QList<int> values;
        const QString out = sqlite(m_library.databaseFile,
                                   QStringLiteral("SELECT ordering FROM %1 WHERE %2 = %3 ORDER BY ordering;").arg(table, key).arg(listId));
        // The answer has one ordering per line. Skipping empty parts matters for a list without
        // members, whose empty answer would otherwise turn into a single 0.
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values.append(line.toInt());
        return values;
    }

    // Holds the libraries of all tests until the run ends.
    QTemporaryDir m_dir { TestSupport::memoryFolderTemplate() };
    int m_count = 0;
    Library m_library;
    QSqlDatabase m_db;
    // The ids of c1.cbz to c12.cbz in order, so at(0) is c1 and at(7) is c8.
    QList<qulonglong> m_comics;
};

ZIMBREL_LIBRARY_TEST_MAIN(TestDBHelperLists)

#include "tst_dbhelperlists.moc"
