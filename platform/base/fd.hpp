#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"

namespace vask_base {

// Owns one file descriptor and closes it when dropped.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool is_valid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1);
    // Closes now and reports what close said: on network and FUSE file systems a failed write
    // may only show here, so every written file is closed through this.
    Status close();

private:
    int m_fd = -1;
};

// Opens `path` as a directory for reading (relative to `at`, which may be AT_FDCWD).
Result<UniqueFd> open_directory(int at, const char* path);

// Walks the names of an open directory with getdents64, skipping "." and "..".
class DirectoryStream {
public:
    explicit DirectoryStream(int dir_fd) : m_fd(dir_fd) {}

    // Calls `visit(name, d_type)` for each entry. `name` views the stream's buffer, is valid only
    // during the call, and is followed by a NUL byte, so `name.data()` can be passed to system calls.
    // A failed read is an error, never the end of the folder: callers that copy, move or delete
    // must not take a partial walk for the whole folder.
    template <typename Visit>
    Status for_each(Visit&& visit)
    {
        for (;;) {
            auto more = fill();
            if (!more)
                return std::unexpected(std::move(more.error()));
            if (!*more)
                return {};
            while (m_offset < m_length) {
                auto [name, type] = take();
                if (name == "." || name == "..")
                    continue;
                visit(name, type);
            }
        }
    }

private:
    // Reads the next batch; false at the end of the folder.
    Result<bool> fill();
    std::pair<std::string_view, unsigned char> take();

    int m_fd;
    long m_length = 0;
    long m_offset = 0;
    alignas(8) char m_buffer[32768];
};

// Every entry of the open directory `dir_fd` with its d_type (DT_UNKNOWN where the file system
// does not tell), read whole before any is used, so that the caller may change the folder while
// it goes through them. A failed read is an error, as for DirectoryStream.
Result<std::vector<std::pair<std::string, unsigned char>>> read_directory(int dir_fd);

// Reads `fd` to its end; a content longer than `limit` bytes fails with EFBIG.
Result<std::string> read_all(int fd, std::size_t limit = std::string::npos);

// Flushes the file system holding `path` to stable storage (syncfs), so that what was written
// there survives a crash or an unplugged device.
Status sync_file_system(const char* path);

namespace fault {
// A seam for tests of read errors, which a local file system cannot be made to produce on
// demand: after `reads` more successful directory reads, the next one fails with `error` (one
// failure, then reads work again). A negative count turns the seam off.
void fail_directory_read_after(int reads, int error);
// The next sync_file_system call fails with `error` (0 turns the seam off).
void fail_next_sync(int error);
} // namespace fault

} // namespace vask_base
