/*
 * Runs submitted work one job at a time on a single worker thread that the first submit starts.
 * submit appends a shared Job to the deque under m_mutex. run pops jobs in order, records the one
 * in m_running, and makes its progress current on the worker while the work runs. It then marks
 * the job finished and notifies m_changed, the one condition variable that wait and the worker's
 * own sleep both use. cancel_all only sets cancel flags. shutdown also sets m_stopping and joins
 * the worker.
 */
#include "fileops/operation_queue.hpp"

#include "fileops/background_runner.hpp"
#include "fileops/staging.hpp"

namespace file_explorer {

// Joins the worker, so a job still running finishes, cancelled, before the queue's members go
// away.
OperationQueue::~OperationQueue() { shutdown(); }

OperationQueue::Ticket OperationQueue::submit(std::function<void()> work)
{
    auto job = std::make_shared<Job>();
    job->m_work = std::move(work);
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
        // Nothing runs any more: the work is told to stop before it starts.
        job->m_progress.request_cancel();
    }
    m_queued.push_back(job);
    // After a shutdown has joined the worker, this starts a fresh one. Since m_stopping stays set,
    // that worker runs the already-cancelled job and then returns.
    if (!m_worker.joinable())
        m_worker = std::thread([this] { run(); });
    m_changed.notify_all();
    return job;
}

bool OperationQueue::wait(const Ticket& ticket, std::optional<std::chrono::milliseconds> limit)
{
    std::unique_lock lock(m_mutex);
    // Reads the job's flag while holding the queue mutex. The worker sets that flag under the same
    // mutex, so no notify falls between this check and the sleep.
    auto done = [&] { return ticket->finished(); };
    if (!limit) {
        m_changed.wait(lock, done);
        return true;
    }
    return m_changed.wait_for(lock, *limit, done);
}

void OperationQueue::cancel_all()
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        m_running->m_progress.request_cancel();
    for (auto& job : m_queued)
        job->m_progress.request_cancel();
}

void OperationQueue::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Runs after m_stopping is set, so a job submitted in between is still cancelled, either here
    // or by submit.
    cancel_all();
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void OperationQueue::run()
{
    for (;;) {
        Ticket job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || !m_queued.empty(); });
            // Returns only on an empty queue. After a shutdown, jobs still queued run anyway, each
            // already asked to stop, so every ticket ends finished.
            if (m_queued.empty())
                return;
            job = m_queued.front();
            m_queued.pop_front();
            m_running = job;
        }
        {
            ProgressScope scope(&job->m_progress);
            try {
                job->m_work();
            } catch (...) {
                log_staging_warning("a file operation ended with an exception", {},
                                    worker_exception_text(std::current_exception()));
            }
            // Drops what the work captured while still on the worker, before the job counts as
            // finished.
            job->m_work = nullptr;
        }
        {
            std::lock_guard lock(m_mutex);
            {
                std::lock_guard job_lock(job->m_mutex);
                job->m_finished = true;
            }
            m_running.reset();
        }
        m_changed.notify_all();
    }
}

} // namespace file_explorer
