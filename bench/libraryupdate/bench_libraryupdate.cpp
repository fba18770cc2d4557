// The update of a library next to a plain walk of its files, with the real console program
// (`ZimbrelLibraryServer update-library`), on libraries of 10,000 and 50,000 small distinct comics
// in 100 and 500 folders. Each round times the walk
//   find <root> -path '*/.zimbrellibrary' -prune -o -type f -print | wc -l
// and the update one after the other (the order alternates between rounds, so a changing load
// on a shared machine hits both alike) and takes their ratio; the update's processor time per
// comic comes from the kernel's accounting of the finished process. First with nothing changed,
// then after 1 % of the files were given new contents (new modification time and size).
//
// The comics and libraries are made once and kept in a cache folder between runs (made with the
// console program's own create-library), so a run only measures:
//   bench_libraryupdate [rounds=5] [--sizes 10000,50000] [--cache folder] [--program path]
// The cache defaults to $XDG_CACHE_HOME (or ~/.cache) + "/zimbrel-bench-libraryupdate". Each
// library's program settings live in a folder of their own beside it.
#include "comicfixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Run {
    double wallMs = -1;
    double cpuMs = 0;
    int exitCode = -1;
};

// Runs a program to its end with its output discarded; wait4 gives the processor time it used.
Run runProgram(const QStringList &command, const QProcessEnvironment &env)
{
    std::vector<QByteArray> argBytes;
    for (const QString &arg : command)
        argBytes.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : argBytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (const QString &entry : env.toStringList())
        envBytes.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &entry : envBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs = timer.nsecsElapsed() / 1e6;
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct Figures {
    double min = 0, median = 0, max = 0;
};

Figures figures(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    return { values.front(), values[values.size() / 2], values.back() };
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// One small comic: a stored zip made once with Debian's zip; every comic is that archive with a
// comment of its own in its end record, so the files differ in content and size.
class ComicMaker {
public:
    bool prepare(const QString &folder)
    {
        const QString path = folder + QStringLiteral("/base.cbz");
        if (!QFileInfo::exists(path)) {
            QString error;
            const QList<ComicFixtures::Entry> pages
                = { { QStringLiteral("page 1.jpg"), ComicFixtures::pageImage(1) },
                      { QStringLiteral("page 2.jpg"), ComicFixtures::pageImage(2) } };
            if (!ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipStored, pages, &error)) {
                std::printf("cannot make the comic archive: %s\n", qPrintable(error));
                return false;
            }
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_base = file.readAll();
        // No comment yet: the end record is the last 22 bytes.
        return m_base.size() > 22 && m_base.mid(m_base.size() - 22, 4) == QByteArray("PK\x05\x06", 4);
    }

    QByteArray comic(int index, bool changed) const
    {
        QByteArray comment = QByteArray("zimbrel bench comic ") + QByteArray::number(index);
        if (changed)
            comment += " changed";
        QByteArray bytes = m_base;
        bytes[bytes.size() - 2] = char(comment.size() & 0xff);
        bytes[bytes.size() - 1] = char(comment.size() >> 8);
        return bytes + comment;
    }

    // Gives the comic the other of its two contents (so it also changes size).
    bool change(const QString &path, int index) const
    {
        const bool changed = QFileInfo(path).size() == comic(index, false).size();
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(comic(index, changed)) > 0;
    }

private:
    QByteArray m_base;
};

struct Library {
    int count = 0;
    QString folder; // cache folder of this size
    QString root; // the library
    QProcessEnvironment env;

    QString comicPath(int index) const
    {
        return root
            + QStringLiteral("/series %1/issue %2.cbz")
                  .arg(index / 100, 3, 10, QLatin1Char('0'))
                  .arg(index, 5, 10, QLatin1Char('0'));
    }
};

bool prepareLibrary(Library &library, const ComicMaker &maker, const QString &program)
{
    for (const char *sub : { "home", "config", "data", "cache", "tmp" })
        QDir().mkpath(library.folder + QLatin1Char('/') + QLatin1String(sub));
    library.env = QProcessEnvironment::systemEnvironment();
    library.env.insert(QStringLiteral("HOME"), library.folder + QStringLiteral("/home"));
    library.env.insert(QStringLiteral("XDG_CONFIG_HOME"), library.folder + QStringLiteral("/config"));
    library.env.insert(QStringLiteral("XDG_DATA_HOME"), library.folder + QStringLiteral("/data"));
    library.env.insert(QStringLiteral("XDG_CACHE_HOME"), library.folder + QStringLiteral("/cache"));
    library.env.insert(QStringLiteral("TMPDIR"), library.folder + QStringLiteral("/tmp"));

    const QString made = library.folder + QStringLiteral("/files made");
    if (!QFileInfo::exists(made)) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < library.count; ++i) {
            const QString path = library.comicPath(i);
            if (i % 100 == 0)
                QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(maker.comic(i, false)) <= 0) {
                std::printf("cannot write %s\n", qPrintable(path));
                return false;
            }
        }
        QFile(made).open(QIODevice::WriteOnly);
        std::printf("  %d comics written in %.1f s\n", library.count, timer.elapsed() / 1000.0);
    }
    if (!QFileInfo::exists(library.root + QStringLiteral("/.zimbrellibrary/library.zdb"))) {
        const Run run = runProgram({ program, QStringLiteral("create-library"),
                                       QStringLiteral("bench %1").arg(library.count), library.root },
            library.env);
        if (run.exitCode != 0) {
            std::printf("create-library failed (%d)\n", run.exitCode);
            return false;
        }
        std::printf("  library made with create-library in %.1f s\n", run.wallMs / 1000.0);
    }
    return true;
}

struct Series {
    std::vector<double> walk, update, ratio, cpuPerComicUs;
};

void print(const char *what, const Series &series)
{
    const auto line = [](const char *name, const Figures &f, const char *unit) {
        std::printf("    %-28s min %9.2f  median %9.2f  max %9.2f %s\n", name, f.min, f.median, f.max, unit);
    };
    std::printf("  %s, %zu rounds:\n", what, series.ratio.size());
    line("walk (find | wc -l)", figures(series.walk), "ms");
    line("update-library", figures(series.update), "ms");
    line("update / walk", figures(series.ratio), "x");
    line("update processor time/comic", figures(series.cpuPerComicUs), "us");
}

// One round: the walk and the update, in the order the round number gives.
bool measure(const Library &library, const QString &program, int round, Series &series)
{
    const QStringList walk = { QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("find \"$1\" -path '*/.zimbrellibrary' -prune -o -type f -print | wc -l"),
        QStringLiteral("sh"), library.root };
    const QStringList update = { program, QStringLiteral("update-library"), library.root };
    Run walkRun, updateRun;
    if (round % 2) {
        updateRun = runProgram(update, library.env);
        walkRun = runProgram(walk, library.env);
    } else {
        walkRun = runProgram(walk, library.env);
        updateRun = runProgram(update, library.env);
    }
    if (updateRun.exitCode != 0 || walkRun.exitCode != 0) {
        std::printf("  round %d failed: update %d, walk %d\n", round, updateRun.exitCode, walkRun.exitCode);
        return false;
    }
    series.walk.push_back(walkRun.wallMs);
    series.update.push_back(updateRun.wallMs);
    series.ratio.push_back(updateRun.wallMs / walkRun.wallMs);
    series.cpuPerComicUs.push_back(updateRun.cpuMs * 1000.0 / library.count);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int rounds = 5;
    QList<int> sizes = { 10000, 50000 };
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache"))
        + QStringLiteral("/zimbrel-bench-libraryupdate");
    QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ZimbrelLibraryServer");
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--cache") && i + 1 < arguments.size()) {
            cache = QDir(arguments[++i]).absolutePath();
        } else if (arguments[i] == QLatin1String("--program") && i + 1 < arguments.size()) {
            program = QFileInfo(arguments[++i]).absoluteFilePath();
        } else if (arguments[i] == QLatin1String("--sizes") && i + 1 < arguments.size()) {
            sizes.clear();
            for (const QString &size : arguments[++i].split(QLatin1Char(',')))
                sizes << size.toInt();
        } else {
            rounds = std::max(1, arguments[i].toInt());
        }
    }
    QDir().mkpath(cache);
    ComicMaker maker;
    if (!maker.prepare(cache))
        return 1;

    std::printf(
        "library update next to a walk of its files; cache %s; %s\n", qPrintable(cache), qPrintable(program));
    std::vector<double> unchangedMedians;
    for (const int count : sizes) {
        Library library;
        library.count = count;
        library.folder = cache + QStringLiteral("/%1 comics").arg(count);
        library.root = library.folder + QStringLiteral("/library");
        std::printf(
            "%d comics in %d folders (load average %.1f)\n", count, (count + 99) / 100, loadAverage());
        std::fflush(stdout);
        if (!prepareLibrary(library, maker, program))
            return 1;
        // Brings the library in step with its files (a run cut short may have left changed files
        // behind) and makes the day's automatic backup, which later updates skip.
        Series warmUp;
        if (!measure(library, program, 0, warmUp))
            return 1;

        Series unchanged;
        for (int round = 0; round < rounds; ++round) {
            if (!measure(library, program, round, unchanged))
                return 1;
        }
        print("nothing changed", unchanged);
        unchangedMedians.push_back(figures(unchanged.update).median);

        Series changed;
        for (int round = 0; round < rounds; ++round) {
            // A different 1 % of the files each round.
            const int offset = (round * 37 + 11) % 100;
            for (int i = offset; i < count; i += 100) {
                if (!maker.change(library.comicPath(i), i)) {
                    std::printf("cannot change %s\n", qPrintable(library.comicPath(i)));
                    return 1;
                }
            }
            if (!measure(library, program, round, changed))
                return 1;
        }
        print("1 % of the files changed", changed);
        std::fflush(stdout);
    }
    for (size_t i = 1; i < unchangedMedians.size(); ++i) {
        std::printf("unchanged update, %d comics against %d: %.2f times the time (%.1f times the comics)\n",
            sizes[int(i)], sizes[0], unchangedMedians[i] / unchangedMedians[0],
            double(sizes[int(i)]) / sizes[0]);
    }
    return 0;
}
