#include "responseparser.h"

#include "qslog.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace {

// A count member as the service sends it: missing or not a number reads as 0 (as before);
// a number that is negative, fractional beyond a whole or past the largest int is refused.
bool countMember(const QVariantMap &answer, const QString &name, qint64 *value)
{
    *value = 0;
    const QVariant member = answer.value(name);
    if (!member.isValid() || member.isNull())
        return true;
    bool isNumber = false;
    const double number = member.toDouble(&isNumber);
    if (!isNumber)
        return true;
    if (!std::isfinite(number) || number < 0 || number > double(std::numeric_limits<int>::max()))
        return false;
    *value = qint64(number);
    return true;
}

} // namespace

ResponseParser::ResponseParser(QObject *parent)
    : QObject(parent)
{
}

void ResponseParser::loadJSONResponse(const QString &response)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.toUtf8(), &parseError);
    const QVariantMap answer = document.toVariant().toMap();
    m_errorText = QStringLiteral("None");

    if (parseError.error != QJsonParseError::NoError) {
        m_errorText = QStringLiteral("Json syntax error");
        m_error = true;
        return;
    }

    // Rate limits, bad keys and unknown objects come with codes other than 1 (and "OK" is then
    // missing from "error"), so they must not read as an answer with nothing in it.
    if (!answer.contains(QStringLiteral("status_code")) || answer.value(QStringLiteral("status_code")).toInt() != 1) {
        m_error = true;
        const QVariant error = answer.value(QStringLiteral("error"));
        m_errorText = answer.contains(QStringLiteral("error")) && !error.isNull() ? error.toString()
                                                                                   : QStringLiteral("Unknown error");
        if (m_errorText.isEmpty())
            m_errorText = QStringLiteral("Unknown error");
        return;
    }

    // Counts are whole numbers from 0 to the largest int; pages are worked out in 64 bits, and
    // an answer whose page would not fit is refused rather than wrapped round.
    qint64 limit = 0;
    qint64 offset = 0;
    qint64 total = 0;
    if (!countMember(answer, QStringLiteral("limit"), &limit) || !countMember(answer, QStringLiteral("offset"), &offset)
        || !countMember(answer, QStringLiteral("number_of_total_results"), &total)) {
        m_error = true;
        m_errorText = outOfRangeText();
        return;
    }
    qint64 currentPage = 1;
    qint64 pageCount = 1;
    if (limit >= 1) {
        pageCount = total / limit + (total % limit > 0 ? 1 : 0);
        currentPage = offset / limit + 1;
    }
    if (currentPage > std::numeric_limits<int>::max()) {
        m_error = true;
        m_errorText = outOfRangeText();
        return;
    }

    m_error = false;
    if (answer.contains(QStringLiteral("number_of_total_results")))
        m_numResults = int(total);
    else
        QLOG_DEBUG() << "Comic Vine answer without number_of_total_results";
    m_currentPage = int(currentPage);
    m_totalPages = int(pageCount);
}

QString ResponseParser::outOfRangeText()
{
    return QStringLiteral("Page numbers out of range");
}
