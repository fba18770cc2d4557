/*
 * Opens the real modal boxes of a default-constructed, completed OperationAskers and checks what
 * they show and return. Such a box holds up its caller in a nested event loop, so each test first
 * queues a zero-delay timer that runs inside that loop, finds the box as the active modal widget,
 * copies what it shows into locals and closes it. The comparisons come after the asker has
 * returned and read those locals, because the box may be gone by then.
 */
#include "operationaskers.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTest>
#include <QTimer>

// The real boxes behind the default askers, answered from a timer while they are open.
class TestOperationAskers : public QObject
{
    Q_OBJECT

private slots:
    void nameBoxesShowTheirWholeTitle_data();
    void nameBoxesShowTheirWholeTitle();
    void questionsShowTheirTextAsText();
    void libraryInformationIsWideMarkup();
};

void TestOperationAskers::nameBoxesShowTheirWholeTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("accept");
    QTest::addRow("new reading list") << "Add new reading lists" << "List name:" << QString() << true;
    QTest::addRow("rename list") << "Rename list name" << "List name:" << "Old name" << true;
    QTest::addRow("new folder, cancelled") << "Add new folder" << "Folder name:" << QString() << false;
    QTest::addRow("rename folder") << "Rename folder" << "Folder name:" << "Night Owl" << true;
}

void TestOperationAskers::nameBoxesShowTheirWholeTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, label);
    QFETCH(QString, initial);
    QFETCH(bool, accept);
    QWidget window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const OperationAskers askers = OperationAskers().completed();

    int width = 0;
    int needed = 0;
    QString shownTitle;
    // Queued before the question is asked, since textQuestion does not return until the dialog is
    // closed. That blocking also keeps the locals captured by reference alive while the lambda
    // runs.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shownTitle = dialog->windowTitle();
        width = dialog->width();
        // The title, plus the icon and three buttons of a title bar.
        needed = dialog->fontMetrics().horizontalAdvance(title) + 3 * 32 + 32;
        auto *edit = dialog->findChild<QLineEdit *>();
        // Appending to the present text proves two things at once: the initial text was filled in,
        // and the answer is the edited text. "Old name" comes back as "Old name 2", and an empty
        // start as " 2" with its leading space kept.
        if (edit)
            edit->setText(edit->text() + QStringLiteral(" 2"));
        // On the cancelled row the field already holds " 2", so a rejected dialog has to give no
        // answer even though there is text in it.
        accept ? dialog->accept() : dialog->reject();
    });
    const std::optional<QString> answer = askers.textQuestion(&window, title, label, initial);
    QCOMPARE(shownTitle, title);
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 px for a title that needs %2").arg(width).arg(needed)));
    if (accept)
        QCOMPARE(answer, std::optional<QString>(initial + QStringLiteral(" 2")));
    else
        QVERIFY(!answer);
}

// Markup in a name (a comic's file, a folder) must not draw or fetch anything in a question.
void TestOperationAskers::questionsShowTheirTextAsText()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const OperationAskers askers = OperationAskers().completed();
    const QString text = QStringLiteral("Could not delete <img src=\"http://127.0.0.1:9/x.png\"><b>issue 1</b>.cbz");
    QList<Qt::TextFormat> formats;
    QStringList shown;
    // A single-shot timer fires once, so this has to be called again before each box that is
    // opened.
    const auto answerNext = [&] {
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            formats << box->textFormat();
            shown << box->text();
            // Closes the box without pressing a button, so the test does not depend on which
            // buttons a box has.
            box->done(0);
        });
    };
    answerNext();
    askers.fail(&window, QStringLiteral("Error"), text);
    answerNext();
    askers.customQuestion(&window, QMessageBox::Question, QStringLiteral("Delete"), text,
                          { { QStringLiteral("Delete"), QMessageBox::DestructiveRole, QMessageBox::NoButton } });
    // Comparing whole lists also proves that both boxes appeared: a box that was missed would
    // leave a list short.
    QCOMPARE(formats, (QList<Qt::TextFormat> { Qt::PlainText, Qt::PlainText }));
    QCOMPARE(shown, (QStringList { text, text }));
}

void TestOperationAskers::libraryInformationIsWideMarkup()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const OperationAskers askers = OperationAskers().completed();
    // Both start values fail the checks below, so a box that was not found cannot pass as a wide,
    // rich-text one.
    int width = -1;
    Qt::TextFormat format = Qt::PlainText;
    QStringList buttons;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        width = box->width();
        format = box->textFormat();
        // Drops the shortcut marker, so "&Close" and "Close" compare alike.
        for (QAbstractButton *button : box->buttons())
            buttons << button->text().remove(QLatin1Char('&'));
        box->done(0);
    });
    askers.libraryInformation(&window, QStringLiteral("Library info"), QStringLiteral("<b>Library path</b>:<br/>/c"));
    QVERIFY2(width >= 420, qPrintable(QString::number(width)));
    QCOMPARE(format, Qt::RichText);
    QCOMPARE(buttons, QStringList { QStringLiteral("Close") });
}

QTEST_MAIN(TestOperationAskers)
#include "tst_operationaskers.moc"
