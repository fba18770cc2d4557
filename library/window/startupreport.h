#ifndef STARTUPREPORT_H
#define STARTUPREPORT_H

// The library manager's start-up report: versions, system, the archive and QR tools beside
// the program, the server switch and every registered library with its access status.
// Lines go to the log at info level (a missing archive library at error); the checks run
// whatever the level.
void writeStartupReport();

#endif
