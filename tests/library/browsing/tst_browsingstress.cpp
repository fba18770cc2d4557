/*
 * Races bursts of searches against a running library scan and repeated model reloads, and counts
 * each result that doesn't fit the word on screen. Comics lie below /alpha or /beta and get titles
 * that start with that word, so the path of a result tells which search it came from. The search
 * processors work in the background and deliver through newData to handlers on the test's own
 * thread. There the result is checked against shownWord and passed to the models. The expected
 * word and the counters are touched on that thread alone and need no lock.
 */
#include "browsingtestsupport.h"
#include "comicmodel.h"
#include "comicqueryresultprocessor.h"
#include "folderitem.h"
#include "foldermodel.h"
#include "foldermodelproxy.h"
#include "folderqueryresultprocessor.h"
#include "librarycreator.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>

using Zimbrel::ComicQueryResultProcessor;
using Zimbrel::FolderQueryResultProcessor;

namespace {

// Which searches have ended, by their (unique) text.
class EndedSearches
{
public:
    // A template, because both processors take the same pair of hooks without this test needing a
    // common base. The first hook stays empty; the second gets the text of a search that has
    // ended. It captures this object, which therefore must not be moved or destroyed while
    // searches run.
    template<typename Processor>
    void attach(Processor &processor)
    {
        processor.setJobHooks({}, [this](const QString &filter) {
            // The hook is called from a worker while the test thread polls contains(), so both
            // sides take the lock.
            QMutexLocker lock(&m_mutex);
            m_ended.insert(filter);
        });
    }
    bool contains(const QString &filter) const
    {
        QMutexLocker lock(&m_mutex);
        return m_ended.contains(filter);
    }

private:
    mutable QMutex m_mutex;
    QSet<QString> m_ended;
};

} // namespace

// Bursts of searches typed, replaced and cleared while the scanner updates the library and the
// models reload: every model under the tester, and every result that reaches a model belongs to
// the search shown at that moment.
class TestBrowsingStress : public QObject
{
    Q_OBJECT

private slots:
    void searchesDuringLibraryUpdate();
};

void TestBrowsingStress::searchesDuringLibraryUpdate()
{
    TestLibrary library;
    QStringList comics;
    for (int i = 0; i < 8; ++i) {
        // With i = 5 this gives /alpha/A2/a5.cbz and, below, /beta/B1/Deep/b5.cbz, so matches are
        // spread over several folders and depths.
        comics << QStringLiteral("/alpha/A%1/a%2.cbz").arg(i % 3).arg(i);
        comics << QStringLiteral("/beta/B%1/Deep/b%2.cbz").arg(i % 2).arg(i);
    }
    // The single comic of a folder that is deleted later, so the scan has a whole folder to
    // remove.
    comics << QStringLiteral("/alpha/gone/a-gone.cbz");
    QString error;
    QVERIFY2(library.build(comics, &error), qPrintable(error));
    // A comic with info id 7 below /alpha is titled "alpha7". A title search for one word then
    // matches exactly the comics below that folder, and comics the scan adds later match neither
    // word.
    QVERIFY(library.exec(QStringLiteral("UPDATE comic_info SET title = 'alpha' || id WHERE id IN (SELECT comicInfoId "
                                        "FROM comic WHERE path LIKE '/alpha/%');"
                                        "UPDATE comic_info SET title = 'beta' || id WHERE id IN (SELECT comicInfoId "
                                        "FROM comic WHERE path LIKE '/beta/%');")));
    // Taken before the update and not refreshed. An entry removed by the scan can still be
    // recognised in an older result, while an unknown id yields an empty path and counts as a
    // mismatch.
    QHash<qulonglong, QString> folderPaths;
    for (const QString &line : library.sql(QStringLiteral("SELECT id || '|' || path FROM folder")).split('\n'))
        folderPaths.insert(line.section('|', 0, 0).toULongLong(), line.section('|', 1));
    QHash<qulonglong, QString> comicPaths;
    for (const QString &line : library.sql(QStringLiteral("SELECT id || '|' || path FROM comic")).split('\n'))
        comicPaths.insert(line.section('|', 0, 0).toULongLong(), line.section('|', 1));

    FolderModel folders;
    // The testers are attached before the first load, so they follow each change from the start.
    // In fatal mode an inconsistent model aborts the run at once.
    QAbstractItemModelTester folderTester(&folders, QAbstractItemModelTester::FailureReportingMode::Fatal);
    FolderModelProxy proxy;
    proxy.setSourceModel(&folders);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ComicModel comicModel;
    QAbstractItemModelTester comicTester(&comicModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    folders.loadLibrary(library.dataPath());

    EndedSearches comicEnded, folderEnded; // outlive the workers that call them
    ComicQueryResultProcessor comicSearch;
    FolderQueryResultProcessor folderSearch(&folders);
    comicEnded.attach(comicSearch);
    folderEnded.attach(folderSearch);

    QString shownWord; // the word of the search on screen; empty while cleared
    int comicResults = 0, folderResults = 0, mismatches = 0;
    connect(&comicSearch, &ComicQueryResultProcessor::newData, this,
            [&](QList<ComicItem *> *items, const QString &path) {
                ++comicResults;
                // Counted even if the list is empty: after a clear, no result at all may arrive.
                if (shownWord.isEmpty())
                    ++mismatches;
                for (const ComicItem *item : std::as_const(*items)) {
                    const QString comicPath = comicPaths.value(item->comicId());
                    if (shownWord.isEmpty() || !comicPath.startsWith(QLatin1Char('/') + shownWord + QLatin1Char('/')))
                        ++mismatches;
                }
                // Comes after the checks, because the list is not touched here again once the
                // model has been given it.
                comicModel.setModelData(items, path);
            });
    connect(&folderSearch, &FolderQueryResultProcessor::newData, this,
            [&](QMap<qulonglong, FolderItem *> *items, FolderItem *root) {
                ++folderResults;
                if (shownWord.isEmpty())
                    ++mismatches;
                for (auto it = items->cbegin(); it != items->cend(); ++it) {
                    if (it.key() == 1)
                        continue;
                    // No slash after the word, unlike for comics, because the folder /alpha itself
                    // is a valid match as well as /alpha/A1.
                    if (shownWord.isEmpty()
                        || !folderPaths.value(it.key()).startsWith(QLatin1Char('/') + shownWord))
                        ++mismatches;
                    // Each reload may replace the tree's items, so an item that a result points to
                    // has to be the one the model holds now, not one from before the reload.
                    if (it.value()->modelItem && it.value()->modelItem != folders.itemForFolderId(it.key()))
                        ++mismatches;
                }
                proxy.setFilterData(items, root);
                // The map is this handler's to free, after the proxy has used it.
                delete items;
            });

    // The update the searches race with: new comics and folders, one folder gone.
    for (int i = 0; i < 24; ++i)
        QVERIFY(ScannedLibrary::makeComic(library.root() + QStringLiteral("/new/N%1/n%2.cbz").arg(i % 4).arg(i), 2,
                                          ScannedLibrary::nextSeed()));
    // The disk is changed before the scanner starts, so a single scan finds both the added comics
    // and the missing folder.
    QVERIFY(QDir(library.root() + QStringLiteral("/alpha/gone")).removeRecursively());
    QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("libraryConfig"));
    LibraryCreator creator(&settings);
    bool scannerDone = false;
    // The test object as context brings the signal to the test thread. The flag can change just
    // while events are processed, never in the middle of a burst.
    connect(&creator, &QThread::finished, this, [&] { scannerDone = true; });
    creator.updateLibrary(library.root(), library.dataPath());
    creator.start();

    auto *random = QRandomGenerator::global();
    int round = 0;
    bool reloadedAfterScan = false;
    // Runs at least 40 rounds, and longer until the scan has ended and one more round has reloaded
    // its result. If the scan ends during round 55, round 56 reloads and searches once more, and
    // then the loop stops.
    while (round < 40 || !scannerDone || !reloadedAfterScan) {
        ++round;
        if (scannerDone && !reloadedAfterScan)
            reloadedAfterScan = true;
        // The rows the models show change under the searches.
        folders.reloadFromDatabase();
        // Now and then a plain folder view replaces the search result. The id is read after the
        // reload, since the rows may have changed.
        if (round % 4 == 0)
            comicModel.loadFolder(folders.index(0, 0).data(FolderModel::IdRole).toULongLong(), library.dataPath());
        // bounded(3) gives 0 to 2, so a burst has two to four searches.
        const int burst = 2 + int(random->bounded(3));
        QString last;
        QString word;
        for (int k = 0; k < burst; ++k) {
            word = random->bounded(2) ? QStringLiteral("alpha") : QStringLiteral("beta");
            // Unique texts with the same matches, so each search can be told apart.
            last = QStringLiteral("title:%1 and not title:zz%2x%3").arg(word).arg(round).arg(k);
            // Set before the searches start. If alpha is followed by beta in one burst, a late
            // result for alpha meets "beta" here and is counted.
            shownWord = word;
            folderSearch.createModelData(last);
            comicSearch.createModelData(last, library.dataPath());
        }
        if (random->bounded(3) == 0) {
            // Cleared before cancelling, so a result that still slips through when events are
            // processed below counts as a mismatch.
            shownWord.clear();
            comicSearch.cancelSearches();
            folderSearch.cancelSearches();
            proxy.clearFilter();
            QCoreApplication::processEvents();
            continue;
        }
        // Waiting for the last search is enough, since the earlier ones were replaced. The wait
        // processes events, so results can arrive meanwhile; the limit is two minutes.
        QTRY_VERIFY_WITH_TIMEOUT(comicEnded.contains(last) && folderEnded.contains(last), 120000);
        // The end of a search is noted by the worker, while its result may still be queued for
        // this thread. It is delivered now, before the next round changes the word.
        QCoreApplication::processEvents();
    }
    // finished is emitted shortly before the thread really stops, and the creator must not be
    // destroyed until it has.
    creator.wait();
    QCOMPARE(mismatches, 0);
    // Without results there could be no mismatches either, so these two checks keep the test from
    // passing on nothing.
    QVERIFY(comicResults > 0);
    QVERIFY(folderResults > 0);
    // After the update the tree matches the database.
    folders.reloadFromDatabase();
    QCOMPARE(folders.itemsById().size(), library.sql(QStringLiteral("SELECT count(*) FROM folder")).toInt());
}

ZIMBREL_BROWSING_TEST_MAIN(TestBrowsingStress)
#include "tst_browsingstress.moc"
