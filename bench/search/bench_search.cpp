// Search time over a generated library: bench_search [comics] [runs]
// Builds a library database of the given size (50000 comics by default) in a temporary folder
// and prints the median (p50) and 95th percentile (p95) time of each representative search.
#include "databasemanagement.h"
#include "search/searchquery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

const char *const words[] = { "Moonbound", "Starfall", "Afterlight", "Greyhaven", "Solara", "Aurora",
                              "Midnight", "Chronicles", "Tales", "Guard", "Legacy", "Origins" };

QString word(QRandomGenerator &random)
{
    return QString::fromLatin1(words[random.bounded(int(std::size(words)))]);
}

bool populate(QSqlDatabase &db, int comics)
{
    QRandomGenerator random(42);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!db.transaction())
        return false;
    QSqlQuery query(db);
    const int folders = std::max(1, comics / 25);
    query.prepare("INSERT INTO folder (id, parentId, name, path, type, added, updated) "
                  "VALUES (:id, 1, :name, :path, :type, :added, :updated)");
    for (int i = 2; i < folders + 2; ++i) {
        const QString name = word(random) + " " + QString::number(i);
        query.bindValue(":id", i);
        query.bindValue(":name", name);
        query.bindValue(":path", "/" + name);
        query.bindValue(":type", random.bounded(5));
        query.bindValue(":added", now - random.bounded(1000) * 86400);
        query.bindValue(":updated", now - random.bounded(100) * 86400);
        if (!query.exec())
            return false;
    }
    QSqlQuery info(db);
    info.prepare("INSERT INTO comic_info (id, hash, title, number, series, writer, publisher, synopsis, rating, "
                 "read, type, added, numPages) VALUES (:id, :hash, :title, :number, :series, :writer, :publisher, "
                 ":synopsis, :rating, :read, :type, :added, :numPages)");
    QSqlQuery comic(db);
    comic.prepare("INSERT INTO comic (id, parentId, comicInfoId, fileName, path) VALUES (:id, :parentId, :id, "
                  ":fileName, :path)");
    for (int i = 1; i <= comics; ++i) {
        const QString title = word(random) + " " + word(random);
        info.bindValue(":id", i);
        info.bindValue(":hash", QString::number(i, 16).rightJustified(40, '0') + "1024");
        info.bindValue(":title", title);
        info.bindValue(":number", QString::number(random.bounded(1, 200)));
        info.bindValue(":series", word(random) + " " + word(random));
        info.bindValue(":writer", word(random) + " Smith");
        info.bindValue(":publisher", "ExamplePress");
        info.bindValue(":synopsis", "A story of " + word(random) + " in a parallel world");
        info.bindValue(":rating", random.bounded(6));
        info.bindValue(":read", random.bounded(2));
        info.bindValue(":type", random.bounded(5));
        info.bindValue(":added", now - random.bounded(1000) * 86400);
        info.bindValue(":numPages", random.bounded(10, 400));
        comic.bindValue(":id", i);
        comic.bindValue(":parentId", 2 + random.bounded(folders));
        comic.bindValue(":fileName", title + ".cbz");
        comic.bindValue(":path", "/" + title + ".cbz");
        if (!info.exec() || !comic.exec())
            return false;
    }
    return db.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int comics = args.size() > 1 ? args.at(1).toInt() : 50000;
    const int runs = std::max(1, args.size() > 2 ? args.at(2).toInt() : 20);
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QString file = dir.filePath("library.zdb");
    {
        QSqlDatabase db = DataBaseManagement::createDatabase(file);
        QElapsedTimer timer;
        timer.start();
        if (!db.isOpen() || !populate(db, comics)) {
            out << "could not build the library\n";
            return 1;
        }
        out << "built " << comics << " comics in " << timer.elapsed() << " ms\n";
        DataBaseManagement::removeConnection(db);
    }

    QSqlDatabase db = DataBaseManagement::loadDatabaseFromFile(file);
    const QStringList searches { "moonbound", "title:moonbound", "title==\"Moonbound Tales\"", "number>=100",
                                 "rating>=4 read:false", "type:manga or type:web", "added>30",
                                 "folder:aurora", "not moonbound", "nowhere", "(starfall or solara) not read:true",
                                 "writer:smith synopsis:\"parallel world\" numpages>100" };
    out << QStringLiteral("%1 %2 %3 %4 %5\n").arg("search", -55).arg("comics", 7).arg("folders", 8)
               .arg("comic ms p50/p95", 18).arg("folder ms p50/p95", 18);
    for (const QString &search : searches) {
        std::vector<qint64> comicTimes, folderTimes;
        int comicRows = 0, folderRows = 0;
        try {
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer timer;
                timer.start();
                comicRows = 0;
                {
                    QSqlQuery query = comicSearchQuery(db, search);
                    while (query.next())
                        ++comicRows;
                }
                comicTimes.push_back(timer.nsecsElapsed());
                timer.restart();
                folderRows = 0;
                {
                    QSqlQuery query = folderSearchQuery(db, search);
                    while (query.next())
                        ++folderRows;
                }
                folderTimes.push_back(timer.nsecsElapsed());
            }
        } catch (const std::exception &error) {
            out << search << ": " << error.what() << "\n";
            continue;
        }
        std::sort(comicTimes.begin(), comicTimes.end());
        std::sort(folderTimes.begin(), folderTimes.end());
        auto ms = [](qint64 ns) { return QString::number(ns / 1e6, 'f', 2); };
        // Nearest-rank percentiles of the sorted run times.
        auto percentile = [&](const std::vector<qint64> &times, int p) {
            const size_t rank = (times.size() * size_t(p) + 99) / 100;
            return ms(times[std::max<size_t>(rank, 1) - 1]);
        };
        out << QStringLiteral("%1 %2 %3 %4 %5\n").arg(search, -55).arg(comicRows, 7).arg(folderRows, 8)
                   .arg(percentile(comicTimes, 50) + "/" + percentile(comicTimes, 95), 18)
                   .arg(percentile(folderTimes, 50) + "/" + percentile(folderTimes, 95), 18);
    }
    DataBaseManagement::removeConnection(db);
    return 0;
}
