/*
 * Exercises the go-to-page dialog from outside and checks the page index that its goToPage signal
 * carries. The tests enter a number either by simulated key presses, which pass through the
 * validator, or with setText(), which bypasses it, so the dialog's own range check is tested too.
 * The total given to setNumPages() is the limit that both work from. A theme fixture built before
 * the first test and released after the last spans the life of the dialogs, which are locals of
 * the test functions.
 */
#include "gotodialog.h"
#include "panelfixtures.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The page-number dialog: the reader counts from 1, the signal from 0.
class TestGoToDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_themes = std::make_unique<ViewerThemes>(); }
    void cleanupTestCase() { m_themes.reset(); }
    void layoutAndTexts();
    void goTo_data();
    void goTo();
    void validatorStopsAboveTheTop();
    void openStartsEmptyWithFocus();
    void shorterComicLowersTheTop();

private:
    std::unique_ptr<ViewerThemes> m_themes;
};

void TestGoToDialog::layoutAndTexts()
{
    GoToDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Go to..."));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.pageEdit()->focusPolicy(), Qt::StrongFocus);
    dialog.setNumPages(24);
    QCOMPARE(dialog.totalLabel()->text(), QStringLiteral("Total pages : 24"));
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    // Found by its text among the child labels, trailing space included; a changed caption shows
    // up as a failed search in the next check.
    const auto pageLabel = std::find_if(labels.begin(), labels.end(),
                                        [](QLabel *label) { return label->text() == QStringLiteral("Page : "); });
    // Has to come before the dereferences below: a failed QVERIFY leaves the test function.
    QVERIFY(pageLabel != labels.end());
    QCOMPARE((*pageLabel)->buddy(), dialog.pageEdit());
    QCOMPARE((*pageLabel)->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    // The builder makes no picture for this label.
    QVERIFY(dialog.imageLabel()->pixmap().isNull());
}

void TestGoToDialog::goTo_data()
{
    QTest::addColumn<int>("numPages");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("expected"); // -1: nothing emitted, dialog stays open

    QTest::addRow("last page") << 24 << "24" << 23;
    QTest::addRow("first page") << 24 << "1" << 0;
    QTest::addRow("zero") << 24 << "0" << -1;
    QTest::addRow("empty") << 24 << "" << -1;
    QTest::addRow("negative") << 24 << "-3" << -1;
    QTest::addRow("above the top") << 24 << "25" << -1;
    // With 0 pages goTo() skips setNumPages(), so the dialog keeps the state it was built in. No
    // upper limit applies there, and 5000 goes out as 4999.
    QTest::addRow("no comic yet: any positive") << 0 << "5000" << 4999;
}

void TestGoToDialog::goTo()
{
    QFETCH(int, numPages);
    QFETCH(QString, typed);
    QFETCH(int, expected);

    GoToDialog dialog;
    if (numPages > 0)
        dialog.setNumPages(unsigned(numPages));
    dialog.open();
    QVERIFY(dialog.isVisible());
    QSignalSpy spy(&dialog, &GoToDialog::goToPage);
    // Set directly: the validator would keep some of these from being typed at all.
    dialog.pageEdit()->setText(typed);
    QTest::mouseClick(dialog.goToButton(), Qt::LeftButton);
    // A refused entry must leave the dialog open as well as silent; an accepted one closes it
    // after exactly one signal.
    if (expected < 0) {
        QCOMPARE(spy.count(), 0);
        QVERIFY(dialog.isVisible());
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toUInt(), unsigned(expected));
        QVERIFY(!dialog.isVisible());
    }
}

void TestGoToDialog::validatorStopsAboveTheTop()
{
    GoToDialog dialog;
    dialog.setNumPages(24);
    dialog.open();
    QTest::keyClicks(dialog.pageEdit(), QStringLiteral("24"));
    QCOMPARE(dialog.pageEdit()->text(), QStringLiteral("24"));
    dialog.pageEdit()->clear();
    // The validator has to let 25 stand although the top is 24, and drops just the third digit. An
    // entry above the top can therefore be typed, and goTo() must refuse it by itself.
    QTest::keyClicks(dialog.pageEdit(), QStringLiteral("250"));
    QCOMPARE(dialog.pageEdit()->text(), QStringLiteral("25"));
    QSignalSpy spy(&dialog, &GoToDialog::goToPage);
    dialog.goTo();
    QCOMPARE(spy.count(), 0);
}

void TestGoToDialog::openStartsEmptyWithFocus()
{
    GoToDialog dialog;
    dialog.setNumPages(10);
    // The first round leaves a 3 in the edit and cancels, so the second round shows that open()
    // clears what was typed before.
    for (int round = 0; round < 2; ++round) {
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(dialog.pageEdit()->text(), QString());
        // Focus arrives through the event loop once the window is active, hence the retry.
        QTRY_VERIFY(dialog.pageEdit()->hasFocus());
        QTest::keyClicks(dialog.pageEdit(), QStringLiteral("3"));
        QPushButton *cancel = nullptr;
        for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Cancel"))
                cancel = button;
        }
        QVERIFY(cancel != nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }
}

void TestGoToDialog::shorterComicLowersTheTop()
{
    GoToDialog dialog;
    dialog.setNumPages(30);
    dialog.setNumPages(10);
    QCOMPARE(dialog.totalLabel()->text(), QStringLiteral("Total pages : 10"));
    dialog.open();
    QSignalSpy spy(&dialog, &GoToDialog::goToPage);
    // 11 was valid under the first total of 30 and must be refused under 10. The same open dialog
    // then accepts 10, the new last page, as index 9.
    dialog.pageEdit()->setText(QStringLiteral("11"));
    dialog.goTo();
    QCOMPARE(spy.count(), 0);
    dialog.pageEdit()->setText(QStringLiteral("10"));
    dialog.goTo();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toUInt(), 9u);
}

QTEST_MAIN(TestGoToDialog)
#include "tst_gotodialog.moc"
