#ifndef JOBQUEUE_H
#define JOBQUEUE_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs jobs one at a time, in queue order, on a worker thread of its own.
// Any thread may enqueue or cancel; a job may do both itself. Destruction waits
// for the running job and drops the waiting ones; never destroy the queue from
// inside one of its jobs.
class JobQueue
{
public:
    using Job = std::function<void()>;

    JobQueue();
    ~JobQueue();
    JobQueue(const JobQueue &) = delete;
    JobQueue &operator=(const JobQueue &) = delete;

    void enqueue(Job job);
    // Drops every job that has not started; returns how many there were.
    std::size_t cancelPending();

private:
    void workerLoop();

    std::vector<std::thread> m_workers;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::mutex m_queueLock;
    std::condition_variable m_jobAvailable;
};

#endif
