#include "librarycreator.h"
#include "scanfixtures.h"
#include "xmlinfolibraryscanner.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

using namespace ScanFixtures;
using Zimbrel::XMLInfoLibraryScanner;

namespace {

QByteArray xmlWithTitle(const QString &title)
{
    return QStringLiteral("<ComicInfo><Title>%1</Title><Writer>W1, W2</Writer></ComicInfo>")
        .arg(title)
        .toUtf8();
}

bool createLibrary(const QString &root, QSettings *settings)
{
    LibraryCreator creator(settings);
    creator.createLibrary(root, root + QStringLiteral("/.zimbrellibrary"));
    creator.start();
    creator.wait();
    return QFileInfo::exists(root + QStringLiteral("/.zimbrellibrary/library.zdb"));
}

// What the scanner reported, in order.
QStringList runScan(XMLInfoLibraryScanner &scanner, QStringList *failures = nullptr)
{
    QStringList scanned;
    QObject::connect(
        &scanner, &XMLInfoLibraryScanner::comicScanned, &scanner,
        [&scanned](const QString &path, const QString &) { scanned << path; }, Qt::DirectConnection);
    QObject::connect(
        &scanner, &XMLInfoLibraryScanner::failed, &scanner,
        [failures](const QString &error) {
            if (failures)
                *failures << error;
        },
        Qt::DirectConnection);
    scanner.start();
    scanner.wait();
    QObject::disconnect(&scanner, nullptr, &scanner, nullptr);
    return scanned;
}

// A folder model as the library window keeps one: each item answers its folder's id.
// Where the test's tree keeps the folder ids.
constexpr int folderIdRole = Qt::UserRole + 7;

QStandardItem *folderItem(const QString &root, const QString &path)
{
    auto *item = new QStandardItem(path);
    item->setData(
        sql(root, QStringLiteral("SELECT id FROM folder WHERE path = '%1'").arg(path)).toULongLong(),
        folderIdRole);
    return item;
}

} // namespace

class TestXMLInfoLibraryScanner : public QObject {
    Q_OBJECT

private slots:
    void init();
    void wholeLibrary();
    void folderModeWalksSubtreeDepthFirst();
    void invalidFolderIndexScansNothing();
    void stopKeepsWhatWasWritten();
    void missingDatabaseIsReported();
    void busyDatabaseIsReported();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    QString m_root;
};

void TestXMLInfoLibraryScanner::init()
{
    m_dir = std::make_unique<QTemporaryDir>(TestSupport::memoryFolderTemplate());
    m_settings = settings(m_dir->path());
    m_root = m_dir->path() + QStringLiteral("/lib");
    // Created without importing ComicInfo.xml; the rescan brings it in later.
    QVERIFY(makeCbz(m_root + QStringLiteral("/top.cbz"), 1, 1,
        { { QStringLiteral("ComicInfo.xml"), xmlWithTitle("Top") } }));
    QVERIFY(makeCbz(m_root + QStringLiteral("/a/one.cbz"), 1, 2,
        { { QStringLiteral("ComicInfo.xml"), xmlWithTitle("One") } }));
    QVERIFY(makeCbz(m_root + QStringLiteral("/a/b/two.cbz"), 1, 3,
        { { QStringLiteral("ComicInfo.xml"), xmlWithTitle("Two") } }));
    QVERIFY(makeCbz(m_root + QStringLiteral("/a/c/three.cbz"), 1, 4,
        { { QStringLiteral("ComicInfo.xml"), QByteArray("<ComicInfo><Title>Broken") } }));
    QVERIFY(makeCbz(m_root + QStringLiteral("/a/c/none.cbz"), 1, 5));
    QVERIFY(writeFile(m_root + QStringLiteral("/a/c/doc.pdf"), ComicFixtures::makePdf({ QSizeF(100, 150) })));
    QVERIFY(createLibrary(m_root, m_settings.get()));
    sql(m_root, QStringLiteral("UPDATE comic_info SET rating = 3, read = 1, series = 'kept series'"));
}

void TestXMLInfoLibraryScanner::wholeLibrary()
{
    XMLInfoLibraryScanner scanner;
    scanner.libraryPath = m_root;
    scanner.metadataPath = m_root + QStringLiteral("/.zimbrellibrary");
    const QStringList scanned = runScan(scanner);
    QCOMPARE(scanned.size(), 6);
    QCOMPARE(
        sql(m_root,
            QStringLiteral("SELECT c.fileName || ':' || IFNULL(title, '-') || ':' || IFNULL(writer, '-') "
                           "|| ':' || rating || ':' || read || ':' || series FROM comic c JOIN comic_info ci "
                           "ON c.comicInfoId = ci.id ORDER BY c.fileName")),
        QStringLiteral("doc.pdf:-:-:3.0:1:kept series\n"
                       "none.cbz:-:-:3.0:1:kept series\n"
                       "one.cbz:One:W1\nW2:3.0:1:kept series\n"
                       "three.cbz:-:-:3.0:1:kept series\n"
                       "top.cbz:Top:W1\nW2:3.0:1:kept series\n"
                       "two.cbz:Two:W1\nW2:3.0:1:kept series"));
}

void TestXMLInfoLibraryScanner::folderModeWalksSubtreeDepthFirst()
{
    QStandardItemModel model;
    QStandardItem *a = folderItem(m_root, QStringLiteral("/a"));
    a->appendRow(folderItem(m_root, QStringLiteral("/a/b")));
    a->appendRow(folderItem(m_root, QStringLiteral("/a/c")));
    model.appendRow(a);

    XMLInfoLibraryScanner scanner;
    scanner.libraryPath = m_root;
    scanner.metadataPath = m_root + QStringLiteral("/.zimbrellibrary");
    scanner.folderMode = true;
    scanner.folderIds = XMLInfoLibraryScanner::subtreeFolderIds(model.index(0, 0), folderIdRole);
    QCOMPARE(scanner.folderIds.size(), 3);
    const QStringList scanned = runScan(scanner);
    QCOMPARE(scanned.mid(0, 2), QStringList({ "/a/one.cbz", "/a/b/two.cbz" }));
    QCOMPARE(scanned.size(), 5);
    QCOMPARE(sql(m_root,
                 QStringLiteral(
                     "SELECT IFNULL(title, '-') FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id "
                     "WHERE c.fileName = 'top.cbz'")),
        QStringLiteral("-"));
    QCOMPARE(sql(m_root,
                 QStringLiteral("SELECT title FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id "
                                "WHERE c.fileName = 'two.cbz'")),
        QStringLiteral("Two"));
}

void TestXMLInfoLibraryScanner::invalidFolderIndexScansNothing()
{
    XMLInfoLibraryScanner scanner;
    scanner.libraryPath = m_root;
    scanner.metadataPath = m_root + QStringLiteral("/.zimbrellibrary");
    scanner.folderMode = true;
    const QString before = dump(m_root);
    QCOMPARE(runScan(scanner), QStringList());
    QCOMPARE(dump(m_root), before);
}

void TestXMLInfoLibraryScanner::stopKeepsWhatWasWritten()
{
    XMLInfoLibraryScanner scanner;
    scanner.libraryPath = m_root;
    scanner.metadataPath = m_root + QStringLiteral("/.zimbrellibrary");
    int seen = 0;
    connect(
        &scanner, &XMLInfoLibraryScanner::comicScanned, &scanner,
        [&scanner, &seen] {
            if (++seen == 3)
                scanner.stop();
        },
        Qt::DirectConnection);
    const QStringList scanned = runScan(scanner);
    QCOMPARE(scanned.size(), 3);
    // The comics done before the stop are committed.
    const int titled
        = sql(m_root, QStringLiteral("SELECT COUNT(*) FROM comic_info WHERE title IS NOT NULL")).toInt();
    QVERIFY(titled >= 1 && titled <= 3);
}

void TestXMLInfoLibraryScanner::missingDatabaseIsReported()
{
    XMLInfoLibraryScanner scanner;
    scanner.libraryPath = m_dir->path() + QStringLiteral("/nowhere");
    scanner.metadataPath = scanner.libraryPath + QStringLiteral("/.zimbrellibrary");
    QStringList failures;
    QCOMPARE(runScan(scanner, &failures), QStringList());
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures.first().contains(scanner.metadataPath));
}

void TestXMLInfoLibraryScanner::busyDatabaseIsReported()
{
    const QString before = dump(m_root);
    XMLInfoLibraryScanner scanner;
    scanner.libraryPath = m_root;
    scanner.metadataPath = m_root + QStringLiteral("/.zimbrellibrary");
    QStringList failures;
    // Another writer holds the database while the scan runs.
    {
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        writer.setDatabaseName(scanner.metadataPath + QStringLiteral("/library.zdb"));
        QVERIFY(writer.open());
        QSqlQuery lock(writer);
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        runScan(scanner, &failures);
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        lock = QSqlQuery();
        writer.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(QLatin1String("locked")), qPrintable(failures.first()));
    QCOMPARE(dump(m_root), before);
}

int main(int argc, char *argv[])
{
    LibraryFixtures::IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    TestXMLInfoLibraryScanner test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xmlinfolibraryscanner.moc"
