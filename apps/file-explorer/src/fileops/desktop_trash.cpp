// Trashing, listing, restoring and purging items. Where the trash folders are (and how they are
// opened) lives in desktop_trash_volumes.cpp, their size cache in desktop_trash_sizes.cpp and the
// text forms in desktop_trash_text.cpp.
#include "fileops/desktop_trash.hpp"
#include "fileops/progress.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "fileops/collision_names.hpp"
#include "fileops/desktop_trash_internal.hpp"
#include "fileops/staging.hpp"
#include "platform/base/fd.hpp"
#include "platform/base/os_error.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer::desktop_trash {

namespace fs = std::filesystem;
using namespace detail;
using vask_base::failure;
using vask_base::os_error_text;

// ---- File helpers shared by the trash sources ----

namespace detail {

std::string shown(const fs::path& path)
{
    return vask_base::lossy_utf8(path);
}
std::string shown(const std::string& bytes)
{
    return vask_base::lossy_utf8(std::string_view(bytes));
}

std::optional<struct stat> lstat_of(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

} // namespace detail

namespace {

constexpr std::size_t kMaxRecordBytes = 64 * 1024;
constexpr std::size_t kNameMax = 255;

// Removes a record; a record that cannot be removed is logged, as the item has already moved.
void drop_record(const fs::path& info)
{
    if (::unlink(info.c_str()) != 0 && errno != ENOENT)
        log_staging_warning("could not remove a Trash record", info, os_error_text(errno));
}

std::string local_date_now()
{
    std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// ---- Trashing ----

// Candidate `n` for an item's name in the trash, shortened so that its record name still fits.
std::string fitted_candidate(const NamePieces& pieces, int n)
{
    constexpr std::size_t kLimit = kNameMax - kInfoSuffix.size();
    std::string candidate = candidate_name(pieces, n);
    if (candidate.size() <= kLimit)
        return candidate;
    auto cut_at_boundary = [](std::string& text, std::size_t size) {
        while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
            --size;
        text.resize(size);
    };
    std::size_t excess = candidate.size() - kLimit;
    if (pieces.stem.size() > excess) {
        NamePieces shorter = pieces;
        cut_at_boundary(shorter.stem, shorter.stem.size() - excess);
        shorter.name = shorter.extension ? shorter.stem + "." + *shorter.extension : shorter.stem;
        return candidate_name(shorter, n);
    }
    cut_at_boundary(candidate, kLimit);
    return candidate;
}

// Reserves a name in `trash` by creating its record exclusively, then renames `source` into it.
vask_base::Result<fs::path> move_into(const TrashDir& trash, const fs::path& source, const std::string& name,
                                      const std::string& record_path, bool is_folder)
{
    auto pieces = name_pieces(name);
    std::string record = format_trash_info({percent_encode(record_path), local_date_now()});
    for (int n = 1; n <= kMaxCandidate; ++n) {
        std::string candidate = fitted_candidate(pieces, n);
        fs::path info = trash.info_dir() / (candidate + std::string(kInfoSuffix));
        int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return failure(fmt::format("cannot write its record in {}: {}", shown(trash.info_dir()),
                                       os_error_text(errno)));
        vask_base::UniqueFd file(fd);
        fs::path target = trash.files_dir() / candidate;
        if (lstat_of(target)) { // an item left without its record holds this name
            file.reset();
            drop_record(info);
            continue;
        }
        auto written = write_all(file.get(), record);
        if (written)
            written = file.close();
        if (!written) {
            drop_record(info);
            return failure(
                fmt::format("cannot write its record in {}: {}", shown(trash.info_dir()), written.error()));
        }
        auto renamed = no_replace_rename(source, target);
        if (!renamed) {
            drop_record(info);
            if (renamed.error().kind == vask_base::ErrorKind::AlreadyExists)
                continue;
            return failure(renamed.error().text);
        }
        if (is_folder)
            record_directory_size(trash, candidate, info);
        return target;
    }
    return failure(fmt::format("every name for it is taken in {}", shown(trash.files_dir())));
}

// The folder holding the last component of `path` (trailing slashes ignored).
fs::path folder_of(const fs::path& path)
{
    std::string_view text = path.native();
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    auto slash = text.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    return fs::path(std::string(text.substr(0, slash == 0 ? 1 : slash)));
}

vask_base::Status check_trashable(const fs::path& path)
{
    auto fail = [&](std::string_view why) {
        return failure(fmt::format("Cannot move {} to Trash: {}", shown(path), why));
    };
    if (holds_nul(path))
        return fail(kNulInPathText);
    if (!item_name_bytes(path))
        return fail("it has no name");
    if (!lstat_of(path))
        return fail(os_error_text(errno));
    return {};
}

// ---- Listing ----

std::string record_name(const std::string& name)
{
    return name + std::string(kInfoSuffix);
}

// True when `name` can only be an entry of the folder it is looked up in.
bool is_entry_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The names in the open folder `dir_fd` (shown as `folder`), sorted; an invalid descriptor (a
// missing folder) has none. The names are read through a fresh open of ".", so whatever was read
// through `dir_fd` before does not matter.
vask_base::Result<std::vector<std::string>> sorted_names(int dir_fd, const fs::path& folder)
{
    if (dir_fd < 0)
        return std::vector<std::string>{};
    auto dir = vask_base::open_directory(dir_fd, ".");
    if (!dir)
        return failure(fmt::format("Cannot read {}: {}", shown(folder), dir.error()));
    std::vector<std::string> names;
    auto stream = std::make_unique<vask_base::DirectoryStream>(dir->get());
    auto walked = stream->for_each([&](std::string_view name, unsigned char) { names.emplace_back(name); });
    if (!walked)
        return failure(fmt::format("Cannot read {}: {}", shown(folder), walked.error()));
    std::sort(names.begin(), names.end());
    return names;
}

// Where a record's decoded path sends its item, or why it sends it nowhere.
struct Place {
    RecordState state;
    fs::path path;
};

Place place_of(const TrashDir& trash, const std::string& decoded)
{
    fs::path recorded(decoded);
    if (trash.is_home()) {
        if (recorded.is_relative())
            return {RecordState::Unusable, {}}; // a home record must name an absolute place
        return {RecordState::Usable, recorded};
    }
    // A per-volume record names a place below the volume's top; anything else would let a
    // prepared medium send its items anywhere on the machine.
    if (recorded.is_absolute())
        return {RecordState::LeavesVolume, {}};
    fs::path relative;
    for (const auto& part : recorded) {
        if (part == "..")
            return {RecordState::LeavesVolume, {}};
        if (!part.empty() && part != ".")
            relative /= part;
    }
    if (relative.empty())
        return {RecordState::Unusable, {}};
    return {RecordState::Usable, trash.top_dir / relative};
}

void fill_from_record(const OpenTrash& trash, Item& item)
{
    auto text =
        read_small_file_at(trash.info.get(), record_name(item.name).c_str(), item.info_path, kMaxRecordBytes);
    auto info = text ? parse_trash_info(*text) : std::nullopt;
    if (!info)
        return;
    std::string decoded = percent_decode(info->path);
    if (decoded.find('\0') != std::string::npos)
        return;
    auto place = place_of(trash.dir, decoded);
    item.record = place.state;
    if (place.state != RecordState::Usable)
        return;
    item.original_path = std::move(place.path);
    item.deletion_date = info->deletion_date;
}

// One trash's items and the names of its records left without their item.
struct Scan {
    std::vector<Item> items;
    std::vector<std::string> orphan_records;
};

vask_base::Result<Scan> scan_trash(const OpenTrash& trash)
{
    auto files = sorted_names(trash.files.get(), trash.dir.files_dir());
    if (!files)
        return std::unexpected(files.error());
    auto infos = sorted_names(trash.info.get(), trash.dir.info_dir());
    if (!infos)
        return std::unexpected(infos.error());
    std::set<std::string> records;
    for (const auto& info : *infos) {
        if (info.size() > kInfoSuffix.size() && info.ends_with(kInfoSuffix))
            records.insert(info.substr(0, info.size() - kInfoSuffix.size()));
    }
    Scan scan;
    for (const auto& name : *files) {
        Item item{.info_path = trash.dir.info_dir() / record_name(name),
                  .files_path = trash.dir.files_dir() / name,
                  .name = name,
                  .trash_root = trash.dir.root,
                  .top_dir = trash.dir.top_dir};
        if (records.erase(name))
            fill_from_record(trash, item);
        scan.items.push_back(std::move(item));
    }
    for (const auto& orphan : records)
        scan.orphan_records.push_back(record_name(orphan));
    return scan;
}

// The opened trashes of `dirs` with what each holds. A per-volume trash that is not safe to use is
// left out and logged, so that a prepared medium cannot stop the other trashes from working; such
// a fault in the home trash, or any read error, fails the whole survey.
struct Survey {
    std::vector<OpenTrash> trashes;
    std::vector<Scan> scans; // one per trash
};

vask_base::Result<Survey> survey(const std::vector<TrashDir>& dirs)
{
    Survey survey;
    for (const auto& dir : dirs) {
        auto opened = open_trash(dir);
        if (!opened && dir.is_home())
            return std::unexpected(opened.error());
        if (!opened) {
            log_staging_warning("a volume's Trash is left alone", dir.root, opened.error().text);
            continue;
        }
        auto scan = scan_trash(*opened);
        if (!scan)
            return std::unexpected(scan.error());
        survey.trashes.push_back(std::move(*opened));
        survey.scans.push_back(std::move(*scan));
    }
    return survey;
}

// Removes a record through its trash's "info" folder; a record that cannot be removed is logged,
// as its item has already gone.
void drop_record_at(const OpenTrash& trash, const std::string& record)
{
    if (trash.info.is_valid() && ::unlinkat(trash.info.get(), record.c_str(), 0) != 0 && errno != ENOENT)
        log_staging_warning("could not remove a Trash record", trash.dir.info_dir() / record,
                            os_error_text(errno));
}

// The trashes of the items being changed, each opened once when first needed.
class TrashHandles {
  public:
    vask_base::Result<const OpenTrash*> of(const Item& item)
    {
        auto found = m_open.find(item.trash_root);
        if (found == m_open.end()) {
            auto opened = open_trash(TrashDir{item.trash_root, item.top_dir});
            if (!opened)
                return std::unexpected(opened.error());
            found = m_open.emplace(item.trash_root, std::move(*opened)).first;
        }
        return &found->second;
    }

  private:
    std::map<fs::path, OpenTrash> m_open;
};

// ---- Restoring ----

vask_base::Status restore_one(const OpenTrash& trash, const Item& item)
{
    auto fail = [&](const std::string& why) {
        return failure(fmt::format("Cannot restore {}: {}", shown(item.name), why));
    };
    if (!trash.files.is_valid())
        return fail(fmt::format("{}: {}", shown(trash.dir.files_dir()), os_error_text(ENOENT)));
    auto destination = restore_destination(trash.dir, item);
    if (!destination)
        return fail(destination.error().text);
    if (::renameat2(trash.files.get(), item.name.c_str(), destination->at(), destination->name.c_str(),
                    RENAME_NOREPLACE) != 0) {
        int error = errno;
        if (error == EEXIST)
            return fail(fmt::format("{} already exists", shown(item.original_path)));
        return failure(fmt::format("Cannot restore {} to {}: {}", shown(item.name), shown(item.original_path),
                                   os_error_text(error)));
    }
    drop_record_at(trash, record_name(item.name));
    return {};
}

// Checks made before anything is restored.
vask_base::Status check_restorable(const std::vector<Item>& items)
{
    std::map<std::string, const Item*> places;
    for (const auto& item : items) {
        if (item.record == RecordState::LeavesVolume)
            return failure(
                fmt::format("Cannot restore {}: its Trash record names a place outside the volume at {}",
                            shown(item.name), shown(item.top_dir)));
        if (item.original_path.empty())
            return failure(fmt::format("Cannot restore {}: its Trash record is missing or unreadable",
                                       shown(item.name)));
        if (!is_entry_name(item.name))
            return failure(fmt::format("Cannot restore {}: it is not an item of the Trash at {}",
                                       shown(item.name), shown(item.trash_root)));
        std::string place = item.original_path.lexically_normal().native();
        while (place.size() > 1 && place.back() == '/')
            place.pop_back();
        auto [found, inserted] = places.emplace(place, &item);
        if (!inserted)
            return failure(fmt::format("Cannot restore {} and {}: both would return to {}",
                                       shown(found->second->name), shown(item.name),
                                       shown(item.original_path)));
    }
    return {};
}

// ---- Purging ----

// Removes the entry `name` of the folder `dir_fd`: a folder with everything in it, anything else
// (a link included) by unlinking it. Never follows a link; a missing entry is success. `type` is
// the entry's d_type when a folder listing gave it.
vask_base::Status remove_entry_at(int dir_fd, const char* name, unsigned char type = DT_UNKNOWN)
{
    if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? vask_base::Status{} : vask_base::last_os_failure();
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type != DT_DIR) {
        if (::unlinkat(dir_fd, name, 0) != 0 && errno != ENOENT)
            return vask_base::last_os_failure();
        return {};
    }
    int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? vask_base::Status{} : vask_base::last_os_failure();
    vask_base::UniqueFd folder(fd);
    auto children = vask_base::read_directory(folder.get());
    if (!children)
        return std::unexpected(std::move(children.error()));
    for (const auto& [child, child_type] : *children) {
        if (auto removed = remove_entry_at(folder.get(), child.c_str(), child_type); !removed)
            return removed;
    }
    folder.reset();
    if (::unlinkat(dir_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        return vask_base::last_os_failure();
    return {};
}

// Removes an item and its record through its trash's folders.
vask_base::Status purge_one(const OpenTrash& trash, const Item& item)
{
    if (!is_entry_name(item.name))
        return failure(fmt::format("Cannot delete {} from Trash: it is not an item of the Trash at {}",
                                   shown(item.name), shown(trash.dir.root)));
    if (trash.files.is_valid()) {
        if (auto removed = remove_entry_at(trash.files.get(), item.name.c_str()); !removed)
            return failure(fmt::format("Cannot delete {} from Trash: {}", shown(item.name), removed.error()));
    }
    if (trash.info.is_valid() && ::unlinkat(trash.info.get(), record_name(item.name).c_str(), 0) != 0 &&
        errno != ENOENT)
        return failure(
            fmt::format("Cannot delete the Trash record of {}: {}", shown(item.name), os_error_text(errno)));
    return {};
}

void refresh_sizes_of(const std::vector<Item>& items)
{
    std::set<fs::path> roots;
    for (const auto& item : items)
        roots.insert(item.trash_root);
    for (const auto& root : roots)
        refresh_directory_sizes(root);
}

} // namespace

// ---- Public operations ----

vask_base::Result<fs::path> trash_item(const fs::path& path)
{
    auto fail = [&](std::string_view why) {
        return failure(fmt::format("Cannot move {} to Trash: {}", shown(path), why));
    };
    if (auto checked = check_trashable(path); !checked)
        return std::unexpected(checked.error());
    auto st = lstat_of(path);
    if (!st)
        return fail(os_error_text(errno));
    std::string name = *item_name_bytes(path);
    std::error_code ec;
    fs::path folder = fs::canonical(folder_of(path), ec);
    if (ec)
        return fail(os_error_text(ec.value()));
    struct stat folder_st {};
    if (::stat(folder.c_str(), &folder_st) != 0)
        return fail(os_error_text(errno));
    auto trash = trash_for(folder, folder_st.st_dev);
    if (!trash)
        return fail(trash.error().text);
    fs::path original = folder / name;
    std::string record_path =
        trash->is_home() ? original.native() : original.lexically_relative(trash->top_dir).native();
    auto moved = move_into(*trash, original, name, record_path, S_ISDIR(st->st_mode));
    if (!moved)
        return fail(moved.error().text);
    return moved;
}

vask_base::Status trash_items(const std::vector<fs::path>& paths)
{
    for (const auto& path : paths) {
        if (auto checked = check_trashable(path); !checked)
            return checked;
    }
    add_operation_totals(paths.size(), 0);
    for (const auto& path : paths) {
        if (!begin_operation_item(vask_base::lossy_utf8(path.filename())))
            return cancelled_failure();
        if (auto moved = trash_item(path); !moved)
            return std::unexpected(moved.error());
        finish_operation_item();
    }
    return {};
}

vask_base::Result<std::vector<Item>> list_items()
{
    return list_items(trash_dirs());
}

vask_base::Result<std::vector<Item>> list_items(const std::vector<TrashDir>& trashes)
{
    auto surveyed = survey(trashes);
    if (!surveyed)
        return std::unexpected(surveyed.error());
    std::vector<Item> items;
    for (auto& scan : surveyed->scans)
        std::move(scan.items.begin(), scan.items.end(), std::back_inserter(items));
    return items;
}

namespace {

// Runs `step` on each of `items` with the trash it is in, in order, reporting to the current
// operation; stops at the first failure or when its user asks. The sizes cache follows.
template <typename Step>
vask_base::Status each_item(const std::vector<Item>& items, Step step)
{
    TrashHandles trashes;
    vask_base::Status outcome;
    add_operation_totals(items.size(), 0);
    for (const auto& item : items) {
        if (!begin_operation_item(shown(item.name))) {
            outcome = cancelled_failure();
            break;
        }
        auto trash = trashes.of(item);
        outcome = trash ? step(**trash, item) : std::unexpected(trash.error());
        if (!outcome)
            break;
        finish_operation_item();
    }
    refresh_sizes_of(items);
    return outcome;
}

} // namespace

vask_base::Status restore(const std::vector<Item>& items)
{
    if (auto checked = check_restorable(items); !checked)
        return checked;
    return each_item(items, restore_one);
}

vask_base::Status purge(const std::vector<Item>& items) { return each_item(items, purge_one); }

vask_base::Result<std::size_t> empty_all()
{
    auto surveyed = survey(trash_dirs());
    if (!surveyed)
        return std::unexpected(surveyed.error());
    std::size_t purged = 0;
    vask_base::Status outcome;
    for (const auto& scan : surveyed->scans)
        add_operation_totals(scan.items.size(), 0);
    for (std::size_t i = 0; i < surveyed->trashes.size() && outcome; ++i) {
        const auto& trash = surveyed->trashes[i];
        for (const auto& item : surveyed->scans[i].items) {
            if (!begin_operation_item(shown(item.name))) {
                outcome = cancelled_failure();
                break;
            }
            outcome = purge_one(trash, item);
            if (!outcome)
                break;
            ++purged;
            finish_operation_item();
        }
        if (outcome) {
            for (const auto& record : surveyed->scans[i].orphan_records)
                drop_record_at(trash, record);
        }
        refresh_directory_sizes(trash.dir.root);
    }
    if (!outcome)
        return std::unexpected(outcome.error());
    return purged;
}

vask_base::Result<std::size_t> count_all()
{
    auto surveyed = survey(trash_dirs());
    if (!surveyed)
        return std::unexpected(surveyed.error());
    std::size_t count = 0;
    for (const auto& scan : surveyed->scans)
        count += scan.items.size();
    return count;
}

} // namespace file_explorer::desktop_trash
