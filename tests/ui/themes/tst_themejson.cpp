/*
 * Checks the helpers that theme JSON passes through: recognising hex colours, bringing them to
 * upper case at any nesting depth, and reading colours, numbers and flags out of a section. The
 * tests share no state and touch no files, so they can run in any order and without a GUI
 * application.
 */
#include "themejson.h"

#include <QJsonArray>
#include <QTest>

class TestThemeJson : public QObject
{
    Q_OBJECT

private slots:
    void hexColours_data();
    void hexColours();
    void normalisingReachesEveryDepth();
    void colourValues_data();
    void colourValues();
    void sectionReaders();
};

void TestThemeJson::hexColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hex");

    QTest::newRow("three") << "#abc" << true;
    QTest::newRow("six mixed case") << "#A1b2C3" << true;
    QTest::newRow("eight") << "#AA000000" << true;
    QTest::newRow("nine") << "#123456789" << false;
    // QColor itself reads twelve digits, as colourValues_data() shows, but isHexColor() accepts
    // just three, six or eight. The two functions deliberately differ in what they take.
    QTest::newRow("twelve") << "#123456789abc" << false;
    QTest::newRow("four") << "#abcd" << false;
    QTest::newRow("no hash") << "abcdef" << false;
    QTest::newRow("trailing text") << "#abcdef " << false;
    // The whole text has to match. A pattern ended with a plain $ would let one final line break
    // through.
    QTest::newRow("line break after") << "#abcdef\n" << false;
    QTest::newRow("not hex") << "#ggg" << false;
    QTest::newRow("name") << "red" << false;
}

void TestThemeJson::hexColours()
{
    QFETCH(QString, text);
    QFETCH(bool, hex);
    QCOMPARE(isHexColor(text), hex);
}

void TestThemeJson::normalisingReachesEveryDepth()
{
    // Strings change only if they are a colour from end to end, so "#abc theme" stays. Keys are
    // left alone even if they start with a hash, and so are numbers, flags and null.
    const QJsonObject source{
        {"meta", QJsonObject{{"id", "user/abc"}, {"displayName", "#abc theme"}}},
        {"section", QJsonObject{{"colour", "#1a2b3c"}, {"name", "red"}, {"width", 3}, {"flag", true},
                                {"none", QJsonValue::Null}, {"#key", "#fff"}}},
        {"list", QJsonArray{"#abcdef", QJsonArray{"#aa00ff00"}, QJsonObject{{"deep", "#0f0"}}, 1.5}},
    };
    const QJsonObject expected{
        {"meta", QJsonObject{{"id", "user/abc"}, {"displayName", "#abc theme"}}},
        {"section", QJsonObject{{"colour", "#1A2B3C"}, {"name", "red"}, {"width", 3}, {"flag", true},
                                {"none", QJsonValue::Null}, {"#key", "#FFF"}}},
        {"list", QJsonArray{"#ABCDEF", QJsonArray{"#AA00FF00"}, QJsonObject{{"deep", "#0F0"}}, 1.5}},
    };
    QCOMPARE(normalizeThemeJsonObject(source), expected);
    QCOMPARE(normalizeThemeJsonValue(QJsonValue("#abc")), QJsonValue("#ABC"));
    QCOMPARE(normalizeThemeJsonValue(QJsonValue(7)), QJsonValue(7));
}

void TestThemeJson::colourValues_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("styleName");

    // Eight digits are read as alpha, red, green, blue: AA is the alpha of 170 and the rest is
    // black. The style name leaves the alpha out.
    QTest::newRow("alpha first") << QJsonValue("#AA000000") << QColor::fromRgb(0, 0, 0, 0xaa) << "#000000";
    QTest::newRow("short form") << QJsonValue("#fA0") << QColor(0xff, 0xaa, 0x00) << "#ffaa00";
    QTest::newRow("keyword") << QJsonValue("steelblue") << QColor(70, 130, 180) << "#4682b4";
    // This is a valid colour with alpha 0, while the unreadable values below give an invalid one.
    // Both have the style name #000000, so the test compares validity as well.
    QTest::newRow("transparent") << QJsonValue("transparent") << QColor(Qt::transparent) << "#000000";
    // Four digits per channel are reduced to two: ffff becomes ff.
    QTest::newRow("twelve digits") << QJsonValue("#ffff00000000") << QColor(Qt::red) << "#ff0000";
    // A number is not taken as a colour, although 0xffffff would make sense as white.
    QTest::newRow("number") << QJsonValue(0xffffff) << QColor() << "#000000";
    QTest::newRow("unknown name") << QJsonValue("nocolour") << QColor() << "#000000";
    QTest::newRow("css order is not read") << QJsonValue("rgba(1,2,3,4)") << QColor() << "#000000";
}

void TestThemeJson::colourValues()
{
    QFETCH(QJsonValue, value);
    QFETCH(QColor, colour);
    QFETCH(QString, styleName);
    const QColor read = themeColorFromJson(value);
    QCOMPARE(read.isValid(), colour.isValid());
    if (colour.isValid())
        QCOMPARE(read.rgba(), colour.rgba());
    QCOMPARE(themeColorName(read), styleName);
}

void TestThemeJson::sectionReaders()
{
    const QJsonObject section{{"whole", 6}, {"fraction", 1.5}, {"text", "4"}, {"flag", false}, {"flagText", "true"},
                              {"colour", "#123"}, {"bad", "#12"}};
    // The variable holds the default, and a reader overwrites it only with a value of the right
    // type. It goes from 4 to 6 and then stays 6 through a fraction, a text and a missing key.
    int number = 4;
    readThemeInt(section, "whole", number);
    QCOMPARE(number, 6);
    readThemeInt(section, "fraction", number);
    readThemeInt(section, "text", number);
    readThemeInt(section, "missing", number);
    QCOMPARE(number, 6);
    bool flag = true;
    readThemeBool(section, "flagText", flag);
    QCOMPARE(flag, true);
    readThemeBool(section, "flag", flag);
    QCOMPARE(flag, false);
    QColor colour(Qt::green);
    // Two digits are no colour, so the green set before must survive.
    readThemeColor(section, "bad", colour);
    QCOMPARE(colour, QColor(Qt::green));
    readThemeColor(section, "colour", colour);
    QCOMPARE(colour, QColor(0x11, 0x22, 0x33));
}

QTEST_GUILESS_MAIN(TestThemeJson)
#include "tst_themejson.moc"
