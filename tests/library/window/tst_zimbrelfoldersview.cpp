// The side bar's trees: what the folder tree accepts from the file manager and announces on a
// drop (with the real lister of dropped comics), and how the two delegates paint.
#include "builtintheme.h"
#include "windowtestsupport.h"
#include "comicfilesmanager.h"
#include "zimbrelfoldersview.h"
#include "zimbrelreadinglistsview.h"

#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

namespace {


// Creates missing parent folders first, so "Saga/Vol 1/one.cbr" works in an empty directory. A
// failed mkpath shows up as a failed open. The file gets one byte, and the result is true when
// that byte was written.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// The caller owns the returned object. Drop events keep a bare pointer to it, so it must live
// longer than the event it is given to.
QMimeData *urlData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// Renders one row of `model` through `delegate` into an image as wide as the view.
QImage paintRow(QStyledItemDelegate *delegate, QAbstractItemModel *model, int row, QRect rect)
{
    // The image starts at 0,0 and not at the row's corner, so painting to the left of the row can
    // be checked too. QRect(60, 10, 200, 20) has right 259 and bottom 29, which gives an image of
    // 260 by 30 with 60 free columns before the row.
    QImage image(rect.right() + 1, rect.bottom() + 1, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = rect;
    option.state = QStyle::State_Enabled;
    delegate->paint(&painter, option, model->index(row, 0));
    // Painting has to end before the image is handed out.
    painter.end();
    return image;
}

// Hands drops to the view as the drag manager would, without a drag in progress.
class DropTarget : public ZimbrelFoldersView
{
public:
    // dropEvent is protected, hence the forwarding from a subclass. The call is direct, so signals
    // the view emits while handling the drop are already in the spies when it returns.
    void drop(QDropEvent *event) { dropEvent(event); }
};

}

class TestZimbrelFoldersView : public QObject
{
    Q_OBJECT

private:
    // Two top-level rows, shared by the drag and drop tests: index 0 is Marvel and index 1 is DC.
    // It outlives the views that the tests set it on.
    QStandardItemModel m_model;

private slots:
    void initTestCase()
    {
        useBuiltinTheme(QStringLiteral("builtin_light"));
        m_model.appendRow(new QStandardItem(QStringLiteral("Marvel")));
        m_model.appendRow(new QStandardItem(QStringLiteral("DC")));
    }

    // "files" is what gets created on disk, where a trailing slash means a folder. "dropped" is
    // the one path offered to the view, and "action" is a Qt::DropAction carried as an int.
    void dragAcceptance_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("cbz") << QStringList { "a.cbz" } << "a.cbz" << int(Qt::CopyAction) << true;
        QTest::addRow("capital suffix") << QStringList { "A.CBZ" } << "A.CBZ" << int(Qt::CopyAction) << true;
        QTest::addRow("pdf") << QStringList { "b.pdf" } << "b.pdf" << int(Qt::CopyAction) << true;
        QTest::addRow("text file") << QStringList { "notes.txt" } << "notes.txt" << int(Qt::CopyAction) << false;
        // The folder holds no comic at all, yet the drag is expected to be accepted.
        QTest::addRow("empty folder") << QStringList { "empty/" } << "empty" << int(Qt::CopyAction) << true;
        // Same file as the first row, so the action alone accounts for the different answer.
        QTest::addRow("move") << QStringList { "a.cbz" } << "a.cbz" << int(Qt::MoveAction) << false;
    }

    void dragAcceptance()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, dropped);
        QFETCH(int, action);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        for (const QString &file : files) {
            if (file.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(dir.filePath(file)));
            else
                QVERIFY(touch(dir.filePath(file)));
        }
        ZimbrelFoldersView view;
        view.setModel(&m_model);
        view.resize(300, 300);
        std::unique_ptr<QMimeData> data(urlData({ dir.filePath(dropped) }));
        QDragEnterEvent enter(QPoint(20, 5), Qt::DropAction(action), data.get(), Qt::LeftButton, Qt::NoModifier);
        // Sent to the viewport because an item view receives its drag events there. A drag enter
        // event starts out ignored, so the accepted rows need the view to accept it actively.
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
    }

    void dropsAreCopies()
    {
        QTemporaryDir dir;
        QVERIFY(touch(dir.filePath(QStringLiteral("loose.cbz"))));
        QVERIFY(touch(dir.filePath(QStringLiteral("Saga/Vol 1/one.cbr"))));
        QVERIFY(touch(dir.filePath(QStringLiteral("Saga/two.pdf"))));
        // Lies among the comics in the dropped folder and must be missing from the announced list.
        QVERIFY(touch(dir.filePath(QStringLiteral("Saga/cover.txt"))));

        DropTarget view;
        view.setModel(&m_model);
        view.setDroppedFilesLister(&ComicFilesManager::filesFromDroppedUrls);
        view.resize(300, 300);
        QSignalSpy copies(&view, &ZimbrelFoldersView::copyComicsToFolder);
        QSignalSpy moves(&view, &ZimbrelFoldersView::moveComicsToFolder);

        // The centre of this rectangle lies inside the DC row, so a drop there must name index 1
        // as its target.
        const QRect second = view.visualRect(m_model.index(1, 0));
        std::unique_ptr<QMimeData> data(urlData({ dir.filePath(QStringLiteral("loose.cbz")), dir.filePath(QStringLiteral("Saga")) }));
        QDropEvent drop(second.center(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        view.drop(&drop);
        QCOMPARE(copies.size(), 1);
        auto comics = copies.first().at(0).value<QList<QPair<QString, QString>>>();
        // Sorting makes the comparison independent of the order in which the lister walks the
        // folders. Capitals sort before small letters, so "Saga/Vol 1" comes before
        // "Saga/two.pdf", and both come before "loose.cbz".
        std::sort(comics.begin(), comics.end());
        // Each pair is a source file and the folder it goes to below the drop target. A file
        // dropped by itself gets "/", while files in a dropped folder keep that folder's name, so
        // Saga/Vol 1/one.cbr goes to "/Saga/Vol 1".
        const QList<QPair<QString, QString>> expected = {
            { dir.filePath(QStringLiteral("Saga/Vol 1/one.cbr")), QStringLiteral("/Saga/Vol 1") },
            { dir.filePath(QStringLiteral("Saga/two.pdf")), QStringLiteral("/Saga") },
            { dir.filePath(QStringLiteral("loose.cbz")), QStringLiteral("/") },
        };
        QCOMPARE(comics, expected);
        QCOMPARE(copies.first().at(1).value<QModelIndex>(), m_model.index(1, 0));

        // Below the last folder: the library root, as an invalid index.
        std::unique_ptr<QMimeData> again(urlData({ dir.filePath(QStringLiteral("loose.cbz")) }));
        // The view is 300 high and its two rows end far above y 290, so no item lies under this
        // point.
        QDropEvent below(QPoint(20, 290), Qt::CopyAction, again.get(), Qt::LeftButton, Qt::NoModifier);
        view.drop(&below);
        QCOMPARE(copies.size(), 2);
        QVERIFY(!copies.last().at(1).value<QModelIndex>().isValid());

        // A move from the file manager announces nothing.
        std::unique_ptr<QMimeData> moved(urlData({ dir.filePath(QStringLiteral("loose.cbz")) }));
        QDropEvent move(second.center(), Qt::MoveAction, moved.get(), Qt::LeftButton, Qt::NoModifier);
        view.drop(&move);
        // The count still stands at 2 from the earlier drops, so the move was not turned into a
        // copy either.
        QCOMPARE(copies.size(), 2);
        QCOMPARE(moves.size(), 0);
    }

    // Ages are in seconds and the test sets the recent range to one day, 86400. Half a day, 43200,
    // is inside it and three days, 259200, is outside. The bar is expected exactly when the folder
    // is not completed; the dot needs the indicator on and at least one of the two ages in range.
    void folderDelegate_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("showRecent");
        QTest::addColumn<qint64>("addedAgo");
        QTest::addColumn<qint64>("updatedAgo");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<bool>("dot");
        const qint64 day = 86400;
        QTest::addRow("completed, old") << true << true << 3 * day << 3 * day << false << false;
        QTest::addRow("not completed") << false << true << 3 * day << 3 * day << true << false;
        QTest::addRow("added recently") << true << true << day / 2 << 3 * day << false << true;
        QTest::addRow("updated recently") << true << true << 3 * day << day / 2 << false << true;
        // Both ages are in range here, so the switched-off indicator is what suppresses the dot.
        QTest::addRow("recent but indicator off") << true << false << day / 2 << day / 2 << false << false;
    }

    void folderDelegate()
    {
        QFETCH(bool, completed);
        QFETCH(bool, showRecent);
        QFETCH(qint64, addedAgo);
        QFETCH(qint64, updatedAgo);
        QFETCH(bool, bar);
        QFETCH(bool, dot);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QStandardItemModel model;
        auto *item = new QStandardItem;
        item->setData(completed, ZimbrelFoldersViewItemDeletegate::CompletedRole);
        item->setData(showRecent, ZimbrelFoldersViewItemDeletegate::ShowRecentRole);
        // The roles hold points in time, so the ages from the table are subtracted from the same
        // "now" that the delegate is given below.
        item->setData(now - addedAgo, ZimbrelFoldersViewItemDeletegate::AddedRole);
        item->setData(now - updatedAgo, ZimbrelFoldersViewItemDeletegate::UpdatedRole);
        item->setData(qint64(86400), ZimbrelFoldersViewItemDeletegate::RecentRangeRole);
        model.appendRow(item);

        ZimbrelFoldersView view;
        auto *delegate = qobject_cast<ZimbrelFoldersViewItemDeletegate *>(view.itemDelegate());
        QVERIFY(delegate);
        // The view is the delegate's parent. The next test paints with a delegate that has no
        // parent and expects a fixed colour.
        QCOMPARE(delegate->parent(), &view);
        // Freezes the delegate's clock, so a second passing between filling the model and painting
        // cannot change an age.
        delegate->now = [now] { return now; };
        // A deeply nested row still gets its bar at the very left of the view.
        const QImage image = paintRow(delegate, &model, 0, QRect(60, 10, 200, 20));
        // Read from the file of the same theme that initTestCase applied, so the expected colour
        // follows the theme when that is edited.
        const QColor expected = WindowTest::themeFileColor(QStringLiteral("builtin_light"), "navigationTree", "folderNotCompletedColor");
        // The row covers y 10 to 29, so y 20 is near its middle. Columns 0 and 1 lie 60 pixels
        // left of the row's own rectangle, and both must have the bar's colour.
        QCOMPARE(image.pixelColor(0, 20) == expected && image.pixelColor(1, 20) == expected, bar);
        // Holds with or without a bar, and so limits the bar to two pixels in width.
        QCOMPARE(image.pixelColor(2, 20), QColor(Qt::white));
        const QColor dotColor = WindowTest::themeFileColor(QStringLiteral("builtin_light"), "navigationTree", "newItemColor");
        // Samples the point 76, 15. It is measured from the row's corner, so unlike the bar the
        // dot moves with the indentation.
        QCOMPARE(image.pixelColor(60 + 13 + 3, 10 + 2 + 3) == dotColor, dot);
    }

    void folderDelegateWithoutItsViewUsesTheFallbackColour()
    {
        QStandardItemModel model;
        auto *item = new QStandardItem;
        item->setData(false, ZimbrelFoldersViewItemDeletegate::CompletedRole);
        model.appendRow(item);
        ZimbrelFoldersViewItemDeletegate delegate;
        // The image is 130 wide, and column 0 is again left of the row, which starts at 30.
        const QImage image = paintRow(&delegate, &model, 0, QRect(30, 0, 100, 20));
        QCOMPARE(image.pixelColor(0, 10), QColor(237, 197, 24));
    }

    void separatorRowsAreBlankAndShort()
    {
        QStandardItemModel model;
        // The text is there so that a delegate that painted it would fail the comparison at the
        // end.
        auto *separator = new QStandardItem(QStringLiteral("never shown"));
        separator->setData(int(ZimbrelReadingListsViewItemDeletegate::SeparatorItem), ZimbrelReadingListsViewItemDeletegate::ItemTypeRole);
        auto *label = new QStandardItem(QStringLiteral("Label"));
        label->setData(1, ZimbrelReadingListsViewItemDeletegate::ItemTypeRole);
        model.appendRow(separator);
        model.appendRow(label);

        ZimbrelReadingListsView view;
        auto *delegate = qobject_cast<ZimbrelReadingListsViewItemDeletegate *>(view.itemDelegate());
        QVERIFY(delegate);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 30);
        QCOMPARE(delegate->sizeHint(option, model.index(0, 0)).height(), 7);
        // An ordinary row must be taller, which shows that the small height belongs to the
        // separator type and not to every row.
        QVERIFY(delegate->sizeHint(option, model.index(1, 0)).height() > 7);

        QImage hovered(200, 30, QImage::Format_ARGB32);
        hovered.fill(Qt::white);
        QPainter painter(&hovered);
        // Hovering is included because a style may highlight the row under the mouse, and a
        // separator must stay blank even then.
        option.state = QStyle::State_Enabled | QStyle::State_MouseOver;
        delegate->paint(&painter, option, model.index(0, 0));
        painter.end();
        QImage blank(200, 30, QImage::Format_ARGB32);
        blank.fill(Qt::white);
        // Both images have the same size, format and white fill, so a single painted pixel would
        // make them differ.
        QCOMPARE(hovered, blank);
    }
};

// Creates the application object that widgets need and then runs the private slots. A slot ending
// in _data fills the table for the test it is named after, which runs once per row.
QTEST_MAIN(TestZimbrelFoldersView)
#include "tst_zimbrelfoldersview.moc"
