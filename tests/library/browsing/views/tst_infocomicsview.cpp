/*
 * Tests a comics view whose panel, cover flow and strip are QML, against a library database built
 * for the run. One library of ten comics in a single folder is shared by the tests, while a new
 * model is made and loaded before each test function or data row. A test drives the view through
 * its QML items, its helper objects or key and mouse events, then compares view, model and
 * database with each other. What is written to the database outlives the test that wrote it, so
 * tests put their values back at the end, or a later data row does.
 */
#include "viewstestsupport.h"

#include "models/comicmodel.h"
#include "views/infocomicsview.h"
#include "views/zimbrelcomicinfohelper.h"
#include "views/zimbrelcomicsselectionhelper.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {
// The first item of the document whose QML type name starts with `type`.
QQuickItem *findByType(QQuickItem *root, const char *type)
{
    // A null root gives null, so callers need to check only the result.
    if (!root)
        return nullptr;
    // The class name of a type written in QML carries a generated suffix, so only its beginning
    // can be compared.
    if (QString::fromLatin1(root->metaObject()->className()).startsWith(QLatin1String(type)))
        return root;
    // Walks the visual children, which can differ from the QObject children, and goes depth first:
    // an item is tested before what it contains.
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findByType(child, type))
            return found;
    }
    return nullptr;
}

QList<QQuickItem *> findAllByType(QQuickItem *root, const char *type)
{
    // Unlike findByType(), this keeps hidden items and nested matches too, so callers filter by
    // visibility or by signal themselves.
    QList<QQuickItem *> found;
    for (QQuickItem *item : ViewsTest::allItems(root)) {
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type)))
            found.append(item);
    }
    return found;
}

// Reads one comic_info column straight from the database, past model and view. Column and file
// name are pasted into the statement, so both must be plain names without quotes, and the file
// name must be unique in the library.
QString infoValue(const ViewsTest::Library &library, const QString &fileName, const QString &column)
{
    return library.sql(QStringLiteral("SELECT ci.%1 FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId WHERE c.fileName = '%2'")
                           .arg(column, fileName));
}
}

// Qt Test finds the tests through the private slots: initTestCase() runs once, init() and
// cleanup() run around each test function, and once per row where a slot ending in _data supplies
// rows.
class TestInfoComicsView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void modelPublishesTheFirstComic();
    void emptyModelSelectsNothing();
    void keyboardAtTheEnds();
    void infoHelperEdits_data();
    void infoHelperEdits();
    void ratingHoverAndClick();
    void panelFollowsTheCurrentComicLeaving_data();
    void panelFollowsTheCurrentComicLeaving();
    void compactLayoutBelowTheWidth_data();
    void compactLayoutBelowTheWidth();
    void synopsisAndComicVineLinkAreSafe();
    void metadataIsText_data();
    void metadataIsText();
    void viewStateFallsBackToTheRow();
    void drops();

private:
    // The caller owns the view. Held in a local variable, it is gone before cleanup() destroys the
    // model it shows.
    std::unique_ptr<InfoComicsView> shownView(int width = 1100);
    // Turns a row counted from 0 into a name counted from 1: row 0 is "issue 01.cbz" and row 9 is
    // "issue 10.cbz". The padding to two digits keeps the order of the names equal to the order of
    // the rows.
    QString file(int row) const { return QStringLiteral("issue %1.cbz").arg(row + 1, 2, 10, QLatin1Char('0')); }
    ViewsTest::Library m_library;
    std::unique_ptr<ComicModel> m_model;
    // Watches m_model, so it is declared after it and destroyed before it.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Set once by initTestCase() and used by each loadFolder() call.
    qulonglong m_folder = 0;
};

void TestInfoComicsView::initTestCase()
{
    // Installed before the first view loads its QML, so that cleanup() can check the warnings of
    // every test.
    ViewsTest::QmlWarnings::install();
    useBuiltinTheme(QStringLiteral("builtin_dark"));
    // Ten comics give rows 0 to 9. The tests of the last row and of the dropped folder depend on
    // this number.
    QStringList comics;
    for (int row = 0; row < 10; ++row)
        comics << QStringLiteral("/Series/") + file(row);
    QString error;
    QVERIFY2(m_library.build(comics, &error), qPrintable(error));
    // The id can be asked for only after build() has put the folder into the database.
    m_folder = m_library.folderId(QStringLiteral("/Series"));
}

void TestInfoComicsView::init()
{
    m_model = std::make_unique<ComicModel>();
    // Attached before the folder is loaded, so the signals of the load are checked as well. In
    // Fatal mode a broken model rule ends the run at the place where it happens.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_model->loadFolder(m_folder, m_library.dataPath());
}

void TestInfoComicsView::cleanup()
{
    VERIFY_NO_QML_WARNINGS();
    // The tester goes before the model it watches.
    m_tester.reset();
    m_model.reset();
}

std::unique_ptr<InfoComicsView> TestInfoComicsView::shownView(int width)
{
    auto view = std::make_unique<InfoComicsView>();
    // The model is set before the view is shown, so the first picture already has comics in it.
    view->setModel(m_model.get());
    view->resize(width, 900);
    view->show();
    // QVERIFY returns without a value and so can't be used in a function that returns something. A
    // window that never appears is reported as null, and the caller has to verify the pointer.
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

void TestInfoComicsView::modelPublishesTheFirstComic()
{
    auto view = shownView();
    QVERIFY(view);
    QVERIFY(view->flowItem());
    QVERIFY(view->listItem());
    // Nothing has chosen a row yet: setting the model is enough to make row 0 current.
    QCOMPARE(view->currentIndex().row(), 0);
    QCOMPARE(view->publishedComic()->id, m_library.comicId(file(0)));
    QQmlContext *context = view->quickWidget()->rootContext();
    QCOMPARE(context->contextProperty(QStringLiteral("comic_info_index")).toInt(), 0);
    const QString hash = infoValue(m_library, file(0), QStringLiteral("hash"));
    // Covers are named after the comic's hash. Only the file name is compared, so the folder of
    // the covers doesn't matter here.
    QCOMPARE(context->contextProperty(QStringLiteral("backgroundImage")).toUrl().fileName(), hash + QStringLiteral(".jpg"));
    // Moving the strip publishes and selects the comic under it.
    view->listItem()->setProperty("currentIndex", 4);
    // The change starts in QML and may reach the view only after events have run, so the test
    // waits for it.
    QTRY_COMPARE(view->currentIndex().row(), 4);
    QCOMPARE(view->publishedComic()->id, m_library.comicId(file(4)));
    // Moving replaces the selection: row 0 was current before, yet one comic is selected and not
    // two.
    QCOMPARE(view->selectionHelper()->numItemsSelected(), 1);
    QQuickItem *title = view->quickWidget()->rootObject()->findChild<QQuickItem *>(QStringLiteral("comicInfoTitle"));
    QVERIFY(title);
    QCOMPARE(title->property("text").toString(), view->publishedComic()->getInfoTitle());
}

void TestInfoComicsView::emptyModelSelectsNothing()
{
    auto view = shownView();
    QVERIFY(view);
    // Kept as a pointer, to show below that an empty model leaves the published comic as it was.
    ComicDB *before = view->publishedComic();
    ComicModel empty;
    // A signal declared in QML has no C++ member pointer, so the spy names it by its signature. It
    // is made before the model is swapped, to catch a cover change caused by the swap.
    QSignalSpy covers(view->flowItem(), SIGNAL(currentCoverChanged(int)));
    view->setModel(&empty);
    QCOMPARE(view->quickWidget()->rootContext()->contextProperty(QStringLiteral("backgroundImage")).toUrl(), QUrl());
    QVERIFY(!view->currentIndex().isValid());
    QCOMPARE(view->publishedComic(), before);
    QTRY_COMPARE(view->listItem()->property("count").toInt(), 0);
    // Checked after the wait above has let events run, so a late signal would be counted too.
    QCOMPARE(covers.count(), 0);
    // The empty model is declared after the view and is therefore destroyed first. The view has to
    // let go of it before the function returns.
    view->setModel(m_model.get());
}

void TestInfoComicsView::keyboardAtTheEnds()
{
    auto view = shownView();
    QVERIFY(view);
    QQuickItem *list = view->listItem();
    // Keys reach the strip only if it has focus inside the QML scene and the widget holding the
    // scene has focus in the window.
    list->forceActiveFocus();
    view->quickWidget()->setFocus();
    // On row 0 there is nothing to the left: the index stays 0 and doesn't wrap round to 9.
    QTest::keyClick(view->quickWidget(), Qt::Key_Left);
    QCOMPARE(list->property("currentIndex").toInt(), 0);
    QTest::keyClick(view->quickWidget(), Qt::Key_Right);
    QTRY_COMPARE(view->currentIndex().row(), 1);
    // A function written in QML takes its untyped arguments as QVariant, and so the row is passed
    // as one.
    QMetaObject::invokeMethod(list, "restoreCurrentIndex", Q_ARG(QVariant, 9));
    QTRY_COMPARE(view->currentIndex().row(), 9);
    // Right and Down both step forward, and on the last row neither may move past 9.
    QTest::keyClick(view->quickWidget(), Qt::Key_Right);
    QTest::keyClick(view->quickWidget(), Qt::Key_Down);
    QCOMPARE(list->property("currentIndex").toInt(), 9);
    QCOMPARE(view->currentIndex().row(), 9);
    // With Control held the strip stays.
    QTest::keyClick(view->quickWidget(), Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(list->property("currentIndex").toInt(), 9);
    // Up steps back as Left does, from 9 to 8, which also shows that the keys still work after the
    // ignored ones.
    QTest::keyClick(view->quickWidget(), Qt::Key_Up);
    QTRY_COMPARE(view->currentIndex().row(), 8);
}

void TestInfoComicsView::infoHelperEdits_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Each row names the helper method to call, the column to watch and its value before and
    // after. The favourite rows have no column, because a favourite is an entry in a list table.
    QTest::addRow("rate") << QStringLiteral("rate") << QStringLiteral("rating") << QStringLiteral("0") << QStringLiteral("3");
    QTest::addRow("read") << QStringLiteral("setRead") << QStringLiteral("read") << QStringLiteral("0") << QStringLiteral("1");
    QTest::addRow("favourite") << QStringLiteral("addToFavorites") << QString() << QStringLiteral("0") << QStringLiteral("1");
    // Starts from the 1 that the row above left in the database, so the two rows depend on running
    // in this order.
    QTest::addRow("no longer favourite") << QStringLiteral("removeFromFavorites") << QString() << QStringLiteral("1")
                                         << QStringLiteral("0");
}

void TestInfoComicsView::infoHelperEdits()
{
    QFETCH(QString, call);
    QFETCH(QString, column);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const QString fileName = file(2);
    // Asks the database and not the model. A favourite is counted as 0 or 1 entries in reading
    // list 1. Other values pass through a number, so "3.0" and "3" both become "3" and an empty
    // result becomes "0".
    auto current = [&] {
        if (column.isEmpty())
            return m_library.sql(QStringLiteral("SELECT count(*) FROM comic_default_reading_list WHERE default_reading_list_id = 1 "
                                                "AND comic_id = %1").arg(m_library.comicId(fileName)));
        return QString::number(infoValue(m_library, fileName, column).toDouble());
    };
    QCOMPARE(current(), before);
    ZimbrelComicInfoHelper helper;
    helper.rate(2, 3); // no model: nothing happens
    QCOMPARE(current(), before);
    helper.setModel(m_model.get());
    if (call == QLatin1String("rate"))
        helper.rate(2, 3);
    else if (call == QLatin1String("setRead"))
        helper.setRead(2, true);
    else if (call == QLatin1String("addToFavorites"))
        helper.addToFavorites(2);
    else
        helper.removeFromFavorites(2);
    QCOMPARE(current(), after);
    // The model must show the new rating without being loaded again.
    if (call == QLatin1String("rate"))
        QCOMPARE(m_model->index(2, 0).data(ComicModel::RatingRole).toInt(), 3);
    if (call == QLatin1String("setRead")) {
        QVERIFY(m_model->index(2, 0).data(ComicModel::ReadColumnRole).toBool());
        // Tests the way back and also leaves the comic unread for the tests that follow.
        helper.setRead(2, false);
        QCOMPARE(current(), before);
    }
    // Puts the rating back to the 0 that this row expects at its start.
    if (call == QLatin1String("rate"))
        helper.rate(2, 0);
}

void TestInfoComicsView::ratingHoverAndClick()
{
    QVERIFY(m_library.setInfo(file(0), QStringLiteral("rating = 5")));
    // init() loaded the model before the rating was written, so it has to be loaded again to see
    // the 5.
    m_model->loadFolder(m_folder, m_library.dataPath());
    auto view = shownView();
    QVERIFY(view);
    QQuickItem *root = view->quickWidget()->rootObject();
    QQuickItem *stars = nullptr;
    // The stars beside the title (the wide layout).
    for (QQuickItem *candidate : findAllByType(root, "")) {
        // The stars are recognised by the signal they declare. Those of the layout not in use
        // exist as well, and the visibility check leaves them out.
        if (candidate->isVisible() && candidate->metaObject()->indexOfSignal("ratingChangedByUser(int)") >= 0)
            stars = candidate;
    }
    QVERIFY(stars);
    QTRY_COMPARE(stars->property("rating").toInt(), 5);
    // Counts the star images painted in the selected colour, which tests what is drawn and not
    // just the rating property.
    auto lit = [&] {
        const QColor selected = view->quickWidget()->rootContext()->contextProperty(QStringLiteral("ratingSelectedColor")).value<QColor>();
        int count = 0;
        for (QQuickItem *image : findAllByType(stars, "QQuickColorImage"))
            count += image->property("color").value<QColor>() == selected ? 1 : 0;
        return count;
    };
    QCOMPARE(lit(), 5);
    // A star takes 25 units of width, so star 2, counted from 0, has its centre at 25 * 2 + 12.5 =
    // 62.5. The point is then mapped to the scene, where the mouse events are sent.
    auto starCentre = [&](int i) {
        const QPointF centre = stars->mapToScene(QPointF(25 * i + 12.5, 10));
        return centre.toPoint();
    };
    // Hovering the third star shows three; leaving shows the rating again.
    QTest::mouseMove(view->quickWidget(), starCentre(2) + QPoint(0, 40));
    QTest::mouseMove(view->quickWidget(), starCentre(2));
    // The hovered property counts from 1: star 2 of starCentre() reads as 3, and 0 means that no
    // star is hovered.
    QTRY_COMPARE(stars->property("hovered").toInt(), 3);
    QCOMPARE(lit(), 3);
    QTest::mouseMove(view->quickWidget(), starCentre(2) + QPoint(0, 60));
    QTRY_COMPARE(stars->property("hovered").toInt(), 0);
    QCOMPARE(lit(), 5);
    // A click on the second star rates 2, in the document and in the database.
    QTest::mouseMove(view->quickWidget(), starCentre(1));
    QTRY_COMPARE(stars->property("hovered").toInt(), 2);
    QTest::mouseClick(view->quickWidget(), Qt::LeftButton, {}, starCentre(1));
    QTRY_COMPARE(infoValue(m_library, file(0), QStringLiteral("rating")).toDouble(), 2.0);
    QCOMPARE(view->publishedComic()->info.rating, 2);
    // The library is shared, and later tests expect a rating of 0.
    QVERIFY(m_library.setInfo(file(0), QStringLiteral("rating = 0")));
}

void TestInfoComicsView::panelFollowsTheCurrentComicLeaving_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("heart taken off in Favorites") << QStringLiteral("favorites");
    QTest::addRow("removed from Reading") << QStringLiteral("reading");
    // This row loads no list of its own and uses the folder that init() has loaded.
    QTest::addRow("deleted") << QStringLiteral("deleted");
}

// a, b, c with b current; b leaves the list. The panel shows the comic the strip now points at,
// and its stars, tick and heart act on that comic, never on the one that took b's row.
void TestInfoComicsView::panelFollowsTheCurrentComicLeaving()
{
    QFETCH(QString, how);
    // Runs statements on the database file and returns whether they worked, so that the test can
    // verify each change.
    const auto sqlOk = [this](const QString &statements) {
        bool ok = false;
        LibraryFixtures::sqlite(m_library.databaseFile(), statements, &ok);
        return ok;
    };
    const QStringList files { file(0), file(1), file(2) };
    QList<qulonglong> ids;
    for (const QString &name : files)
        ids << m_library.comicId(name);
    if (how == QLatin1String("favorites")) {
        // The ordering values 0, 1, 2 put a, b and c into rows 0, 1 and 2 of the favourites.
        for (int i = 0; i < ids.size(); ++i)
            QVERIFY(sqlOk(QStringLiteral("INSERT INTO comic_default_reading_list (default_reading_list_id, comic_id, "
                                         "ordering) VALUES (1, %1, %2);").arg(ids.at(i)).arg(i)));
        m_model->loadFavorites(m_library.dataPath());
    } else if (how == QLatin1String("reading")) {
        // Each comic was opened one second before the previous one: 1700000000, 1699999999,
        // 1699999998. With the latest first, the rows are again a, b, c.
        for (int i = 0; i < files.size(); ++i)
            QVERIFY(m_library.setInfo(files.at(i), QStringLiteral("hasBeenOpened = 1, currentPage = 2, lastTimeOpened = %1")
                                                       .arg(1700000000 - i)));
        m_model->loadContinueReading(m_library.dataPath());
    }
    // Whichever list was loaded, b has to be in row 1, or the steps below would remove another
    // comic.
    QCOMPARE(m_model->index(1, 0).data(ComicModel::IdRole).toULongLong(), ids.at(1));
    auto view = shownView();
    QVERIFY(view);
    view->listItem()->setProperty("currentIndex", 1);
    QTRY_COMPARE(view->publishedComic()->id, ids.at(1));
    QQmlContext *context = view->quickWidget()->rootContext();
    // This is the helper that the QML document itself calls, so the test goes the same way as a
    // click in the panel.
    auto helper = qobject_cast<ZimbrelComicInfoHelper *>(context->contextProperty(QStringLiteral("comicInfoHelper")).value<QObject *>());
    QVERIFY(helper);
    // Read anew on each call, because the row published to QML may change when b leaves.
    const auto shownRow = [&] { return context->contextProperty(QStringLiteral("comic_info_index")).toInt(); };

    if (how == QLatin1String("favorites"))
        helper->removeFromFavorites(shownRow()); // what the heart does
    else if (how == QLatin1String("reading"))
        m_model->deleteComicsFromReading({ m_model->index(1, 0) });
    else
        m_model->removeComicRows({ m_model->index(1, 0) });
    QVERIFY(!m_model->indexForComicId(ids.at(1)).isValid());

    // c took b's row; the strip, the selection and the panel are on it.
    QTRY_COMPARE(view->publishedComic()->id, ids.at(2));
    // The published comic, the row given to QML, the current index and the strip must name the
    // same comic. If one of them lagged behind, an edit in the panel would reach a different comic
    // from the one shown.
    QCOMPARE(shownRow(), m_model->indexForComicId(ids.at(2)).row());
    QCOMPARE(view->currentIndex().data(ComicModel::IdRole).toULongLong(), ids.at(2));
    QCOMPARE(view->listItem()->property("currentIndex").toInt(), shownRow());
    QQuickItem *title = view->quickWidget()->rootObject()->findChild<QQuickItem *>(QStringLiteral("comicInfoTitle"));
    QVERIFY(title);
    QTRY_COMPARE(title->property("text").toString(), view->publishedComic()->getInfoTitle());

    // The stars the user now clicks rate the comic shown.
    helper->rate(shownRow(), 5);
    QCOMPARE(infoValue(m_library, file(2), QStringLiteral("rating")).toDouble(), 5.0);
    QCOMPARE(infoValue(m_library, file(1), QStringLiteral("rating")).toDouble(), 0.0);
    QCOMPARE(infoValue(m_library, file(0), QStringLiteral("rating")).toDouble(), 0.0);

    // Without a WHERE clause this resets the whole library, so it serves the three data rows
    // alike.
    QVERIFY(sqlOk(QStringLiteral("DELETE FROM comic_default_reading_list; UPDATE comic_info SET rating = 0, "
                                 "hasBeenOpened = 0, currentPage = 1, lastTimeOpened = NULL;")));
    m_model->loadFolder(m_folder, m_library.dataPath());
}

void TestInfoComicsView::compactLayoutBelowTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("compact");
    // The limit lies between these two rows: 650 is still compact and 651 is not.
    QTest::addRow("650") << 650 << true;
    QTest::addRow("651") << 651 << false;
    QTest::addRow("400") << 400 << true;
}

void TestInfoComicsView::compactLayoutBelowTheWidth()
{
    QFETCH(int, width);
    QFETCH(bool, compact);
    // The view begins wide, so a compact row also tests the switch while the view is on screen.
    auto view = shownView(1100);
    QVERIFY(view);
    QQuickItem *info = findByType(view->quickWidget()->rootObject(), "ComicInfoView");
    QVERIFY(info);
    // The information column is the area's width less 14.
    view->resize(width + 14, 900);
    QTRY_COMPARE(qRound(info->width()), width);
    QCOMPARE(info->property("compact").toBool(), compact);
    QQuickItem *title = view->quickWidget()->rootObject()->findChild<QQuickItem *>(QStringLiteral("comicInfoTitle"));
    // The font size shows that the layout followed the flag: 18 pixels when compact, 21 when not.
    QCOMPARE(title->property("font").value<QFont>().pixelSize(), compact ? 18 : 21);
}

void TestInfoComicsView::synopsisAndComicVineLinkAreSafe()
{
    // One synopsis mixes markup that must disappear, an image and a javascript link, with a web
    // link that must stay. The Comic Vine id has more than digits in it, so no link may be offered
    // for it.
    QVERIFY(m_library.setInfo(file(1),
        QStringLiteral("synopsis = 'Story <img src=\"http://example.invalid/track.png\"> with <a href=\"javascript:alert(1)\">a trap</a> "
                       "and <a href=\"https://example.org/\">a page</a>', comicVineID = '4321/../x'")));
    QVERIFY(m_library.setInfo(file(3), QStringLiteral("synopsis = 'Plain words', comicVineID = '98765'")));
    m_model->loadFolder(m_folder, m_library.dataPath());
    auto view = shownView();
    QVERIFY(view);
    view->listItem()->setProperty("currentIndex", 1);
    QTRY_COMPARE(view->currentIndex().row(), 1);
    QQuickItem *root = view->quickWidget()->rootObject();
    QQuickItem *synopsis = root->findChild<QQuickItem *>(QStringLiteral("comicInfoSynopsis"));
    QVERIFY(synopsis);
    QTRY_VERIFY(synopsis->isVisible());
    const QString shown = synopsis->property("text").toString();
    QVERIFY(shown.contains(QLatin1String("Story")));
    QVERIFY(!shown.contains(QLatin1String("<img"), Qt::CaseInsensitive));
    QVERIFY(!shown.contains(QLatin1String("javascript"), Qt::CaseInsensitive));
    QVERIFY(shown.contains(QLatin1String("href=\"https://example.org/\"")));
    // Finds the link by its English label, so the test needs the untranslated interface. A hidden
    // link doesn't count.
    auto comicVineLinkVisible = [&] {
        for (QQuickItem *text : findAllByType(root, "")) {
            if (text->property("text").toString() == QLatin1String("Show in Comic Vine") && text->isVisible())
                return true;
        }
        return false;
    };
    QVERIFY(!comicVineLinkVisible());
    view->listItem()->setProperty("currentIndex", 3);
    QTRY_COMPARE(view->currentIndex().row(), 3);
    // The id 98765 is a plain number, so here the link appears. This also proves that the search
    // above can find it.
    QTRY_VERIFY(comicVineLinkVisible());
    QVERIFY(m_library.setInfo(file(1), QStringLiteral("synopsis = NULL, comicVineID = NULL")));
    QVERIFY(m_library.setInfo(file(3), QStringLiteral("synopsis = NULL, comicVineID = NULL")));
}

// Markup in any field but the synopsis is shown as the characters it is made of: nothing is
// fetched from the network or the disk, and no picture, link or big text is drawn.
void TestInfoComicsView::metadataIsText_data()
{
    QTest::addColumn<bool>("fromComicInfoXml");
    QTest::addRow("stored in the database") << false;
    QTest::addRow("imported from a downloaded comic's ComicInfo.xml") << true;
}

void TestInfoComicsView::metadataIsText()
{
    QFETCH(bool, fromComicInfoXml);
    ViewsTest::HostileMarkup markup;
    QVERIFY(markup.prepare());
    // The columns that receive the markup. The same list is used at the end to clear them.
    const QStringList columns { QStringLiteral("title"), QStringLiteral("number"), QStringLiteral("series"),
                                QStringLiteral("volume"), QStringLiteral("storyArc"), QStringLiteral("genere"),
                                QStringLiteral("writer"), QStringLiteral("penciller"), QStringLiteral("characters"),
                                QStringLiteral("teams"), QStringLiteral("locations"), QStringLiteral("publisher"),
                                QStringLiteral("seriesGroup"), QStringLiteral("date") };
    QString markedFile = file(2);
    if (fromComicInfoXml) {
        // A comic as downloaded, its metadata in its ComicInfo.xml, scanned with the import on.
        markedFile = QStringLiteral("marked.cbz");
        QByteArray xml = "<?xml version=\"1.0\"?><ComicInfo>";
        // The markup is escaped to keep the XML well formed. Reading the file turns it back into
        // the original characters, which the query after the scan confirms for the title.
        for (const char *tag : { "Title", "Number", "Series", "Volume", "StoryArc", "Genre", "Writer", "Penciller",
                                 "Characters", "Teams", "Locations", "Publisher", "SeriesGroup" })
            xml += QByteArray("<") + tag + ">" + markup.text().toHtmlEscaped().toUtf8() + "</" + tag + ">";
        xml += "</ComicInfo>";
        QString error;
        QVERIFY2(ComicFixtures::makeArchive(m_library.root() + QStringLiteral("/Series/") + markedFile,
                                            ComicFixtures::Packer::ZipStored,
                                            { { QStringLiteral("page_001.jpg"), ComicFixtures::pageImage(ScannedLibrary::nextSeed()) },
                                              { QStringLiteral("ComicInfo.xml"), xml } },
                                            &error),
                 qPrintable(error));
        // The temporary QSettings object writes its change when it is destroyed at the end of the
        // statement, so the option is on before the scan starts.
        QSettings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat)
            .setValue(QStringLiteral("libraryConfig/IMPORT_COMIC_INFO_XML_METADATA"), true);
        QVERIFY2(m_library.rescan(&error), qPrintable(error));
        // The option is removed right after the scan, so that later scans run without it.
        QSettings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat)
            .remove(QStringLiteral("libraryConfig/IMPORT_COMIC_INFO_XML_METADATA"));
        // Makes sure that the import really stored the markup. Otherwise the checks of the view
        // could pass on empty fields.
        QCOMPARE(m_library.sql(QStringLiteral("SELECT ci.title FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId "
                                              "WHERE c.fileName = '%1'").arg(markedFile)),
                 markup.text());
    } else {
        QVERIFY(m_library.setInfo(markedFile, markup.assignments(columns)));
    }
    m_model->loadFolder(m_folder, m_library.dataPath());
    auto view = shownView();
    QVERIFY(view);
    // The markup sorts the comic elsewhere: find it by its id.
    const qulonglong marked = m_library.comicId(markedFile);
    // Moves the strip row by row until the marked comic is published. If it is never reached, the
    // comparison after the loop fails.
    for (int row = 0; row < m_model->rowCount() && view->publishedComic()->id != marked; ++row) {
        view->listItem()->setProperty("currentIndex", row);
        QTRY_COMPARE(view->currentIndex().row(), row);
    }
    QCOMPARE(view->publishedComic()->id, marked);
    QQuickItem *root = view->quickWidget()->rootObject();
    QQuickItem *title = root->findChild<QQuickItem *>(QStringLiteral("comicInfoTitle"));
    QVERIFY(title);
    // The tag must still be readable in the title: the markup is shown as characters, not removed.
    QTRY_VERIFY(title->property("text").toString().contains(QLatin1String("<img")));
    markup.verifyShownAsText(root, view->quickWidget()->grabFramebuffer(), 8);
    // The view goes first, so the library and the model are put back with nothing showing them.
    view.reset();
    if (fromComicInfoXml) {
        // Deleting the archive and scanning again brings the folder back to ten comics, the number
        // drops() counts.
        QVERIFY(QFile::remove(m_library.root() + QStringLiteral("/Series/") + markedFile));
        QString error;
        QVERIFY2(m_library.rescan(&error), qPrintable(error));
        m_model->loadFolder(m_folder, m_library.dataPath());
    } else {
        // The join puts " = NULL, " between the names and the last name gets its own ending:
        // "title = NULL, number = NULL" and so on up to "date = NULL".
        QVERIFY(m_library.setInfo(markedFile, columns.join(QStringLiteral(" = NULL, ")) + QStringLiteral(" = NULL")));
    }
}

void TestInfoComicsView::viewStateFallsBackToTheRow()
{
    auto view = shownView();
    QVERIFY(view);
    view->setCurrentIndex(m_model->index(6, 0));
    const ContentViewState state = view->captureViewState();
    QCOMPARE(state.hasCurrent, 1);
    QCOMPARE(state.currentComicId, m_library.comicId(file(6)));
    QCOMPARE(state.anchorRow, 6);
    QCOMPARE(state.anchorOffset, 0.0);
    // Moves away first, so that the return to row 6 can come only from restoring the state.
    view->setCurrentIndex(m_model->index(0, 0));
    view->restoreViewState(state);
    QCOMPARE(view->currentIndex().row(), 6);
    QTRY_COMPARE(view->listItem()->property("currentIndex").toInt(), 6);
    // A state whose comic is in no row and whose row lies beyond the end: 50 is brought down to
    // the last row, 9.
    ContentViewState gone;
    gone.hasCurrent = 1;
    gone.currentComicId = 999999;
    gone.anchorRow = 50;
    view->restoreViewState(gone);
    QCOMPARE(view->currentIndex().row(), 9);
}

void TestInfoComicsView::drops()
{
    auto view = shownView();
    QVERIFY(view);
    const QList<QUrl> folder { QUrl::fromLocalFile(m_library.root() + QStringLiteral("/Series")) };
    bool accepted = false;
    // The same folder is offered twice, and only the action differs: a move is refused and a copy
    // is accepted.
    QMetaObject::invokeMethod(view.get(), "canDropUrls", Q_RETURN_ARG(bool, accepted), Q_ARG(QList<QUrl>, folder),
        Q_ARG(Qt::DropAction, Qt::MoveAction));
    QVERIFY(!accepted);
    QMetaObject::invokeMethod(view.get(), "canDropUrls", Q_RETURN_ARG(bool, accepted), Q_ARG(QList<QUrl>, folder),
        Q_ARG(Qt::DropAction, Qt::CopyAction));
    QVERIFY(accepted);
    QSignalSpy copies(view.get(), &ComicsView::copyComicsToCurrentFolder);
    QMetaObject::invokeMethod(view.get(), "droppedFiles", Q_ARG(QList<QUrl>, folder), Q_ARG(Qt::DropAction, Qt::CopyAction));
    QCOMPARE(copies.count(), 1);
    using Files = QList<QPair<QString, QString>>;
    // One folder was dropped but ten pairs arrive, so the folder was expanded into its comics. The
    // alias Files is needed because the comma in the full type would split the macro's arguments.
    QCOMPARE(copies.at(0).at(0).value<Files>().size(), 10);
}

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after its
// definition.
ZIMBREL_VIEWS_TEST_MAIN(TestInfoComicsView)
#include "tst_infocomicsview.moc"
