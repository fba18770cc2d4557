/*
 * Runs a ReadingListManagementCoordinator against a real library on disk and checks what each
 * action leaves in the database, the list model and the comic file. Every test starts with a newly
 * created library holding one comic, and with new models. Dialogs are replaced by callbacks that
 * record the question and hand back a prepared answer, and the selection comes from a callback
 * that reads m_selected. A test therefore sets m_selected and the answers first, then calls the
 * coordinator, then queries the tables with sql().
 */
#include "librarycreator.h"
#include "models/comicmodel.h"
#include "models/readinglistmodel.h"
#include "operationtestsupport.h"
#include "readinglistmanagementcoordinator.h"
#include "scanfixtures.h"

#include <QAbstractItemModelTester>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace ScanFixtures;

class TestReadingListManagementCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void addReadingLists();
    void specialListsStay();
    void labels();
    void renameAndDelete();

private:
    // The row of the top-level item named `name`.
    QModelIndex topLevel(const QString &name) const;

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ReadingListModel> m_lists;
    std::unique_ptr<ComicModel> m_comics;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    ScriptedOperationAskers m_askers;
    ReadingListManagementCoordinator *m_coordinator = nullptr;
    // Read by the coordinator through a callback at call time, so assigning it is enough to change
    // the selection. A plain QModelIndex does not follow model changes, so look it up again after
    // a list is added, renamed or deleted.
    QModelIndex m_selected;
    QStringList m_textQuestions;
    // Answers to text questions, used up from the front. An entry without a value cancels, while
    // an entry holding an empty string is an accepted empty name.
    QList<std::optional<QString>> m_texts;
    QString m_root;
    int m_round = 0;
};

void TestReadingListManagementCoordinator::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A failure here makes Qt Test skip all the test functions.
    QVERIFY(TestSupport::haveProgram(QStringLiteral("sqlite3")));
    m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
}

void TestReadingListManagementCoordinator::init()
{
    // Gives library1, library2 and so on, so no test sees lists left by an earlier one.
    m_root = m_dir.filePath(QStringLiteral("library%1").arg(++m_round));
    QVERIFY(makeCbz(m_root + QStringLiteral("/Series/one.cbz"), 2, m_round * 10 + 1));
    LibraryCreator creator(m_settings.get());
    creator.createLibrary(m_root, m_root + QStringLiteral("/.zimbrellibrary"));
    creator.start();
    // Creation must have finished before loadLibrary() opens the result; the limit is 120000 ms.
    QVERIFY(creator.wait(120000));

    m_window = std::make_unique<QWidget>();
    m_lists = std::make_unique<ReadingListModel>();
    m_comics = std::make_unique<ComicModel>();
    // Attached before the library is loaded, so the load itself and every later model change are
    // checked; an inconsistency aborts the run.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_lists.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_lists->loadLibrary(m_root + QStringLiteral("/.zimbrellibrary"));
    m_askers = ScriptedOperationAskers();
    m_selected = QModelIndex();
    m_textQuestions.clear();
    m_texts.clear();
    m_coordinator = new ReadingListManagementCoordinator(m_window.get(), m_lists.get(), m_comics.get(),
                                                         [this] { return m_selected; });
    OperationAskers askers = m_askers.askers();
    // Replaces only the text question and keeps the other scripted askers. The question is
    // recorded before the answer is chosen, so cancelled ones count too.
    askers.textQuestion = [this](QWidget *, const QString &title, const QString &label, const QString &text) {
        m_textQuestions << title + QLatin1Char('|') + label + QLatin1Char('|') + text;
        return m_texts.isEmpty() ? std::optional<QString>() : m_texts.takeFirst();
    };
    m_coordinator->setAskers(askers);
}

void TestReadingListManagementCoordinator::cleanup()
{
    // The window goes while the models given to the coordinator still exist, and the tester goes
    // before the model it watches.
    m_window.reset();
    m_tester.reset();
    m_lists.reset();
    m_comics.reset();
}

QModelIndex TestReadingListManagementCoordinator::topLevel(const QString &name) const
{
    // Looks at root rows only and returns the first match, or an invalid index when there is none.
    for (int row = 0; row < m_lists->rowCount(); ++row) {
        const QModelIndex index = m_lists->index(row, 0);
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

void TestReadingListManagementCoordinator::addReadingLists()
{
    m_texts = {QStringLiteral("Summer")};
    m_coordinator->addReadingList();
    QCOMPARE(m_textQuestions, QStringList{QStringLiteral("Add new reading lists|List name:|")});
    // A top-level list has a NULL parentId, which ifnull turns into the visible text 'top'.
    QCOMPARE(sql(m_root, QStringLiteral("SELECT name || '|' || ifnull(parentId, 'top') FROM reading_list")),
             QStringLiteral("Summer|top"));

    // A top-level list selected: the new list goes inside it.
    m_selected = topLevel(QStringLiteral("Summer"));
    QVERIFY(m_selected.isValid());
    m_texts = {QStringLiteral("Week 1")};
    m_coordinator->addReadingList();
    const QString summerId = sql(m_root, QStringLiteral("SELECT id FROM reading_list WHERE name = 'Summer'"));
    QCOMPARE(sql(m_root, QStringLiteral("SELECT parentId FROM reading_list WHERE name = 'Week 1'")), summerId);

    // A child list selected: nothing is asked.
    m_selected = m_lists->index(0, 0, topLevel(QStringLiteral("Summer")));
    QCOMPARE(m_selected.data().toString(), QStringLiteral("Week 1"));
    m_coordinator->addReadingList();
    // Still the two questions for Summer and Week 1.
    QCOMPARE(m_textQuestions.size(), 2);

    // Cancelled: nothing; an empty name: a list without a name, at the top level from a special list.
    m_selected = m_lists->index(0, 0);
    QCOMPARE(m_selected.data(ReadingListModel::ListItemTypeRole).toInt(), int(ReadingListModel::SpecialList));
    // m_texts is empty by now, so the question is answered with a cancel.
    m_coordinator->addReadingList();
    m_texts = {QString()};
    m_coordinator->addReadingList();
    QCOMPARE(sql(m_root, QStringLiteral("SELECT count(*) FROM reading_list WHERE name = '' AND parentId IS NULL")),
             QStringLiteral("1"));
    // Summer, Week 1 and the unnamed list; the refused and the cancelled calls added no row.
    QCOMPARE(sql(m_root, QStringLiteral("SELECT count(*) FROM reading_list")), QStringLiteral("3"));
}

void TestReadingListManagementCoordinator::specialListsStay()
{
    const int rows = m_lists->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_lists->index(row, 0);
        const int type = index.data(ReadingListModel::ListItemTypeRole).toInt();
        if (type != ReadingListModel::SpecialList && type != ReadingListModel::Separator)
            continue;
        m_selected = index;
        // Answers that would let both actions go through are ready, so a missing refusal shows up
        // as a recorded question, a box or a lost row.
        m_texts = {QStringLiteral("Renamed")};
        m_askers.answers = {QMessageBox::Yes};
        m_coordinator->renameCurrentList();
        m_coordinator->deleteCurrentList();
    }
    QVERIFY(m_textQuestions.isEmpty());
    QVERIFY(m_askers.boxes.isEmpty());
    QCOMPARE(m_lists->rowCount(), rows);
}

void TestReadingListManagementCoordinator::labels()
{
    // Without the window's dialog, and when it is cancelled, nothing is added.
    m_coordinator->addLabel();
    int asked = 0;
    // The first call cancels; later ones return Urgent with colour row 0. The counter is a local
    // captured by reference, so the callback must not run after this test returns.
    m_coordinator->askLabel = [&asked](QWidget *) -> std::optional<std::pair<QString, int>> {
        return ++asked == 1 ? std::nullopt : std::make_optional(std::make_pair(QStringLiteral("Urgent"), 0));
    };
    m_coordinator->addLabel();
    // Covers both calls so far, the one without a dialog and the cancelled one.
    QCOMPARE(sql(m_root, QStringLiteral("SELECT count(*) FROM label")), QStringLiteral("0"));
    // The first colour row is colour 1, red.
    m_coordinator->addLabel();
    QCOMPARE(sql(m_root, QStringLiteral("SELECT name || '|' || color FROM label")), QStringLiteral("Urgent|red"));
    QVERIFY(topLevel(QStringLiteral("Urgent")).isValid());
}

void TestReadingListManagementCoordinator::renameAndDelete()
{
    m_texts = {QStringLiteral("Old name")};
    m_coordinator->addReadingList();
    m_selected = topLevel(QStringLiteral("Old name"));
    m_texts = {QStringLiteral("New name")};
    m_coordinator->renameCurrentList();
    // The last part is the current name, offered as the starting text.
    QCOMPARE(m_textQuestions.constLast(), QStringLiteral("Rename list name|List name:|Old name"));
    QCOMPARE(sql(m_root, QStringLiteral("SELECT name FROM reading_list")), QStringLiteral("New name"));

    QSignalSpy reselect(m_coordinator, &ReadingListManagementCoordinator::currentListReselectionRequested);
    m_selected = topLevel(QStringLiteral("New name"));
    // No, the default, keeps it.
    m_coordinator->deleteCurrentList();
    QCOMPARE(m_askers.boxes.constLast(),
             QStringLiteral("Delete list/label|The selected item will be deleted, your comics or folders will NOT be "
                            "deleted from your disk. Are you sure?"));
    QCOMPARE(sql(m_root, QStringLiteral("SELECT count(*) FROM reading_list")), QStringLiteral("1"));
    m_askers.answers = {QMessageBox::Yes};
    OperationAskers askers = m_askers.askers();
    // The set just fetched lacks the recording text question from init(), so a cancelling one is
    // put in its place.
    askers.textQuestion = [](QWidget *, const QString &, const QString &, const QString &) { return std::optional<QString>(); };
    m_coordinator->setAskers(askers);
    m_coordinator->deleteCurrentList();
    // One signal in total over the refused and the confirmed delete.
    QCOMPARE(reselect.size(), 1);
    QCOMPARE(sql(m_root, QStringLiteral("SELECT count(*) FROM reading_list")), QStringLiteral("0"));
    // Deleting the list leaves both the comic's row and its file.
    QCOMPARE(sql(m_root, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("1"));
    QVERIFY(QFileInfo::exists(m_root + QStringLiteral("/Series/one.cbz")));
}

QTEST_MAIN(TestReadingListManagementCoordinator)
#include "tst_readinglistmanagementcoordinator.moc"
