/*
 * Checks how parseComicInfo turns one issue answer and the chosen volume into the fields of a
 * comic. Each test starts from a comic full of old values, so a field that was rewritten, emptied
 * or left alone can be told apart. The issue JSON is built from a small base object plus the
 * members under test, wrapped as a service answer and parsed on a pool thread, while this thread
 * runs the event loop for a local fake service. Data-driven tests pair a _data method with the
 * test of the same name. They share that one server, whose state is reset before every row.
 */
#include "comicvinejsonparser.h"
#include "comicvinetestsupport.h"
#include "fakecomicvine.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QtConcurrent>

namespace {

using Fields = QMap<QString, QVariant>;

// The comic before the lookup: every field the mapping may write holds an old value.
ComicDB oldComic()
{
    ComicDB comic;
    // The comic's id and the info's id differ on purpose (12 and 34), so a mapping that mixed them
    // up would show.
    comic.id = 12;
    comic.path = QStringLiteral("/Star Knights (1991)/Star Knights 002.cbz");
    ComicInfo &info = comic.info;
    info.id = 34;
    info.title = QStringLiteral("old title");
    info.number = QStringLiteral("99");
    info.series = QStringLiteral("old series");
    info.volume = QStringLiteral("old volume");
    info.alternateSeries = QStringLiteral("old alternate");
    // One shared value for all six roles: a role that still reads "old person" after the mapping
    // was not touched.
    info.writer = info.penciller = info.inker = info.colorist = info.letterer = info.coverArtist
        = QStringLiteral("old person");
    info.date = QStringLiteral("01/01/1990");
    info.synopsis = QStringLiteral("old synopsis");
    info.characters = QStringLiteral("old character");
    info.storyArc = QStringLiteral("old arc");
    info.arcNumber = QStringLiteral("1");
    info.arcCount = QStringLiteral("2");
    info.locations = QStringLiteral("old place");
    info.teams = QStringLiteral("old team");
    info.count = 5;
    info.publisher = QStringLiteral("old publisher");
    info.rating = 4;
    // Starts as false so that a true after the mapping can only come from the mapping. comicVineID
    // is not set at all, and the first test relies on that.
    info.edited = false;
    return comic;
}

QVariant field(const ComicInfo &info, const QString &name)
{
    // The temporary byte array lives until the end of this full expression, so the pointer stays
    // valid for the call but must not be stored.
    return info.property(name.toLatin1().constData());
}

// The default of 12 issues keeps the volume description out of the synopsis, which takes it only
// for a one-issue volume. The blanks around the description let the synopsis test see that they
// are trimmed.
SelectedVolumeInfo nova(int issues = 12, const QString &description = QStringLiteral("  A volume.  "))
{
    return { QStringLiteral("4242"), issues, QStringLiteral("Nova Comics"), description, QString() };
}

QJsonObject issueWith(const QJsonObject &members)
{
    // Holds only id, name, number and volume. Dates, credits and descriptions are absent, so their
    // old values survive unless a test adds them.
    QJsonObject issue {
        { QStringLiteral("id"), 777 },
        { QStringLiteral("name"), QStringLiteral("The Burning Gate") },
        { QStringLiteral("issue_number"), QStringLiteral("2") },
        { QStringLiteral("volume"), QJsonObject { { QStringLiteral("id"), 4242 }, { QStringLiteral("name"), QStringLiteral("Star Knights") } } },
    };
    // insert replaces a key that is already there, so a test can override a base member as well as
    // add one.
    for (auto it = members.begin(); it != members.end(); ++it)
        issue.insert(it.key(), it.value());
    return issue;
}

} // namespace

class tst_ComicVineJsonParser : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once before everything and init before each test function and
    // each data row. The port therefore stays open for the whole run, while routes and recorded
    // requests do not leak from one row into the next.
    void initTestCase() { QVERIFY(m_server.listen()); }
    void init() { m_server.reset(); }

    void titleNumberSeriesAndVolumeFields();
    void roles_data();
    void roles();
    void dates_data();
    void dates();
    void synopsis_data();
    void synopsis();
    void namedCredits();
    void storyArcs_data();
    void storyArcs();
    void unusableAnswersLeaveTheComic_data();
    void unusableAnswersLeaveTheComic();

private:
    // The mapping blocks on its arc lookup, as on a worker task; the fake service answers here.
    ComicDB mapped(const QJsonObject &issue, const SelectedVolumeInfo &volume = nova())
    {
        // Wraps the issue the way the service delivers a single result. Tests of malformed answers
        // skip this step and hand their raw text to mappedAnswer.
        return mappedAnswer(QString::fromUtf8(CvTest::detailAnswer(issue)), volume);
    }
    ComicDB mappedAnswer(const QString &answer, const SelectedVolumeInfo &volume = nova())
    {
        const ComicDB comic = oldComic();
        const ComicVineConnection connection = CvTest::connectionTo(m_server.baseUrl());
        // The lambda captures by value, so the task owns its copies and may outlive this call if
        // the wait below times out.
        QFuture<ComicDB> future
            = QtConcurrent::run([=] { return parseComicInfo(comic, answer, volume, connection); });
        // qWaitFor keeps processing events, which lets the fake service reply. Calling result()
        // straight away would block this thread, and a mapping that waits for its arc answer would
        // never finish. After 30 seconds an empty comic is returned instead.
        if (!QTest::qWaitFor([&] { return future.isFinished(); }, 30000))
            return {};
        return future.result();
    }

    // Lives in the test's own thread and is shared by all tests; its base URL is read anew for
    // each mapping.
    FakeComicVine m_server;
};

void tst_ComicVineJsonParser::titleNumberSeriesAndVolumeFields()
{
    const ComicDB result = mapped(issueWith({}));
    const ComicInfo &info = result.info;
    QCOMPARE(info.title.toString(), QStringLiteral("The Burning Gate"));
    QCOMPARE(info.number.toString(), QStringLiteral("2"));
    QCOMPARE(info.series.toString(), QStringLiteral("Star Knights"));
    // Count and publisher come from the selected volume, not from the issue JSON.
    QCOMPARE(info.count.toInt(), 12);
    QCOMPARE(info.publisher.toString(), QStringLiteral("Nova Comics"));
    QVERIFY(info.edited);
    // Left alone: what the service does not say, and what the caller sets.
    QCOMPARE(info.volume.toString(), QStringLiteral("old volume"));
    QCOMPARE(info.alternateSeries.toString(), QStringLiteral("old alternate"));
    QCOMPARE(info.writer.toString(), QStringLiteral("old person"));
    QCOMPARE(info.date.toString(), QStringLiteral("01/01/1990"));
    QCOMPARE(info.storyArc.toString(), QStringLiteral("old arc"));
    QCOMPARE(info.rating, 4);
    // The issue's id 777 is not stored here by the mapping; the field keeps its initial null.
    QVERIFY(info.comicVineID.isNull());
    QCOMPARE(result.id, qulonglong(12));
    QCOMPARE(info.id, qulonglong(34));

    // Missing title and number take the missing value.
    QJsonObject bare = issueWith({});
    // One key is removed and the other set to JSON null, so both forms of "no value" are covered.
    // Unlike a missing date or credit list, they overwrite the old title and number. isNull is
    // used because toString would not tell a null from an empty text.
    bare.remove(QStringLiteral("name"));
    bare.insert(QStringLiteral("issue_number"), QJsonValue(QJsonValue::Null));
    const ComicDB untitled = mapped(bare);
    QVERIFY(untitled.info.title.isNull());
    QVERIFY(untitled.info.number.isNull());
    QCOMPARE(untitled.info.series.toString(), QStringLiteral("Star Knights"));
    // The argument itself is not changed.
    QCOMPARE(oldComic().info.title.toString(), QStringLiteral("old title"));
}

void tst_ComicVineJsonParser::roles_data()
{
    QTest::addColumn<QJsonValue>("credits");
    QTest::addColumn<Fields>("expected");

    // A null string compares equal to an empty one, so these rows check that no name is left, not
    // whether the field is null.
    const QString none;
    // Each name goes in front of those already found: A gives writer "A", then B gives "B\nA". B's
    // role text is split at the comma, so B is also the penciller. The roles nobody holds lose
    // "old person", because a list that is present replaces all six.
    QTest::addRow("names of one role come newest first")
        << QJsonValue(QJsonArray { CvTest::credit(QStringLiteral("A"), QStringLiteral("writer")),
                                   CvTest::credit(QStringLiteral("B"), QStringLiteral("writer, penciler")) })
        << Fields { { "writer", "B\nA" }, { "penciller", "B" }, { "inker", none }, { "colorist", none },
                    { "letterer", none }, { "coverArtist", none } };
    // Both spellings feed the same field, and the newest-first order holds across them: C, then D,
    // gives "D\nC".
    QTest::addRow("both spellings of penciller")
        << QJsonValue(QJsonArray { CvTest::credit(QStringLiteral("C"), QStringLiteral("penciller")),
                                   CvTest::credit(QStringLiteral("D"), QStringLiteral("penciler")) })
        << Fields { { "writer", none }, { "penciller", "D\nC" } };
    // " inker ,colorist" is split at the comma and each part trimmed before it is matched, so E
    // gets both roles.
    QTest::addRow("every role, blanks around the parts")
        << QJsonValue(QJsonArray { CvTest::credit(QStringLiteral("E"), QStringLiteral(" inker ,colorist")),
                                   CvTest::credit(QStringLiteral("F"), QStringLiteral("letterer,cover")) })
        << Fields { { "inker", "E" }, { "colorist", "E" }, { "letterer", "F" }, { "coverArtist", "F" },
                    { "writer", none } };
    QTest::addRow("other roles and other letter case are ignored")
        << QJsonValue(QJsonArray { CvTest::credit(QStringLiteral("G"), QStringLiteral("editor")),
                                   CvTest::credit(QStringLiteral("H"), QStringLiteral("Writer")),
                                   CvTest::credit(QStringLiteral("I")) })
        << Fields { { "writer", none }, { "penciller", none }, { "coverArtist", none } };
    QTest::addRow("an empty list empties every role")
        << QJsonValue(QJsonArray {}) << Fields { { "writer", none }, { "inker", none }, { "letterer", none } };
    // Null and a missing key mean that the service said nothing, so the old names stay, in
    // contrast to the empty list above.
    QTest::addRow("null leaves the roles")
        << QJsonValue(QJsonValue::Null) << Fields { { "writer", "old person" }, { "coverArtist", "old person" } };
    QTest::addRow("missing leaves the roles")
        << QJsonValue(QJsonValue::Undefined) << Fields { { "writer", "old person" }, { "inker", "old person" } };
}

void tst_ComicVineJsonParser::roles()
{
    QFETCH(QJsonValue, credits);
    // The alias is needed here: the comma in QMap<QString, QVariant> would be read as a separator
    // between macro arguments.
    QFETCH(Fields, expected);
    QJsonObject issue = issueWith({});
    // An undefined value in the table stands for an absent key, so nothing is inserted.
    if (!credits.isUndefined())
        issue.insert(QStringLiteral("person_credits"), credits);
    const ComicInfo info = mapped(issue).info;
    // Only the fields named in the row are compared; a role left out of a row is not checked
    // there.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(field(info, it.key()).toString(), it.value().toString());
}

void tst_ComicVineJsonParser::dates_data()
{
    QTest::addColumn<QJsonValue>("coverDate");
    QTest::addColumn<QString>("date");
    // The parts are turned round to day/month/year. The rows below show that exactly three parts
    // are required: with two or four, the old date stays whole rather than being partly filled.
    QTest::addRow("year-month-day") << QJsonValue(QStringLiteral("2011-09-28")) << "28/09/2011";
    QTest::addRow("year-month only") << QJsonValue(QStringLiteral("2011-09")) << "01/01/1990";
    QTest::addRow("four parts") << QJsonValue(QStringLiteral("2011-09-28-1")) << "01/01/1990";
    QTest::addRow("null") << QJsonValue(QJsonValue::Null) << "01/01/1990";
    QTest::addRow("missing") << QJsonValue(QJsonValue::Undefined) << "01/01/1990";
}

void tst_ComicVineJsonParser::dates()
{
    QFETCH(QJsonValue, coverDate);
    QFETCH(QString, date);
    QJsonObject issue = issueWith({});
    if (!coverDate.isUndefined())
        issue.insert(QStringLiteral("cover_date"), coverDate);
    QCOMPARE(mapped(issue).info.date.toString(), date);
}

void tst_ComicVineJsonParser::synopsis_data()
{
    QTest::addColumn<QJsonValue>("description");
    QTest::addColumn<QJsonValue>("deck");
    QTest::addColumn<int>("volumeIssues");
    QTest::addColumn<QString>("synopsis");

    const QJsonValue missing(QJsonValue::Undefined);
    const QJsonValue null(QJsonValue::Null);
    // The markup and the outer blanks must come through unchanged, and the deck is ignored while
    // the description has text.
    QTest::addRow("description as it comes")
        << QJsonValue(QStringLiteral(" <p>The gate <a href=\"/x/\">burns</a>.</p> ")) << QJsonValue(QStringLiteral("deck"))
        << 12 << " <p>The gate <a href=\"/x/\">burns</a>.</p> ";
    // A description of blanks only counts as none, although a description with text is not
    // trimmed.
    QTest::addRow("blank description, then the deck")
        << QJsonValue(QStringLiteral("   ")) << QJsonValue(QStringLiteral("One-shot.")) << 12 << "One-shot.";
    QTest::addRow("null description, then the deck") << null << QJsonValue(QStringLiteral("One-shot.")) << 12
                                                     << "One-shot.";
    // With one issue in the volume, its "  A volume.  " is used, trimmed. With two issues, as in
    // the next row, the text would describe more than this issue, and the old synopsis remains.
    QTest::addRow("neither, a one-shot volume gives its description") << missing << null << 1 << "A volume.";
    QTest::addRow("neither, a volume of two issues gives nothing") << missing << missing << 2 << "old synopsis";
}

void tst_ComicVineJsonParser::synopsis()
{
    QFETCH(QJsonValue, description);
    QFETCH(QJsonValue, deck);
    QFETCH(int, volumeIssues);
    QFETCH(QString, synopsis);
    QJsonObject issue = issueWith({});
    if (!description.isUndefined())
        issue.insert(QStringLiteral("description"), description);
    if (!deck.isUndefined())
        issue.insert(QStringLiteral("deck"), deck);
    QCOMPARE(mapped(issue, nova(volumeIssues)).info.synopsis.toString(), synopsis);
}

void tst_ComicVineJsonParser::namedCredits()
{
    const QJsonObject issue = issueWith({
        { QStringLiteral("character_credits"),
          QJsonArray { CvTest::credit(QStringLiteral("Ayla")), CvTest::credit(QStringLiteral("Brann")) } },
        { QStringLiteral("location_credits"), QJsonArray { CvTest::credit(QStringLiteral("The Gate")) } },
        { QStringLiteral("team_credits"), QJsonValue(QJsonValue::Null) },
    });
    const ComicInfo info = mapped(issue).info;
    // These names keep the order of the answer, whereas the person roles put the newest first. The
    // null team list leaves the old teams.
    QCOMPARE(info.characters.toString(), QStringLiteral("Ayla\nBrann"));
    QCOMPARE(info.locations.toString(), QStringLiteral("The Gate"));
    QCOMPARE(info.teams.toString(), QStringLiteral("old team"));
}

void tst_ComicVineJsonParser::storyArcs_data()
{
    QTest::addColumn<QString>("arcAnswer"); // "listed", "missing", "empty", "noIssues", "404"
    QTest::addColumn<QString>("storyArc");
    QTest::addColumn<QString>("arcNumber");
    QTest::addColumn<QString>("arcCount");

    // The number is the 1-based position of this issue in the arc's list and the count is the
    // length of that list: id 777 stands third among eight entries.
    QTest::addRow("third of eight") << "listed" << "Dark Sun" << "3" << "8";
    // A position of 0 would be written for an issue its arc does not list: the arc is kept instead.
    QTest::addRow("issue not in the arc's list") << "missing" << "old arc" << "1" << "2";
    QTest::addRow("arc without results") << "empty" << "old arc" << "1" << "2";
    QTest::addRow("arc without an issue list") << "noIssues" << "old arc" << "1" << "2";
    QTest::addRow("arc lookup fails") << "404" << "old arc" << "1" << "2";
}

void tst_ComicVineJsonParser::storyArcs()
{
    QFETCH(QString, arcAnswer);
    QFETCH(QString, storyArc);
    QFETCH(QString, arcNumber);
    QFETCH(QString, arcCount);

    // The path ends in the id of the first arc credit, 55. The lambda copies arcAnswer because the
    // server calls it later, from the event loop. All its returns must have the same type, as the
    // return type is deduced.
    m_server.route(QStringLiteral("/api/story_arc/4045-55/"), [arcAnswer](const FakeComicVine::Request &) {
        QJsonArray issues;
        // For "listed" the ids are 901, 902, 777, 904 to 908, and 777 is the id issueWith gives
        // the issue. For "missing" the third is 903, so the search finds nothing in a list that is
        // otherwise normal.
        for (int i = 1; i <= 8; ++i)
            issues.append(QJsonObject { { QStringLiteral("id"), (arcAnswer == QLatin1String("listed") && i == 3) ? 777 : 900 + i },
                                        { QStringLiteral("name"), QStringLiteral("part %1").arg(i) } });
        if (arcAnswer == QLatin1String("empty"))
            return FakeComicVine::json(CvTest::listAnswer({}, 0));
        if (arcAnswer == QLatin1String("noIssues"))
            return FakeComicVine::json(CvTest::detailAnswer({ { QStringLiteral("id"), 55 } }));
        if (arcAnswer == QLatin1String("404"))
            return FakeComicVine::Reply { 404, "text/html", "<html>gone</html>", FakeComicVine::Reply::Kind::Complete };
        return FakeComicVine::json(
            CvTest::detailAnswer({ { QStringLiteral("id"), 55 }, { QStringLiteral("issues"), issues } }));
    });
    // The expected name "Dark Sun" comes from this credit, since the arc object built above
    // carries no name. The second arc has no route.
    const QJsonObject issue = issueWith({ { QStringLiteral("story_arc_credits"),
                                            QJsonArray { CvTest::credit(QStringLiteral("Dark Sun"), QString(), 55),
                                                         CvTest::credit(QStringLiteral("Second Arc"), QString(), 56) } } });
    const ComicInfo info = mapped(issue).info;
    QCOMPARE(info.storyArc.toString(), storyArc);
    QCOMPARE(info.arcNumber.toString(), arcNumber);
    QCOMPARE(info.arcCount.toString(), arcCount);
    // Only the first arc is looked up, with the key.
    QCOMPARE(m_server.requests().size(), 1);
    // Compared as raw text, so the order of the two parameters matters too. The count of one holds
    // for the failing rows as well: a failed lookup is neither repeated nor followed by one for
    // the second arc.
    QCOMPARE(m_server.requests().first().rawQuery, "api_key=" + CvTest::testKey.toLatin1() + "&format=json");

    // No arcs, no lookup.
    m_server.clearRequests();
    mapped(issueWith({ { QStringLiteral("story_arc_credits"), QJsonArray {} } }));
    QVERIFY(m_server.requests().isEmpty());
}

void tst_ComicVineJsonParser::unusableAnswersLeaveTheComic_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addRow("no results") << CvTest::listAnswer({}, 0);
    QTest::addRow("negative total") << CvTest::listAnswer({}, -3);
    // Has a result with a name but no total. The name "x" must not reach the title: without a
    // positive total the result is not used.
    QTest::addRow("no total") << QByteArray(R"({"status_code":1,"error":"OK","results":{"name":"x"}})");
    QTest::addRow("syntax error") << QByteArray(R"({"status_code":1,"results":{"name":)");
    QTest::addRow("not JSON at all") << QByteArray("<html>502</html>");
}

void tst_ComicVineJsonParser::unusableAnswersLeaveTheComic()
{
    QFETCH(QByteArray, answer);
    const ComicDB result = mappedAnswer(QString::fromUtf8(answer));
    QCOMPARE(result.info.title.toString(), QStringLiteral("old title"));
    // The volume passed in has 12 issues and another publisher, so 5 and "old publisher" show that
    // an unusable answer also stops the volume's data from being written.
    QCOMPARE(result.info.count.toInt(), 5);
    QCOMPARE(result.info.publisher.toString(), QStringLiteral("old publisher"));
    QVERIFY(!result.info.edited);
    QVERIFY(m_server.requests().isEmpty());
}

// Provides a main with a QCoreApplication, whose event loop the waiting and the fake service need,
// without a GUI. The moc output is included after it because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(tst_ComicVineJsonParser)
#include "tst_comicvinejsonparser.moc"
