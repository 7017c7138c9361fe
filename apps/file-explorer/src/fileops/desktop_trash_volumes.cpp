// Where the desktop Trash folders are: the home trash, the mounted volumes and their top folders,
// choosing (and creating when missing) the trash for an item's volume, opening a trash's folders
// safely, and finding the way back for a restored item.
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "fileops/desktop_trash.hpp"
#include "fileops/desktop_trash_internal.hpp"
#include "fileops/staging.hpp"
#include "platform/base/os_error.hpp"
#include "platform/desktop/xdg_paths.hpp"

namespace file_explorer::desktop_trash {

namespace fs = std::filesystem;
using namespace detail;
using vask_base::failure;
using vask_base::os_error_text;

namespace {

constexpr std::size_t kMaxMountinfoBytes = 4 * 1024 * 1024;

// Mounts whose top folder never holds a trash; stat-ing some of them (autofs) would even mount things.
constexpr std::array<std::string_view, 20> kPseudoFileSystems = {
    "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
    "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
    "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",
};

// Network and FUSE file systems (every "fuse" and "fuse.*" type): a look at their mount point may
// wait on a server or a user-space program for as long as it likes, so no trash is looked for there.
constexpr std::array<std::string_view, 14> kNetworkFileSystems = {
    "nfs",  "nfs4",      "cifs", "smb3",  "smbfs", "sshfs", "9p",
    "ceph", "glusterfs", "afs",  "davfs", "ncpfs", "coda",  "lustre",
};

bool is_pseudo_file_system(std::string_view type)
{
    return std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), type) != kPseudoFileSystems.end();
}

bool is_remote_file_system(std::string_view type)
{
    return type.starts_with("fuse") || std::find(kNetworkFileSystems.begin(), kNetworkFileSystems.end(),
                                                 type) != kNetworkFileSystems.end();
}

// A folder that is a folder itself, not a link to one, and belongs to this user.
bool is_own_real_folder(const fs::path& path)
{
    auto st = lstat_of(path);
    return st && S_ISDIR(st->st_mode) && st->st_uid == ::getuid();
}

// ---- Mounts and top folders ----

std::mutex s_mount_reader_mutex;
std::function<std::optional<std::string>()> s_mount_reader;

std::vector<MountEntry> read_mounts()
{
    std::function<std::optional<std::string>()> reader;
    {
        std::lock_guard lock(s_mount_reader_mutex);
        reader = s_mount_reader;
    }
    if (reader) {
        auto text = reader();
        return text ? parse_mountinfo(*text) : std::vector<MountEntry>{};
    }
    auto text = read_small_file("/proc/self/mountinfo", kMaxMountinfoBytes);
    return text ? parse_mountinfo(*text) : std::vector<MountEntry>{};
}

// True when `path` is `folder` or lies inside it, comparing whole components.
bool lies_within(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (const auto& part : folder) {
        if (part.empty())
            continue;
        if (p == path.end() || *p != part)
            return false;
        ++p;
    }
    return true;
}

// The top folders of the mounts that may hold a trash: not pseudo, network or FUSE file systems,
// nor anything mounted beneath a network or FUSE mount (reaching it would cross that mount). A
// network root file system is not held against the mounts beneath it: everything lies there.
std::vector<fs::path> volume_tops()
{
    auto mounts = read_mounts();
    std::vector<fs::path> remote;
    for (const auto& mount : mounts) {
        if (is_remote_file_system(mount.fs_type) && mount.mount_point.has_relative_path())
            remote.push_back(mount.mount_point);
    }
    std::vector<fs::path> tops;
    for (const auto& mount : mounts) {
        if (is_pseudo_file_system(mount.fs_type) || is_remote_file_system(mount.fs_type))
            continue;
        bool beneath_remote = std::any_of(remote.begin(), remote.end(), [&](const fs::path& point) {
            return lies_within(mount.mount_point, point);
        });
        if (!beneath_remote)
            tops.push_back(mount.mount_point);
    }
    return tops;
}

// The top folder of the mount holding `folder` (canonical) whose device is `device`: the deepest
// mount point containing it, or, when the mount table disagrees or cannot be read, the highest
// ancestor on the same device.
fs::path top_dir_of(const fs::path& folder, dev_t device)
{
    const MountEntry* best = nullptr;
    auto mounts = read_mounts();
    for (const auto& mount : mounts) {
        if (lies_within(folder, mount.mount_point) &&
            (!best || mount.mount_point.native().size() >= best->mount_point.native().size()))
            best = &mount; // a later mount on the same point hides the earlier one
    }
    struct stat st {};
    if (best && ::stat(best->mount_point.c_str(), &st) == 0 && st.st_dev == device)
        return best->mount_point;
    fs::path top = folder;
    while (top.has_relative_path()) {
        fs::path parent = top.parent_path();
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device)
            break;
        top = parent;
    }
    return top;
}

// ---- Choosing and creating a trash ----

// Whether an existing trash folder may be a link to a folder: the user may point the home trash
// elsewhere, but a link on a shared volume could have been planted by another user.
enum class Links { Refuse, Follow };

// Creates a private folder, or accepts an existing folder.
vask_base::Status make_private_folder(const fs::path& folder, Links links)
{
    if (::mkdir(folder.c_str(), 0700) == 0)
        return {};
    int error = errno;
    if (error != EEXIST)
        return failure(fmt::format("cannot create {}: {}", shown(folder), os_error_text(error)));
    struct stat st {};
    int got = links == Links::Follow ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st);
    if (got == 0 && S_ISLNK(st.st_mode))
        return failure(fmt::format("{} is a symbolic link", shown(folder)));
    if (got != 0 || !S_ISDIR(st.st_mode))
        return failure(fmt::format("{} is not a folder", shown(folder)));
    return {};
}

// Creates a trash's "files" and "info" when missing. They are never links, even in the home trash:
// listing and purging would refuse them.
vask_base::Status prepare_trash(const TrashDir& trash)
{
    if (auto made = make_private_folder(trash.files_dir(), Links::Refuse); !made)
        return made;
    return make_private_folder(trash.info_dir(), Links::Refuse);
}

std::string uid_text()
{
    return std::to_string(::getuid());
}

// The shared $top/.Trash when it is a real sticky folder (a link or a folder without the sticky bit
// could let another user read or swap the items).
bool has_shared_trash(const fs::path& top)
{
    auto st = lstat_of(top / ".Trash");
    return st && S_ISDIR(st->st_mode) && (st->st_mode & S_ISVTX);
}

// The trash on the volume whose top folder is `top`, created when missing.
vask_base::Result<TrashDir> volume_trash(const fs::path& top)
{
    if (has_shared_trash(top)) {
        TrashDir shared{top / ".Trash" / uid_text(), top};
        if (make_private_folder(shared.root, Links::Refuse) && is_own_real_folder(shared.root) &&
            prepare_trash(shared))
            return shared;
    }
    TrashDir own{top / (".Trash-" + uid_text()), top};
    auto unusable = [&](const std::string& why) {
        return failure(fmt::format("no usable Trash on the volume at {} ({})", shown(top), why));
    };
    if (auto made = make_private_folder(own.root, Links::Refuse); !made)
        return unusable(made.error().text);
    if (!is_own_real_folder(own.root))
        return unusable(fmt::format("{} belongs to another user", shown(own.root)));
    if (auto prepared = prepare_trash(own); !prepared)
        return unusable(prepared.error().text);
    return own;
}

vask_base::Result<TrashDir> prepared_home_trash(const TrashDir& home)
{
    std::error_code ec;
    fs::create_directories(home.root.parent_path(), ec);
    if (auto made = make_private_folder(home.root, Links::Follow); !made)
        return failure(fmt::format("cannot use the Trash at {}: {}", shown(home.root), made.error()));
    if (auto prepared = prepare_trash(home); !prepared)
        return failure(fmt::format("cannot use the Trash at {}: {}", shown(home.root), prepared.error()));
    return home;
}

// The mount top folder of the home trash, found from its nearest existing ancestor.
std::optional<std::pair<fs::path, dev_t>> home_volume(const TrashDir& home)
{
    fs::path anchor = home.root;
    while (!lstat_of(anchor) && anchor.has_relative_path())
        anchor = anchor.parent_path();
    std::error_code ec;
    fs::path real = fs::canonical(anchor, ec);
    struct stat st {};
    if (ec || ::stat(real.c_str(), &st) != 0)
        return std::nullopt;
    return std::pair{top_dir_of(real, st.st_dev), st.st_dev};
}

// ---- Opening a trash ----

// Whose folder an opened folder must be.
enum class Owner { Anyone, User };

// Opens the folder `name` in `at` (shown as `path`) without following a link; an invalid
// descriptor when it does not exist.
vask_base::Result<vask_base::UniqueFd> open_folder_at(int at, const char* name, const fs::path& path,
                                                      Owner owner)
{
    int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT)
            return vask_base::UniqueFd{};
        struct stat st {};
        if ((error == ENOTDIR || error == ELOOP) && ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            return failure(fmt::format("{} is {}", shown(path),
                                       S_ISLNK(st.st_mode) ? "a symbolic link" : "not a folder"));
        return failure(fmt::format("cannot open {}: {}", shown(path), os_error_text(error)));
    }
    vask_base::UniqueFd folder(fd);
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0)
        return failure(fmt::format("cannot open {}: {}", shown(path), os_error_text(errno)));
    if (owner == Owner::User && st.st_uid != ::getuid())
        return failure(fmt::format("{} belongs to another user", shown(path)));
    return folder;
}

// The root folder of a per-volume trash, reached from the volume's top without following a link:
// $top/.Trash-$uid, or $top/.Trash/$uid inside a sticky $top/.Trash. Invalid when missing.
vask_base::Result<vask_base::UniqueFd> open_volume_root(const TrashDir& trash)
{
    int fd = ::open(trash.top_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return vask_base::UniqueFd{};
    if (fd < 0)
        return failure(fmt::format("cannot open {}: {}", shown(trash.top_dir), os_error_text(errno)));
    vask_base::UniqueFd top(fd);
    std::string own_name = ".Trash-" + uid_text();
    if (trash.root == trash.top_dir / own_name)
        return open_folder_at(top.get(), own_name.c_str(), trash.root, Owner::User);
    fs::path shared_path = trash.top_dir / ".Trash";
    if (trash.root != shared_path / uid_text())
        return failure(fmt::format("{} is not a Trash folder of the volume at {}", shown(trash.root),
                                   shown(trash.top_dir)));
    auto shared = open_folder_at(top.get(), ".Trash", shared_path, Owner::Anyone);
    if (!shared || !shared->is_valid())
        return shared;
    struct stat st {};
    if (::fstat(shared->get(), &st) != 0 || !(st.st_mode & S_ISVTX))
        return failure(fmt::format("{} is not a sticky folder", shown(shared_path)));
    return open_folder_at(shared->get(), uid_text().c_str(), trash.root, Owner::User);
}

// The root folder of the home trash, which may be a link.
vask_base::Result<vask_base::UniqueFd> open_home_root(const TrashDir& trash)
{
    int fd = ::open(trash.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return vask_base::UniqueFd{};
    if (fd < 0)
        return failure(fmt::format("cannot open {}: {}", shown(trash.root), os_error_text(errno)));
    return vask_base::UniqueFd(fd);
}

// ---- Where a restored item goes ----

vask_base::Result<Destination> home_destination(const Item& item)
{
    fs::path parent = item.original_path.parent_path();
    std::error_code ec;
    if (!parent.empty())
        fs::create_directories(parent, ec);
    if (ec)
        return failure(fmt::format("cannot create {}: {}", shown(parent), os_error_text(ec.value())));
    return Destination{{}, item.original_path.native()};
}

// Opens the folder `name` in `at` (shown as `path`), creating it when missing, never through a link.
vask_base::Result<vask_base::UniqueFd> enter_folder(int at, const char* name, const fs::path& path,
                                                    const fs::path& top)
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(at, name, kFlags);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(at, name, 0777) != 0 && errno != EEXIST)
            return failure(fmt::format("cannot create {}: {}", shown(path), os_error_text(errno)));
        fd = ::openat(at, name, kFlags);
    }
    if (fd < 0) {
        int error = errno;
        struct stat st {};
        if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return failure(fmt::format("{} is a symbolic link, which could lead outside the volume at {}",
                                       shown(path), shown(top)));
        return failure(fmt::format("cannot open {}: {}", shown(path), os_error_text(error)));
    }
    return vask_base::UniqueFd(fd);
}

vask_base::Result<Destination> volume_destination(const TrashDir& trash, const Item& item)
{
    fs::path relative = item.original_path.lexically_relative(trash.top_dir);
    std::vector<std::string> parts;
    bool leaves = false;
    for (const auto& part : relative) {
        leaves = leaves || part == "..";
        if (!part.empty() && part != ".")
            parts.push_back(part.native());
    }
    if (leaves || parts.empty())
        return failure(
            fmt::format("{} lies outside the volume at {}", shown(item.original_path), shown(trash.top_dir)));
    int fd = ::open(trash.top_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failure(fmt::format("cannot open {}: {}", shown(trash.top_dir), os_error_text(errno)));
    Destination destination{vask_base::UniqueFd(fd), parts.back()};
    fs::path reached = trash.top_dir;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        reached /= parts[i];
        auto next = enter_folder(destination.folder.get(), parts[i].c_str(), reached, trash.top_dir);
        if (!next)
            return std::unexpected(next.error());
        destination.folder = std::move(*next);
    }
    return destination;
}

} // namespace

namespace detail {

vask_base::Result<Destination> restore_destination(const TrashDir& trash, const Item& item)
{
    return trash.is_home() ? home_destination(item) : volume_destination(trash, item);
}

vask_base::Result<OpenTrash> open_trash(const TrashDir& trash)
{
    auto fail = [&](const std::string& why) {
        return failure(fmt::format("Cannot use the Trash at {}: {}", shown(trash.root), why));
    };
    auto root = trash.is_home() ? open_home_root(trash) : open_volume_root(trash);
    if (!root)
        return fail(root.error().text);
    OpenTrash opened{trash, {}, {}};
    if (!root->is_valid())
        return opened;
    // Only the user can put anything in the home trash (it lies in their own data folder), so the
    // owner of its folders is not checked; a volume's trash must be the user's own all the way down.
    Owner owner = trash.is_home() ? Owner::Anyone : Owner::User;
    auto files = open_folder_at(root->get(), "files", trash.files_dir(), owner);
    if (!files)
        return fail(files.error().text);
    auto info = open_folder_at(root->get(), "info", trash.info_dir(), owner);
    if (!info)
        return fail(info.error().text);
    opened.files = std::move(*files);
    opened.info = std::move(*info);
    return opened;
}

vask_base::Result<TrashDir> trash_for(const fs::path& folder, dev_t device)
{
    fs::path top = top_dir_of(folder, device);
    if (auto home = home_trash()) {
        auto volume = home_volume(*home);
        if (volume && volume->second == device && volume->first == top)
            return prepared_home_trash(*home);
    }
    return volume_trash(top);
}

} // namespace detail

// ---- Public look-ups ----

std::optional<TrashDir> home_trash()
{
    auto data = vask_desktop::xdg::data_dir();
    if (!data)
        return std::nullopt;
    return TrashDir{*data / "Trash", {}};
}

std::vector<TrashDir> trash_dirs()
{
    std::vector<TrashDir> dirs;
    std::set<std::pair<dev_t, ino_t>> seen;
    auto add = [&](TrashDir trash, bool follow) {
        struct stat st {};
        int got = follow ? ::stat(trash.root.c_str(), &st) : ::lstat(trash.root.c_str(), &st);
        if (got == 0 && S_ISDIR(st.st_mode) && seen.insert({st.st_dev, st.st_ino}).second)
            dirs.push_back(std::move(trash));
    };
    if (auto home = home_trash())
        add(*home, true);
    for (const auto& top : volume_tops()) {
        if (has_shared_trash(top) && is_own_real_folder(top / ".Trash" / uid_text()))
            add({top / ".Trash" / uid_text(), top}, false);
        if (is_own_real_folder(top / (".Trash-" + uid_text())))
            add({top / (".Trash-" + uid_text()), top}, false);
    }
    return dirs;
}

bool is_inside_trash_files(const fs::path& path)
{
    // The names along a path, without empty and "." ones; the root is "/".
    auto names_of = [](const fs::path& p) {
        std::vector<std::string> names;
        for (const auto& part : p) {
            if (!part.empty() && part != ".")
                names.push_back(part.native());
        }
        return names;
    };
    auto names = names_of(path);
    if (auto home = home_trash()) {
        auto home_names = names_of(home->files_dir());
        if (names.size() >= home_names.size() &&
            std::equal(home_names.begin(), home_names.end(), names.begin()))
            return true;
    }
    std::string own_name = ".Trash-" + uid_text();
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (names[i] == own_name && names[i + 1] == "files")
            return true;
        if (i + 2 < names.size() && names[i] == ".Trash" && names[i + 1] == uid_text() &&
            names[i + 2] == "files")
            return true;
    }
    return false;
}

void set_mount_table_reader(std::function<std::optional<std::string>()> reader)
{
    std::lock_guard lock(s_mount_reader_mutex);
    s_mount_reader = std::move(reader);
}

} // namespace file_explorer::desktop_trash
