/*
 * Passes every FUSE operation through to the backing folder with system calls relative to its
 * descriptor, except the service's own extended attributes, which the workspace state reads and
 * writes. Each handler reaches the Workspace through the FUSE context and turns the FUSE path into
 * one relative to the backing descriptor. It returns 0, a byte count or a negated errno, as
 * libfuse expects. An open file carries its backing descriptor in fh: on_create or on_open sets
 * it, the read, write, flush, sync and copy calls use it, and on_release closes it. Unlink, rmdir
 * and rename tell the state only after the backing call has succeeded, so the state's keys follow
 * the items.
 */
#include "platform/workspace-sim/fuse/fuse_operations.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "platform/workspace-sim/fuse/workspace.hpp"

namespace vask_workspace_sim {

namespace {

// The Workspace that main passes to fuse_main; on_init hands the same pointer back, so it stays
// the context's private data for every later call.
Workspace& workspace()
{
    return *static_cast<Workspace*>(fuse_get_context()->private_data);
}
// The backing folder's descriptor, which every relative path below is resolved against.
int root()
{
    return workspace().backing.get();
}

// A FUSE path ("/a/b", "/") relative to the backing folder ("a/b", ".").
std::string relative(const char* path)
{
    // Leading slashes are dropped one by one: "//a/b" becomes "a/b", and "/" leaves nothing, which
    // maps to ".".
    while (*path == '/')
        ++path;
    return *path ? std::string(path) : std::string(".");
}

// The item key of a FUSE path; its paths never hold "..".
std::string key_of(const char* path)
{
    // A path that item_key refuses becomes the empty key.
    return item_key(path).value_or(std::string());
}

// 0, or the negated errno of a call that returned -1; read right after the call.
int outcome(int rc)
{
    return rc < 0 ? -errno : 0;
}
int outcome_of(ssize_t n)
{
    // Used for calls that return a count, such as pread or lgetxattr; a nonnegative count is the
    // result, so 512 bytes read gives 512.
    return n < 0 ? -errno : int(n);
}

int error_number(const vask_base::Error& error)
{
    // An error whose os_error is 0 is reported to the kernel as EIO.
    return error.os_error ? error.os_error : EIO;
}

// Answers a call that reads a value of `size` bytes at most (0: asks only for the length).
int copy_out(std::string_view value, char* out, size_t size)
{
    if (size == 0)
        return int(value.size());
    // Example: a 5-byte value with size 8 copies 5 bytes and returns 5. With size 3 it returns
    // -ERANGE and copies nothing. No terminator is added.
    if (size < value.size())
        return -ERANGE;
    std::memcpy(out, value.data(), value.size());
    return int(value.size());
}

bool is_service_attribute(const char* name)
{
    // Matches by prefix, so any name beginning with kServicePrefix belongs to the state, not to
    // the backing item.
    return std::string_view(name).starts_with(kServicePrefix);
}

// ---- Items ----

void* on_init(fuse_conn_info*, fuse_config* config)
{
    // use_ino makes the kernel use the inode numbers that getattr and readdir copy from the
    // backing folder.
    config->use_ino = 1;
    // Changes made in the backing folder directly (by a test, say) show at once.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    // Open files are used through their descriptors, so an unlinked open file can go at once
    // instead of lingering as a hidden ".fuse_hidden…" item in listings.
    config->hard_remove = 1;
    // The returned pointer becomes the private data that later calls read through workspace().
    return fuse_get_context()->private_data;
}

int on_getattr(const char* path, struct stat* st, fuse_file_info* fi)
{
    // With an open file, its descriptor is asked, which still works after the item was unlinked.
    // Otherwise the path is resolved without following a final symlink, so a link reports on
    // itself.
    if (fi)
        return outcome(::fstat(int(fi->fh), st));
    return outcome(::fstatat(root(), relative(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int on_access(const char* path, int mask)
{
    return outcome(::faccessat(root(), relative(path).c_str(), mask, 0));
}

int on_readlink(const char* path, char* buffer, size_t size)
{
    // A zero-size buffer leaves no room for the terminator.
    if (size == 0)
        return -EINVAL;
    // One byte is kept for the terminator, because readlinkat does not add one; a longer target is
    // cut to size - 1 bytes.
    const ssize_t n = ::readlinkat(root(), relative(path).c_str(), buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = '\0';
    return 0;
}

int on_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags)
{
    // With O_NOFOLLOW, a path whose last component is a symlink fails instead of being listed
    // through.
    const int fd = ::openat(root(), relative(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    // If fdopendir fails it has not taken the descriptor, so it is closed here; once it succeeds,
    // closedir closes both.
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    for (;;) {
        // readdir returns null both at the end, leaving errno at 0, and on error, so errno is
        // cleared first. At the end this returns -0, which is 0.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            return -errno;
        // Only the inode number and type are filled, taken from the entry itself without a stat
        // per entry. Offset 0 lets libfuse gather the whole listing, and a nonzero answer from
        // fill ends the walk with success.
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = DTTOIF(entry->d_type);
        if (fill(buffer, entry->d_name, &st, 0, fuse_fill_dir_flags(0)) != 0)
            return 0;
    }
}

int on_mknod(const char* path, mode_t mode, dev_t device)
{
    const auto rel = relative(path);
    // Regular files are made with an exclusive create, so an existing name fails with EEXIST. The
    // descriptor is needed only for the creation and is closed at once.
    if (S_ISREG(mode)) {
        const int fd = ::openat(root(), rel.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
        return fd < 0 ? -errno : outcome(::close(fd));
    }
    if (S_ISFIFO(mode))
        return outcome(::mkfifoat(root(), rel.c_str(), mode));
    return outcome(::mknodat(root(), rel.c_str(), mode, device));
}

int on_mkdir(const char* path, mode_t mode)
{
    return outcome(::mkdirat(root(), relative(path).c_str(), mode));
}

int on_unlink(const char* path)
{
    // The state drops the key only after the backing item is gone; a failed unlink leaves both the
    // item and the state as they were.
    const int result = outcome(::unlinkat(root(), relative(path).c_str(), 0));
    if (result == 0)
        workspace().state.removed(key_of(path));
    return result;
}

int on_rmdir(const char* path)
{
    // As with unlink, the state hears of the removal only on success.
    const int result = outcome(::unlinkat(root(), relative(path).c_str(), AT_REMOVEDIR));
    if (result == 0)
        workspace().state.removed(key_of(path));
    return result;
}

int on_symlink(const char* target, const char* path)
{
    return outcome(::symlinkat(target, root(), relative(path).c_str()));
}

// What the service knows follows the item: a renamed or moved item keeps its attributes.
int on_rename(const char* from, const char* to, unsigned int flags)
{
    // flags pass straight to renameat2, so RENAME_NOREPLACE and RENAME_EXCHANGE keep their kernel
    // meaning. A failure returns before the state is touched.
    const int result =
        outcome(::renameat2(root(), relative(from).c_str(), root(), relative(to).c_str(), flags));
    if (result != 0)
        return result;
    // An exchange leaves an item under both names, so the state is told to swap the two keys
    // rather than move one onto the other.
    if (flags & RENAME_EXCHANGE)
        workspace().state.exchanged(key_of(from), key_of(to));
    else
        workspace().state.moved(key_of(from), key_of(to));
    return 0;
}

int on_link(const char* from, const char* to)
{
    return outcome(::linkat(root(), relative(from).c_str(), root(), relative(to).c_str(), 0));
}

int on_chmod(const char* path, mode_t mode, fuse_file_info* fi)
{
    if (fi)
        return outcome(::fchmod(int(fi->fh), mode));
    return outcome(::fchmodat(root(), relative(path).c_str(), mode, 0));
}

int on_chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi)
{
    if (fi)
        return outcome(::fchown(int(fi->fh), uid, gid));
    return outcome(::fchownat(root(), relative(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int on_truncate(const char* path, off_t size, fuse_file_info* fi)
{
    if (fi)
        return outcome(::ftruncate(int(fi->fh), size));
    // Without an open file, the item is opened for writing only long enough to truncate it.
    // O_NOFOLLOW makes a symlink fail instead of truncating its target.
    const int fd = ::openat(root(), relative(path).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    // The ftruncate result is returned; the result of close is not checked.
    const int result = outcome(::ftruncate(fd, size));
    ::close(fd);
    return result;
}

int on_utimens(const char* path, const timespec times[2], fuse_file_info* fi)
{
    if (fi)
        return outcome(::futimens(int(fi->fh), times));
    return outcome(::utimensat(root(), relative(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int on_statfs(const char*, struct statvfs* st)
{
    // Space and counts are those of the file system holding the backing folder; the path is not
    // used.
    return outcome(::fstatvfs(root(), st));
}

// ---- Open files ----

int on_create(const char* path, mode_t mode, fuse_file_info* fi)
{
    // The kernel's open flags pass through, O_CREAT included, and O_CLOEXEC keeps the descriptor
    // out of child processes. The descriptor lives in fh until on_release.
    const int fd = ::openat(root(), relative(path).c_str(), fi->flags | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    fi->fh = std::uint64_t(fd);
    return 0;
}

int on_open(const char* path, fuse_file_info* fi)
{
    // The same as on_create, without a mode.
    const int fd = ::openat(root(), relative(path).c_str(), fi->flags | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = std::uint64_t(fd);
    return 0;
}

int on_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    // Positioned reads and writes leave the descriptor's offset alone, so several worker threads
    // can use one descriptor. The byte count is returned as the result.
    return outcome_of(::pread(int(fi->fh), buffer, size, offset));
}

int on_write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    return outcome_of(::pwrite(int(fi->fh), buffer, size, offset));
}

// close(2) on the mounted file reports what closing a duplicate says here (a late write error).
int on_flush(const char*, fuse_file_info* fi)
{
    // The kernel may flush once for each close of a descriptor on the mounted file. Closing a
    // duplicate reports deferred errors while fh stays open for later writes and for on_release.
    const int duplicate = ::dup(int(fi->fh));
    if (duplicate < 0)
        return -errno;
    return outcome(::close(duplicate));
}

int on_release(const char*, fuse_file_info* fi)
{
    ::close(int(fi->fh));
    return 0;
}

int on_fsync(const char*, int data_only, fuse_file_info* fi)
{
    // A nonzero data_only asks only for the data, plus the metadata needed to read it back.
    return outcome(data_only ? ::fdatasync(int(fi->fh)) : ::fsync(int(fi->fh)));
}

int on_fallocate(const char*, int mode, off_t offset, off_t length, fuse_file_info* fi)
{
    // mode passes through, so flags such as FALLOC_FL_KEEP_SIZE are handled by the backing file
    // system.
    return outcome(::fallocate(int(fi->fh), mode, offset, length));
}

ssize_t on_copy_file_range(const char*, fuse_file_info* in, off_t in_offset, const char*, fuse_file_info* out,
                           off_t out_offset, size_t length, int flags)
{
    // The offsets are this call's own copies, passed by pointer, so neither descriptor's position
    // moves. The count copied may be short and is returned as it is.
    const ssize_t n =
        ::copy_file_range(int(in->fh), &in_offset, int(out->fh), &out_offset, length, unsigned(flags));
    return n < 0 ? -errno : n;
}

off_t on_lseek(const char*, off_t offset, int whence, fuse_file_info* fi)
{
    // whence passes through, so SEEK_DATA and SEEK_HOLE are answered by the backing file.
    const off_t position = ::lseek(int(fi->fh), offset, whence);
    return position < 0 ? -errno : position;
}

// ---- Extended attributes ----

// The backing item by a path the attribute calls accept.
std::string backing_path(const char* path)
{
    // Example: with the backing folder on descriptor 7, "/a/b" gives "/proc/self/fd/7/a/b" and "/"
    // gives "/proc/self/fd/7/.".
    return workspace().backing_by_fd + relative(path);
}

int on_setxattr(const char* path, const char* name, const char* value, size_t size, int flags)
{
    auto& state = workspace().state;
    const auto key = key_of(path);
    // Injected failures are checked first and for any name, so a test can make even plain
    // attributes fail on a key.
    if (auto error = state.injected_failure(key, name)) {
        spdlog::info("{} on \"{}\": failing with errno {} as asked", name, key, *error);
        return -*error;
    }
    if (!is_service_attribute(name))
        return outcome(::lsetxattr(backing_path(path).c_str(), name, value, size, flags));
    // The state is given whether the item is a folder and its size, read now without following a
    // symlink. An item that has vanished fails with its errno before the state sees the value.
    struct stat st {};
    if (::fstatat(root(), relative(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -errno;
    const std::string_view text(value, size);
    // The value is not terminated, so text is exactly size bytes; Clock::now() stamps the write.
    auto written = state.write(key, name, text,
                               ItemFacts{S_ISDIR(st.st_mode) != 0, std::uint64_t(st.st_size)}, Clock::now());
    if (!written) {
        spdlog::info("{} = {} on \"{}\": {}", name, text, key, written.error());
        // A state error carrying an OS code passes that code on; one without an OS code becomes
        // EIO.
        return -error_number(written.error());
    }
    spdlog::info("{} = {} on \"{}\": done", name, text, key);
    return 0;
}

int on_getxattr(const char* path, const char* name, char* value, size_t size)
{
    // Reads check for injected failures as Access::Read.
    if (auto error = workspace().state.injected_failure(key_of(path), name, Access::Read)) {
        spdlog::info("reading {} on \"{}\": failing with errno {} as asked", name, key_of(path), *error);
        return -*error;
    }
    if (!is_service_attribute(name))
        return outcome_of(::lgetxattr(backing_path(path).c_str(), name, value, size));
    auto served = workspace().state.read(key_of(path), name, Clock::now());
    // The served value goes through copy_out, so a size of zero asks only for its length.
    return served ? copy_out(*served, value, size) : -error_number(served.error());
}

// The backing item's own names (those under the service's prefix are hidden: the service's
// names are its own), then the service's.
int on_listxattr(const char* path, char* list, size_t size)
{
    const auto backing = backing_path(path);
    std::string own;
    for (;;) {
        // The size is asked first. ENOTSUP means the backing file system keeps no attributes,
        // which counts as having none.
        const ssize_t needed = ::llistxattr(backing.c_str(), nullptr, 0);
        if (needed < 0 && errno != ENOTSUP)
            return -errno;
        own.resize(needed < 0 ? 0 : std::size_t(needed));
        if (own.empty())
            break;
        const ssize_t n = ::llistxattr(backing.c_str(), own.data(), own.size());
        if (n >= 0) {
            own.resize(std::size_t(n));
            break;
        }
        if (errno != ERANGE) // grown since asked: ask again
            return -errno;
    }
    std::string names;
    // Names are split at each NUL. Example: with own names a and b, where b starts with
    // kServicePrefix, only a is kept, and then the state's names for the key are appended.
    for (std::size_t start = 0; start < own.size();) {
        // A list with no final NUL still ends its last name at the list's end.
        const auto end = std::min(own.find('\0', start), own.size());
        const std::string_view name(own.data() + start, end - start);
        if (!name.empty() && !name.starts_with(kServicePrefix))
            names.append(name).push_back('\0');
        start = end + 1;
    }
    for (const auto& name : workspace().state.attribute_names(key_of(path), Clock::now()))
        names.append(name).push_back('\0');
    return copy_out(names, list, size);
}

int on_removexattr(const char* path, const char* name)
{
    // The state's names can't be removed through the mount; only setxattr changes them.
    if (is_service_attribute(name))
        return -EPERM;
    return outcome(::lremovexattr(backing_path(path).c_str(), name));
}

} // namespace

fuse_operations workspace_operations()
{
    // The table is value-initialised, so each operation not set below stays null and libfuse
    // answers it with ENOSYS.
    fuse_operations ops{};
    ops.init = on_init;
    ops.getattr = on_getattr;
    ops.access = on_access;
    ops.readlink = on_readlink;
    ops.readdir = on_readdir;
    ops.mknod = on_mknod;
    ops.mkdir = on_mkdir;
    ops.unlink = on_unlink;
    ops.rmdir = on_rmdir;
    ops.symlink = on_symlink;
    ops.rename = on_rename;
    ops.link = on_link;
    ops.chmod = on_chmod;
    ops.chown = on_chown;
    ops.truncate = on_truncate;
    ops.utimens = on_utimens;
    ops.statfs = on_statfs;
    ops.create = on_create;
    ops.open = on_open;
    ops.read = on_read;
    ops.write = on_write;
    ops.flush = on_flush;
    ops.release = on_release;
    ops.fsync = on_fsync;
    ops.fallocate = on_fallocate;
    ops.copy_file_range = on_copy_file_range;
    ops.lseek = on_lseek;
    ops.setxattr = on_setxattr;
    ops.getxattr = on_getxattr;
    ops.listxattr = on_listxattr;
    ops.removexattr = on_removexattr;
    return ops;
}

} // namespace vask_workspace_sim
