/*
 * The behaviour that comics views have in common is tested through the information view: what is
 * published to QML for a row, which drags are accepted, and what a drop asks for. A library with
 * two comics is built once, and the tests load its folder into models of their own. Drag tests
 * create real files in a temporary directory and send the view hand-made events. The view answers
 * a drop with a signal that lists the files, and the test reads the request from there.
 */
#include "viewstestsupport.h"

#include "models/comicmodel.h"
#include "views/infocomicsview.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QQmlContext>
#include <QQuickWidget>
#include <QSignalSpy>

namespace {
using Files = QList<QPair<QString, QString>>;

// Creates the parent folders as needed. Succeeds only if all five bytes of "comic" were written.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("comic") == 5;
}

// The caller owns the result. It must outlive the event built from it, because a drop event only
// keeps the pointer.
QMimeData *urlsOf(const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    mime->setUrls(urls);
    return mime;
}
}

// The base of the comics views, through the information view.
class TestComicsView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs after each test and each data row, so QML warnings are reported with the test that
    // caused them.
    void cleanup() { VERIFY_NO_QML_WARNINGS(); }
    void publishedComicIndex();
    void dragEnterAcceptsComicsToCopy_data();
    void dragEnterAcceptsComicsToCopy();
    void droppedFolderBecomesOneCopyRequest();
    void reloadWithoutAModel();

private:
    ViewsTest::Library m_library;
    QTemporaryDir m_files;
};

void TestComicsView::initTestCase()
{
    ViewsTest::QmlWarnings::install();
    useBuiltinTheme(QStringLiteral("builtin_light"));
    QString error;
    QVERIFY2(m_library.build({ QStringLiteral("/A/one.cbz"), QStringLiteral("/A/two.cbz") }, &error), qPrintable(error));
}

// With two comics the valid rows are 0 and 1. Setting the model publishes row 0 without any
// further call.
void TestComicsView::publishedComicIndex()
{
    InfoComicsView view;
    QQmlContext *context = view.quickWidget()->rootContext();
    // Before any row is chosen: a null object, not -1.
    const QVariant initial = context->contextProperty(QStringLiteral("comic_info_index"));
    QVERIFY(initial.canConvert<QObject *>());
    QVERIFY(!initial.value<QObject *>());
    QVERIFY(view.publishedComic());
    ComicModel model;
    model.loadFolder(m_library.folderId(QStringLiteral("/A")), m_library.dataPath());
    view.setModel(&model);
    QCOMPARE(context->contextProperty(QStringLiteral("comic_info_index")).toInt(), 0);
    QCOMPARE(view.publishedComic()->id, m_library.comicId(QStringLiteral("one.cbz")));
    QVERIFY(view.publishedComic()->info.isFavorite == false);
    // The rows just outside the range on either side, -1 and 2, must both clear the comic and
    // publish -1.
    for (int row : { -1, 2 }) {
        view.updateInfoForIndex(row);
        // The type is checked as well, since toInt() converts and would not show that the property
        // had stopped being a plain integer.
        QCOMPARE(context->contextProperty(QStringLiteral("comic_info_index")).metaType().id(), QMetaType::Int);
        QCOMPARE(context->contextProperty(QStringLiteral("comic_info_index")).toInt(), -1);
        QVERIFY(!view.publishedComic());
        QVERIFY(!context->contextProperty(QStringLiteral("comic")).value<QObject *>());
    }
    // The favourite flag comes from the Favorites list.
    model.addIndexesToFavorites({ model.index(1, 0) });
    // Row 1 is published again after the change, and its flag is read from the comic published by
    // this call.
    view.updateInfoForIndex(1);
    QVERIFY(view.publishedComic()->info.isFavorite);
    // QML gets the info inside the published comic itself and not a separate object.
    QCOMPARE(context->contextProperty(QStringLiteral("comicInfo")).value<QObject *>(), &view.publishedComic()->info);
    // The favourite was stored in the shared library, so it is taken out again.
    model.deleteComicsFromFavorites({ model.index(1, 0) });
}

void TestComicsView::dragEnterAcceptsComicsToCopy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("accepted");
    // An upper-case suffix counts too.
    QTest::addRow("pdf, copy") << QStringLiteral("story.PDF") << int(Qt::CopyAction) << true;
    // The same kind of file is refused when the drag would move it, so the action decides as well
    // as the name.
    QTest::addRow("pdf, move") << QStringLiteral("story.pdf") << int(Qt::MoveAction) << false;
    QTest::addRow("cbz, copy") << QStringLiteral("story.cbz") << int(Qt::CopyAction) << true;
    QTest::addRow("text, copy") << QStringLiteral("notes.txt") << int(Qt::CopyAction) << false;
    // The closing slash makes the test create a folder instead of a file.
    QTest::addRow("folder, copy") << QStringLiteral("Folder/") << int(Qt::CopyAction) << true;
}

void TestComicsView::dragEnterAcceptsComicsToCopy()
{
    QFETCH(QString, name);
    QFETCH(int, action);
    QFETCH(bool, accepted);
    const QString path = m_files.filePath(name);
    if (name.endsWith(QLatin1Char('/')))
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(touch(path));
    ComicModel model;
    model.loadFolder(m_library.folderId(QStringLiteral("/A")), m_library.dataPath());
    InfoComicsView view;
    view.setModel(&model);
    std::unique_ptr<QMimeData> mime(urlsOf({ path }));
    const auto dropAction = Qt::DropAction(action);
    QDragEnterEvent event(QPoint(5, 5), dropAction, mime.get(), Qt::LeftButton, {});
    event.setDropAction(dropAction);
    // Cleared first, so that an accepted event can only be the view's own answer.
    event.setAccepted(false);
    QCoreApplication::sendEvent(&view, &event);
    QCOMPARE(event.isAccepted(), accepted);
}

// A dropped folder is searched with its subfolders, and its comics arrive together in one signal.
// The text file in it is left out.
void TestComicsView::droppedFolderBecomesOneCopyRequest()
{
    const QString folder = m_files.filePath(QStringLiteral("Dropped"));
    QVERIFY(touch(folder + QStringLiteral("/first.cbz")));
    QVERIFY(touch(folder + QStringLiteral("/Inner/second.cbr")));
    QVERIFY(touch(folder + QStringLiteral("/readme.txt")));
    // A drop reaches a widget from the platform only after a real drag entered it.
    struct DropTarget : InfoComicsView {
        // dropEvent() is protected, so a subclass opens it to the test.
        void drop(QDropEvent *event) { dropEvent(event); }
    } view;
    QSignalSpy copies(&view, &ComicsView::copyComicsToCurrentFolder);
    std::unique_ptr<QMimeData> mime(urlsOf({ folder }));
    QDropEvent move(QPointF(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    move.setDropAction(Qt::MoveAction);
    move.setAccepted(false);
    view.drop(&move);
    // A move of the same folder must request nothing.
    QCOMPARE(copies.count(), 0);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    drop.setDropAction(Qt::CopyAction);
    drop.setAccepted(false);
    view.drop(&drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(copies.count(), 1);
    Files files = copies.at(0).at(0).value<Files>();
    // The order in which the folder is walked is not part of the check, so the files are sorted by
    // path. "Inner" comes before "first" because capitals sort before small letters.
    std::sort(files.begin(), files.end());
    // Each pair holds the source file and its target folder, which starts at the dropped folder's
    // name: "Inner/second.cbr" goes to "/Dropped/Inner".
    QCOMPARE(files, (Files { { folder + QStringLiteral("/Inner/second.cbr"), QStringLiteral("/Dropped/Inner") },
                         { folder + QStringLiteral("/first.cbz"), QStringLiteral("/Dropped") } }));
}

// Reloading before a model was set must do nothing and leave the view without one.
void TestComicsView::reloadWithoutAModel()
{
    InfoComicsView view;
    view.reloadContent();
    QVERIFY(!view.comicModel());
}

ZIMBREL_VIEWS_TEST_MAIN(TestComicsView)
#include "tst_comicsview.moc"
