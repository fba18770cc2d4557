/*
 * Turns search text into a tree of QueryNode by recursive descent over its UTF-8 bytes. Control
 * runs from parseOr through parseAnd and parseNot to parsePrimary and parseTerm, so "or" binds
 * loosest and "not" tightest: "a b or not c" becomes or(and(a, b), not(c)). These methods share
 * m_current, the one token read but not yet consumed, and advance() replaces it with the next. Bad
 * syntax and too deep nesting leave as std::invalid_argument.
 */
#include "queryparser.h"

#include <stdexcept>
#include <string>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Operator characters end a word without blanks, so "year>2000" gives three tokens. All these
// characters are ASCII, which never occurs inside a multi-byte UTF-8 character, so no character is
// cut in two.
bool endsWord(char c)
{
    return isBlank(c) || c == '"' || c == '(' || c == ')' || c == ':' || c == '<' || c == '=' || c == '>';
}

QueryNode leaf(const QByteArray &text)
{
    QueryNode node;
    node.type = text;
    return node;
}

// The order matters: QueryNode reads the field from children[0] and the value from children[1],
// and takes an empty `op` as equality.
QueryNode expression(const QByteArray &field, const QByteArray &value, const QByteArray &op)
{
    QueryNode node;
    node.type = "expression";
    node.children.push_back(leaf(field));
    node.children.push_back(leaf(value));
    node.op = op;
    return node;
}

QueryNode binary(const QByteArray &type, QueryNode left, QueryNode right)
{
    QueryNode node;
    node.type = type;
    node.children.push_back(std::move(left));
    node.children.push_back(std::move(right));
    return node;
}

} // namespace

// Counts one level of nesting for as long as it lives.
class QueryParser::DepthGuard
{
public:
    explicit DepthGuard(QueryParser &parser)
        : m_parser(parser)
    {
        // A destructor does not run for an object whose constructor threw, so the count is taken
        // back here before throwing.
        if (++m_parser.m_depth > maxNestingDepth) {
            --m_parser.m_depth;
            throw std::invalid_argument("Search is nested too deeply (more than "
                                        + std::to_string(maxNestingDepth)
                                        + " levels of parentheses, not or chained terms)");
        }
    }
    ~DepthGuard() { --m_parser.m_depth; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;

private:
    QueryParser &m_parser;
};

QueryNode QueryParser::parse(const QString &text)
{
    return parseUtf8(text.toUtf8());
}

QueryNode QueryParser::parseUtf8(const QByteArray &utf8Text)
{
    // Resetting everything lets the parser be used again, even after a search that threw. The
    // first token must be loaded before parseOr(), which expects m_current to be filled.
    m_input = utf8Text;
    m_position = 0;
    m_depth = 0;
    m_current = nextToken();

    QueryNode root = parseOr();
    // Reached with a token left over, for example the ")" of "a)" or the second ":" of "a:b:c".
    if (m_current.type != QueryTokenType::End)
        throw std::invalid_argument("Extra characters at end of search");
    return root;
}

QueryNode QueryParser::parseOr()
{
    QueryNode left = parseAnd();
    if (lowerTokenText() == "or") {
        advance();
        // The right side recurses, so each further term of a chain costs one level: "a or b or c"
        // becomes or(a, or(b, c)) and holds two guards while c is parsed.
        DepthGuard guard(*this);
        return binary("or", std::move(left), parseOr());
    }
    return left;
}

QueryNode QueryParser::parseAnd()
{
    QueryNode left = parseNot();
    const QByteArray lower = lowerTokenText();
    if (lower == "and") {
        advance();
        DepthGuard guard(*this);
        return binary("and", std::move(left), parseAnd());
    }
    // Terms side by side are joined as if "and" stood between them, and "a not b" becomes and(a,
    // not(b)). An "or" is left unconsumed for parseOr().
    const bool opensGroup = m_current.type == QueryTokenType::Parenthesis && m_current.text == "(";
    if ((isWordOrQuoted() || opensGroup) && lower != "or") {
        DepthGuard guard(*this);
        return binary("and", std::move(left), parseAnd());
    }
    return left;
}

QueryNode QueryParser::parseNot()
{
    if (lowerTokenText() == "not") {
        advance();
        DepthGuard guard(*this);
        QueryNode node;
        node.type = "not";
        // Takes just the next primary or further "not", so "not a b" means and(not(a), b).
        node.children.push_back(parseNot());
        return node;
    }
    return parsePrimary();
}

QueryNode QueryParser::parsePrimary()
{
    if (m_current.type == QueryTokenType::Parenthesis && m_current.text == "(") {
        advance();
        DepthGuard guard(*this);
        // Parentheses leave no node of their own; they only decide how the tree is grouped.
        QueryNode inner = parseOr();
        if (m_current.type != QueryTokenType::Parenthesis || m_current.text != ")")
            throw std::invalid_argument("missing )'");
        advance();
        return inner;
    }
    if (!isWordOrQuoted())
        throw std::invalid_argument("Invalid syntax. Expected a lookup name or a word");
    return parseTerm();
}

QueryNode QueryParser::parseTerm()
{
    // Quoted text is never a field name: in "\"a\":b" the colon stays behind and parseUtf8()
    // rejects it.
    if (m_current.type == QueryTokenType::QuotedText)
        return parseFreeText();

    // The word must be consumed before it is known whether it is a field or free text; the token
    // after it decides. "Year >= 2000" gives field "year", op ">=" and value "2000", the value
    // keeping its case.
    const QByteArray word = tokenText(true);
    if (isOperator()) {
        const QByteArray op = tokenText(true);
        if (!isWordOrQuoted())
            throw std::invalid_argument("missing right operand");
        const QByteArray value = tokenText(true);
        return expression(word.toLower(), value, op);
    }
    return expression("all", word, QByteArray());
}

QueryNode QueryParser::parseFreeText()
{
    return expression("all", tokenText(true), QByteArray());
}

QueryToken QueryParser::nextToken()
{
    const qsizetype size = m_input.size();
    while (m_position < size && isBlank(m_input.at(m_position)))
        ++m_position;
    if (m_position >= size)
        return {};

    const char c = m_input.at(m_position);
    switch (c) {
    case '"': {
        const qsizetype close = m_input.indexOf('"', m_position + 1);
        if (close < 0) {
            // An unclosed quotation and whatever follows it are dropped.
            m_position = size;
            return {};
        }
        // The token keeps its quotes; tokenText() and lowerTokenText() strip them.
        QueryToken token { QueryTokenType::QuotedText, m_input.mid(m_position, close - m_position + 1) };
        m_position = close + 1;
        return token;
    }
    case '(':
    case ')':
        return singleCharToken(QueryTokenType::Parenthesis);
    case ':':
        return singleCharToken(QueryTokenType::Equal);
    case '=':
        if (m_position + 1 < size && m_input.at(m_position + 1) == '=') {
            m_position += 2;
            return { QueryTokenType::ExactEqual, "==" };
        }
        return singleCharToken(QueryTokenType::Equal);
    case '<':
    case '>': {
        const bool orEqual = m_position + 1 < size && m_input.at(m_position + 1) == '=';
        if (orEqual) {
            QueryToken token { c == '<' ? QueryTokenType::LessOrEqual : QueryTokenType::GreaterOrEqual,
                               m_input.mid(m_position, 2) };
            m_position += 2;
            return token;
        }
        return singleCharToken(c == '<' ? QueryTokenType::Less : QueryTokenType::Greater);
    }
    default:
        // Blanks were skipped and every other character of endsWord() has a case above, so the
        // word has at least one byte. A character added there needs a case here, or the position
        // would stop moving.
        return wordToken();
    }
}

QueryToken QueryParser::singleCharToken(QueryTokenType type)
{
    QueryToken token { type, m_input.mid(m_position, 1) };
    ++m_position;
    return token;
}

QueryToken QueryParser::wordToken()
{
    const qsizetype start = m_position;
    const qsizetype size = m_input.size();
    while (m_position < size && !endsWord(m_input.at(m_position)))
        ++m_position;
    return { QueryTokenType::Word, m_input.mid(start, m_position - start) };
}

void QueryParser::advance()
{
    m_current = nextToken();
}

QByteArray QueryParser::tokenText(bool advanceAfter)
{
    // Copied first, because advance() overwrites m_current.
    QByteArray text = m_current.text;
    if (m_current.type == QueryTokenType::QuotedText)
        text = text.mid(1, text.size() - 2);
    if (advanceAfter)
        advance();
    return text;
}

QByteArray QueryParser::lowerTokenText() const
{
    QByteArray text = m_current.text;
    if (m_current.type == QueryTokenType::QuotedText)
        text = text.mid(1, text.size() - 2);
    return text.toLower();    // ASCII letters only
}

bool QueryParser::isOperator() const
{
    // Relies on the operator types standing together in the enum, from Equal to GreaterOrEqual.
    const int type = static_cast<int>(m_current.type);
    return type >= static_cast<int>(QueryTokenType::Equal) && type <= static_cast<int>(QueryTokenType::GreaterOrEqual);
}

bool QueryParser::isWordOrQuoted() const
{
    return m_current.type == QueryTokenType::Word || m_current.type == QueryTokenType::QuotedText;
}
