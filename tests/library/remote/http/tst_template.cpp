/*
 * Runs small template sources through the engine and checks two things: the text that comes out
 * and the number each call returns. The table-driven test encodes a series of calls as strings, so
 * one row can mix loops, conditions and variables. Their order counts, since a loop gives the
 * markers of each row new names and later steps address those names. Two further tests cover a
 * list filled row by row and blocks that lack their end marker.
 */
#include "template.h"

#include <QTest>

using quentra::Template;

class tst_Template : public QObject
{
    Q_OBJECT

private slots:
    void render_data();
    void render();
    void loopRowsThenVariables();
    void unclosedBlockEnds();
};

// Each step is "kind:name=value": var, cond (value 1 or 0), loop (a count).
void tst_Template::render_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("page");
    // One expected return value per step, in step order; a list of another length fails the
    // comparison.
    QTest::addColumn<QList<int>>("changes");

    QTest::addRow("variable everywhere") << "{a}-{a}" << QStringList { "var:a=x" } << "x-x" << QList<int> { 2 };
    // The value brings the marker back into the text, and the count of 1 shows that inserted text
    // is not searched again.
    QTest::addRow("value holding its marker is not replaced again")
            << "<{a}>" << QStringList { "var:a={a}" } << "<{a}>" << QList<int> { 1 };
    QTest::addRow("missing variable") << "text" << QStringList { "var:a=x" } << "text" << QList<int> { 0 };
    QTest::addRow("if false keeps else") << "{if saved}A{else saved}B{end saved}" << QStringList { "cond:saved=0" }
                                         << "B" << QList<int> { 1 };
    QTest::addRow("if true keeps first") << "{if saved}A{else saved}B{end saved}" << QStringList { "cond:saved=1" }
                                         << "A" << QList<int> { 1 };
    QTest::addRow("ifnot true renders nothing") << "{ifnot error}X{end error}" << QStringList { "cond:error=1" } << ""
                                                << QList<int> { 1 };
    QTest::addRow("ifnot false keeps") << "[{ifnot error}X{end error}]" << QStringList { "cond:error=0" } << "[X]"
                                       << QList<int> { 1 };
    QTest::addRow("if and ifnot of one name") << "{if a}1{end a}{ifnot a}2{end a}" << QStringList { "cond:a=1" } << "1"
                                              << QList<int> { 2 };
    // With a=0 the first block, which has no else of its own, leaves nothing and the second leaves
    // 3. Taking the first else found for the first block would swallow the text between them.
    QTest::addRow("else after end belongs to a later block")
            << "{if a}1{end a}{if a}2{else a}3{end a}" << QStringList { "cond:a=0" } << "3" << QList<int> { 2 };
    // The outer condition keeps the inner block whole, so the second step still finds it and picks
    // its else part.
    QTest::addRow("nested block of another name")
            << "{if a}<{if b}B{else b}b{end b}>{end a}" << QStringList { "cond:a=1", "cond:b=0" } << "<b>"
            << QList<int> { 1, 1 };
    QTest::addRow("names are case-sensitive") << "{if A}x{end A}" << QStringList { "cond:a=1" } << "{if A}x{end A}"
                                              << QList<int> { 0 };
    // The result counts replaced blocks, not rows: two rows come from one block, hence 1. The else
    // part goes because there are rows.
    QTest::addRow("loop twice") << "{loop Row}[{Row.n}]{else Row}none{end Row}" << QStringList { "loop:Row=2" }
                                << "[{Row0.n}][{Row1.n}]" << QList<int> { 1 };
    QTest::addRow("loop none") << "{loop Row}[{Row.n}]{else Row}none{end Row}" << QStringList { "loop:Row=0" }
                               << "none" << QList<int> { 1 };
    QTest::addRow("loop negative without else") << "<{loop Row}x{end Row}>" << QStringList { "loop:Row=-1" } << "<>"
                                                << QList<int> { 1 };
    // The loop must run first: only then do L0.on and L1.on exist, and each row can take its own
    // branch, y and then n.
    QTest::addRow("loop renames inner markers")
            << "{loop L}{if L.on}y{else L.on}n{end L.on}{end L}" << QStringList { "loop:L=2", "cond:L0.on=1", "cond:L1.on=0" }
            << "yn" << QList<int> { 1, 1, 1 };
}

void tst_Template::render()
{
    QFETCH(QString, source);
    QFETCH(QStringList, steps);
    QFETCH(QString, page);
    QFETCH(QList<int>, changes);

    Template t(source, "test");
    t.enableWarnings(true);
    QList<int> got;
    for (const QString &step : steps) {
        // The split is at the first colon and the first equals sign only, so a value may hold
        // either. "cond:L0.on=1" gives cond, L0.on and 1.
        const QString kind = step.section(':', 0, 0);
        const QString rest = step.section(':', 1);
        const QString name = rest.section('=', 0, 0);
        const QString value = rest.section('=', 1);
        if (kind == "var")
            got << t.setVariable(name, value);
        else if (kind == "cond")
            got << t.setCondition(name, value == "1");
        else
            got << t.loop(name, value.toInt());
    }
    QCOMPARE(t.text(), page);
    QCOMPARE(got, changes);
}

void tst_Template::loopRowsThenVariables()
{
    Template t("<ul>{loop Library}<li>{Library.Name}</li>{end Library}</ul>", "list");
    QCOMPARE(t.loop("Library", 2), 1);
    QCOMPARE(t.setVariable("Library0.Name", "Comics"), 1);
    QCOMPARE(t.setVariable("Library1.Name", "Manga"), 1);
    QCOMPARE(t.text(), QStringLiteral("<ul><li>Comics</li><li>Manga</li></ul>"));
}

void tst_Template::unclosedBlockEnds()
{
    Template cond("{if a}never closed", "broken");
    // A block without its end is not counted as changed, and the call must return rather than
    // search on for the missing marker.
    QCOMPARE(cond.setCondition("a", true), 0);
    Template loop("{loop r}never closed", "broken");
    QCOMPARE(loop.loop("r", 3), 0);
    QVERIFY(loop.text().contains("never closed"));
}

QTEST_GUILESS_MAIN(tst_Template)
#include "tst_template.moc"
