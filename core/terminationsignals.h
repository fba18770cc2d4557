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

}

#endif // TERMINATIONSIGNALS_H
