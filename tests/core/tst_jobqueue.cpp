/*
 * Checks a queue that runs its jobs one after another on one other thread: their order, the
 * dropping of waiting jobs, calls made from inside a job, and what destruction waits for. Three of
 * the tests first park the worker in a gate job, so that the state "one runs, the rest wait" lasts
 * as long as they need. They act on the queue, open the gate, and read the results only after a
 * marker job or a joined thread shows that the work is over.
 */
#include "jobqueue.h"

#include <QTest>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A job that waits until the test opens the gate; `started` tells the test it runs.
struct Gate
{
    // A promise can be set only once, so a Gate serves one job run and one opening. Each promise
    // stands before its future because members are initialised in this order.
    std::promise<void> startedPromise;
    std::shared_future<void> started { startedPromise.get_future().share() };
    std::promise<void> openPromise;
    std::shared_future<void> open { openPromise.get_future().share() };

    // The job holds only a pointer to the gate, so the gate must live until the job has returned.
    // Whatever is passed as `then` runs after the opening, so a flag set there proves that the job
    // went to its end.
    JobQueue::Job job(std::function<void()> then = {})
    {
        return [this, then] {
            startedPromise.set_value();
            open.wait();
            if (then)
                then();
        };
    }
};

// Jobs write on the queue's thread while the test reads on its own, hence the lock and the copy
// that order() returns.
class Recorder
{
public:
    JobQueue::Job job(int n)
    {
        return [this, n] {
            std::lock_guard<std::mutex> locker(m_lock);
            m_order.push_back(n);
        };
    }
    std::vector<int> order()
    {
        std::lock_guard<std::mutex> locker(m_lock);
        return m_order;
    }

private:
    std::mutex m_lock;
    std::vector<int> m_order;
};

// Queues a marker job and waits until it has run: everything queued before it is done.
void drain(JobQueue &queue)
{
    std::promise<void> done;
    // If this marker were cancelled, the promise would stay unset and the wait would not end, so
    // nothing may drop waiting jobs meanwhile.
    queue.enqueue([&done] { done.set_value(); });
    done.get_future().wait();
}

} // namespace

class tst_JobQueue : public QObject
{
    Q_OBJECT
private slots:
    void runsInQueueOrderOnOneOtherThread()
    {
        JobQueue queue;
        Gate gate;
        Recorder recorder;
        std::thread::id workerId;
        queue.enqueue(gate.job([&workerId] { workerId = std::this_thread::get_id(); }));
        gate.started.wait();
        // Queued while the first job runs, from several threads at once.
        std::vector<std::thread> producers;
        for (int p = 0; p < 4; ++p) {
            // Producer and position share one number: producer 2, job 7 records 2007, and 2007 /
            // 1000 = 2 and 2007 % 1000 = 7 take it apart below.
            producers.emplace_back([&queue, &recorder, p] {
                for (int i = 0; i < 50; ++i)
                    queue.enqueue(recorder.job(p * 1000 + i));
            });
        }
        for (std::thread &producer : producers)
            producer.join();
        gate.openPromise.set_value();
        drain(queue);

        QVERIFY(workerId != std::this_thread::get_id());
        const std::vector<int> order = recorder.order();
        QCOMPARE(order.size(), size_t(200));
        // Per producer, strictly in the order queued.
        std::vector<int> last(4, -1);
        for (int n : order) {
            QVERIFY(n % 1000 > last[n / 1000]);
            last[n / 1000] = n % 1000;
        }
    }

    void cancelPendingDropsWaitingJobs()
    {
        JobQueue queue;
        QCOMPARE(queue.cancelPending(), size_t(0));

        Gate gate;
        Recorder recorder;
        std::atomic_bool runningFinished { false };
        auto capture = std::make_shared<int>(0);
        queue.enqueue(gate.job([&runningFinished] { runningFinished = true; }));
        gate.started.wait();
        queue.enqueue([capture, &recorder] { recorder.job(1)(); });
        queue.enqueue(recorder.job(2));
        // One reference here and one in the waiting job: the queue holds exactly one copy.
        QCOMPARE(capture.use_count(), 2L);

        // Counts the two waiting jobs, not the running one. The queue stays usable, as job 3
        // shows.
        QCOMPARE(queue.cancelPending(), size_t(2));
        QCOMPARE(capture.use_count(), 1L); // the dropped job is destroyed, not kept
        QCOMPARE(queue.cancelPending(), size_t(0));

        queue.enqueue(recorder.job(3));
        gate.openPromise.set_value();
        drain(queue);
        QVERIFY(runningFinished);
        QCOMPARE(recorder.order(), std::vector<int> { 3 });
    }

    void jobsMayQueueAndCancel()
    {
        JobQueue queue;
        Recorder recorder;
        std::promise<size_t> cancelled;
        // Calls the queue from its own worker thread, which would deadlock if the queue held its
        // lock while running a job. Job 3 is queued before the promise is set, so the marker from
        // drain() lands behind it.
        queue.enqueue([&] {
            queue.enqueue(recorder.job(1));
            queue.enqueue(recorder.job(2));
            const size_t count = queue.cancelPending();
            queue.enqueue(recorder.job(3));
            cancelled.set_value(count);
        });
        QCOMPARE(cancelled.get_future().get(), size_t(2));
        drain(queue);
        QCOMPARE(recorder.order(), std::vector<int> { 3 });
    }

    void destructionWaitsForRunningJobOnly()
    {
        auto queue = std::make_unique<JobQueue>();
        Gate gate;
        Recorder recorder;
        std::atomic_bool runningFinished { false };
        queue->enqueue(gate.job([&runningFinished] { runningFinished = true; }));
        gate.started.wait();
        // The last waiting job tells when the destructor has dropped it.
        struct Witness
        {
            std::promise<void> dropped;
            ~Witness() { dropped.set_value(); }
        };
        auto witness = std::make_unique<Witness>();
        std::future<void> dropped = witness->dropped.get_future();
        for (int i = 0; i < 5; ++i)
            queue->enqueue(recorder.job(i));
        // A shared_ptr keeps the lambda copyable, as std::function requires; a captured unique_ptr
        // would not compile there.
        queue->enqueue([w = std::shared_ptr<Witness>(std::move(witness)), &recorder] { recorder.job(99)(); });

        std::atomic_bool finishedWhenDestroyed { false };
        // The reset blocks until the gate opens, so doing it on the test's thread would hang. The
        // flag is copied right after the destructor returns.
        std::thread destroyer([&] {
            queue.reset();
            finishedWhenDestroyed = runningFinished.load();
        });
        dropped.wait(); // the destructor is under way while the first job still runs
        QVERIFY(!runningFinished);
        gate.openPromise.set_value();
        destroyer.join();

        QVERIFY(finishedWhenDestroyed);
        QVERIFY(recorder.order().empty());
    }

    void destructionOfIdleQueue()
    {
        // Odd rounds destroy the queue right after an enqueue, when the job may be waiting,
        // running or done; even rounds destroy one that never had a job.
        for (int i = 0; i < 20; ++i) {
            JobQueue queue;
            if (i % 2)
                queue.enqueue([] {});
        }
    }
};

QTEST_GUILESS_MAIN(tst_JobQueue)
#include "tst_jobqueue.moc"
