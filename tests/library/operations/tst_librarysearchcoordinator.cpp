/*
 * Drives one LibrarySearchCoordinator over a real library with two comics and checks the comic
 * list, the folder tree and the page shown. A search runs as two background jobs, one for comics
 * and one for folders, and hooks on both processors count them as they start and end. Tests wait
 * for those jobs, then let the event loop deliver the results. The models, views and coordinator
 * are built once and shared, so each test starts from the search state that the one before left
 * behind.
 */
#include "librarycreator.h"
#include "librarysearchcoordinator.h"
#include "models/comicmodel.h"
#include "models/comicqueryresultprocessor.h"
#include "models/foldermodel.h"
#include "models/foldermodelproxy.h"
#include "models/folderqueryresultprocessor.h"
#include "scanfixtures.h"
#include "views/contentviewshost.h"
#include "views/nosearchresultswidget.h"
#include "views/zimbrelcontentviewsmanager.h"

#include <QAction>
#include <QApplication>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <memory>

using namespace ScanFixtures;

namespace {

// The library window as the views manager sees it.
class WindowStandIn : public QObject, public ContentViewsHost
{
    Q_OBJECT
public:
    ComicModel *comicModel() const override { return model; }
    QAction *windowAction(const QString &identifier) const override
    {
        if (!actions.contains(identifier)) {
            auto *action = new QAction(const_cast<WindowStandIn *>(this));
            action->setData(identifier);
            action->setCheckable(true);
            actions.insert(identifier, action);
        }
        return actions.value(identifier);
    }
    QWidget *comicsToolBar() const override { return toolBar.get(); }
    QWidget *sideBar() const override { return nullptr; }
    QString searchText() const override { return {}; }
    QObject *optionsDialog() const override { return const_cast<WindowStandIn *>(this); }
    void setComicActionsDisabled(bool) override {}
    void setSelectionActionsEnabled(bool) override {}

    ComicModel *model = nullptr;
    mutable QHash<QString, QAction *> actions;
    std::unique_ptr<QToolBar> toolBar = std::make_unique<QToolBar>();

signals:
    void optionsChanged();
};

}

class TestLibrarySearchCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs these slots in the order declared here, and the tests rely on it:
    // clearingRestores() needs the search that resultsAndNoResults() leaves active.
    void resultsAndNoResults();
    void clearingRestores();
    void syntaxErrorKeepsResults();
    void clearedSearchNeverComesBack();
    void navigationEndsTheSearch();

private:
    // Waits until both searches queued so far have ended and their results were handed out.
    bool waitForSearches(int count);

    QTemporaryDir m_dir;
    QString m_root;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<WindowStandIn> m_window;
    std::unique_ptr<FolderModel> m_folders;
    std::unique_ptr<FolderModelProxy> m_proxy;
    std::unique_ptr<ComicModel> m_comics;
    std::unique_ptr<QTreeView> m_tree;
    std::unique_ptr<ZimbrelContentViewsManager> m_views;
    std::unique_ptr<LibrarySearchCoordinator> m_search;
    // Holds one permit for each job that has ended; waitForSearches() takes them.
    QSemaphore m_finished;
    // Atomic because the hooks run with the jobs while the test reads the counts on the GUI
    // thread.
    QAtomicInt m_started;
    QAtomicInt m_ended;
    // Counts the runs of the callback given to the coordinator's constructor.
    int m_clears = 0;
};

void TestLibrarySearchCoordinator::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_root = m_dir.filePath(QStringLiteral("library"));
    // The two comics lie under different top-level folders, so filtering the tree shows up as a
    // single row, and the depth of A/B/C lets a test check the path to a match.
    QVERIFY(makeCbz(m_root + QStringLiteral("/A/B/C/Moonbound 1.cbz"), 2, 1));
    QVERIFY(makeCbz(m_root + QStringLiteral("/X/Other.cbz"), 2, 2));
    m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("ZimbrelLibrary.ini")), QSettings::IniFormat);
    // The group stays open, so whatever is later read or written through m_settings falls under
    // libraryConfig.
    m_settings->beginGroup(QStringLiteral("libraryConfig"));
    LibraryCreator creator(m_settings.get());
    creator.createLibrary(m_root, m_root + QStringLiteral("/.zimbrellibrary"));
    creator.start();
    // The library must be complete before loadLibrary() reads it below.
    QVERIFY(creator.wait(120000));

    m_folders = std::make_unique<FolderModel>();
    m_folders->loadLibrary(m_root + QStringLiteral("/.zimbrellibrary"));
    m_proxy = std::make_unique<FolderModelProxy>();
    m_proxy->setSourceModel(m_folders.get());
    m_comics = std::make_unique<ComicModel>();
    m_tree = std::make_unique<QTreeView>();
    m_tree->setModel(m_proxy.get());
    m_window = std::make_unique<WindowStandIn>();
    m_window->model = m_comics.get();
    m_views = std::make_unique<ZimbrelContentViewsManager>(m_settings.get(), m_window.get());
    m_search = std::make_unique<LibrarySearchCoordinator>(m_folders.get(), m_proxy.get(), m_comics.get(), m_tree.get(),
                                                          m_views.get(), [this] { ++m_clears; });
    const auto started = [this](const QString &) { m_started.ref(); };
    const auto finished = [this](const QString &) {
        m_ended.ref();
        m_finished.release();
    };
    // Both processors share the hooks, so a search that runs to its end releases two permits. This
    // is why the tests call waitForSearches(2).
    m_search->comicProcessor()->setJobHooks(started, finished);
    m_search->folderProcessor()->setJobHooks(started, finished);
}

void TestLibrarySearchCoordinator::cleanupTestCase()
{
    // The hooks use the semaphore and counters, which are declared after m_search and would
    // otherwise be destroyed before it. The views go second because the coordinator was given a
    // pointer to them.
    m_search.reset();
    m_views.reset();
}

bool TestLibrarySearchCoordinator::waitForSearches(int count)
{
    // Blocks without running the event loop, so results stay queued until the calls below. Returns
    // false if the jobs have not ended within a minute.
    if (!m_finished.tryAcquire(count, 60000))
        return false;
    // The results travel to the GUI thread as queued calls.
    QCoreApplication::processEvents();
    // A second pass picks up whatever was posted as a consequence of the first.
    QCoreApplication::processEvents();
    return true;
}

void TestLibrarySearchCoordinator::resultsAndNoResults()
{
    QSignalSpy actions(m_search.get(), &LibrarySearchCoordinator::comicActionsDisabledChanged);
    m_search->search(QStringLiteral("moonbound"));
    QVERIFY(waitForSearches(2));
    // Two jobs ran, yet the signal comes once per search. It carries false when comics were found
    // and true when there were none.
    QTRY_COMPARE(actions.size(), 1);
    QCOMPARE(actions.first().first().toBool(), false);
    QVERIFY(m_search->isSearching());
    QCOMPARE(m_comics->rowCount(), 1);
    QCOMPARE(m_comics->mode(), ComicModel::SearchResult);
    // The folder tree shows the matching folder and the way to it.
    QCOMPARE(m_proxy->rowCount(), 1);
    const QModelIndex a = m_proxy->index(0, 0);
    QCOMPARE(a.data().toString(), QStringLiteral("A"));
    const QModelIndex b = m_proxy->index(0, 0, a);
    QCOMPARE(m_proxy->index(0, 0, b).data().toString(), QStringLiteral("C"));
    // B has to be expanded for the match C to be visible.
    QVERIFY(m_tree->isExpanded(b));

    m_search->search(QStringLiteral("nowhere"));
    QVERIFY(waitForSearches(2));
    QTRY_COMPARE(actions.size(), 2);
    QCOMPARE(actions.at(1).first().toBool(), true);
    QCOMPARE(m_views->stack()->currentWidget(), static_cast<QWidget *>(m_views->noSearchResultsPage()));
}

void TestLibrarySearchCoordinator::clearingRestores()
{
    // Holds only because the search for "nowhere" is still active: a search without results counts
    // as searching too.
    QVERIFY(m_search->isSearching());
    QSignalSpy previous(m_search.get(), &LibrarySearchCoordinator::previousNavigationStateRequested);
    m_search->search(QString());
    // The signal is emitted within the call, so no waiting is needed.
    QCOMPARE(previous.size(), 1);
    QVERIFY(!m_search->isSearching());
    QCOMPARE(m_proxy->rowCount(), m_folders->rowCount());
    QVERIFY(!m_tree->isExpanded(m_proxy->index(0, 0)));
    // Nothing is shown any more: an empty text does nothing.
    m_search->search(QString());
    QCOMPARE(previous.size(), 1);
}

void TestLibrarySearchCoordinator::syntaxErrorKeepsResults()
{
    m_search->search(QStringLiteral("moonbound"));
    QVERIFY(waitForSearches(2));
    QTRY_VERIFY(m_search->isSearching());
    QCOMPARE(m_comics->rowCount(), 1);
    QSignalSpy actions(m_search.get(), &LibrarySearchCoordinator::comicActionsDisabledChanged);
    m_search->search(QStringLiteral("title:(("));
    // Text that cannot be parsed still runs as two jobs that end, so the usual wait works. No
    // signal follows, and the single comic and single top-level folder found for "moonbound"
    // remain.
    QVERIFY(waitForSearches(2));
    QVERIFY(actions.isEmpty());
    QCOMPARE(m_comics->rowCount(), 1);
    QCOMPARE(m_proxy->rowCount(), 1);
}

void TestLibrarySearchCoordinator::clearedSearchNeverComesBack()
{
    // Drops the results left by the previous test, so that anything appearing later could only
    // come from the search started here.
    m_search->search(QString());
    QVERIFY(!m_search->isSearching());
    QSignalSpy actions(m_search.get(), &LibrarySearchCoordinator::comicActionsDisabledChanged);
    m_search->search(QStringLiteral("moonbound"));
    m_search->search(QString());
    // The empty text dropped the searches still waiting, so no new one starts; the ones already
    // running end, and whatever they found is not applied.
    QTRY_COMPARE_WITH_TIMEOUT(m_ended.loadRelaxed(), m_started.loadRelaxed(), 60000);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Takes the permits left by those jobs. Otherwise the next waitForSearches(2) could return
    // before its own searches had ended.
    m_finished.acquire(m_finished.available());
    QVERIFY(actions.isEmpty());
    QVERIFY(!m_search->isSearching());
    QCOMPARE(m_proxy->rowCount(), m_folders->rowCount());
}

void TestLibrarySearchCoordinator::navigationEndsTheSearch()
{
    // With no search active, clearSearch() returns false and leaves the callback alone. The zero
    // also shows that clearing through an empty text in the earlier tests never ran it.
    QVERIFY(!m_search->clearSearch());
    QCOMPARE(m_clears, 0);
    m_search->search(QStringLiteral("other"));
    QVERIFY(waitForSearches(2));
    QTRY_VERIFY(m_search->isSearching());
    QSignalSpy previous(m_search.get(), &LibrarySearchCoordinator::previousNavigationStateRequested);
    QVERIFY(m_search->clearSearch());
    QCOMPARE(m_clears, 1);
    // Unlike search() with an empty text, clearSearch() does not ask for the previous navigation
    // state; it runs the callback instead.
    QVERIFY(previous.isEmpty());
    QVERIFY(!m_search->isSearching());
    QCOMPARE(m_proxy->rowCount(), m_folders->rowCount());
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    // Declared after the application, so its widgets are destroyed while the application still
    // exists. The value returned by qExec() becomes the exit code and is nonzero when a test
    // fails.
    TestLibrarySearchCoordinator test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_librarysearchcoordinator.moc"
