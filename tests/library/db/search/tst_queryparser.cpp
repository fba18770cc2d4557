/*
 * Checks the search-text parser from outside, by the tree it returns or the message it throws.
 * Accepted texts are turned into a short string by describe and compared with the expected one;
 * refused texts go through errorOf, which gives back the message. The table tests use a new parser
 * for each text, and the last test feeds one parser several texts to show that a refusal leaves
 * nothing behind.
 */
#include "search/queryparser.h"

#include <QtTest>

#include <stdexcept>

namespace {

// A compact picture of a tree: or(..), and(..), not(..); a term is {field op value}, with "|"
// standing for the empty operator of free text.
QByteArray describe(const QueryNode &node)
{
    // A term keeps its field and its value in the type of its two children, not in nodes of their
    // own kind. For batman the children are "all" and "batman" and the operator is empty, which
    // prints as {all|batman}.
    if (node.type == "expression") {
        const QByteArray op = node.op.isEmpty() ? QByteArray("|") : node.op;
        return "{" + node.children.at(0).type + op + node.children.at(1).type + "}";
    }
    // Every other node prints its type and its children in order, so grouping shows as nesting:
    // not(not({all|a})) has two levels above the term.
    QByteArray text = node.type + "(";
    for (size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0)
            text += ",";
        text += describe(node.children[i]);
    }
    return text + ")";
}

// An empty result means the text was accepted. Only invalid_argument counts as a refusal; another
// exception passes through and fails the test.
QString errorOf(const QString &text)
{
    try {
        QueryParser().parse(text);
    } catch (const std::invalid_argument &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Builds the very long inputs of the nesting tests. A count of zero gives an empty text.
QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

class tst_QueryParser : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: the one ending in _data fills a table, and its partner then
    // runs once for each row. Rename them together.
    void grammar_data();
    void grammar();
    void syntaxErrors_data();
    void syntaxErrors();
    void nestingLimit_data();
    void nestingLimit();
    void parserIsReusable();
};

void tst_QueryParser::grammar_data()
{
    // QFETCH looks columns up by name and type, so these must match the fetches in grammar().
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("tree");

    QTest::addRow("free word") << "batman" << QByteArray("{all|batman}");
    QTest::addRow("field term") << "title:Moonbound" << QByteArray("{title:Moonbound}");
    QTest::addRow("field name lower-cased") << "Title:Moonbound" << QByteArray("{title:Moonbound}");
    QTest::addRow("value keeps its case") << "TITLE:MoonBound" << QByteArray("{title:MoonBound}");
    QTest::addRow("quoted value") << "series:\"Starfall Chronicles\"" << QByteArray("{series:Starfall Chronicles}");
    QTest::addRow("quoted free text") << "\"Starfall Chronicles\"" << QByteArray("{all|Starfall Chronicles}");
    QTest::addRow("blanks around") << " \t batman \r\n" << QByteArray("{all|batman}");

    // Two words side by side are joined by an unwritten "and", which binds like a written one: a
    // and b are joined first, and the result is one side of the "or".
    QTest::addRow("implicit and binds tighter than or") << "a b or c" << QByteArray("or(and({all|a},{all|b}),{all|c})");
    QTest::addRow("or then implicit and") << "a or b c" << QByteArray("or({all|a},and({all|b},{all|c}))");
    // Chains lean to the right, so every further word lies one level deeper. That is why long flat
    // chains also meet the nesting limit below.
    QTest::addRow("and groups to the right") << "a and b and c" << QByteArray("and({all|a},and({all|b},{all|c}))");
    QTest::addRow("or groups to the right") << "a or b or c" << QByteArray("or({all|a},or({all|b},{all|c}))");
    QTest::addRow("implicit and before group") << "a (b or c)" << QByteArray("and({all|a},or({all|b},{all|c}))");
    QTest::addRow("implicit and, no blank") << "a(b)" << QByteArray("and({all|a},{all|b})");
    QTest::addRow("group first") << "(a or b) c" << QByteArray("and(or({all|a},{all|b}),{all|c})");
    QTest::addRow("nested groups") << "((a))" << QByteArray("{all|a}");
    QTest::addRow("double not") << "not not a" << QByteArray("not(not({all|a}))");
    QTest::addRow("not after a term") << "a not b" << QByteArray("and({all|a},not({all|b}))");
    QTest::addRow("not of a group") << "not (a or b)" << QByteArray("not(or({all|a},{all|b}))");
    QTest::addRow("keywords in any case") << "A OR b AND NoT c" << QByteArray("or({all|A},and({all|b},not({all|c})))");
    // Quotes do not turn a keyword into text: between two terms, "or" in quotes still acts as the
    // operator.
    QTest::addRow("quoted or is the keyword") << "a \"or\" b" << QByteArray("or({all|a},{all|b})");
    QTest::addRow("quoted and is the keyword") << "a \"AND\" b" << QByteArray("and({all|a},{all|b})");
    // Where a term is expected, "or" and "and" are ordinary words. The word "not" is different:
    // alone it is an error, as the syntax error rows show.
    QTest::addRow("lone or is text") << "or" << QByteArray("{all|or}");
    QTest::addRow("leading and is text") << "and x" << QByteArray("and({all|and},{all|x})");
    // A quote that is never closed is dropped together with everything after it. In the next row
    // the "or c" therefore vanishes and only a remains.
    QTest::addRow("unclosed quote dropped") << "a\"b" << QByteArray("{all|a}");
    QTest::addRow("unclosed quote drops the rest") << "a \"b or c" << QByteArray("{all|a}");
    // Closed quotes with nothing between them still make a term, one with an empty value, unlike
    // an empty search, which is refused.
    QTest::addRow("empty quotes") << "\"\"" << QByteArray("{all|}");

    QTest::addRow("numeric, no blanks") << "number>=10" << QByteArray("{number>=10}");
    QTest::addRow("numeric, blanks") << "number >= 10" << QByteArray("{number>=10}");
    QTest::addRow("numeric, quoted value") << "number>= \"10\"" << QByteArray("{number>=10}");
    QTest::addRow("less") << "rating<4" << QByteArray("{rating<4}");
    QTest::addRow("less or equal") << "rating<=4" << QByteArray("{rating<=4}");
    QTest::addRow("greater") << "rating>4" << QByteArray("{rating>4}");
    QTest::addRow("equal sign") << "title=x" << QByteArray("{title=x}");
    QTest::addRow("exact equality") << "title==x" << QByteArray("{title==x}");
    QTest::addRow("value with sql characters") << "title:x';--" << QByteArray("{title:x';--}");
    QTest::addRow("terms and keywords mixed")
        << "title:moon rating>=4 or not read:true"
        << QByteArray("or(and({title:moon},{rating>=4}),not({read:true}))");

    // Only ASCII letters fold; other bytes of a name stay as typed.
    QTest::addRow("non-ascii field name") << "TÍTULO:x" << QByteArray("{t\xc3\x8dtulo:x}");
    // The literal is split before "code" because a hex escape takes in every hex digit that
    // follows, and c is one. Joined, it would be read as \xafc, which does not fit in a char.
    QTest::addRow("non-ascii word") << "Ünïcode" << QByteArray("{all|\xc3\x9cn\xc3\xaf" "code}");
}

void tst_QueryParser::grammar()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, tree);
    QCOMPARE(describe(QueryParser().parse(text)), tree);
}

void tst_QueryParser::syntaxErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // The tests compare whole messages, so these strings must match the parser's wording character
    // for character.
    const QString extra = "Extra characters at end of search";
    const QString paren = "missing )'";
    const QString primary = "Invalid syntax. Expected a lookup name or a word";
    const QString operand = "missing right operand";

    // In this group a complete search has been read and something is left over, such as the second
    // colon of title:x:y.
    QTest::addRow("stray close") << "a)" << extra;
    QTest::addRow("second operator") << "title:x:y" << extra;
    QTest::addRow("operator after quoted term") << "\"a\":b" << extra;
    QTest::addRow("operator after group") << "(a)=b" << extra;
    QTest::addRow("unclosed group") << "(a" << paren;
    QTest::addRow("unclosed nested group") << "((a) b" << paren;
    // From here on a term is needed but the text has none, at the start, after a keyword or inside
    // a group.
    QTest::addRow("empty") << "" << primary;
    QTest::addRow("blank") << "  \t\n" << primary;
    QTest::addRow("ends in and") << "a and" << primary;
    QTest::addRow("ends in or") << "a or" << primary;
    QTest::addRow("ends in not") << "a not" << primary;
    QTest::addRow("lone not") << "not" << primary;
    QTest::addRow("leading operator") << ":x" << primary;
    QTest::addRow("leading comparison") << ">=4" << primary;
    QTest::addRow("lone close") << ")" << primary;
    QTest::addRow("empty group") << "()" << primary;
    // The unclosed quote takes the rest of the text with it, leaving the same as an empty search.
    QTest::addRow("unclosed quote only") << "\"abc" << primary;
    // Here a field and an operator were read but no word follows. In the last row the value is
    // lost with its unclosed quote.
    QTest::addRow("field without value") << "title:" << operand;
    QTest::addRow("group as value") << "title:(x)" << operand;
    QTest::addRow("operator as value") << "rating>=<4" << operand;
    QTest::addRow("field before unclosed quote") << "title:\"x" << operand;
}

void tst_QueryParser::syntaxErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // If the parser accepts the text, errorOf gives an empty string and the comparison fails, so
    // acceptance cannot pass unnoticed.
    QCOMPARE(errorOf(text), message);
}

void tst_QueryParser::nestingLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    // Most rows follow the parser's own constant, but nestingLimit() looks for "100" in the
    // message and parserIsReusable() uses 100 groups, so changing the limit means changing those
    // too.
    const int limit = QueryParser::maxNestingDepth;
    QTest::addRow("groups at the limit") << repeated("(", limit) + "a" + repeated(")", limit) << true;
    QTest::addRow("groups past the limit") << repeated("(", limit + 1) + "a" + repeated(")", limit + 1) << false;
    QTest::addRow("10000 groups") << repeated("(", 10000) + "a" + repeated(")", 10000) << false;
    // The depth error must come before the missing parenthesis is noticed, since the test accepts
    // no other message for a refused row.
    QTest::addRow("10000 unclosed groups") << repeated("(", 10000) << false;
    QTest::addRow("nots at the limit") << repeated("not ", limit) + "a" << true;
    QTest::addRow("10000 nots") << repeated("not ", 10000) + "a" << false;
    // One word more than the limit, because n words make n - 1 nested "and" nodes: 101 words give
    // 100 levels.
    QTest::addRow("chain at the limit") << repeated("a ", limit + 1) << true;
    QTest::addRow("10000 implicit ands") << repeated("a ", 10000) << false;
    QTest::addRow("10000 ors") << "a" + repeated(" or a", 10000) << false;
    // Each round opens a "not", a group and an "and", so the three kinds of nesting are mixed in
    // one text.
    QTest::addRow("10000 mixed levels") << repeated("not (a and ", 10000) << false;
}

void tst_QueryParser::nestingLimit()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);

    const QString error = errorOf(text);
    // A refusal must name both the reason and the limit; a syntax error of another kind fails the
    // row.
    if (accepted)
        QVERIFY2(error.isEmpty(), qPrintable(error));
    else
        QVERIFY2(error.contains("nested too deeply") && error.contains("100"), qPrintable(error));
}

void tst_QueryParser::parserIsReusable()
{
    // A refused search must not leave the nesting count behind for the next one.
    QueryParser parser;
    // 500 open groups are refused partway down, when many levels have been entered and none
    // closed.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, parser.parse(repeated("(", 500)));
    // Exactly 100 groups is the most that is allowed, so even one level left over from the refused
    // text would make this fail.
    QCOMPARE(describe(parser.parse(repeated("(", 100) + "a" + repeated(")", 100))), QByteArray("{all|a}"));
    QCOMPARE(describe(parser.parse(QString("a b"))), QByteArray("and({all|a},{all|b})"));
}

// Runs the tests with a core application and needs no display. The moc file included below has to
// come after the class, because Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(tst_QueryParser)
#include "tst_queryparser.moc"
