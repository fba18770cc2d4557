// A second process for the maintenance tests: holds a library's maintenance lock, or runs a
// restore that can be told to stop at one of its durable stages so the test can kill it there.
//
//   dbmaintenancehelper lock <library> both|maintenance|repair
//   dbmaintenancehelper restore <library> <backup> [stage]
//
// It reports on standard output ("locked", "stage <name>", "status <n> <message>") and, when it
// holds a lock or has stopped, waits for its standard input to close.

#include "databasemaintenancehooks.h"
#include "databasemanagement.h"
#include "librarymaintenancelock.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>

#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void waitForStdinToClose()
{
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
    }
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString command = args[1];
    const QString library = args[2];

    if (command == QLatin1String("lock") && args.size() >= 4) {
        LibraryMaintenanceLock lock(library);
        bool locked = false;
        if (args[3] == QLatin1String("both"))
            locked = lock.tryLock(false);
        else if (args[3] == QLatin1String("maintenance"))
            locked = lock.tryLockFile(lock.maintenanceLock, false);
        else if (args[3] == QLatin1String("repair"))
            locked = lock.tryLockFile(lock.repairLock, false);
        if (!locked) {
            say("refused " + lock.errorMessage().toUtf8());
            return 1;
        }
        say("locked");
        waitForStdinToClose();
        return 0;
    }

    if (command == QLatin1String("restore") && args.size() >= 4) {
        const QString stopAt = args.size() >= 5 ? args[4] : QString();
        DatabaseMaintenanceHooks::setRestoreStageObserver([stopAt](const QString &stage) {
            if (stage != stopAt)
                return;
            say("stage " + stage.toUtf8());
            waitForStdinToClose();
        });
        const DatabaseRestoreResult result = DataBaseManagement::restoreDatabase(library, args[3], false, false);
        say("status " + QByteArray::number(result.status) + ' ' + result.message.toUtf8());
        return 0;
    }
    return 2;
}
