// Organize files: planning 10,000 comics spread over 50 folders (the first plan lists the
// folders, later ones reuse the listings), and a run of 10,000 renames on one file system with
// the journal written and flushed for every move, then the same files trading names in pairs
// (each pair one swap, journalled). Real files in a temporary folder.
// Usage: bench_organize [comics]

#include "fileoperations.h"
#include "journalwriter.h"
#include "moveworker.h"
#include "planner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace OrganizeFiles;

// The steps build on each other: the files written first are planned twice without being moved,
// then renamed in place, and the paths the renames ended at are the input of the swaps. Exits with
// 1 as soon as a file cannot be written or a rename fails, and also when a swap fails.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number converts to 0, which makes no comics.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/lib");

    QList<ComicEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        // With 10,000 comics each of the 50 folders gets 200 files.
        const QString folder = root + QStringLiteral("/in/folder %1").arg(i % 50);
        QDir().mkpath(folder);
        ComicEntry e;
        e.comicId = quint64(i + 1);
        e.baseName = QStringLiteral("scan %1").arg(i);
        e.suffix = QStringLiteral(".cbz");
        e.path = folder + QLatin1Char('/') + e.baseName + e.suffix;
        QFile file(e.path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(e.path));
            return 1;
        }
        file.write("comic");
        // Series and number together are unique, so no two comics compete for one name: comic 401
        // becomes number 3 of "Series 1", and comic 601 number 4 of it.
        e.series = QStringLiteral("Series %1").arg(i % 200);
        e.number = QString::number(i / 200 + 1);
        e.publisher = QStringLiteral("Publisher %1").arg(i % 7);
        // Comics whose index is divisible by 3 stay without a title, so the patterns meet both
        // filled and empty title parts.
        if (i % 3)
            e.title = QStringLiteral("Title %1").arg(i);
        entries.append(e);
    }

    // Publisher and series repeat with periods of 7 and 200, so 10,000 comics spread over 1,400
    // different publisher and series folders.
    const QString organize = QStringLiteral("{publisher}/{series}/{series}< #{number:000}>< - {title}>");
    // Both organize plans must come from this one object, since the second is there to measure the
    // listings it kept from the first.
    Planner planner(entries, root + QStringLiteral("/in"), OrganizeIntoFolders);
    QElapsedTimer timer;
    timer.start();
    QList<PlannedMove> plan = planner.plan(organize, {});
    std::printf("%-50s %8.1f ms  (%d comics)\n", "first organize plan (folders listed)", timer.nsecsElapsed() / 1e6, count);
    timer.restart();
    plan = planner.plan(organize, {});
    std::printf("%-50s %8.1f ms\n", "next organize plan (listings reused)", timer.nsecsElapsed() / 1e6);

    // The entries still give the true paths, because the organize plans were only computed and
    // never carried out.
    Planner renamer(entries, root, RenameInPlace);
    timer.restart();
    const QList<PlannedMove> renames = renamer.plan(QStringLiteral("{series}< #{number:000}>< - {title}>"), {});
    std::printf("%-50s %8.1f ms\n", "rename plan", timer.nsecsElapsed() / 1e6);

    MoveWorker worker;
    worker.libraryPath = root;
    worker.basePath = root;
    worker.moves = fileMovesFor(renames, root);
    worker.pruneEmptiedFolders = false;
    timer.restart();
    // Called directly, so the run happens in this thread and is over when the timer is read.
    worker.process();
    const double ms = timer.nsecsElapsed() / 1e6;
    // qMax keeps the division defined when nothing was moved. 80 ms for 10,000 moves would print
    // as 8.0 us per move.
    std::printf("%-50s %8.1f ms  (%lld moves, %.1f us per move, %lld failures)\n", "rename run with the journal", ms,
        static_cast<long long>(worker.doneMoves.size()), ms * 1000.0 / qMax<qsizetype>(1, worker.doneMoves.size()),
        static_cast<long long>(worker.failures.size()));
    // The swaps start from the new names, so they are not measured on a partly renamed library.
    if (!worker.failures.isEmpty())
        return 1;

    MoveWorker swapper;
    swapper.libraryPath = root;
    swapper.basePath = root;
    // Takes neighbours two by two, and with an odd number of moves the last is left out. A file's
    // current path is the "to" of its rename, so each of the pair is sent to the path the other
    // holds now.
    for (qsizetype i = 0; i + 1 < worker.doneMoves.size(); i += 2) {
        const FileMove &a = worker.doneMoves.at(i);
        const FileMove &b = worker.doneMoves.at(i + 1);
        swapper.moves.append({ a.comicId, a.to, b.to });
        swapper.moves.append({ b.comicId, b.to, a.to });
    }
    timer.restart();
    swapper.process();
    const double swapMs = timer.nsecsElapsed() / 1e6;
    std::printf("%-50s %8.1f ms  (%lld moves, %.1f us per move, %lld failures)\n", "swap run with the journal", swapMs,
        static_cast<long long>(swapper.doneMoves.size()), swapMs * 1000.0 / qMax<qsizetype>(1, swapper.doneMoves.size()),
        static_cast<long long>(swapper.failures.size()));
    return swapper.failures.isEmpty() ? 0 : 1;
}
