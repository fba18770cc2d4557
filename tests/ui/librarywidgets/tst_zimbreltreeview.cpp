/*
 * Drives tree views with synthetic mouse, key and drag events and checks selection, announced
 * current rows, delayed expansion and the limit on repaints. Most tests build a fresh Tree, which
 * fills a small model, shows the view and clears the signal spy, so counts start at zero. Drag
 * tests send events straight to the viewport and then read the view's own expand and repaint
 * timers. Timing checks use lower bounds and polling, so a slow machine does not fail them by
 * being late.
 */
#include "builtintheme.h"
#include "zimbrelfoldersview.h"
#include "zimbrelreadinglistsview.h"
#include "zimbreltreeview.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Three top-level folders, each with two sub-folders.
struct Tree {
    ZimbrelFoldersView view;
    QStandardItemModel model;
    // Fatal mode aborts the run as soon as the model breaks the item model contract, so a view
    // test cannot go on with a bad model.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    // Has to come after view, because members are built in declaration order and the spy connects
    // to it at once.
    QSignalSpy current{&view, &ZimbrelTreeView::currentIndexChanged};

    Tree()
    {
        for (int i = 0; i < 3; ++i) {
            auto *folder = new QStandardItem(QStringLiteral("Folder %1").arg(i));
            folder->setDropEnabled(true);
            for (int j = 0; j < 2; ++j)
                folder->appendRow(new QStandardItem(QStringLiteral("Sub %1.%2").arg(i).arg(j)));
            model.appendRow(folder);
        }
        view.setModel(&model);
        view.resize(240, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Filling and showing the view may already have moved the current row; dropping those
        // records lets the tests compare exact counts.
        current.clear();
    }

    // Takes a top-level row and answers in viewport coordinates, which is why the events built
    // from it go to the viewport and not to the view.
    QPoint centreOf(int row) const { return view.visualRect(model.index(row, 0)).center(); }
    // What dragging a sub-folder carries; the model accepts it anywhere.
    QMimeData *draggedItem() const { return model.mimeData({model.index(0, 0, model.index(0, 0))}); }
};

// A drag that enters and moves, as the platform delivers it.
void dragMove(QWidget *viewport, QMimeData *mime, QPointF at)
{
    // An item view prepares its drag state on enter, so the move has to follow one. Both events
    // are sent synchronously: when this helper returns, the handlers have run and their timers can
    // be checked.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
}

}

class TestZimbrelTreeView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clickOnEmptySpaceClearsTheSelection();
    void leftClicksAreNotAnnounced();
    void listsAreMarkedByLeftClicksOnly();
    void restingDragExpandsAfterTheDelay();
    void movingOnRestartsTheWait();
    void dragRepaintsAreLimited();
    void dropStopsTheRepaintTimer();
    void setUpOfTheSideBarTrees();
    void styleSheetFollowsTheTheme();
};

void TestZimbrelTreeView::initTestCase()
{
    useBuiltinTheme("builtin_dark");
}

void TestZimbrelTreeView::clickOnEmptySpaceClearsTheSelection()
{
    Tree tree;
    QTest::mouseClick(tree.view.viewport(), Qt::LeftButton, {}, tree.centreOf(1));
    QVERIFY(tree.view.selectionModel()->isSelected(tree.model.index(1, 0)));
    // The view is 300 high and its three collapsed rows end far above y = 280, so this click hits
    // no index.
    QTest::mouseClick(tree.view.viewport(), Qt::LeftButton, {}, QPoint(20, 280));
    QVERIFY(!tree.view.selectionModel()->hasSelection());
}

void TestZimbrelTreeView::leftClicksAreNotAnnounced()
{
    Tree tree;
    QTest::mouseClick(tree.view.viewport(), Qt::LeftButton, {}, tree.centreOf(0));
    QCOMPARE(tree.view.currentIndex(), tree.model.index(0, 0));
    // The click did change the current index, as the line above shows, yet the signal stayed
    // silent.
    QCOMPARE(tree.current.count(), 0);

    // The keys start from row 0, left current by the click, so two presses of Down announce rows 1
    // and 2 in that order.
    tree.view.setFocus();
    QTest::keyClick(&tree.view, Qt::Key_Down);
    QTest::keyClick(&tree.view, Qt::Key_Down);
    QCOMPARE(tree.current.count(), 2);
    QCOMPARE(tree.current.at(0).at(0).value<QModelIndex>(), tree.model.index(1, 0));
    QCOMPARE(tree.current.at(1).at(0).value<QModelIndex>(), tree.model.index(2, 0));

    // A change made from code is announced as well; the silence is for left clicks.
    tree.view.setCurrentIndex(tree.model.index(0, 0));
    QCOMPARE(tree.current.count(), 3);

    // A right press moves the current row with no click to follow; its menu takes the release,
    // and the keyboard is still announced afterwards.
    QTest::mousePress(tree.view.viewport(), Qt::RightButton, {}, tree.centreOf(2));
    QCOMPARE(tree.current.count(), 4);
    QCOMPARE(tree.current.last().at(0).value<QModelIndex>(), tree.model.index(2, 0));
    QTest::keyClick(&tree.view, Qt::Key_Up);
    QCOMPARE(tree.current.count(), 5);
    QCOMPARE(tree.current.last().at(0).value<QModelIndex>(), tree.model.index(1, 0));
}

void TestZimbrelTreeView::listsAreMarkedByLeftClicksOnly()
{
    ZimbrelReadingListsView view;
    QStandardItemModel model;
    for (int i = 0; i < 3; ++i)
        model.appendRow(new QStandardItem(QStringLiteral("List %1").arg(i)));
    view.setModel(&model);
    view.resize(240, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(0, 0)).center());
    QCOMPARE(view.currentIndex(), model.index(0, 0));
    // Row 0 stays both current and selected although the clicks land on row 2. Both are checked
    // because a view can move one without the other.
    for (Qt::MouseButton button : { Qt::RightButton, Qt::MiddleButton }) {
        QTest::mouseClick(view.viewport(), button, {}, view.visualRect(model.index(2, 0)).center());
        QCOMPARE(view.currentIndex(), model.index(0, 0));
        QCOMPARE(view.selectionModel()->selectedRows(), QModelIndexList { model.index(0, 0) });
    }
}

void TestZimbrelTreeView::restingDragExpandsAfterTheDelay()
{
    Tree tree;
    // mimeData() hands ownership to the caller, so the pointer frees the data after the drag.
    std::unique_ptr<QMimeData> dragged(tree.draggedItem());
    QMimeData &mime = *dragged;
    QVERIFY(!tree.view.isExpanded(tree.model.index(1, 0)));
    QElapsedTimer clock;
    clock.start();
    dragMove(tree.view.viewport(), &mime, QPointF(tree.centreOf(1)) + QPointF(0.4, 0.4));
    QVERIFY(tree.view.expandTimer.isActive());
    // The check is polled with the event loop running, without which the expand timer could not
    // fire.
    QTRY_VERIFY(tree.view.isExpanded(tree.model.index(1, 0)));
    // Only a lower bound is set: opening later than 450 ms is fine, opening sooner means that the
    // view did not wait.
    QVERIFY(clock.elapsed() >= 450);
    QVERIFY(!tree.view.isExpanded(tree.model.index(0, 0)));
}

void TestZimbrelTreeView::movingOnRestartsTheWait()
{
    Tree tree;
    std::unique_ptr<QMimeData> dragged(tree.draggedItem());
    QMimeData &mime = *dragged;
    dragMove(tree.view.viewport(), &mime, tree.centreOf(0));
    QElapsedTimer clock;
    clock.start();
    // Shorter than the delay, so the wait for row 0 is still running when the drag moves on to row
    // 2.
    QTest::qWait(200);
    // If the pause overran this far, the first wait may have ended and row 0 may have opened, so
    // the comparison below would prove nothing.
    if (clock.elapsed() >= 450)
        QSKIP("the machine is too busy to time a 200 ms wait");
    const int leftBefore = tree.view.expandTimer.remainingTime();
    dragMove(tree.view.viewport(), &mime, tree.centreOf(2));
    // The wait starts again from the last move: more is left of it than was left of the first
    // one, without asking how much a busy machine let pass since.
    QVERIFY(tree.view.expandTimer.remainingTime() > leftBefore);
    QVERIFY(!tree.view.isExpanded(tree.model.index(0, 0)));
    QTRY_VERIFY(tree.view.isExpanded(tree.model.index(2, 0)));
    QVERIFY(!tree.view.isExpanded(tree.model.index(0, 0)));

    // A move over empty space starts no wait; nothing else expands.
    dragMove(tree.view.viewport(), &mime, QPoint(20, 290));
    QVERIFY(!tree.view.expandTimer.isActive());
    // Longer than the 450 ms that the resting drag is measured against, so a wait wrongly left
    // running would have shown itself by now.
    QTest::qWait(600);
    QVERIFY(!tree.view.isExpanded(tree.model.index(0, 0)));
    QVERIFY(!tree.view.isExpanded(tree.model.index(1, 0)));
}

void TestZimbrelTreeView::dragRepaintsAreLimited()
{
    Tree tree;
    std::unique_ptr<QMimeData> dragged(tree.draggedItem());
    QMimeData &mime = *dragged;
    int paints = 0;
    // Counts paint events on their way to the viewport. Returning false passes them on, so the
    // view still paints as usual.
    struct PaintCounter : QObject {
        int *count;
        explicit PaintCounter(int *c)
            : count(c)
        {
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    // Flushes paints left from showing the window before the filter goes in; otherwise they would
    // be counted as drag repaints.
    QCoreApplication::processEvents();
    tree.view.viewport()->installEventFilter(&counter);
    for (int i = 0; i < 5; ++i)
        dragMove(tree.view.viewport(), &mime, tree.centreOf(0) + QPoint(i, 0));
    // No event loop has run since the first move, so the single paint was made directly inside a
    // handler. The other four moves fell within the timer's interval and added none.
    QCOMPARE(paints, 1);
    QVERIFY(tree.view.repaintTimer.isActive());
    QTRY_VERIFY(!tree.view.repaintTimer.isActive());
    // Lets a paint requested when the timer ran out arrive now, before the counter is reset.
    QCoreApplication::processEvents();
    paints = 0;
    // Once the 50 ms are over, the next move repaints at once again.
    dragMove(tree.view.viewport(), &mime, tree.centreOf(0));
    QCOMPARE(paints, 1);
    tree.view.viewport()->removeEventFilter(&counter);
}

void TestZimbrelTreeView::dropStopsTheRepaintTimer()
{
    Tree tree;
    std::unique_ptr<QMimeData> dragged(tree.draggedItem());
    QMimeData &mime = *dragged;
    dragMove(tree.view.viewport(), &mime, tree.centreOf(0));
    QVERIFY(tree.view.repaintTimer.isActive());
    // The drop comes while the timer is still active from the move, so the check after it shows
    // that the drop itself stopped it.
    QDropEvent drop(QPointF(tree.centreOf(0)), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.view.viewport(), &drop);
    QVERIFY(!tree.view.repaintTimer.isActive());
}

void TestZimbrelTreeView::setUpOfTheSideBarTrees()
{
    ZimbrelFoldersView folders;
    QVERIFY(folders.acceptDrops());
    QCOMPARE(folders.dragDropMode(), QAbstractItemView::DropOnly);
    QVERIFY(folders.uniformRowHeights());
    QVERIFY(folders.isHeaderHidden());
    QCOMPARE(folders.contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(folders.selectionBehavior(), QAbstractItemView::SelectRows);

    ZimbrelReadingListsView lists;
    QCOMPARE(lists.dragDropMode(), QAbstractItemView::DragDrop);
    // Uniform heights let a tree measure one row for all; the lists view leaves this off, unlike
    // the folders view above.
    QVERIFY(!lists.uniformRowHeights());
}

void TestZimbrelTreeView::styleSheetFollowsTheTheme()
{
    const Theme dark = useBuiltinTheme("builtin_dark");
    ZimbrelTreeView view;
    // Without this, an empty sheet in the theme would match a view that never got one, and the
    // comparison would pass for nothing.
    QVERIFY(!dark.navigationTree.treeViewQSS.isEmpty());
    QCOMPARE(view.styleSheet(), dark.navigationTree.treeViewQSS);
    // The view was built under the dark theme, so a match here means it restyled itself on the
    // change.
    const Theme light = useBuiltinTheme("builtin_light");
    QCOMPARE(view.styleSheet(), light.navigationTree.treeViewQSS);
}

QTEST_MAIN(TestZimbrelTreeView)
#include "tst_zimbreltreeview.moc"
