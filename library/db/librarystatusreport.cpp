/*
 * Builds the log lines about the registered libraries. Each library gets a line with its name, id,
 * uuid and path, then its path is tested and the resulting flags become one status line below it.
 */
#include "librarystatusreport.h"

#include "databasemanagement.h"
#include "qslog.h"
#include "zimbrellibraries.h"

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

}

QString libraryAccessStatusText(const LibraryAccessStatus &access)
{
    // Tested first, so a missing database gives this one warning and the other three flags are not
    // reported.
    if (!access.databaseExists)
        return QStringLiteral("WARNING! Library does not exist on disk");
    // One false flag is enough for a warning: with only database writing refused, the text lists
    // YES, NO, YES.
    if (access.canReadDatabase && access.canWriteDatabase && access.canWriteToDisk)
        return QStringLiteral("OK");
    return QStringLiteral("WARNING! DB read access: %1, DB write access: %2, can write to disk: %3")
        .arg(yesNo(access.canReadDatabase), yesNo(access.canWriteDatabase), yesNo(access.canWriteToDisk));
}

void logLibrariesStatus()
{
    ZimbrelLibraries libraries;
    const QList<LibraryEntry> entries = libraries.getLibraries();
    QLOG_INFO() << "Libraries: ";
    for (const LibraryEntry &entry : entries) {
        QLOG_INFO() << qPrintable(QStringLiteral("    %1 [%2, %3, %4]")
                                      .arg(entry.name)
                                      .arg(entry.id)
                                      .arg(entry.uuid.toString(QUuid::WithoutBraces), entry.path));
        // The access test runs even when the level hides its line: it also warms the file cache.
        const LibraryAccessStatus access = DataBaseManagement::checkLibraryAccess(entry.path);
        QLOG_INFO() << qPrintable(QStringLiteral("     > STATUS: ") + libraryAccessStatusText(access));
    }
}
