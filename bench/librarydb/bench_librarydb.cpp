// Run by hand: the library database at collection sizes (10 000 comics in 100 folders).
#include "databasemanagement.h"
#include "dbhelper.h"
#include "libraryfixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The item count is only printed beside the total; the time is not divided by it.
void report(const char *what, qint64 ms, int items)
{
    std::printf("%-44s %6lld ms  (%d items)\n", what, static_cast<long long>(ms), items);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int folders = 100;
    constexpr int comicsPerFolder = 100;

    QTemporaryDir dir;
    LibraryFixtures::Library library;
    if (!LibraryFixtures::createEmpty(dir.filePath(QStringLiteral("lib")), &library))
        return 1;
    // This one connection serves every step below, so no figure includes opening the database.
    QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);

    QElapsedTimer timer;
    timer.start();
    (void)DataBaseManagement::beginWriteTransaction(db);
    // Kept for the queries below, which fetch comics by the id of their parent folder.
    QList<qulonglong> folderIds;
    for (int f = 0; f < folders; ++f) {
        folderIds.append(LibraryFixtures::addFolder(db, library, QStringLiteral("/"), QStringLiteral("Series %1").arg(f)));
        for (int c = 0; c < comicsPerFolder; ++c)
            LibraryFixtures::addComic(db, library, QStringLiteral("/Series %1").arg(f), QStringLiteral("Issue %1.cbz").arg(c));
    }
    // The commit falls inside the measured time, so writing the transaction out counts as part of
    // the insert.
    db.commit();
    report("insert folders and comics (one transaction)", timer.elapsed(), folders * comicsPerFolder);

    timer.restart();
    int count = 0;
    for (qulonglong id : folderIds) {
        QList<LibraryItem *> comics = DBHelper::getComicsFromParent(id, db, true);
        count += comics.size();
        // The caller owns the returned items. Freeing them here counts towards the time and keeps
        // just one folder's comics in memory.
        qDeleteAll(comics);
    }
    report("getComicsFromParent (sorted), every folder", timer.elapsed(), count);

    timer.restart();
    // Counting from zero again makes the two queries comparable: both should report 10 000 items.
    count = 0;
    for (qulonglong id : folderIds)
        count += DBHelper::getSortedComicsFromParent(id, db).size();
    report("getSortedComicsFromParent, every folder", timer.elapsed(), count);

    timer.restart();
    // The order of these two calls matters: the first stores the folder values, so the second
    // measures the work that remains when they are already up to date.
    DBHelper::updateChildrenInfo(db);
    report("updateChildrenInfo (first run, writes)", timer.elapsed(), folders);
    timer.restart();
    DBHelper::updateChildrenInfo(db);
    report("updateChildrenInfo (second run, no writes)", timer.elapsed(), folders);

    timer.restart();
    // Loaded once, after the timer starts, so the figure includes a single read of the folder's
    // 100 comics.
    QList<ComicDB> batch = DBHelper::getSortedComicsFromParent(folderIds.first(), db);
    // Each round writes the same unchanged values in a transaction of its own, which gives 10
    // commits and 1000 updates in the total.
    for (int round = 0; round < 10; ++round) {
        (void)DataBaseManagement::beginWriteTransaction(db);
        for (ComicDB &comic : batch)
            DBHelper::updateComicInfo(comic.info, db);
        db.commit();
    }
    report("updateComicInfo (10 x 100 in transactions)", timer.elapsed(), 10 * int(batch.size()));

    DataBaseManagement::removeConnection(db);
    return 0;
}
