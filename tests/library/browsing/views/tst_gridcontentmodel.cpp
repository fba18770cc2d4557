/*
 * Checks the model that joins a folder model and a comic model into one list: folder rows first,
 * then spacers that fill the last folder line when comics start on a new one, then comic rows.
 * Models are rebuilt from one shared library before each test, and a tester watches the joined
 * model throughout. Tests change the layout settings, the sources or the files on disk, then
 * compare rows, roles and the kind of change signal sent with the database. Files changed on disk
 * reach the rows in two steps: the library has to be brought up to date first, and then the source
 * model has to be reloaded.
 */
#include "viewstestsupport.h"

#include "models/comicmodel.h"
#include "models/foldermodel.h"
#include "views/gridcontentmodel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScopeGuard>
#include <QSignalSpy>

#include <memory>

namespace {
using Tester = QAbstractItemModelTester;

// Four folders below the root, each with one comic, and five comics in the root itself.
const QStringList kLayout {
    QStringLiteral("/Folder 1/a.cbz"), QStringLiteral("/Folder 2/b.cbz"), QStringLiteral("/Folder 3/c.cbz"),
    QStringLiteral("/Folder 4/d.cbz"), QStringLiteral("/root 1.cbz"), QStringLiteral("/root 2.cbz"),
    QStringLiteral("/root 3.cbz"), QStringLiteral("/root 4.cbz"), QStringLiteral("/root 5.cbz"),
};
}

// The grid model reads from the two source models and the tester reads from the grid model. They
// are declared in that order so that destruction, which runs backwards, takes the reader before
// what it reads.
class TestGridContentModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowArithmetic_data();
    void rowArithmetic();
    void rowsReadTheirSource();
    void spacerRowsAnswerOnlyKindAndSource();
    void mappingHelpers();
    void withoutMixingFoldersShowOnlyWithoutComics();
    void rootFlagAndNoFolderSource();
    void newComicsAreInsertedOrReset_data();
    void newComicsAreInsertedOrReset();
    void renamedFolderMovesItsTile();
    void changesUnderAnotherFolderAreIgnored();
    void removingTheShownFolderEmptiesTheFolderRows();
    void columnCountResetsOnlyWhenSpacersChange();
    void coverUrlOfAHash();

private:
    void load();
    ViewsTest::Library m_library;
    std::unique_ptr<ComicModel> m_comics;
    std::unique_ptr<FolderModel> m_folders;
    std::unique_ptr<GridContentModel> m_grid;
    std::unique_ptr<Tester> m_tester;
};

void TestGridContentModel::initTestCase()
{
    QString error;
    QVERIFY2(m_library.build(kLayout, &error), qPrintable(error));
}

// Builds the models from the database as it is now. init calls it for every test, and tests that
// add folders call it again, because a folder model loaded earlier doesn't hold the new ones.
void TestGridContentModel::load()
{
    m_comics = std::make_unique<ComicModel>();
    m_comics->loadFolder(1, m_library.dataPath());
    m_folders = std::make_unique<FolderModel>();
    m_folders->loadLibrary(m_library.dataPath());
    m_grid = std::make_unique<GridContentModel>();
    // Attached while the grid model is still empty, so that setting the two sources is checked as
    // well as the later changes.
    m_tester = std::make_unique<Tester>(m_grid.get(), Tester::FailureReportingMode::Fatal);
    m_grid->setComicModel(m_comics.get());
    // The invalid index stands for the root because the last argument is true;
    // rootFlagAndNoFolderSource shows that the same index without the flag gives no folders.
    m_grid->setFolderSource(m_folders.get(), QModelIndex(), true);
}

void TestGridContentModel::init()
{
    load();
}

void TestGridContentModel::cleanup()
{
    // Taken down from reader to source: the tester before the grid model, and the grid model
    // before the folder and comic models.
    m_tester.reset();
    m_grid.reset();
    m_folders.reset();
    m_comics.reset();
}

// Spacers for four folders: 3 columns leave one folder on the last line and need 2, 5 need 1, 7
// need 3, and with 4 or 1 the line is full. Zero columns must give 0 and not divide by zero.
// Without mixing no folders are shown beside the comics, so there is nothing to fill up.
void TestGridContentModel::rowArithmetic_data()
{
    QTest::addColumn<bool>("mix");
    QTest::addColumn<bool>("newRow");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("spacers");
    QTest::addRow("plain") << true << false << 3 << 0;
    QTest::addRow("new row, 3 columns") << true << true << 3 << 2;
    QTest::addRow("new row, 4 columns") << true << true << 4 << 0;
    QTest::addRow("new row, 1 column") << true << true << 1 << 0;
    QTest::addRow("new row, 0 columns") << true << true << 0 << 0;
    QTest::addRow("new row, 5 columns") << true << true << 5 << 1;
    QTest::addRow("new row, 7 columns") << true << true << 7 << 3;
    QTest::addRow("no mixing") << false << true << 3 << 0;
}

void TestGridContentModel::rowArithmetic()
{
    QFETCH(bool, mix);
    QFETCH(bool, newRow);
    QFETCH(int, columns);
    QFETCH(int, spacers);
    m_grid->setMixFoldersAndComics(mix);
    m_grid->setStartComicsOnNewRow(newRow);
    m_grid->setColumnCount(columns);

    // The root has id 1; "id <> 1" keeps it from being counted among its own children.
    const int folders = m_library.sql(QStringLiteral("SELECT count(*) FROM folder WHERE parentId = 1 AND id <> 1")).toInt();
    const int comics = m_library.sql(QStringLiteral("SELECT count(*) FROM comic WHERE parentId = 1")).toInt();
    QCOMPARE(folders, 4);
    QCOMPARE(comics, 5);
    // The root has comics of its own, so with mixing off its folders are hidden altogether.
    const int shownFolders = mix ? folders : 0;
    QCOMPARE(m_grid->folderRowCount(), shownFolders);
    QCOMPARE(m_grid->spacerRowCount(), spacers);
    QCOMPARE(m_grid->rowCount(), shownFolders + spacers + comics);
    // The first comic comes right after folders and spacers. With 3 columns on a new row that is 4
    // + 2 = 6, in a list of 4 + 2 + 5 = 11 rows.
    QCOMPARE(m_grid->viewRowForComicRow(0), shownFolders + spacers);
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const int kind = m_grid->index(row).data(GridContentModel::ItemKindRole).toInt();
        // The three kinds form unbroken blocks, so a row's kind follows from its number alone.
        // isSpacerRow has to agree with the role on every row.
        const int expected = row < shownFolders ? GridContentModel::FolderItem
            : row < shownFolders + spacers     ? GridContentModel::SpacerItem
                                               : GridContentModel::ComicItem;
        QCOMPARE(kind, expected);
        QCOMPARE(m_grid->isSpacerRow(row), expected == GridContentModel::SpacerItem);
    }
}

void TestGridContentModel::rowsReadTheirSource()
{
    const QStringList folderNames
        = m_library.sqlRows(QStringLiteral("SELECT name FROM folder WHERE parentId = 1 AND id <> 1 ORDER BY name"));
    const QStringList comicFiles = m_library.sqlRows(QStringLiteral("SELECT fileName FROM comic WHERE parentId = 1 ORDER BY fileName"));
    // Comics don't start on a new row unless asked to, so there are no spacers in this sum.
    QCOMPARE(m_grid->rowCount(), folderNames.size() + comicFiles.size());
    for (int row = 0; row < folderNames.size(); ++row) {
        const QModelIndex index = m_grid->index(row);
        QCOMPARE(index.data(GridContentModel::TitleRole).toString(), folderNames.at(row));
        QCOMPARE(index.data(GridContentModel::SourceIndexRole).toInt(), row);
        QCOMPARE(index.data(GridContentModel::IdRole).toULongLong(),
            m_library.folderId(QLatin1Char('/') + folderNames.at(row)));
        // A role that the row's kind has no value for gives an invalid variant, not 0 or an empty
        // text, so a delegate can tell the two apart. The comic rows below are checked in the same
        // way for the folder roles.
        QVERIFY(!index.data(GridContentModel::NumPagesRole).isValid());
        const QString hash = m_library.sql(QStringLiteral("SELECT firstChildHash FROM folder WHERE name = '%1'").arg(folderNames.at(row)));
        // A folder has no cover file of its own here: it shows the one named after the hash of its
        // first child.
        QCOMPARE(index.data(GridContentModel::CoverPathRole).toUrl().toLocalFile(),
            m_library.dataPath() + QStringLiteral("/covers/") + hash + QStringLiteral(".jpg"));
    }
    for (int i = 0; i < comicFiles.size(); ++i) {
        const QModelIndex index = m_grid->index(folderNames.size() + i);
        QCOMPARE(index.data(GridContentModel::FileNameRole).toString(), comicFiles.at(i));
        QCOMPARE(index.data(GridContentModel::SourceIndexRole).toInt(), i);
        QCOMPARE(index.data(GridContentModel::IdRole).toULongLong(), m_library.comicId(comicFiles.at(i)));
        QCOMPARE(index.data(GridContentModel::NumPagesRole).toInt(), 3);
        QVERIFY(!index.data(GridContentModel::UpdatedRole).isValid());
        QVERIFY(!index.data(GridContentModel::IsFinishedRole).isValid());
    }
    QVERIFY(!m_grid->index(0).data(Qt::DisplayRole).isValid());
    // A sibling one past the last row is an invalid index, and data() has to answer it with an
    // invalid value.
    QVERIFY(!m_grid->data(m_grid->index(0).siblingAtRow(m_grid->rowCount()), GridContentModel::TitleRole).isValid());
}

void TestGridContentModel::spacerRowsAnswerOnlyKindAndSource()
{
    m_grid->setStartComicsOnNewRow(true);
    m_grid->setColumnCount(3);
    QCOMPARE(m_grid->spacerRowCount(), 2);
    const QHash<int, QByteArray> roles = m_grid->roleNames();
    // Pins the number of roles, so that a new one can't be added without coming back to this check
    // of what spacers answer.
    QCOMPARE(roles.size(), 18);
    for (int row : { 4, 5 }) {
        const QModelIndex spacer = m_grid->index(row);
        for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
            // Only the kind and the source index have values on a spacer, and the source index is
            // -1 because no source row stands behind it. The role's name is printed if any other
            // role answers.
            if (it.key() == GridContentModel::ItemKindRole)
                QCOMPARE(spacer.data(it.key()).toInt(), int(GridContentModel::SpacerItem));
            else if (it.key() == GridContentModel::SourceIndexRole)
                QCOMPARE(spacer.data(it.key()).toInt(), -1);
            else
                QVERIFY2(!spacer.data(it.key()).isValid(), it.value().constData());
        }
    }
}

void TestGridContentModel::mappingHelpers()
{
    QCOMPARE(m_grid->viewRowForComicRow(-1), -1);
    // Comic row 2 is grid row 4 + 2 = 6. The way back is checked at the borders: 4 is the first
    // comic, 3 is still a folder, and 9 is one past the end.
    QCOMPARE(m_grid->viewRowForComicRow(2), 6);
    QVERIFY(m_grid->folderIndexForViewRow(0).isValid());
    QVERIFY(!m_grid->folderIndexForViewRow(4).isValid());
    QVERIFY(!m_grid->folderIndexForViewRow(-1).isValid());
    QCOMPARE(m_grid->comicRowForViewRow(4), 0);
    QCOMPARE(m_grid->comicRowForViewRow(3), -1);
    QCOMPARE(m_grid->comicRowForViewRow(9), -1);
}

void TestGridContentModel::withoutMixingFoldersShowOnlyWithoutComics()
{
    // A folder with three subfolders and no comics of its own.
    QString error;
    QVERIFY2(m_library.add({ QStringLiteral("/Parent/One/x.cbz"), QStringLiteral("/Parent/Two/y.cbz"),
                 QStringLiteral("/Parent/Three/z.cbz") }, &error),
        qPrintable(error));
    // The models made by init were read before these folders were added, so they are built again
    // before the new folder's index is looked up.
    load();
    const qulonglong parentId = m_library.folderId(QStringLiteral("/Parent"));
    m_comics->loadFolder(parentId, m_library.dataPath());
    m_grid->setMixFoldersAndComics(false);
    m_grid->setFolderSource(m_folders.get(), m_folders->indexForFolderId(parentId, QModelIndex()), false);
    // The next tests start from the original layout.
    auto restore = qScopeGuard([this] {
        QDir(m_library.root() + QStringLiteral("/Parent")).removeRecursively();
        m_library.rescan();
    });
    // Folders do show with mixing off here, because there are no comics in this folder to show in
    // their place.
    QCOMPARE(m_grid->rowCount(), 3);
    QCOMPARE(m_grid->folderRowCount(), 3);

    QVERIFY2(m_library.add({ QStringLiteral("/Parent/loose.cbz") }, &error), qPrintable(error));
    QSignalSpy resets(m_grid.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m_grid.get(), &QAbstractItemModel::rowsInserted);
    m_comics->reload();
    // The first loose comic makes the three folder rows disappear while one comic row appears.
    // That can't be told as an insertion, so exactly one reset is expected.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(m_grid->rowCount(), 1);
    QCOMPARE(m_grid->index(0).data(GridContentModel::FileNameRole).toString(), QStringLiteral("loose.cbz"));
}

void TestGridContentModel::rootFlagAndNoFolderSource()
{
    QCOMPARE(m_grid->folderRowCount(), 4);
    m_grid->setFolderSource(nullptr, QModelIndex(), false);
    QCOMPARE(m_grid->folderRowCount(), 0);
    QCOMPARE(m_grid->rowCount(), 5);
    // The folder model without the root flag and with no folder: no folders either.
    m_grid->setFolderSource(m_folders.get(), QModelIndex(), false);
    QCOMPARE(m_grid->folderRowCount(), 0);
}

void TestGridContentModel::newComicsAreInsertedOrReset_data()
{
    QTest::addColumn<bool>("newRow");
    QTest::addRow("plain layout") << false;
    QTest::addRow("comics on a new row") << true;
}

void TestGridContentModel::newComicsAreInsertedOrReset()
{
    QFETCH(bool, newRow);
    m_grid->setStartComicsOnNewRow(newRow);
    m_grid->setColumnCount(3);
    QString error;
    QVERIFY2(m_library.add({ QStringLiteral("/root 0.cbz") }, &error), qPrintable(error));
    // The spies are created after the layout is set, because the change to 3 columns may itself
    // reset the model and would be counted.
    QSignalSpy inserted(m_grid.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(m_grid.get(), &QAbstractItemModel::modelReset);
    m_comics->reload();
    // The row is looked up by id, so the check doesn't depend on where the sort order puts the new
    // comic.
    const int row = m_comics->indexForComicId(m_library.comicId(QStringLiteral("root 0.cbz"))).row();
    QVERIFY(row >= 0);
    if (newRow) {
        // With comics on a new row the model resets once even though the spacer count doesn't
        // change.
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(resets.count(), 1);
    } else {
        QCOMPARE(inserted.count(), 1);
        // The second argument of rowsInserted is the first new row. It must be a grid row, so the
        // four folders are added to the comic row.
        QCOMPARE(inserted.at(0).at(1).toInt(), 4 + row);
        QCOMPARE(resets.count(), 0);
    }
    QCOMPARE(m_grid->index(m_grid->viewRowForComicRow(row)).data(GridContentModel::FileNameRole).toString(),
        QStringLiteral("root 0.cbz"));
    // The file goes first, then the rescan drops it from the database, and only then does reload
    // bring the comic rows back to five.
    QVERIFY(QFile::remove(m_library.root() + QStringLiteral("/root 0.cbz")));
    QVERIFY2(m_library.rescan(&error), qPrintable(error));
    m_comics->reload();
    QCOMPARE(m_grid->comicRowCount(), 5);
}

void TestGridContentModel::renamedFolderMovesItsTile()
{
    const QModelIndex first = m_folders->index(0, 0, QModelIndex());
    QCOMPARE(first.data(FolderModel::FolderNameRole).toString(), QStringLiteral("Folder 1"));
    QSignalSpy moved(m_grid.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(m_grid.get(), &QAbstractItemModel::modelReset);
    // The new name sorts last, so the tile travels from row 0 to row 3. This must arrive as one
    // move and no reset, which lets a view keep its position.
    QVERIFY(m_folders->applyFolderRename(first, QStringLiteral("Folder 9")));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(moved.count(), 1);
    QStringList titles;
    for (int row = 0; row < m_grid->folderRowCount(); ++row)
        titles << m_grid->index(row).data(GridContentModel::TitleRole).toString();
    QCOMPARE(titles, m_library.sqlRows(QStringLiteral("SELECT name FROM folder WHERE parentId = 1 AND id <> 1 ORDER BY name")));
    QCOMPARE(titles.last(), QStringLiteral("Folder 9"));
    // The folder is now at row 3. It gets its old name back because the rename was written to the
    // database that the other tests share.
    QVERIFY(m_folders->applyFolderRename(m_folders->index(3, 0, QModelIndex()), QStringLiteral("Folder 1")));
    QCOMPARE(m_grid->index(0).data(GridContentModel::TitleRole).toString(), QStringLiteral("Folder 1"));
}

void TestGridContentModel::changesUnderAnotherFolderAreIgnored()
{
    QSignalSpy inserted(m_grid.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(m_grid.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(m_grid.get(), &QAbstractItemModel::modelReset);
    const QModelIndex folder = m_folders->index(1, 0, QModelIndex());
    // The new folder lies below a folder shown as a tile, not directly below the root, so no row
    // may appear. The parent's own tile may report changed data, hence the check that a change
    // lies within the four folder rows.
    QVERIFY(m_folders->insertSubfolder(QStringLiteral("Inner"), folder).isValid());
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(m_grid->folderRowCount(), 4);
    QVERIFY(changed.isEmpty() || changed.last().at(0).toModelIndex().row() < 4);
}

void TestGridContentModel::removingTheShownFolderEmptiesTheFolderRows()
{
    QString error;
    QVERIFY2(m_library.add({ QStringLiteral("/Gone/Sub A/x.cbz"), QStringLiteral("/Gone/Sub B/y.cbz") }, &error),
        qPrintable(error));
    // Needed so that the folder model knows the folder just added; without it the id lookup below
    // would find no index to show.
    load();
    const qulonglong goneId = m_library.folderId(QStringLiteral("/Gone"));
    m_comics->loadFolder(goneId, m_library.dataPath());
    m_grid->setFolderSource(m_folders.get(), m_folders->indexForFolderId(goneId, QModelIndex()), false);
    QCOMPARE(m_grid->folderRowCount(), 2);
    QVERIFY(QDir(m_library.root() + QStringLiteral("/Gone")).removeRecursively());
    QVERIFY2(m_library.rescan(&error), qPrintable(error));
    QSignalSpy resets(m_grid.get(), &QAbstractItemModel::modelReset);
    // Only the folder model is reloaded. The shown folder is gone, so its rows have to vanish and
    // not fall back to the root's folders. It had no comics of its own, so the list ends up empty.
    m_folders->reloadFromDatabase();
    QCOMPARE(m_grid->folderRowCount(), 0);
    QCOMPARE(m_grid->rowCount(), 0);
    // How many resets it takes isn't fixed, but at least one must tell the views.
    QVERIFY(resets.count() >= 1);
}

void TestGridContentModel::columnCountResetsOnlyWhenSpacersChange()
{
    m_grid->setStartComicsOnNewRow(true);
    QSignalSpy resets(m_grid.get(), &QAbstractItemModel::modelReset);
    m_grid->setColumnCount(4); // 4 folders fill the row: no spacers, as with 1 column
    QCOMPARE(resets.count(), 0);
    m_grid->setColumnCount(3);
    QCOMPARE(resets.count(), 1);
    // Setting the same value again is no change. The total stays at 1 because a reset would cost a
    // view its scroll position and selection for nothing.
    m_grid->setColumnCount(3);
    m_grid->setColumnCount(6); // 2 spacers, as with 3 columns
    QCOMPARE(resets.count(), 1);
    // Both settings already have these values, so the setters must return without a reset.
    m_grid->setMixFoldersAndComics(true);
    m_grid->setStartComicsOnNewRow(true);
    QCOMPARE(resets.count(), 1);
}

void TestGridContentModel::coverUrlOfAHash()
{
    const QString hash = m_library.sql(QStringLiteral("SELECT hash FROM comic_info LIMIT 1"));
    const QUrl url = m_grid->comicCoverUrlForHash(hash);
    QCOMPARE(url.toLocalFile(), m_library.dataPath() + QStringLiteral("/covers/") + hash + QStringLiteral(".jpg"));
    QVERIFY(QFileInfo::exists(url.toLocalFile()));
    // The cover folder is found through the comic model, so without one the answer is an empty URL
    // and not a broken path.
    m_grid->setComicModel(nullptr);
    QVERIFY(m_grid->comicCoverUrlForHash(hash).isEmpty());
}

ZIMBREL_VIEWS_TEST_MAIN(TestGridContentModel)
#include "tst_gridcontentmodel.moc"
