/*
 * Checks the code that turns a naming pattern and a comic's fields into a relative path. The tests
 * move from the whole to the parts: full pattern expansion first, then number padding, segment
 * cleaning, pattern validation and date splitting, then the field table, the built-in presets and
 * the building of an entry from a database record. Most tests are table driven, a _data slot
 * supplying rows that its partner fetches by column name. Expansion rows start from one sample
 * comic and list only the fields that differ; the record test also needs a real file on disk.
 */
#include "organizefixtures.h"
#include "organizepattern.h"

#include <QTest>

using namespace OrganizeFiles;

namespace {

// The comic of most rows: "Batman 013.cbz", series Batman, number 13, no title, no publisher.
ComicEntry batman()
{
    ComicEntry e;
    e.comicId = 1;
    e.path = QStringLiteral("/lib/Batman 013.cbz");
    e.baseName = QStringLiteral("Batman 013");
    // The dot belongs to the suffix, so a name is base name plus suffix with nothing between. With
    // an empty suffix the result is plain "Batman", as the "no suffix" row expects.
    e.suffix = QStringLiteral(".cbz");
    e.series = QStringLiteral("Batman");
    // Kept without leading zeros, so that "013" in an expected path proves the pattern's 000 did
    // the padding.
    e.number = QStringLiteral("13");
    return e;
}

}

// Qt Test runs each private slot as a test, except that a slot named like another plus "_data"
// fills the table for it, and the partner then runs once per row. Renaming one of a pair without
// the other breaks that link.
class tst_OrganizePattern : public QObject
{
    Q_OBJECT

private slots:
    void expand_data();
    void expand();
    void padding_data();
    void padding();
    void sanitize_data();
    void sanitize();
    void validate_data();
    void validate();
    void dates_data();
    void dates();
    void fieldTable();
    void presetsOfBothModes();
    void entryFromComicRecord();
};

void tst_OrganizePattern::expand_data()
{
    // Values in a row must follow the order and types of these columns. Plain string literals are
    // stored as QString, which is why they fit the QString columns.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QVariantMap>("changes"); // fields of the comic set differently
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("fallbacks");

    const QVariantMap none;
    // A part in angle brackets vanishes whole when its field is empty: number 13 gives " #013",
    // while the empty title takes its " - " along.
    QTest::addRow("title part disappears") << "{series}< #{number:000}>< - {title}>" << none << "Batman #013.cbz" << QStringList();
    QTest::addRow("title part kept") << "{series}< #{number:000}>< - {title}>" << QVariantMap { { "title", "Year One" } }
                                     << "Batman #013 - Year One.cbz" << QStringList();
    // Outside angle brackets an empty publisher is replaced by a placeholder, and the field's name
    // is reported in the fallback list.
    QTest::addRow("publisher fallback") << "{publisher}/{series}/{series}< #{number:000}>" << none
                                        << "Unknown Publisher/Batman/Batman #013.cbz" << QStringList { "publisher" };
    QTest::addRow("title falls back to series") << "{title}" << none << "Batman.cbz" << QStringList { "title" };
    // The title borrows the series, and with that empty too ends at "Unknown Series". Only the
    // field named in the pattern is reported, not the series it tried on the way.
    QTest::addRow("title without series") << "{title}" << QVariantMap { { "series", "" } } << "Unknown Series.cbz"
                                          << QStringList { "title" };
    // Fallbacks are reported per use, not per field, so callers can receive duplicates.
    QTest::addRow("series twice without series") << "{series}/{series}" << QVariantMap { { "series", "" } }
                                                 << "Unknown Series/Unknown Series.cbz" << QStringList { "series", "series" };
    // When the whole pattern expands to nothing, the file name comes from the base name, then the
    // title, then "Unknown Comic". This rescue is not reported as a fallback.
    QTest::addRow("optional empty gives base name") << "<{title}>" << none << "Batman 013.cbz" << QStringList();
    QTest::addRow("empty optional, no base name, title") << "<{volume}>" << QVariantMap { { "baseName", "" }, { "title", "T:1" } }
                                                         << "T_1.cbz" << QStringList();
    // The base name is cleaned before it is judged: "..." is reduced to nothing, so it counts as
    // missing.
    QTest::addRow("nothing at all") << "<{volume}>" << QVariantMap { { "baseName", "..." } } << "Unknown Comic.cbz" << QStringList();
    QTest::addRow("trailing slash adds the file name") << "{series}/" << none << "Batman/Batman 013.cbz" << QStringList();
    QTest::addRow("optional folder absent") << "<{imprint}/>{series}" << none << "Batman.cbz" << QStringList();
    QTest::addRow("optional folder present") << "<{imprint}/>{series}" << QVariantMap { { "imprint", "Vertigo" } }
                                             << "Vertigo/Batman.cbz" << QStringList();
    // Only an empty field removes an optional part, and this one has no field. Volume is empty and
    // has no placeholder, and the blank left after "Issue" is trimmed.
    QTest::addRow("optional without field stays") << "<Issue >{volume}" << none << "Issue.cbz" << QStringList();
    QTest::addRow("unclosed brace is literal") << "{series" << none << "{series.cbz" << QStringList();
    // Without a closing sign the "<" is dropped and what follows is treated as required text, so
    // the publisher gets its placeholder here.
    QTest::addRow("unclosed angle expands the rest") << "x<{publisher}" << none << "xUnknown Publisher.cbz" << QStringList { "publisher" };
    // The optional part runs from the first "<" to the first ">", so "a<{volume}" is one part,
    // dropped for its empty volume, and "b" remains.
    QTest::addRow("no nesting") << "<a<{volume}>b" << none << "b.cbz" << QStringList();
    // Values are split into folders just like the pattern's own text: "AC/DC" becomes folder AC
    // and file DC.cbz.
    QTest::addRow("slash in value makes folders") << "{series}" << QVariantMap { { "series", "AC/DC" } } << "AC/DC.cbz" << QStringList();
    QTest::addRow("backslash in value makes folders") << "{series}" << QVariantMap { { "series", "AC\\DC" } } << "AC/DC.cbz" << QStringList();
    QTest::addRow("backslash in pattern") << "{series}\\{number}" << none << "Batman/13.cbz" << QStringList();
    // The underscore goes before the suffix, because the segment is cleaned before ".cbz" is
    // added.
    QTest::addRow("reserved name") << "{series}" << QVariantMap { { "series", "CON" } } << "CON_.cbz" << QStringList();
    QTest::addRow("dots and blanks trimmed") << "{series}" << QVariantMap { { "series", " .hidden. " } } << "hidden.cbz" << QStringList();
    QTest::addRow("colon") << "{series}" << QVariantMap { { "series", "Spider-Man: Blue" } } << "Spider-Man_ Blue.cbz" << QStringList();
    QTest::addRow("writers on lines") << "{writer}" << QVariantMap { { "writer", "Alan\nDave" } } << "Alan_Dave.cbz" << QStringList();
    // Both the empty volume and the double slash leave an empty segment, and neither may produce a
    // folder.
    QTest::addRow("empty segments dropped") << "{volume}/{series}//{number}" << none << "Batman/13.cbz" << QStringList();
    QTest::addRow("unknown field is empty") << "{series} {Series}" << none << "Batman.cbz" << QStringList();
    QTest::addRow("filename field") << "{series}/{filename}" << none << "Batman/Batman 013.cbz" << QStringList();
    QTest::addRow("no suffix") << "{series}" << QVariantMap { { "suffix", "" } } << "Batman" << QStringList();
    // The square brackets keep the blanks away from the ends of the segment, so this shows that
    // the value itself is trimmed before it is inserted.
    QTest::addRow("value trimmed") << "[{series}]" << QVariantMap { { "series", "  Batman  " } } << "[Batman].cbz" << QStringList();
}

void tst_OrganizePattern::expand()
{
    QFETCH(QString, pattern);
    QFETCH(QVariantMap, changes);
    QFETCH(QString, expected);
    QFETCH(QStringList, fallbacks);

    ComicEntry e = batman();
    // A field the rows want to change needs a branch here. A key without one fails the row, so a
    // typing error cannot quietly test the unchanged comic.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QString value = it.value().toString();
        if (it.key() == "series") e.series = value;
        else if (it.key() == "title") e.title = value;
        else if (it.key() == "imprint") e.imprint = value;
        else if (it.key() == "writer") e.writer = value;
        else if (it.key() == "baseName") e.baseName = value;
        else if (it.key() == "suffix") e.suffix = value;
        else QFAIL("unknown field in the table");
    }
    QStringList used;
    QCOMPARE(expandPattern(pattern, e, &used), expected);
    QCOMPARE(used, fallbacks);
}

void tst_OrganizePattern::padding_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::addRow("7") << "number" << "000" << "7" << "007";
    // Padding counts only the leading digits: "7a" becomes "007a", and "12.5" becomes "012.5"
    // because just the 12 is widened to three.
    QTest::addRow("7a") << "number" << "000" << "7a" << "007a";
    QTest::addRow("12.5") << "number" << "000" << "12.5" << "012.5";
    QTest::addRow("wider") << "number" << "000" << "1234" << "1234";
    // Padding needs a digit in first place, so "-1" and "X" pass through unchanged.
    QTest::addRow("negative") << "number" << "000" << "-1" << "-1";
    QTest::addRow("letters") << "number" << "000" << "X" << "X";
    QTest::addRow("count") << "count" << "00" << "5" << "05";
    QTest::addRow("arc number") << "arcNumber" << "0000" << "3" << "0003";
    // One sign other than zero voids the whole spec and the number stays as it is; validatePattern
    // reports the same spec as an error.
    QTest::addRow("spec of non-zeros") << "number" << "00x" << "7" << "7";
    QTest::addRow("text field ignores spec") << "series" << "000" << "7" << "7";
    QTest::addRow("no spec") << "number" << "" << "7" << "7";
    QTest::addRow("blanks trimmed first") << "number" << "000" << " 7 " << "007";
    QTest::addRow("empty stays empty") << "number" << "000" << "" << "";
}

void tst_OrganizePattern::padding()
{
    QFETCH(QString, field);
    QFETCH(QString, spec);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    ComicEntry e;
    if (field == "number") e.number = value;
    else if (field == "count") e.count = value;
    else if (field == "arcNumber") e.arcNumber = value;
    else e.series = value;
    // Starts as false so that the row with the empty value passes only if lookupField really sets
    // the flag.
    bool empty = false;
    QCOMPARE(lookupField(field, spec, e, true, &empty, nullptr), expected);
    QCOMPARE(empty, expected.isEmpty());
}

void tst_OrganizePattern::sanitize_data()
{
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("expected");

    QTest::addRow("forbidden signs") << "a<b>c:d\"e/f\\g|h?i*j" << "a_b_c_d_e_f_g_h_i_j";
    // The literal is split because a hex escape takes every hex digit that follows, and "c" would
    // otherwise become part of the character code.
    QTest::addRow("control characters") << QString("a\tb\x01" "c") << "a_b_c";
    QTest::addRow("inner blanks collapse") << "  a    b  " << "a b";
    QTest::addRow("trailing dot") << "Vol. " << "Vol";
    QTest::addRow("dot left after underscore") << "Vol._" << "Vol.";
    QTest::addRow("leading signs") << "-_. name" << "name";
    QTest::addRow("trailing dash and underscore") << "name-_" << "name";
    QTest::addRow("reserved") << "CON" << "CON_";
    // The reserved name is looked for before the dot and in any case, but the underscore goes at
    // the end of the whole segment.
    QTest::addRow("reserved any case with suffix") << "aux.old" << "aux.old_";
    QTest::addRow("reserved com") << "com7" << "com7_";
    QTest::addRow("not reserved") << "CONAN" << "CONAN";
    QTest::addRow("com0 not reserved") << "COM0" << "COM0";
    // Cleaning may leave nothing. An empty result is valid here, and expandPattern has to cope
    // with it by dropping the segment or choosing another name.
    QTest::addRow("only signs") << "..." << "";
    QTest::addRow("empty") << "" << "";
    QTest::addRow("unicode kept") << "Astérix & Obélix" << "Astérix & Obélix";
}

void tst_OrganizePattern::sanitize()
{
    QFETCH(QString, segment);
    QFETCH(QString, expected);
    QCOMPARE(sanitizeSegment(segment), expected);
}

void tst_OrganizePattern::validate_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("offending");

    QTest::addRow("default organize") << "{publisher}/{series}/{series}< #{number:000}>< - {title}>" << QStringList();
    QTest::addRow("padded number") << "{number:000}" << QStringList();
    QTest::addRow("padded arc number") << "{arcNumber:00}" << QStringList();
    // A faulty field is returned with its braces and spec, exactly as typed in the pattern.
    QTest::addRow("bad spec") << "{number:00x}" << QStringList { "{number:00x}" };
    QTest::addRow("spec on text field") << "{series:000}" << QStringList { "{series:000}" };
    QTest::addRow("wrong case") << "{Series}" << QStringList { "{Series}" };
    QTest::addRow("twice") << "{x}{x}" << QStringList { "{x}", "{x}" };
    // The spec is everything after the first colon, here "00:0", which is not made of zeros alone.
    QTest::addRow("spec after two colons") << "{number:00:0}" << QStringList { "{number:00:0}" };
    QTest::addRow("unclosed brace") << "{series" << QStringList { "{" };
    QTest::addRow("unclosed angle") << "<{series}" << QStringList { "<" };
    // An unclosed "<" is reported last although it stands first, since it is known to be unclosed
    // only once the pattern has ended.
    QTest::addRow("all in order") << "<{bad}{" << QStringList { "{bad}", "{", "<" };
    QTest::addRow("empty field") << "{}" << QStringList { "{}" };
    QTest::addRow("literal only") << "plain" << QStringList();
}

void tst_OrganizePattern::validate()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, offending);
    QCOMPARE(validatePattern(pattern), offending);
}

void tst_OrganizePattern::dates_data()
{
    // Dates are read as day, month, year: "05/11/1987" gives month 11, not 5.
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");

    QTest::addRow("full") << "05/11/1987" << "1987" << "11";
    QTest::addRow("one part") << "1987" << "" << "";
    // Year and month are judged separately, so a bad month leaves the year usable, and year zero
    // below leaves the month usable.
    QTest::addRow("month out of range") << "01/13/1987" << "1987" << "";
    QTest::addRow("one-digit month") << "1/3/2001" << "2001" << "03";
    // Empty parts keep their place. If they were skipped, 2001 would be the only part and give no
    // year, like the "one part" row.
    QTest::addRow("empty parts kept") << "//2001" << "2001" << "";
    QTest::addRow("year zero") << "1/2/0" << "" << "02";
    QTest::addRow("four parts") << "1/2/3/4" << "" << "";
    QTest::addRow("empty") << "" << "" << "";
}

void tst_OrganizePattern::dates()
{
    QFETCH(QString, date);
    QFETCH(QString, year);
    QFETCH(QString, month);
    QCOMPARE(yearFromDate(date), year);
    QCOMPARE(monthFromDate(date), month);
}

void tst_OrganizePattern::fieldTable()
{
    // The order counts too, because the loop below pairs names and values by index. This
    // comparison ends the test on a mismatch, which keeps that loop within range.
    QCOMPARE(fieldNames(), QStringList({ "publisher", "imprint", "series", "volume", "number", "count", "title", "year",
                               "month", "storyArc", "arcNumber", "writer", "filename" }));
    ComicEntry e;
    e.publisher = "P"; e.imprint = "I"; e.series = "S"; e.volume = "V"; e.number = "N"; e.count = "C"; e.title = "T";
    e.year = "Y"; e.month = "M"; e.storyArc = "A"; e.arcNumber = "AN"; e.writer = "W"; e.baseName = "B";
    // Each field holds its own text, so a name wired to the wrong member shows up. The last one,
    // "filename", reads baseName.
    const QStringList values { "P", "I", "S", "V", "N", "C", "T", "Y", "M", "A", "AN", "W", "B" };
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(fieldValue(fieldNames().at(i), e), values.at(i));
    QCOMPARE(fieldValue("Series", e), QString());
    for (const QString &name : fieldNames())
        QCOMPARE(isNumericField(name), name == "number" || name == "count" || name == "arcNumber");
    QCOMPARE(padWidth("000"), 3);
    QCOMPARE(padWidth("0a"), 0);
    QCOMPARE(padWidth(""), 0);
}

void tst_OrganizePattern::presetsOfBothModes()
{
    const QList<PatternPreset> organize = presets(OrganizeIntoFolders);
    const QList<PatternPreset> rename = presets(RenameInPlace);
    // The sizes come first because a failed comparison leaves the test, so the fixed indexes below
    // cannot run past the end of a list.
    QCOMPARE(organize.size(), 5);
    QCOMPARE(rename.size(), 5);
    QCOMPARE(organize.first().pattern, QString("{publisher}/{series}/{series}< #{number:000}>< - {title}>"));
    QCOMPARE(organize.at(1).pattern, QString("{publisher}/<{imprint}/>{series}/{series}< #{number:000}>< - {title}>"));
    QCOMPARE(organize.at(4).pattern, QString("{series}/{filename}"));
    QCOMPARE(rename.first().pattern, QString("{series}< #{number:000}>< - {title}>"));
    QCOMPARE(rename.at(2).pattern, QString("{series}< #{number:000}>< (of {count})>"));
    QCOMPARE(rename.at(3).name, QString("Number - Title"));
    // Presets must pass the same validation as typed patterns; the failing pattern is printed as
    // the message.
    for (const PatternPreset &preset : organize + rename)
        QVERIFY2(validatePattern(preset.pattern).isEmpty(), qPrintable(preset.pattern));
    // A slash would create a folder, and renaming in place must leave the comic in its own.
    for (const PatternPreset &preset : rename)
        QVERIFY(!preset.pattern.contains('/'));
    // Every preset gives a file name for a comic with no metadata at all.
    ComicEntry bare;
    bare.baseName = "scan";
    bare.suffix = ".cbz";
    QCOMPARE(expandPattern(organize.at(2).pattern, bare, nullptr), QString("Unknown Series/Unknown Series.cbz"));
    // With number and title both empty this preset yields nothing of its own, so the base name
    // "scan" is used.
    QCOMPARE(expandPattern(rename.at(3).pattern, bare, nullptr), QString("scan.cbz"));
}

void tst_OrganizePattern::entryFromComicRecord()
{
    QTemporaryDir dir;
    // The file must exist, since the entry's missing flag is expected to be false for it. The
    // second dot in the name shows that only ".cbz" is split off as suffix.
    QVERIFY(OrganizeFixtures::touch(dir.path() + "/Marvel/X-Men 001.hd.cbz"));
    ComicDB comic;
    comic.id = 42;
    comic.path = "/Marvel/X-Men 001.hd.cbz";
    comic.info.series = "X-Men";
    comic.info.number = "1";
    comic.info.date = "05/11/1987";
    comic.info.writer = "Chris";
    // The root ends in a slash and the stored path begins with one, yet the joined path must hold
    // just one. The later call passes the root without a slash.
    ComicEntry e = comicEntryFor(comic, dir.path() + "/");
    QCOMPARE(e.comicId, quint64(42));
    QCOMPARE(e.path, dir.path() + "/Marvel/X-Men 001.hd.cbz");
    QCOMPARE(e.baseName, QString("X-Men 001.hd"));
    QCOMPARE(e.suffix, QString(".cbz"));
    QVERIFY(!e.missing);
    QCOMPARE(e.year, QString("1987"));
    QCOMPARE(e.month, QString("11"));
    QCOMPARE(e.publisher, QString());
    // Nothing was created under this name, so the entry is marked missing but still gets its base
    // name. Without a dot in the name the suffix is empty.
    comic.path = "/gone";
    e = comicEntryFor(comic, dir.path());
    QVERIFY(e.missing);
    QCOMPARE(e.suffix, QString());
    QCOMPARE(e.baseName, QString("gone"));
}

// Gives the test a main without a GUI application, so no display is needed. The moc include after
// it is required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(tst_OrganizePattern)
#include "tst_organizepattern.moc"
