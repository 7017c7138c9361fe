/*
 * Keeps a per-thread pointer to the running operation's progress, which ProgressScope installs and
 * restores. Also measures a tree before a copy. measure_tree walks the tree with fstatat and
 * openat relative to each parent folder's descriptor, never following links, and adds up items and
 * regular-file bytes. snapshot copies the counters without a lock and copies the item name under
 * the progress mutex.
 */
#include "fileops/progress.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/fd.hpp"

namespace file_explorer {

namespace detail {
// Per thread, so a StopShield on one thread never hides a stop request from another.
thread_local int t_stop_shields = 0;
} // namespace detail

namespace {
thread_local OperationProgress* t_current = nullptr;

void measure_at(int parent_fd, const char* name, TreeSize& size, int depth)
{
    struct stat st {};
    if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    // Counts every item that could be stat'ed, folders and links included, but only regular files
    // add bytes. For example, a folder holding two 10-byte files gives 3 items and 20 bytes.
    ++size.items;
    if (S_ISREG(st.st_mode))
        size.bytes += std::uint64_t(st.st_size);
    // Deeper than any real tree: the copy itself reports the error.
    if (!S_ISDIR(st.st_mode) || depth > 4096 || stop_requested())
        return;
    // O_NOFOLLOW refuses a link put in place of the folder after the fstatat above.
    int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    vask_base::UniqueFd dir(fd);
    auto children = vask_base::read_directory(dir.get());
    if (!children)
        return;
    for (const auto& [child, type] : *children)
        measure_at(dir.get(), child.c_str(), size, depth + 1);
}
} // namespace

OperationProgress::Snapshot OperationProgress::snapshot() const
{
    Snapshot s;
    s.items_done = m_items_done.load(std::memory_order_relaxed);
    s.items_total = m_items_total.load(std::memory_order_relaxed);
    s.bytes_done = m_bytes_done.load(std::memory_order_relaxed);
    s.bytes_total = m_bytes_total.load(std::memory_order_relaxed);
    // Measured from when the progress was constructed, not from when the job started running.
    s.elapsed = std::chrono::steady_clock::now() - m_started;
    s.cancel_requested = cancel_requested();
    std::lock_guard lock(m_mutex);
    s.item = m_item;
    return s;
}

OperationProgress* current_progress() { return t_current; }

// Saves the previous pointer so that nested scopes restore it in reverse order.
ProgressScope::ProgressScope(OperationProgress* progress) : m_previous(t_current) { t_current = progress; }
ProgressScope::~ProgressScope() { t_current = m_previous; }

TreeSize measure_tree(const std::string& path)
{
    TreeSize size;
    // AT_FDCWD makes a relative path resolve against the working folder.
    measure_at(AT_FDCWD, path.c_str(), size, 0);
    return size;
}

} // namespace file_explorer
