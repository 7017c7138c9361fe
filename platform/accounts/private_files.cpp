/*
 * File helpers for the account stores: they build private folders, replace a file atomically
 * through a randomly named file beside it, read with a bound that catches an oversized file
 * without reading all of it, and hold an exclusive flock for an object's lifetime.
 * write_atomically and read_small_file work as a pair for whole-file rewrites. FileLock lets a
 * read-change-write sequence run without another process interleaving. Each of the three opens
 * uses O_NOFOLLOW, so a symbolic link at the name makes the call fail.
 */
#include "platform/accounts/private_files.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/base/os_error.hpp"

namespace accounts::detail {

namespace fs = std::filesystem;

vask_base::Status create_folders(const fs::path& folder, mode_t mode)
{
    if (folder.empty())
        return {};
    struct stat st {};
    // An existing path ends the walk. A folder is success whatever its mode, and anything else is
    // ENOTDIR.
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? vask_base::Status{} : vask_base::failure(vask_base::Error::os(ENOTDIR));
    // Parents are created first. The check stops the recursion at the root, whose parent is
    // itself.
    if (folder.has_parent_path() && folder.parent_path() != folder)
        if (auto parent = create_folders(folder.parent_path(), mode); !parent)
            return parent;
    // EEXIST is accepted because another process may create the folder between the stat and this
    // mkdir.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
        return vask_base::last_os_failure();
    return {};
}

vask_base::Status write_atomically(const fs::path& file, std::string_view content, mode_t mode)
{
    // The random suffix keeps concurrent writers off each other's partial file. The pid is only a
    // fallback when getrandom fails.
    unsigned long long salt = 0;
    if (::getrandom(&salt, sizeof salt, 0) != sizeof salt)
        salt = static_cast<unsigned long long>(::getpid());
    fs::path partial = file;
    partial += fmt::format(".partial-{:016x}", salt);
    // O_EXCL makes a clash with an existing name fail instead of reusing that file.
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return vask_base::last_os_failure();
    vask_base::UniqueFd out(fd);
    // Every failure after the open closes the descriptor and deletes the partial file, so the
    // target is left untouched.
    auto fail = [&](vask_base::Error error) {
        out.reset();
        ::unlink(partial.c_str());
        return vask_base::failure(std::move(error));
    };
    // The mode asked for, whatever the umask made of it.
    if (::fchmod(out.get(), mode) != 0)
        return fail(vask_base::Error::os(errno));
    std::size_t done = 0;
    // write may take only part of the buffer, so it is repeated from where it stopped, and EINTR
    // retries.
    while (done < content.size()) {
        ssize_t n = ::write(out.get(), content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(vask_base::Error::os(errno));
        done += std::size_t(n);
    }
    // The data is flushed before the rename, so the name never points at content that is still
    // only in memory.
    if (::fsync(out.get()) != 0)
        return fail(vask_base::Error::os(errno));
    // Close is checked like the writes, and its failure also discards the partial file.
    if (auto closed = out.close(); !closed)
        return fail(closed.error());
    // rename replaces the target in one step because the partial file sits in the same folder.
    if (::rename(partial.c_str(), file.c_str()) != 0)
        return fail(vask_base::Error::os(errno));
    return {};
}

vask_base::Result<std::string> read_small_file(const fs::path& file, std::size_t limit)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return vask_base::last_os_failure();
    vask_base::UniqueFd in(fd);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return vask_base::last_os_failure();
    // The type check uses the opened descriptor, so it applies to the very file that is read.
    if (!S_ISREG(st.st_mode))
        return vask_base::failure(fmt::format("{} is not a regular file", file.native()),
                                  vask_base::ErrorKind::InvalidData);
    auto content = read_up_to(in.get(), limit);
    // read_up_to returns at most limit + 1 bytes, so one byte over is enough to tell that the file
    // is too large.
    if (content && content->size() > limit)
        return vask_base::failure(fmt::format("{} is larger than {} bytes", file.native(), limit),
                                  vask_base::ErrorKind::InvalidData);
    return content;
}

vask_base::Result<std::string> read_up_to(int fd, std::size_t limit)
{
    std::string content;
    char buffer[16384];
    // Example: with limit 10 and a 20-byte file, want is 11 and one read yields 11 bytes. Since 11
    // > 10 the loop ends, and the caller sees the excess.
    while (content.size() <= limit) {
        const std::size_t want = std::min(sizeof buffer, limit + 1 - content.size());
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return vask_base::last_os_failure();
        if (n == 0)
            break;
        content.append(buffer, std::size_t(n));
    }
    return content;
}

vask_base::Result<FileLock> FileLock::acquire(const fs::path& file)
{
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return vask_base::last_os_failure();
    // EINTR restarts the wait. Any other error closes the file before returning.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int error = errno;
            ::close(fd);
            return vask_base::failure(vask_base::Error::os(error));
        }
    }
    return FileLock(fd);
}

// The moved-from lock is left at -1, so its destructor closes nothing and the lock stays with the
// new object.
FileLock::FileLock(FileLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

} // namespace accounts::detail
