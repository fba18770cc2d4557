#ifndef LINKBENCH_H
#define LINKBENCH_H

// What the benchmarks of the viewer's library link share: a private home for the run, a
// folder of cbz files to scan, and the summary line of a series of timings.
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace LinkBench {

// Points HOME, the XDG folders and TMPDIR into `home`, so settings and the link's endpoint
// belong to this run only. Before the application object exists.
inline void usePrivateHome(const QTemporaryDir &home)
{
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString folder = home.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, folder.toLocal8Bit());
    }
}

// "Issue 1.cbz" ... in `folder`, each with a page of its own, so that the library keeps one
// information row per comic.
inline bool makeComics(const QString &folder, int count)
{
    QTemporaryDir work;
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        QImage image(40, 60, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 7) % 360, 200, 100 + i % 150));
        image.setPixel(i % 40, (i / 40) % 60, qRgb(0, 0, 0));
        if (!image.save(work.filePath(QStringLiteral("page01.png")), "PNG"))
            return false;
        const QString file = folder + QStringLiteral("/Issue %1.cbz").arg(i + 1);
        if (TestSupport::run(QStringLiteral("zip"), {QStringLiteral("-q"), file, QStringLiteral("page01.png")}, work.path()) != 0)
            return false;
        QFile::remove(work.filePath(QStringLiteral("page01.png")));
    }
    return true;
}

inline void report(const char *what, QList<double> ms)
{
    if (ms.isEmpty())
        return;
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("%-44s mean %7.3f ms  median %7.3f ms  p95 %7.3f ms  (%lld rounds)\n", what, sum / ms.size(),
                ms.at(ms.size() / 2), ms.at(qMin<qsizetype>(ms.size() - 1, ms.size() * 95 / 100)), qlonglong(ms.size()));
}

}

#endif
