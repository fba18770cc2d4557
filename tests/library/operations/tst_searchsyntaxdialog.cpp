/*
 * Checks the dialog that explains the search syntax: its frame and tabs, the table of searchable
 * fields, the filter above that table and the copy menu of the examples. Expected rows are
 * computed from SearchFieldRegistry while the tests run, so a new field in the registry needs no
 * change here, while a new or renamed group does. The tests find widgets by type and read them
 * through their models and items. The filter test compares flattened lists of the rows in view,
 * and the menu test goes through the clipboard, which is shared with the rest of the desktop.
 */
#include "search/searchfieldregistry.h"
#include "searchsyntaxdialog.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// The visible rows of the view: top-level rows with their children.
QStringList visibleRows(QTreeView *view)
{
    // Children get two leading spaces, so a field key can't be mistaken for a group title with the
    // same text. Rows are read from the model, so a row hidden only in the view with
    // setRowHidden() would still be listed.
    QStringList rows;
    QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex group = model->index(row, 0);
        rows << group.data().toString();
        for (int child = 0; child < model->rowCount(group); ++child) {
            // Expansion belongs to the group, so the answer for the first child holds for all its
            // children.
            if (!view->isExpanded(group))
                break;
            rows << QStringLiteral("  ") + model->index(child, 0, group).data().toString();
        }
    }
    return rows;
}

// The field table's view (the examples are a tree widget, itself a tree view).
QTreeView *fieldsView(SearchSyntaxDialog &dialog)
{
    // findChildren() also returns instances of subclasses, which is why the tree widget turns up
    // here and has to be passed over.
    const QList<QTreeView *> views = dialog.findChildren<QTreeView *>();
    for (QTreeView *view : views) {
        if (!qobject_cast<QTreeWidget *>(view))
            return view;
    }
    // Null when the dialog has no plain tree view; the callers check for it before going on.
    return nullptr;
}

// Right-clicks the row's first column and picks the menu's only entry, if a menu opens;
// answers whether one opened.
bool copyFromMenu(QTreeWidget *tree, QTreeWidgetItem *item)
{
    // Written by the timer's lambda; it stays false when the timer fires and no popup menu is
    // active.
    bool opened = false;
    // A local timer: it can never fire once this function has returned.
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, tree, [&opened] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            opened = true;
            menu->setActiveAction(menu->actions().constFirst());
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    // The timer has to run before the signal is sent. A menu run in its own event loop keeps the
    // emit below from returning until it closes, and only a timer already started can fire inside
    // that loop and answer it.
    answer.start(0);
    emit tree->customContextMenuRequested(tree->visualItemRect(item).center());
    // Without a menu the emit returns at once and the timer is still pending, so events are
    // processed here until it has fired. A single-shot timer turns inactive when it fires, which
    // ends the wait; after 5 seconds the answer is false.
    if (!QTest::qWaitFor([&answer] { return !answer.isActive(); }, 5000))
        return false;
    return opened;
}

}

// Each test builds its own dialog, so no filter text or chosen tab carries over from one to the
// next.
class TestSearchSyntaxDialog : public QObject
{
    Q_OBJECT

private slots:
    void frame();
    void fieldTable();
    void fieldFilter_data();
    void fieldFilter();
    void exampleMenu();
};

void TestSearchSyntaxDialog::frame()
{
    SearchSyntaxDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Search syntax"));
    QCOMPARE(dialog.windowModality(), Qt::WindowModal);
    QCOMPARE(dialog.minimumSize(), QSize(760, 480));
    QCOMPARE(dialog.size(), QSize(900, 560));
    auto *tabs = dialog.findChild<QTabWidget *>();
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Quick guide"));
    // The number in the tab's title is the size of the whole registry: 40 fields would give
    // "Fields (40)".
    QCOMPARE(tabs->tabText(1), QStringLiteral("Fields (%1)").arg(SearchFieldRegistry::fields().size()));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Examples"));
    dialog.show();
    // The dialog must really be on screen before Escape is sent, or the final check for an
    // invisible dialog would hold without the key having done anything.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog.isVisible());
}

void TestSearchSyntaxDialog::fieldTable()
{
    SearchSyntaxDialog dialog;
    QTreeView *view = fieldsView(dialog);
    QVERIFY(view);
    // The tester checks the model's structure now and on later changes; in Fatal mode the first
    // inconsistency aborts the whole test program.
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Every listed field of groups 0 to 5 stands under its group, in the registry's order.
    const QStringList titles{"Common", "Credits", "Story", "Publication", "Reading & files", "Folders"};
    QAbstractItemModel *model = view->model();
    QCOMPARE(model->rowCount(), titles.size());
    // Counts the fields over all groups. With an empty registry and an empty model every
    // comparison below would hold, and only the final check on this number would fail.
    int shown = 0;
    for (int group = 0; group < titles.size(); ++group) {
        const QModelIndex title = model->index(group, 0);
        QCOMPARE(title.data().toString(), titles[group]);
        QVERIFY(title.data(Qt::FontRole).value<QFont>().bold());
        // One string per field, its four texts joined with "|". A field whose group is outside 0
        // to 5 never gets in here, so the comparison fails if the model lists it under one of the
        // six titles.
        QStringList expected;
        for (const SearchField &field : SearchFieldRegistry::fields()) {
            if (field.group == group)
                expected << field.key + QLatin1Char('|') + field.description + QLatin1Char('|') + field.typeLabel
                                + QLatin1Char('|') + field.example;
        }
        QStringList actual;
        for (int row = 0; row < model->rowCount(title); ++row) {
            QStringList cells;
            for (int column = 0; column < 4; ++column) {
                const QModelIndex cell = model->index(row, column, title);
                QCOMPARE(cell.data(Qt::ToolTipRole), cell.data());
                QVERIFY(!(cell.flags() & Qt::ItemIsEditable));
                cells << cell.data().toString();
            }
            actual << cells.join(QLatin1Char('|'));
        }
        QCOMPARE(actual, expected);
        QVERIFY(view->isExpanded(title));
        shown += actual.size();
    }
    QVERIFY(shown > 0);
}

void TestSearchSyntaxDialog::fieldFilter_data()
{
    QTest::addColumn<QString>("filter");
    // A field matches when any of its four columns holds the text, in any case.
    QTest::addRow("key") << QStringLiteral("rating");
    QTest::addRow("upper case") << QStringLiteral("RATING");
    // This text is also part of the title "Folders", so the row covers a group that matches by its
    // own title as well as fields that match.
    QTest::addRow("description word") << QStringLiteral("folder");
    // When no text holds the filter, the expected list is empty and the view must not keep any
    // bare group titles.
    QTest::addRow("nothing") << QStringLiteral("zzqqxx");
}

void TestSearchSyntaxDialog::fieldFilter()
{
    QFETCH(QString, filter);
    SearchSyntaxDialog dialog;
    QTreeView *view = fieldsView(dialog);
    auto *edit = dialog.findChild<QLineEdit *>();
    QVERIFY(view && edit);
    QCOMPARE(edit->placeholderText(), QStringLiteral("Find a field\u2026"));
    // Taken before the filter is set, to compare with the rows after it is cleared.
    const QStringList all = visibleRows(view);

    edit->setText(filter);
    // Expected: the groups holding a field any of whose texts contains the filter.
    const QStringList titles{"Common", "Credits", "Story", "Publication", "Reading & files", "Folders"};
    QStringList expected;
    for (int group = 0; group < titles.size(); ++group) {
        QStringList matches;
        for (const SearchField &field : SearchFieldRegistry::fields()) {
            if (field.group != group)
                continue;
            const QStringList texts{field.key, field.description, field.typeLabel, field.example};
            if (std::any_of(texts.begin(), texts.end(),
                            [&](const QString &text) { return text.contains(filter, Qt::CaseInsensitive); }))
                matches << QStringLiteral("  ") + field.key;
        }
        // Both branches add the same rows; what the title decides is whether a group without
        // matching fields is kept. For "folder", the title "Folders" is expected even if none of
        // its fields matched.
        if (titles[group].contains(filter, Qt::CaseInsensitive)) {
            // A group whose own title matches keeps its row; its fields show only where they match.
            expected << titles[group] << matches;
        } else if (!matches.isEmpty()) {
            expected << titles[group] << matches;
        }
    }
    QCOMPARE(visibleRows(view), expected);

    // Clearing must bring back the expansion as well as the rows, since visibleRows() leaves out
    // the children of a collapsed group.
    edit->clear();
    QCOMPARE(visibleRows(view), all);
}

void TestSearchSyntaxDialog::exampleMenu()
{
    SearchSyntaxDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *tabs = dialog.findChild<QTabWidget *>();
    // The examples are on the third tab. Their page has to be the current one of a shown dialog so
    // that the tree is laid out and the row positions used for the right-click are real.
    tabs->setCurrentIndex(2);
    auto *tree = dialog.findChild<QTreeWidget *>();
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Common filters"));
    QCOMPARE(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("series:\"Starfall Chronicles\""));

    // A known text makes an untouched clipboard distinguishable from a copied query.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // A category row has no query: no menu, the clipboard stays.
    QVERIFY(!copyFromMenu(tree, tree->topLevelItem(2)));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

    QTreeWidgetItem *example = tree->topLevelItem(2)->child(1);
    QVERIFY(copyFromMenu(tree, example));
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("(publisher:ExamplePress OR publisher:StoryHouse) read:false"));
}

// The dialog is made of widgets, so a full QApplication is needed. The class is declared in this
// source file, which is why its moc output is included after it.
QTEST_MAIN(TestSearchSyntaxDialog)
#include "tst_searchsyntaxdialog.moc"
