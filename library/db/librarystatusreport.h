#ifndef LIBRARYSTATUSREPORT_H
#define LIBRARYSTATUSREPORT_H

#include <QString>

struct LibraryAccessStatus;

// The part of a library program's start-up report that lists the registered libraries.

// "OK", "WARNING! Library does not exist on disk" or the read/write flags of the database.
QString libraryAccessStatusText(const LibraryAccessStatus &access);

// Logs "Libraries: ", then each registered library in registry order with its access status,
// at info level. The access checks run whatever the level.
void logLibrariesStatus();

#endif
