/*
 * Tests a metadata import from end to end with real archives and databases. One database describes
 * the library, a second one holds edited rows for the same comics and is exported to the exchange
 * file, and importing that file calls regenerateComicCover() for covers that have to change. The
 * two sides have only the hash in common.
 */
#include "comiccoverregeneration.h"
#include "databasemanagement.h"
#include "initialcomicinfoextractor.h"
#include "scanfixtures.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

// The metadata import with the scanner's cover maker: a comic whose cover page the exchange file
// moves gets a new cover drawn from its real file.
class tst_ComicsInfoImport : public QObject
{
    Q_OBJECT

private slots:
    void changedCoverPageRenewsCover();
};

void tst_ComicsInfoImport::changedCoverPageRenewsCover()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath("Comics");
    QVERIFY(ScanFixtures::makeCbz(root + "/moved.cbz", 3, 1));
    QVERIFY(ScanFixtures::makeCbz(root + "/kept.cbz", 3, 2));
    // Hashes come from the real archives, because rows and cover names must both match them.
    const QString moved = comicHash(QFileInfo(root + "/moved.cbz"));
    const QString kept = comicHash(QFileInfo(root + "/kept.cbz"));

    // The covers folder starts empty, so a cover found later was made by the import.
    QVERIFY(QDir().mkpath(root + "/.zimbrellibrary/covers"));
    const QString database = root + "/.zimbrellibrary/library.zdb";
    {
        QSqlDatabase db = DataBaseManagement::createDatabase(database);
        QVERIFY(db.isOpen());
        // The connection is closed before the sqlite3 program writes to the same file.
        DataBaseManagement::removeConnection(db);
    }
    const QString rows = QString("INSERT INTO comic_info (id, hash, numPages, coverPage) VALUES (1, '%1', 3, 1), (2, '%2', 3, 1);"
                                 "INSERT INTO comic (parentId, comicInfoId, fileName, path) VALUES "
                                 "(1, 1, 'moved.cbz', '/moved.cbz'), (1, 2, 'kept.cbz', '/kept.cbz');")
                             .arg(moved, kept);
    QCOMPARE(TestSupport::run("sqlite3", { database, rows }), 0);

    // The exchange file: the first comic's cover is now its third page; the second is only edited.
    const QString source = dir.filePath("Other/.zimbrellibrary/library.zdb");
    QVERIFY(QDir().mkpath(QFileInfo(source).absolutePath()));
    {
        QSqlDatabase db = DataBaseManagement::createDatabase(source);
        QVERIFY(db.isOpen());
        DataBaseManagement::removeConnection(db);
    }
    const QString edited = QString("INSERT INTO comic_info (hash, numPages, coverPage, edited, title) VALUES "
                                   "('%1', 3, 3, 1, 'Moved'), ('%2', 3, 1, 1, 'Kept');")
                               .arg(moved, kept);
    QCOMPARE(TestSupport::run("sqlite3", { source, edited }), 0);
    const QString exchange = dir.filePath("comics.zdb");
    QVERIFY(DataBaseManagement::exportComicsInfo(source, exchange));

    QString error;
    QVERIFY2(DataBaseManagement::importComicsInfo(exchange, database, &error, &Zimbrel::regenerateComicCover),
             qPrintable(error));

    // The image is null if the file is missing or cannot be decoded, so this checks both.
    QImage cover(comicCoverFilePath(root, moved));
    QVERIFY(!cover.isNull());
    // This comic has no cover either, but its cover page stayed at 1, so the import must not draw
    // one.
    QVERIFY(!QFile::exists(comicCoverFilePath(root, kept)));
    QByteArray out;
    // sqlite3 separates columns with a bar and ends each row with a line feed; sorting by id fixes
    // the order.
    QCOMPARE(TestSupport::run("sqlite3", { database, "SELECT title, coverPage FROM comic_info ORDER BY id" }, {}, &out), 0);
    QCOMPARE(out, QByteArray("Moved|3\nKept|1\n"));
}

QTEST_GUILESS_MAIN(tst_ComicsInfoImport)
#include "tst_comicsinfoimport.moc"
