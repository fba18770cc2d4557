/*
 * Runs a ContinuousPageProvider on a real Render and checks which pages of a ten-page comic end up
 * decoded. A fresh pair is built before each test; openAll() then loads the comic and waits for
 * the raw pages. A test asks for a window with requestPages(), waits for pageReady or image(), and
 * reads the page number back from the image's colour. Replies come through the event loop, so a
 * plain check straight after a request sees the decode still pending, while a QTRY_ check lets
 * replies in.
 */
#include "continuouspageprovider.h"
#include "pagefixtures.h"
#include "render.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace PageFixtures;

class TestContinuousPageProvider : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void decodesTheWantedWindow();
    void windowIsClampedAndKeepsTwoMore();
    void backwardsWindowChangesNothing();
    void oldGenerationRepliesAreDropped_data();
    void oldGenerationRepliesAreDropped();
    void repliesFarOutsideTheWindowAreDropped();
    void rawPagesOutsideTheWindowWaitForIt();
    void rotationAndFilters();
    void withoutRenderNothingHappens();
    void undecodablePagesAreTriedAgain();

private:
    bool openAll();

    QTemporaryDir m_dir;
    QString m_ten;
    Render *m_render = nullptr;
    ContinuousPageProvider *m_provider = nullptr;
};

void TestContinuousPageProvider::initTestCase()
{
    QCoreApplication::setOrganizationName("Zimbrel");
    QCoreApplication::setApplicationName("Zimbrel");
    QList<ComicFixtures::Entry> entries = pages(QList<QSize>(10, QSize(40, 60)));
    // Entry 7 stays in the archive, so its raw data still arrives, but it is not an image and its
    // decode fails.
    entries[7].data = "broken";
    m_ten = makeComic(m_dir.path(), "ten", entries);
    QVERIFY(!m_ten.isEmpty());
}

void TestContinuousPageProvider::init()
{
    m_render = new Render;
    m_provider = new ContinuousPageProvider;
    m_provider->setRender(m_render);
}

void TestContinuousPageProvider::cleanup()
{
    // The provider was given the render's pointer, so it goes first.
    delete m_provider;
    delete m_render;
}

bool TestContinuousPageProvider::openAll()
{
    // The spy has to exist before load() so that no signal is missed. The broken page counts
    // towards the ten as well.
    QSignalSpy loaded(m_render, qOverload<int>(&Render::imageLoaded));
    // Setting the count starts a new decode generation even when the number is the same, which
    // would drop decodes already under way.
    if (m_provider->pageCount() != 10)
        m_provider->setPageCount(10);
    m_render->load(m_ten, 0);
    return QTest::qWaitFor([&] { return loaded.size() >= 10; }, 10000);
}

void TestContinuousPageProvider::decodesTheWantedWindow()
{
    QSignalSpy ready(m_provider, &ContinuousPageProvider::pageReady);
    m_provider->setPageCount(10);
    // Asked before the comic is open: the window is remembered, and its pages decode once their
    // raw data arrives.
    m_provider->requestPages(0, 2);
    QVERIFY(openAll());
    QTRY_COMPARE(ready.size(), 3);
    for (int p = 0; p <= 2; ++p) {
        QVERIFY(m_provider->image(p));
        QCOMPARE(pageOf(*m_provider->image(p)), p);
    }
    QVERIFY(!m_provider->image(3));
    QVERIFY(!m_provider->isDecoding(3));
}

void TestContinuousPageProvider::windowIsClampedAndKeepsTwoMore()
{
    QVERIFY(openAll());
    m_provider->requestPages(0, 6);
    QTRY_VERIFY(m_provider->image(6));
    // -5 to 2 becomes 0 to 2, and images up to page 4 may stay. Pages 5 and 6 are released within
    // the call, so their checks need no wait.
    m_provider->requestPages(-5, 2);
    QCOMPARE(m_provider->wantedFirst(), 0);
    QCOMPARE(m_provider->wantedLast(), 2);
    for (int p = 0; p <= 4; ++p)
        QVERIFY(m_provider->image(p));
    QVERIFY(!m_provider->image(5));
    QVERIFY(!m_provider->image(6));
    m_provider->requestPages(8, 40);
    QCOMPARE(m_provider->wantedLast(), 9);
}

void TestContinuousPageProvider::backwardsWindowChangesNothing()
{
    QVERIFY(openAll());
    m_provider->requestPages(1, 3);
    // The pages of the window decode in any order: wait for each that is checked below.
    QTRY_VERIFY(m_provider->image(1) && m_provider->image(2) && m_provider->image(3));
    // A first page above the last makes the whole request void; it is neither swapped nor clamped.
    m_provider->requestPages(7, 3);
    QCOMPARE(m_provider->wantedFirst(), 1);
    QCOMPARE(m_provider->wantedLast(), 3);
    QVERIFY(m_provider->image(1));
}

void TestContinuousPageProvider::oldGenerationRepliesAreDropped_data()
{
    QTest::addColumn<int>("change");
    QTest::addRow("rotation") << 0;
    QTest::addRow("filter levels") << 1;
    QTest::addRow("page count") << 2;
    QTest::addRow("reset") << 3;
}

void TestContinuousPageProvider::oldGenerationRepliesAreDropped()
{
    QFETCH(int, change);
    QVERIFY(openAll());
    QSignalSpy ready(m_provider, &ContinuousPageProvider::pageReady);
    // Read after openAll(), because setting the page count there moves the generation too.
    const qint64 generation = m_provider->decodeGeneration();
    m_provider->requestPages(0, 3);
    QVERIFY(m_provider->isDecoding(0));
    // Replies are queued to this thread, so none can be handled before the change.
    switch (change) {
    case 0:
        m_provider->setRotation(90);
        break;
    case 1:
        m_provider->setFilterLevels(0, 50, 100);
        break;
    case 2:
        m_provider->setPageCount(10);
        break;
    default:
        m_provider->reset();
        break;
    }
    QCOMPARE(m_provider->decodeGeneration(), generation + 1);
    QVERIFY(!m_provider->isDecoding(0));
    // A fresh request of another page, then every earlier reply has been handled.
    if (change == 3)
        m_provider->setPageCount(10);
    m_provider->requestPages(5, 5);
    if (!m_provider->isDecoding(5))
        m_provider->startDecode(5); // after a reset no raw page is known
    QTRY_COMPARE(ready.size(), 1);
    // Pages 0 to 3 were asked for before the change. One accepted late reply of theirs would push
    // the count past 1 during this wait.
    QTest::qWait(100);
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready.first().first().toInt(), 5);
    QVERIFY(!m_provider->image(0));
}

void TestContinuousPageProvider::repliesFarOutsideTheWindowAreDropped()
{
    QVERIFY(openAll());
    m_provider->requestPages(0, 6);
    // No event is handled between the two requests, so the replies for pages 3 to 6 meet the
    // narrower window. Their distance from page 2 decides whether they are kept.
    m_provider->requestPages(0, 2);
    QSignalSpy ready(m_provider, &ContinuousPageProvider::pageReady);
    QTRY_VERIFY(!m_provider->isDecoding(4) && !m_provider->isDecoding(5) && !m_provider->isDecoding(6));
    QVERIFY(m_provider->image(3)); // one beyond
    QVERIFY(m_provider->image(4)); // two beyond
    QVERIFY(!m_provider->image(5)); // three beyond
    QVERIFY(!m_provider->image(6));
}

void TestContinuousPageProvider::rawPagesOutsideTheWindowWaitForIt()
{
    m_provider->setPageCount(10);
    m_provider->requestPages(0, 1); // no effect yet: nothing has arrived
    QSignalSpy ready(m_provider, &ContinuousPageProvider::pageReady);
    QVERIFY(openAll());
    m_provider->requestPages(0, 1);
    QTRY_COMPARE(ready.size(), 2);
    QVERIFY(!m_provider->image(8));
    QVERIFY(!m_provider->isDecoding(8));
    // Page 8's raw data came earlier, so moving the window starts its decode at once.
    m_provider->requestPages(8, 9);
    QVERIFY(m_provider->isDecoding(8));
    QTRY_VERIFY(m_provider->image(9));
    QTRY_VERIFY(m_provider->image(8));
    QCOMPARE(pageOf(*m_provider->image(8)), 8);
}

void TestContinuousPageProvider::rotationAndFilters()
{
    QVERIFY(openAll());
    m_provider->setRotation(-90);
    m_provider->setFilterLevels(0, 0, 100);
    m_provider->requestPages(2, 2);
    QTRY_VERIFY(m_provider->image(2));
    // A quarter turn makes 40 x 60 into 60 x 40, so (30, 20) is the centre. The levels flatten
    // page 2's colour (74, 222, 226) to mid grey.
    QCOMPARE(m_provider->image(2)->size(), QSize(60, 40));
    QCOMPARE(m_provider->image(2)->pixel(30, 20), qRgb(127, 127, 127));
    const qint64 generation = m_provider->decodeGeneration();
    m_provider->setRotation(270); // the same turn: nothing changes
    m_provider->setFilterLevels(0, 0, 100);
    QCOMPARE(m_provider->decodeGeneration(), generation);
    QVERIFY(m_provider->image(2));
}

void TestContinuousPageProvider::withoutRenderNothingHappens()
{
    // A separate provider, since the one from init() already has a render.
    ContinuousPageProvider provider;
    provider.setPageCount(10);
    provider.onRawDataReady(0);
    provider.requestPages(0, 3);
    provider.startDecode(1);
    QCOMPARE(provider.wantedLast(), -1);
    QVERIFY(!provider.isDecoding(0));
    QVERIFY(!provider.isDecoding(1));
}

void TestContinuousPageProvider::undecodablePagesAreTriedAgain()
{
    QVERIFY(openAll());
    QSignalSpy ready(m_provider, &ContinuousPageProvider::pageReady);
    m_provider->requestPages(6, 7);
    // A failed decode ends without pageReady, so the wait for page 7 looks at isDecoding().
    QTRY_VERIFY(!m_provider->isDecoding(7) && m_provider->image(6));
    QVERIFY(!m_provider->image(7));
    QCOMPARE(ready.size(), 1);
    // The same window again: page 7 has no image and is not being decoded, so a new attempt
    // starts.
    m_provider->requestPages(6, 7);
    QVERIFY(m_provider->isDecoding(7));
}

QTEST_MAIN(TestContinuousPageProvider)
#include "tst_continuouspageprovider.moc"
