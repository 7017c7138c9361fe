#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "fileops/progress.hpp"

namespace file_explorer {

// The one queue of long file operations: a worker thread of its own runs them one at a time, in
// the order they were submitted, each with its progress current on that thread (progress.hpp).
// The thread starts with the first operation. Dropping the queue stops every operation (each
// stops at its next buffer or item, cleaning up as a failure would) and waits for the worker.
class OperationQueue {
  public:
    // One submitted operation: its progress, and whether it has finished.
    class Job {
      public:
        OperationProgress& progress() { return m_progress; }
        const OperationProgress& progress() const { return m_progress; }
        bool finished() const
        {
            std::lock_guard lock(m_mutex);
            return m_finished;
        }

      private:
        friend class OperationQueue;
        OperationProgress m_progress;
        std::function<void()> m_work;
        mutable std::mutex m_mutex;
        bool m_finished = false;
    };
    using Ticket = std::shared_ptr<Job>;

    OperationQueue() = default;
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // Queues `work` behind every operation submitted before it. A work that throws is caught;
    // the work itself is expected to hand its outcome over before it returns.
    Ticket submit(std::function<void()> work);

    // Waits until `ticket` has finished or `limit` has passed (none: until it has finished).
    // True when it has finished.
    bool wait(const Ticket& ticket, std::optional<std::chrono::milliseconds> limit);

    // Asks every queued and running operation to stop.
    void cancel_all();

    // Stops every operation and waits for the worker to end; the queue takes no more work.
    void shutdown();

  private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Ticket> m_queued;
    Ticket m_running;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace file_explorer
