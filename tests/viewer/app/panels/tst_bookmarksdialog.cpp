/*
 * Fills a BookmarksDialog from records in a temporary folder and reads back its captions, pictures
 * and goToPage signal. Cell 0 stands for the last page read, cells 1 to 3 for the bookmarks in
 * ascending order. Pages are stored and emitted counted from 0 but captioned from 1, so bookmark 4
 * is shown as 5. Clicking a filled cell emits its page and hides the dialog, so a test must show
 * it again before another click.
 */
#include "comic/bookmarks.h"
#include "bookmarksdialog.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
QImage page(const QColor &colour)
{
    QImage image(300, 460, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The colour in the middle of the picture a label shows; invalid without one.
QColor middleOf(const QLabel *label)
{
    // A label without a pixmap gives a null image. The invalid colour returned for it equals none
    // of the page colours, so a missing picture fails the equality checks.
    const QImage image = label->pixmap().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}
} // namespace

// Captions, pictures and clicks of the bookmarks dialog.
class TestBookmarksDialog : public QObject
{
    Q_OBJECT

private slots:
    void thumbnailSize_data();
    void thumbnailSize();
    void emptyRecordShowsNoCovers();
    void bookmarksShowCaptionsAndPictures();
    void unrenderedBookmarkStillWorks();
    void newRecordReplacesTheOldCells();
    void keys();

private:
    // Shared by the tests, each of which uses its own file names, so no test picks up another's
    // pages.
    QTemporaryDir m_dir;
};

void TestBookmarksDialog::thumbnailSize_data()
{
    QTest::addColumn<int>("screenHeight");
    QTest::addColumn<QSize>("expected");
    // The height is half the screen's and the width 0.65 of that, both cut down to whole pixels:
    // 1025 gives 512, and 512 * 0.65 = 332.8 gives 332.
    QTest::addRow("1080") << 1080 << QSize(351, 540);
    QTest::addRow("no screen") << 600 << QSize(195, 300);
    QTest::addRow("odd height") << 1025 << QSize(332, 512);
}

void TestBookmarksDialog::thumbnailSize()
{
    QFETCH(int, screenHeight);
    QFETCH(QSize, expected);
    QCOMPARE(BookmarksDialog::thumbnailSizeForScreenHeight(screenHeight), expected);
    BookmarksDialog dialog;
    // The labels have their full size before any record is set, so the layout doesn't depend on
    // pictures arriving.
    for (int cell = 0; cell < 4; ++cell)
        QCOMPARE(dialog.imageLabel(cell)->size(), dialog.thumbnailSize());
}

void TestBookmarksDialog::emptyRecordShowsNoCovers()
{
    Bookmarks bookmarks(m_dir.filePath(QStringLiteral("empty.zimb")));
    QVERIFY(bookmarks.setBookmarks({}, 0));
    BookmarksDialog dialog;
    dialog.setBookmarks(bookmarks);
    dialog.show();
    QCOMPARE(dialog.pageLabel(0)->text(), QStringLiteral("Lastest Page"));
    // Cell 0 of the empty record supplies the reference picture; the three unused cells must show
    // exactly the same one.
    const QImage noCover = dialog.imageLabel(0)->pixmap().toImage();
    QVERIFY(!noCover.isNull());
    for (int cell = 1; cell < 4; ++cell) {
        QCOMPARE(dialog.pageLabel(cell)->text(), QStringLiteral("-"));
        QCOMPARE(dialog.imageLabel(cell)->pixmap().toImage(), noCover);
    }
    // The picture fits the thumbnail, keeping its shape.
    QVERIFY(noCover.width() <= dialog.thumbnailSize().width() && noCover.height() <= dialog.thumbnailSize().height());
    // At least one side must reach the thumbnail's limit, so a picture left smaller than it could
    // be fails too.
    QVERIFY(noCover.width() == dialog.thumbnailSize().width() || noCover.height() == dialog.thumbnailSize().height());

    QSignalSpy spy(&dialog, &BookmarksDialog::goToPage);
    // An unused cell has no page to go to, so the click emits nothing and the dialog stays open.
    QTest::mouseClick(dialog.imageLabel(2), Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    QVERIFY(dialog.isVisible());
    // Cell 0 still works without a picture of its own, because the record's last page is 0.
    QTest::mouseClick(dialog.imageLabel(0), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toUInt(), 0u);
    QVERIFY(!dialog.isVisible());
}

void TestBookmarksDialog::bookmarksShowCaptionsAndPictures()
{
    Bookmarks bookmarks(m_dir.filePath(QStringLiteral("marks.zimb")));
    // Stored in descending order, with a colour for each page, so the checks below prove both the
    // sorting and that every picture stays with its page.
    bookmarks.setBookmark(9, page(Qt::blue));
    bookmarks.setBookmark(4, page(Qt::red));
    bookmarks.setLastPage(12);
    bookmarks.setLastPageImage(page(Qt::green));

    BookmarksDialog dialog;
    dialog.setBookmarks(bookmarks);
    dialog.show();
    // Ascending pages, shown counted from 1.
    QCOMPARE(dialog.pageLabel(1)->text(), QStringLiteral("5"));
    QCOMPARE(dialog.pageLabel(2)->text(), QStringLiteral("10"));
    QCOMPARE(dialog.pageLabel(3)->text(), QStringLiteral("-"));
    QCOMPARE(middleOf(dialog.imageLabel(1)), QColor(Qt::red));
    QCOMPARE(middleOf(dialog.imageLabel(2)), QColor(Qt::blue));
    QCOMPARE(middleOf(dialog.imageLabel(0)), QColor(Qt::green));
    // Pictures sit at the bottom of the cell, while the loading text in
    // unrenderedBookmarkStillWorks() is centred.
    QCOMPARE(dialog.imageLabel(1)->alignment(), Qt::AlignHCenter | Qt::AlignBottom);
    QCOMPARE(dialog.imageLabel(1)->pixmap().height(), dialog.thumbnailSize().height());

    QSignalSpy spy(&dialog, &BookmarksDialog::goToPage);
    QTest::mouseClick(dialog.imageLabel(2), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toUInt(), 9u);
    QVERIFY(!dialog.isVisible());

    // The record survives hiding, so it isn't set again. The spy keeps counting, which puts this
    // click's signal at index 1.
    dialog.show();
    QTest::mouseClick(dialog.imageLabel(0), Qt::LeftButton);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toUInt(), 12u);
}

void TestBookmarksDialog::unrenderedBookmarkStillWorks()
{
    Bookmarks bookmarks(m_dir.filePath(QStringLiteral("loading.zimb")));
    QVERIFY(bookmarks.setBookmarks({7}, 3)); // no pictures yet
    BookmarksDialog dialog;
    dialog.setBookmarks(bookmarks);
    dialog.show();
    // The last page 3 and the bookmark 7 both lack a picture, so both cells show the text in its
    // place.
    for (int cell : {0, 1}) {
        QCOMPARE(dialog.imageLabel(cell)->text(), QStringLiteral("Loading..."));
        QCOMPARE(dialog.imageLabel(cell)->alignment(), Qt::AlignCenter);
    }
    QCOMPARE(dialog.pageLabel(1)->text(), QStringLiteral("8"));
    QSignalSpy spy(&dialog, &BookmarksDialog::goToPage);
    QTest::mouseClick(dialog.imageLabel(1), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toUInt(), 7u);
}

void TestBookmarksDialog::newRecordReplacesTheOldCells()
{
    Bookmarks first(m_dir.filePath(QStringLiteral("first.zimb")));
    // Fills all three bookmark cells, so the second record, with its single bookmark, leaves two
    // old ones to be cleared.
    first.setBookmark(1, page(Qt::red));
    first.setBookmark(2, page(Qt::red));
    first.setBookmark(3, page(Qt::red));
    Bookmarks second(m_dir.filePath(QStringLiteral("second.zimb")));
    second.setBookmark(20, page(Qt::yellow));

    BookmarksDialog dialog;
    dialog.setBookmarks(first);
    QCOMPARE(dialog.pageLabel(3)->text(), QStringLiteral("4"));
    dialog.setBookmarks(second);
    QCOMPARE(dialog.pageLabel(1)->text(), QStringLiteral("21"));
    QCOMPARE(middleOf(dialog.imageLabel(1)), QColor(Qt::yellow));
    for (int cell : {2, 3}) {
        QCOMPARE(dialog.pageLabel(cell)->text(), QStringLiteral("-"));
        // Any picture but the old red page passes here, and so does none at all.
        QVERIFY(middleOf(dialog.imageLabel(cell)) != QColor(Qt::red));
    }
}

void TestBookmarksDialog::keys()
{
    BookmarksDialog dialog;
    dialog.show();
    // The window must be on screen before key events are sent to it.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A plain QDialog closes on Escape, but this one is expected to stay open and to close on M.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_M);
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestBookmarksDialog)
#include "tst_bookmarksdialog.moc"
