#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/base/result.hpp"

// File helpers shared by the account stores.
namespace accounts::detail {

// Creates `folder` and its missing parents; folders it creates get `mode`.
vask_base::Status create_folders(const std::filesystem::path& folder, mode_t mode);

// Replaces `file` with `content` atomically: written to a new file beside it with `mode`, flushed,
// then renamed over it. Readers see the old content or the new, never a part.
vask_base::Status write_atomically(const std::filesystem::path& file, std::string_view content, mode_t mode);

// Reads a whole regular file of at most `limit` bytes without following a link at its name;
// NotFound when it does not exist.
vask_base::Result<std::string> read_small_file(const std::filesystem::path& file, std::size_t limit);

// Reads `fd` to its end, but never more than `limit` + 1 bytes, so that a caller tells an oversized
// file by a result longer than `limit` without reading all of it.
vask_base::Result<std::string> read_up_to(int fd, std::size_t limit);

// Holds an exclusive advisory lock on `file` (created when missing) while alive.
class FileLock {
  public:
    static vask_base::Result<FileLock> acquire(const std::filesystem::path& file);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    ~FileLock();

  private:
    explicit FileLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace accounts::detail
