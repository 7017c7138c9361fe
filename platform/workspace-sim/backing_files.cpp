/*
 * Changes files inside a borrowed folder descriptor so that each change is whole or absent.
 * write_beside creates an exclusive hidden temporary file next to the target, writes it fully,
 * sets its mode, fsyncs and closes it. replace then renames it over an existing regular file,
 * while create_new renames it only where no name exists yet. Both remove the temporary file on
 * failure and fsync the folder after the rename. Every path is resolved relative to m_folder
 * through the *at calls.
 */
#include "platform/workspace-sim/backing_files.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/base/hex.hpp"

namespace vask_workspace_sim {

namespace {

using vask_base::Error;
using vask_base::Result;
using vask_base::Status;

std::unexpected<Error> os_failure(int error)
{
    // Wraps an errno value as a failure.
    return vask_base::failure(Error::os(error));
}

// "a/b.txt" → "a/", "b.txt" → "".
std::string_view folder_part(std::string_view key)
{
    const auto slash = key.rfind('/');
    // The trailing slash is kept so the result can prefix a file name directly.
    return slash == std::string_view::npos ? std::string_view{} : key.substr(0, slash + 1);
}

Status write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // Retries on EINTR. A short write is continued by dropping the bytes already written.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return os_failure(errno);
        bytes.remove_prefix(std::size_t(n));
    }
    return {};
}

// Eight random hexadecimal digits, so that two writers never pick one temporary name.
std::string random_suffix()
{
    std::array<std::uint8_t, 4> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        bytes = {}; // O_EXCL still keeps a clash from overwriting anything
    // Four bytes give eight hex digits.
    return vask_base::to_hex(bytes);
}

} // namespace

Result<std::string> BackingFiles::write_beside(std::string_view key, std::string_view bytes,
                                               mode_t mode) const
{
    // The file name after the last slash, or the whole key when there is none.
    const auto name = key.substr(folder_part(key).size());
    // "a/b.txt" becomes "a/.b.txt.vask-<8 hex>.tmp". The leading dot hides it, and the name is cut
    // to 128 bytes so the whole name stays well under the common 255-byte limit.
    const std::string temporary =
        fmt::format("{}.{}.vask-{}.tmp", folder_part(key), name.substr(0, 128), random_suffix());
    // O_EXCL fails instead of reusing an existing file, and O_NOFOLLOW refuses a symlink at that
    // name.
    vask_base::UniqueFd fd(
        ::openat(m_folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.is_valid())
        return os_failure(errno);
    Status written = write_all(fd.get(), bytes);
    // The mode given to openat was reduced by the umask, so it is set again in full.
    if (written && ::fchmod(fd.get(), mode) != 0) // the umask narrowed the mode
        written = os_failure(errno);
    // The data reaches disk before the rename can make the name visible.
    if (written && ::fsync(fd.get()) != 0)
        written = os_failure(errno);
    // close can itself report a write error, so its result is kept.
    if (written)
        written = fd.close();
    // On any failure the temporary file is removed, so nothing partial is left beside the target.
    if (!written) {
        ::unlinkat(m_folder, temporary.c_str(), 0);
        return std::unexpected(written.error());
    }
    return temporary;
}

void BackingFiles::sync_folder_of(std::string_view key) const
{
    // A key with no folder part syncs m_folder itself through ".".
    const std::string folder = folder_part(key).empty() ? std::string(".") : std::string(folder_part(key));
    vask_base::UniqueFd fd(::openat(m_folder, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed open or fsync is not reported; the change has already happened.
    if (fd.is_valid())
        ::fsync(fd.get());
}

Result<std::string> BackingFiles::read(std::string_view key, std::size_t limit) const
{
    // Without a folder, reads fail with ENOENT while changes fail with EROFS.
    if (m_folder < 0)
        return os_failure(ENOENT);
    vask_base::UniqueFd fd(::openat(m_folder, std::string(key).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.is_valid())
        return os_failure(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return os_failure(errno);
    // Directories give EISDIR and any other non-regular file gives EINVAL.
    if (!S_ISREG(st.st_mode))
        return os_failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return vask_base::read_all(fd.get(), limit);
}

Status BackingFiles::replace(std::string_view key, std::string_view bytes) const
{
    if (m_folder < 0)
        return os_failure(EROFS);
    const std::string target(key);
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW stats a symlink itself, which then fails S_ISREG with EINVAL.
    if (::fstatat(m_folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return os_failure(errno);
    if (!S_ISREG(st.st_mode))
        return os_failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    auto temporary = write_beside(key, bytes, st.st_mode & 07777);
    if (!temporary)
        return std::unexpected(temporary.error());
    // The service runs as whoever mounted; the file keeps its owner where that is allowed.
    (void)::fchownat(m_folder, temporary->c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
    // The rename swaps the target's content in one step, so readers see either the old file or the
    // new one.
    if (::renameat(m_folder, temporary->c_str(), m_folder, target.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(m_folder, temporary->c_str(), 0);
        return os_failure(error);
    }
    sync_folder_of(key);
    return {};
}

Result<bool> BackingFiles::create_new(std::string_view key, std::string_view bytes) const
{
    if (m_folder < 0)
        return os_failure(EROFS);
    const std::string target(key);
    // A new file is created with mode 0644.
    auto temporary = write_beside(key, bytes, 0644);
    if (!temporary)
        return std::unexpected(temporary.error());
    // RENAME_NOREPLACE fails with EEXIST when anything already has the name, so an existing file
    // is never overwritten.
    if (::renameat2(m_folder, temporary->c_str(), m_folder, target.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        ::unlinkat(m_folder, temporary->c_str(), 0);
        // A taken name is a normal outcome, reported as false rather than as an error.
        if (error == EEXIST)
            return false;
        return os_failure(error);
    }
    sync_folder_of(key);
    return true;
}

} // namespace vask_workspace_sim
