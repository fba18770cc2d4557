#ifndef QUENTRA_BLOCKINGCALL_H
#define QUENTRA_BLOCKINGCALL_H

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace quentra {

// Runs call on receiver's thread and waits for it, for handlers that must ask
// an object of another thread (the main thread) for an answer. The wait ends
// early when the server stops or after timeoutMs; then call never runs and the
// result is false, which the handler answers with 503. Runs call directly
// when receiver lives on the calling thread. Use this instead of a blocking
// queued connection: stopping the server waits for handler threads on the
// main thread, and a handler blocked on the main thread would never finish.
[[nodiscard]] bool callBlocking(QObject *receiver, const std::function<void()> &call, int timeoutMs = 30000);

// True on a connection thread whose server is stopping.
bool serverStopping();

namespace detail {
// Set by the connection handler on its thread.
void setThreadStopFlag(std::shared_ptr<std::atomic_bool> flag);
}

} // namespace quentra

#endif
