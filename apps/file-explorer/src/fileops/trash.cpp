/*
 * The explorer's Trash operations, built on the desktop-trash library: moving items in, listing,
 * finding, restoring, purging and emptying them, and an undo of the last move to Trash. Path
 * lookups go through find_library_items, which lists the relevant trashes once and matches each
 * path either exactly, by its place in a "files" folder, or by name. Restore and delete act on
 * exactly the items that lookup found, and report that many. Undo compares two sorted snapshots of
 * the Trash folder taken around a move, keeps the new entries as a record, and later restores them
 * only when every one is still there.
 */
#include "fileops/trash.hpp"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <set>

#include "fileops/collision_names.hpp"
#include "fileops/desktop_trash.hpp"
#include "model/location.hpp"
#include "model/workspace_roots.hpp"
#include "platform/base/fd.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer {

namespace fs = std::filesystem;

namespace {

// Moves every field out of the library item, so the item passed in is left moved-from.
TrashItem to_trash_item(desktop_trash::Item item)
{
    return TrashItem{std::move(item.info_path), std::move(item.files_path), std::move(item.name),
                     std::move(item.original_path), std::move(item.deletion_date)};
}

// The name by which the explorer knows an item: its record's file name without ".trashinfo",
// only when that is UTF-8.
std::optional<std::string> matchable_name(const fs::path& info_path)
{
    std::string file = info_path.filename().native();
    // The suffix is checked before trimming, so a record without it yields nothing rather than a
    // shortened name; the UTF-8 check covers the whole file name.
    if (!file.ends_with(desktop_trash::kInfoSuffix) || !vask_base::is_valid_utf8(file))
        return std::nullopt;
    // For example, "report.pdf.trashinfo" becomes "report.pdf".
    file.resize(file.size() - desktop_trash::kInfoSuffix.size());
    return file;
}

// The trashes that can hold the items for `paths`: only the home trash when every path lies in its
// "files" folder (the common case, from the Trash location or an undo), so that no mounted volume
// is looked at; else every trash.
std::vector<desktop_trash::TrashDir> trashes_for(const std::vector<fs::path>& paths)
{
    auto home = desktop_trash::home_trash();
    // Without a home trash, or with any path outside its "files" folder, every trash is listed.
    bool home_only = home && std::all_of(paths.begin(), paths.end(), [&](const fs::path& path) {
                         return path_starts_with(path, home->files_dir());
                     });
    if (home_only)
        return {*home};
    return desktop_trash::trash_dirs();
}

// The library's items for `paths`, in listing order. A path inside a Trash's "files" folder names
// exactly the item it is, or nothing once that item has gone: falling back to its name could act
// on an unrelated namesake in another trash. Any other path names every item with its file name.
vask_base::Result<std::vector<desktop_trash::Item>> find_library_items(const std::vector<fs::path>& paths)
{
    if (paths.empty())
        return std::vector<desktop_trash::Item>{};
    // One listing serves all paths, so each trash is read once per call.
    auto listed = desktop_trash::list_items(trashes_for(paths));
    if (!listed)
        return std::unexpected(listed.error());
    std::set<std::string> exact;
    std::set<std::string> wanted;
    for (const auto& path : paths) {
        // A path without a file name gets nothing from item_name_bytes and so matches nothing.
        if (!desktop_trash::is_inside_trash_files(path)) {
            if (auto name = item_name_bytes(path))
                wanted.insert(std::move(*name));
            continue;
        }
        // Each path inside a "files" folder is compared with every listed item, so the cost grows
        // with paths times items.
        for (const auto& item : *listed) {
            if (same_path(item.files_path, path))
                exact.insert(item.files_path.native());
        }
    }
    // Walking the listing, not the paths, keeps listing order and adds each item once, even when
    // several paths name it.
    std::vector<desktop_trash::Item> found;
    for (auto& item : *listed) {
        auto name = matchable_name(item.info_path);
        // An item whose record name is not UTF-8 can still match exactly, but never by name.
        if (exact.contains(item.files_path.native()) || (name && wanted.contains(*name)))
            found.push_back(std::move(item));
    }
    return found;
}

} // namespace

vask_base::Status move_to_trash(const std::vector<fs::path>& paths)
{
    // An empty list succeeds without calling the library.
    if (paths.empty())
        return {};
    return desktop_trash::trash_items(paths);
}

vask_base::Result<std::vector<TrashItem>> list_trash_items()
{
    auto listed = desktop_trash::list_items();
    if (!listed)
        return std::unexpected(listed.error());
    std::vector<TrashItem> items;
    items.reserve(listed->size());
    for (auto& item : *listed)
        items.push_back(to_trash_item(std::move(item)));
    return items;
}

vask_base::Result<std::vector<TrashItem>> find_trash_items(const std::vector<fs::path>& paths)
{
    auto found = find_library_items(paths);
    if (!found)
        return std::unexpected(found.error());
    std::vector<TrashItem> items;
    items.reserve(found->size());
    for (auto& item : *found)
        items.push_back(to_trash_item(std::move(item)));
    return items;
}

vask_base::Result<std::size_t> restore_from_trash(const std::vector<fs::path>& paths)
{
    auto found = find_library_items(paths);
    if (!found)
        return std::unexpected(found.error());
    // The count is the number found, given once the whole restore succeeds; a name can match
    // namesakes in several trashes, and each one counts.
    if (auto restored = desktop_trash::restore(*found); !restored)
        return std::unexpected(restored.error());
    return found->size();
}

vask_base::Result<std::size_t> delete_from_trash(const std::vector<fs::path>& paths)
{
    auto found = find_library_items(paths);
    if (!found)
        return std::unexpected(found.error());
    if (auto purged = desktop_trash::purge(*found); !purged)
        return std::unexpected(purged.error());
    return found->size();
}

vask_base::Result<std::size_t> empty_trash()
{
    return desktop_trash::empty_all();
}

vask_base::Result<std::size_t> count_trash_items()
{
    return desktop_trash::count_all();
}

std::optional<TrashSnapshot> trash_snapshot()
{
    auto folder = trash_files_dir();
    if (!folder)
        return std::nullopt;
    auto dir = vask_base::open_directory(AT_FDCWD, folder->c_str());
    if (!dir)
        return std::nullopt;
    TrashSnapshot entries;
    auto stream = std::make_unique<vask_base::DirectoryStream>(dir->get());
    // A failed read gives no snapshot at all, rather than a partial one that could make later
    // comparisons report phantom additions.
    if (!stream->for_each([&](std::string_view name, unsigned char) { entries.push_back(*folder / name); }))
        return std::nullopt;
    // Sorting makes snapshots of the same folder contents compare equal whatever order the
    // directory listing used.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::optional<TrashSnapshot> undo_record_after(const std::optional<TrashSnapshot>& before,
                                               const std::optional<TrashSnapshot>& after,
                                               std::size_t selected_count)
{
    if (!before || !after)
        return std::nullopt;
    std::set<fs::path> known(before->begin(), before->end());
    TrashSnapshot added;
    for (const auto& path : *after) {
        if (!known.contains(path))
            added.push_back(path);
    }
    // For example, 3 items selected but 4 new entries (something else was trashed meanwhile) gives
    // no record, so an undo cannot restore an unrelated item.
    if (added.size() != selected_count)
        return std::nullopt;
    return added;
}

UndoOutcome undo_move_to_trash(std::optional<TrashSnapshot>& record)
{
    if (!record)
        return {UndoKind::Unavailable};
    auto snapshot = trash_snapshot();
    bool all_present = false;
    // An unreadable Trash folder leaves all_present false, so the record is dropped as
    // unavailable.
    if (snapshot) {
        std::set<fs::path> present(snapshot->begin(), snapshot->end());
        all_present = std::all_of(record->begin(), record->end(),
                                  [&](const fs::path& path) { return present.contains(path); });
    }
    if (!all_present) {
        record.reset();
        return {UndoKind::Unavailable};
    }
    // The recorded paths lie inside the Trash's "files" folder, so each one matches exactly its
    // own item.
    auto restored = restore_from_trash(*record);
    if (!restored)
        return {UndoKind::Failed, 0, restored.error().text};
    // The expected count is taken before reset, which destroys the vector.
    std::size_t expected = record->size();
    record.reset();
    // A partial restore still clears the record, but it is reported as unavailable, not as
    // restored.
    if (*restored == expected)
        return {UndoKind::Restored, *restored};
    return {UndoKind::Unavailable};
}

bool is_trash_location(const fs::path& path)
{
    auto folder = trash_files_dir();
    // No Trash folder means no path is the Trash location.
    return folder && same_path(path, *folder);
}

void ensure_trash_folder()
{
    auto folder = trash_files_dir();
    if (!folder)
        return;
    std::error_code ec;
    // The error_code overload keeps failures from throwing, and the error is then dropped.
    fs::create_directories(*folder, ec);
}

} // namespace file_explorer
