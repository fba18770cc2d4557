#include "responseparser.h"

#include "qslog.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariantMap>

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

    m_error = false;
    if (answer.contains(QStringLiteral("number_of_total_results")))
        m_numResults = answer.value(QStringLiteral("number_of_total_results")).toInt();
    else
        QLOG_DEBUG() << "Comic Vine answer without number_of_total_results";

    const int limit = answer.value(QStringLiteral("limit")).toInt();
    const int offset = answer.value(QStringLiteral("offset")).toInt();
    const int total = answer.value(QStringLiteral("number_of_total_results")).toInt();
    if (limit < 1) {
        m_currentPage = 1;
        m_totalPages = 1;
    } else {
        m_totalPages = total / limit + (total % limit > 0 ? 1 : 0);
        m_currentPage = offset / limit + 1;
    }
}
