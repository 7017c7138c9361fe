/*
 * Copies a file or folder tree, or generates content of a given size, into an unused name in a
 * target folder, in steps bounded by a byte budget. of_item or generated measures everything up
 * front into a byte total and an entry list, with the root first under an empty relative path.
 * step walks the entries in order, creating folders and opening files, and copy_some moves at most
 * one buffer per call. The progress fields carry state between step calls, and remove_output
 * deletes the written output and resets that progress.
 */
#include "platform/nearby-sim/item_copy.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/base/fs.hpp"
#include "platform/base/utf8.hpp"

namespace vask_nearby_sim {

namespace fs = std::filesystem;
using vask_base::Error;
using vask_base::failure;

namespace {

// Upper bound on the bytes one copy_some call moves, whatever the budget.
constexpr std::size_t kBufferBytes = 64 * 1024;

// The generated content's byte at `offset`: a pattern a test can check.
std::uint8_t generated_byte(std::uint64_t offset)
{
    // Example: offset 0 gives 7, offset 1 gives 38, and offset 9 gives 286 & 0xFF = 30.
    return std::uint8_t((offset * 31 + 7) & 0xFF);
}

// `name` in `folder`, or "name (2)", "name (3)" … when taken.
vask_base::Result<fs::path> free_name(const fs::path& folder, const std::string& name)
{
    // Example: with "a.txt" and "a.txt (2)" taken, the result is "a.txt (3)". The suffix goes
    // after the whole name, extension included. Gives up after 9,999 tries.
    for (int n = 1; n < 10'000; ++n) {
        fs::path candidate = folder / (n == 1 ? name : fmt::format("{} ({})", name, n));
        std::error_code error;
        // symlink_status does not follow links, so a dangling link still counts as a taken name.
        const auto status = fs::symlink_status(candidate, error);
        if (error && error != std::errc::no_such_file_or_directory)
            return failure(Error::os(error.value()));
        if (!fs::exists(status))
            return candidate;
    }
    return failure("no free name for " + name, vask_base::ErrorKind::AlreadyExists);
}

vask_base::Status write_all(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // An interrupted write is retried. A short write advances the pointer and loops for the
        // rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure(Error::os(errno));
        data += n;
        size -= std::size_t(n);
    }
    return {};
}

} // namespace

vask_base::Result<ItemCopy> ItemCopy::of_item(const fs::path& source_path, const fs::path& target_folder)
{
    // Trailing slashes are removed first, so "dir/" has the filename "dir" rather than an empty
    // one.
    const fs::path source(std::string(vask_base::without_trailing_slashes(source_path)));
    const std::string name = source.filename().string();
    if (name.empty() || name == "." || name == "..")
        return failure("the item has no name to send it under", vask_base::ErrorKind::InvalidInput);
    std::error_code error;
    // Links are not followed, so a symlink given as the item falls to the "neither a file nor a
    // folder" branch.
    const auto status = fs::symlink_status(source, error);
    if (error)
        return failure(Error::os(error.value()));
    ItemCopy copy;
    copy.m_source = source;
    if (fs::is_regular_file(status)) {
        const auto size = fs::file_size(source, error);
        if (error)
            return failure(Error::os(error.value()));
        // A single file is one entry with an empty relative path, which means the target itself.
        copy.m_entries.push_back({{}, false, size});
        copy.m_total = size;
    } else if (fs::is_directory(status)) {
        copy.m_entries.push_back({{}, true, 0});
        // A folder is listed before its contents, which open_entry needs because mkdir does not
        // create missing parents.
        fs::recursive_directory_iterator it(source, fs::directory_options::none, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const auto entry_status = it->symlink_status(error);
            if (error)
                break;
            const fs::path relative = it->path().lexically_relative(source);
            // Symlinks, sockets and other non-file, non-folder entries inside the tree are left
            // out and not counted.
            if (fs::is_directory(entry_status)) {
                copy.m_entries.push_back({relative, true, 0});
            } else if (fs::is_regular_file(entry_status)) {
                const auto size = it->file_size(error);
                if (error)
                    break;
                copy.m_entries.push_back({relative, false, size});
                copy.m_total += size;
            }
        }
        if (error)
            return failure(Error::os(error.value()));
    } else {
        return failure(vask_base::lossy_utf8(std::string_view(name)) + " is neither a file nor a folder",
                       vask_base::ErrorKind::InvalidInput);
    }
    // The free name is picked here. Writing uses mkdir and O_EXCL, which fail on an existing name
    // rather than overwrite it.
    auto target = free_name(target_folder, name);
    if (!target)
        return failure(target.error());
    copy.m_target = std::move(*target);
    return copy;
}

vask_base::Result<ItemCopy> ItemCopy::generated(std::string name, std::uint64_t size,
                                                const fs::path& target_folder)
{
    ItemCopy copy;
    // m_source stays empty, which open_entry and copy_some take as the sign to generate bytes
    // instead of reading them.
    copy.m_entries.push_back({{}, false, size});
    copy.m_total = size;
    auto target = free_name(target_folder, name);
    if (!target)
        return failure(target.error());
    copy.m_target = std::move(*target);
    return copy;
}

vask_base::Status ItemCopy::open_entry(const Entry& entry)
{
    // An empty relative path writes to m_target itself.
    const fs::path out = entry.relative.empty() ? m_target : m_target / entry.relative;
    if (entry.is_folder) {
        // mkdir fails when the folder already exists, as well as when a parent is missing.
        if (::mkdir(out.c_str(), 0755) != 0)
            return failure(Error::os(errno));
        return {};
    }
    if (!m_source.empty()) {
        const fs::path in = entry.relative.empty() ? m_source : m_source / entry.relative;
        // O_NOFOLLOW refuses an entry that was replaced by a link after it was measured.
        m_in = vask_base::UniqueFd(::open(in.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!m_in.is_valid())
            return failure(Error::os(errno));
    }
    m_out =
        vask_base::UniqueFd(::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!m_out.is_valid())
        return failure(Error::os(errno));
    return {};
}

// Copies at most `budget` bytes of the open entry; fewer when it ends (or its source shrank).
vask_base::Result<std::uint64_t> ItemCopy::copy_some(std::uint64_t budget)
{
    // The entry at m_next must already be open; step makes sure of that before calling.
    const Entry& entry = m_entries[m_next];
    std::array<std::uint8_t, kBufferBytes> buffer;
    const std::size_t want =
        std::size_t(std::min<std::uint64_t>({budget, entry.size - m_entry_done, buffer.size()}));
    std::size_t got = 0;
    if (m_source.empty()) {
        for (std::size_t i = 0; i < want; ++i)
            buffer[i] = generated_byte(m_entry_done + i);
        got = want;
    } else {
        for (;;) {
            // A single read. Fewer bytes than wanted are returned as is, and step loops for more.
            const ssize_t n = ::read(m_in.get(), buffer.data(), want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failure(Error::os(errno));
            got = std::size_t(n);
            break;
        }
    }
    if (auto written = write_all(m_out.get(), buffer.data(), got); !written)
        return failure(written.error());
    m_entry_done += got;
    // A read returning 0 while bytes remain means the file ended early. The remainder goes
    // straight into m_done so progress still reaches m_total, and m_entry_done jumps to the size
    // so step moves on. Example: measured at 100 bytes, only 60 readable, so 40 are added here.
    if (got == 0 && want > 0) {
        // The source got shorter since it was measured: what is missing counts as done.
        m_done += entry.size - m_entry_done;
        m_entry_done = entry.size;
    }
    return got;
}

vask_base::Status ItemCopy::step(std::uint64_t budget)
{
    // The target's parent is created once per run. remove_output clears m_started, so the next run
    // creates it again.
    if (!m_started) {
        std::error_code error;
        fs::create_directories(m_target.parent_path(), error);
        if (error)
            return failure(Error::os(error.value()));
        m_started = true;
    }
    while (m_next < m_entries.size()) {
        const Entry& entry = m_entries[m_next];
        if (!m_entry_open) {
            if (auto opened = open_entry(entry); !opened)
                return opened;
            m_entry_open = true;
            m_entry_done = 0;
        }
        if (!entry.is_folder && m_entry_done < entry.size) {
            // Budget spent: returns with the entry still open, and the next call carries on with
            // it.
            if (budget == 0)
                return {};
            auto copied = copy_some(budget);
            if (!copied)
                return failure(copied.error());
            budget -= *copied;
            m_done += *copied;
            // Copied something but the entry is not finished: loops to copy more of the same
            // entry.
            if (m_entry_done < entry.size)
                continue;
        }
        // The result of close is checked, so an error from closing is reported. Folders never set
        // m_out.
        if (m_out.is_valid())
            if (auto closed = m_out.close(); !closed)
                return closed;
        m_in.reset();
        m_entry_open = false;
        ++m_next;
    }
    return {};
}

void ItemCopy::remove_output()
{
    m_in.reset();
    m_out.reset();
    if (m_started) {
        std::error_code ignored;
        // Errors are ignored. Output is only removed when step started writing; m_total and
        // m_target are kept, so the copy can run again from the start.
        fs::remove_all(m_target, ignored);
    }
    m_started = false;
    m_entry_open = false;
    m_next = 0;
    m_done = 0;
    m_entry_done = 0;
}

} // namespace vask_nearby_sim
