#ifndef ORGANIZERECOVERY_H
#define ORGANIZERECOVERY_H

#include "organizejournal.h"
#include "organizetypes.h"

#include <QList>
#include <QString>

// A run cut off before the library database followed its files (a crash, a kill, a power cut, a
// failed database update), found from its journal when the library is opened (findInterruptedRun),
// is finished here (the database follows the files, and files left under temporary names go on)
// or undone (the undo of the last run). Any thread; each call opens and removes its own database
// connection.
namespace OrganizeFiles {

// The database follows the files of the run; files the run left under temporary names go on to
// their targets or back. What it does to files is appended to the journal first, so the run can
// still be undone afterwards. False with `error` when the database could not be updated, or
// when some comic's file is not where the run left it (listed in `failures`).
bool finishInterruptedRun(const QString &libraryPath, const QString &journalPath, QList<FileFailure> *failures,
                          QString *error);

}

#endif
