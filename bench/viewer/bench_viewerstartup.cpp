// The real viewer program from process start to its first page on screen, for a 100-page cbz:
// each run is a new process with settings folders of its own. Times are taken here from the
// start request to the line the program logs once the first page has been painted, and from the
// program's own figure in that line (counted from the start of main). Offscreen by default; set
// QT_QPA_PLATFORM (and DISPLAY) to measure on a real X server.
#include "comicfixtures.h"
#include "testsupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray jpegPage(int seed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 120, 200));
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); y += 4)
        for (int x = 0; x < size.width(); x += 4)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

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
    if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");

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
    const QString program = QCoreApplication::applicationDirPath() + "/Zimbrel";
    QTemporaryDir dir;
    QList<ComicFixtures::Entry> entries;
    const QSize size(1600, 2400);
    const QByteArray sample = jpegPage(0, size);
    for (int i = 0; i < 100; ++i)
        entries.append({ QStringLiteral("page_%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')), i < 8 ? jpegPage(i, size) : sample });
    const QString comic = dir.filePath("hundred.cbz");
    QString error;
    if (!ComicFixtures::makeArchive(comic, ComicFixtures::Packer::ZipStored, entries, &error)) {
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
    std::printf("viewer start-up, 100-page cbz of 1600x2400 JPEG pages, %zu of %d runs, platform %s\n", page.size(),
                runs, qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM").constData() : "offscreen");
    std::printf("  process start to window shown:     %7.1f ms (median; min %.1f)\n", median(window),
                window.empty() ? -1 : *std::min_element(window.begin(), window.end()));
    std::printf("  process start to first page shown: %7.1f ms (median; min %.1f, max %.1f)\n", median(page),
                page.empty() ? -1 : *std::min_element(page.begin(), page.end()),
                page.empty() ? -1 : *std::max_element(page.begin(), page.end()));
    std::printf("  main() to first page shown:        %7.1f ms (median, the program's own figure)\n", median(ownPage));
    return page.empty() ? 1 : 0;
}
