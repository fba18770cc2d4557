/*
 * Checks how ResponseParser reads the frame around a ComicVine answer: whether it is an error,
 * which text goes with it, and the count, page and number of pages derived from total, offset and
 * limit. Most cases are rows of one table, each loaded into a new parser; the last test reuses a
 * parser to see what stays from the answer before.
 */
#include "comicvinetestsupport.h"
#include "responseparser.h"

#include <QTest>

#include <limits>

class tst_ResponseParser : public QObject
{
    Q_OBJECT
private slots:
    void freshParser();
    void envelopes_data();
    void envelopes();
    void missingTotalKeepsThePreviousCount();
};

void tst_ResponseParser::freshParser()
{
    ResponseParser parser;
    QVERIFY(!parser.hasError());
    QCOMPARE(parser.errorText(), QStringLiteral("None"));
    // -1 means not known. The rows with errors in envelopes_data expect the same value in a new
    // parser.
    QCOMPARE(parser.resultCount(), -1);
    QCOMPARE(parser.currentPage(), -1);
    QCOMPARE(parser.pageCount(), -1);
}

void tst_ResponseParser::envelopes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pages");

    // The page is offset / limit + 1, so 200 / 100 + 1 = 3, and the number of pages is rounded up:
    // 250 / 100 gives 3.
    QTest::addRow("third page of 250") << CvTest::listAnswer({}, 250, 200, 100) << false << "None" << 250 << 3 << 3;
    QTest::addRow("first page of 250") << CvTest::listAnswer({}, 250, 0, 100) << false << "None" << 250 << 1 << 3;
    // A total that divides evenly must not gain an empty page: 200 / 100 is 2, not 3.
    QTest::addRow("exactly two pages") << CvTest::listAnswer({}, 200, 100, 100) << false << "None" << 200 << 2 << 2;
    // There is nothing to divide by, so everything counts as one page.
    QTest::addRow("limit 0 is page 1 of 1") << CvTest::listAnswer({}, 250, 0, 0) << false << "None" << 250 << 1 << 1;
    QTest::addRow("no limit is page 1 of 1")
        << QByteArray(R"({"error":"OK","status_code":1,"number_of_total_results":7,"results":[]})") << false << "None"
        << 7 << 1 << 1;
    // The two values differ on purpose: no results means 0 pages, yet the current page still
    // starts at 1.
    QTest::addRow("no issues: page 1 of 0") << CvTest::listAnswer({}, 0, 0, 100) << false << "None" << 0 << 1 << 0;
    QTest::addRow("status 100 gives its error text")
        << CvTest::errorAnswer(100, QStringLiteral("Invalid API Key")) << true << "Invalid API Key" << -1 << -1 << -1;
    QTest::addRow("no status, with error text")
        << QByteArray(R"({"error":"Something broke","results":[]})") << true << "Something broke" << -1 << -1 << -1;
    // "Unknown error" stands in when the answer brings no text of its own; an empty text, as in
    // the status 0 row, is treated alike.
    QTest::addRow("no status, no error text") << QByteArray(R"({"results":[]})") << true << "Unknown error" << -1 << -1
                                              << -1;
    // Codes other than 1 (object not found, rate limit, filter error) are errors, not empty answers.
    QTest::addRow("status 101 is an error")
        << CvTest::errorAnswer(101, QStringLiteral("Object Not Found")) << true << "Object Not Found" << -1 << -1 << -1;
    QTest::addRow("status 107 is an error")
        << CvTest::errorAnswer(107, QStringLiteral("Rate limit exceeded")) << true << "Rate limit exceeded" << -1 << -1
        << -1;
    QTest::addRow("status 0 is an error") << QByteArray(R"({"status_code":0,"error":""})") << true << "Unknown error"
                                          << -1 << -1 << -1;
    QTest::addRow("syntax error") << QByteArray(R"({"status_code":1,"results":[)") << true << "Json syntax error" << -1
                                  << -1 << -1;
    QTest::addRow("empty text") << QByteArray() << true << "Json syntax error" << -1 << -1 << -1;
    // Valid JSON, so it is not a syntax error, but there is no status code to find in it.
    QTest::addRow("an array, not an object") << QByteArray("[1,2,3]") << true << "Unknown error" << -1 << -1 << -1;
    // Pages are worked out without wrapping round; what no page number can hold is refused.
    const int most = std::numeric_limits<int>::max();
    const QString outOfRange = ResponseParser::outOfRangeText();
    // Page 2147483647 / 1 + 1 would be 2147483648, one more than an int holds.
    QTest::addRow("offset at the integer limit, limit 1")
        << CvTest::Hostile::offsetAtIntegerLimit() << true << outOfRange << -1 << -1 << -1;
    QTest::addRow("the last page an int holds")
        << CvTest::listAnswer({}, most, most - 1, 1) << false << "None" << most << most << most;
    // The same offset is accepted with a larger limit, because 2147483647 / 100 + 1 is only
    // 21474837.
    QTest::addRow("offset at the integer limit, limit 100")
        << CvTest::listAnswer({}, most, most, 100) << false << "None" << most << most / 100 + 1 << most / 100 + 1;
    QTest::addRow("negative offset") << CvTest::listAnswer({}, 10, -100, 100) << true << outOfRange << -1 << -1 << -1;
    QTest::addRow("total past an int")
        << QByteArray(R"({"error":"OK","status_code":1,"number_of_total_results":3000000000,"limit":100,"offset":0})")
        << true << outOfRange << -1 << -1 << -1;
    QTest::addRow("limit past an int")
        << QByteArray(R"({"error":"OK","status_code":1,"number_of_total_results":5,"limit":1e12,"offset":0})") << true
        << outOfRange << -1 << -1 << -1;
    // An object is not the number 1, so this is an error, and its text is the answer's own "OK".
    QTest::addRow("status as an object")
        << QByteArray(R"({"status_code":{"a":1},"error":"OK","number_of_total_results":3})") << true << "OK" << -1 << -1
        << -1;
}

void tst_ResponseParser::envelopes()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, error);
    QFETCH(QString, errorText);
    QFETCH(int, count);
    QFETCH(int, page);
    QFETCH(int, pages);

    ResponseParser parser;
    parser.loadJSONResponse(QString::fromUtf8(answer));
    QCOMPARE(parser.hasError(), error);
    QCOMPARE(parser.errorText(), errorText);
    QCOMPARE(parser.resultCount(), count);
    QCOMPARE(parser.currentPage(), page);
    QCOMPARE(parser.pageCount(), pages);
}

// When an answer has no total, the parser keeps the count from the one before, but not for the
// pages: 40 results with a limit of 10 would be 4 pages, while 0 are reported. Code that reuses a
// parser cannot derive one from the other here.
void tst_ResponseParser::missingTotalKeepsThePreviousCount()
{
    ResponseParser parser;
    parser.loadJSONResponse(QString::fromUtf8(CvTest::listAnswer({}, 40, 0, 100)));
    QCOMPARE(parser.resultCount(), 40);
    parser.loadJSONResponse(QStringLiteral(R"({"status_code":1,"error":"OK","limit":10,"offset":0})"));
    QVERIFY(!parser.hasError());
    QCOMPARE(parser.resultCount(), 40);
    QCOMPARE(parser.pageCount(), 0);
    QCOMPARE(parser.currentPage(), 1);
}

// No widgets are involved, so a QCoreApplication is enough and the test needs no display.
QTEST_GUILESS_MAIN(tst_ResponseParser)
#include "tst_responseparser.moc"
