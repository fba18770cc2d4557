#ifndef REMOTEUPDATECOORDINATOR_H
#define REMOTEUPDATECOORDINATOR_H

#include <atomic>

class LibrariesUpdateCoordinator;

// The program's library update coordinator, which the HTTP API drives. Null until the program
// has created it (the console server's start command, or the library window); nothing resets it.
// Set on the main thread, read from connection threads, hence atomic.
extern std::atomic<LibrariesUpdateCoordinator *> librariesUpdateCoordinator;

#endif
