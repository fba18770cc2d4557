/*
 * Keeps a replaceable clock and a restore-stage observer in function-local statics created on
 * first use; until they are set, now() returns the system's local time and a reported stage is
 * dropped.
 */
#include "databasemaintenancehooks.h"

namespace {

std::function<QDateTime()> &clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

std::function<void(const QString &)> &stageObserver()
{
    static std::function<void(const QString &)> observer;
    return observer;
}

}

namespace DatabaseMaintenanceHooks {

QDateTime now()
{
    const auto &clock = clockFunction();
    return clock ? clock() : QDateTime::currentDateTime();
}

void setClock(std::function<QDateTime()> clock)
{
    clockFunction() = std::move(clock);
}

void setRestoreStageObserver(std::function<void(const QString &)> observer)
{
    stageObserver() = std::move(observer);
}

void reportRestoreStage(const QString &stage)
{
    if (const auto &observer = stageObserver())
        observer(stage);
}

}
