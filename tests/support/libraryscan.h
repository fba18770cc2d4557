#ifndef LIBRARYSCAN_H
#define LIBRARYSCAN_H

// A real library made by the real scanner from a folder of comic files. Header-only so that only
// tests that link Zimbrel::LibraryMaintenance pay for it. Needs an application object and the
// test's isolated settings (the scanner reads group "libraryConfig" of the library programs' file).

#include "databasemanagement.h"
#include "librarycreator.h"
#include "zimbrellibraries.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QSettings>
#include <QString>

namespace LibraryScan {

// Creates the library database of `root` from its comic files; false with `error` on failure.
inline bool scan(const QString &root, QString *error)
{
    QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("libraryConfig"));
    LibraryCreator creator(&settings);
    bool failed = false;
    QString failure;
    QObject::connect(&creator, &LibraryCreator::failedCreatingDB, [&](const QString &text) {
        failed = true;
        failure = text;
    });
    QObject::connect(&creator, &LibraryCreator::failedOpeningDB, [&](const QString &text) {
        failed = true;
        failure = text;
    });
    QEventLoop loop;
    QObject::connect(&creator, &QThread::finished, &loop, &QEventLoop::quit);
    creator.createLibrary(root, root + QStringLiteral("/.zimbrellibrary"));
    creator.start();
    if (!creator.isFinished())
        loop.exec();
    creator.wait();
    QCoreApplication::processEvents();
    if (failed || !QFileInfo::exists(libraryDatabaseFilePath(root))) {
        if (error)
            *error = QStringLiteral("scanner failed: ") + failure;
        return false;
    }
    return true;
}

} // namespace LibraryScan

#endif
