#ifndef DATABASEMAINTENANCEHOOKS_H
#define DATABASEMAINTENANCEHOOKS_H

#include <QDateTime>
#include <QString>

#include <functional>

// Seams of the database maintenance code for tests and tools: the clock that stamps and prunes
// backups, and an observer told when a restore has reached each durable stage (so a test can
// stop or kill the process there). Set them before any maintenance runs; they are not guarded.
namespace DatabaseMaintenanceHooks {

// The local time used for backup names, pruning and damaged-copy names.
QDateTime now();
// An empty function restores the system clock.
void setClock(std::function<QDateTime()> clock);

// Stages reported by a restore, in order: "prepared", "original-moved-aside", "original-moved",
// "staged-installed", "installed", "upgraded", "marker-removed", "cleaned".
void setRestoreStageObserver(std::function<void(const QString &stage)> observer);
void reportRestoreStage(const QString &stage);

}

#endif
