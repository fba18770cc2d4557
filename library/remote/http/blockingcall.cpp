#include "blockingcall.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

namespace quentra {

namespace {

thread_local std::shared_ptr<std::atomic_bool> threadStopFlag;

struct CallState {
    QMutex mutex;
    QWaitCondition done;
    bool started = false;
    bool finished = false;
    bool cancelled = false;
};

} // namespace

namespace detail {
void setThreadStopFlag(std::shared_ptr<std::atomic_bool> flag)
{
    threadStopFlag = std::move(flag);
}
} // namespace detail

bool serverStopping()
{
    return threadStopFlag && threadStopFlag->load();
}

bool callBlocking(QObject *receiver, const std::function<void()> &call, int timeoutMs)
{
    if (!receiver || serverStopping())
        return false;
    if (receiver->thread() == QThread::currentThread()) {
        call();
        return true;
    }
    auto state = std::make_shared<CallState>();
    const bool posted = QMetaObject::invokeMethod(
            receiver,
            [state, call] {
                {
                    QMutexLocker locker(&state->mutex);
                    if (state->cancelled)
                        return;
                    state->started = true;
                }
                // The caller waits until finished is set, so call may run
                // without the lock.
                call();
                QMutexLocker locker(&state->mutex);
                state->finished = true;
                state->done.wakeAll();
            },
            Qt::QueuedConnection);
    if (!posted)
        return false;

    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&state->mutex);
    while (!state->finished) {
        // Short slices so a stopping server is noticed at once.
        state->done.wait(&state->mutex, QDeadlineTimer(qMin<qint64>(50, qMax<qint64>(0, deadline.remainingTime()))));
        if (state->finished)
            break;
        // A call that has started runs on the receiver's thread, which is
        // therefore not waiting for us: wait for it to end, since it may use
        // what the caller owns. One that has not started never will.
        if (!state->started && (serverStopping() || deadline.hasExpired())) {
            state->cancelled = true;
            return false;
        }
    }
    return true;
}

} // namespace quentra
