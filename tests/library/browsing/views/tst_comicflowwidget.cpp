// The comics table's cover flow where the platform draws no GL widgets (the offscreen platform,
// which this test runs on): the classic view shows, paints and lists its folder there, with the
// flow kept out of the window and the flow's place in the theme's flow background. A GL widget
// placed in a window on such a platform brought the window down at its first paint.
#include "viewstestsupport.h"

#include "builtintheme.h"
#include "models/comicmodel.h"
#include "views/classiccomicsview.h"
#include "views/comicflowwidget.h"
#include "windowtestsupport.h"
#include "zimbrelcomicflow3d.h"
#include "zimbreltableview.h"

#include <QApplication>
#include <QTest>

#include <memory>

class TestComicFlowWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void classicViewPaintsWithoutGL_data();
    void classicViewPaintsWithoutGL();

private:
    ViewsTest::Library m_library;
    qulonglong m_folder = 0;
};

void TestComicFlowWidget::initTestCase()
{
    QVERIFY2(!ZimbrelFlow3D::canDraw(), "this test runs where GL widgets are not drawn");
    QStringList comics;
    for (int i = 1; i <= 12; ++i)
        comics << QStringLiteral("/Series/issue %1.cbz").arg(i, 2, 10, QLatin1Char('0'));
    QString error;
    QVERIFY2(m_library.build(comics, &error), qPrintable(error));
    m_folder = m_library.folderId(QStringLiteral("/Series"));
}

void TestComicFlowWidget::classicViewPaintsWithoutGL_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addRow("light") << "builtin_light";
    QTest::addRow("dark") << "builtin_dark";
}

void TestComicFlowWidget::classicViewPaintsWithoutGL()
{
    QFETCH(QString, theme);
    useBuiltinTheme(theme);
    ComicModel model;
    model.loadFolder(m_folder, m_library.dataPath());
    auto view = std::make_unique<ClassicComicsView>();
    view->setModel(&model);
    view->resize(900, 700);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));

    ComicFlowWidget *flow = view->comicFlowWidget();
    QVERIFY(flow->isVisible());
    QVERIFY(!flow->flow()->isVisible());
    QVERIFY(!flow->isAncestorOf(flow->flow()));
    // The flow still takes the table's moves.
    view->table()->setCurrentIndex(model.index(3, 0));
    flow->showSlide(5);
    QCOMPARE(view->table()->model()->rowCount(),
             m_library.sql(QStringLiteral("SELECT COUNT(*) FROM comic WHERE parentId = %1").arg(m_folder)).toInt());

    const QImage image = view->grab().toImage();
    QVERIFY(!image.isNull());
    const QColor background = WindowTest::themeFileColor(theme, QStringLiteral("comicFlow"), QStringLiteral("backgroundColor"));
    QVERIFY(background.isValid());
    const QPoint centre = flow->mapTo(view.get(), flow->rect().center());
    QCOMPARE(image.pixelColor(centre * image.devicePixelRatio()).name(), background.name());
    view.reset();
    VERIFY_NO_QML_WARNINGS();
}

ZIMBREL_VIEWS_TEST_MAIN(TestComicFlowWidget)
#include "tst_comicflowwidget.moc"
