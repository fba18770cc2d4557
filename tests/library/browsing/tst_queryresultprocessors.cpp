/*
 * Exercises the two background workers that search a library, one for comics and one for folders.
 * A request is queued with a filter text, runs off the test's thread and comes back through the
 * newData signal, whose receiver then owns the data. A gate hooked into the start and end of each
 * search can stop one midway, which lets the cases queue, cancel or switch libraries at a known
 * moment without relying on timing. Where no result is expected, they wait for the recorded end,
 * handle the pending events and only then count the signals.
 */
#include "browsingtestsupport.h"
#include "comicitem.h"
#include "comicmodel.h"
#include "comicqueryresultprocessor.h"
#include "folderitem.h"
#include "foldermodel.h"
#include "folderqueryresultprocessor.h"

#include <QAbstractItemModelTester>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

using Zimbrel::ComicQueryResultProcessor;
using Zimbrel::FolderQueryResultProcessor;

namespace {

// Records the searches a worker started and ended; can hold the next search at its start until
// released, so the test decides what is queued while it runs.
class JobGate
{
public:
    // Has to be called before the search it is meant for is queued; otherwise that search may
    // already have passed its start.
    void holdNext() { m_hold = true; }
    // A semaphore remembers a release, so it works even if it comes just before the worker begins
    // to wait.
    void release() { m_released.release(); }
    bool holding() const { return m_held.load(); }
    // Returns a copy made under the lock, because the worker may append to the list at the same
    // time.
    QStringList started() const
    {
        QMutexLocker lock(&m_mutex);
        return m_started;
    }
    bool hasEnded(const QString &filter) const
    {
        QMutexLocker lock(&m_mutex);
        return m_ended.contains(filter);
    }

    // The hooks keep a pointer to this gate, so the gate has to live longer than the processor it
    // is attached to.
    template<typename Processor>
    void attach(Processor &processor)
    {
        processor.setJobHooks(
            [this](const QString &filter) {
                {
                    // The lock covers only the append and is dropped before the wait below. Were
                    // it still held there, the test's thread would block in started() or
                    // hasEnded() and might never get to release().
                    QMutexLocker lock(&m_mutex);
                    m_started << filter;
                }
                // Reads and clears the request in one step, so exactly one search is held and the
                // next one runs through.
                if (m_hold.exchange(false)) {
                    // Set before the wait begins, so a test that sees holding() return true knows
                    // the search has started and will not go on until released.
                    m_held = true;
                    m_released.acquire();
                    m_held = false;
                }
            },
            [this](const QString &filter) {
                QMutexLocker lock(&m_mutex);
                m_ended << filter;
            });
    }

private:
    // Mutable because the const readers have to lock it too.
    mutable QMutex m_mutex;
    QStringList m_started;
    QStringList m_ended;
    std::atomic_bool m_hold { false };
    std::atomic_bool m_held { false };
    QSemaphore m_released;
};

// The window's two search workers over one folder model, each with a gate and a result spy.
struct BothWorkers {
    // Loads the library and attaches both gates before a search can be queued, so that none runs
    // unobserved.
    explicit BothWorkers(const QString &dataPath)
    {
        folders.loadLibrary(dataPath);
        comicGate.attach(comics);
        folderGate.attach(folderSearch);
    }
    // The gates outlive the workers, whose jobs call them until the queues are joined.
    JobGate comicGate, folderGate;
    // Declared before the folder worker, which is given its address, and so destroyed after it.
    // The spies come last because they connect to the workers.
    FolderModel folders;
    ComicQueryResultProcessor comics;
    FolderQueryResultProcessor folderSearch { &folders };
    QSignalSpy comicResults { &comics, &ComicQueryResultProcessor::newData };
    QSignalSpy folderResults { &folderSearch, &FolderQueryResultProcessor::newData };
};

// Keeps the order of the items, so a comparison also checks how they are sorted.
QList<qulonglong> ids(const QList<ComicItem *> &items)
{
    QList<qulonglong> list;
    for (const ComicItem *item : items)
        list << item->comicId();
    return list;
}

} // namespace

class TestQueryResultProcessors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void comicResultsAreSortedRows();
    void syntaxErrorSendsNothing_data();
    void syntaxErrorSendsNothing();
    void burstRunsFirstAndLastOnly();
    void replacedOrClearedResultsAreNeverApplied_data();
    void replacedOrClearedResultsAreNeverApplied();
    void folderMatchDeepDownBuildsAncestors();
    void filteredTreeSharesAncestors();
    void folderResultOfAnotherLibraryIsDropped();

private:
    TestLibrary m_library;
};

void TestQueryResultProcessors::initTestCase()
{
    QString error;
    QVERIFY2(m_library.build({ QStringLiteral("/Top/Middle/Match/hit.cbz"), QStringLiteral("/Top/other.cbz"),
                               QStringLiteral("/Series/needle 10.cbz"), QStringLiteral("/Series/needle 2.cbz"),
                               QStringLiteral("/Series/needle 1.cbz"), QStringLiteral("/Series/plain.cbz"),
                               QStringLiteral("/Two/Shared/a/x.cbz"), QStringLiteral("/Two/Shared/b/y.cbz") },
                             &error),
             qPrintable(error));
    // The word is in the title only, not in the file name or path, and the comic lies three
    // folders down. It therefore gives the folder search a match whose ancestors have to be built.
    QVERIFY(m_library.setInfo(QStringLiteral("hit.cbz"), QStringLiteral("title = 'deepmatch'")));
    QVERIFY(m_library.setInfo(QStringLiteral("x.cbz"), QStringLiteral("title = 'twin'")));
    QVERIFY(m_library.setInfo(QStringLiteral("y.cbz"), QStringLiteral("title = 'twin'")));
    // In natural order this comic would come last, after needle 1 and needle 2. Having a number
    // must move it to the front, so the expected order shows that the number takes precedence.
    QVERIFY(m_library.setInfo(QStringLiteral("needle 10.cbz"), QStringLiteral("number = '1'")));
}

void TestQueryResultProcessors::comicResultsAreSortedRows()
{
    ComicQueryResultProcessor processor;
    ComicModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The model receives the list directly from the signal, as in real use, and keeps the items;
    // this case therefore frees nothing itself.
    connect(&processor, &ComicQueryResultProcessor::newData, &model, &ComicModel::setModelData);
    QSignalSpy results(&processor, &ComicQueryResultProcessor::newData);
    processor.createModelData(QStringLiteral("needle"), m_library.dataPath());
    QVERIFY(results.wait(60000));
    QCOMPARE(model.mode(), ComicModel::SearchResult);
    QCOMPARE(model.libraryDataPath(), m_library.dataPath());
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, 0).data(ComicModel::FileNameRole).toString();
    // The numbered one first, then by file name in natural order.
    QCOMPARE(names, (QStringList { "needle 10.cbz", "needle 1.cbz", "needle 2.cbz" }));
    QCOMPARE(model.columnCount(), 20);
    auto *item = static_cast<ComicItem *>(model.index(0, 0).internalPointer());
    // The items are made by a worker but used by the model here, so they must have been handed
    // over to this thread. An object left with the worker's thread would get its events there, or
    // not at all once that thread is gone.
    QCOMPARE(item->thread(), QThread::currentThread());
    QCOMPARE(item->comicId(), m_library.comicId(QStringLiteral("needle 10.cbz")));
}

// Each filter breaks the syntax in its own way: a group left open, a group closed without being
// opened, and a second operator after a complete field and operator.
void TestQueryResultProcessors::syntaxErrorSendsNothing_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addRow("unclosed group") << "(needle";
    QTest::addRow("stray close") << "needle)";
    QTest::addRow("second operator") << "title:x:y";
}

void TestQueryResultProcessors::syntaxErrorSendsNothing()
{
    QFETCH(QString, filter);
    BothWorkers w(m_library.dataPath());
    w.folderSearch.createModelData(filter);
    w.comics.createModelData(filter, m_library.dataPath());
    // There is no signal to wait for when a search fails, so the recorded end of both searches
    // takes its place.
    QTRY_VERIFY_WITH_TIMEOUT(w.comicGate.hasEnded(filter) && w.folderGate.hasEnded(filter), 60000);
    // A result would have been posted before the end was recorded.
    QCoreApplication::processEvents();
    QCOMPARE(w.comicResults.size(), 0);
    QCOMPARE(w.folderResults.size(), 0);
    // Shows that the search did run, so the missing result comes from the syntax error and not
    // from a request that was lost.
    QCOMPARE(w.comicGate.started(), QStringList { filter });
}

// While one search runs, only the latest request is kept waiting. Typing quickly thus costs two
// searches at most, however many filters arrive in between.
void TestQueryResultProcessors::burstRunsFirstAndLastOnly()
{
    JobGate gate; // outlives the worker
    ComicQueryResultProcessor processor;
    gate.attach(processor);
    QSignalSpy results(&processor, &ComicQueryResultProcessor::newData);
    gate.holdNext();
    processor.createModelData(QStringLiteral("plain"), m_library.dataPath());
    // The first search must be under way before more are queued; otherwise it could itself be
    // replaced and would not show up as started.
    QTRY_VERIFY_WITH_TIMEOUT(gate.holding(), 60000);
    processor.createModelData(QStringLiteral("needle"), m_library.dataPath());
    // Takes the place of the waiting needle request, which must never start.
    processor.createModelData(QStringLiteral("deepmatch"), m_library.dataPath());
    gate.release();
    QVERIFY(results.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(gate.hasEnded(QStringLiteral("deepmatch")), 60000);
    QCoreApplication::processEvents();
    QCOMPARE(gate.started(), (QStringList { "plain", "deepmatch" }));
    // Two searches ran but only one result arrives: that of plain is dropped because a newer
    // request came in while it ran.
    QCOMPARE(results.size(), 1);
    auto *list = results.first().first().value<QList<ComicItem *> *>();
    QCOMPARE(ids(*list), QList<qulonglong> { m_library.comicId(QStringLiteral("hit.cbz")) });
    // No model is connected, so the test owns the result and frees the items before the list.
    qDeleteAll(*list);
    delete list;
}

void TestQueryResultProcessors::replacedOrClearedResultsAreNeverApplied_data()
{
    QTest::addColumn<bool>("cleared");
    QTest::addRow("replaced") << false;
    QTest::addRow("cleared") << true;
}

// Both workers are stopped inside a search for needle, which is then either replaced or cancelled.
// Its result must not arrive in either case.
void TestQueryResultProcessors::replacedOrClearedResultsAreNeverApplied()
{
    QFETCH(bool, cleared);
    BothWorkers w(m_library.dataPath());

    w.comicGate.holdNext();
    w.folderGate.holdNext();
    w.folderSearch.createModelData(QStringLiteral("needle"));
    w.comics.createModelData(QStringLiteral("needle"), m_library.dataPath());
    QTRY_VERIFY_WITH_TIMEOUT(w.comicGate.holding() && w.folderGate.holding(), 60000);
    if (cleared) {
        // Cancelling does not break off the running search: it still reaches its end after the
        // release, and only its result is withheld.
        w.comics.cancelSearches();
        w.folderSearch.cancelSearches();
    } else {
        w.folderSearch.createModelData(QStringLiteral("deepmatch"));
        w.comics.createModelData(QStringLiteral("deepmatch"), m_library.dataPath());
    }
    w.comicGate.release();
    w.folderGate.release();
    // The search whose end shows that the worker has nothing left to do: needle when nothing
    // followed it, otherwise the replacement.
    const QString last = cleared ? QStringLiteral("needle") : QStringLiteral("deepmatch");
    QTRY_VERIFY_WITH_TIMEOUT(w.comicGate.hasEnded(last) && w.folderGate.hasEnded(last), 60000);
    QCoreApplication::processEvents();
    QCOMPARE(w.comicResults.size(), cleared ? 0 : 1);
    QCOMPARE(w.folderResults.size(), cleared ? 0 : 1);
    if (!cleared) {
        auto *list = w.comicResults.first().first().value<QList<ComicItem *> *>();
        QCOMPARE(ids(*list), QList<qulonglong> { m_library.comicId(QStringLiteral("hit.cbz")) });
        qDeleteAll(*list);
        delete list;
        auto *map = w.folderResults.first().at(0).value<QMap<qulonglong, FolderItem *> *>();
        QVERIFY(map->contains(m_library.folderId(QStringLiteral("/Top/Middle/Match"))));
        // Series holds the needle comics, so finding it here would mean that the replaced search
        // had leaked into the result.
        QVERIFY(!map->contains(m_library.folderId(QStringLiteral("/Series"))));
        delete w.folderResults.first().at(1).value<FolderItem *>();
        delete map;
    }
}

void TestQueryResultProcessors::folderMatchDeepDownBuildsAncestors()
{
    FolderModel folders;
    folders.loadLibrary(m_library.dataPath());
    FolderQueryResultProcessor processor(&folders);
    QSignalSpy results(&processor, &FolderQueryResultProcessor::newData);
    processor.createModelData(QStringLiteral("title:deepmatch"));
    QVERIFY(results.wait(60000));
    auto *map = results.first().at(0).value<QMap<qulonglong, FolderItem *> *>();
    // The root owns the tree and is freed on leaving the function, even after a failed comparison.
    // The map only points into that tree and is deleted separately.
    std::unique_ptr<FolderItem> root(results.first().at(1).value<FolderItem *>());
    const qulonglong top = m_library.folderId(QStringLiteral("/Top"));
    const qulonglong middle = m_library.folderId(QStringLiteral("/Top/Middle"));
    const qulonglong match = m_library.folderId(QStringLiteral("/Top/Middle/Match"));
    // QMap lists its keys in ascending order, so this also relies on parents having lower ids than
    // their children. Series and Two are missing because nothing in them matches.
    QCOMPARE(map->keys(), (QList<qulonglong> { 1, top, middle, match }));
    QCOMPARE(root->id, qulonglong(1));
    QCOMPARE(root->children.size(), 1);
    FolderItem *topItem = root->children.first();
    QCOMPARE(topItem->id, top);
    QCOMPARE(topItem->children.size(), 1);
    FolderItem *middleItem = topItem->children.first();
    QCOMPARE(middleItem->id, middle);
    FolderItem *matchItem = middleItem->children.first();
    QCOMPARE(matchItem->id, match);
    QCOMPARE(matchItem->parent, middleItem);
    // Ancestors carry copies of the model's values and point at its items; the match has none.
    QCOMPARE(topItem->modelItem, folders.itemForFolderId(top));
    QCOMPARE(middleItem->modelItem, folders.itemForFolderId(middle));
    QCOMPARE(matchItem->modelItem, folders.itemForFolderId(match));
    QCOMPARE(topItem->values, folders.itemForFolderId(top)->values);
    QCOMPARE(middleItem->name(), QStringLiteral("Middle"));
    QVERIFY(matchItem->values.isEmpty());
    delete map;
}

void TestQueryResultProcessors::filteredTreeSharesAncestors()
{
    // The snapshot is filled by hand, which lets the tree builder be tested without a database or
    // a thread, and with loops and gaps in the ancestry.
    FolderTreeSnapshot snapshot;
    // 1 root; 2 Two (under root); 3 Shared (under 2); 4 a, 5 b (under 3); 6 c under 5;
    // 8 and 9 loop into each other; 7's parent 77 is unknown.
    auto add = [&](qulonglong id, qulonglong parent, const QString &name) {
        snapshot.folders.insert(id, { parent, { name, QStringLiteral("/") + name } });
    };
    add(1, 0, QStringLiteral("root"));
    add(2, 1, QStringLiteral("Two"));
    add(3, 2, QStringLiteral("Shared"));
    add(4, 3, QStringLiteral("a"));
    add(5, 3, QStringLiteral("b"));
    add(6, 5, QStringLiteral("c"));
    add(8, 9, QStringLiteral("loop8"));
    add(9, 8, QStringLiteral("loop9"));
    QMap<qulonglong, FolderItem *> items;
    // Each match is a pair of folder id and parent id. The function returns the root and fills the
    // map with every item it made.
    std::unique_ptr<FolderItem> root(FolderQueryResultProcessor::buildFilteredTree(
        { { 4, 3 }, { 5, 3 }, { 6, 5 }, { 7, 77 }, { 8, 9 } }, snapshot, items));
    // Five matches give nine items: 4 to 8 are the matches themselves, and 1, 2, 3 and 9 are added
    // as ancestors. Folder 7 gets an item although the snapshot does not know it.
    QCOMPARE(items.keys(), (QList<qulonglong> { 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    QCOMPARE(items.value(3)->children.size(), 2); // one Shared for both matches
    QCOMPARE(items.value(2)->children.size(), 1);
    QCOMPARE(items.value(6)->parent, items.value(5)); // joins the earlier match, no second 5
    QCOMPARE(items.value(7)->parent, root.get());     // an unknown ancestor is not followed
    QCOMPARE(items.value(8)->parent, items.value(9)); // a loop ends at the root
    QCOMPARE(items.value(9)->parent, root.get());
    // The three are Two, which leads to the regular matches, then 7 with its unknown parent, and
    // 9, where the loop was cut.
    QCOMPARE(root->children.size(), 3);
}

void TestQueryResultProcessors::folderResultOfAnotherLibraryIsDropped()
{
    TestLibrary other;
    // Both libraries contain a match for needle, so the missing result can only be due to the
    // switch and not to an empty search.
    QVERIFY(other.build({ QStringLiteral("/Elsewhere/needle.cbz") }));
    FolderModel folders;
    folders.loadLibrary(m_library.dataPath());
    JobGate gate; // outlives the worker
    FolderQueryResultProcessor processor(&folders);
    gate.attach(processor);
    QSignalSpy results(&processor, &FolderQueryResultProcessor::newData);
    gate.holdNext();
    processor.createModelData(QStringLiteral("needle"));
    QTRY_VERIFY_WITH_TIMEOUT(gate.holding(), 60000);
    // The model changes library while the search is held, so the ids it finds would name other
    // folders in the tree now shown.
    folders.loadLibrary(other.dataPath());
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(gate.hasEnded(QStringLiteral("needle")), 60000);
    QCoreApplication::processEvents();
    QCOMPARE(results.size(), 0);
    // The next search runs on the library the model now shows.
    processor.createModelData(QStringLiteral("needle"));
    QVERIFY(results.wait(60000));
    auto *map = results.first().at(0).value<QMap<qulonglong, FolderItem *> *>();
    // Elsewhere exists only in the second library, which proves where the new search looked.
    QVERIFY(map->contains(other.folderId(QStringLiteral("/Elsewhere"))));
    delete results.first().at(1).value<FolderItem *>();
    delete map;
}

ZIMBREL_BROWSING_TEST_MAIN(TestQueryResultProcessors)
#include "tst_queryresultprocessors.moc"
