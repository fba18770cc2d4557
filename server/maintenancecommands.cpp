/*
 * Runs the one-shot maintenance commands of the console server: backing up, listing, restoring and
 * repairing a library database, and saving the listener port. Each handler first goes through
 * prepareCommand, which ends the process on help or a wrong argument count, so the code after it
 * can index the positional arguments without further checks. Index 0 is the command word and the
 * user's values start at 1. The database work is done by DataBaseManagement; the handlers turn its
 * results into printed lines and an exit code that a script can tell apart.
 */
#include "servercommands.h"

#include "databasemanagement.h"
#include "consoleuilibrarycreator.h"
#include "zimbrellocalserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTextStream>

using namespace ServerCommands;

namespace {
// Free functions have no QObject::tr, so the texts are looked up in the "main" context by hand.
QString tr(const char *text)
{
    return QCoreApplication::translate("main", text);
}
// Name, description and syntax, in the order in which prepareCommand reads them by index.
const QStringList pathArgument = { QStringLiteral("path"), tr("Path to the library"), QStringLiteral("<path>") };
}

QFileInfoList ServerCommands::listManagedBackups(const QString &libraryPath)
{
    QDir backups(QDir(libraryPath).filePath(QStringLiteral(".zimbrellibrary/backups")));
    // A missing folder gives an empty list, so list-backups then prints nothing and still
    // succeeds.
    if (!backups.exists())
        return {};
    // The sort is by name in reverse, not by file time: newest first holds as long as the names
    // sort in the order in which the backups were made.
    QFileInfoList valid;
    // A broken file under a backup name (left by an older program killed while copying) could
    // not be restored: it is no backup to offer.
    for (const QFileInfo &backup : backups.entryInfoList({ QStringLiteral("library-*.zdb") },
                                                         QDir::Files | QDir::CaseSensitive, QDir::Name | QDir::Reversed))
        if (DataBaseManagement::validateDatabaseFile(backup.absoluteFilePath()))
            valid << backup;
    return valid;
}

int ServerCommands::backupLibraryCommand(QCoreApplication &app, QCommandLineParser &parser, QTextStream &out)
{
    // The count of 3 takes in the command word, so the library is args.at(1) and the destination
    // args.at(2).
    const QStringList args = prepareCommand(
        app, parser, QStringLiteral("backup-library"), tr("Creates a manual database backup"),
        { pathArgument, { QStringLiteral("destination"), tr("Destination .zdb file"), QStringLiteral("<destination>") } },
        3);
    QString error;
    if (DataBaseManagement::backupDatabase(args.at(1), BackupReason::Manual, &error, args.at(2), QString())) {
        printLine(out, QStringLiteral("Backup created: ") + QDir::cleanPath(args.at(2)));
        return Success;
    }
    printLine(out, QStringLiteral("Backup failed: ") + error);
    return Failure;
}

int ServerCommands::listBackupsCommand(QCoreApplication &app, QCommandLineParser &parser, QTextStream &out)
{
    const QStringList args = prepareCommand(app, parser, QStringLiteral("list-backups"),
                                            tr("Lists managed database backups newest first"), { pathArgument }, 2);
    // One line for each backup, name and absolute path with a tab between them, so a script can
    // cut out the path and hand it to restore-library.
    for (const QFileInfo &backup : listManagedBackups(args.at(1)))
        printLine(out, backup.fileName() + QLatin1Char('\t') + backup.absoluteFilePath());
    return Success;
}

int ServerCommands::restoreLibraryCommand(QCoreApplication &app, QCommandLineParser &parser, QSettings *settings,
                                          QTextStream &out)
{
    const QStringList args = prepareCommand(
        app, parser, QStringLiteral("restore-library"), tr("Restores a library database backup"),
        { pathArgument, { QStringLiteral("backup"), tr("Backup .zdb file"), QStringLiteral("<backup>") } }, 3);
    // Checked before restoreDatabase is called, so a running instance leaves the database
    // untouched. LibraryBusy (3) differs from Failure (1), which lets a script stop the server and
    // try again.
    if (ZimbrelLocalServer::isRunning()) {
        printLine(out, QStringLiteral("Restore failed: stop ZimbrelLibraryServer and other Zimbrel applications first."));
        return LibraryBusy;
    }
    const DatabaseRestoreResult result = DataBaseManagement::restoreDatabase(
        args.at(1), args.at(2), parser.isSet(QStringLiteral("allow-invalid-current")),
        parser.isSet(QStringLiteral("remove-stale-lock")));
    if (result.status == DatabaseRestoreResult::Restored) {
        printLine(out, QStringLiteral("Database restored (version ") + result.version + QLatin1Char(')'));
        // The update is tried after a completed restore and nothing here undoes that restore if it
        // fails, hence an exit code of its own (5).
        if (parser.isSet(QStringLiteral("update-library"))) {
            ConsoleUILibraryCreator creator(settings);
            if (!creator.updateLibrary(args.at(1))) {
                printLine(out, QStringLiteral("Restore succeeded, but the library update failed."));
                return RestoreUpdateFailed;
            }
        }
        return Success;
    }
    printLine(out, QStringLiteral("Restore failed: ") + result.message);
    // A lock found during the restore gives the same code as the running instance above. A failed
    // rollback gets 4, and the other failures share 1.
    switch (result.status) {
    case DatabaseRestoreResult::LockBusy:
        return LibraryBusy;
    case DatabaseRestoreResult::RollbackFailed:
        return RestoreRollbackFailed;
    default:
        return Failure;
    }
}

int ServerCommands::repairLibraryDbCommand(QCoreApplication &app, QCommandLineParser &parser, QTextStream &out)
{
    const QStringList args = prepareCommand(app, parser, QStringLiteral("repair-library-db"),
                                            tr("Tries to repair a damaged library database"), { pathArgument }, 2);
    const DatabaseSalvageResult result =
        DataBaseManagement::salvageDatabase(args.at(1), parser.isSet(QStringLiteral("remove-stale-lock")));
    // Prints nothing when no copy was kept, so it can be called after every outcome.
    const auto printPreserved = [&] {
        if (!result.damagedCopyPath.isEmpty())
            printLine(out, QStringLiteral("The damaged original was preserved at: ") + result.damagedCopyPath);
    };
    // The successes return from inside the switch. What falls out of it is a failure and shares
    // the message and the advice below.
    switch (result.status) {
    case DatabaseSalvageResult::AlreadyValid:
        printLine(out, QStringLiteral("Library database is already valid."));
        printPreserved();
        return Success;
    case DatabaseSalvageResult::Reindexed:
        printLine(out, QStringLiteral("Library database repaired by rebuilding its indexes."));
        printPreserved();
        return Success;
    case DatabaseSalvageResult::Rebuilt:
        printLine(out, QStringLiteral("Library database repaired by rebuilding it."));
        printPreserved();
        return Success;
    default:
        break;
    }
    printLine(out, QStringLiteral("Repair failed: ") + result.message);
    printPreserved();
    printLine(out, QStringLiteral("You can restore a backup with restore-library or recreate the library."));
    return result.status == DatabaseSalvageResult::LockBusy ? LibraryBusy : Failure;
}

int ServerCommands::setPortCommand(QCoreApplication &app, QCommandLineParser &parser, QTextStream &out)
{
    const QStringList args = prepareCommand(app, parser, QStringLiteral("set-port"), tr("Set server port (persistent)."),
                                            { { QStringLiteral("port"), tr("1-65535"), QStringLiteral("<port>") } }, 2);
    // toInt clears ok for text that is not a whole number or does not fit an int: "80a" is refused
    // by ok, 70000 by the range check.
    bool ok = false;
    const int port = args.at(1).toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        printLine(out, QStringLiteral("Invalid server port"));
        // showHelp ends the process, so a bad port never reaches the settings.
        parser.showHelp(Failure);
    }
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("listener/port"), QString::number(port));
    // A port saved by an earlier temporary start would otherwise be put back over this one.
    settings.remove(QStringLiteral("listener/cachedPort"));
    // Writes the file now, so that status() can report a failed write. Otherwise the write would
    // wait for the destructor, after the exit code was chosen.
    settings.sync();
    return settings.status() == QSettings::NoError ? Success : Failure;
}
