#include "explorer/file_operations.hpp"

#include <algorithm>

#include "i18n/messages.hpp"
#include "model/formatting.hpp"
#include "model/workspace_roots.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer {

namespace fs = std::filesystem;

namespace {

// The item `path` names, spelt canonically: its folder resolved (links and ".." on the way), its
// own name kept, since an operation on a link works on the link.
fs::path canonical_item(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (ec || !absolute.has_filename())
        return fs::weakly_canonical(path, ec);
    auto parent = fs::weakly_canonical(absolute.parent_path(), ec);
    return ec ? absolute : parent / absolute.filename();
}

// A folder new items go into, resolved whole.
fs::path canonical_folder(const fs::path& path)
{
    std::error_code ec;
    auto resolved = fs::weakly_canonical(path, ec);
    return ec ? fs::absolute(path, ec).lexically_normal() : resolved;
}

template <typename Canonical>
std::vector<fs::path> canonical_all(const std::vector<fs::path>& paths, Canonical canonical)
{
    std::vector<fs::path> out;
    out.reserve(paths.size());
    for (const auto& path : paths)
        out.push_back(canonical(path));
    return out;
}

bool overlaps(const fs::path& a, const fs::path& b)
{
    return path_starts_with(a, b) || path_starts_with(b, a);
}

std::optional<fs::path> first_overlap(const std::vector<fs::path>& ours, const std::vector<fs::path>& theirs)
{
    for (const auto& a : ours)
        for (const auto& b : theirs)
            if (overlaps(a, b))
                return b;
    return std::nullopt;
}

// Whether `folder`, which new items go into, goes with `item`: it is the item or lies inside it.
// Items inside the folder are no concern of an operation that only adds to it.
bool goes_with(const fs::path& folder, const fs::path& item) { return path_starts_with(folder, item); }

// The first of the running operation's folders that one of `ours` takes away.
std::optional<fs::path> first_folder_taken(const std::vector<fs::path>& ours, const std::vector<fs::path>& folders)
{
    for (const auto& folder : folders)
        for (const auto& item : ours)
            if (goes_with(folder, item))
                return folder;
    return std::nullopt;
}

// The first of the running operation's items that would take away one of our folders.
std::optional<fs::path> first_item_taking(const std::vector<fs::path>& folders, const std::vector<fs::path>& items)
{
    for (const auto& folder : folders)
        for (const auto& item : items)
            if (goes_with(folder, item))
                return item;
    return std::nullopt;
}

std::string item_name(const fs::path& path)
{
    auto name = path.filename();
    if (name.empty())
        name = path.parent_path().filename();
    return name.empty() ? vask_base::lossy_utf8(path) : vask_base::lossy_utf8(name);
}

// "1 min 5 s", "40 s": the time left, rounded up to whole seconds.
std::string duration_text(double seconds)
{
    auto whole = std::uint64_t(seconds + 0.999);
    if (whole < 60)
        return i18n::message_with_args("files-op-seconds", {{"seconds", double(whole)}});
    if (whole < 3600)
        return i18n::message_with_args("files-op-minutes", {{"minutes", double(whole / 60)}, {"seconds", double(whole % 60)}});
    return i18n::message_with_args("files-op-hours", {{"hours", double(whole / 3600)}, {"minutes", double(whole / 60 % 60)}});
}

} // namespace

std::optional<std::string> FileOperations::conflict(const std::vector<fs::path>& reads_given,
                                                    const std::vector<fs::path>& changes_given,
                                                    const std::vector<fs::path>& into_given) const
{
    if (m_entries.empty())
        return std::nullopt;
    const auto reads = canonical_all(reads_given, canonical_item);
    const auto changes = canonical_all(changes_given, canonical_item);
    const auto into = canonical_all(into_given, canonical_folder);
    for (const auto& entry : m_entries) {
        auto used = first_overlap(changes, entry.reads);
        if (!used)
            used = first_overlap(changes, entry.changes);
        if (!used)
            used = first_folder_taken(changes, entry.into);
        if (!used)
            used = first_overlap(reads, entry.changes);
        if (!used)
            used = first_item_taking(into, entry.changes);
        if (used)
            return i18n::message_with_args("files-op-busy", {{"operation", entry.title}, {"name", item_name(*used)}});
    }
    return std::nullopt;
}

std::optional<ApplyOutcome> FileOperations::start(FileOperation operation, std::optional<InvocationId> invocation)
{
    auto outcome = std::make_shared<ApplyOutcome>();
    auto ticket = m_queue.submit([work = std::move(operation.work), outcome]() mutable {
        try {
            *outcome = work();
        } catch (...) {
            std::string text = worker_exception_text(std::current_exception());
            *outcome = [text](ExplorerContext&) { return Applied::failed(text); };
        }
    });
    m_entries.push_back(Entry{std::move(operation.title), canonical_all(operation.reads, canonical_item),
                              canonical_all(operation.changes, canonical_item),
                              canonical_all(operation.into, canonical_folder), ticket, outcome, invocation});
    // Only the first of the queue can finish within the wait; one behind others runs on. A wait
    // of zero lets every operation run on, even one that happens to be done already.
    if (m_entries.size() == 1 && m_inline_wait != std::chrono::milliseconds(0) && m_queue.wait(ticket, m_inline_wait)) {
        m_entries.pop_back();
        return std::move(*outcome);
    }
    return std::nullopt;
}

std::vector<FileOperations::Finished> FileOperations::take_finished()
{
    std::vector<Finished> out;
    while (!m_entries.empty() && m_entries.front().ticket->finished()) {
        auto& entry = m_entries.front();
        out.push_back(Finished{std::move(*entry.outcome), entry.invocation});
        m_entries.pop_front();
    }
    return out;
}

std::optional<FileOperations::Shown> FileOperations::shown() const
{
    if (m_entries.empty())
        return std::nullopt;
    const auto& first = m_entries.front();
    return Shown{first.title, first.ticket->progress().snapshot(), m_entries.size() - 1};
}

void FileOperations::cancel_all()
{
    for (auto& entry : m_entries)
        entry.ticket->progress().request_cancel();
}

void FileOperations::shutdown()
{
    cancel_all();
    m_queue.shutdown();
}

std::string progress_line(const FileOperations::Shown& shown)
{
    const auto& p = shown.progress;
    if (p.cancel_requested)
        return i18n::message_with_args("files-op-stopping", {{"operation", shown.title}});
    std::string line = shown.title;
    if (!p.item.empty())
        line += " “" + p.item + "”";
    if (p.items_total > 1)
        line += " · " + i18n::message_with_args("files-op-items", {{"done", double(std::min(p.items_done + 1, p.items_total))},
                                                                   {"total", double(p.items_total)}});
    if (p.bytes_total > 0) {
        const auto done = std::min(p.bytes_done, p.bytes_total);
        line += " · " + i18n::message_with_args("files-op-bytes", {{"done", format_bytes(done)}, {"total", format_bytes(p.bytes_total)}});
        const double seconds = std::chrono::duration<double>(p.elapsed).count();
        // A rate from the first second is noise; the time left follows the rate.
        if (seconds >= 1.0 && done > 0) {
            const double rate = double(done) / seconds;
            line += " · " + i18n::message_with_args("files-op-rate", {{"rate", format_bytes(std::uint64_t(rate))}});
            line += " · " + i18n::message_with_args("files-op-left", {{"time", duration_text(double(p.bytes_total - done) / rate)}});
        }
    }
    if (shown.waiting > 0)
        line += " · " + i18n::message_with_args("files-op-waiting", {{"count", double(shown.waiting)}});
    return line;
}

} // namespace file_explorer
