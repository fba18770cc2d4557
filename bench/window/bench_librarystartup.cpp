// The real library manager from process start to its window on screen, with one registered
// library of 50,000 comics in 500 folders: each run is a new process with settings folders of
// its own. Times are taken from the start request to the line the program logs once the window
// is shown. The what's-new dialog of a first start is taken as seen and the HTTP server listens
// on a free loopback port, so nothing outside this machine is reached and no first-start dialog
// is timed. Each run is a first start, with empty caches, then a later start in the same folders,
// which finds the caches, settings and window geometry the first one left; each is ended with
// SIGTERM. The program draws on a private Xvfb started here, or on $DISPLAY when that is set.
//   bench_librarystartup [runs] [--library folder] [--program path]...
// --library keeps the library in `folder` and reuses it on the next run; each --program adds a
// build to compare, and the runs alternate between them so a changing load hits all alike.
#include "libraryfixtures.h"
#include "libraryprogram.h"
#include "testsupport.h"
#include "xvfbserver.h"
#include "zimbrelversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A library of `folders` x `perFolder` comic rows, written through the database layer.
bool makeLibrary(const QString &path, int folders, int perFolder)
{
    LibraryFixtures::Library library;
    if (!LibraryFixtures::createEmpty(path, &library))
        return false;
    QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
    db.transaction();
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("Series %1").arg(f, 3, 10, QLatin1Char('0'));
        LibraryFixtures::addFolder(db, library, QStringLiteral("/"), folder);
        for (int c = 0; c < perFolder; ++c)
            LibraryFixtures::addComic(db, library, QLatin1Char('/') + folder, QStringLiteral("Issue %1.cbz").arg(c + 1));
    }
    const bool ok = db.commit();
    DataBaseManagement::removeConnection(db);
    return ok;
}

QProcessEnvironment sandbox(const QString &folder, const QString &libraryPath)
{
    for (const char *sub : { "home", "config", "data", "cache", "tmp" })
        QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub));
    const QString appData = folder + QStringLiteral("/data/Zimbrel/ZimbrelLibrary");
    QDir().mkpath(appData);
    {
        QSettings settings(appData + QStringLiteral("/ZimbrelLibrary.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("listener/port"), TestSupport::freePort());
    }
    QSettings(folder + QStringLiteral("/data/Zimbrel/ZimbrelCommon.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("LAST_VERSION_INSTALLED"), Zimbrel::version());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", folder + "/home");
    env.insert("XDG_CONFIG_HOME", folder + "/config");
    env.insert("XDG_DATA_HOME", folder + "/data");
    env.insert("XDG_CACHE_HOME", folder + "/cache");
    env.insert("TMPDIR", folder + "/tmp");
    env.insert("QT_QPA_PLATFORM", "xcb");

    // The library is registered the way the console program registers one.
    QProcess add;
    add.setProcessEnvironment(env);
    add.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ZimbrelLibraryServer"),
              { QStringLiteral("add-library"), QStringLiteral("Big"), libraryPath });
    add.waitForFinished(60000);
    return env;
}

double runOnce(const QString &program, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QString errors;
    double shown = -1;
    QElapsedTimer timer;
    timer.start();
    process.start(program, { QStringLiteral("--loglevel=debug") });
    while (timer.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        errors += QString::fromUtf8(process.readAllStandardError());
        if (errors.contains(QLatin1String("window shown: true"))) {
            shown = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    if (shown < 0)
        std::printf("  run without a window:\n%s\n", qPrintable(errors.right(2000)));
    return shown;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestSupport::XvfbServer xvfb;
    if (!xvfb.useUnlessDisplaySet()) {
        std::printf("could not start Xvfb\n");
        return 1;
    }
    int runs = 5;
    QString libraryPath;
    QStringList programs;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--library") && i + 1 < arguments.size())
            libraryPath = QDir(arguments[++i]).absolutePath();
        else if (arguments[i] == QLatin1String("--program") && i + 1 < arguments.size())
            programs << QFileInfo(arguments[++i]).absoluteFilePath();
        else
            runs = std::max(1, arguments[i].toInt());
    }
    if (programs.isEmpty())
        programs << QCoreApplication::applicationDirPath() + QStringLiteral("/ZimbrelLibrary");

    QTemporaryDir dir;
    if (libraryPath.isEmpty())
        libraryPath = dir.filePath(QStringLiteral("big"));
    if (QFileInfo::exists(libraryPath + QStringLiteral("/.zimbrellibrary/library.zdb"))) {
        std::printf("library of 50,000 comics in 500 folders reused from %s\n", qPrintable(libraryPath));
    } else {
        QElapsedTimer making;
        making.start();
        if (!makeLibrary(libraryPath, 500, 100)) {
            std::printf("could not make the library\n");
            return 1;
        }
        std::printf("library of 50,000 comics in 500 folders made in %.1f s\n", making.elapsed() / 1000.0);
    }

    std::vector<std::vector<double>> first(programs.size());
    std::vector<std::vector<double>> later(programs.size());
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < programs.size(); ++p) {
            const QProcessEnvironment env = sandbox(dir.filePath(QStringLiteral("run%1-%2").arg(i).arg(p)), libraryPath);
            if (const double t = runOnce(programs[p], env); t >= 0)
                first[p].push_back(t);
            if (const double t = runOnce(programs[p], env); t >= 0)
                later[p].push_back(t);
        }
    }
    const auto print = [](const char *what, const std::vector<double> &times) {
        std::printf("  %-13s process start to window shown: %7.1f ms (median; min %.1f, max %.1f; aim 1000 ms)\n", what,
                    median(times), times.empty() ? -1 : *std::min_element(times.begin(), times.end()),
                    times.empty() ? -1 : *std::max_element(times.begin(), times.end()));
    };
    bool allShown = true;
    for (int p = 0; p < programs.size(); ++p) {
        allShown = allShown && first[p].size() == size_t(runs) && later[p].size() == size_t(runs);
        std::printf("library manager start-up, one library of 50,000 comics, %d runs, X display %s\n  %s\n", runs,
                    qgetenv("DISPLAY").constData(), qPrintable(programs[p]));
        print("first start:", first[p]);
        print("later start:", later[p]);
    }
    return allShown ? 0 : 1;
}
