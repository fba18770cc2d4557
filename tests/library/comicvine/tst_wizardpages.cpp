/*
 * Exercises the widgets of the Comic Vine scraper wizard: the volume, issue and sorting pages, the
 * cover and description labels, and the paginator. The tests of the volume and issue pages connect
 * the page to a local FakeComicVine server, load a model together with the JSON answer it was
 * filled from, and wait for the details the page then requests by itself. That server is one
 * member shared by the test functions; it starts listening once and is reset before each test. The
 * other tests hand their bytes, JSON or comics straight to the widget and need no replies.
 */
#include "comicfixtures.h"
#include "comicvinetestsupport.h"
#include "fakecomicvine.h"
#include "localcomiclistmodel.h"
#include "scrapercoverlabel.h"
#include "scraperlineedit.h"
#include "scraperresultspaginator.h"
#include "scrappertoolbutton.h"
#include "scraperscrolllabel.h"
#include "scrapertableview.h"
#include "selectcomic.h"
#include "selectvolume.h"
#include "sortvolumecomics.h"
#include "volumecomicsmodel.h"
#include "volumesmodel.h"

#include <QJsonArray>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QToolButton>

namespace {

// Issue number n gets the id 700 + n, so three issues have the ids 701 to 703. The tests below
// derive their expected ids from this.
QJsonArray issues(int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(CvTest::issueRow(700 + i, QString::number(i), QStringLiteral("Issue %1").arg(i), QString()));
    return list;
}

QList<ComicDB> comics(int count)
{
    QList<ComicDB> list;
    for (int i = 1; i <= count; ++i) {
        ComicDB comic;
        comic.id = i;
        // The number is padded to three digits, so 7 becomes "007" and the file names sort in the
        // same order as the ids.
        comic.path = QStringLiteral("/Star Knights/Star Knights %1.cbz").arg(i, 3, 10, QLatin1Char('0'));
        list.append(comic);
    }
    return list;
}

} // namespace

class tst_WizardPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }
    // Qt Test calls init() before and cleanup() after each data row, not just once per test
    // function.
    void init() { m_server.reset(); }
    // The link opener is static and outlives the label. The one set in linksOpenOnlyOnTheSite()
    // refers to a local list, so it must be replaced once that function has returned.
    void cleanup() { ScraperScrollLabel::setLinkOpener({}); }

    void seriesPageLoadsDetailsOfTheFirstRow();
    void descriptions_data();
    void descriptions();
    void missingDescriptionKeepsTheLastOne();
    void covers_data();
    void covers();
    void coversKeepTheColours_data();
    void coversKeepTheColours();
    void paginator_data();
    void paginator();
    void issuePageSelectsTheCurrentRow();
    void sortPageEvensTheTables_data();
    void sortPageEvensTheTables();
    void sortPageScrollsBothTables();
    void linksOpenOnlyOnTheSite_data();
    void linksOpenOnlyOnTheSite();

private:
    FakeComicVine m_server;
};

void tst_WizardPages::seriesPageLoadsDetailsOfTheFirstRow()
{
    const QByteArray png = CvTest::picture(360, 540);
    m_server.route(QStringLiteral("/covers/b.png"), [png](const FakeComicVine::Request &) { return FakeComicVine::json(png); });
    // A detail reply is set up for volume 2 alone, so the expected text can appear just when the
    // page asks for that volume. The spaces around it check the trimming.
    m_server.route(QStringLiteral("/api/volume/4050-2/"), [](const FakeComicVine::Request &) {
        return FakeComicVine::json(CvTest::detailAnswer({ { QStringLiteral("description"), QStringLiteral("  <p>Second.</p>  ") } }));
    });
    // "Zeta" comes first in the answer but second when sorted by name, so a page that mixes up
    // sorted rows and model rows fails here.
    const QString answer = QString::fromUtf8(CvTest::listAnswer(
        { CvTest::volume(1, QStringLiteral("Zeta"), QStringLiteral("2001"), 4, QStringLiteral("P"), m_server.url(QStringLiteral("/covers/z.png"))),
          CvTest::volume(2, QStringLiteral("Alpha"), QStringLiteral("1999"), 9, QStringLiteral("Nova"), m_server.url(QStringLiteral("/covers/b.png"))) },
        2));

    SelectVolume page;
    page.setConnection(CvTest::connectionTo(m_server.baseUrl()));
    auto *model = new VolumesModel;
    model->load(answer);
    page.load(model, { QStringLiteral("Star"), 1, true }, answer);

    // Sorted by name, the first row is "Alpha": its cover and description are asked for.
    QCOMPARE(page.proxyModel()->index(0, 0).data().toString(), QStringLiteral("Alpha"));
    // Replies arrive through the event loop, so the text and the cover have to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(page.descriptionLabel()->text(), QStringLiteral("<p>Second.</p>"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(page.coverLabel()->pixmap().width() > 0, 20000);
    // The cover is scaled to a width of 180 and keeps its shape: 540 * 180 / 360 = 270.
    QCOMPARE(page.coverLabel()->size(), QSize(180, 270));
    QCOMPARE(page.currentVolumeDescription(), QStringLiteral("<p>Second.</p>"));

    // The selected row belongs to the sorted proxy and must be mapped back to the model. Using row
    // 0 directly would return the id 1 of "Zeta".
    const SelectedVolumeInfo selected = page.getSelectedVolumeInfo();
    QCOMPARE(selected.id, QStringLiteral("2"));
    QCOMPARE(selected.numIssues, 9);
    QCOMPARE(selected.publisher, QStringLiteral("Nova"));
    QCOMPARE(selected.description, QStringLiteral("<p>Second.</p>"));

    // A filter that hides every row says so instead of loading.
    m_server.clearRequests();
    QTest::keyClicks(page.filterEdit(), QStringLiteral("nothing like it"));
    QCOMPARE(page.proxyModel()->rowCount(), 0);
    // With no rows left, index(0, 0) is invalid, so loadVolumeInfo() has to accept an invalid
    // index and send no request.
    page.loadVolumeInfo(page.proxyModel()->index(0, 0));
    QVERIFY(page.descriptionLabel()->text().contains(QStringLiteral("Nothing found, clear the filter if any.")));
    QCOMPARE(m_server.requests().size(), 0);
    page.clearFilter();
    QCOMPARE(page.proxyModel()->rowCount(), 2);
}

void tst_WizardPages::descriptions_data()
{
    QTest::addColumn<QJsonObject>("results");
    QTest::addColumn<QString>("shown");
    QTest::addRow("description, trimmed") << QJsonObject { { QStringLiteral("description"), QStringLiteral(" <p>Text</p> ") } }
                                          << "<p>Text</p>";
    // A description of spaces counts as none: nothing is left after trimming, so the deck is used.
    QTest::addRow("deck when the description is blank")
        << QJsonObject { { QStringLiteral("description"), QStringLiteral("  ") }, { QStringLiteral("deck"), QStringLiteral("Deck") } }
        << "Deck";
    // The style is inserted ahead of href in both links, so the replacement must not stop at the
    // first one.
    QTest::addRow("links get the link style")
        << QJsonObject { { QStringLiteral("description"), QStringLiteral("See <a href=\"/x/\">x</a> and <a href=\"/y/\">y</a>") } }
        << "See <a style = 'color:#827A68; text-decoration:none;' href=\"/x/\">x</a> and "
           "<a style = 'color:#827A68; text-decoration:none;' href=\"/y/\">y</a>";
    QTest::addRow("pictures and scripts are not shown")
        << QJsonObject { { QStringLiteral("description"),
                           QStringLiteral("<p>A<img src=\"file:///etc/passwd\"><script>x()</script></p>") } }
        << "<p>A</p>";
}

// The answer goes straight to setDescription() without a connection, and both pages must show the
// same text for it.
void tst_WizardPages::descriptions()
{
    QFETCH(QJsonObject, results);
    QFETCH(QString, shown);
    const QString answer = QString::fromUtf8(CvTest::detailAnswer(results));
    SelectVolume volumes;
    volumes.setDescription(answer);
    QCOMPARE(volumes.descriptionLabel()->text(), shown);
    QCOMPARE(volumes.descriptionLabel()->textAlignment(), Qt::AlignLeft | Qt::AlignTop);
    SelectComic issues;
    issues.setDescription(answer);
    QCOMPARE(issues.descriptionLabel()->text(), shown);
}

void tst_WizardPages::missingDescriptionKeepsTheLastOne()
{
    SelectVolume volumes;
    volumes.setDescription(QString::fromUtf8(CvTest::detailAnswer({ { QStringLiteral("deck"), QStringLiteral("Kept") } })));
    // This answer has neither a description nor a deck. The label changes to the notice while the
    // stored description stays "Kept", so the two can differ and one must not be read in place of
    // the other.
    volumes.setDescription(QString::fromUtf8(CvTest::detailAnswer({ { QStringLiteral("name"), QStringLiteral("x") } })));
    QCOMPARE(volumes.descriptionLabel()->text(), QStringLiteral("volume description unavailable"));
    QCOMPARE(volumes.currentVolumeDescription(), QStringLiteral("Kept"));
    // Not JSON: nothing changes.
    volumes.setDescription(QStringLiteral("<html>"));
    QCOMPARE(volumes.descriptionLabel()->text(), QStringLiteral("volume description unavailable"));

    SelectComic issues;
    issues.setDescription(QString::fromUtf8(CvTest::detailAnswer({})));
    QCOMPARE(issues.descriptionLabel()->text(), QStringLiteral("comic description unavailable"));
}

// The width is always 180 and the height follows the picture: 400 x 200 gives 90. Without a
// picture the height is 280.
void tst_WizardPages::covers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("picture");
    QTest::addRow("360 x 540") << CvTest::picture(360, 540) << QSize(180, 270) << true;
    QTest::addRow("wide JPEG") << CvTest::picture(400, 200, "JPG") << QSize(180, 90) << true;
    // Bytes that are no picture have no shape: the label keeps a usable size.
    QTest::addRow("an HTML page") << QByteArray("<html><body>403 Forbidden</body></html>") << QSize(180, 280) << false;
    QTest::addRow("nothing") << QByteArray() << QSize(180, 280) << false;
    // The first 24 bytes of a PNG end right after the width and height in its header chunk. A
    // reader could learn 20 x 20 from them without having any pixels, and the label must not take
    // a square shape from that.
    QTest::addRow("a PNG header only") << CvTest::picture(20, 20).left(24) << QSize(180, 280) << false;
}

void tst_WizardPages::covers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(bool, picture);
    ScraperCoverLabel label;
    label.setCover(bytes);
    QCOMPARE(label.size(), size);
    QCOMPARE(label.pixmap().isNull(), !picture);
    if (!picture)
        QVERIFY(label.text().contains(QStringLiteral("cover unavailable")));
    // A later picture still shows.
    label.setCover(CvTest::picture(100, 200));
    QCOMPARE(label.size(), QSize(180, 360));
}

void tst_WizardPages::coversKeepTheColours_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QColor blue(0x30, 0x80, 0xc0);
    // A plain cover stored as a 1-bit palette PNG, shown at a quarter of its size.
    QTest::addRow("1-bit palette") << ComicFixtures::oneBitPage(blue, QSize(720, 1080));
    QTest::addRow("RGB") << ComicFixtures::plainPage(blue, QSize(720, 1080));
}

void tst_WizardPages::coversKeepTheColours()
{
    QFETCH(QByteArray, bytes);
    ScraperCoverLabel label;
    label.setCover(bytes);
    const QImage shown = label.pixmap().toImage();
    QCOMPARE(shown.width(), 180);
    // The points are the top left corner, the middle and the bottom right corner of the 180 x 270
    // result. The page is one flat colour, so scaling has nothing to blend and the pixels can be
    // compared exactly.
    for (const QPoint at : { QPoint(0, 0), QPoint(90, 135), QPoint(179, 269) })
        QCOMPARE(shown.pixel(at), qRgb(0x30, 0x80, 0xc0));
}

// The three numbers are total, offset and page size. 250 results at 100 a page round up to 3
// pages, and offset 100 is page 2. With 42 results there is a single page, so the arrows and the
// page label are hidden.
void tst_WizardPages::paginator_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("arrowsShown");
    QTest::addColumn<bool>("previousEnabled");
    QTest::addColumn<bool>("nextEnabled");
    QTest::addRow("one page") << CvTest::listAnswer({}, 42, 0, 100) << "Number of volumes found : 42" << "page 1 of 1"
                              << false << false << false;
    QTest::addRow("page 2 of 3") << CvTest::listAnswer({}, 250, 100, 100) << "Number of volumes found : 250"
                                 << "page 2 of 3" << true << true << true;
    QTest::addRow("page 1 of 3") << CvTest::listAnswer({}, 250, 0, 100) << "Number of volumes found : 250"
                                 << "page 1 of 3" << true << false << true;
    QTest::addRow("page 3 of 3") << CvTest::listAnswer({}, 250, 200, 100) << "Number of volumes found : 250"
                                 << "page 3 of 3" << true << true << false;
}

void tst_WizardPages::paginator()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, count);
    QFETCH(QString, page);
    QFETCH(bool, arrowsShown);
    QFETCH(bool, previousEnabled);
    QFETCH(bool, nextEnabled);
    ScraperResultsPaginator paginator;
    paginator.setItemWord(QStringLiteral("volumes"));
    // isVisible() is false for a child whose parent is not shown, so without this the checks for
    // visible arrows could not pass.
    paginator.show();
    paginator.refresh(QString::fromUtf8(answer));
    QCOMPARE(paginator.countLabel()->text(), count);
    QCOMPARE(paginator.pageLabel()->text(), page);
    QCOMPARE(paginator.pageLabel()->isVisible(), arrowsShown);
    QCOMPARE(paginator.nextButton()->isVisible(), arrowsShown);
    QCOMPARE(paginator.previousButton()->isVisible(), arrowsShown);
    QCOMPARE(paginator.previousButton()->isEnabled(), previousEnabled);
    QCOMPARE(paginator.nextButton()->isEnabled(), nextEnabled);
}

void tst_WizardPages::issuePageSelectsTheCurrentRow()
{
    // Gives the detail requests an answer with no fields; this test is about which addresses are
    // asked for, not what comes back.
    m_server.setFallback([](const FakeComicVine::Request &) { return FakeComicVine::json(CvTest::detailAnswer({})); });
    const QString answer = QString::fromUtf8(CvTest::listAnswer(issues(3), 3));
    SelectComic page;
    page.setConnection(CvTest::connectionTo(m_server.baseUrl()));
    auto *model = new VolumeComicsModel;
    model->load(answer);
    QSignalSpy pages(&page, &SelectComic::loadPage);
    // Loading selects the first row and requests its details without a click.
    page.load(model, QStringLiteral("4242"), answer);
    QCOMPARE(page.getSelectedComicId(), QStringLiteral("701"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_server.requestsTo(QStringLiteral("/api/issue/4000-701/")).isEmpty(), 20000);

    // Moving with the keyboard changes the current row without loading its details.
    m_server.clearRequests();
    page.table()->setFocus();
    QTest::keyClick(page.table(), Qt::Key_Down);
    QCOMPARE(page.getSelectedComicId(), QStringLiteral("702"));
    // Item views take mouse events on their viewport, and visualRect() is in viewport coordinates.
    // The index comes from the model itself, so it has to be the one the table shows.
    QTest::mouseClick(page.table()->viewport(), Qt::LeftButton, {},
                      page.table()->visualRect(model->index(2, 0)).center());
    QCOMPARE(page.getSelectedComicId(), QStringLiteral("703"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_server.requestsTo(QStringLiteral("/api/issue/4000-703/")).isEmpty(), 20000);
    // Checked last, after the request for 703 has arrived, so that a request for 702 would have
    // had time to show up.
    QVERIFY(m_server.requestsTo(QStringLiteral("/api/issue/4000-702/")).isEmpty());
}

// The shorter side is padded with empty rows, so both tables have as many rows as the longer one.
// Pairs need a comic and an issue, so their number is that of the shorter one.
void tst_WizardPages::sortPageEvensTheTables_data()
{
    QTest::addColumn<int>("localCount");
    QTest::addColumn<int>("issueCount");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pairs");
    QTest::addRow("3 comics, 5 issues") << 3 << 5 << 5 << 3;
    QTest::addRow("5 comics, 3 issues") << 5 << 3 << 5 << 3;
    QTest::addRow("as many of both") << 4 << 4 << 4 << 4;
}

void tst_WizardPages::sortPageEvensTheTables()
{
    QFETCH(int, localCount);
    QFETCH(int, issueCount);
    QFETCH(int, rows);
    QFETCH(int, pairs);
    SortVolumeComics page;
    page.setData(comics(localCount), QString::fromUtf8(CvTest::listAnswer(issues(issueCount), issueCount)),
                 QStringLiteral("4242"));
    QCOMPARE(page.localComicsModel()->rowCount(), rows);
    QCOMPARE(page.issuesModel()->rowCount(), rows);
    const QList<std::pair<ComicDB, QString>> matched = page.getMatchingInfo();
    QCOMPARE(matched.size(), pairs);
    // Before any change, pairing goes row by row: comic 1 with issue 701, comic 2 with 702, and so
    // on.
    for (int i = 0; i < matched.size(); ++i) {
        QCOMPARE(matched.at(i).first.id, qulonglong(i + 1));
        QCOMPARE(matched.at(i).second, QString::number(701 + i));
    }

    // Lining up: the second comic moved up pairs with the first issue.
    page.comicsTable()->selectRow(1);
    QTest::mouseClick(page.moveUpButton(), Qt::LeftButton);
    const QList<std::pair<ComicDB, QString>> after = page.getMatchingInfo();
    QCOMPARE(after.first().first.id, qulonglong(2));
    QCOMPARE(after.first().second, QStringLiteral("701"));
    QCOMPARE(after.at(1).first.id, qulonglong(1));

    // A comic set aside pairs with nothing.
    page.comicsTable()->selectRow(0);
    page.removeSelectedComics();
    QCOMPARE(page.getMatchingInfo().first().first.id, qulonglong(1));
    // With 5 comics and 3 issues, four comics remain and there are still 3 pairs, as a later comic
    // moves up. With 3 comics and 5 issues, two pairs remain.
    QCOMPARE(page.getMatchingInfo().size(), qMin(localCount - 1, issueCount));
    page.restoreAllComics();
    QCOMPARE(page.getMatchingInfo().size(), pairs);
}

void tst_WizardPages::sortPageScrollsBothTables()
{
    SortVolumeComics page;
    // A low window with 60 rows makes both tables need a scroll bar.
    page.resize(900, 200);
    page.show();
    page.setData(comics(60), QString::fromUtf8(CvTest::listAnswer(issues(60), 60)), QStringLiteral("1"));
    // The range is known once the layout has run, hence the wait. It must exceed 5, or setValue(5)
    // would be cut down to the maximum.
    QTRY_VERIFY(page.comicsTable()->verticalScrollBar()->maximum() > 5);
    page.comicsTable()->verticalScrollBar()->setValue(5);
    QCOMPARE(page.issuesTable()->verticalScrollBar()->value(), 5);
    // Now the other table leads: the scroll positions are tied in both directions.
    page.issuesTable()->verticalScrollBar()->setValue(2);
    QCOMPARE(page.comicsTable()->verticalScrollBar()->value(), 2);
}

void tst_WizardPages::linksOpenOnlyOnTheSite_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");
    QTest::addRow("site path") << "/star-knights/4050-4242/" << "https://comicvine.gamespot.com/star-knights/4050-4242/";
    QTest::addRow("another site") << "https://evil.example/" << "";
    QTest::addRow("scheme-relative") << "//evil.example/" << "";
    QTest::addRow("local file") << "file:///etc/passwd" << "";
}

void tst_WizardPages::linksOpenOnlyOnTheSite()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    QList<QUrl> urls;
    // The opener records the addresses instead of starting a browser. It holds urls by reference,
    // so the list must exist for as long as the label can open links.
    ScraperScrollLabel::setLinkOpener([&urls](const QUrl &url) { urls.append(url); });
    ScraperScrollLabel label;
    label.openLink(link);
    // A refused link must not reach the opener, not even as an empty address.
    if (opened.isEmpty())
        QVERIFY(urls.isEmpty());
    else
        QCOMPARE(urls, QList<QUrl> { QUrl(opened) });
}

ZIMBREL_COMICVINE_WIDGET_TEST_MAIN(tst_WizardPages)
#include "tst_wizardpages.moc"
