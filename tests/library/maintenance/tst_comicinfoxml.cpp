/*
 * Pins down how parseComicInfoXml() turns XML into the fields of a ComicInfo and how these reach
 * the database. Three tests run from tables with one XML input per row: one expects a certain
 * value, one expects a value set beforehand to survive, and one looks only at the returned flag.
 * The others cover fields already filled before parsing, input that breaks off, and the column
 * list together with the function that binds it to an UPDATE.
 */
#include "comicinfo.h"
#include "comicinfoxml.h"
#include "zimbrelglobal.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

// QTest runs each test once per row of the slot with the same name plus _data, so the two names of
// a pair have to stay in step.
class TestComicInfoXml : public QObject {
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
    void untouchedFields_data();
    void untouchedFields();
    void results_data();
    void results();
    void dateUsesEarlierParts();
    void malformedKeepsWhatWasRead();
    void columnsAndBinding();
};

// The body must be well-formed in itself, and the outer element has to be ComicInfo, since another
// one is not read at all.
static QByteArray document(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><ComicInfo "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        + body + "</ComicInfo>";
}

// The second column is the name of the ComicInfo property, not of the XML element, hence genere
// for Genre and synopsis for Summary.
void TestComicInfoXml::fields_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    QTest::addRow("title") << QByteArray("<Title>T &amp; U</Title>") << "title"
                           << QVariant(QStringLiteral("T & U"));
    QTest::addRow("genre") << QByteArray("<Genre>Horror</Genre>") << "genere"
                           << QVariant(QStringLiteral("Horror"));
    QTest::addRow("summary") << QByteArray("<Summary>Line 1\nLine 2</Summary>") << "synopsis"
                             << QVariant(QStringLiteral("Line 1\nLine 2"));
    // Blanks around the text are kept, and number is text, so 7b is a valid value.
    QTest::addRow("text kept as is") << QByteArray("<Number> 7b </Number>") << "number"
                                     << QVariant(QStringLiteral(" 7b "));
    QTest::addRow("writers") << QByteArray("<Writer>A, B</Writer>") << "writer"
                             << QVariant(QStringLiteral("A\nB"));
    // Only a comma followed by a blank separates names. "A,B, C" therefore gives the two lines
    // "A,B" and "C".
    QTest::addRow("comma without blank stays")
        << QByteArray("<Inker>A,B, C</Inker>") << "inker" << QVariant(QStringLiteral("A,B\nC"));
    QTest::addRow("count") << QByteArray("<Count>12</Count>") << "count" << QVariant(12);
    QTest::addRow("date parts") << QByteArray("<Day>5</Day><Month>3</Month><Year>2001</Year>") << "date"
                                << QVariant(QStringLiteral("5/3/2001"));
    // Missing parts of the date are filled in: day and month with 1, the year with 0. The parts
    // are read as numbers, so month 04 alone gives 1/4/0.
    QTest::addRow("year alone") << QByteArray("<Year>2001</Year>") << "date"
                                << QVariant(QStringLiteral("1/1/2001"));
    QTest::addRow("month alone") << QByteArray("<Month>04</Month>") << "date"
                                 << QVariant(QStringLiteral("1/4/0"));
    // What follows the dash is the id, without slashes: issue/4000-12345/ gives 12345. With no
    // dash, as in the next row, the whole text stays and loses just its slashes.
    QTest::addRow("web") << QByteArray("<Web>issue/4000-12345/</Web>") << "comicVineID"
                         << QVariant(QStringLiteral("12345"));
    QTest::addRow("web without dash")
        << QByteArray("<Web>https://x/y/</Web>") << "comicVineID" << QVariant(QStringLiteral("https:xy"));
    // color is the opposite of the element: Yes gives false and No gives true.
    QTest::addRow("black and white") << QByteArray("<BlackAndWhite>Yes</BlackAndWhite>") << "color"
                                     << QVariant(false);
    QTest::addRow("colour") << QByteArray("<BlackAndWhite>No</BlackAndWhite>") << "color" << QVariant(true);
    QTest::addRow("manga") << QByteArray("<Manga>Yes</Manga>") << "type" << QVariant(1);
    // Both forms of yes end as 1, so the reading direction is not kept in type.
    QTest::addRow("manga right to left")
        << QByteArray("<Manga>YesAndRightToLeft</Manga>") << "type" << QVariant(1);
    QTest::addRow("not manga") << QByteArray("<Manga>No</Manga>") << "type" << QVariant(0);
    QTest::addRow("nested comic info is entered") << QByteArray("<ComicInfo><Title>inner</Title></ComicInfo>")
                                                  << "title" << QVariant(QStringLiteral("inner"));
    // The title inside Pages does not belong to the comic, so the one after it has to be the
    // result.
    QTest::addRow("unknown element skipped whole")
        << QByteArray("<Pages><Title>no</Title></Pages><Title>yes</Title>") << "title"
        << QVariant(QStringLiteral("yes"));
}

// type can hold the enum Zimbrel::FileType, which would not match the plain int in the table, so
// it is converted. A type of another kind passes through as it is.
static QVariant fieldValue(const ComicInfo &info, const QString &field)
{
    const QVariant value = info.property(field.toLatin1().constData());
    if (field == QLatin1String("type") && value.metaType() == QMetaType::fromType<Zimbrel::FileType>())
        return QVariant(static_cast<int>(value.value<Zimbrel::FileType>()));
    return value;
}

// Each row starts with an empty ComicInfo and needs a true result besides the right value.
void TestComicInfoXml::fields()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    ComicInfo info;
    QVERIFY(parseComicInfoXml(document(body), info));
    QCOMPARE(fieldValue(info, field), expected);
}

void TestComicInfoXml::untouchedFields_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("field");
    QTest::addRow("year not a number") << QByteArray("<Year>abc</Year>") << "year";
    // The whole text has to be a number; 12abc is not read as 12.
    QTest::addRow("count with a tail") << QByteArray("<Count>12abc</Count>") << "count";
    QTest::addRow("manga in lower case") << QByteArray("<Manga>yes</Manga>") << "type";
    QTest::addRow("black and white unknown")
        << QByteArray("<BlackAndWhite>Unknown</BlackAndWhite>") << "color";
    // An empty element does not clear the field, although results() shows that it counts as read.
    QTest::addRow("empty title") << QByteArray("<Title></Title>") << "title";
    QTest::addRow("element names are case-sensitive") << QByteArray("<title>x</title>") << "title";
}

// The parser's result is ignored because it is not the same for these rows: an empty title gives
// true, an unknown element name false.
void TestComicInfoXml::untouchedFields()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, field);
    ComicInfo info;
    // This text occurs in none of the rows, so any write to the field is noticed, even one that
    // only empties it.
    const QVariant sentinel(QStringLiteral("unchanged"));
    // A field newly named in the table needs a branch here too, or it never gets the sentinel and
    // the comparison fails.
    if (field == QLatin1String("year"))
        info.year = sentinel;
    else if (field == QLatin1String("count"))
        info.count = sentinel;
    else if (field == QLatin1String("type"))
        info.type = sentinel;
    else if (field == QLatin1String("color"))
        info.color = sentinel;
    else if (field == QLatin1String("title"))
        info.title = sentinel;
    (void)parseComicInfoXml(document(body), info);
    QCOMPARE(info.property(field.toLatin1().constData()), sentinel);
}

// True needs two things: at least one known element was read, and no error occurred. The truncated
// row has a complete title and still gives false.
void TestComicInfoXml::results_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("result");
    QTest::addRow("empty input") << QByteArray() << false;
    QTest::addRow("only an empty title counts as read")
        << QByteArray("<ComicInfo><Title/></ComicInfo>") << true;
    QTest::addRow("nothing recognised") << QByteArray("<ComicInfo><Pages/></ComicInfo>") << false;
    QTest::addRow("other document element") << QByteArray("<Book><Title>x</Title></Book>") << false;
    // A known element may hold only text; a child inside it is an error.
    QTest::addRow("recognised element with children")
        << QByteArray("<ComicInfo><Title><b>x</b></Title></ComicInfo>") << false;
    QTest::addRow("truncated") << QByteArray("<ComicInfo><Title>x</Title><Series>") << false;
    QTest::addRow("not xml at all") << QByteArray("\x89PNG garbage") << false;
}

// The input is passed without document(), since the outer element is part of what is tested.
void TestComicInfoXml::results()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, result);
    ComicInfo info;
    QCOMPARE(parseComicInfoXml(xml, info), result);
}

// The date is put together from the fields of info, not just from this XML. The year 1999 set here
// joins the day 9, and the month is filled in with 1.
void TestComicInfoXml::dateUsesEarlierParts()
{
    ComicInfo info;
    info.year = 1999;
    QVERIFY(parseComicInfoXml(document("<Day>9</Day>"), info));
    QCOMPARE(info.date.toString(), QStringLiteral("9/1/1999"));
}

// False does not mean that info is unchanged: what was read before the error stays. A caller who
// wants all or nothing has to parse into a separate ComicInfo.
void TestComicInfoXml::malformedKeepsWhatWasRead()
{
    ComicInfo info;
    QVERIFY(!parseComicInfoXml("<ComicInfo><Title>Read</Title><Series>S</Series><Broken", info));
    QCOMPARE(info.title.toString(), QStringLiteral("Read"));
    QCOMPARE(info.series.toString(), QStringLiteral("S"));
}

// Builds both the table and the UPDATE from the column list, so a column that the list and
// bindComicInfoXmlColumns() do not agree on shows up here.
void TestComicInfoXml::columnsAndBinding()
{
    const QStringList columns = comicInfoXmlColumns();
    QCOMPARE(columns.size(), 34);
    QCOMPARE(columns.first(), QStringLiteral("title"));
    QCOMPARE(columns.last(), QStringLiteral("review"));
    // Statements are built from this list, so a column left out of it cannot be overwritten by an
    // import.
    QVERIFY(!columns.contains(QStringLiteral("numPages")));

    // Every column binds to a real comic_info column of the same name.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("binding"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(db.open());
    {
        // The query must be gone before the connection is removed, hence the inner block.
        QSqlQuery query(db);
        QStringList definitions;
        for (const QString &column : columns)
            definitions << column;
        // The columns are declared without a type, so SQLite converts nothing and typeof() below
        // shows what was really bound.
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE comic_info (id INTEGER PRIMARY KEY, %1)")
                               .arg(definitions.join(", "))));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO comic_info (id) VALUES (1)")));
        ComicInfo info;
        QVERIFY(parseComicInfoXml(document("<Title>T</Title><Manga>Yes</Manga><Writer>A, B</Writer>"), info));
        QStringList sets;
        // arg() replaces both places at once: title becomes "title = :title".
        for (const QString &column : columns)
            sets << QStringLiteral("%1 = :%1").arg(column);
        QVERIFY(query.prepare(QStringLiteral("UPDATE comic_info SET %1 WHERE id = 1").arg(sets.join(", "))));
        bindComicInfoXmlColumns(query, info);
        QVERIFY(query.exec());
        QVERIFY(
            query.exec(QStringLiteral("SELECT title, type, typeof(type), writer, color FROM comic_info")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("T"));
        QCOMPARE(query.value(1).toInt(), 1);
        QCOMPARE(query.value(2).toString(), QStringLiteral("integer"));
        QCOMPARE(query.value(3).toString(), QStringLiteral("A\nB"));
        // The XML had no BlackAndWhite element, yet its column is part of the UPDATE and is
        // written as NULL.
        QVERIFY(query.value(4).isNull());
    }
    db.close();
    // removeDatabase() expects that no copy of the connection is left, so the local one is
    // replaced by an empty object first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("binding"));
}

QTEST_GUILESS_MAIN(TestComicInfoXml)
#include "tst_comicinfoxml.moc"
