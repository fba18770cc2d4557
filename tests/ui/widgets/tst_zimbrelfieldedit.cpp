/*
 * Checks two edit fields that show a hint until they are touched, one for a single line and one
 * for longer text. Their modified flag tells whether the user has touched them, and the tests
 * follow it through mouse clicks, Tab, typing and clear(). The two differ: reaching the line edit
 * with Tab leaves it untouched, while the plain text edit counts as modified as soon as it gets
 * the focus either way.
 */
#include "zimbrelfieldedit.h"
#include "zimbrelfieldplaintextedit.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with a plain line edit that takes the focus first, then the field under test.
struct Form {
    // The window sits on the stack and becomes the parent of both widgets through its layout, so
    // it deletes them. A field passed to the form must therefore be created with new.
    QWidget window;
    QLineEdit *first = new QLineEdit;

    explicit Form(QWidget *field)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(field);
        window.show();
        // Keyboard focus goes only to the active window, so this wait has to come before
        // setFocus().
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());
    }
};

}

class TestZimbrelFieldEdit : public QObject
{
    Q_OBJECT

private slots:
    void lineEditTouchedOnlyByClick_data();
    void lineEditTouchedOnlyByClick();
    void lineEditTypingAndClear();
    void plainTextTouchedByClickOrTab_data();
    void plainTextTouchedByClickOrTab();
    void plainTextKeepsEditedTextOnFocus();
    void plainTextClear();
};

void TestZimbrelFieldEdit::lineEditTouchedOnlyByClick_data()
{
    QTest::addColumn<bool>("byClick");
    QTest::addRow("tab") << false;
    QTest::addRow("click") << true;
}

// A click marks the field as modified and removes the hint, even with no text typed; Tab changes
// neither. That is why both final checks compare with byClick.
void TestZimbrelFieldEdit::lineEditTouchedOnlyByClick()
{
    QFETCH(bool, byClick);
    auto *field = new ZimbrelFieldEdit;
    QCOMPARE(field->placeholderText(), QStringLiteral("Click to overwrite"));
    QVERIFY(!field->isModified());
    QVERIFY(field->actions().contains(field->restoreAction));
    QCOMPARE(field->restoreAction->text(), QStringLiteral("Restore to default"));
    Form form(field);
    if (byClick)
        QTest::mouseClick(field, Qt::LeftButton);
    else
        QTest::keyClick(form.first, Qt::Key_Tab);
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(field->isModified(), byClick);
    QCOMPARE(field->placeholderText().isEmpty(), byClick);
}

void TestZimbrelFieldEdit::lineEditTypingAndClear()
{
    auto *field = new ZimbrelFieldEdit;
    Form form(field);
    // Tab leaves the field unmodified, so the flag checked after typing must come from the typed
    // text.
    QTest::keyClick(form.first, Qt::Key_Tab);
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, "Batman");
    QVERIFY(field->isModified());
    // Clearing brings back the untouched state: no text, not modified and the hint shown again.
    field->clear();
    QVERIFY(field->text().isEmpty());
    QVERIFY(!field->isModified());
    QCOMPARE(field->placeholderText(), QStringLiteral("Click to overwrite"));
}

void TestZimbrelFieldEdit::plainTextTouchedByClickOrTab_data()
{
    // Same column and rows as the line edit test, so a change to those rows affects both tests.
    lineEditTouchedOnlyByClick_data();
}

void TestZimbrelFieldEdit::plainTextTouchedByClickOrTab()
{
    QFETCH(bool, byClick);
    auto *field = new ZimbrelFieldPlainTextEdit;
    QCOMPARE(field->placeholderText(), QStringLiteral("Click to overwrite"));
    QVERIFY(field->toPlainText().isEmpty());
    QVERIFY(!field->document()->isModified());
    QVERIFY(field->actions().contains(field->restoreAction));
    Form form(field);
    if (byClick)
        QTest::mouseClick(field->viewport(), Qt::LeftButton);
    else
        QTest::keyClick(form.first, Qt::Key_Tab);
    QTRY_VERIFY(field->hasFocus());
    // Holds for both rows, unlike in the line edit. The text must still be empty, since only the
    // flag changes.
    QVERIFY(field->document()->isModified());
    QVERIFY(field->toPlainText().isEmpty());
    // What the user types is all the field holds: the hint never becomes part of it.
    QTest::keyClicks(field, "Mara Quill");
    QCOMPARE(field->toPlainText(), QStringLiteral("Mara Quill"));
}

void TestZimbrelFieldEdit::plainTextKeepsEditedTextOnFocus()
{
    auto *field = new ZimbrelFieldPlainTextEdit;
    // Text set by code has to survive the focus change, which may only set the modified flag.
    field->setPlainText("A summary");
    Form form(field);
    QTest::keyClick(form.first, Qt::Key_Tab);
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(field->toPlainText(), QStringLiteral("A summary"));
    QVERIFY(field->document()->isModified());
}

void TestZimbrelFieldEdit::plainTextClear()
{
    ZimbrelFieldPlainTextEdit field;
    field.setPlainText("Old text");
    // Set by hand, as there is no focus or typing here, so that clear() has a flag to reset.
    field.document()->setModified(true);
    field.clear();
    QVERIFY(field.toPlainText().isEmpty());
    QCOMPARE(field.placeholderText(), QStringLiteral("Click to overwrite"));
    QVERIFY(!field.document()->isModified());
}

QTEST_MAIN(TestZimbrelFieldEdit)
#include "tst_zimbrelfieldedit.moc"
