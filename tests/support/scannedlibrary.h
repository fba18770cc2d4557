#ifndef SCANNEDLIBRARY_H
#define SCANNEDLIBRARY_H

// Real libraries for tests: comic archives made with Debian's zip below a root folder, then
// scanned into a library database by the library scanner itself. Header-only, so only tests that
// link Zimbrel::LibraryMaintenance pay for it. Needs an application object and (for the scanner's
// settings) an isolated environment.

#include "comicfixtures.h"
#include "databasemanagement.h"
#include "librarycreator.h"
#include "zimbrellibraries.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace ScannedLibrary {

// A small cbz of `pages` distinct pages (distinct per `seed`, so every comic has its own hash).
inline bool makeComic(const QString &path, int pages, int seed, QString *error = nullptr)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QList<ComicFixtures::Entry> entries;
    for (int i = 0; i < pages; ++i)
        entries.append({ QStringLiteral("page_%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')),
                         ComicFixtures::pageImage(seed * 100 + i) });
    return ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipStored, entries, error);
}

// Runs the scanner over `root` (a creation when there is no database yet, else an update) and
// waits for it to finish. False, with `error`, when it failed.
inline bool scan(const QString &root, QString *error = nullptr)
{
    // At the top level, as the programs hand it over: the scanner reads its keys with the group.
    QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
    LibraryCreator creator(&settings);
    QString failure;
    QObject::connect(&creator, &LibraryCreator::failedCreatingDB, [&](const QString &text) { failure = text; });
    QObject::connect(&creator, &LibraryCreator::failedOpeningDB, [&](const QString &text) { failure = text; });
    QEventLoop loop;
    QObject::connect(&creator, &QThread::finished, &loop, &QEventLoop::quit);
    const QString data = libraryDataFolderPath(root);
    if (QFileInfo::exists(libraryDatabaseFilePath(root)))
        creator.updateLibrary(root, data);
    else
        creator.createLibrary(root, data);
    creator.start();
    if (!creator.isFinished())
        loop.exec();
    creator.wait();
    QCoreApplication::processEvents();
    if (!failure.isEmpty() || !QFileInfo::exists(libraryDatabaseFilePath(root))) {
        if (error)
            *error = QStringLiteral("scanner failed: ") + failure;
        return false;
    }
    return true;
}

// A seed no earlier comic of this process used.
inline int nextSeed()
{
    static int seed = 0;
    return ++seed;
}

// Makes one comic per relative path ("/Series/issue 1.cbz", 2 pages each) and scans them.
inline bool build(const QString &root, const QStringList &comics, QString *error = nullptr)
{
    for (const QString &comic : comics) {
        if (!makeComic(root + comic, 2, nextSeed(), error))
            return false;
    }
    QDir().mkpath(root);
    return scan(root, error);
}

} // namespace ScannedLibrary

#endif
