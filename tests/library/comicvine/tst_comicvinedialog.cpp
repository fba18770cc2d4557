/*
 * Drives a ComicVineDialog with mouse clicks against a local FakeComicVine server and checks three
 * things: the page shown, the requests the server received and the row left in the library's
 * SQLite file. A library of three comics is scanned once, and its database bytes are kept and
 * written back before each case, so cases may change rows freely. The default routes are also
 * rebuilt before each case, and a case that needs an error, a silent server or a held answer
 * replaces a route before it clicks. Messages of the dialog go into a list instead of a box, so
 * waiting for that list to fill is how a case learns of a failure. Log lines from all cases pile
 * up and are searched for the API key at the very end.
 */
#include "comicfixtures.h"
#include "comicvinedialog.h"
#include "comicvinetestsupport.h"
#include "fakecomicvine.h"
#include "libraryfixtures.h"
#include "libraryscan.h"
#include "localcomiclistmodel.h"
#include "logcapture.h"
#include "scrapertableview.h"
#include "searchsinglecomic.h"
#include "searchvolume.h"
#include "selectcomic.h"
#include "selectvolume.h"
#include "seriesquestion.h"
#include "sortvolumecomics.h"
#include "titleheader.h"
#include "volumecomicsmodel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Qt's own messages (network warnings among them) as the program's handler would log them.
QStringList &qtMessages()
{
    // Created on the first call, so a message that comes early still finds a constructed list.
    static QStringList messages;
    return messages;
}
QtMessageHandler previousHandler = nullptr;
// Stores the text and then passes the message on, so installing this handler hides nothing from
// the test output. The pointer is null when no handler was there before, in which case the text is
// only stored.
void keepQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    qtMessages().append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// Serves three purposes at once: the folder on disk, the name looked up in the folder table, and
// the search text the dialog is expected to propose when a comic has no series of its own.
const QString folderName = QStringLiteral("Star Knights (1991)");
// What the exact search for the folder's name sends: the name percent-encoded as UTF-8.
const QByteArray exactFolderQuery = "filter=name:Star%20Knights%20%281991%29&offset=0";

// Builds the detail of one issue from its number. For 2 that is id 9002, "Chapter 2", cover date
// 1991-02-15 and "<p>Part 2.</p>". The date pattern has a fixed 0 before the month, so the number
// must stay between 1 and 9. Pat Pencil has two roles in one string, which must end up in two
// columns, penciller and coverArtist.
QJsonObject issueDetail(int number)
{
    return {
        { QStringLiteral("id"), 9000 + number },
        { QStringLiteral("name"), QStringLiteral("Chapter %1").arg(number) },
        { QStringLiteral("issue_number"), QString::number(number) },
        { QStringLiteral("volume"), QJsonObject { { QStringLiteral("id"), 4242 }, { QStringLiteral("name"), QStringLiteral("Star Knights") } } },
        { QStringLiteral("cover_date"), QStringLiteral("1991-0%1-15").arg(number) },
        { QStringLiteral("description"), QStringLiteral("<p>Part %1.</p>").arg(number) },
        { QStringLiteral("person_credits"),
          QJsonArray { CvTest::credit(QStringLiteral("Ann Author"), QStringLiteral("writer")),
                       CvTest::credit(QStringLiteral("Pat Pencil"), QStringLiteral("penciler, cover")) } },
        { QStringLiteral("character_credits"), QJsonArray { CvTest::credit(QStringLiteral("Ayla")) } },
    };
}

} // namespace

// Qt Test runs the private slots in the order they are declared, apart from those with special
// names: initTestCase runs once first, init before each case and each data row, cleanupTestCase
// once last, and searchErrors_data feeds searchErrors. The helpers stay outside the slots section,
// or they would be taken for cases.
class tst_ComicVineDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void oneComic();
    void oneComicBackTargets();
    void wholeSeries();
    void wholeSeriesWithAFailedLookup();
    void comicByComic();
    void searchErrors_data();
    void searchErrors();
    void searchTimeOut();
    void issueListTimeOut();
    void failedDetailLookupStays();
    void databaseErrorStays();
    void noKeyNoRequest();
    void answersOfALeftRunAreDropped();
    void emptySearchReturnsToTheSearch();
    void whatWasSavedMeanwhileStays();
    void closedWhileLoadingWritesNothing();

private:
    std::unique_ptr<ComicVineDialog> dialogFor(const QList<int> &comicIndexes);
    void click(QPushButton *button);
    bool onPage(ComicVineDialog &dialog, QWidget *page);
    QString row(int comicIndex, const QString &columns) const;
    void chooseSeriesAndIssue(ComicVineDialog &dialog, int issueRow);
    // The detail of issue 2 is held once m_holdDetails is set (the page's own preview of it is not).
    void holdIssueDetailOnceChosen();

    FakeComicVine m_server;
    QTemporaryDir m_dir;
    // Both paths lie inside m_dir, so the library disappears with the temporary folder when the
    // test object is destroyed.
    QString m_root;
    QString m_databaseFile;
    // The database file as the scanner left it, read once in initTestCase and written back by
    // init.
    QByteArray m_pristine;
    // Loaded once and reused by all cases. The ids in it stay valid because init restores the same
    // database bytes. Index 0 is "Star Knights 001.cbz", and the indexes given to dialogFor and
    // row refer to this list.
    QList<ComicDB> m_comics;
    CvTest::MemoryKeyStore m_store;
    // Filled by the asker that dialogFor installs. Cases compare its size with 1 or with empty, so
    // init has to clear it.
    QList<CvTest::Message> m_messages;
    std::shared_ptr<CapturingDestination> m_log;
    // Read by the route each time a request arrives, so a case can switch from immediate to held
    // answers without replacing the route.
    bool m_holdDetails = false;
};

void tst_ComicVineDialog::initTestCase()
{
    // The server has to listen first, because its base URL goes into the settings on the next
    // line.
    QVERIFY(m_server.listen());
    CvTest::pointSettingsAt(m_server.baseUrl());
    previousHandler = qInstallMessageHandler(keepQtMessage);
    m_log = std::make_shared<CapturingDestination>();
    QsLogging::Logger::instance().addDestination(m_log);
    // The most detailed level is switched on so that the search for the key in cleanupTestCase
    // also covers trace lines.
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);

    // A real library made by the scanner: three comics in a folder named after their series.
    m_root = m_dir.filePath(QStringLiteral("library"));
    for (int i = 1; i <= 3; ++i) {
        // The number is padded to three digits: for i = 2 the file is "library/Star Knights
        // (1991)/Star Knights 002.cbz".
        const QString file = m_root + QStringLiteral("/%1/Star Knights %2.cbz").arg(folderName).arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QString error;
        // The two pages get the numbers 11 and 12, then 21 and 22, then 31 and 32, so no number is
        // used twice in the library.
        QVERIFY2(ComicFixtures::makeArchive(file, ComicFixtures::Packer::ZipStored,
                                            { { QStringLiteral("p1.jpg"), ComicFixtures::pageImage(i * 10 + 1) },
                                              { QStringLiteral("p2.jpg"), ComicFixtures::pageImage(i * 10 + 2) } },
                                            &error),
                 qPrintable(error));
    }
    QString error;
    QVERIFY2(LibraryScan::scan(m_root, &error), qPrintable(error));
    m_databaseFile = libraryDatabaseFilePath(m_root);
    QFile database(m_databaseFile);
    QVERIFY(database.open(QIODevice::ReadOnly));
    // The copy is taken after the scan and before any dialog exists, so it holds three comics
    // without scraped data.
    m_pristine = database.readAll();

    QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(m_root));
    QVERIFY(db.isOpen());
    // The id comes back as text. A failed lookup would convert to 0, and the size check on the
    // comics below would then be likely to catch it.
    const qulonglong folderId = LibraryFixtures::sqlite(m_databaseFile,
        QStringLiteral("SELECT id FROM folder WHERE name = '%1'").arg(folderName)).toULongLong();
    m_comics = DBHelper::getSortedComicsFromParent(folderId, db);
    DataBaseManagement::removeConnection(db);
    // Later cases address comics by position, so both the count and the sort order are pinned
    // here.
    QCOMPARE(m_comics.size(), 3);
    QCOMPARE(m_comics.first().name, QStringLiteral("Star Knights 001.cbz"));
}

void tst_ComicVineDialog::cleanupTestCase()
{
    // The key travels in request addresses: nothing of it may reach the log.
    qInstallMessageHandler(previousHandler);
    // The handler is put back before the list is read, so nothing is added while the lines are
    // checked.
    const QStringList lines = m_log->lines() + qtMessages();
    // With nothing captured the loop below would pass without checking a single line, so an empty
    // list counts as a failure.
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines)
        QVERIFY2(!line.contains(CvTest::testKey), qPrintable(line));
}

void tst_ComicVineDialog::init()
{
    // Every case starts from the scanned library.
    QFile database(m_databaseFile);
    // The old content must go completely: a case may have made the file longer, and leftover bytes
    // behind the restored ones would not match the scanned library. Comparing the written size
    // catches a short write.
    QVERIFY(database.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(database.write(m_pristine), m_pristine.size());
    // Closing flushes the bytes to disk before a dialog or a query opens the same file.
    database.close();

    // These are the states that cases alter: noKeyNoRequest takes the key away, and many cases
    // replace routes. Resetting the server also starts its request record afresh, which the exact
    // request counts rely on. It must come before the routes below are added. m_holdDetails is not
    // reset here but in holdIssueDetailOnceChosen.
    m_messages.clear();
    m_store.hasKey = true;
    m_store.key = CvTest::testKey;
    m_server.reset();

    const QString cover = m_server.url(QStringLiteral("/covers/4242.png"));
    // The Annual is sent first although it sorts second, so finding "Star Knights" in row 0 shows
    // that the dialog sorts the list itself. The 12 and "Nova Comics" of volume 4242 later appear
    // in the comic's count and publisher columns.
    const QByteArray volumes = CvTest::listAnswer(
        { CvTest::volume(4243, QStringLiteral("Star Knights Annual"), QStringLiteral("1993"), 2, QStringLiteral("Nova Comics"), cover),
          CvTest::volume(4242, QStringLiteral("Star Knights"), QStringLiteral("1991"), 12, QStringLiteral("Nova Comics"), cover) },
        2);
    // An exact search asks the first address and a loose one the second. Both give the same answer
    // unless a case replaces one of them.
    for (const QString &path : { QStringLiteral("/api/volumes/"), QStringLiteral("/api/search/") })
        m_server.route(path, [volumes](const FakeComicVine::Request &) { return FakeComicVine::json(volumes); });
    const QByteArray png = CvTest::picture(40, 60);
    m_server.route(QStringLiteral("/covers/4242.png"), [png](const FakeComicVine::Request &) { return FakeComicVine::json(png); });
    for (const int id : { 4242, 4243 }) {
        m_server.route(QStringLiteral("/api/volume/4050-%1/").arg(id), [](const FakeComicVine::Request &) {
            return FakeComicVine::json(CvTest::detailAnswer({ { QStringLiteral("description"), QStringLiteral("<p>Knights.</p>") } }));
        });
    }
    // Only volume 4242 has issues. Any other filter gets a valid but empty list, so a wrongly
    // chosen series shows up as missing rows.
    m_server.route(QStringLiteral("/api/issues/"), [](const FakeComicVine::Request &request) {
        QJsonArray issues;
        if (request.query.queryItemValue(QStringLiteral("filter")) == QLatin1String("volume:4242")) {
            // The order is deliberately mixed: the cases expect issue n in row n - 1, which holds
            // only if the dialog sorts by number.
            for (const int number : { 5, 3, 1, 4, 2 })
                issues.append(CvTest::issueRow(9000 + number, QString::number(number), QStringLiteral("Chapter %1").arg(number), QString()));
        }
        return FakeComicVine::json(CvTest::listAnswer(issues, int(issues.size())));
    });
    // The ids 9001 to 9005 match those in the issue list above, so each listed issue has a detail
    // to fetch.
    for (int number = 1; number <= 5; ++number) {
        const QByteArray detail = CvTest::detailAnswer(issueDetail(number));
        m_server.route(QStringLiteral("/api/issue/4000-%1/").arg(9000 + number),
                       [detail](const FakeComicVine::Request &) { return FakeComicVine::json(detail); });
    }
}

// Returns a dialog that is set up but not yet shown, so the caller can attach signal spies first.
// The dialog gets pointers to m_store and m_messages, which are members and outlive the dialogs
// that the cases hold as locals. Each index must be 0, 1 or 2.
std::unique_ptr<ComicVineDialog> tst_ComicVineDialog::dialogFor(const QList<int> &comicIndexes)
{
    auto dialog = std::make_unique<ComicVineDialog>(nullptr, &m_store);
    dialog->setMessageAsker(CvTest::recordingAsker(&m_messages));
    dialog->setLibraryDataPath(libraryDataFolderPath(m_root));
    dialog->setLibraryRootPath(m_root);
    QList<ComicDB> comics;
    for (const int index : comicIndexes)
        comics.append(m_comics.at(index));
    dialog->setComics(comics);
    return dialog;
}

void tst_ComicVineDialog::click(QPushButton *button)
{
    // A hidden button is something the user could not press, so reaching one means the wizard is
    // on a different page than the case assumes. A failed check leaves only this helper, and the
    // calling case goes on with its next line.
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Runs the event loop until the page is current, for at most 30 seconds, and returns false after
// that so the caller's QVERIFY fails at its own line. It is true at once if the page is already
// current, so it cannot prove by itself that an answer was handled.
bool tst_ComicVineDialog::onPage(ComicVineDialog &dialog, QWidget *page)
{
    return QTest::qWaitFor([&] { return dialog.content()->currentWidget() == page; }, 30000);
}

// Reads columns of one comic's info straight from the database file, joined by "|". The text goes
// into the statement as SQL, so expressions work too: "comicVineID IS NULL, edited" gives "1|0"
// for an untouched comic. A missing value is asked for with IS NULL rather than compared as empty
// text.
QString tst_ComicVineDialog::row(int comicIndex, const QString &columns) const
{
    return LibraryFixtures::sqlite(m_databaseFile,
                                   QStringLiteral("SELECT %1 FROM comic_info ci JOIN comic c ON c.comicInfoId = ci.id "
                                                  "WHERE c.id = %2")
                                       .arg(columns)
                                       .arg(m_comics.at(comicIndex).id));
}

// From a series list: "Star Knights" (row 1 once sorted by name), then the issue in `issueRow`.
void tst_ComicVineDialog::chooseSeriesAndIssue(ComicVineDialog &dialog, int issueRow)
{
    // The caller must already have started a search. This waits for its result, and the issue list
    // is awaited in the same way below.
    QVERIFY(onPage(dialog, dialog.selectVolumePage()));
    ScraperTableView *series = dialog.selectVolumePage()->table();
    QCOMPARE(series->model()->index(0, 0).data().toString(), QStringLiteral("Star Knights"));
    // The items of a table view receive mouse events through its viewport, and visualRect is given
    // in viewport coordinates, so both have to be used together.
    QTest::mouseClick(series->viewport(), Qt::LeftButton, {}, series->visualRect(series->model()->index(0, 0)).center());
    click(dialog.nextButton());
    QVERIFY(onPage(dialog, dialog.selectComicPage()));
    ScraperTableView *issues = dialog.selectComicPage()->table();
    // Row 1 must show issue "2". This checks the sorting before the click, so a wrong order fails
    // here and not later as wrong data. The issue is left selected and next is not pressed, as
    // callers first want to check or change something.
    QCOMPARE(issues->model()->index(issueRow, 0).data().toString(), QString::number(issueRow + 1));
    QTest::mouseClick(issues->viewport(), Qt::LeftButton, {}, issues->visualRect(issues->model()->index(issueRow, 0)).center());
}

// The plain path for a single comic, from search page to written row. It uses the middle comic so
// that a write to a neighbour on either side would be noticed.
void tst_ComicVineDialog::oneComic()
{
    auto dialog = dialogFor({ 1 });
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    dialog->show();
    QCOMPARE(dialog->mode(), ComicVineDialog::OneComic);
    QCOMPARE(dialog->titleHeader()->subTitle(), QStringLiteral("Star Knights 002.cbz"));
    QCOMPARE(dialog->content()->currentWidget(), dialog->searchSingleComicPage());
    // Neither volume nor series nor alternate series: the folder's name.
    QCOMPARE(dialog->searchSingleComicPage()->getVolumeInfo(), folderName);
    QVERIFY(!dialog->skipButton()->isVisible());
    QVERIFY(dialog->searchButton()->isDefault());

    click(dialog->searchButton());
    chooseSeriesAndIssue(*dialog, 1);
    // The count shows that one click sends one search. Only the end of the query is compared, so
    // the parameters in front of it are left open.
    const QList<FakeComicVine::Request> searches = m_server.requestsTo(QStringLiteral("/api/volumes/"));
    QCOMPARE(searches.size(), 1);
    QVERIFY2(searches.first().rawQuery.endsWith(exactFolderQuery), searches.first().rawQuery);
    QCOMPARE(m_server.requestsTo(QStringLiteral("/api/issues/")).first().query.queryItemValue(QStringLiteral("filter")),
             QStringLiteral("volume:4242"));

    click(dialog->nextButton());
    // The wait counts signals emitted after it begins. That works because the detail still has to
    // come from the server, so the dialog cannot finish inside the click itself.
    QVERIFY(accepted.wait(30000));
    QVERIFY(m_messages.isEmpty());
    // The values come from two answers. Title, number, credits and date are from the issue detail,
    // with 1991-02-15 turned into 15/02/1991, while count 12 and the publisher are from the chosen
    // row of the series list.
    QCOMPARE(row(1, QStringLiteral("title, number, series, writer, penciller, coverArtist, date, synopsis, "
                                   "characters, count, publisher, comicVineID, edited")),
             QStringLiteral("Chapter 2|2|Star Knights|Ann Author|Pat Pencil|Pat Pencil|15/02/1991|<p>Part 2.</p>|"
                            "Ayla|12|Nova Comics|9002|1"));
    // The other comics of the library are untouched.
    QCOMPARE(row(0, QStringLiteral("title IS NULL, comicVineID IS NULL, edited")), QStringLiteral("1|1|0"));
    QCOMPARE(row(2, QStringLiteral("title IS NULL, comicVineID IS NULL, edited")), QStringLiteral("1|1|0"));
}

// Goes forward to the issue list and then back twice, checking that each step restores the earlier
// page with its content.
void tst_ComicVineDialog::oneComicBackTargets()
{
    auto dialog = dialogFor({ 0 });
    dialog->show();
    // This differs from the proposed folder name, so finding it again at the end shows that the
    // typed text was kept and not proposed anew.
    dialog->searchSingleComicPage()->setVolumeInfo(QStringLiteral("Star Knights"));
    click(dialog->searchButton());
    chooseSeriesAndIssue(*dialog, 0);
    // Taken once both lists are loaded. An equal number after going back means the series list was
    // reused.
    const int requestsOnIssueList = int(m_server.requestsTo(QStringLiteral("/api/issues/")).size()
                                        + m_server.requestsTo(QStringLiteral("/api/volumes/")).size());

    // Back on the issue list: the series list, as it was, without a new request.
    click(dialog->backButton());
    QCOMPARE(dialog->content()->currentWidget(), dialog->selectVolumePage());
    QCOMPARE(dialog->step(), ComicVineDialog::ChoosingSeries);
    QCOMPARE(dialog->selectVolumePage()->table()->model()->rowCount(), 2);
    QCOMPARE(int(m_server.requestsTo(QStringLiteral("/api/issues/")).size()
                 + m_server.requestsTo(QStringLiteral("/api/volumes/")).size()),
             requestsOnIssueList);
    // Back on the series list: the search page with the last search text.
    click(dialog->backButton());
    QCOMPARE(dialog->content()->currentWidget(), dialog->searchSingleComicPage());
    QCOMPARE(dialog->searchSingleComicPage()->getVolumeInfo(), QStringLiteral("Star Knights"));
    QVERIFY(!dialog->backButton()->isVisible());
    QVERIFY(dialog->isVisible());
}

// Three comics are matched with one series, and the sorting page pairs them with its issues row by
// row.
void tst_ComicVineDialog::wholeSeries()
{
    auto dialog = dialogFor({ 0, 1, 2 });
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    dialog->show();
    QCOMPARE(dialog->titleHeader()->subTitle(), QStringLiteral("3 comics selected"));
    QCOMPARE(dialog->content()->currentWidget(), dialog->seriesQuestionPage());
    QVERIFY(dialog->seriesQuestionPage()->yesButton()->isChecked());
    click(dialog->nextButton());
    QCOMPARE(dialog->mode(), ComicVineDialog::WholeSeries);
    QCOMPARE(dialog->content()->currentWidget(), dialog->searchVolumePage());
    QCOMPARE(dialog->searchVolumePage()->getVolumeInfo(), folderName);

    click(dialog->searchButton());
    QVERIFY(onPage(*dialog, dialog->selectVolumePage()));
    // No row is clicked before next, so this depends on the first series being preselected. Only
    // volume 4242 has issues, and the issues checked below confirm that it was the one taken.
    click(dialog->nextButton());
    QVERIFY(onPage(*dialog, dialog->sortVolumeComicsPage()));
    SortVolumeComics *sort = dialog->sortVolumeComicsPage();
    // Three comics beside five issues: two empty rows under the comics.
    QCOMPARE(sort->localComicsModel()->rowCount(), 5);
    QCOMPARE(sort->issuesModel()->getIssueNumber(0), QStringLiteral("1"));

    // Back returns to the series list; next brings the issues again.
    click(dialog->backButton());
    QCOMPARE(dialog->content()->currentWidget(), dialog->selectVolumePage());
    click(dialog->nextButton());
    QVERIFY(onPage(*dialog, dialog->sortVolumeComicsPage()));

    click(dialog->nextButton());
    QVERIFY(accepted.wait(30000));
    QVERIFY(m_messages.isEmpty());
    // Comic i is paired with issue i + 1: for i = 0 the row is "Chapter 1|1|9001|12|Nova
    // Comics|1". The marker %1 occurs twice and one arg call fills both. Issues 4 and 5 have no
    // comic beside them and are not written.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(row(i, QStringLiteral("title, number, comicVineID, count, publisher, edited")),
                 QStringLiteral("Chapter %1|%1|%2|12|Nova Comics|1").arg(i + 1).arg(9001 + i));
}

// One of three details is missing on the server. The run must still write the other two comics and
// must not close the dialog as if all had gone well.
void tst_ComicVineDialog::wholeSeriesWithAFailedLookup()
{
    // Replaces the route that init set for issue 2 only. The failure is given both as HTTP status
    // 404 and as an error inside the JSON body, and the text of the latter must reach the message.
    m_server.route(QStringLiteral("/api/issue/4000-9002/"), [](const FakeComicVine::Request &) {
        return FakeComicVine::json(CvTest::errorAnswer(101, QStringLiteral("Object Not Found")), 404);
    });
    auto dialog = dialogFor({ 0, 1, 2 });
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    dialog->show();
    click(dialog->nextButton());
    click(dialog->searchButton());
    QVERIFY(onPage(*dialog, dialog->selectVolumePage()));
    click(dialog->nextButton());
    QVERIFY(onPage(*dialog, dialog->sortVolumeComicsPage()));
    click(dialog->nextButton());

    // The failure is said and the wizard stays on the sorting page; the others are written.
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
    QCOMPARE(m_messages.first().kind, DialogAskers::MessageKind::Critical);
    QVERIFY2(m_messages.first().text.contains(QStringLiteral("1 of 3")), qPrintable(m_messages.first().text));
    QVERIFY(m_messages.first().text.contains(QStringLiteral("Object Not Found")));
    QCOMPARE(dialog->content()->currentWidget(), dialog->sortVolumeComicsPage());
    QVERIFY(dialog->isVisible());
    QCOMPARE(accepted.size(), 0);
    QCOMPARE(row(0, QStringLiteral("comicVineID, edited")), QStringLiteral("9001|1"));
    QCOMPARE(row(1, QStringLiteral("comicVineID IS NULL, edited")), QStringLiteral("1|0"));
    QCOMPARE(row(2, QStringLiteral("comicVineID, edited")), QStringLiteral("9003|1"));
}

// Answers no to the series question, writes the first comic and skips the other two. This covers
// how the wizard moves from one comic to the next and how it ends when the last one is not
// scraped.
void tst_ComicVineDialog::comicByComic()
{
    auto dialog = dialogFor({ 0, 1, 2 });
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    dialog->show();
    dialog->seriesQuestionPage()->noButton()->setChecked(true);
    click(dialog->nextButton());
    QCOMPARE(dialog->mode(), ComicVineDialog::ComicByComic);
    QCOMPARE(dialog->titleHeader()->subTitle(), QStringLiteral("comic 1 of 3 - Star Knights 001.cbz"));
    // The first search starts by itself, by exact name.
    QVERIFY(onPage(*dialog, dialog->selectVolumePage()));
    QCOMPARE(m_server.requestsTo(QStringLiteral("/api/volumes/")).size(), 1);
    QVERIFY(m_server.requestsTo(QStringLiteral("/api/volumes/")).first().rawQuery.endsWith(exactFolderQuery));
    QVERIFY(dialog->skipButton()->isVisible());

    chooseSeriesAndIssue(*dialog, 0);
    QVERIFY(dialog->skipButton()->isVisible());
    click(dialog->nextButton());

    // After the first comic is written, the second one's search page, without a search.
    QVERIFY(onPage(*dialog, dialog->searchSingleComicPage()));
    QCOMPARE(row(0, QStringLiteral("title, comicVineID")), QStringLiteral("Chapter 1|9001"));
    QCOMPARE(dialog->titleHeader()->subTitle(), QStringLiteral("comic 2 of 3 - Star Knights 002.cbz"));
    QCOMPARE(dialog->searchSingleComicPage()->getVolumeInfo(), folderName);
    // Still the one search of the first comic: the second has its text filled in but has sent
    // nothing.
    QCOMPARE(m_server.requestsTo(QStringLiteral("/api/volumes/")).size(), 1);
    // The index counts from 0 while the title counts from 1, so index 1 goes with "comic 2 of 3".
    QCOMPARE(dialog->currentIndex(), 1);

    click(dialog->skipButton());
    QCOMPARE(dialog->titleHeader()->subTitle(), QStringLiteral("comic 3 of 3 - Star Knights 003.cbz"));
    QCOMPARE(accepted.size(), 0);
    // Skipping the last comic ends the run.
    click(dialog->skipButton());
    // Only a signal emitted after this point is counted, so the end of the run has to come through
    // the event loop and not inside the click.
    QVERIFY(accepted.wait(30000));
    QCOMPARE(row(1, QStringLiteral("comicVineID IS NULL, edited")), QStringLiteral("1|0"));
    QCOMPARE(row(2, QStringLiteral("comicVineID IS NULL, edited")), QStringLiteral("1|0"));
    QVERIFY(m_messages.isEmpty());
}

// The column names must match those fetched in searchErrors. Each row gives the HTTP status, the
// body and the exact message text expected.
void tst_ComicVineDialog::searchErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addRow("invalid key") << 401 << CvTest::errorAnswer(100, QStringLiteral("Invalid API Key")) << "Invalid API Key";
    // Without this a rate limit would read as "nothing found".
    QTest::addRow("rate limit") << 420 << CvTest::errorAnswer(107, QStringLiteral("Rate limit exceeded"))
                                << "Rate limit exceeded";
    // The body cannot be parsed, so the expected text is that of the parser and not something the
    // server sent.
    QTest::addRow("not JSON") << 502 << QByteArray("<html>Bad gateway</html>") << "Json syntax error";
}

// Runs once per row, each time with fresh routes from init. A failed search must be reported once
// and leave the user on the search page with the typed text, ready to try again.
void tst_ComicVineDialog::searchErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    // Only the exact search address is replaced, as the search page starts with exact matching on.
    m_server.route(QStringLiteral("/api/volumes/"),
                   [status, body](const FakeComicVine::Request &) { return FakeComicVine::json(body, status); });
    auto dialog = dialogFor({ 2 });
    dialog->show();
    dialog->searchSingleComicPage()->setVolumeInfo(QStringLiteral("Knights"));
    click(dialog->searchButton());
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
    QCOMPARE(m_messages.first().kind, DialogAskers::MessageKind::Critical);
    QCOMPARE(m_messages.first().title, QStringLiteral("Error connecting to ComicVine"));
    QCOMPARE(m_messages.first().text, text);
    QCOMPARE(dialog->content()->currentWidget(), dialog->searchSingleComicPage());
    QCOMPARE(dialog->searchSingleComicPage()->getVolumeInfo(), QStringLiteral("Knights"));
    QVERIFY(dialog->isVisible());
}

// The server takes the request and sends nothing, so the dialog's own time limit has to end the
// wait, within the 30 seconds allowed here. Unlike an error answer, this is reported as a warning.
void tst_ComicVineDialog::searchTimeOut()
{
    m_server.route(QStringLiteral("/api/volumes/"), [](const FakeComicVine::Request &) {
        FakeComicVine::Reply silent;
        silent.kind = FakeComicVine::Reply::Kind::Silent;
        return silent;
    });
    auto dialog = dialogFor({ 0, 1 });
    dialog->show();
    click(dialog->nextButton()); // one series
    dialog->searchVolumePage()->setVolumeInfo(QStringLiteral("Star Knights"));
    click(dialog->searchButton());
    // Index 0 is the loading page. It can be checked directly after the click because the time-out
    // needs the event loop, which has not run yet.
    QCOMPARE(dialog->content()->currentIndex(), 0);
    QVERIFY(dialog->loadingLabel()->text().contains(QStringLiteral("Looking for volume...")));
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
    QCOMPARE(m_messages.first().kind, DialogAskers::MessageKind::Warning);
    QCOMPARE(m_messages.first().title, QStringLiteral("Comic Vine error"));
    QCOMPARE(m_messages.first().text, QStringLiteral("Time out connecting to Comic Vine"));
    QCOMPARE(dialog->content()->currentWidget(), dialog->searchVolumePage());
    QCOMPARE(dialog->searchVolumePage()->getVolumeInfo(), QStringLiteral("Star Knights"));
}

// The search succeeds and the next request gets no answer. The wizard must fall back to the series
// list, one step and not two, with next and back both usable.
void tst_ComicVineDialog::issueListTimeOut()
{
    m_server.route(QStringLiteral("/api/issues/"), [](const FakeComicVine::Request &) {
        FakeComicVine::Reply silent;
        silent.kind = FakeComicVine::Reply::Kind::Silent;
        return silent;
    });
    auto dialog = dialogFor({ 0 });
    dialog->show();
    click(dialog->searchButton());
    QVERIFY(onPage(*dialog, dialog->selectVolumePage()));
    click(dialog->nextButton());
    // Read before the event loop runs again, while the request is still open.
    QCOMPARE(dialog->step(), ComicVineDialog::FetchingIssues);
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
    QCOMPARE(m_messages.first().text, QStringLiteral("Time out connecting to Comic Vine"));
    QCOMPARE(dialog->content()->currentWidget(), dialog->selectVolumePage());
    QVERIFY(dialog->nextButton()->isVisible());
    QVERIFY(dialog->backButton()->isVisible());
}

// The same choice is tried twice, first against a failing server and then a working one, to show
// that an error leaves the issue page in a state from which next works again.
void tst_ComicVineDialog::failedDetailLookupStays()
{
    bool broken = true;
    const QByteArray detail = CvTest::detailAnswer(issueDetail(1));
    // The flag is captured by reference so that changing it below alters later answers of the same
    // route. The detail is captured by value.
    m_server.route(QStringLiteral("/api/issue/4000-9001/"), [&broken, detail](const FakeComicVine::Request &) {
        return broken ? FakeComicVine::json("<html>Internal error</html>", 500) : FakeComicVine::json(detail);
    });
    auto dialog = dialogFor({ 0 });
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    dialog->show();
    click(dialog->searchButton());
    chooseSeriesAndIssue(*dialog, 0);
    click(dialog->nextButton());

    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
    QCOMPARE(m_messages.first().kind, DialogAskers::MessageKind::Critical);
    QCOMPARE(dialog->content()->currentWidget(), dialog->selectComicPage());
    QCOMPARE(accepted.size(), 0);
    QCOMPARE(row(0, QStringLiteral("comicVineID IS NULL, edited")), QStringLiteral("1|0"));

    // Once the service answers, the same choice goes through.
    broken = false;
    click(dialog->nextButton());
    QVERIFY(accepted.wait(30000));
    QCOMPARE(row(0, QStringLiteral("title, comicVineID")), QStringLiteral("Chapter 1|9001"));
    // The route refers to the local variable broken, so it is removed before that variable goes
    // out of scope.
    m_server.reset();
}

// The detail arrives as it should, but the row it belongs to has been deleted. Writing nothing
// must count as an error and not as success.
void tst_ComicVineDialog::databaseErrorStays()
{
    auto dialog = dialogFor({ 0 });
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    dialog->show();
    click(dialog->searchButton());
    chooseSeriesAndIssue(*dialog, 0);
    // The comic leaves the library while the wizard is open.
    LibraryFixtures::sqlite(m_databaseFile, QStringLiteral("DELETE FROM comic_info WHERE id = %1").arg(m_comics.at(0).info.id));
    click(dialog->nextButton());
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
    QVERIFY(m_messages.first().text.contains(QStringLiteral("could not be written into the library")));
    QCOMPARE(dialog->content()->currentWidget(), dialog->selectComicPage());
    QCOMPARE(accepted.size(), 0);
}

// The key is taken away before the dialog is created. The request list must be empty as a whole,
// which also rules out a search sent without a key.
void tst_ComicVineDialog::noKeyNoRequest()
{
    m_store.hasKey = false;
    auto dialog = dialogFor({ 0 });
    dialog->show();
    click(dialog->searchButton());
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
    QVERIFY(m_messages.first().text.contains(QStringLiteral("No Comic Vine API key")));
    QCOMPARE(dialog->content()->currentWidget(), dialog->searchSingleComicPage());
    QVERIFY(m_server.requests().isEmpty());
}

// Closes the dialog with a search still open and shows it again, so that the answer meets a run it
// does not belong to.
void tst_ComicVineDialog::answersOfALeftRunAreDropped()
{
    const QByteArray volumes = CvTest::listAnswer(
        { CvTest::volume(4242, QStringLiteral("Star Knights"), QStringLiteral("1991"), 12, QStringLiteral("Nova"), QString()) }, 1);
    m_server.route(QStringLiteral("/api/volumes/"), [volumes](const FakeComicVine::Request &) {
        FakeComicVine::Reply held = FakeComicVine::json(volumes);
        held.kind = FakeComicVine::Reply::Kind::Held;
        return held;
    });
    auto dialog = dialogFor({ 0 });
    QSignalSpy dropped(dialog.get(), &ComicVineDialog::staleAnswerDropped);
    dialog->show();
    click(dialog->searchButton());
    // The request must have reached the server before the dialog is closed, otherwise there would
    // be no late answer to drop.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(), 1, 30000);
    click(dialog->closeButton());
    QVERIFY(!dialog->isVisible());

    // A new run starts; the old answer arrives and changes nothing.
    dialog->show();
    QCOMPARE(dialog->content()->currentWidget(), dialog->searchSingleComicPage());
    m_server.releaseHeld();
    // Waiting for the signal proves that the old answer was handled. Without it the checks below
    // would pass simply because nothing had arrived yet.
    QVERIFY(dropped.wait(30000));
    QCOMPARE(dialog->content()->currentWidget(), dialog->searchSingleComicPage());
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(dialog->step(), ComicVineDialog::AskingInput);
}

// Finding nothing is not an error: no message appears and the text stays for the user to change.
void tst_ComicVineDialog::emptySearchReturnsToTheSearch()
{
    m_server.route(QStringLiteral("/api/search/"),
                   [](const FakeComicVine::Request &) { return FakeComicVine::json(CvTest::listAnswer({}, 0)); });
    auto dialog = dialogFor({ 0 });
    dialog->show();
    dialog->searchSingleComicPage()->setVolumeInfo(QStringLiteral("zzz nothing"));
    // Loose matching goes to the other address, with the text as query and a page number in place
    // of the name filter.
    dialog->searchSingleComicPage()->setExactMatch(false);
    click(dialog->searchButton());
    // The search page is already current before the click, so the request is awaited first.
    // Otherwise onPage could be satisfied without any search having run.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server.requestsTo(QStringLiteral("/api/search/")).isEmpty(), 30000);
    QVERIFY(onPage(*dialog, dialog->searchSingleComicPage()));
    QCOMPARE(dialog->searchSingleComicPage()->getVolumeInfo(), QStringLiteral("zzz nothing"));
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_server.requestsTo(QStringLiteral("/api/search/")).first().rawQuery.endsWith("&query=zzz%20nothing&page=1"));
}

void tst_ComicVineDialog::holdIssueDetailOnceChosen()
{
    // The flag keeps its value from one case to the next, so it is cleared here, before the issue
    // page asks for its preview.
    m_holdDetails = false;
    const QByteArray detail = CvTest::detailAnswer(issueDetail(2));
    m_server.route(QStringLiteral("/api/issue/4000-9002/"), [this, detail](const FakeComicVine::Request &) {
        FakeComicVine::Reply reply = FakeComicVine::json(detail);
        if (m_holdDetails)
            reply.kind = FakeComicVine::Reply::Kind::Held;
        return reply;
    });
}

// The issue's detail is held while the user reads on in the viewer and rates the comic: the
// scraper then writes only what it maps.
void tst_ComicVineDialog::whatWasSavedMeanwhileStays()
{
    holdIssueDetailOnceChosen();
    auto dialog = dialogFor({ 1 });
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    dialog->show();
    click(dialog->searchButton());
    chooseSeriesAndIssue(*dialog, 1);
    // The issue page's own preview of the detail has been answered; the import's is held.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(QStringLiteral("/api/issue/4000-9002/")).size(), 1, 30000);
    // Set only after the preview request has been counted. Any earlier and the preview itself
    // might be held, and the held count below would refer to the wrong request.
    m_holdDetails = true;
    click(dialog->nextButton());
    // Makes sure the import is under way before the row is changed behind its back.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(), 1, 30000);
    const QString infoId = QString::number(m_comics.at(1).info.id);
    // These columns are not among those the scraper fills. The volume column is separate from
    // series, which the import does set to "Star Knights".
    LibraryFixtures::sqlite(m_databaseFile, QStringLiteral("UPDATE comic_info SET currentPage = 2, hasBeenOpened = 1, "
                                                           "read = 1, rating = 4, volume = 'Mine', notes = 'kept' "
                                                           "WHERE id = %1").arg(infoId));
    m_server.releaseHeld();
    // Ends on success or on a message, whichever comes first, so a failed import shows its text at
    // once and does not run into the time limit.
    QTRY_VERIFY_WITH_TIMEOUT(accepted.size() == 1 || !m_messages.isEmpty(), 30000);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.value(0).text));
    // The rating was stored as 4 and reads back as 4.0.
    QCOMPARE(row(1, QStringLiteral("currentPage, hasBeenOpened, read, rating, volume, notes")),
             QStringLiteral("2|1|1|4.0|Mine|kept"));
    QCOMPARE(row(1, QStringLiteral("title, number, series, comicVineID, edited")),
             QStringLiteral("Chapter 2|2|Star Knights|9002|1"));
}

// Closing during the import must keep its result out of the library, even though the detail still
// arrives complete.
void tst_ComicVineDialog::closedWhileLoadingWritesNothing()
{
    holdIssueDetailOnceChosen();
    auto dialog = dialogFor({ 1 });
    QSignalSpy dropped(dialog.get(), &ComicVineDialog::staleAnswerDropped);
    dialog->show();
    click(dialog->searchButton());
    chooseSeriesAndIssue(*dialog, 1);
    // The issue page's own preview of the detail has been answered; the import's is held.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(QStringLiteral("/api/issue/4000-9002/")).size(), 1, 30000);
    m_holdDetails = true;
    click(dialog->nextButton());
    QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(), 1, 30000);
    click(dialog->closeButton());
    QVERIFY(!dialog->isVisible());
    m_server.releaseHeld();
    // The task's outcome arrives after the run it belonged to.
    QVERIFY(dropped.wait(30000));
    // Read after the late outcome was dropped, so the untouched row shows that it was discarded
    // and not merely still on its way.
    QCOMPARE(row(1, QStringLiteral("title IS NULL, comicVineID IS NULL, edited")), QStringLiteral("1|1|0"));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it or its meta-object code would be missing at link time.
ZIMBREL_COMICVINE_WIDGET_TEST_MAIN(tst_ComicVineDialog)
#include "tst_comicvinedialog.moc"
