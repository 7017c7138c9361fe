/*
 * Wraps raw Linux descriptor calls for the rest of the platform. UniqueFd owns a descriptor, and
 * open_directory and DirectoryStream read a folder in batches with getdents64. read_all reads a
 * descriptor to its end under a size limit, and sync_file_system flushes a whole file system.
 * Interrupted calls are retried where the loops check EINTR, and failures come back as OS error
 * results. Atomic counters in the fault namespace let tests make directory reads or the next sync
 * fail.
 */
#include "platform/base/fd.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/base/os_error.hpp"

namespace vask_base {

// Closes the descriptor it held, ignoring what close says, before taking the new one. Move
// assignment and the destructor go through here.
void UniqueFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

// An empty holder closes to success.
Status UniqueFd::close()
{
    if (m_fd < 0)
        return {};
    // The descriptor is gone whatever close answers; EINTR must not be retried on Linux.
    if (::close(std::exchange(m_fd, -1)) != 0)
        return last_os_failure();
    return {};
}

// O_CLOEXEC keeps the descriptor from leaking into programs this process starts.
Result<UniqueFd> open_directory(int at, const char* path)
{
    int fd;
    do {
        fd = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return last_os_failure();
    return UniqueFd(fd);
}

namespace {
// Layout of struct linux_dirent64: u64 inode, s64 offset, u16 record length, u8 type, name.
constexpr std::size_t kReclenOffset = 16;
constexpr std::size_t kTypeOffset = 18;
constexpr std::size_t kNameOffset = 19;


// Reads still to let through before the injected failure; -1 means the seam is off.
std::atomic<int> s_reads_before_failure{-1};
std::atomic<int> s_injected_error{0};
// The error for the next sync, with 0 meaning none.
std::atomic<int> s_sync_error{0};

} // namespace

namespace fault {
void fail_directory_read_after(int reads, int error)
{
    // The error is stored before the count, so a read that sees the new count also finds its
    // error.
    s_injected_error = error;
    s_reads_before_failure = reads;
}
void fail_next_sync(int error) { s_sync_error = error; }
} // namespace fault

// Whether the test seam says this read fails; counts the reads it lets through.
static bool injected_failure()
{
    // With a count of 2, the first two reads step it to 1 and then 0 and pass. The third steps it
    // to -1 and fails, and later reads see -1 and pass. A failed compare_exchange reloads left, so
    // racing readers each take their own step.
    int left = s_reads_before_failure.load();
    while (left >= 0) {
        if (s_reads_before_failure.compare_exchange_weak(left, left - 1))
            return left == 0;
    }
    return false;
}

Result<std::vector<std::pair<std::string, unsigned char>>> read_directory(int dir_fd)
{
    std::vector<std::pair<std::string, unsigned char>> entries;
    // The stream's buffer is large for a stack that recursive walks descend.
    auto stream = std::make_unique<DirectoryStream>(dir_fd);
    // Each name is copied into a std::string because the view dies with the call.
    auto walked = stream->for_each([&](std::string_view name, unsigned char type) { entries.emplace_back(name, type); });
    if (!walked)
        return std::unexpected(std::move(walked.error()));
    return entries;
}

Result<bool> DirectoryStream::fill()
{
    // Offset and length are cleared first, so a failed read leaves no old records for take to
    // return.
    m_offset = 0;
    m_length = 0;
    if (injected_failure())
        return failure(Error::os(s_injected_error.load()));
    long n;
    do {
        n = ::syscall(SYS_getdents64, m_fd, m_buffer, sizeof m_buffer);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return last_os_failure();
    m_length = n;
    // getdents64 returns 0 bytes at the end of the folder, which becomes false.
    return n > 0;
}

std::pair<std::string_view, unsigned char> DirectoryStream::take()
{
    const char* record = m_buffer + m_offset;
    unsigned short length;
    // The record length is copied out with memcpy rather than read through a cast. It includes the
    // record's padding, so adding it lands on the next record.
    std::memcpy(&length, record + kReclenOffset, sizeof length);
    m_offset += length;
    const char* name = record + kNameOffset;
    // The kernel ends each name with a NUL, so strlen finds its length.
    return {std::string_view(name, std::strlen(name)), static_cast<unsigned char>(record[kTypeOffset])};
}

Result<std::string> read_all(int fd, std::size_t limit)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return last_os_failure();
        if (n == 0)
            return bytes;
        // bytes never grows past limit, so the subtraction cannot wrap. With a limit of 10 and 8
        // bytes held, a read of 3 fails with EFBIG and keeps nothing of it.
        if (std::size_t(n) > limit - bytes.size())
            return failure(Error::os(EFBIG));
        bytes.append(buffer, std::size_t(n));
    }
}

Status sync_file_system(const char* path)
{
    // exchange clears the injected error, so only the next call fails.
    if (int injected = s_sync_error.exchange(0); injected != 0)
        return failure(Error::os(injected));
    auto dir = open_directory(AT_FDCWD, path);
    if (!dir)
        return std::unexpected(std::move(dir.error()));
    // syncfs flushes every file on the file system that holds the directory, not only the
    // directory itself.
    if (::syncfs(dir->get()) != 0)
        return last_os_failure();
    return {};
}

} // namespace vask_base
