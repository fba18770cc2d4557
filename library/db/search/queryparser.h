#ifndef QUERYPARSER_H
#define QUERYPARSER_H

#include <QByteArray>
#include <QString>

#include <vector>

class QSqlQuery;

// Kinds of token the search lexer produces; the numbers are stable.
enum class QueryTokenType : int {
    End = 0,
    Parenthesis = 1,
    Word = 2,
    QuotedText = 3,
    Equal = 4,        // ":" or "="
    ExactEqual = 5,   // "=="
    Less = 6,
    Greater = 7,
    LessOrEqual = 8,
    GreaterOrEqual = 9,
};

struct QueryToken {
    QueryTokenType type = QueryTokenType::End;
    QByteArray text;    // as typed; quoted text keeps both quotes
};

// One node of a parsed search. "or"/"and" have two children, "not" one, "expression" two leaves
// (the field name, then the value); a leaf carries its text in `type`. Nodes are values: the tree
// owns its children and goes away with its root.
struct QueryNode {
    QByteArray type;
    std::vector<QueryNode> children;
    QByteArray op;    // comparison operator of an "expression" as typed; empty for free text

    // Appends this tree's SQL condition to `sql`; every "expression" takes the next
    // ":bindPosition<N>" number after `lastPosition`. Returns the last number used.
    // `withOwnFunctions`: the connection has SearchFunctions installed, and free text is matched
    // with one call instead of one LIKE per column (the same rows).
    int buildSqlString(QString &sql, int lastPosition = 0, bool withOwnFunctions = false) const;
    // Binds the values of the same tree in the same order as `buildSqlString` numbered them.
    // Throws std::invalid_argument for a value that must be a number and is not, and
    // std::out_of_range for a number beyond 32 bits.
    int bindValues(QSqlQuery &query, int lastPosition = 0) const;
    // False when an "expression" names a field that is neither a search field nor a column of
    // the comic information table; such a search matches nothing.
    bool usesKnownFields() const;
};

// Turns a search text into a query tree. Syntax errors throw std::invalid_argument carrying the
// message shown to the user. One parser object serves one search at a time.
class QueryParser
{
public:
    // Parentheses, "not"s and chained terms nest the tree (and the parser's recursion) one level
    // each; deeper searches are refused instead of exhausting the stack.
    static constexpr int maxNestingDepth = 100;

    QueryNode parse(const QString &text);
    QueryNode parseUtf8(const QByteArray &utf8Text);

private:
    QueryNode parseOr();
    QueryNode parseAnd();
    QueryNode parseNot();
    QueryNode parsePrimary();
    QueryNode parseTerm();
    QueryNode parseFreeText();

    QueryToken nextToken();
    QueryToken singleCharToken(QueryTokenType type);
    QueryToken wordToken();
    void advance();
    QByteArray tokenText(bool advanceAfter = false);
    QByteArray lowerTokenText() const;
    bool isOperator() const;
    bool isWordOrQuoted() const;

    class DepthGuard;

    QByteArray m_input;
    qsizetype m_position = 0;
    QueryToken m_current;
    int m_depth = 0;
};

#endif
