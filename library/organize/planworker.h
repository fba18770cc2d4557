#ifndef PLANWORKER_H
#define PLANWORKER_H

#include "planner.h"

#include <QObject>

namespace OrganizeFiles {

// Runs the planner on a thread of its own, so the dialog stays responsive while the user types.
// Lives on that thread; requests arrive and plans leave through queued connections, tagged
// with the generation of their request.
class PlanWorker : public QObject
{
    Q_OBJECT
public:
    PlanWorker(const QList<ComicEntry> &entries, const QString &base, Mode mode);

public slots:
    void build(const QString &pattern, const QString &base, const OrganizeFiles::Overrides &overrides,
               qulonglong generation);

signals:
    void built(const QList<OrganizeFiles::PlannedMove> &moves, qulonglong generation);

private:
    Planner m_planner;
};

}

#endif
