#ifndef TERMINATIONSIGNALS_H
#define TERMINATIONSIGNALS_H

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace Zimbrel {

// Turns SIGINT and SIGTERM into a call of `handler` from the event loop, so that a program
// stopped by its user or by the end of a desktop session shuts down in order and leaves no lock
// file or half-written setting behind. The signals are handled while the notifier lives; null
// when the signals cannot be caught.
std::unique_ptr<QSocketNotifier> onTerminationSignals(std::function<void()> handler);

// A peer that goes away while the process writes to it (a remote reader leaving in the middle of
// a page, a viewer that quits) makes that write fail with EPIPE instead of ending the process.
// Writes that take no flag against the signal (sendfile, writes to pipes) rely on this. For the
// whole process: the programs call it before their first thread starts, and the HTTP kit again
// when it starts listening, whoever hosts it. Children started with QProcess get the default back.
void ignoreBrokenPipes();

}

#endif // TERMINATIONSIGNALS_H
