#include "queryparser.h"
#include "searchfieldregistry.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

QString placeholder(int position)
{
    return QStringLiteral(":bindPosition") + QString::number(position);
}

bool isEquality(const QByteArray &op)
{
    return op.isEmpty() || op == ":" || op == "=";
}

// The standard decimal conversion: leading blanks, an optional sign and digits; the rest ignored.
int toInt(const QByteArray &value)
{
    return std::stoi(std::string(value.constData(), size_t(value.size())));
}

// Where a field is bound and what SQL names it; the names come only from our own tables.
struct ResolvedField {
    SearchFieldType type = SearchFieldType::Unlisted;
    QString name;    // empty: neither a search field nor a comic information column
};

ResolvedField resolve(const QByteArray &field)
{
    ResolvedField resolved;
    resolved.type = searchFieldType(field);
    if (resolved.type == SearchFieldType::Unlisted)
        resolved.name = comicInfoColumnName(field);
    else
        resolved.name = canonicalSearchFieldName(field);
    return resolved;
}

// LIKE already ignores the case of ASCII letters, and only of those, exactly as comparing both
// sides in upper case would; without the upper-casing a search over every text column of a large
// library takes half the time.
QString textCondition(const QString &column, const QByteArray &op, const QString &bind)
{
    if (isEquality(op))
        return QStringLiteral("(%1 LIKE %2) ").arg(column, bind);
    if (op == "==")
        return QStringLiteral("(UPPER(%1) = UPPER(%2)) ").arg(column, bind);
    return QStringLiteral("(CAST(%1 as REAL) %2 CAST(%3 as REAL)) ").arg(column, QString::fromLatin1(op), bind);
}

QString freeTextCondition(const QString &bind, bool withOwnFunctions)
{
    if (withOwnFunctions) {
        QString sql = QStringLiteral("(zimbrel_like_any(%1").arg(bind);
        for (const QString &name : searchFieldNamesByType().value(SearchFieldType::Text))
            sql += QStringLiteral(", ci.") + name;
        sql += QStringLiteral(", c.filename, f.name)) ");
        return sql;
    }
    QString sql = QStringLiteral("(");
    for (const QString &name : searchFieldNamesByType().value(SearchFieldType::Text))
        sql += QStringLiteral("ci.%1 LIKE %2 OR ").arg(name, bind);
    sql += QStringLiteral("c.filename LIKE %1 OR ").arg(bind);
    sql += QStringLiteral("f.name LIKE %1) ").arg(bind);
    return sql;
}

QVariant typeValue(const QByteArray &value)
{
    const QByteArray lower = value.toLower();
    if (lower == "comic")
        return 0;
    if (lower == "manga")
        return 1;
    if (lower == "westernmanga")
        return 2;
    if (lower == "webcomic" || lower == "web")
        return 3;
    if (lower == "4koma" || lower == "yonkoma")
        return 4;
    // No reading type has this number, so the term matches nothing (and its negation everything).
    return -1;
}

QVariant booleanValue(const QByteArray &value)
{
    const QByteArray lower = value.toLower();
    if (lower == "true")
        return 1;
    if (lower == "false")
        return 0;
    return toInt(value);
}

QVariant textValue(const QByteArray &value, const QByteArray &op)
{
    const QString text = QString::fromUtf8(value);
    if (isEquality(op))
        return QString(QStringLiteral("%%") + text + QStringLiteral("%%"));
    return text;
}

} // namespace

namespace {

bool isChain(const QueryNode &node)
{
    return (node.type == "or" || node.type == "and") && node.children.size() == 2;
}

bool isNot(const QueryNode &node)
{
    return node.type == "not" && node.children.size() == 1;
}

// The operands of a run of one operator, in tree order: (a and (b and c)) gives a, b, c.
void collectOperands(const QueryNode &node, const QByteArray &op, std::vector<const QueryNode *> &operands)
{
    if (isChain(node) && node.type == op) {
        collectOperands(node.children[0], op, operands);
        collectOperands(node.children[1], op, operands);
    } else {
        operands.push_back(&node);
    }
}

// Below an even run of "not"s the node means its operand: the negation treats unknown as false,
// so not(not(x)) selects exactly the rows x selects.
const QueryNode &skipNots(const QueryNode &node, bool &negated)
{
    const QueryNode *current = &node;
    negated = false;
    while (isNot(*current)) {
        negated = !negated;
        current = &current->children[0];
    }
    return *current;
}

int expressionCount(const QueryNode &node)
{
    if (node.type == "expression")
        return 1;
    int count = 0;
    for (const QueryNode &child : node.children)
        count += expressionCount(child);
    return count;
}

// Parenthesis levels the condition of `node` opens.
int sqlDepth(const QueryNode &node)
{
    bool negated = false;
    const QueryNode &inner = skipNots(node, negated);
    int depth = 1;
    if (isChain(inner)) {
        std::vector<const QueryNode *> operands;
        collectOperands(inner, inner.type, operands);
        int deepest = 0;
        for (const QueryNode *operand : operands)
            deepest = std::max(deepest, sqlDepth(*operand));
        depth = deepest + 1;
    }
    return depth + (negated ? 1 : 0);
}

} // namespace

// The condition is written flatter than the tree: a run of one operator becomes one parenthesised
// list, double negations vanish, and the most deeply nested operand comes first. SQLite's parser
// has a small fixed stack, and a deep operand written after an operator costs it several entries
// per level, while one written first costs one. Operand order does not change the result, and
// placeholders keep the tree-order numbers that bindValues() uses.
int QueryNode::buildSqlString(QString &sql, int lastPosition, bool withOwnFunctions) const
{
    bool negated = false;
    const QueryNode &inner = skipNots(*this, negated);
    if (&inner != this) {
        if (!negated)
            return inner.buildSqlString(sql, lastPosition, withOwnFunctions);
        sql += QStringLiteral("(");
        lastPosition = inner.buildSqlString(sql, lastPosition, withOwnFunctions);
        // Unknown (a blank column) counts as false, so "not" selects those rows.
        sql += QStringLiteral(" IS NOT TRUE)");
        return lastPosition;
    }

    if (isChain(*this)) {
        std::vector<const QueryNode *> operands;
        collectOperands(*this, type, operands);
        std::vector<int> firstPosition;
        int position = lastPosition;
        for (const QueryNode *operand : operands) {
            firstPosition.push_back(position);
            position += expressionCount(*operand);
        }
        std::vector<size_t> order(operands.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return sqlDepth(*operands[a]) > sqlDepth(*operands[b]);
        });
        sql += QStringLiteral("(");
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0)
                sql += QStringLiteral(" ") + QString::fromLatin1(type) + QStringLiteral(" ");
            operands[order[i]]->buildSqlString(sql, firstPosition[order[i]], withOwnFunctions);
        }
        sql += QStringLiteral(")");
        return position;
    }
    if (type != "expression" || children.size() != 2)
        return lastPosition;

    const int position = lastPosition + 1;
    const QString bind = placeholder(position);
    const QByteArray &field = children[0].type;

    if (field.toLower() == "all") {
        sql += freeTextCondition(bind, withOwnFunctions);
        return position;
    }

    const ResolvedField resolved = resolve(field);
    const QString comparison = isEquality(op) || op == "==" ? QStringLiteral("=") : QString::fromLatin1(op);
    switch (resolved.type) {
    case SearchFieldType::Integer:
    case SearchFieldType::ComicDate:
        sql += QStringLiteral("ci.%1 %2 %3 ").arg(resolved.name, comparison, bind);
        break;
    case SearchFieldType::FolderDate:
        sql += QStringLiteral("f.%1 %2 %3 ").arg(resolved.name, comparison, bind);
        break;
    case SearchFieldType::Boolean:
    case SearchFieldType::ComicType:
        sql += QStringLiteral("ci.%1 = %2 ").arg(resolved.name, bind);
        break;
    case SearchFieldType::FileName:
        sql += QStringLiteral("(c.%1 LIKE %2) ").arg(resolved.name, bind);
        break;
    case SearchFieldType::FolderName:
        sql += QStringLiteral("(f.name LIKE %1) ").arg(bind);
        break;
    case SearchFieldType::FolderBoolean:
        sql += QStringLiteral("f.%1 = %2 ").arg(resolved.name, bind);
        break;
    case SearchFieldType::FolderType:
        sql += QStringLiteral("f.type = %1 ").arg(bind);
        break;
    case SearchFieldType::Text:
        sql += textCondition(QStringLiteral("ci.") + resolved.name, op, bind);
        break;
    case SearchFieldType::Unlisted:
        if (resolved.name.isEmpty())
            sql += QStringLiteral("NULL ");    // the query functions run no statement for it
        else
            sql += textCondition(QStringLiteral("ci.") + resolved.name, op, bind);
        break;
    }
    return position;
}

int QueryNode::bindValues(QSqlQuery &query, int lastPosition) const
{
    if ((type == "or" || type == "and") && children.size() == 2) {
        lastPosition = children[0].bindValues(query, lastPosition);
        return children[1].bindValues(query, lastPosition);
    }
    if (type == "not" && children.size() == 1)
        return children[0].bindValues(query, lastPosition);
    if (type != "expression" || children.size() != 2)
        return lastPosition;

    const int position = lastPosition + 1;
    const QString bind = placeholder(position);
    const QByteArray &field = children[0].type;
    const QByteArray &value = children[1].type;

    if (field.toLower() == "all") {
        query.bindValue(bind, textValue(value, op));
        return position;
    }

    const ResolvedField resolved = resolve(field);
    switch (resolved.type) {
    case SearchFieldType::Integer:
        query.bindValue(bind, toInt(value));
        break;
    case SearchFieldType::Boolean:
    case SearchFieldType::FolderBoolean:
        query.bindValue(bind, booleanValue(value));
        break;
    case SearchFieldType::ComicType:
    case SearchFieldType::FolderType:
        query.bindValue(bind, typeValue(value));
        break;
    case SearchFieldType::ComicDate:
    case SearchFieldType::FolderDate: {
        const qint64 days = toInt(value);
        const qint64 limit = QDateTime::currentSecsSinceEpoch() - days * 86400;
        query.bindValue(bind, QString::number(limit));
        break;
    }
    case SearchFieldType::Unlisted:
        if (resolved.name.isEmpty())
            break;
        [[fallthrough]];
    case SearchFieldType::Text:
    case SearchFieldType::FileName:
    case SearchFieldType::FolderName:
        query.bindValue(bind, textValue(value, op));
        break;
    }
    return position;
}

bool QueryNode::usesKnownFields() const
{
    if (type == "expression") {
        if (children.size() != 2)
            return false;
        const QByteArray &field = children[0].type;
        return field.toLower() == "all" || !resolve(field).name.isEmpty();
    }
    for (const QueryNode &child : children) {
        if (!child.usesKnownFields())
            return false;
    }
    return true;
}
