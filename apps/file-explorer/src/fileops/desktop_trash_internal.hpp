#pragma once

// Pieces shared by the desktop Trash sources (trashing and listing, volumes, size cache, text
// forms); not for other modules.

#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "fileops/desktop_trash.hpp"
#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"

namespace file_explorer::desktop_trash::detail {

// A path or raw name as display text (bytes that are not UTF-8 replaced).
std::string shown(const std::filesystem::path& path);
std::string shown(const std::string& bytes);

// The item's own status, never following a final link; none when it cannot be read (errno set).
std::optional<struct stat> lstat_of(const std::filesystem::path& path);

// The whole of a small regular file, never following a final link (nor waiting on a FIFO);
// fails past `limit` bytes.
vask_base::Result<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit);

// The same for the file `name` in the folder `dir_fd`, named `path` in failures.
vask_base::Result<std::string> read_small_file_at(int dir_fd, const char* name,
                                                  const std::filesystem::path& path, std::size_t limit);

// Writes all of `text`, retrying short and interrupted writes.
vask_base::Status write_all(int fd, std::string_view text);

// The lines of `text` without their '\n'; a final line without one still counts.
std::vector<std::string_view> split_lines(std::string_view text);

// A trash opened for reading and changing it: descriptors of its "files" and "info" folders,
// each invalid when that folder does not exist (nor then its items or records).
struct OpenTrash {
    TrashDir dir;
    vask_base::UniqueFd files;
    vask_base::UniqueFd info;
};

// Opens a trash's "files" and "info" without following a link at either. The home trash's own
// folder may be a link (the user may keep the trash elsewhere); a per-volume trash is reached from
// the volume's top without following any link, and it and its folders must belong to this user.
// A missing trash opens with no folders.
vask_base::Result<OpenTrash> open_trash(const TrashDir& trash);

// Where a restored item goes: the name `name` in `folder`, or, when `folder` is invalid, the path
// `name`.
struct Destination {
    vask_base::UniqueFd folder;
    std::string name;

    int at() const { return folder.is_valid() ? folder.get() : AT_FDCWD; }
};

// Where `item` of `trash` returns, creating missing folders on the way. For the home trash that is
// its original path as it stands (the folders there are the user's own, links and all); for a
// volume's trash it is a folder reached from the volume's top one real folder at a time, so a
// link on the way (which could lead off the volume) fails it, as does a path leaving the top.
vask_base::Result<Destination> restore_destination(const TrashDir& trash, const Item& item);

// The trash for an item in `folder` (canonical, on `device`): the home trash when it shares the
// item's mount, else the volume's own, created when missing.
vask_base::Result<TrashDir> trash_for(const std::filesystem::path& folder, dev_t device);

// Rewrites the trash's size cache keeping only lines whose folder is still in "files", replacing
// any line for `added_name` with `added_line`. The cache is optional, so failures are only logged.
void refresh_directory_sizes(const std::filesystem::path& root, const std::string& added_name = {},
                             const std::string& added_line = {});

// Adds the size of the trashed folder `name` to the trash's size cache, stamped with the
// modification time of its record `info`.
void record_directory_size(const TrashDir& trash, const std::string& name, const std::filesystem::path& info);

} // namespace file_explorer::desktop_trash::detail
