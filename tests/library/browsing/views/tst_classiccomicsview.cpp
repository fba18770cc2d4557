/*
 * A classic comics view is driven against a model loaded from a generated library of forty comics,
 * and the table, the cover flow, the splitter and the saved settings are compared with each other.
 * The library is built once and shared, so tests that write to its database put their changes back
 * before they end. The model is made anew for each test and must outlive the views placed on it.
 * Actions go in through the view, its table, the flow or the model, and the result is read from
 * the other side. The settings tests read the file through their own QSettings object.
 */
#include "viewstestsupport.h"

#include "models/comicmodel.h"
#include "views/classiccomicsview.h"
#include "views/comicflowwidget.h"
#include "zimbrelcomicflow3d.h"
#include "zimbrelratingdelegate.h"
#include "zimbreltableview.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>

#include <memory>

#include <sys/stat.h>

namespace {
// The views' own settings file and group.
std::unique_ptr<QSettings> libraryConfig()
{
    // QSettings objects for the same file share their values within a process, so this sees what a
    // view has set even before it has been written to disk.
    auto settings = std::make_unique<QSettings>(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini"),
        QSettings::IniFormat);
    // The group stays open on the returned object, so callers give bare key names.
    settings->beginGroup(QStringLiteral("libraryConfig"));
    return settings;
}

// The settings file as the file system sees it: a rewrite through a new file changes the
// inode, one in place the modification time.
QPair<quint64, qint64> settingsFileStamp()
{
    // Zeroed first and filled by stat. A file that cannot be read gives the pair { 0, 0 }, which a
    // caller must rule out before comparing stamps.
    struct stat info {};
    const QByteArray path = QFile::encodeName(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini"));
    if (::stat(path.constData(), &info) != 0)
        return {};
    // Seconds and nanoseconds are joined in one number, so two writes within the same second still
    // differ: 2 s and 5 ns become 2000000005.
    return { quint64(info.st_ino), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}

// Delivers what the settings objects queued for themselves, their writes to the file among it.
void deliverSettingsWrites()
{
    // QSettings puts off its write by posting an event to itself. The last call catches events
    // that were posted while the ones before were being handled.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// Walks the header by position on screen, not by model column, so both the choice of columns and
// their order are checked. The model puts "Pages" before "Current Page", for example, while the
// default header shows them the other way round.
QStringList visibleHeaders(const ClassicComicsView &view, const QAbstractItemModel &model)
{
    QStringList titles;
    const QHeaderView *header = view.table()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            titles << model.headerData(logical, Qt::Horizontal).toString();
    }
    return titles;
}
}

// Qt Test runs initTestCase() once, and init() and cleanup() around each test function and each
// data row.
class TestClassicComicsView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void defaultColumns_data();
    void defaultColumns();
    void savedHeaderIsRestored();
    void hidingAndShowingTheFlow();
    void searchModeKeepsTheFirstSplitterState();
    void tableAndFlowFollowEachOther();
    void readMarksAndCoversFollowTheModel();
    void flowFollowsResetsMergesAndDrops();
    void selectionFollowsTheFlowAfterARemoval();
    void ratingComesFromTheRatingRole();
    void viewStateByComicId();
    void flowSettings();
    void headerMenuListsTheTitledColumns();
    void showingAgainLeavesTheSettingsFileAlone();

private:
    // Gives null if the window is not exposed in time, so callers check the pointer before using
    // it.
    std::unique_ptr<ClassicComicsView> shownView();
    ViewsTest::Library m_library;
    std::unique_ptr<ComicModel> m_model;
    // Declared after the model it watches, so it is also destroyed before it.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Id of "/Series" in the library, found once after the build and used for the folder loads.
    qulonglong m_folder = 0;
};

// Numbers are padded to two digits, "issue 01" to "issue 40", so that sorting by name is sorting
// by number. The tests rely on this: row 0 holds issue 01 and row 30 holds issue 31.
void TestClassicComicsView::initTestCase()
{
    ViewsTest::QmlWarnings::install();
    useBuiltinTheme(QStringLiteral("builtin_light"));
    QStringList comics;
    for (int i = 1; i <= 40; ++i)
        comics << QStringLiteral("/Series/issue %1.cbz").arg(i, 2, 10, QLatin1Char('0'));
    QString error;
    QVERIFY2(m_library.build(comics, &error), qPrintable(error));
    m_folder = m_library.folderId(QStringLiteral("/Series"));
}

// Header and splitter states saved by an earlier test would change the columns and sizes the next
// one starts with, so both keys are removed before any view is made.
void TestClassicComicsView::init()
{
    auto settings = libraryConfig();
    settings->remove(QStringLiteral("COMICS_VIEW_HEADERS_9.16.3"));
    settings->remove(QStringLiteral("COMICS_VIEW_FLOW_SPLITTER_STATUS"));
    settings->sync();
    m_model = std::make_unique<ComicModel>();
    // Attached before the load, so the signals of the load itself are checked too. In Fatal mode
    // the first inconsistency ends the program.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_model->loadFolder(m_folder, m_library.dataPath());
}

// The tester goes before the model it observes. Views are locals of the tests and are already gone
// here, so none of them is left holding the model.
void TestClassicComicsView::cleanup()
{
    m_tester.reset();
    m_model.reset();
    VERIFY_NO_QML_WARNINGS();
}

// The model is set before the window is shown, so the first layout already has rows. The size is
// fixed because splitter sizes, visible rows and drawn stars depend on it.
std::unique_ptr<ClassicComicsView> TestClassicComicsView::shownView()
{
    auto view = std::make_unique<ClassicComicsView>();
    view->setModel(m_model.get());
    view->resize(1000, 900);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

// Both rows expect the same columns: stored bytes that are no header state must lead to the
// defaults, just like a missing key.
void TestClassicComicsView::defaultColumns_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addRow("nothing stored") << QByteArray();
    QTest::addRow("unreadable state") << QByteArray("not a header state");
}

void TestClassicComicsView::defaultColumns()
{
    QFETCH(QByteArray, stored);
    // An empty value stands for "nothing stored": the key is then left missing, as init() made it,
    // and not written as an empty state.
    if (!stored.isEmpty()) {
        auto settings = libraryConfig();
        settings->setValue(QStringLiteral("COMICS_VIEW_HEADERS_9.16.3"), stored);
        settings->sync();
    }
    ClassicComicsView view;
    view.setModel(m_model.get());
    QCOMPARE(visibleHeaders(view, *m_model),
        (QStringList { "#", "Title", "File Name", "Current Page", "Pages", "Size", "Read", "Publication Date", "Rating" }));
    // Setting the model alone makes the first row current; the test never chooses one.
    QCOMPARE(view.table()->currentIndex().row(), 0);
    QVERIFY(view.table()->horizontalHeader()->stretchLastSection());
    QVERIFY(view.table()->horizontalHeader()->sectionsMovable());
}

// Column 12 is "Publication Date", shown by default, and column 16 is "Series", hidden by default.
// Changing one each way proves that the stored state is used and not the defaults, which would
// also give nine columns.
void TestClassicComicsView::savedHeaderIsRestored()
{
    {
        // This view is destroyed at the end of the block, so the second one can know the columns
        // only through the settings.
        ClassicComicsView view;
        view.setModel(m_model.get());
        view.table()->setColumnHidden(12, true);
        view.table()->setColumnHidden(16, false);
        view.saveViewSettings();
    }
    ClassicComicsView view;
    view.setModel(m_model.get());
    QCOMPARE(visibleHeaders(view, *m_model),
        (QStringList { "#", "Title", "File Name", "Current Page", "Pages", "Size", "Read", "Rating", "Series" }));
    // Columns without a title never show, whatever was stored.
    for (int column : { 4, 5, 6, 7, 11, 13, 14, 15 })
        QVERIFY(view.table()->isColumnHidden(column));
}

void TestClassicComicsView::hidingAndShowingTheFlow()
{
    auto view = shownView();
    QVERIFY(view);
    // The window must be on screen by now: sizes set on a splitter without a layout would not be
    // the ones read back.
    QSplitter *splitter = view->splitter();
    // Room for exactly 800 pixels besides the handle.
    splitter->setFixedHeight(800 + splitter->handleWidth());
    QTRY_COMPARE(splitter->height(), 800 + splitter->handleWidth());
    // Starts from a split other than two to one, so that the result below can't be mistaken for
    // the old sizes put back.
    splitter->setSizes({ 300, 500 });
    QCOMPARE(splitter->sizes(), (QList<int> { 300, 500 }));
    // With the flow hidden its part goes to 0 and the table gets all 800 pixels.
    view->hideFlowAction()->setChecked(true);
    QCOMPARE(splitter->sizes(), (QList<int> { 0, 800 }));
    view->hideFlowAction()->setChecked(false);
    // Two thirds and one third; the splitter gives the pixel left by the division to one of them.
    const QList<int> shown = splitter->sizes();
    // 800 * 2 / 3 is 533 and 800 / 3 is 266, together 799. Either part may hold the remaining
    // pixel, so the sum is checked exactly and each part within one.
    QCOMPARE(shown.at(0) + shown.at(1), 800);
    QVERIFY2(std::abs(shown.at(0) - 533) <= 1 && std::abs(shown.at(1) - 266) <= 1, qPrintable(QString::number(shown.at(0))));
}

// Search mode replaces the flow by another page and shrinks the upper part. The sizes from before
// the search must survive a repeated switch and a save made during the search.
void TestClassicComicsView::searchModeKeepsTheFirstSplitterState()
{
    auto view = shownView();
    QVERIFY(view);
    QSplitter *splitter = view->splitter();
    splitter->setFixedHeight(800 + splitter->handleWidth());
    QTRY_COMPARE(splitter->height(), 800 + splitter->handleWidth());
    splitter->setSizes({ 400, 400 });
    const QByteArray before = splitter->saveState();
    view->setSearchMode(true);
    QCOMPARE(view->flowStackWidget()->currentIndex(), 1);
    QVERIFY(splitter->sizes().at(0) < 400);
    // A second switch to the same mode must not take the shrunken sizes as the ones to return to.
    // If it did, the comparison with the first state below would fail.
    view->setSearchMode(true);
    view->saveViewSettings();
    // init() removed this key, so its absence shows that saving during a search writes no splitter
    // state.
    QVERIFY(!libraryConfig()->contains(QStringLiteral("COMICS_VIEW_FLOW_SPLITTER_STATUS")));
    view->setSearchMode(false);
    QCOMPARE(view->flowStackWidget()->currentWidget(), static_cast<QWidget *>(view->comicFlowWidget()));
    QCOMPARE(splitter->saveState(), before);
    QCOMPARE(splitter->sizes(), (QList<int> { 400, 400 }));
    // Outside search mode the same call does store the state, and it is the one from before the
    // search.
    view->saveViewSettings();
    QCOMPARE(libraryConfig()->value(QStringLiteral("COMICS_VIEW_FLOW_SPLITTER_STATUS")).toByteArray(), before);
}

// Follows a move in both directions: table to flow through setCurrentIndex(), and flow to table
// through a key press.
void TestClassicComicsView::tableAndFlowFollowEachOther()
{
    auto view = shownView();
    QVERIFY(view);
    ZimbrelComicFlow3D *flow = view->comicFlowWidget()->flow();
    QCOMPARE(flow->slideCount(), m_model->rowCount());
    // The model gives covers as URLs and the flow holds local paths, so the URL is converted
    // before comparing.
    QCOMPARE(flow->imagePaths().first(),
        m_model->index(0, 0).data(ComicModel::CoverPathRole).toUrl().toLocalFile());
    view->setCurrentIndex(m_model->index(7, 0));
    // The flow may need some time to reach the new slide, so its centre is waited for, while the
    // table's row is compared at once.
    QTRY_COMPARE(flow->centerIndex(), 7);
    QCOMPARE(view->currentIndex().row(), 7);
    // Turning the flow by hand moves the table with it.
    QTest::keyClick(flow, Qt::Key_Left);
    QTRY_COMPARE(view->currentIndex().row(), 6);
    // Column 2 is "File Name". A move that comes from the flow makes that cell current, though the
    // row was chosen above through column 0.
    QCOMPARE(view->currentIndex().column(), 2);
    QSignalSpy selected(view.get(), &ComicsView::selected);
    // The table's signal is emitted directly, with no mouse involved. The view passes on only the
    // row, as an unsigned number.
    emit view->table()->doubleClicked(m_model->index(5, 1));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toUInt(), 5u);
}

// Read marks and changed covers must update single slides in place. A flow that was filled again
// could lose its centre or its marks, so both are checked after the change.
void TestClassicComicsView::readMarksAndCoversFollowTheModel()
{
    auto view = shownView();
    QVERIFY(view);
    ZimbrelComicFlow3D *flow = view->comicFlowWidget()->flow();
    view->setCurrentIndex(m_model->index(4, 0));
    QTRY_COMPARE(flow->centerIndex(), 4);
    m_model->markComicsRead({ m_model->index(2, 0) }, Zimbrel::Read);
    QCOMPARE(flow->scene().marks.value(2), int(Zimbrel::Read));
    QCOMPARE(flow->slideCount(), m_model->rowCount());
    const QString oldPath = flow->imagePaths().at(6);
    // The cover of row 6 changes under the same path, so the path alone tells the flow nothing.
    // Row 4 must stay in the centre and the mark on row 2 must stay set.
    m_model->markCoverChanged(m_model->comicAt(m_model->index(6, 0)));
    QCOMPARE(flow->slideCount(), m_model->rowCount());
    QCOMPARE(flow->imagePaths().at(6), oldPath);
    QCOMPARE(flow->centerIndex(), 4);
    QCOMPARE(flow->scene().marks.value(2), int(Zimbrel::Read));
    // The mark was written to the shared library, so it is taken back for the tests that follow.
    m_model->markComicsRead({ m_model->index(2, 0) }, Zimbrel::Unread);
}

namespace {
// Cover paths in row order, the list that the flow's imagePaths() must equal after a change of
// rows.
QStringList coverFiles(const ComicModel &model)
{
    QStringList files;
    for (int row = 0; row < model.rowCount(); ++row)
        files << model.index(row, 0).data(ComicModel::CoverPathRole).toUrl().toLocalFile();
    return files;
}
}

// Takes one shown view through the ways a model can change: a reset, a merge of reloaded rows and
// a move by dropping. After each the flow must match the model in count, marks or cover order.
void TestClassicComicsView::flowFollowsResetsMergesAndDrops()
{
    auto view = shownView();
    QVERIFY(view);
    ZimbrelComicFlow3D *flow = view->comicFlowWidget()->flow();
    QCOMPARE(flow->slideCount(), 40);
    // DELETE returns no rows, so the closing SELECT gives the call a value that shows the
    // statements ran.
    QVERIFY(!m_library.sql(QStringLiteral("DELETE FROM comic_label; DELETE FROM label; "
                                          "DELETE FROM comic_default_reading_list; SELECT 'ok';")).isEmpty());

    // Favorites reload by a reset while the view shows them.
    QVERIFY(!m_library.sql(QStringLiteral(
        "INSERT INTO comic_default_reading_list (default_reading_list_id, comic_id, ordering) "
        "SELECT 1, id, id FROM comic WHERE fileName IN ('issue 05.cbz', 'issue 09.cbz', 'issue 12.cbz');"
        "SELECT 'ok';")).isEmpty());
    m_model->loadFavorites(m_library.dataPath());
    QCOMPARE(m_model->rowCount(), 3);
    QCOMPARE(flow->slideCount(), 3);
    QCOMPARE(flow->imagePaths(), coverFiles(*m_model));
    // The reset drops the current index, and the view must choose the first row again by itself.
    QCOMPARE(view->currentIndex().row(), 0);

    // A remote reader marks a favourite read; the reload resets the model again.
    QVERIFY(m_library.setInfo(QStringLiteral("issue 09.cbz"), QStringLiteral("read = 1")));
    // setInfo() changes the database behind the model's back, so the flow can learn of the mark
    // only through this reload.
    m_model->reload();
    // The row is looked up by comic id, so the check doesn't depend on the order of the
    // favourites.
    const int nine = m_model->indexForComicId(m_library.comicId(QStringLiteral("issue 09.cbz"))).row();
    QCOMPARE(flow->scene().marks.value(nine), int(Zimbrel::Read));

    // A folder reload merges rows: the changed row's signal names no roles.
    m_model->loadFolder(m_folder, m_library.dataPath());
    QCOMPARE(flow->slideCount(), 40);
    // Row 8 of the folder is issue 09, marked read above while the favourites were shown.
    QCOMPARE(flow->scene().marks.value(8), int(Zimbrel::Read));
    QVERIFY(m_library.setInfo(QStringLiteral("issue 09.cbz"), QStringLiteral("read = 0")));
    QVERIFY(m_library.setInfo(QStringLiteral("issue 03.cbz"), QStringLiteral("read = 1")));
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_model->reload();
    QVERIFY(!changed.isEmpty());
    // An empty role list in dataChanged means that any role may have changed. A receiver that only
    // looks for its own role in the list would miss this update and fail the two mark checks
    // below.
    QVERIFY(changed.first().at(2).value<QList<int>>().isEmpty());
    QCOMPARE(flow->scene().marks.value(2), int(Zimbrel::Read));
    QCOMPARE(flow->scene().marks.value(8), int(Zimbrel::Unread));
    QCOMPARE(flow->imagePaths(), coverFiles(*m_model));

    // Rows dropped out of order in a label: the flow's covers follow the table's rows.
    QVERIFY(!m_library.sql(QStringLiteral(
        "INSERT INTO label (name, color, ordering) VALUES ('Drop', 'red', 1);"
        "INSERT INTO comic_label (label_id, comic_id, ordering) SELECT (SELECT id FROM label WHERE name = 'Drop'), id, id "
        "FROM comic WHERE fileName IN ('issue 01.cbz', 'issue 02.cbz', 'issue 03.cbz', 'issue 04.cbz');"
        "SELECT 'ok';")).isEmpty());
    const qulonglong label = m_library.sql(QStringLiteral("SELECT id FROM label WHERE name = 'Drop'")).toULongLong();
    m_model->loadLabel(label, m_library.dataPath());
    QCOMPARE(flow->slideCount(), 4);
    // Row 3 is put before row 1, the reverse of their order in the table. The drop must keep the
    // order of the dragged list, so rows 3 and 1 end up as rows 0 and 1.
    const QList<qulonglong> dragged { m_model->index(3, 0).data(ComicModel::IdRole).toULongLong(),
                                      m_model->index(1, 0).data(ComicModel::IdRole).toULongLong() };
    QMimeData drag;
    QByteArray ids;
    {
        // The payload is a QList<qulonglong> written by QDataStream, and dropMimeData() has to
        // read the same type back.
        QDataStream out(&ids, QIODevice::WriteOnly);
        out << dragged;
    }
    drag.setData(QStringLiteral("application/zimbrellibrary-comics-ids"), ids);
    QVERIFY(m_model->dropMimeData(&drag, Qt::MoveAction, 0, 0, {}));
    QCOMPARE(m_model->index(0, 0).data(ComicModel::IdRole).toULongLong(), dragged.at(0));
    QCOMPARE(m_model->index(1, 0).data(ComicModel::IdRole).toULongLong(), dragged.at(1));
    // The flow's covers must have moved with the rows; a matching slide count alone would not show
    // that.
    QCOMPARE(flow->imagePaths(), coverFiles(*m_model));

    // Labels, favourites and the read mark go back to what the other tests expect.
    QVERIFY(!m_library.sql(QStringLiteral("DELETE FROM comic_label; DELETE FROM label; "
                                          "DELETE FROM comic_default_reading_list; SELECT 'ok';")).isEmpty());
    QVERIFY(m_library.setInfo(QStringLiteral("issue 03.cbz"), QStringLiteral("read = 0")));
}

// Removes the comic that is current in the table and in the centre of the flow. Which neighbour
// takes its place is left open: the selection, the current row and the flow's centre only have to
// agree.
void TestClassicComicsView::selectionFollowsTheFlowAfterARemoval()
{
    QVERIFY(!m_library.sql(QStringLiteral("DELETE FROM comic_default_reading_list; SELECT 'ok';")).isEmpty());
    QVERIFY(!m_library.sql(QStringLiteral(
        "INSERT INTO comic_default_reading_list (default_reading_list_id, comic_id, ordering) "
        "SELECT 1, id, id FROM comic WHERE fileName IN ('issue 05.cbz', 'issue 09.cbz', 'issue 12.cbz');"
        "SELECT 'ok';")).isEmpty());
    m_model->loadFavorites(m_library.dataPath());
    auto view = shownView();
    QVERIFY(view);
    ZimbrelComicFlow3D *flow = view->comicFlowWidget()->flow();
    view->setCurrentIndex(m_model->index(1, 0));
    // The flow must have arrived at row 1 before the removal, or the slide taken away would not be
    // its centre.
    QTRY_COMPARE(flow->centerIndex(), 1);
    // The shown comic leaves the list, as the heart in the info panel or a deletion does.
    m_model->deleteComicsFromFavorites({ m_model->index(1, 0) });
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(flow->slideCount(), 2);
    QCOMPARE(flow->imagePaths(), coverFiles(*m_model));
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    // Exactly one row stays selected, neither none nor the old and the new one together.
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), flow->centerIndex());
    QCOMPARE(view->currentIndex().row(), flow->centerIndex());
    QVERIFY(!m_library.sql(QStringLiteral("DELETE FROM comic_default_reading_list; SELECT 'ok';")).isEmpty());
}

// Follows a rating from the database to the painted stars, and then a new rating from the table
// back to the database. Column 10 is "Rating".
void TestClassicComicsView::ratingComesFromTheRatingRole()
{
    QVERIFY(m_library.setInfo(QStringLiteral("issue 03.cbz"), QStringLiteral("rating = 4")));
    m_model->loadFolder(m_folder, m_library.dataPath());
    auto view = shownView();
    QVERIFY(view);
    const QModelIndex cell = m_model->index(2, 10);
    QCOMPARE(ZimbrelRatingDelegate::ratingOf(cell), 4);
    // A comic without a rating reads as 0.
    QCOMPARE(ZimbrelRatingDelegate::ratingOf(m_model->index(1, 10)), 0);
    // Four stars in the table's star colour, the fifth not.
    ZimbrelTableView *table = view->table();
    // Five stars of 20 pixels need 100, so 120 leaves room for all of them. The cell must also be
    // scrolled into view, since only the visible part is grabbed.
    table->setColumnWidth(10, 120);
    table->scrollTo(cell);
    const QRect rect = table->visualRect(cell);
    const QImage image = table->viewport()->grab().toImage();
    const qreal ratio = table->viewport()->devicePixelRatioF();
    const QColor star = table->starRatingColor();
    for (int place = 0; place < 5; ++place) {
        // The middles of the stars lie 10, 30, 50, 70 and 90 pixels from the cell's left edge, at
        // half its height.
        const QPoint centre(rect.x() + place * 20 + 10, rect.y() + rect.height() / 2);
        // Positions are in logical pixels and the image is in device pixels. At a ratio of 2, the
        // point 30 is read at 60.
        const bool lit = image.pixelColor(centre * ratio).name() == star.name();
        QCOMPARE(lit, place < 4);
    }
    // Rating through the table reaches the model and the database.
    QSignalSpy rated(view.get(), &ComicsView::comicRated);
    emit table->comicRated(2, cell);
    QCOMPARE(rated.count(), 1);
    // The view only passes the rating on as a signal, so the test carries it to the model with the
    // signal's own arguments.
    m_model->updateRating(rated.at(0).at(0).toInt(), rated.at(0).at(1).value<QModelIndex>());
    QCOMPARE(m_library.sql(QStringLiteral("SELECT ci.rating FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId "
                                          "WHERE c.fileName = 'issue 03.cbz'")).toDouble(),
        2.0);
    QCOMPARE(ZimbrelRatingDelegate::ratingOf(cell), 2);
    QVERIFY(m_library.setInfo(QStringLiteral("issue 03.cbz"), QStringLiteral("rating = 0")));
}

// The state names comics by id and not just by row, so it can be applied in another view after the
// folder was loaded again. The current comic and the top visible one differ here, which shows that
// they are kept apart.
void TestClassicComicsView::viewStateByComicId()
{
    auto view = shownView();
    QVERIFY(view);
    // The current row is set before scrolling, because making a row current can scroll the table
    // and would move row 10 from the top.
    view->setCurrentIndex(m_model->index(30, 0));
    view->table()->scrollTo(m_model->index(10, 0), QAbstractItemView::PositionAtTop);
    QCOMPARE(view->table()->indexAt(QPoint(0, 0)).row(), 10);
    const ContentViewState state = view->captureViewState();
    QCOMPARE(state.hasCurrent, 1);
    QCOMPARE(state.currentComicId, m_library.comicId(QStringLiteral("issue 31.cbz")));
    QCOMPARE(state.hasAnchor, 1);
    QCOMPARE(state.anchorComicId, m_library.comicId(QStringLiteral("issue 11.cbz")));
    QCOMPARE(state.anchorRow, 10);

    // A fresh view of reloaded comics comes back to the same comics.
    m_model->loadFolder(m_folder, m_library.dataPath());
    // The first view still exists and shares the model, but the new one gets its position only
    // from the captured state.
    auto again = shownView();
    QVERIFY(again);
    again->restoreViewState(state);
    QCOMPARE(again->currentIndex().row(), 30);
    QCOMPARE(again->table()->indexAt(QPoint(0, 0)).row(), 10);
    QCOMPARE(again->comicFlowWidget()->centerIndex(), 30);
}

// Uses a bare flow widget and hands it the settings directly. A missing flow type gives the
// classic preset and type 1 the stripe preset.
void TestClassicComicsView::flowSettings()
{
    auto settings = libraryConfig();
    ComicFlowWidget widget;
    settings->remove(QStringLiteral("FLOW_TYPE_GL"));
    widget.updateConfig(settings.get());
    QCOMPARE(widget.flow()->scene().preset.values(), presetClassic.values());
    settings->setValue(QStringLiteral("FLOW_TYPE_GL"), 1);
    widget.updateConfig(settings.get());
    QCOMPARE(widget.flow()->scene().preset.values(), presetStripe.values());
    // A level of 7 is not taken over and the flow runs at 1, while 3 is used as it is.
    settings->setValue(QStringLiteral("PERFORMANCE"), 7);
    widget.updateConfig(settings.get());
    QCOMPARE(widget.flow()->performanceLevel(), 1);
    settings->setValue(QStringLiteral("PERFORMANCE"), 3);
    widget.updateConfig(settings.get());
    QCOMPARE(widget.flow()->performanceLevel(), 3);
    // init() does not clear these two keys, so they are removed here to keep them from later
    // views.
    settings->remove(QStringLiteral("PERFORMANCE"));
    settings->remove(QStringLiteral("FLOW_TYPE_GL"));
}

void TestClassicComicsView::headerMenuListsTheTitledColumns()
{
    auto view = shownView();
    QVERIFY(view);
    QStringList titles;
    QList<bool> checked;
    // The menu runs its own loop; look at it once it is up, then close it through an action.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Without a menu the lists stay empty, and the comparison of the titles fails below.
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            titles << action->text();
            checked << action->isChecked();
        }
        // Hide "Pages" through the menu.
        menu->actions().at(titles.indexOf(QStringLiteral("Pages")))->trigger();
        menu->close();
    });
    // Called by name through the meta-object. Both objects live in the same thread, so the slot
    // runs directly and blocks until the menu closes.
    QMetaObject::invokeMethod(view.get(), "requestedHeaderContextMenu", Q_ARG(QPoint, QPoint(10, 5)));
    QCOMPARE(titles, (QStringList { "#", "Title", "File Name", "Pages", "Read", "Current Page", "Rating",
                         "Publication Date", "Series", "Volume", "Story Arc", "Size" }));
    // Lines up with the titles by position: the three that are off are "Series", "Volume" and
    // "Story Arc".
    QCOMPARE(checked, (QList<bool> { true, true, true, true, true, true, true, true, false, false, false, true }));
    QVERIFY(view->table()->isColumnHidden(3));
    // The test never calls saveViewSettings(), so the choice in the menu must have stored the
    // header by itself.
    QVERIFY(!libraryConfig()->value(QStringLiteral("COMICS_VIEW_HEADERS_9.16.3")).toByteArray().isEmpty());
}

// Showing a folder lays the table out again with the sizes it had; writing that same state
// again had the settings file locked, rewritten and synced to disk at every show.
void TestClassicComicsView::showingAgainLeavesTheSettingsFileAlone()
{
    auto view = shownView();
    QVERIFY(view);
    // The stretched and laid out sizes belong to the saved state, so the header must have its
    // sizes before the first save.
    QTRY_VERIFY(view->table()->horizontalHeader()->sectionSize(1) > 0);
    view->saveViewSettings();
    deliverSettingsWrites();
    const QByteArray stored = libraryConfig()->value(QStringLiteral("COMICS_VIEW_HEADERS_9.16.3")).toByteArray();
    QVERIFY(!stored.isEmpty());
    const QPair<quint64, qint64> before = settingsFileStamp();
    // Two failed stat calls would compare as equal, so the file must exist before its stamp means
    // anything.
    QVERIFY(before.first != 0);

    // Each pass does what showing a folder does: a new model, a layout, a paint and a save. An
    // unchanged header state must not reach the file in any of the three.
    for (int show = 0; show < 3; ++show) {
        ComicModel again;
        again.loadFolder(m_folder, m_library.dataPath());
        view->setModel(&again);
        view->table()->doItemsLayout();
        view->table()->viewport()->repaint();
        view->saveViewSettings();
        deliverSettingsWrites();
        QCOMPARE(view->table()->horizontalHeader()->saveState(), stored);
        // The local model dies at the end of the pass, so the view is put back on the lasting one
        // first.
        view->setModel(m_model.get());
        deliverSettingsWrites();
    }
    // Compared after the loop, so a single write in any pass is enough to fail.
    QCOMPARE(settingsFileStamp(), before);

    // A state the user changed is still written.
    view->table()->horizontalHeader()->resizeSection(1, view->table()->horizontalHeader()->sectionSize(1) + 40);
    // Nothing saves explicitly after the resize: the view itself has to notice the 40 extra pixels
    // and store the new state.
    deliverSettingsWrites();
    QVERIFY(settingsFileStamp() != before);
    QVERIFY(libraryConfig()->value(QStringLiteral("COMICS_VIEW_HEADERS_9.16.3")).toByteArray() != stored);
}

ZIMBREL_VIEWS_TEST_MAIN(TestClassicComicsView)
#include "tst_classiccomicsview.moc"
