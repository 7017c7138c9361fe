/*
 * Copies a file tree entry by entry through directory descriptors. copy_tree opens the source's
 * parent. copy_entry reads each name with fstatat without following links, then recreates a link,
 * copies a regular file, or calls copy_directory, which recurses back into copy_entry. Contents go
 * through copy_file_contents, which uses copy_file_range and falls back to read and write. Each
 * step checks fault_point and stop_requested, so a stop ends with a cancelled failure. Mode bits
 * and times are set only after contents or children are written.
 */
#include "fileops/copy_tree.hpp"

#include "fileops/fault_points.hpp"
#include "fileops/progress.hpp"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/fd.hpp"
#include "platform/base/os_error.hpp"
#include "platform/base/fs.hpp"

namespace file_explorer {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTypeChanged = "source type changed during copy";
// Without a window watching, each copy_file_range call asks for up to 1 GiB; the loop repeats
// until it returns 0.
constexpr std::size_t kCopyChunk = std::size_t(1) << 30;
// While a window shows the copy, it goes in steps this large, so that it reports and can stop
// often without giving up the in-kernel copy.
constexpr std::size_t kReportedCopyChunk = std::size_t(8) << 20;
constexpr std::size_t kBufferSize = std::size_t(128) << 10;

std::unexpected<vask_base::Error> type_changed()
{
    return vask_base::failure(kTypeChanged, vask_base::ErrorKind::InvalidData);
}

bool is_fallback_error(int error)
{
    // These errors mean the in-kernel copy cannot serve this pair of files, for example EXDEV
    // across file systems, rather than an I/O fault.
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

vask_base::Result<void> copy_by_read_write(int in, int out)
{
    auto buffer = std::make_unique<char[]>(kBufferSize);
    for (;;) {
        ssize_t got = ::read(in, buffer.get(), kBufferSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return vask_base::last_os_failure();
        }
        if (got == 0)
            return {};
        // The stop check comes after a read and before its write, so a stop never leaves a chunk
        // half written.
        fault_point();
        if (stop_requested())
            return cancelled_failure();
        // write may take fewer bytes than asked, so the loop repeats until the whole chunk is out.
        for (ssize_t written = 0; written < got;) {
            ssize_t n = ::write(out, buffer.get() + written, std::size_t(got - written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return vask_base::last_os_failure();
            }
            written += n;
        }
        report_bytes(std::uint64_t(got));
    }
}

vask_base::Result<void> copy_regular_file(int in, const struct stat& st, const fs::path& target)
{
    // O_EXCL requires that the target not exist yet, and O_NOFOLLOW refuses a link placed at it.
    // The umask narrows mode 0666, and fchmod below then sets the exact mode.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return vask_base::last_os_failure();
    vask_base::UniqueFd out(fd);
    if (auto copied = copy_file_contents(in, out.get()); !copied)
        return copied;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file type
    // bits.
    if (::fchmod(out.get(), st.st_mode & 07777) != 0)
        return vask_base::last_os_failure();
    // A copy is the same file in another place: it keeps its times, as cp -p and other file
    // managers' copies do.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.get(), times) != 0)
        return vask_base::last_os_failure();
    if (!out.close())
        return vask_base::last_os_failure();
    return {};
}

vask_base::Result<void> copy_entry(int parent_fd, const std::string& name, const fs::path& source,
                          const fs::path& target, const CopyTreeHooks& hooks);

vask_base::Result<void> copy_directory(vask_base::UniqueFd dir, const struct stat& st, const fs::path& source,
                              const fs::path& target, const CopyTreeHooks& hooks)
{
    // The folder is created writable so its children can be made in it; its real mode is applied
    // after them.
    if (::mkdir(target.c_str(), 0777) != 0)
        return vask_base::last_os_failure();
    // Children are read through the held descriptor, so they come from the folder actually opened
    // and not from a path resolved again.
    auto children = vask_base::read_directory(dir.get());
    if (!children)
        return std::unexpected(std::move(children.error()));
    for (const auto& [child, type] : *children) {
        if (auto copied = copy_entry(dir.get(), child, source / child, target / child, hooks); !copied)
            return copied;
    }
    // The source mode is set only now, because a read-only mode set earlier would block creating
    // the children.
    if (::chmod(target.c_str(), st.st_mode & 07777) != 0)
        return vask_base::last_os_failure();
    // Last, since creating the children changed the folder's modification time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return vask_base::last_os_failure();
    return {};
}

vask_base::Result<void> copy_entry(int parent_fd, const std::string& name, const fs::path& source,
                          const fs::path& target, const CopyTreeHooks& hooks)
{
    fault_point();
    if (stop_requested())
        return cancelled_failure();
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link report as a link rather than as its target.
    if (::fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return vask_base::last_os_failure();
    if (S_ISLNK(st.st_mode)) {
        // A link's st_size is its target's length; the buffer has one byte more, so a result that
        // fills the buffer signals truncation. Example: st_size 10 gives 11 bytes, and a
        // readlinkat result of 10 ends the loop. A target that grew since the stat makes the
        // result fill the buffer, which doubles it. A size of 0 starts at 256 bytes.
        std::string link_target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            ssize_t n = ::readlinkat(parent_fd, name.c_str(), link_target.data(), link_target.size());
            if (n < 0)
                return vask_base::last_os_failure();
            if (std::size_t(n) < link_target.size()) {
                link_target.resize(std::size_t(n));
                break;
            }
            link_target.resize(link_target.size() * 2);
        }
        if (::symlink(link_target.c_str(), target.c_str()) != 0)
            return vask_base::last_os_failure();
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        // Some file systems keep no times of their own on links; the link is whole without them.
        if (::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 && errno != EOPNOTSUPP)
            return vask_base::last_os_failure();
        return {};
    }
    // Devices, pipes and sockets are never opened: a pipe would block the copy.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return type_changed();
    if (hooks.before_open)
        hooks.before_open(source);
    // O_NONBLOCK keeps a pipe swapped in since the check above from blocking the open.
    int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return vask_base::last_os_failure();
    vask_base::UniqueFd handle(fd);
    struct stat opened {};
    // The type is checked again on the opened handle, since the entry may have been swapped
    // between fstatat and openat. The opened stat is the one used from here on.
    if (::fstat(handle.get(), &opened) != 0)
        return vask_base::last_os_failure();
    if (S_ISREG(opened.st_mode)) {
        // A regular file is read in blocking mode from here on; if F_GETFL fails, the flags are
        // left as they are.
        int flags = ::fcntl(handle.get(), F_GETFL);
        if (flags >= 0)
            ::fcntl(handle.get(), F_SETFL, flags & ~O_NONBLOCK);
        return copy_regular_file(handle.get(), opened, target);
    }
    if (S_ISDIR(opened.st_mode))
        return copy_directory(std::move(handle), opened, source, target, hooks);
    return type_changed();
}

} // namespace

vask_base::Result<void> copy_file_contents(int in, int out)
{
    bool copied_any = false;
    auto* progress = current_progress();
    // While a progress is shown, the smaller step makes reports and stop checks more frequent.
    const std::size_t chunk = progress ? kReportedCopyChunk : kCopyChunk;
    for (;;) {
        fault_point();
        if (stop_requested())
            return cancelled_failure();
        // Null offsets use and advance both descriptors' file positions, so each call continues
        // where the last one stopped.
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
        if (n > 0) {
            copied_any = true;
            if (progress)
                progress->add_bytes(std::uint64_t(n));
            continue;
        }
        if (n == 0) {
            // Some pseudo files report no size to the in-kernel copy; read them plainly.
            return copied_any ? vask_base::Result<void>{} : copy_by_read_write(in, out);
        }
        if (errno == EINTR)
            continue;
        // The fallback applies only before any in-kernel bytes went through; after that, the error
        // is returned as it is.
        if (!copied_any && is_fallback_error(errno))
            return copy_by_read_write(in, out);
        return vask_base::last_os_failure();
    }
}

vask_base::Result<void> copy_tree(const fs::path& source, const fs::path& target, const CopyTreeHooks& hooks)
{
    // The source is split into parent and name. "/home/u/docs/" gives "/home/u" and "docs",
    // "notes" gives "." and "notes", and "/etc" gives "/" and "etc".
    std::string_view text = vask_base::without_trailing_slashes(source);
    auto slash = text.rfind('/');
    std::string name(slash == std::string_view::npos ? text : text.substr(slash + 1));
    if (text.empty() || text == "/")
        return vask_base::failure("source has no parent directory", vask_base::ErrorKind::InvalidInput);
    if (name.empty() || name == "." || name == "..")
        return vask_base::failure("source has no file name", vask_base::ErrorKind::InvalidInput);
    std::string parent = slash == std::string_view::npos ? std::string(".")
                         : slash == 0                    ? std::string("/")
                                                         : std::string(text.substr(0, slash));
    // The parent path is resolved normally, and O_DIRECTORY makes the open fail unless it is a
    // folder; only entries below it go through descriptors.
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return vask_base::last_os_failure();
    vask_base::UniqueFd parent_fd(fd);
    return copy_entry(parent_fd.get(), name, source, target, hooks);
}

} // namespace file_explorer
