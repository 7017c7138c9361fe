#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace file_explorer {

// The text an operation stopped by its user fails with, inside the operation (the notice the
// user reads says what was and was not done).
inline constexpr const char* kCancelledText = "cancelled";

// What one running file operation has done so far, shared by the thread doing it and the window
// showing it. The worker adds; the window reads a snapshot and may ask it to stop. Counters are
// relaxed atomics: a snapshot may be a moment old, never torn.
class OperationProgress {
  public:
    struct Snapshot {
        std::uint64_t items_done = 0;
        std::uint64_t items_total = 0;
        std::uint64_t bytes_done = 0;
        std::uint64_t bytes_total = 0; // 0 while unknown or when the operation moves no bytes
        std::string item;              // the item being worked on, as the user knows it
        std::chrono::steady_clock::duration elapsed{};
        bool cancel_requested = false;
    };

    OperationProgress() : m_started(std::chrono::steady_clock::now()) {}

    void request_cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool cancel_requested() const { return m_cancel.load(std::memory_order_relaxed); }

    void add_totals(std::uint64_t items, std::uint64_t bytes)
    {
        m_items_total.fetch_add(items, std::memory_order_relaxed);
        m_bytes_total.fetch_add(bytes, std::memory_order_relaxed);
    }
    void add_bytes(std::uint64_t bytes)
    {
        m_bytes_done.fetch_add(bytes, std::memory_order_relaxed);
        if (m_observer)
            m_observer(*this);
    }
    void begin_item(std::string_view name)
    {
        std::lock_guard lock(m_mutex);
        m_item.assign(name);
    }
    void finish_item()
    {
        m_items_done.fetch_add(1, std::memory_order_relaxed);
        if (m_observer)
            m_observer(*this);
    }

    // Called on the working thread after each report; set before the operation starts (tests
    // stop an operation at a chosen point with it).
    void set_observer(std::function<void(OperationProgress&)> observer) { m_observer = std::move(observer); }

    Snapshot snapshot() const;

  private:
    std::chrono::steady_clock::time_point m_started;
    std::atomic<bool> m_cancel{false};
    std::atomic<std::uint64_t> m_items_done{0}, m_items_total{0}, m_bytes_done{0}, m_bytes_total{0};
    mutable std::mutex m_mutex;
    std::string m_item;
    std::function<void(OperationProgress&)> m_observer;
};

// The progress of the operation running on this thread, or none (the operation runs where it is
// called, for a test or a tool). File operations report into it and look at it between buffers
// and items, so that every layer of a copy stops at the same request without passing it along.
OperationProgress* current_progress();

// Makes `progress` the current one on this thread for the scope's life.
class ProgressScope {
  public:
    explicit ProgressScope(OperationProgress* progress);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

  private:
    OperationProgress* m_previous;
};

namespace detail {
extern thread_local int t_stop_shields;
} // namespace detail

// The failure of an operation that stopped because its user asked it to.
inline std::unexpected<vask_base::Error> cancelled_failure()
{
    return vask_base::failure(kCancelledText, vask_base::ErrorKind::Cancelled);
}

// True when the current operation's user asked it to stop and no StopShield hides that.
inline bool stop_requested()
{
    auto* progress = current_progress();
    return progress && detail::t_stop_shields == 0 && progress->cancel_requested();
}

// While one lives on this thread, a stop request is not seen. The steps that must run to their
// end once begun (removing a moved source, putting it back, publishing, cleaning up) run under
// one: a stop is honoured between items and while copying, never halfway through those.
class StopShield {
  public:
    StopShield() { ++detail::t_stop_shields; }
    ~StopShield() { --detail::t_stop_shields; }
    StopShield(const StopShield&) = delete;
    StopShield& operator=(const StopShield&) = delete;
};

// Reports to the current operation, when there is one.
inline void report_bytes(std::uint64_t bytes)
{
    if (auto* progress = current_progress())
        progress->add_bytes(bytes);
}

// At the start of one item of the current operation: false, and nothing reported, when its user
// asked it to stop.
inline bool begin_operation_item(std::string_view name)
{
    auto* progress = current_progress();
    if (!progress)
        return true;
    if (progress->cancel_requested())
        return false;
    progress->begin_item(name);
    return true;
}
inline void finish_operation_item()
{
    if (auto* progress = current_progress())
        progress->finish_item();
}
inline void add_operation_totals(std::uint64_t items, std::uint64_t bytes)
{
    if (auto* progress = current_progress())
        progress->add_totals(items, bytes);
}

// The items and regular-file bytes under `path` (itself included), never following links; what
// cannot be read counts as nothing. Used to give a copy a total before it starts.
struct TreeSize {
    std::uint64_t items = 0;
    std::uint64_t bytes = 0;
};
TreeSize measure_tree(const std::string& path);

} // namespace file_explorer
