#include "jobqueue.h"

JobQueue::JobQueue()
{
    m_workers.emplace_back([this] { workerLoop(); });
}

JobQueue::~JobQueue()
{
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> locker(m_queueLock);
        m_stopping = true;
        dropped.swap(m_jobs);
    }
    m_jobAvailable.notify_all();
    // Waiting jobs go now, unrun, rather than after the running one.
    dropped.clear();
    for (std::thread &worker : m_workers) {
        if (worker.joinable())
            worker.join();
    }
}

void JobQueue::enqueue(Job job)
{
    {
        std::lock_guard<std::mutex> locker(m_queueLock);
        m_jobs.push_back(std::move(job));
    }
    m_jobAvailable.notify_one();
}

std::size_t JobQueue::cancelPending()
{
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> locker(m_queueLock);
        dropped.swap(m_jobs);
    }
    // Destroyed here, outside the lock: a job's captures may take locks of their own.
    return dropped.size();
}

void JobQueue::workerLoop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> locker(m_queueLock);
            m_jobAvailable.wait(locker, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (job)
            job();
    }
}
