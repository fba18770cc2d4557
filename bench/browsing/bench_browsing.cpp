// Browsing models over a generated library: bench_browsing [runs]
// Builds a 50,000-comic library database (one folder of 10,000 comics, 5,000 folders in all) in
// a temporary folder and prints, as median (p50) and 95th percentile (p95):
//  - loading the 10,000-comic folder into ComicModel,
//  - loading the 5,000-folder tree into FolderModel,
//  - search as you type: from the last key of a typed search to both results applied,
// each beside the time the database alone takes for the same queries (the floor) and the ratio.
#include "comicmodel.h"
#include "comicqueryresultprocessor.h"
#include "databasemanagement.h"
#include "folderitem.h"
#include "foldermodel.h"
#include "foldermodelproxy.h"
#include "folderqueryresultprocessor.h"
#include "search/searchquery.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Shows how much time the browsing models add to the database queries beneath them. populate fills
// a temporary database, measure and measureTimed time first the model's work and then the bare
// queries, and report prints both with their ratio. The order in main counts: the search part
// reuses the folders model, which the tree measurement has filled by then, and puts its results
// into the comics model that held the big folder before. Search results arrive through newData
// signals, so that part sets two flags from the handlers and runs the event loop until both are
// true.
constexpr int totalComics = 50000;
constexpr int bigFolderComics = 10000;
constexpr int topFolders = 50;
constexpr int subfoldersEach = 99; // 50 + 50 * 99 = 5,000 folders below the root

// The users of this table index it with % 12, so its length and that number have to change
// together.
const char *const words[] = { "Moonbound", "Starfall", "Afterlight", "Greyhaven", "Solara", "Aurora",
                              "Midnight", "Chronicles", "Tales", "Guard", "Legacy", "Origins" };

// Writes the 5,000 folders and two rows for each of the 50,000 comics in one transaction, so
// 105,000 inserts are committed once and not one by one. On false nothing has been committed, and
// main gives up.
bool populate(QSqlDatabase &db, qulonglong *bigFolderId)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!db.transaction())
        return false;
    QSqlQuery folder(db);
    // :added stands twice, so one bound value fills both added and updated.
    folder.prepare(QStringLiteral("INSERT INTO folder (id, parentId, name, path, added, updated, numChildren) "
                                  "VALUES (:id, :parentId, :name, :path, :added, :added, 0)"));
    // Id 1 is the root, which the top folders name as their parent, so new folders are numbered
    // from 2.
    qulonglong id = 2;
    std::vector<qulonglong> leaves;
    for (int t = 0; t < topFolders; ++t) {
        const QString top = QStringLiteral("%1 %2").arg(QLatin1String(words[t % 12])).arg(t);
        const qulonglong topId = id++;
        folder.bindValue(QStringLiteral(":id"), topId);
        folder.bindValue(QStringLiteral(":parentId"), 1);
        folder.bindValue(QStringLiteral(":name"), top);
        folder.bindValue(QStringLiteral(":path"), QLatin1Char('/') + top);
        folder.bindValue(QStringLiteral(":added"), now);
        if (!folder.exec())
            return false;
        for (int s = 0; s < subfoldersEach; ++s) {
            const QString sub = QStringLiteral("Volume %1").arg(s);
            // :added is not bound again here: a prepared query keeps its values between exec
            // calls, so the subfolders take the one set for their top folder.
            folder.bindValue(QStringLiteral(":id"), id);
            folder.bindValue(QStringLiteral(":parentId"), topId);
            folder.bindValue(QStringLiteral(":name"), sub);
            folder.bindValue(QStringLiteral(":path"), QLatin1Char('/') + top + QLatin1Char('/') + sub);
            if (!folder.exec())
                return false;
            leaves.push_back(id++);
        }
    }
    *bigFolderId = leaves.front();
    QSqlQuery info(db);
    info.prepare(QStringLiteral("INSERT INTO comic_info (id, hash, title, number, series, numPages, added, read) "
                                "VALUES (:id, :hash, :title, :number, :series, 24, :added, 0)"));
    QSqlQuery comic(db);
    // :id is used for both id and comicInfoId, so a comic and its info row share the number c.
    comic.prepare(QStringLiteral("INSERT INTO comic (id, parentId, comicInfoId, fileName, path) "
                                 "VALUES (:id, :parentId, :id, :fileName, :path)"));
    for (int c = 1; c <= totalComics; ++c) {
        const bool big = c <= bigFolderComics;
        // There are 4,950 subfolders, and 1 + c % 4949 gives 1 to 4949, never 0, so the big folder
        // keeps exactly its 10,000 comics. Comic 10001 goes to index 1 + 103 = 104. The other
        // 40,000 comics come to about eight per subfolder.
        const qulonglong parent = big ? leaves.front() : leaves.at(1 + (c % (leaves.size() - 1)));
        const QString name = QStringLiteral("Issue %1.cbz").arg(c);
        info.bindValue(QStringLiteral(":id"), c);
        // 40 hex digits of the SHA-1 of c, then 1000000 + c, which has seven digits over the whole
        // range. Each comic thus gets a different value of the same length, 47 characters.
        info.bindValue(QStringLiteral(":hash"), QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(c),
                                                                                           QCryptographicHash::Sha1)
                                                                        .toHex())
                                                    + QString::number(1000000 + c));
        info.bindValue(QStringLiteral(":title"), QStringLiteral("%1 %2").arg(QLatin1String(words[c % 12])).arg(c));
        // Each third comic has a null number and the others repeat after 500, so the big folder
        // holds both missing and equal numbers: comic 3 has none, while 2 and 502 both have "2".
        info.bindValue(QStringLiteral(":number"), c % 3 ? QVariant(QString::number(c % 500)) : QVariant());
        // Integer division gives neighbours the same series: comics 7 to 13 all get words[1],
        // while the titles change with each comic.
        info.bindValue(QStringLiteral(":series"), QLatin1String(words[(c / 7) % 12]));
        info.bindValue(QStringLiteral(":added"), now - c);
        comic.bindValue(QStringLiteral(":id"), c);
        comic.bindValue(QStringLiteral(":parentId"), parent);
        comic.bindValue(QStringLiteral(":fileName"), name);
        comic.bindValue(QStringLiteral(":path"), QStringLiteral("/x/") + name);
        // The info row is inserted before the comic row that refers to it.
        if (!info.exec() || !comic.exec())
            return false;
    }
    return db.commit();
}

struct Figures {
    double median = 0;
    double p95 = 0;
};

Figures figuresOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    // Needs at least one time, which main ensures by raising runs to 1 or more. With 21 runs the
    // median is index 10 and p95 is index 19 (19.95 cut down), the second slowest; with a single
    // run both are index 0.
    return { times[times.size() / 2], times[std::min(times.size() - 1, size_t(double(times.size()) * 0.95))] };
}

// `work` answers its own time in ms.
Figures measureTimed(int runs, const std::function<double()> &work)
{
    // Lets the work decide what its clock covers. The typed search needs this, since queuing the
    // earlier keys must stay out of its time.
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(work());
    return figuresOf(times);
}

Figures measure(int runs, const std::function<void()> &work)
{
    return measureTimed(runs, [&] {
        QElapsedTimer timer;
        timer.start();
        work();
        return double(timer.nsecsElapsed()) / 1e6;
    });
}

void report(QTextStream &out, const QString &what, const Figures &model, const Figures &floor)
{
    out << what << QLatin1Char('\n')
        << QStringLiteral("  model  p50 %1 ms  p95 %2 ms\n").arg(model.median, 0, 'f', 2).arg(model.p95, 0, 'f', 2)
        << QStringLiteral("  floor  p50 %1 ms  p95 %2 ms (database alone)\n")
               .arg(floor.median, 0, 'f', 2)
               .arg(floor.p95, 0, 'f', 2)
        << QStringLiteral("  ratio  p50 %1x  p95 %2x\n")
               .arg(floor.median > 0 ? model.median / floor.median : 0, 0, 'f', 2)
               .arg(floor.p95 > 0 ? model.p95 / floor.p95 : 0, 0, 'f', 2);
    out.flush();
}

// Runs `sql` on a fresh connection and reads every value, as a model load does.
void readAll(const QString &dataPath, const QString &sql, const QVariant &binding = {})
{
    {
        QSqlDatabase db = DataBaseManagement::loadDatabase(dataPath);
        {
            // The inner block destroys the query before the connection is removed; Qt warns that a
            // connection is still in use if a query on it is alive then.
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.prepare(sql);
            // The default QVariant is invalid and means that the statement has no placeholder to
            // fill.
            if (binding.isValid())
                query.bindValue(0, binding);
            query.exec();
            const int columns = query.record().count();
            // Fetching each value into a variable makes the floor include the conversion to
            // QVariant, not just the stepping through rows.
            QVariant sink;
            while (query.next()) {
                for (int i = 0; i < columns; ++i)
                    sink = query.value(i);
            }
        }
        DataBaseManagement::removeConnection(db);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 21;
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QString dataPath = dir.path() + QStringLiteral("/.zimbrellibrary");
    QDir().mkpath(dataPath);
    qulonglong bigFolder = 0;
    {
        QSqlDatabase db = DataBaseManagement::createDatabase(dataPath + QStringLiteral("/library.zdb"));
        const bool ok = db.isOpen() && populate(db, &bigFolder);
        // Removed before ok is looked at, so the connection is gone on both paths and the
        // measurements open their own.
        DataBaseManagement::removeConnection(db);
        if (!ok) {
            out << "could not build the library\n";
            return 1;
        }
    }
    out << QStringLiteral("library: %1 comics, %2 folders, %3 comics in the big folder, %4 runs\n")
               .arg(totalComics)
               .arg(topFolders * (subfoldersEach + 1))
               .arg(bigFolderComics)
               .arg(runs);

    ComicModel comics;
    const Figures folderLoad = measure(runs, [&] { comics.loadFolder(bigFolder, dataPath); });
    // Checks that the timing was of the intended work. As loadFolder ran several times on the same
    // model, the exact count also shows that each load replaced the rows and did not add to them.
    if (comics.rowCount() != bigFolderComics) {
        out << "the big folder has " << comics.rowCount() << " rows\n";
        return 1;
    }
    const QString comicSql = QStringLiteral(
        "SELECT ci.number,ci.title,c.fileName,ci.numPages,c.id,c.parentId,c.path,ci.hash,ci.read,ci.currentPage,"
        "ci.rating,ci.hasBeenOpened,ci.date,ci.added,ci.type,ci.lastTimeOpened,ci.series,ci.volume,ci.storyArc "
        "FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) WHERE c.parentId = ?");
    // Opening and removing a connection is part of each floor run, because readAll does both
    // inside the timed work.
    const Figures folderFloor = measure(runs, [&] { readAll(dataPath, comicSql, bigFolder); });
    report(out, QStringLiteral("10,000-comic folder into ComicModel::loadFolder"), folderLoad, folderFloor);

    FolderModel folders;
    const Figures treeLoad = measure(runs, [&] { folders.loadLibrary(dataPath); });
    // Two queries make up this floor: one for the root row and one for the folders below it,
    // ordered by parent and name.
    const Figures treeFloor = measure(runs, [&] {
        readAll(dataPath, QStringLiteral("SELECT * FROM folder WHERE id = 1"));
        readAll(dataPath, QStringLiteral("select * from folder where id <> 1 order by parentId,name"));
    });
    report(out, QStringLiteral("5,000-folder tree into FolderModel::loadLibrary"), treeLoad, treeFloor);

    // Search as you type: every prefix of the text is a search; the clock runs from the last one
    // to both results applied to the models.
    FolderModelProxy proxy;
    proxy.setSourceModel(&folders);
    Zimbrel::ComicQueryResultProcessor comicSearch;
    Zimbrel::FolderQueryResultProcessor folderSearch(&folders);
    bool comicApplied = false, folderApplied = false;
    // comics as context object makes the handler run on the main thread, inside the processEvents
    // calls below. That is why the flags can be plain bools and the models are changed only there.
    QObject::connect(&comicSearch, &Zimbrel::ComicQueryResultProcessor::newData, &comics,
                     [&](QList<ComicItem *> *items, const QString &path) {
                         comics.setModelData(items, path);
                         comicApplied = true;
                     });
    QObject::connect(&folderSearch, &Zimbrel::FolderQueryResultProcessor::newData, &proxy,
                     [&](QMap<qulonglong, FolderItem *> *items, FolderItem *root) {
                         proxy.setFilterData(items, root);
                         // Deletes the map alone. The FolderItem objects it points to are not
                         // destroyed by this.
                         delete items;
                         folderApplied = true;
                     });
    const QString text = QStringLiteral("Greyhaven 12");
    const Figures typing = measureTimed(runs, [&] {
        comicApplied = folderApplied = false;
        // The earlier keys queue searches that the later ones replace; one may still run when
        // the last key comes.
        for (int length = 1; length < text.size(); ++length) {
            // With the 12 characters of the text, this queues the prefixes of length 1 to 11
            // before the clock starts; the whole text follows under the clock.
            folderSearch.createModelData(text.left(length));
            comicSearch.createModelData(text.left(length), dataPath);
        }
        QElapsedTimer sinceLastKey;
        sinceLastKey.start();
        folderSearch.createModelData(text);
        comicSearch.createModelData(text, dataPath);
        // WaitForMoreEvents sleeps until something arrives, so waiting does not take processor
        // time from the searches. The loop has no time limit and relies on both searches sending
        // newData, even when nothing matches.
        while (!comicApplied || !folderApplied)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return double(sinceLastKey.nsecsElapsed()) / 1e6;
    });
    // One search alone, nothing running before it.
    const Figures lastKey = measure(runs, [&] {
        comicApplied = folderApplied = false;
        folderSearch.createModelData(text);
        comicSearch.createModelData(text, dataPath);
        while (!comicApplied || !folderApplied)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    const Figures searchFloor = measure(runs, [&] {
        QSqlDatabase db = DataBaseManagement::loadDatabase(dataPath);
        {
            // As in readAll, the block ends both queries before their connection is removed. The
            // rows are only stepped through here, without reading their values.
            QSqlQuery found = comicSearchQuery(db, text);
            while (found.next()) { }
            QSqlQuery foundFolders = folderSearchQuery(db, text);
            while (foundFolders.next()) { }
        }
        DataBaseManagement::removeConnection(db);
    });
    // The count comes from the last search applied to the model, so a zero here would show that
    // the timed text matches nothing.
    out << QStringLiteral("search as you type \"%1\": %2 comics shown\n").arg(text).arg(comics.rowCount());
    report(out, QStringLiteral("  typed (%1 keys at once): last key to both results applied").arg(text.size()),
           typing, searchFloor);
    report(out, QStringLiteral("  one search alone to both results applied"), lastKey, searchFloor);
    out << "  (the floor runs the comic and the folder query one after the other; the workers run them at once)\n";
    return 0;
}
