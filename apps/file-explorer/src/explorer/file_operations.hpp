#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "explorer/applied.hpp"
#include "fileops/background_runner.hpp"
#include "fileops/operation_queue.hpp"

namespace file_explorer {

class ExplorerContext;

// How a finished file operation's outcome is applied, on the UI thread, exactly as the same
// operation applied it when it ran inside apply: the notice, a reload, the clipboard, an undo record.
using ApplyOutcome = std::function<Applied(ExplorerContext&)>;

// One long file operation: what the status pill calls it, the items it reads, the items it moves
// away or deletes and the folders it puts new items into (to refuse what would conflict with it),
// and its work, which runs on the operation queue's thread with its own copies of its inputs and
// never touches the explorer.
struct FileOperation {
    std::string title;
    std::vector<std::filesystem::path> reads;
    std::vector<std::filesystem::path> changes;
    std::vector<std::filesystem::path> into;
    std::function<ApplyOutcome()> work;
};

// The explorer's file operations: every one goes to the operation queue, and the window waits for
// it a short while (`inline_wait`; none waits until it has finished, zero never waits). One that
// finishes within that is applied at once, as before; a longer one runs on while the window stays
// usable, shows its progress, and is applied when the explorer next takes finished operations.
// UI thread only.
class FileOperations {
  public:
    explicit FileOperations(std::optional<std::chrono::milliseconds> inline_wait) : m_inline_wait(inline_wait) {}
    FileOperations(const FileOperations&) = delete;
    FileOperations& operator=(const FileOperations&) = delete;

    // Why an operation reading `reads`, changing `changes` and writing into `into` must wait for
    // the queued ones (the notice), or none when it may be queued: it may not change what they
    // use or write into, nor use or write into what they change. Items are compared by what they
    // are, not how they are spelt: ".." and linked folders on the way name the same item.
    std::optional<std::string> conflict(const std::vector<std::filesystem::path>& reads,
                                        const std::vector<std::filesystem::path>& changes,
                                        const std::vector<std::filesystem::path>& into = {}) const;

    // Queues `operation`, answering `invocation` when a published command asked for it. Gives the
    // outcome to apply now when it finished within the wait; none when it runs on.
    std::optional<ApplyOutcome> start(FileOperation operation, std::optional<InvocationId> invocation);

    // The operations that have finished, in the order they were queued, each taken once.
    struct Finished {
        ApplyOutcome apply;
        std::optional<InvocationId> invocation;
    };
    std::vector<Finished> take_finished();

    bool busy() const { return !m_entries.empty(); }

    // What the status pill shows while operations run: the running one's title and progress, and
    // how many wait behind it.
    struct Shown {
        std::string title;
        OperationProgress::Snapshot progress;
        std::size_t waiting = 0;
    };
    std::optional<Shown> shown() const;

    // Asks the running operation and every waiting one to stop; each is applied as it ends.
    void cancel_all();
    // Stops everything and waits for the queue's thread (closing the window, the process ending).
    void shutdown();

  private:
    struct Entry {
        std::string title;
        std::vector<std::filesystem::path> reads; // all three as canonical_item/canonical_folder give
        std::vector<std::filesystem::path> changes;
        std::vector<std::filesystem::path> into;
        OperationQueue::Ticket ticket;
        std::shared_ptr<ApplyOutcome> outcome; // written by the work before its ticket finishes
        std::optional<InvocationId> invocation;
    };
    std::optional<std::chrono::milliseconds> m_inline_wait;
    std::deque<Entry> m_entries;
    OperationQueue m_queue;
};

// The status pill's line for a running operation: its title and item, the item and byte counts,
// and once they are known the rate and the time left.
std::string progress_line(const FileOperations::Shown& shown);

} // namespace file_explorer
