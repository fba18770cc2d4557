// Run by hand: what checking a library database costs when it is opened, at 50 000 comics in
// 500 folders with filled-in metadata. Prints the time of each kind of check, first and again
// (the second run reads from the page cache, as a library opened again does).
#include "databasemanagement.h"
#include "dbhelper.h"
#include "libraryfixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Wall-clock time in whole milliseconds, so work that takes less than one reads as 0.
qint64 timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed();
}

// Opens a connection of its own for each call, so the measured time includes opening the file.
// Returns the first column of the first row, or an empty string when the statement fails; if a
// check reports several problems, only the first is shown.
QString pragma(const QString &file, const QString &statement)
{
    QString answer;
    {
        QSqlDatabase db = DataBaseManagement::loadDatabaseFromFile(file);
        QSqlQuery query(db);
        if (query.exec(statement) && query.next())
            answer = query.value(0).toString();
        // Ends the active statement before its connection is removed.
        query.finish();
        DataBaseManagement::removeConnection(db);
    }
    return answer;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int folders = 500;
    constexpr int comicsPerFolder = 100;

    QTemporaryDir dir;
    LibraryFixtures::Library library;
    if (!LibraryFixtures::createEmpty(dir.filePath(QStringLiteral("lib")), &library))
        return 1;
    {
        // One transaction covers all 50 000 comics. Without it SQLite would commit each statement
        // separately, and filling the database would take far longer than the checks.
        QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
        (void)DataBaseManagement::beginWriteTransaction(db);
        // 400 characters for each of 50 000 comics add about 20 MB of text, so the checks have a
        // file of realistic weight to read.
        const QString synopsis = QString(400, QLatin1Char('s'));
        for (int f = 0; f < folders; ++f) {
            LibraryFixtures::addFolder(db, library, QStringLiteral("/"), QStringLiteral("Series %1").arg(f));
            for (int c = 0; c < comicsPerFolder; ++c) {
                const qulonglong id = LibraryFixtures::addComic(db, library, QStringLiteral("/Series %1").arg(f),
                                                                QStringLiteral("Issue %1.cbz").arg(c));
                bool found = false;
                // The stored record is loaded first, so the update gets it back with just these
                // four fields replaced.
                ComicDB comic = DBHelper::loadComic(id, db, found);
                comic.info.title = QStringLiteral("Issue %1 of series %2").arg(c).arg(f);
                comic.info.writer = QStringLiteral("Writer %1\nCo-writer %2").arg(f).arg(c);
                comic.info.synopsis = synopsis;
                // Seven publishers repeat across the folders (folder 12 gets "Publisher 5"), while
                // title and writer differ for each comic.
                comic.info.publisher = QStringLiteral("Publisher %1").arg(f % 7);
                DBHelper::updateComicInfo(comic.info, db);
            }
        }
        // Closing the connection with the transaction still open would roll everything back and
        // leave the checks an empty library.
        db.commit();
        DataBaseManagement::removeConnection(db);
    }
    const QString file = library.databaseFile;
    std::printf("database: %d comics, %.1f MB\n", folders * comicsPerFolder, QFileInfo(file).size() / 1048576.0);
    for (int round = 1; round <= 2; ++round) {
        std::printf("round %d\n", round);
        QString answer;
        // Prints answer as it stands at the moment of the call, so each timed step has to finish
        // before its line is printed. That is why ms is assigned in a statement of its own.
        const auto line = [&answer](const char *what, qint64 ms) {
            std::printf("  %-40s %6lld ms (%s)\n", what, static_cast<long long>(ms), qPrintable(answer));
        };
        // The cheapest step comes first as a baseline: what the later lines take beyond it is
        // roughly the cost of the check itself.
        qint64 ms = timed([&] { answer = DataBaseManagement::readDatabaseVersion(file); });
        line("open and read the version", ms);
        ms = timed([&] { answer = pragma(file, QStringLiteral("PRAGMA quick_check")); });
        line("PRAGMA quick_check", ms);
        ms = timed([&] { answer = pragma(file, QStringLiteral("PRAGMA integrity_check")); });
        line("PRAGMA integrity_check", ms);
        ms = timed([&] { answer = DataBaseManagement::validateDatabaseFile(file) ? QStringLiteral("valid") : QStringLiteral("invalid"); });
        line("validateDatabaseFile (version + quick)", ms);
    }
    return 0;
}
