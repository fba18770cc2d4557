/*
 * Drives the reading list model through loading, inserting, renaming, removing and drag and drop,
 * and compares what it shows with what the library database holds. Each test loads its own freshly
 * built library through the fixture, so row numbers start from the same layout: three special
 * lists, a separator, the labels, a second separator, then the reading lists with their sublists.
 * Edits go through the model's own methods, after which names, ids and signals are read back from
 * the model and, in many tests, the same rows are queried with SQL. Model testers stay attached to
 * the fixture's model and to a proxy over it during these edits.
 */
#include "browsingtestsupport.h"
#include "listitem.h"
#include "readinglistmodel.h"

#include <QAbstractItemModelTester>
#include <QDataStream>
#include <QMimeData>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

namespace {

// The model, and a plain sort-filter proxy over it as the side bar shows it; both under the tester.
struct Tested {
    // The body runs after all members are built, so the proxy's tester is already attached when
    // the proxy gets its source. The model is declared before the testers and the proxy, so it
    // outlives them on destruction. Fatal mode aborts the run at the first breach of the item
    // model contract.
    Tested() { proxy.setSourceModel(&model); }
    ReadingListModel model;
    QAbstractItemModelTester tester { &model, QAbstractItemModelTester::FailureReportingMode::Fatal };
    QSortFilterProxyModel proxy;
    QAbstractItemModelTester proxyTester { &proxy, QAbstractItemModelTester::FailureReportingMode::Fatal };
};

// Collects the display text of column 0, one level deep. Rows without text, such as separators,
// still add an empty string, so positions in the list match row numbers.
QStringList names(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    QStringList list;
    for (int row = 0; row < model.rowCount(parent); ++row)
        list << model.index(row, 0, parent).data().toString();
    return list;
}

// Builds the payload of a comic drag: a list of 64-bit ids streamed by QDataStream with its
// default settings. The element type matters, since the receiving side has to stream out the same
// type. The caller owns the returned object and wraps it in a unique_ptr.
QMimeData *comicDrag(const QList<qulonglong> &ids)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << ids;
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("application/zimbrellibrary-comics-ids"), bytes);
    return mime;
}

// A fresh scanned library with the model loaded on it.
struct Fixture {
    // Returns a bool instead of using QVERIFY, because QVERIFY leaves only the function it stands
    // in. The caller checks the result, and a failed build then stops the test itself. Until this
    // has run, the model is empty.
    bool load()
    {
        if (!library.build({ QStringLiteral("/F/1.cbz") }))
            return false;
        t.model.loadLibrary(library.dataPath());
        return true;
    }
    // Declared before the model so that it is destroyed after it: the library stays in place for
    // as long as the model may use it.
    TestLibrary library;
    Tested t;
};

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each row
// added there. Since the fixture is a local of the test slot, no row sees the edits of another.
class TestReadingListModel : public QObject
{
    Q_OBJECT

private slots:
    void freshLibrary();
    void labelsByColourThenName();
    void readingListsAndSublists();
    void comicDrops_data();
    void comicDrops();
    void sublistDragData();
    void sublistDrops_data();
    void sublistDrops();
    void sublistDropsRefused();
    void removeListTakesItsSublists();
    void failedWritesChangeNothing_data();
    void failedWritesChangeNothing();
};

void TestReadingListModel::freshLibrary()
{
    Fixture f;
    QCOMPARE(f.t.model.rowCount(), 0);
    QVERIFY(f.load());
    ReadingListModel &m = f.t.model;
    // Three special lists and two separators. The separators are there even with no label or
    // reading list between or after them.
    QCOMPARE(m.rowCount(), 5);
    QCOMPARE(names(m).mid(0, 3), (QStringList { "Favorites", "Reading", "Recent" }));
    // Both separators are inert: no flags, so they cannot be selected or dropped onto, and no text
    // or icon. Code that walks the rows can tell them apart by the item type role.
    for (int row : { 3, 4 }) {
        QCOMPARE(m.flags(m.index(row, 0)), Qt::NoItemFlags);
        QVERIFY(!m.index(row, 0).data().isValid());
        QVERIFY(!m.index(row, 0).data(Qt::DecorationRole).isValid());
        QCOMPARE(m.index(row, 0).data(ReadingListModel::ListItemTypeRole).toInt(), 3);
    }
    // The ids of the special lists do not follow their rows: rows 0, 1 and 2 carry ids 1, 0 and 2.
    // A row number therefore cannot stand in for an id.
    QCOMPARE(m.index(0, 0).data(ReadingListModel::ListItemIdRole).toULongLong(), qulonglong(1));
    QCOMPARE(m.index(1, 0).data(ReadingListModel::ListItemIdRole).toULongLong(), qulonglong(0));
    QCOMPARE(m.index(2, 0).data(ReadingListModel::ListItemIdRole).toULongLong(), qulonglong(2));
    QCOMPARE(m.index(2, 0).data(ReadingListModel::ListSpecialTypeRole).value<ReadingListModel::TypeSpecialList>(),
             ReadingListModel::RecentSpecialList);
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("ROOT"));
    // An empty selection still gives an object, which the caller owns, but one with no formats in
    // it.
    std::unique_ptr<QMimeData> empty(m.mimeData({}));
    QVERIFY(empty->formats().isEmpty());
}

void TestReadingListModel::labelsByColourThenName()
{
    Fixture f;
    QVERIFY(f.load());
    ReadingListModel &m = f.t.model;
    // Added out of order on purpose: the model has to place each label itself. Colour decides
    // first and the name only within one colour, so Zed (red) stands above Bee (yellow).
    QVERIFY(m.insertLabel(QStringLiteral("Zed"), Zimbrel::Red));
    QVERIFY(m.insertLabel(QStringLiteral("Bee"), Zimbrel::Yellow));
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QVERIFY(m.insertLabel(QStringLiteral("Ann"), Zimbrel::Red));
    QCOMPARE(inserted.size(), 1);
    // Labels begin at row 4, right after the first separator. Ann is red and sorts before Zed, so
    // it takes row 4 and pushes Zed to 5 and Bee to 6.
    QCOMPARE(inserted.first().at(1).toInt(), 4);
    QCOMPARE(names(m).mid(4, 3), (QStringList { "Ann", "Zed", "Bee" }));
    QCOMPARE(m.index(6, 0).data(ReadingListModel::ListLabelColorRole).toInt(), int(Zimbrel::Yellow));
    QCOMPARE(m.index(6, 0).data(ReadingListModel::ListItemTypeRole).toInt(), 1);
    // The ordering column depends on the colour and not on the position: both red labels hold 1
    // and the yellow one 3. The name has to settle the order between Ann and Zed.
    QCOMPARE(f.library.sql(QStringLiteral("SELECT name || '|' || color || '|' || ordering FROM label ORDER BY id")),
             QStringLiteral("Zed|red|1\nBee|yellow|3\nAnn|red|1"));
    // Read back from the database, the same order.
    ReadingListModel again;
    again.loadLibrary(f.library.dataPath());
    QCOMPARE(names(again).mid(4, 3), (QStringList { "Ann", "Zed", "Bee" }));
    // A rename keeps the row even when the name now sorts elsewhere.
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // Row 4 is Ann. As Zzz it would sort after Zed, yet it stays in place, and the view gets one
    // dataChanged instead of a move. The SQL below lists by id, where this label comes last
    // because it was inserted last.
    QVERIFY(m.renameItem(m.index(4, 0), QStringLiteral("Zzz")));
    QCOMPARE(names(m).mid(4, 3), (QStringList { "Zzz", "Zed", "Bee" }));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(f.library.sql(QStringLiteral("SELECT name FROM label ORDER BY id")), QStringLiteral("Zed\nBee\nZzz"));
    // Row 5 is Zed. Its removal must take out the matching database row too, leaving two.
    QVERIFY(m.removeItem(m.index(5, 0)));
    QCOMPARE(names(m).mid(4, 2), (QStringList { "Zzz", "Bee" }));
    QCOMPARE(f.library.sql(QStringLiteral("SELECT count(*) FROM label")), QStringLiteral("2"));
}

void TestReadingListModel::readingListsAndSublists()
{
    Fixture f;
    QVERIFY(f.load());
    ReadingListModel &m = f.t.model;
    QVERIFY(m.insertLabel(QStringLiteral("L1"), Zimbrel::Blue));
    QVERIFY(m.insertLabel(QStringLiteral("L2"), Zimbrel::Blue));
    // List 2 is added second but shown first. The digits compare as numbers: character by
    // character, "List 10" would come before "List 2" because 1 is less than 2.
    QVERIFY(m.insertReadingList(QStringLiteral("List 10")));
    QVERIFY(m.insertReadingList(QStringLiteral("List 2")));
    QCOMPARE(names(m).mid(7), (QStringList { "List 2", "List 10" }));
    // Row 8 is List 10: two labels at 4 and 5, the second separator at 6, List 2 at 7. A plain
    // index is enough here, because the inserts that follow go beneath it and shift no top-level
    // row.
    const QModelIndex second = m.index(8, 0);
    QVERIFY(m.insertSublist(QStringLiteral("C"), second));
    QVERIFY(m.insertSublist(QStringLiteral("A"), second));
    QVERIFY(m.insertSublist(QStringLiteral("B"), second));
    // Unlike labels and reading lists, sublists are not sorted by name. They keep the order in
    // which they were added, stored as 0, 1, 2 in the ordering column.
    QCOMPARE(names(m, second), (QStringList { "C", "A", "B" }));
    const QModelIndex sub = m.index(1, 0, second);
    // The parent's row is the sum of three special lists, two separators, two labels and the one
    // list above it.
    QCOMPARE(sub.parent().row(), 3 + 2 + 2 + 1);
    // A sublist can be dragged and a reading list cannot. Both accept drops, as a comic drag may
    // land on either.
    QCOMPARE(m.flags(sub), Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);
    QCOMPARE(m.flags(second), Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);
    QCOMPARE(f.library.sql(QStringLiteral("SELECT name || '|' || ordering FROM reading_list WHERE parentId = %1 "
                                          "ORDER BY ordering")
                               .arg(second.data(ReadingListModel::ListItemIdRole).toULongLong())),
             QStringLiteral("C|0\nA|1\nB|2"));
    // A second model reads the same database, so this order can come only from what was stored.
    ReadingListModel again;
    again.loadLibrary(f.library.dataPath());
    QCOMPARE(names(again, again.index(8, 0)), (QStringList { "C", "A", "B" }));
    QVERIFY(m.renameItem(sub, QStringLiteral("Renamed")));
    QCOMPARE(f.library.sql(QStringLiteral("SELECT count(*) FROM reading_list WHERE name = 'Renamed'")),
             QStringLiteral("1"));
    // Row 7 is the first reading list, and row 6 the separator just above it.
    QVERIFY(m.rowIsReadingList(7, {}));
    QVERIFY(!m.rowIsReadingList(6, {}));
}

// Goes through each kind of row once the test has added one label, one list and one sublist: the
// label is at 4, the separators are at 3 and 5, and the list is at 6. Comics are taken by
// favourites, labels, lists and sublists, and refused by the rest.
void TestReadingListModel::comicDrops_data()
{
    QTest::addColumn<int>("row");        // top-level row of the target, or of its parent
    QTest::addColumn<bool>("sublist");   // the target is the first sublist of that row
    QTest::addColumn<QString>("signal"); // "" when refused
    QTest::addRow("favourites") << 0 << false << "favorites";
    QTest::addRow("reading") << 1 << false << "";
    QTest::addRow("recent") << 2 << false << "";
    QTest::addRow("first separator") << 3 << false << "";
    QTest::addRow("label") << 4 << false << "label";
    QTest::addRow("second separator") << 5 << false << "";
    QTest::addRow("reading list") << 6 << false << "list";
    QTest::addRow("sublist") << 6 << true << "list";
}

void TestReadingListModel::comicDrops()
{
    QFETCH(int, row);
    QFETCH(bool, sublist);
    QFETCH(QString, signal);
    Fixture f;
    QVERIFY(f.load());
    ReadingListModel &m = f.t.model;
    QVERIFY(m.insertLabel(QStringLiteral("L"), Zimbrel::Green));
    QVERIFY(m.insertReadingList(QStringLiteral("List")));
    QVERIFY(m.insertSublist(QStringLiteral("Sub"), m.index(6, 0)));
    QSignalSpy favorites(&m, &ReadingListModel::addComicsToFavorites);
    QSignalSpy label(&m, &ReadingListModel::addComicsToLabel);
    QSignalSpy list(&m, &ReadingListModel::addComicsToReadingList);
    const QList<qulonglong> ids { 7, 3, 5 };
    std::unique_ptr<QMimeData> drag(comicDrag(ids));
    const QModelIndex parent = sublist ? m.index(row, 0) : QModelIndex();
    const int targetRow = sublist ? 0 : row;
    const QModelIndex target = m.index(targetRow, 0, parent);
    // The same target is named in two ways. This call gets its row and its parent, while the drop
    // below gets the item itself as parent. Both have to give the same answer, or the cursor would
    // promise a drop that then fails.
    QCOMPARE(m.canDropMimeData(drag.get(), Qt::CopyAction, targetRow, 0, parent), !signal.isEmpty());
    // The drop itself comes onto the item: row -1 and the item as parent.
    QCOMPARE(m.dropMimeData(drag.get(), Qt::CopyAction, -1, -1, target), !signal.isEmpty());
    // All three counts are checked for each target, so a drop that sends the right signal and a
    // second one as well is caught. A refused drop must send none.
    QCOMPARE(favorites.size(), signal == QLatin1String("favorites") ? 1 : 0);
    QCOMPARE(label.size(), signal == QLatin1String("label") ? 1 : 0);
    QCOMPARE(list.size(), signal == QLatin1String("list") ? 1 : 0);
    const QSignalSpy *spy = signal == QLatin1String("favorites") ? &favorites
        : signal == QLatin1String("label")                       ? &label
                                                                 : &list;
    if (!signal.isEmpty()) {
        // The ids arrive in the order they were dragged, 7, 3, 5, and are not sorted.
        QCOMPARE(spy->first().at(0).value<QList<qulonglong>>(), ids);
        if (signal != QLatin1String("favorites")) {
            const QString table = signal == QLatin1String("label") ? QStringLiteral("label")
                                                                   : QStringLiteral("reading_list");
            const QString name = signal == QLatin1String("label") ? QStringLiteral("L")
                : sublist                                          ? QStringLiteral("Sub")
                                                                   : QStringLiteral("List");
            // The second argument is the database id of the target, not its row. For a sublist it
            // is the sublist's own id and not that of the parent list. Favourites are skipped, as
            // only the ids are checked for them.
            QCOMPARE(spy->first().at(1).toULongLong(),
                     f.library.sql(QStringLiteral("SELECT id FROM %1 WHERE name = '%2'").arg(table, name)).toULongLong());
        }
    }
}

void TestReadingListModel::sublistDragData()
{
    Fixture f;
    QVERIFY(f.load());
    ReadingListModel &m = f.t.model;
    QVERIFY(m.insertLabel(QStringLiteral("L1"), Zimbrel::Red));
    QVERIFY(m.insertLabel(QStringLiteral("L2"), Zimbrel::Red));
    QVERIFY(m.insertReadingList(QStringLiteral("List")));
    for (const char *name : { "a", "b", "c" })
        QVERIFY(m.insertSublist(QString::fromLatin1(name), m.index(7, 0)));
    // Two labels push the list to row 7, so the dragged item is row 2 beneath row 7. The
    // comparison is byte for byte: a change of integer width or of the order in which values are
    // streamed fails here even if the model could still read its own drags.
    std::unique_ptr<QMimeData> drag(m.mimeData({ m.index(2, 0, m.index(7, 0)) }));
    QCOMPARE(drag->data(QStringLiteral("application/zimbrellibrary-sublist-rows")),
             QByteArray::fromHex("000000010000000200000007"));
}

// A drop onto a sublist takes that sublist's place: with A lifted out of A, B, C, dropping on C at
// 2 gives B, C, A. A drop between rows counts the gap with the source still in place: for A at gap
// 2 the slot becomes 1 once A is out, which gives B, A, C. Gap 3 is the end.
void TestReadingListModel::sublistDrops_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("row");    // -1: onto `target`
    QTest::addColumn<int>("target"); // the sublist dropped onto
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("A onto C") << 0 << -1 << 2 << QStringList { "B", "C", "A" };
    QTest::addRow("C onto A") << 2 << -1 << 0 << QStringList { "C", "A", "B" };
    QTest::addRow("A between B and C") << 0 << 2 << -1 << QStringList { "B", "A", "C" };
    QTest::addRow("C before A") << 2 << 0 << -1 << QStringList { "C", "A", "B" };
    QTest::addRow("A to the end") << 0 << 3 << -1 << QStringList { "B", "C", "A" };
}

void TestReadingListModel::sublistDrops()
{
    QFETCH(int, source);
    QFETCH(int, row);
    QFETCH(int, target);
    QFETCH(QStringList, expected);
    Fixture f;
    QVERIFY(f.load());
    ReadingListModel &m = f.t.model;
    QVERIFY(m.insertReadingList(QStringLiteral("List")));
    // No labels here, so the first reading list is at row 5, right after the second separator.
    const QModelIndex list = m.index(5, 0);
    for (const char *name : { "A", "B", "C" })
        QVERIFY(m.insertSublist(QString::fromLatin1(name), list));
    std::unique_ptr<QMimeData> drag(m.mimeData({ m.index(source, 0, list) }));
    QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
    if (row == -1)
        QVERIFY(m.dropMimeData(drag.get(), Qt::MoveAction, -1, -1, m.index(target, 0, list)));
    else {
        QVERIFY(m.canDropMimeData(drag.get(), Qt::MoveAction, row, 0, list));
        QVERIFY(m.dropMimeData(drag.get(), Qt::MoveAction, row, 0, list));
    }
    QCOMPARE(names(m, list), expected);
    // The view must see one move and not a removal followed by an insertion, which would lose the
    // selection and persistent indexes of the moved row.
    QCOMPARE(moved.size(), 1);
    // With a single list in the library, the rows that have a parentId are exactly its sublists.
    // The inner query sorts before the names are joined.
    QCOMPARE(f.library.sql(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM reading_list "
                                          "WHERE parentId IS NOT NULL ORDER BY ordering)")),
             expected.join(QLatin1Char(',')));
    // After any of these moves the ordering values are again 0, 1, 2, with no gap and no
    // duplicate.
    QCOMPARE(f.library.sql(QStringLiteral("SELECT group_concat(ordering) FROM (SELECT ordering FROM reading_list "
                                          "WHERE parentId IS NOT NULL ORDER BY ordering)")),
             QStringLiteral("0,1,2"));
}

// Sublists may only change places within their own list. The drag is "a" from list One, tried
// between the sublists of Two, between top-level rows, onto a sublist of Two, and onto itself.
// Each is refused and both lists keep their order.
void TestReadingListModel::sublistDropsRefused()
{
    Fixture f;
    QVERIFY(f.load());
    ReadingListModel &m = f.t.model;
    QVERIFY(m.insertReadingList(QStringLiteral("One")));
    QVERIFY(m.insertReadingList(QStringLiteral("Two")));
    QVERIFY(m.insertSublist(QStringLiteral("a"), m.index(5, 0)));
    QVERIFY(m.insertSublist(QStringLiteral("b"), m.index(5, 0)));
    QVERIFY(m.insertSublist(QStringLiteral("x"), m.index(6, 0)));
    QVERIFY(m.insertSublist(QStringLiteral("y"), m.index(6, 0)));
    std::unique_ptr<QMimeData> drag(m.mimeData({ m.index(0, 0, m.index(5, 0)) }));
    QVERIFY(!m.canDropMimeData(drag.get(), Qt::MoveAction, 1, 0, m.index(6, 0)));
    QVERIFY(!m.canDropMimeData(drag.get(), Qt::MoveAction, 6, 0, {}));
    QVERIFY(!m.dropMimeData(drag.get(), Qt::MoveAction, -1, -1, m.index(1, 0, m.index(6, 0))));
    QVERIFY(!m.dropMimeData(drag.get(), Qt::MoveAction, -1, -1, m.index(0, 0, m.index(5, 0))));
    QCOMPARE(names(m, m.index(5, 0)), (QStringList { "a", "b" }));
    QCOMPARE(names(m, m.index(6, 0)), (QStringList { "x", "y" }));
    // Data under the right format name but without a readable drag in it must be refused too, even
    // though the place it is dropped at is a valid one.
    QMimeData malformed;
    malformed.setData(QStringLiteral("application/zimbrellibrary-sublist-rows"), QByteArray::fromHex("7fffffff00"));
    QVERIFY(!m.dropMimeData(&malformed, Qt::MoveAction, 1, 0, m.index(5, 0)));
}

void TestReadingListModel::removeListTakesItsSublists()
{
    Fixture f;
    QVERIFY(f.load());
    ReadingListModel &m = f.t.model;
    QVERIFY(m.insertReadingList(QStringLiteral("List")));
    QVERIFY(m.insertSublist(QStringLiteral("a"), m.index(5, 0)));
    QVERIFY(m.insertSublist(QStringLiteral("b"), m.index(5, 0)));
    QVERIFY(m.insertSublist(QStringLiteral("c"), m.index(5, 0)));
    // Read now, since the index no longer leads to the sublist once its parent is gone. The id
    // serves for the lookup at the end.
    const qulonglong a = m.index(0, 0, m.index(5, 0)).data(ReadingListModel::ListItemIdRole).toULongLong();
    // A sublist removed: the others are renumbered.
    QVERIFY(m.removeItem(m.index(1, 0, m.index(5, 0))));
    // With b gone from position 1, c moves from 2 to 1, so the stored numbers stay without a gap.
    QCOMPARE(f.library.sql(QStringLiteral("SELECT group_concat(name || ordering, ',') FROM (SELECT name, ordering FROM "
                                          "reading_list WHERE parentId IS NOT NULL ORDER BY ordering)")),
             QStringLiteral("a0,c1"));
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QVERIFY(m.removeItem(m.index(5, 0)));
    // One rowsRemoved for the list covers its sublists as well; they are not announced one by one.
    // They still have to leave the database and the lookup by id.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(m.rowCount(), 5);
    QCOMPARE(f.library.sql(QStringLiteral("SELECT count(*) FROM reading_list")), QStringLiteral("0"));
    QVERIFY(!m.readingListForId(a));
}

// Names for each edit the kind of statement to be refused and the table it goes to. A move is
// listed under UPDATE because it only rewrites rows that already exist.
void TestReadingListModel::failedWritesChangeNothing_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("table");
    QTest::addRow("new label") << "label" << "INSERT" << "label";
    QTest::addRow("new list") << "list" << "INSERT" << "reading_list";
    QTest::addRow("new sublist") << "sublist" << "INSERT" << "reading_list";
    QTest::addRow("rename list") << "rename" << "UPDATE" << "reading_list";
    QTest::addRow("remove list") << "remove" << "DELETE" << "reading_list";
    QTest::addRow("move sublist") << "move" << "UPDATE" << "reading_list";
}

void TestReadingListModel::failedWritesChangeNothing()
{
    QFETCH(QString, edit);
    QFETCH(QString, kind);
    QFETCH(QString, table);
    Fixture f;
    QVERIFY(f.load());
    ReadingListModel &m = f.t.model;
    QVERIFY(m.insertReadingList(QStringLiteral("List")));
    QVERIFY(m.insertSublist(QStringLiteral("a"), m.index(5, 0)));
    QVERIFY(m.insertSublist(QStringLiteral("b"), m.index(5, 0)));
    // Comes after the setup, which needs the same INSERT statements to succeed, and before the
    // dump, so that the text compared later is taken in the same state.
    QVERIFY(f.library.refuse(kind, table));
    const QString before = f.library.sql(QStringLiteral(".dump"));
    const QStringList shown = names(m) + names(m, m.index(5, 0));
    // The spies start after the setup, so they count only what the refused edit sends.
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    if (edit == QLatin1String("label"))
        QVERIFY(!m.insertLabel(QStringLiteral("L"), Zimbrel::Red));
    else if (edit == QLatin1String("list"))
        QVERIFY(!m.insertReadingList(QStringLiteral("Other")));
    else if (edit == QLatin1String("sublist"))
        QVERIFY(!m.insertSublist(QStringLiteral("c"), m.index(5, 0)));
    else if (edit == QLatin1String("rename"))
        QVERIFY(!m.renameItem(m.index(5, 0), QStringLiteral("New")));
    else if (edit == QLatin1String("remove"))
        QVERIFY(!m.removeItem(m.index(5, 0)));
    else {
        // Dropping a onto its neighbour b is a valid move in itself, so the false result comes
        // from the refused write and not from the choice of target.
        std::unique_ptr<QMimeData> drag(m.mimeData({ m.index(0, 0, m.index(5, 0)) }));
        QVERIFY(!m.dropMimeData(drag.get(), Qt::MoveAction, -1, -1, m.index(1, 0, m.index(5, 0))));
    }
    // No signal at all is allowed, not even an insertion that is taken back afterwards. The model
    // may announce a change only once the database has accepted it.
    QCOMPARE(inserted.size() + removed.size() + moved.size() + changed.size(), 0);
    QCOMPARE(names(m) + names(m, m.index(5, 0)), shown);
    QCOMPARE(f.library.sql(QStringLiteral(".dump")), before);
}

// The test class is defined in a .cpp file, so the moc output for it has to be included here,
// after the class.
ZIMBREL_BROWSING_TEST_MAIN(TestReadingListModel)
#include "tst_readinglistmodel.moc"
