#ifndef RESPONSEPARSER_H
#define RESPONSEPARSER_H

#include <QObject>
#include <QString>

// Reads the envelope of one Comic Vine answer: whether it is an error, the total of results and
// which page of how many it is. Only status code 1 is success; anything else, a missing code
// or malformed JSON is an error. One fresh parser per answer; any thread.
class ResponseParser : public QObject
{
    Q_OBJECT
public:
    explicit ResponseParser(QObject *parent = nullptr);

    bool hasError() const { return m_error; }
    QString errorText() const { return m_errorText; }
    int resultCount() const { return m_numResults; }
    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_totalPages; }

    // The error text of an answer whose counts or page lie outside what a page number can hold.
    static QString outOfRangeText();

public slots:
    void loadJSONResponse(const QString &response);

private:
    bool m_error = false;
    QString m_errorText = QStringLiteral("None");
    int m_numResults = -1;
    int m_currentPage = -1;
    int m_totalPages = -1;
};

#endif
