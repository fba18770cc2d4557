// Search time over a generated library: bench_search [comics] [runs] [search ...]
// Builds a library database of the given size (50000 comics by default) in a temporary folder
// and prints the median (p50) and 95th percentile (p95) time of each representative search, made
// in ranges at once and as one statement, each on a fresh connection as the server makes them.
#include "databasemanagement.h"
#include "search/partedsearch.h"
#include "search/searchquery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

namespace {

// The default searches use some of these words, so changing the list changes how many rows they
// find.
const char *const words[] = { "Moonbound", "Starfall", "Afterlight", "Greyhaven", "Solara", "Aurora",
                              "Midnight", "Chronicles", "Tales", "Guard", "Legacy", "Origins" };

QString word(QRandomGenerator &random)
{
    return QString::fromLatin1(words[random.bounded(int(std::size(words)))]);
}

// Fills the tables inside one transaction, since a commit for each row would dominate the build
// time. The fixed seed repeats the same names and numbers in each run, while dates count back from
// now so that searches by age keep matching. Any failed statement returns false before the commit.
bool populate(QSqlDatabase &db, int comics)
{
    QRandomGenerator random(42);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!db.transaction())
        return false;
    QSqlQuery query(db);
    // About 25 comics a folder and at least one folder: 50000 comics give 2000 folders with ids 2
    // to 2001. Id 1 is left out because it is the parent of them all.
    const int folders = std::max(1, comics / 25);
    query.prepare("INSERT INTO folder (id, parentId, name, path, type, added, updated) "
                  "VALUES (:id, 1, :name, :path, :type, :added, :updated)");
    for (int i = 2; i < folders + 2; ++i) {
        // The id in the name keeps folder names and paths distinct although the words repeat.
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
    // The placeholder :id stands in two columns and is bound once, which ties each comic to the
    // info row of the same number. That row is inserted first.
    comic.prepare("INSERT INTO comic (id, parentId, comicInfoId, fileName, path) VALUES (:id, :parentId, :id, "
                  ":fileName, :path)");
    for (int i = 1; i <= comics; ++i) {
        const QString title = word(random) + " " + word(random);
        info.bindValue(":id", i);
        // Distinct for each comic: number 255 gives 38 zeros, "ff" and then "1024".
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
        // Must stay within the folder ids inserted above: with 2000 folders the result runs from 2
        // to 2001.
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
    // At least one run, because the percentiles below index into the list of times and need an
    // element there.
    const int runs = std::max(1, args.size() > 2 ? args.at(2).toInt() : 20);
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QString file = dir.filePath("library.zdb");
    {
        // The timer starts once the database exists, so the build time covers only the filling.
        // The connection is removed before any search is measured.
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

    // The mix covers plain words, single fields, comparisons, alternatives and negation, and
    // "nowhere" appears in none of the generated texts, which times a search without hits.
    QStringList searches { "moonbound", "title:moonbound", "title==\"Moonbound Tales\"", "number>=100",
                           "rating>=4 read:false", "type:manga or type:web", "added>30",
                           "folder:aurora", "not moonbound", "nowhere", "(starfall or solara) not read:true",
                           "writer:smith synopsis:\"parallel world\" numpages>100" };
    // Each remaining argument is one whole search, so a search with spaces has to be quoted in the
    // shell.
    if (args.size() > 3)
        searches = args.mid(3);

    auto ms = [](qint64 ns) { return QString::number(ns / 1e6, 'f', 2); };
    // Nearest-rank percentiles of the sorted run times.
    auto percentiles = [&](std::vector<qint64> times) {
        // Sorts a copy, as the vector is passed by value.
        std::sort(times.begin(), times.end());
        auto at = [&](int p) {
            // Adding 99 rounds the division up. With 20 runs p50 has rank 1099 / 100 = 10 and p95
            // has rank 1999 / 100 = 19, which are times[9] and times[18].
            const size_t rank = (times.size() * size_t(p) + 99) / 100;
            return ms(times[std::max<size_t>(rank, 1) - 1]);
        };
        return at(50) + "/" + at(95);
    };
    // Row counts and the finished "p50/p95" texts of one search in one form, for comics and for
    // folders.
    struct Figures {
        int comicRows = 0;
        int folderRows = 0;
        QString comic;
        QString folder;
    };
    // Each search on a connection of its own, as the server opens one for each request.
    auto measure = [&](const QString &search) {
        Figures figures;
        std::vector<qint64> comicTimes, folderTimes;
        // Comic and folder searches alternate within a run, so a slow spell of the machine falls
        // on both.
        for (int run = 0; run < runs; ++run) {
            for (bool folders : { false, true }) {
                // Started before the connection is opened and read after it is removed, so the
                // figure includes that cost as well as the search.
                QElapsedTimer timer;
                timer.start();
                int found = 0;
                {
                    QSqlDatabase db = DataBaseManagement::loadDatabaseFromFile(file);
                    {
                        // The inner block destroys the query before its connection is removed; Qt
                        // warns about a connection still in use otherwise.
                        QSqlQuery query = folders ? folderSearchQuery(db, search) : comicSearchQuery(db, search);
                        // Steps through all rows so that the time covers the full result and not
                        // only its start.
                        while (query.next())
                            ++found;
                    }
                    DataBaseManagement::removeConnection(db);
                }
                (folders ? folderTimes : comicTimes).push_back(timer.nsecsElapsed());
                (folders ? figures.folderRows : figures.comicRows) = found;
            }
        }
        figures.comic = percentiles(comicTimes);
        figures.folder = percentiles(folderTimes);
        return figures;
    };

    // Four parts at most, and fewer on a machine with fewer threads.
    const int parts = std::min(4, QThread::idealThreadCount());
    out << "searches in " << parts << " parts at once, and as one statement (ms p50/p95)\n";
    // A negative width aligns to the left. The widths must match those of the result lines below.
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n").arg("search", -52).arg("comics", 6).arg("folders", 7)
               .arg("comic", 13).arg("folder", 13).arg("comic, one", 13).arg("folder, one", 13);
    for (const QString &search : searches) {
        // The try block is inside the loop, so a search that throws prints its error and the next
        // ones still run.
        try {
            // The setting is static and holds for whatever is searched next, so it is set again
            // before each measurement; one part gives the single statement.
            PartedSearch::setParallelism(16384, parts);
            const Figures parted = measure(search);
            PartedSearch::setParallelism(std::numeric_limits<qint64>::max(), 1);
            const Figures single = measure(search);
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n").arg(search, -52).arg(parted.comicRows, 6)
                       .arg(parted.folderRows, 7).arg(parted.comic, 13).arg(parted.folder, 13)
                       .arg(single.comic, 13).arg(single.folder, 13);
            // Compares the row counts of the two forms as a check on the timings: a faster form is
            // of no use if it finds a different number.
            if (parted.comicRows != single.comicRows || parted.folderRows != single.folderRows)
                out << "  the two forms found different rows\n";
        } catch (const std::exception &error) {
            out << search << ": " << error.what() << "\n";
        }
    }
    return 0;
}
