// The progress page and the add-label dialog, on the offscreen platform.
#include "addlabeldialog.h"
#include "builtintheme.h"
#include "comicfixtures.h"
#include "importwidget.h"
#include "nolibrarieswidget.h"

#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// A cover file of the given size, in `dir`.
QString coverFile(const QTemporaryDir &dir, const QString &name, QSize size)
{
    // RGB32 carries no alpha channel, which suits the JPEG written below. The plain fill leaves
    // the size as the only thing that differs between covers.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    image.save(path, "JPG");
    // The path is inside `dir`, so it is good only as long as the caller's QTemporaryDir lives.
    return path;
}

}

// Each test builds its own widget, so no strip, toggle or timer state passes between tests; only
// the theme from initTestCase is shared. The tests read the child widgets directly and show the
// page first wherever visibility matters, because isVisible() is false for a child of a hidden
// window.
class TestImportWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useBuiltinTheme(QStringLiteral("builtin_light")); }

    // One row per look. `look` is the name of the method to call, and `covers` stands for the
    // label, the strip and the toggle together, since these three appear or vanish as one.
    void looks_data()
    {
        QTest::addColumn<QString>("look");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("covers");
        QTest::addRow("import") << "setImportLook" << "Importing comics" << true << true;
        QTest::addRow("update") << "setUpdateLook" << "Updating the library" << true << true;
        QTest::addRow("upgrade") << "setUpgradeLook" << "Upgrading the library" << false << false;
        QTest::addRow("xml scan") << "setXMLScanLook" << "Scanning the library" << true << false;
        QTest::addRow("repair") << "setRepairLook" << "Repair covers and comic info" << true << false;
    }

    void looks()
    {
        QFETCH(QString, look);
        QFETCH(QString, title);
        QFETCH(bool, stop);
        QFETCH(bool, covers);
        ImportWidget widget;
        widget.resize(900, 700);
        widget.show();
        // Calling by name lets the table choose the method. It works only for slots and invokable
        // methods, and it returns false for an unknown name, so a misspelt row fails here.
        QVERIFY(QMetaObject::invokeMethod(&widget, qPrintable(look)));
        QCOMPARE(widget.text->text(), title);
        QVERIFY(!widget.textDescription->text().isEmpty());
        QCOMPARE(widget.stopButton->isVisible(), stop);
        QCOMPARE(widget.coversLabel->isVisible(), covers);
        QCOMPARE(widget.coversViewContainer->isVisible(), covers);
        QCOMPARE(widget.hideButton->isVisible(), covers);
        QVERIFY(!widget.iconLabel->pixmap().isNull());

        QSignalSpy stopped(&widget, &ImportWidget::stop);
        // click() also works on a hidden button as long as it is enabled, so the upgrade row,
        // whose stop button is not visible, expects one signal as well.
        widget.stopButton->click();
        QCOMPARE(stopped.size(), 1);
    }

    void coversToggleHidesTheStrip()
    {
        ImportWidget widget;
        widget.resize(900, 700);
        widget.show();
        // Checked means hidden: setting the toggle takes away the label and the strip, while the
        // toggle itself stays in use.
        widget.hideButton->setChecked(true);
        QVERIFY(!widget.coversLabel->isVisible());
        QVERIFY(!widget.coversViewContainer->isVisible());
        // The choice survives another look and a clear.
        widget.setUpdateLook();
        widget.clear();
        QVERIFY(!widget.coversViewContainer->isVisible());
        QVERIFY(widget.hideButton->isChecked());
        widget.hideButton->setChecked(false);
        QVERIFY(widget.coversLabel->isVisible());
        QVERIFY(widget.coversViewContainer->isVisible());
        // The toggle sits in the bottom-right corner, inset by half the comic label's height.
        const int inset = widget.currentComicLabel->height() / 2;
        // QRect::bottomRight() is the last pixel inside the rectangle, hence the extra 1. With a
        // label 20 pixels high the inset is 10, and a 900 by 700 page puts the corner at (889,
        // 689).
        QCOMPARE(widget.hideButton->geometry().bottomRight(), QPoint(widget.width() - inset - 1, widget.height() - inset - 1));
    }

    void hiddenPageIgnoresComics()
    {
        QTemporaryDir dir;
        // There is no show() here on purpose: newComic has to leave the label, the strip width and
        // the scene untouched while the page is not visible.
        ImportWidget widget;
        widget.newComic(QStringLiteral("/a/b.cbz"), coverFile(dir, QStringLiteral("c.jpg"), QSize(200, 300)));
        QCOMPARE(widget.currentComicLabel->text(), QStringLiteral("..."));
        QCOMPARE(widget.coversStripWidth(), 0);
        QVERIFY(widget.coversScene()->items().isEmpty());
    }

    void coversAreThrottledAndScrolled()
    {
        QTemporaryDir dir;
        const QString narrow = coverFile(dir, QStringLiteral("narrow.jpg"), QSize(200, 300));
        const QString tall = coverFile(dir, QStringLiteral("tall.jpg"), QSize(100, 600));
        ImportWidget widget;
        widget.resize(1200, 800);
        widget.show();
        // The first cover waits until 500 ms have passed since the widget was made.
        QTRY_VERIFY_WITH_TIMEOUT(widget.msSinceLastCover() >= 500, 10000);
        widget.newComic(QStringLiteral("/Series/1.cbz"), narrow);
        QCOMPARE(widget.currentComicLabel->text(), QStringLiteral("/Series/1.cbz"));
        // The cover is already 300 pixels high, so it keeps its width of 200, and 10 more are
        // added as a gap.
        QCOMPARE(widget.coversStripWidth(), 210);
        QCOMPARE(widget.coversScene()->items().size(), 1);
        QPropertyAnimation *scroll = widget.scrollAnimation();
        QCOMPARE(scroll->state(), QAbstractAnimation::Running);
        // The scroll covers just the width that the new cover added. Its 525 ms over 210 pixels
        // come to 2.5 ms per pixel.
        QCOMPARE(scroll->endValue().toInt() - scroll->startValue().toInt(), 210);
        QCOMPARE(scroll->duration(), 525);

        // While the strip scrolls, or within 500 ms, a comic only shows its name.
        widget.newComic(QStringLiteral("/Series/2.cbz"), tall);
        QCOMPARE(widget.currentComicLabel->text(), QStringLiteral("/Series/2.cbz"));
        QCOMPARE(widget.coversStripWidth(), 210);

        // Both conditions have to hold before another cover is accepted. QTRY runs the event loop,
        // without which the animation would never advance.
        QTRY_VERIFY_WITH_TIMEOUT(scroll->state() != QAbstractAnimation::Running && widget.msSinceLastCover() >= 500, 10000);
        // Scaled to 300 pixels high, the tall cover is 50 wide.
        widget.newComic(QStringLiteral("/Series/3.cbz"), tall);
        // 210 from before, plus 50 for the scaled cover and 10 for its gap.
        QCOMPARE(widget.coversStripWidth(), 270);
        const QList<QGraphicsItem *> items = widget.coversScene()->items(Qt::AscendingOrder);
        // Two items for three comics: the cover of the second one was dropped, not queued for
        // later.
        QCOMPARE(items.size(), 2);
        // A new cover starts where the strip ended before it was added. Ascending order puts the
        // topmost item last, which among equal siblings is the newest.
        QCOMPARE(items.last()->pos(), QPointF(210, 0));
        QCOMPARE(int(items.last()->boundingRect().height()), 300);

        widget.clear();
        QCOMPARE(widget.coversStripWidth(), 0);
        QVERIFY(widget.coversScene()->items().isEmpty());
        // Guards against clear() leaving the view on a different scene from the one that later
        // covers go to.
        QCOMPARE(widget.coversView->scene(), widget.coversScene());
        QCOMPARE(widget.currentComicLabel->text(), QStringLiteral("..."));
    }

    // The strip shows a cover in its own colour, whatever layout its file has.
    void coversKeepTheColours_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Three different channel values, so that swapped red and blue would show up.
        const QColor blue(0x30, 0x80, 0xc0);
        // A plain cover stored as a 1-bit palette PNG, shown at a quarter of its height.
        QTest::addRow("1-bit palette") << ComicFixtures::oneBitPage(blue, QSize(800, 1200));
        QTest::addRow("RGB") << ComicFixtures::plainPage(blue, QSize(800, 1200));
    }
    void coversKeepTheColours()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cover.png"));
        QFile out(path);
        // A short write fails the test here, and the close() below flushes the file before the
        // widget reads it.
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        out.close();
        ImportWidget widget;
        widget.resize(1200, 800);
        widget.show();
        QTRY_VERIFY_WITH_TIMEOUT(widget.msSinceLastCover() >= 500, 10000);
        widget.newComic(QStringLiteral("/Series/1.cbz"), path);
        const QList<QGraphicsItem *> items = widget.coversScene()->items();
        QCOMPARE(items.size(), 1);
        const QImage shown = static_cast<QGraphicsPixmapItem *>(items.first())->pixmap().toImage();
        // 1200 pixels of height shrink to 300, so the width of 800 becomes 200.
        QCOMPARE(shown.size(), QSize(200, 300));
        for (const QPoint at : { QPoint(0, 0), QPoint(100, 150), QPoint(199, 299) })
            QCOMPARE(shown.pixel(at), qRgb(0x30, 0x80, 0xc0));
    }

    void noLibrariesPageAsksForALibrary()
    {
        NoLibrariesWidget page;
        QSignalSpy create(&page, &NoLibrariesWidget::createNewLibrary);
        QSignalSpy add(&page, &NoLibrariesWidget::addExistingLibrary);
        page.createButton->click();
        QCOMPARE(create.size(), 1);
        // Checked before the second click, so a button wired to both signals is caught.
        QCOMPARE(add.size(), 0);
        page.addButton->click();
        QCOMPARE(add.size(), 1);
        QCOMPARE(page.titleLabel->text(), QStringLiteral("You don't have any libraries yet"));
        QVERIFY(!page.iconLabel->pixmap().isNull());
    }

    void addLabelDialogValidatesTheName()
    {
        AddLabelDialog dialog;
        QCOMPARE(dialog.colorList->count(), 12);
        QCOMPARE(AddLabelDialog::colorNames.first(), QStringLiteral("red"));
        QCOMPARE(AddLabelDialog::colorNames.last(), QStringLiteral("dark"));
        for (int row = 0; row < 12; ++row)
            QCOMPARE(dialog.colorList->item(row)->text(), AddLabelDialog::colorNames.at(row));
        // Leftovers planted so that the checks inside exec() can tell a real reset from the
        // initial state.
        dialog.nameEdit->setText(QStringLiteral("left over"));
        dialog.colorList->setCurrentRow(5);

        bool checked = false;
        // exec() blocks, so the checks are queued first and run from the dialog's own event loop.
        QTimer::singleShot(0, &dialog, [&] {
            // exec starts afresh.
            QVERIFY(dialog.nameEdit->text().isEmpty());
            QCOMPARE(dialog.colorList->currentRow(), 0);
            QVERIFY(!dialog.acceptButton->isEnabled());
            QTest::keyClick(dialog.nameEdit, Qt::Key_A);
            QVERIFY(dialog.acceptButton->isEnabled());
            QTest::keyClick(dialog.nameEdit, Qt::Key_Backspace);
            QVERIFY(!dialog.acceptButton->isEnabled());
            // Blanks are a name.
            QTest::keyClick(dialog.nameEdit, Qt::Key_Space);
            QVERIFY(dialog.acceptButton->isEnabled());
            checked = true;
            dialog.cancelButton->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        // Proves that the queued checks ran to their end, which the result of exec() alone would
        // not.
        QVERIFY(checked);

        // The same dialog again. The values are set from inside exec(), after its reset, and have
        // to remain readable once it has returned.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.nameEdit->setText(QStringLiteral("Urgent"));
            dialog.colorList->setCurrentRow(11);
            dialog.acceptButton->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.nameEdit->text(), QStringLiteral("Urgent"));
        QCOMPARE(dialog.colorList->currentRow(), 11);
    }
};

QTEST_MAIN(TestImportWidget)
#include "tst_importwidget.moc"
