/*
 * Answers each request by setting its base, planning, and emitting the rows with the request's
 * generation, on the calling thread.
 */
#include "planworker.h"

namespace OrganizeFiles {

PlanWorker::PlanWorker(const QList<ComicEntry> &entries, const QString &base, Mode mode)
    : m_planner(entries, base, mode)
{
}

void PlanWorker::build(const QString &pattern, const QString &base, const Overrides &overrides, qulonglong generation)
{
    m_planner.setBase(base);
    emit built(m_planner.plan(pattern, overrides), generation);
}

}
