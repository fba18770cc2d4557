/*
 * Shows the classic, grid and information views over one library of eleven comics, in a light and
 * a dark theme, and checks the drawn pixels together with the items behind them. Each test applies
 * its theme before it makes its view, loads its models from the shared library and waits until the
 * frame holds the cover colour it expects. It then checks text and contrast and saves a picture.
 * The library and the picture directory are prepared once, before the first test.
 */
#include "viewstestsupport.h"

#include "dbhelper.h"
#include "models/comicmodel.h"
#include "models/foldermodel.h"
#include "views/classiccomicsview.h"
#include "views/comicflowwidget.h"
#include "views/gridcomicsview.h"
#include "views/infocomicsview.h"
#include "zimbrelcomicflow3d.h"
#include "zimbreltableview.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QStandardPaths>

#include <functional>
#include <memory>

namespace {
const int kTimeout = 60000; // bounds a hang of software GL on a loaded machine; never the synchronisation

// A text is legible when its colour stands apart from the colour behind it.
bool contrasts(const QColor &text, const QColor &background)
{
    // The sum runs from 0 to 765 and ignores alpha. Grey 100 on grey 140 gives 3 * 40 = 120 and
    // fails; grey 100 on grey 151 gives 153 and passes. The absolute values make the order of the
    // two colours irrelevant, so light text on a dark theme is judged like dark text on a light
    // one.
    const int distance = std::abs(text.red() - background.red()) + std::abs(text.green() - background.green())
        + std::abs(text.blue() - background.blue());
    return distance > 150;
}
}

class TestViewsScreenshots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void classicViewWithFlow_data();
    void classicViewWithFlow();
    void gridWithFolderCoversAndContinueReading_data();
    void gridWithFolderCoversAndContinueReading();
    void informationView_data();
    void informationView();

private:
    // Kept out of the slots section, since Qt Test would run it there as a test of its own.
    void themes();
    void save(const QImage &image, const QString &name);
    ViewsTest::Library m_library;
    QString m_shots;
    QTemporaryDir m_dir;
};

void TestViewsScreenshots::initTestCase()
{
    ViewsTest::QmlWarnings::install();
    // The environment variable takes precedence over the temporary directory, which lets a caller
    // keep the pictures.
    m_shots = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR", m_dir.filePath(QStringLiteral("shots")));
    QVERIFY(QDir().mkpath(m_shots));
    // Five folders, all directly under the root, and no comic in the root itself. In name order
    // Elektra comes last, at row 4, and its seven files give rows 0 to 6.
    const QStringList comics { QStringLiteral("/Avengers/avengers 1.cbz"), QStringLiteral("/Batman/batman 1.cbz"),
        QStringLiteral("/Conan/conan 1.cbz"), QStringLiteral("/Daredevil/daredevil 1.cbz"),
        QStringLiteral("/Elektra/elektra 1.cbz"), QStringLiteral("/Elektra/elektra 2.cbz"),
        QStringLiteral("/Elektra/elektra 3.cbz"), QStringLiteral("/Elektra/elektra 4.cbz"),
        QStringLiteral("/Elektra/elektra 5.cbz"), QStringLiteral("/Elektra/elektra 6.cbz"),
        QStringLiteral("/Elektra/elektra 7.cbz") };
    QString error;
    QVERIFY2(m_library.build(comics, &error), qPrintable(error));
    // Titles and a comic being read, so every part of the views has something to show.
    for (int i = 1; i <= 7; ++i)
        QVERIFY(m_library.setInfo(QStringLiteral("elektra %1.cbz").arg(i),
            QStringLiteral("title = 'Elektra issue %1', number = '%1', series = 'Elektra', volume = 'Vol. 1', "
                           "synopsis = '<p>Elektra goes <b>back</b> to the city.</p>', publisher = 'Marvel', writer = 'Frank'")
                .arg(i)));
    // Opened, past the first page and not marked as read here: this is the one comic the
    // continue-reading model is expected to return.
    QVERIFY(m_library.setInfo(QStringLiteral("avengers 1.cbz"),
        QStringLiteral("hasBeenOpened = 1, currentPage = 2, lastTimeOpened = 1700000000, title = 'Avengers assemble'")));
}

void TestViewsScreenshots::cleanup()
{
    // Runs after each data row, so a QML warning fails the row during which it came up.
    VERIFY_NO_QML_WARNINGS();
}

void TestViewsScreenshots::themes()
{
    QTest::addColumn<QString>("theme");
    QTest::addRow("light") << QStringLiteral("builtin_light");
    QTest::addRow("dark") << QStringLiteral("builtin_dark");
}

void TestViewsScreenshots::save(const QImage &image, const QString &name)
{
    // The suffix selects the PNG format. A failed check here returns from save() alone; the test
    // is marked as failed while its caller goes on.
    QVERIFY(image.save(QDir(m_shots).filePath(name + QStringLiteral(".png"))));
}

void TestViewsScreenshots::classicViewWithFlow_data()
{
    themes();
}

void TestViewsScreenshots::classicViewWithFlow()
{
    QFETCH(QString, theme);
    const Theme current = useBuiltinTheme(theme);
    ComicModel model;
    model.loadFolder(m_library.folderId(QStringLiteral("/Elektra")), m_library.dataPath());
    ClassicComicsView view;
    view.setModel(&model);
    view.resize(1280, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setCurrentIndex(model.index(3, 0));
    ZimbrelComicFlow3D *flow = view.comicFlowWidget()->flow();
    // A cover still loading or moving would give an unpredictable count of pixels, so both
    // conditions must hold before a frame is taken.
    QTRY_VERIFY_WITH_TIMEOUT(flow->scene().loaded.value(3) && !flow->isAnimating(), kTimeout);

    const QColor centre = ViewsTest::coverColour(m_library.seed(QStringLiteral("/Elektra/elektra 4.cbz")));
    QImage frame;
    // The assignment inside the condition makes each retry grab a new frame, and the one that
    // passed stays in frame for the checks and the picture below.
    QTRY_VERIFY_WITH_TIMEOUT(ViewsTest::pixelsNear(frame = flow->grabFramebuffer(), centre) > 400, kTimeout);
    // The flow's background is the theme's.
    QVERIFY(ViewsTest::near(frame.pixelColor(3, 3), current.comicFlow.backgroundColor, 8));

    // The viewport is grabbed, not the whole table, because visualRect() answers in viewport
    // coordinates and the text check below uses them on this image.
    QImage table = view.table()->viewport()->grab().toImage();
    // Compose one picture for a person to look at.
    QImage shot(view.size() * view.devicePixelRatioF(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels; without the fill, the parts that neither image covers
    // would be random.
    shot.fill(Qt::black);
    {
        QPainter painter(&shot);
        painter.drawImage(view.comicFlowWidget()->mapTo(&view, QPoint(0, 0)), frame);
        painter.drawImage(view.table()->viewport()->mapTo(&view, QPoint(0, 0)), table);
    }
    save(shot, QStringLiteral("classic-") + theme);

    // The titles are in the table, in a colour apart from its background.
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.index(row, 1).data().toString(), QStringLiteral("Elektra issue %1").arg(row + 1));
    const QRect titleCell = view.table()->visualRect(model.index(0, 1));
    int dark = 0;
    // Two pixels inside the right edge, on the middle line of the cell, the sample is taken as the
    // background of the title.
    const QColor base = table.pixelColor(titleCell.right() - 2, titleCell.center().y());
    // Walks 60 pixels along the middle line, where the strokes of the title cross it. One
    // contrasting pixel is enough, and despite its name the counter also counts light text on a
    // dark row.
    for (int x = titleCell.left(); x < titleCell.left() + 60; ++x)
        dark += contrasts(table.pixelColor(x, titleCell.center().y()), base) ? 1 : 0;
    QVERIFY2(dark > 0, "no title text drawn in the first row");
}

void TestViewsScreenshots::gridWithFolderCoversAndContinueReading_data()
{
    themes();
}

void TestViewsScreenshots::gridWithFolderCoversAndContinueReading()
{
    QFETCH(QString, theme);
    const Theme current = useBuiltinTheme(theme);
    FolderModel folders;
    folders.loadLibrary(m_library.dataPath());
    ComicModel model;
    // Folder 1 is the root. The comics all lie in subfolders, so this model is empty and the tiles
    // come from the folder model alone.
    model.loadFolder(1, m_library.dataPath());
    GridComicsView view;
    view.setModel(&model);
    auto continueReading = new ComicModel;
    continueReading->loadContinueReading(m_library.dataPath());
    QCOMPARE(continueReading->rowCount(), 1);
    view.setRootContinueReadingModel(continueReading);
    // The library's facts as the window gives them: read from its database through the registry.
    LibraryFixtures::registerLibrary(QStringLiteral("Comics"), m_library.root());
    view.setFolderSource(&folders, QModelIndex(), QStringLiteral("Comics"),
        DBHelper::getLibraryInfo(ZimbrelLibraries().getUuid(QStringLiteral("Comics"))));
    view.showInfoAction()->setChecked(true);
    view.resize(1600, 1000);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.quickWidget()->rootObject();
    QQuickItem *grid = root->findChild<QQuickItem *>(QStringLiteral("grid"));
    QTRY_COMPARE(grid->property("count").toInt(), 5);

    // Every folder tile shows its first comic's cover, and its name.
    const QStringList names = m_library.sqlRows(QStringLiteral("SELECT name FROM folder WHERE parentId = 1 AND id <> 1 ORDER BY name"));
    QCOMPARE(names.size(), 5);
    QImage frame;
    for (int row = 0; row < names.size(); ++row) {
        QQuickItem *tile = nullptr;
        QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, tile), Q_ARG(int, row));
        QVERIFY(tile);
        // For Elektra this gives elektra 1.cbz; the path put together below, /Elektra/elektra
        // 1.cbz, has the form in which the comics were passed to the library.
        const QString first = m_library.sql(QStringLiteral(
            "SELECT fileName FROM comic WHERE parentId = (SELECT id FROM folder WHERE name = '%1') ORDER BY fileName LIMIT 1").arg(names.at(row)));
        const QColor colour = ViewsTest::coverColour(m_library.seed(QLatin1Char('/') + names.at(row) + QLatin1Char('/') + first));
        // Limits the count to this tile, so the cover of a neighbour cannot satisfy the check.
        const QRect area = ViewsTest::sceneRect(tile);
        QTRY_VERIFY_WITH_TIMEOUT(ViewsTest::pixelsNear(frame = view.quickWidget()->grabFramebuffer(), colour, area) > 300, kTimeout);
        QQuickItem *title = ViewsTest::textItem(tile, names.at(row));
        QVERIFY2(title, qPrintable(names.at(row)));
        QVERIFY(contrasts(title->property("color").value<QColor>(), current.gridAndInfoView.backgroundColor));
    }

    // The continue-reading strip holds the comic being read, with its cover and title.
    QQuickItem *strip = grid->property("headerItem").value<QQuickItem *>();
    QVERIFY(strip);
    QTRY_COMPARE(strip->height(), 430.0);
    QQuickItem *heading = ViewsTest::textItem(strip, QStringLiteral("Continue Reading..."));
    QVERIFY(heading);
    QVERIFY(contrasts(heading->property("color").value<QColor>(), current.gridAndInfoView.continueReadingBackgroundColor));
    QVERIFY(ViewsTest::textItem(strip, QStringLiteral("Avengers assemble")));
    const QColor reading = ViewsTest::coverColour(m_library.seed(QStringLiteral("/Avengers/avengers 1.cbz")));
    QTRY_VERIFY_WITH_TIMEOUT(ViewsTest::pixelsNear(frame = view.quickWidget()->grabFramebuffer(), reading, ViewsTest::sceneRect(strip)) > 300,
        kTimeout);
    // The information panel describes the library.
    QQuickItem *info = root->findChild<QQuickItem *>(QStringLiteral("infoContainer"));
    QTRY_VERIFY(ViewsTest::textItem(info, QStringLiteral("Comics")));
    QVERIFY(ViewsTest::textItem(info, m_library.root()));
    // The expected numbers are read from the database as text, as the panel shows them: 5 folders
    // without the root, and 11 comics.
    const QList<std::pair<QString, QString>> counts {
        { QStringLiteral("Number of folders"), m_library.sql(QStringLiteral("SELECT count(*) FROM folder WHERE id <> 1")) },
        { QStringLiteral("Number of comics"), m_library.sql(QStringLiteral("SELECT count(*) FROM comic")) },
        { QStringLiteral("Number of read comics"),
          m_library.sql(QStringLiteral("SELECT count(*) FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id WHERE ci.read = 1")) },
    };
    for (const auto &[label, count] : counts)
        QCOMPARE(ViewsTest::infoTableValue(info, label), count);
    save(frame, QStringLiteral("grid-") + theme);

    // A focused folder and a selection of comics in the panel.
    view.focusItem(4);
    QTRY_VERIFY(ViewsTest::textItem(info, QStringLiteral("Elektra")));
    ComicModel elektra;
    elektra.loadFolder(m_library.folderId(QStringLiteral("/Elektra")), m_library.dataPath());
    view.setModel(&elektra);
    view.selectIndex(0);
    view.selectIndex(2);
    QTRY_VERIFY(ViewsTest::textItem(info, QStringLiteral("2 comics selected")));
    view.setCurrentIndex(elektra.index(1, 0));
    QTRY_VERIFY(ViewsTest::textItem(info, elektra.comicAt(elektra.index(1, 0)).getInfoTitle()));
    // Comic tiles show their covers too.
    const int viewRow = view.viewRowForComicRow(2);
    QQuickItem *comicTile = nullptr;
    // Items for a changed model may not exist yet, so both the call and a non-null result are
    // retried. The grid is asked by its own row, which viewRowForComicRow() derives from the
    // comic's.
    QTRY_VERIFY(QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, comicTile), Q_ARG(int, viewRow)) && comicTile);
    const QColor third = ViewsTest::coverColour(m_library.seed(QStringLiteral("/Elektra/elektra 3.cbz")));
    QTRY_VERIFY_WITH_TIMEOUT(
        ViewsTest::pixelsNear(frame = view.quickWidget()->grabFramebuffer(), third, ViewsTest::sceneRect(comicTile)) > 300, kTimeout);
    QVERIFY(ViewsTest::textItem(comicTile, QStringLiteral("Elektra issue 3")));
    save(frame, QStringLiteral("grid-comic-") + theme);
}

void TestViewsScreenshots::informationView_data()
{
    themes();
}

void TestViewsScreenshots::informationView()
{
    QFETCH(QString, theme);
    const Theme current = useBuiltinTheme(theme);
    ComicModel model;
    model.loadFolder(m_library.folderId(QStringLiteral("/Elektra")), m_library.dataPath());
    InfoComicsView view;
    view.setModel(&model);
    view.resize(1400, 1000);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.quickWidget()->rootObject();
    const QColor first = ViewsTest::coverColour(m_library.seed(QStringLiteral("/Elektra/elektra 1.cbz")));
    QImage frame;
    QQuickItem *flow = view.flowItem();
    QTRY_VERIFY_WITH_TIMEOUT(ViewsTest::pixelsNear(frame = view.quickWidget()->grabFramebuffer(), first, ViewsTest::sceneRect(flow)) > 400,
        kTimeout);
    QQuickItem *title = root->findChild<QQuickItem *>(QStringLiteral("comicInfoTitle"));
    QCOMPARE(title->property("text").toString(), model.comicAt(model.index(0, 0)).getInfoTitle());
    QVERIFY(title->property("text").toString().contains(QLatin1String("Elektra issue 1")));
    QVERIFY(contrasts(title->property("color").value<QColor>(), current.gridAndInfoView.infoBackgroundColor));
    QVERIFY(ViewsTest::textItem(root, QStringLiteral("Marvel")));
    QVERIFY(ViewsTest::textItem(root, QStringLiteral("Frank")));
    // The text is drawn: the title's area holds pixels of the title colour.
    const QRect titleArea = ViewsTest::sceneRect(title);
    // Letters cover few pixels and their smoothed edges blend into the background, hence the
    // tolerance of 60 and the low bound of 10 pixels.
    QTRY_VERIFY(ViewsTest::pixelsNear(frame = view.quickWidget()->grabFramebuffer(), title->property("color").value<QColor>(),
                    titleArea, 60) > 10);
    save(frame, QStringLiteral("info-") + theme);
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file; without it, its meta-object code would be missing at link time.
ZIMBREL_VIEWS_TEST_MAIN(TestViewsScreenshots)
#include "tst_viewsscreenshots.moc"
