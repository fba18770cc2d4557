/*
 * Checks the comics table: drawing and editing of star ratings, starting a drag, and taking
 * dropped images and comics. A Table joins the view to a small model that records the drags and
 * drops it is asked to handle, and to spies on the view's own signals. Mouse and drop events are
 * sent to the viewport, because cell positions are in its coordinates. Ratings leave the view as a
 * signal and are not written to the model, so tests compare the signals with the unchanged data.
 * Stars are 20 pixels apart, which the x positions in the tests rely on.
 */
#include "builtintheme.h"
#include "stareditor.h"
#include "zimbrelratingdelegate.h"
#include "zimbreltableview.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString kComicIds = QStringLiteral("application/zimbrellibrary-comics-ids");

// Comics with ratings in the rating role of column 10; records what the view asks of its drop handling.
class ComicsModel : public QStandardItemModel
{
public:
    // One row for each rating and twelve columns, so the rating column, 10, is not the last one.
    explicit ComicsModel(const QList<QVariant> &ratings)
        : QStandardItemModel(int(ratings.size()), 12)
    {
        for (int row = 0; row < ratings.size(); ++row) {
            setData(index(row, 0), row);
            setData(index(row, 1), QStringLiteral("Comic %1").arg(row));
            // As the comic model gives it: a role of the rating cell, no text.
            setData(index(row, 10), ratings.at(row), ZimbrelRatingDelegate::kRatingRole);
        }
    }

    QStringList mimeTypes() const override { return {kComicIds}; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const override
    {
        // The position is ignored; the format alone decides.
        return data->hasFormat(kComicIds);
    }
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override
    {
        // Noted before the answer is given, so a refused drop is recorded too. A drop before row 3
        // at top level is stored as {3, 0, action, 0}.
        drops.append({row, column, int(action), parent.isValid()});
        return data->hasFormat(kComicIds) && acceptDrops;
    }

    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        QList<int> rows;
        // Packs row and column into one number, so cell (2, 0) becomes 200 and a test can see
        // which columns were asked for.
        for (const QModelIndex &index : indexes)
            rows << index.row() * 100 + index.column();
        dragged.append(rows);
        auto *mime = new QMimeData;
        mime->setData(kComicIds, QByteArray(4, '\0'));
        return mime;
    }

    QList<QList<int>> drops;
    // Mutable because mimeData is const and still has to record its call.
    mutable QList<QList<int>> dragged;
    bool acceptDrops = true;
};

// Members are built in the order they are declared, so the spies and the model tester find the
// view and the model ready. The tester ends the run at the first inconsistency in the model.
struct Table {
    ZimbrelTableView view;
    ComicsModel model;
    QSortFilterProxyModel proxy;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QSignalSpy rated{&view, &ZimbrelTableView::comicRated};
    QSignalSpy covers{&view, &ZimbrelTableView::customCoverDropped};

    explicit Table(const QList<QVariant> &ratings, bool throughProxy = false)
        : model(ratings)
    {
        if (throughProxy) {
            proxy.setSourceModel(&model);
            // Sorting by title in descending order makes view rows and source rows differ, so a
            // mix-up of the two shows.
            proxy.sort(1, Qt::DescendingOrder);
            view.setModel(&proxy);
        } else {
            view.setModel(&model);
        }
        for (int column = 0; column < 10; ++column)
            view.setColumnWidth(column, 40);
        // Five stars take 100 pixels, which leaves 20 pixels of the cell past the last star for a
        // test to click.
        view.setColumnWidth(10, 120);
        view.resize(700, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    // Rows are those of the view's own model, so with the proxy they are sorted rows.
    QRect cell(int row, int column) const { return view.visualRect(view.model()->index(row, column)); }
    QWidget *viewport() { return view.viewport(); }

    void selectRow(int row)
    {
        // Clicks the title column, because a press on the rating cell opens the editor.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, cell(row, 1).center());
        QVERIFY(view.selectionModel()->isRowSelected(row, {}));
    }
    // The pointer comes to rest over a cell, as the mouse tracking reports it.
    // A move to the point the pointer already has is dropped, so come from elsewhere.
    void hover(int row, int column)
    {
        const QPoint target = cell(row, column).center();
        // Comes from 20 pixels above, or from below when the target is near the top: a target at y
        // = 12 is approached from 32, which stays inside the viewport.
        QTest::mouseMove(viewport(), target + QPoint(0, target.y() > 30 ? -20 : 20));
        QTest::mouseMove(viewport(), target);
    }
};

QColor pixelAt(QWidget *widget, QPoint at)
{
    return widget->grab().toImage().pixelColor(at * widget->devicePixelRatioF());
}

QMimeData *comicDrag()
{
    auto *mime = new QMimeData;
    mime->setData(kComicIds, QByteArray(4, '\0'));
    return mime;
}

QMimeData *fileDrag(const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    return mime;
}

// Sends the enter, move and drop events of a real drag in turn, since an item view decides during
// the first two whether it can take the drop. The events only point to the data, so the caller
// keeps and deletes it.
bool sendDrop(QWidget *viewport, QMimeData *mime, QPoint at)
{
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that a true result can come only from the code that handles the drop.
    drop.setAccepted(false);
    QCoreApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

}

class TestZimbrelTableView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void starsAreDrawnInTheThemeColours_data();
    void starsAreDrawnInTheThemeColours();
    void clickingStarsRates_data();
    void clickingStarsRates();
    void editorOpensOnlyOverSelectedRatingCells();
    void pressOnTheRatingCellKeepsTheDragStart();
    void ratingIsReadThroughAProxy();
    void dragStartsPastTheDragDistance();
    void imageDropSetsACover();
    void comicDropTargetsARow_data();
    void comicDropTargetsARow();
    void refusedDropsStayUnaccepted();

private:
    QTemporaryDir m_dir;
    Theme m_theme;
};

void TestZimbrelTableView::initTestCase()
{
    // Lets the spies store the model indexes that the signals carry.
    qRegisterMetaType<QModelIndex>();
    m_theme = useBuiltinTheme("builtin_light");
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Two readable pictures: one is dropped as a cover, the other makes up a drop of two files.
    QVERIFY(image.save(m_dir.filePath("cover.png")));
    QVERIFY(image.save(m_dir.filePath("back.png")));
}

void TestZimbrelTableView::starsAreDrawnInTheThemeColours_data()
{
    QTest::addColumn<QVariant>("rating");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("stars");
    QTest::addRow("three") << QVariant(3) << false << 3;
    QTest::addRow("three, selected") << QVariant(3) << true << 3;
    QTest::addRow("none") << QVariant(0) << false << 0;
    QTest::addRow("none, selected") << QVariant(0) << true << 0;
    // A rating that is not a number draws as no stars, while a number held as text counts as that
    // number.
    QTest::addRow("not a number") << QVariant("lots") << true << 0;
    QTest::addRow("text number") << QVariant("5") << false << 5;
}

void TestZimbrelTableView::starsAreDrawnInTheThemeColours()
{
    QFETCH(QVariant, rating);
    QFETCH(bool, selected);
    QFETCH(int, stars);
    Table table({1, rating, 1});
    if (selected)
        table.selectRow(1);
    // Park the pointer elsewhere so no editor covers the cell.
    table.hover(2, 3);
    const QRect cell = table.cell(1, 10);
    const QColor star = selected ? m_theme.comicsViewTable.starRatingSelectedColor : m_theme.comicsViewTable.starRatingColor;
    const QImage image = table.viewport()->grab().toImage();
    const qreal ratio = table.viewport()->devicePixelRatioF();
    // A spot near the cell's corner, outside the stars, gives the background to expect at empty
    // places of an unselected row.
    const QColor background = image.pixelColor(QPoint(cell.x() + 2, cell.y() + 2) * ratio);
    for (int place = 0; place < 5; ++place) {
        // The middles are at 10, 30, 50, 70 and 90. With a rating of 3 the first three show the
        // star colour and the last two are empty: white on a selected row, background otherwise.
        const QPoint centre(cell.x() + place * 20 + 10, cell.y() + cell.height() / 2);
        const QColor seen = image.pixelColor(centre * ratio);
        if (place < stars)
            QCOMPARE(seen.name(), star.name());
        else if (selected)
            QCOMPARE(seen.name(), QStringLiteral("#ffffff"));
        else
            QCOMPARE(seen.name(), background.name());
    }
}

void TestZimbrelTableView::clickingStarsRates_data()
{
    QTest::addColumn<QList<int>>("pressesX");
    QTest::addColumn<QList<int>>("ratings");
    // A press at 45 lies between 40 and 60, which is the third star; 0 still counts as the first.
    QTest::addRow("third star") << QList<int>{45} << QList<int>{3};
    QTest::addRow("left edge") << QList<int>{0} << QList<int>{1};
    // The fifth star ends before 100, so neither press gives a rating.
    QTest::addRow("past the stars") << QList<int>{100, 110} << QList<int>{};
    // 65 is the fourth star and the row already has 4, so there is nothing to announce.
    QTest::addRow("stored rating again") << QList<int>{65} << QList<int>{};
    // 85 gives 5 and 25 gives 2. The second press at 25 is compared with the 2 just given, not
    // with the 4 still in the model, so it stays silent.
    QTest::addRow("two stars in turn") << QList<int>{85, 25, 25} << QList<int>{5, 2};
}

void TestZimbrelTableView::clickingStarsRates()
{
    QFETCH(QList<int>, pressesX);
    QFETCH(QList<int>, ratings);
    Table table({0, 0, 4});
    // The row must be selected before the pointer arrives, or no editor opens.
    table.selectRow(2);
    table.hover(2, 10);
    QVERIFY(table.view.editing);
    auto *editor = qobject_cast<StarEditor *>(table.view.ratingEditor);
    QVERIFY(editor);
    // The editor starts from the rating stored in the model.
    QCOMPARE(editor->starRating.starCount, 4);
    for (int x : pressesX)
        QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(x, editor->height() / 2));
    QCOMPARE(table.rated.count(), ratings.size());
    for (int i = 0; i < ratings.size(); ++i) {
        QCOMPARE(table.rated.at(i).at(0).toInt(), ratings.at(i));
        QCOMPARE(table.rated.at(i).at(1).value<QModelIndex>(), table.model.index(2, 10));
    }
    // The view never writes the rating itself.
    QCOMPARE(table.model.index(2, 10).data(ZimbrelRatingDelegate::kRatingRole).toInt(), 4);
}

void TestZimbrelTableView::editorOpensOnlyOverSelectedRatingCells()
{
    Table table({1, 2, 3});
    // Row 0 is not selected, so hovering over its rating opens nothing.
    table.hover(0, 10);
    QVERIFY(!table.view.editing);
    QVERIFY(!table.view.ratingEditor);

    table.selectRow(1);
    table.hover(1, 10);
    // A QPointer turns null when its widget is deleted, which lets the test tell a deleted editor
    // from one merely forgotten by the view.
    QPointer<QWidget> editor = table.view.ratingEditor;
    QVERIFY(editor);
    QCOMPARE(table.view.indexWidget(table.model.index(1, 10)), editor.data());

    // Another column of the same row closes it.
    table.hover(1, 3);
    QVERIFY(!table.view.editing);
    QVERIFY(!table.view.ratingEditor);
    // The view lets go of the editor at once, but the widget may be deleted only when the event
    // loop runs, so this is retried.
    QTRY_VERIFY(editor.isNull());

    // Leaving the editor closes it too.
    table.hover(1, 10);
    editor = table.view.ratingEditor;
    QVERIFY(editor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(editor, &leave);
    QVERIFY(!table.view.editing);
    QTRY_VERIFY(editor.isNull());

    table.hover(1, 10);
    QVERIFY(table.view.ratingEditor);
    table.view.closeRatingEditor();
    QVERIFY(!table.view.ratingEditor);
}

void TestZimbrelTableView::pressOnTheRatingCellKeepsTheDragStart()
{
    Table table({1, 2, 3});
    QCOMPARE(table.view.dragStartPosition, QPoint(0, 0));
    const QPoint title = table.cell(0, 1).center();
    QTest::mousePress(table.viewport(), Qt::LeftButton, {}, title);
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, title);
    QCOMPARE(table.view.dragStartPosition, title);
    QTest::mousePress(table.viewport(), Qt::LeftButton, {}, table.cell(0, 10).center());
    // The press alone opens the editor, with no hover before it, and must not count as the start
    // of a drag.
    QVERIFY(table.view.editing);
    QCOMPARE(table.view.dragStartPosition, title);
}

void TestZimbrelTableView::ratingIsReadThroughAProxy()
{
    // Sorted by title, descending: view row 0 is source row 2.
    Table table({1, 2, 5}, true);
    QCOMPARE(ZimbrelRatingDelegate::ratingOf(table.proxy.index(0, 10)), 5);
    // Any column of the row will do: the rating is looked up in the rating column of the same row.
    QCOMPARE(ZimbrelRatingDelegate::ratingOf(table.proxy.index(0, 3)), 5);
    table.hover(2, 3);
    const QRect cell = table.cell(0, 10);
    // The fifth star is filled only for a rating of 5. Source row 0 has 1, so reading the wrong
    // row would leave this place empty.
    const QColor fifth = pixelAt(table.viewport(), QPoint(cell.x() + 90, cell.center().y()));
    QCOMPARE(fifth.name(), m_theme.comicsViewTable.starRatingColor.name());

    table.selectRow(0);
    table.hover(0, 10);
    auto *editor = qobject_cast<StarEditor *>(table.view.ratingEditor);
    QVERIFY(editor);
    QCOMPARE(editor->starRating.starCount, 5);
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(table.rated.count(), 1);
    // The press at x = 5 gives one star, and the signal carries the proxy's index, not the source
    // model's.
    QCOMPARE(table.rated.at(0).at(1).value<QModelIndex>(), table.proxy.index(0, 10));
}

void TestZimbrelTableView::dragStartsPastTheDragDistance()
{
    Table table({0, 0, 0, 0});
    table.selectRow(1);
    // Extends the selection to rows 1 and 2, both of which the drag must carry.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ShiftModifier, table.cell(2, 1).center());
    const QPoint start = table.cell(2, 1).center();
    QTest::mousePress(table.viewport(), Qt::LeftButton, {}, start);
    QCOMPARE(table.view.dragStartPosition, start);
    // A move with the left button held down, sent straight to the viewport.
    const auto moveHeld = [&](QPoint to) {
        QMouseEvent move(QEvent::MouseMove, to, table.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(table.viewport(), &move);
    };
    const int distance = QApplication::startDragDistance();
    moveHeld(start + QPoint(distance - 1, 0));
    // One pixel short of the drag distance starts nothing; the full distance below does.
    QVERIFY(table.model.dragged.isEmpty());
    // The drag runs its own loop; Escape from a timer ends it.
    QTimer::singleShot(50, [] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(qApp, &escape);
    });
    // Does not return until the drag is over, so the timer has to be set before it.
    moveHeld(start + QPoint(distance, 0));
    QCOMPARE(table.model.dragged.size(), 1);
    // The selected rows, by their first column, not the extended selection's every cell.
    QList<int> rows = table.model.dragged.at(0);
    std::sort(rows.begin(), rows.end());
    // Rows 1 and 2, each by column 0 only; passing on every selected cell would give twelve
    // entries for each row.
    QCOMPARE(rows, (QList<int>{100, 200}));
    // Pressing on a row that was already selected must not reduce the selection to that row.
    QVERIFY(table.view.selectionModel()->isRowSelected(1, {}));
}

void TestZimbrelTableView::imageDropSetsACover()
{
    Table table({0, 0, 0, 0, 0, 0});
    std::unique_ptr<QMimeData> one(fileDrag({m_dir.filePath("cover.png")}));
    QVERIFY(sendDrop(table.viewport(), one.get(), table.cell(4, 1).center()));
    QCOMPARE(table.covers.count(), 1);
    QCOMPARE(table.covers.at(0).at(0).toString(), m_dir.filePath("cover.png"));
    // Dropped on the title column, yet the signal names the row by its first column.
    QCOMPARE(table.covers.at(0).at(1).value<QModelIndex>(), table.model.index(4, 0));

    // Two files, or an unreadable one, are the model's business; it refuses them.
    QFile broken(m_dir.filePath("broken.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The file has a picture's name but not its content, so it must not become a cover.
    broken.write("no picture");
    broken.close();
    std::unique_ptr<QMimeData> two(fileDrag({m_dir.filePath("cover.png"), m_dir.filePath("back.png")}));
    std::unique_ptr<QMimeData> damaged(fileDrag({m_dir.filePath("broken.png")}));
    QVERIFY(!sendDrop(table.viewport(), two.get(), table.cell(4, 1).center()));
    QVERIFY(!sendDrop(table.viewport(), damaged.get(), table.cell(4, 1).center()));
    QCOMPARE(table.covers.count(), 1);
    // The model declines these files when asked whether it can take them, so its drop function is
    // not reached.
    QVERIFY(table.model.drops.isEmpty());
}

void TestZimbrelTableView::comicDropTargetsARow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("target");
    // Rows are 24 pixels high and row 2 starts at 48. Offset 18 gives y = 66, the lower half, so
    // the drop goes before row 3; offset 4 gives 52, so it goes before row 2.
    QTest::addRow("lower half of row 2") << 2 << 18 << 3;
    QTest::addRow("upper half of row 2") << 2 << 4 << 2;
    // 8 * 24 + 10 is 202, past the five rows that end at 120; -1 tells the model that no row was
    // hit.
    QTest::addRow("below the last row") << 8 << 10 << -1;
}

void TestZimbrelTableView::comicDropTargetsARow()
{
    QFETCH(int, row);
    QFETCH(int, offset);
    QFETCH(int, target);
    Table table({0, 0, 0, 0, 0});
    const QPoint at(table.cell(0, 1).center().x(), row * 24 + offset);
    std::unique_ptr<QMimeData> mime(comicDrag());
    QVERIFY(sendDrop(table.viewport(), mime.get(), at));
    QCOMPARE(table.model.drops.size(), 1);
    // The drop goes to column 0 under no parent, and is a move although copying was offered as
    // well.
    QCOMPARE(table.model.drops.at(0), (QList<int>{target, 0, int(Qt::MoveAction), 0}));
    QCOMPARE(table.covers.count(), 0);
}

void TestZimbrelTableView::refusedDropsStayUnaccepted()
{
    Table table({0, 0, 0});
    table.model.acceptDrops = false;
    std::unique_ptr<QMimeData> comics(comicDrag());
    QVERIFY(!sendDrop(table.viewport(), comics.get(), table.cell(1, 1).center()));
    // The model was asked and refused, and the view must pass that refusal on.
    QCOMPARE(table.model.drops.size(), 1);

    auto *text = new QMimeData;
    text->setText("hello");
    std::unique_ptr<QMimeData> owned(text);
    QVERIFY(!sendDrop(table.viewport(), text, table.cell(1, 1).center()));
    // Plain text is turned away before the drop function is called, so the count stays at the one
    // from the comics.
    QCOMPARE(table.model.drops.size(), 1);
}

QTEST_MAIN(TestZimbrelTableView)
#include "tst_zimbreltableview.moc"
