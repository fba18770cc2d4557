// The real viewer program from process start to its first page on screen, for a 100-page cbz:
// each run is a new process with settings folders of its own. Times are taken here from the
// start request to the line the program logs once the first page has been painted, and from the
// program's own figure in that line (counted from the start of main). The program draws on a
// private Xvfb (Mesa's software GL) started here, or on $DISPLAY when that is set.
#include "comicfixtures.h"
#include "testsupport.h"
#include "xvfbserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Times {
    double window = -1;   // start request to "window shown"
    double page = -1;     // start request to "first page shown"
    double ownPage = -1;  // the program's own figure, from main
};

Times runOnce(const QString &program, const QString &comic, const QString &folder)
{
    for (const char *sub : { "home", "config", "data", "cache", "tmp" })
        QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", folder + "/home");
    env.insert("XDG_CONFIG_HOME", folder + "/config");
    env.insert("XDG_DATA_HOME", folder + "/data");
    env.insert("XDG_CACHE_HOME", folder + "/cache");
    env.insert("TMPDIR", folder + "/tmp");
    env.insert("QT_QPA_PLATFORM", "xcb");

    QProcess process;
    process.setProcessEnvironment(env);
    Times times;
    QString errors;
    QElapsedTimer timer;
    timer.start();
    process.start(program, { "--loglevel=debug", comic });
    static const QRegularExpression own(QStringLiteral("first page shown after (\\d+) ms"));
    while (timer.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        errors += QString::fromUtf8(process.readAllStandardError());
        if (times.window < 0 && errors.contains("window shown"))
            times.window = timer.nsecsElapsed() / 1e6;
        const QRegularExpressionMatch match = own.match(errors);
        if (match.hasMatch()) {
            times.page = timer.nsecsElapsed() / 1e6;
            times.ownPage = match.captured(1).toDouble();
            break;
        }
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    if (times.page < 0)
        std::printf("  run without a first page:\n%s\n", qPrintable(errors.right(2000)));
    return times;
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
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (!xvfb.start()) {
            std::printf("could not start Xvfb\n");
            return 1;
        }
        qputenv("DISPLAY", xvfb.display().toLocal8Bit());
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    }
    const QString program = QCoreApplication::applicationDirPath() + "/Zimbrel";
    QTemporaryDir dir;
    const QString comic = dir.filePath("hundred.cbz");
    QString error;
    if (!ComicFixtures::makeArchive(comic, ComicFixtures::Packer::ZipStored,
                                    ComicFixtures::scanLikePages(100, QSize(1600, 2400)), &error)) {
        std::printf("could not make the comic: %s\n", qPrintable(error));
        return 1;
    }

    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    std::vector<double> window, page, ownPage;
    for (int i = 0; i < runs; ++i) {
        const Times t = runOnce(program, comic, dir.filePath(QStringLiteral("run%1").arg(i)));
        if (t.page < 0)
            continue;
        window.push_back(t.window);
        page.push_back(t.page);
        ownPage.push_back(t.ownPage);
    }
    std::printf("viewer start-up, 100-page cbz of 1600x2400 JPEG pages, %zu of %d runs, X display %s\n", page.size(),
                runs, qgetenv("DISPLAY").constData());
    std::printf("  process start to window shown:     %7.1f ms (median; min %.1f)\n", median(window),
                window.empty() ? -1 : *std::min_element(window.begin(), window.end()));
    std::printf("  process start to first page shown: %7.1f ms (median; min %.1f, max %.1f)\n", median(page),
                page.empty() ? -1 : *std::min_element(page.begin(), page.end()),
                page.empty() ? -1 : *std::max_element(page.begin(), page.end()));
    std::printf("  main() to first page shown:        %7.1f ms (median, the program's own figure)\n", median(ownPage));
    return page.empty() ? 1 : 0;
}
