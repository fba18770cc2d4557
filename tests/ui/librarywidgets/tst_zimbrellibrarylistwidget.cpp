/*
 * Checks the list of library rows: its sort order, selection, removal, renaming, lookups, colours
 * and options menu. Most tests start from a ShownList, a visible list with a spy on its
 * currentIndexChanged signal, and read the rows straight from the list's items. They set a
 * starting selection, clear the spy, do one thing, and then compare the order, the current index
 * and the number of signals. Row numbers in the tests refer to the sorted order, not to the order
 * in which names were added.
 */
#include "builtintheme.h"
#include "zimbrellibraryitemwidget.h"
#include "zimbrellibrarylistwidget.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Order in the list's own bookkeeping, to be compared with the order on screen from shownNames.
QStringList names(const ZimbrelLibraryListWidget &list)
{
    QStringList result;
    for (const ZimbrelLibraryItemWidget *row : list.items)
        result << row->name;
    return result;
}

// Top-to-bottom order on screen, from the rows' geometry.
QStringList shownNames(const ZimbrelLibraryListWidget &list)
{
    // Sorts a copy, so the list's own items keep their order.
    QList<ZimbrelLibraryItemWidget *> rows = list.items;
    std::sort(rows.begin(), rows.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
    QStringList result;
    for (const ZimbrelLibraryItemWidget *row : rows)
        result << row->nameLabel->text();
    return result;
}

// The spy is declared after the list it watches, so it is built after it and destroyed before it.
// It is already connected when the constructor adds the libraries, so a signal sent while filling
// is counted too.
struct ShownList {
    ZimbrelLibraryListWidget list;
    QSignalSpy changed{&list, &ZimbrelLibraryListWidget::currentIndexChanged};

    explicit ShownList(const QStringList &libraries)
    {
        for (const QString &name : libraries)
            list.addItem(name, "/comics/" + name);
        list.resize(260, 200);
        list.show();
        // Row positions and clicks mean something only once the window is up and its layout has
        // run.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
    }
};

}

class TestZimbrelLibraryListWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsStayInNaturalOrder_data();
    void rowsStayInNaturalOrder();
    void clickSelectsAnotherRowOnce();
    void setCurrentIndex_data();
    void setCurrentIndex();
    void removeItem_data();
    void removeItem();
    void renameMovesTheCurrentRow();
    void lookups();
    void selectedRowUsesTheThemeColours();
    void rowSelectedBeforeShowingIsDrawnSelected();
    void optionsButtonOpensTheListActions();
};

void TestZimbrelLibraryListWidget::initTestCase()
{
    // Runs once before the tests; those that compare colours set their own theme again, as a test
    // may leave another one behind.
    useBuiltinTheme("builtin_dark");
}

void TestZimbrelLibraryListWidget::rowsStayInNaturalOrder_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");
    // Numbers compare by value and case is ignored: a plain string comparison would put Comics 10
    // before Comics 9 and comics 2 last.
    QTest::addRow("numbers and case") << QStringList{"Comics 10", "Comics 9", "comics 2"}
                                      << QStringList{"comics 2", "Comics 9", "Comics 10"};
    // Alpha and alpha tie when case is ignored, so the one added first stays first.
    QTest::addRow("equal names keep their order")
        << QStringList{"Beta", "Alpha", "alpha"} << QStringList{"Alpha", "alpha", "Beta"};
    // If spaces and hyphens were skipped, a-c and a c would tie and keep the order they were added
    // in; the expected result is the reverse.
    QTest::addRow("punctuation counts") << QStringList{"b", "a-c", "a c"} << QStringList{"a c", "a-c", "b"};
}

void TestZimbrelLibraryListWidget::rowsStayInNaturalOrder()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);
    ShownList shown(added);
    QCOMPARE(names(shown.list), expected);
    QCOMPARE(shownNames(shown.list), expected);
    // Adding rows selects none of them and sends no signal.
    QCOMPARE(shown.list.currentIndex(), -1);
    QCOMPARE(shown.changed.count(), 0);
}

void TestZimbrelLibraryListWidget::clickSelectsAnotherRowOnce()
{
    ShownList shown({"Marvel", "DC", "Image"});
    // Sorted, the rows are DC, Image, Marvel, so DC is current at the start and Image is at index
    // 1.
    shown.list.setCurrentIndex(0);
    shown.changed.clear();

    ZimbrelLibraryItemWidget *image = shown.list.items.at(1);
    QCOMPARE(image->name, QStringLiteral("Image"));
    // The click goes to the list at the row's position, since a row's geometry is in its parent's
    // coordinates.
    QTest::mouseClick(&shown.list, Qt::LeftButton, {}, image->geometry().center());
    QCOMPARE(shown.changed.count(), 1);
    QCOMPARE(shown.changed.at(0).at(0).toString(), QStringLiteral("Image"));
    QCOMPARE(shown.list.currentIndex(), 1);
    QVERIFY(image->isSelected);
    // The options button belongs to the selected row alone. isHidden reads the button's own state,
    // whatever its parents show.
    QVERIFY(!image->optionsButton->isHidden());
    QVERIFY(!shown.list.items.at(0)->isSelected);
    QVERIFY(shown.list.items.at(0)->optionsButton->isHidden());

    // The current row again, on its name and on its icon: nothing.
    QTest::mouseClick(&shown.list, Qt::LeftButton, {}, image->geometry().center());
    QTest::mouseClick(&shown.list, Qt::LeftButton, {}, image->geometry().topLeft() + QPoint(2, 2));
    QCOMPARE(shown.changed.count(), 1);
}

// Each case starts with Beta, index 1, as the current row; an empty emitted text means that no
// signal is expected.
void TestZimbrelLibraryListWidget::setCurrentIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("emitted");
    // Setting the current index again from code does send the signal, unlike a click on the
    // current row.
    QTest::addRow("same again") << 1 << 1 << "Beta";
    QTest::addRow("first") << 0 << 0 << "Alpha";
    // An index out of range changes nothing: Beta stays current and the list stays quiet.
    QTest::addRow("negative") << -1 << 1 << "";
    QTest::addRow("past the end") << 3 << 1 << "";
}

void TestZimbrelLibraryListWidget::setCurrentIndex()
{
    QFETCH(int, index);
    QFETCH(int, current);
    QFETCH(QString, emitted);
    ShownList shown({"Alpha", "Beta", "Gamma"});
    shown.list.setCurrentIndex(1);
    shown.changed.clear();
    shown.list.setCurrentIndex(index);
    QCOMPARE(shown.list.currentIndex(), current);
    QCOMPARE(shown.changed.count(), emitted.isEmpty() ? 0 : 1);
    if (!emitted.isEmpty())
        QCOMPARE(shown.changed.at(0).at(0).toString(), emitted);
    int selected = 0;
    for (const ZimbrelLibraryItemWidget *row : shown.list.items)
        selected += row->isSelected ? 1 : 0;
    // Exactly one row is marked in each case, also after a refused index.
    QCOMPARE(selected, 1);
}

// Each case starts with the last row as the current one; an empty emitted text means no signal.
void TestZimbrelLibraryListWidget::removeItem_data()
{
    QTest::addColumn<QStringList>("libraries");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("emitted");
    // Removing C while it is current moves the selection to the first row, A, not to its neighbour
    // B.
    QTest::addRow("current row") << QStringList{"A", "B", "C"} << 2 << QStringList{"A", "B"} << 0 << "A";
    // Removing B also moves the selection to A, although C was current and is still there.
    QTest::addRow("another row") << QStringList{"A", "B", "C"} << 1 << QStringList{"A", "C"} << 0 << "A";
    // With no rows left the current index is -1 and no signal is sent.
    QTest::addRow("last remaining") << QStringList{"A"} << 0 << QStringList{} << -1 << "";
    // An index outside the list, on either side, removes nothing and leaves C current.
    QTest::addRow("index past the end") << QStringList{"A", "B", "C"} << 3 << QStringList{"A", "B", "C"} << 2 << "";
    QTest::addRow("negative index") << QStringList{"A", "B", "C"} << -1 << QStringList{"A", "B", "C"} << 2 << "";
}

void TestZimbrelLibraryListWidget::removeItem()
{
    QFETCH(QStringList, libraries);
    QFETCH(int, removed);
    QFETCH(QStringList, left);
    QFETCH(int, current);
    QFETCH(QString, emitted);
    ShownList shown(libraries);
    shown.list.setCurrentIndex(int(libraries.size()) - 1);
    shown.changed.clear();
    shown.list.removeItem(removed);
    QCOMPARE(names(shown.list), left);
    // Counts the child widgets as well as the items: a removed row that was still a child of the
    // list would be found here.
    QCOMPARE(shown.list.findChildren<ZimbrelLibraryItemWidget *>().size(), left.size());
    QCOMPARE(shown.list.currentIndex(), current);
    QCOMPARE(shown.changed.count(), emitted.isEmpty() ? 0 : 1);
    if (!emitted.isEmpty())
        QCOMPARE(shown.changed.at(0).at(0).toString(), emitted);
    QCOMPARE(shown.list.currentText(), current < 0 ? QString() : left.at(current));
}

void TestZimbrelLibraryListWidget::renameMovesTheCurrentRow()
{
    ShownList shown({"Beta", "Gamma", "Zeta"});
    // With no current row, renaming has nothing to act on and must leave the names alone.
    shown.list.renameCurrentLibrary("Nothing current");
    QCOMPARE(names(shown.list), (QStringList{"Beta", "Gamma", "Zeta"}));

    shown.list.setCurrentIndex(2);
    shown.changed.clear();
    // Zeta at index 2 becomes Alpha and sorts to index 0. The selection travels with the row, and
    // since the same library stays current, no signal is sent.
    shown.list.renameCurrentLibrary("Alpha");
    QCOMPARE(names(shown.list), (QStringList{"Alpha", "Beta", "Gamma"}));
    // The items are reordered at once, but the rows may get their new positions only when the
    // event loop runs the layout, so this comparison is retried.
    QTRY_COMPARE(shownNames(shown.list), (QStringList{"Alpha", "Beta", "Gamma"}));
    QCOMPARE(shown.list.currentIndex(), 0);
    QCOMPARE(shown.list.currentText(), QStringLiteral("Alpha"));
    QVERIFY(shown.list.items.at(0)->isSelected);
    // The old path shows that the same row was moved and renamed, with only its name changed.
    QCOMPARE(shown.list.items.at(0)->path, QStringLiteral("/comics/Zeta"));
    QCOMPARE(shown.changed.count(), 0);
}

void TestZimbrelLibraryListWidget::lookups()
{
    ShownList shown({"Comics", "comics"});
    // The names differ only in case, so the search must respect it. The expected index is taken
    // from the actual order and does not depend on how the tie was sorted.
    QCOMPARE(shown.list.findText("comics"), shown.list.items.at(0)->name == "comics" ? 0 : 1);
    QCOMPARE(shown.list.findText("COMICS"), -1);
    QCOMPARE(shown.list.currentText(), QString());
}

void TestZimbrelLibraryListWidget::selectedRowUsesTheThemeColours()
{
    const Theme dark = useBuiltinTheme("builtin_dark");
    ShownList shown({"Alpha", "Beta"});
    shown.list.setCurrentIndex(0);
    ZimbrelLibraryItemWidget *selected = shown.list.items.at(0);
    QVERIFY(selected->styleSheet().contains(dark.libraryItem.selectedBackgroundColor.name()));
    const QImage image = selected->grab().toImage();
    // The row itself is grabbed and the point is taken from the image's own width, so no scaling
    // is needed; y = 1 is just inside the top edge.
    QCOMPARE(image.pixelColor(image.width() / 2, 1).name(), dark.libraryItem.selectedBackgroundColor.name());
    QVERIFY(!selected->iconLabel->pixmap().isNull());
    QVERIFY(!selected->optionsLabel->pixmap().isNull());

    // A new theme restyles the rows in their current state.
    const Theme light = useBuiltinTheme("builtin_light");
    // The restyle must keep the selection and its visible button as well as change the colours.
    QVERIFY(selected->isSelected);
    QVERIFY(!selected->optionsButton->isHidden());
    const QImage relit = selected->grab().toImage();
    QCOMPARE(relit.pixelColor(relit.width() / 2, 1).name(), light.libraryItem.selectedBackgroundColor.name());
    QVERIFY(shown.list.items.at(1)->styleSheet().contains(light.libraryItem.textColor.name()));
}

void TestZimbrelLibraryListWidget::rowSelectedBeforeShowingIsDrawnSelected()
{
    // The window fills and selects the list before it is first shown.
    const Theme dark = useBuiltinTheme("builtin_dark");
    QWidget window;
    // The window owns the list and deletes it.
    auto *list = new ZimbrelLibraryListWidget(&window);
    list->addItem("Alpha", "/a");
    list->addItem("Beta", "/b");
    list->setCurrentIndex(1);
    list->resize(200, 60);
    window.resize(200, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ZimbrelLibraryItemWidget *selected = list->items.at(1);
    const QImage image = selected->grab().toImage();
    // Had the selection made while hidden not reached the styling, the row would show the ordinary
    // background here.
    QCOMPARE(image.pixelColor(image.width() / 2, 1).name(), dark.libraryItem.selectedBackgroundColor.name());
}

void TestZimbrelLibraryListWidget::optionsButtonOpensTheListActions()
{
    ShownList shown({"Alpha", "Beta"});
    QAction update("Update library");
    QAction rename("Rename library");
    shown.list.addAction(&update);
    shown.list.addAction(&rename);
    shown.list.setCurrentIndex(1);
    ZimbrelLibraryItemWidget *row = shown.list.items.at(1);

    QPoint shownAt;
    QList<QAction *> offered;
    // The click below opens a menu that holds up the test until it closes. The timer is set
    // beforehand, fires while the menu is open, notes its place and actions, and closes it.
    QTimer::singleShot(0, [&] {
        // With no popup open, the noted values stay empty and the comparisons fail instead of a
        // null pointer being used.
        if (QWidget *popup = QApplication::activePopupWidget()) {
            shownAt = popup->pos();
            offered = popup->actions();
            popup->close();
        }
    });
    QTest::mouseClick(row->optionsButton, Qt::LeftButton);
    // The menu offers the list's own actions, in the order they were added.
    QCOMPARE(offered, (QList<QAction *>{&update, &rename}));
    // The menu opens at half the row's height, 8 pixels in from its right edge, in screen
    // coordinates.
    QCOMPARE(shownAt, row->mapToGlobal(QPoint(row->width() - 8, row->height() / 2)));
}

QTEST_MAIN(TestZimbrelLibraryListWidget)
#include "tst_zimbrellibrarylistwidget.moc"
