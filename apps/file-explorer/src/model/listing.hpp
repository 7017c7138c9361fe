#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "model/directory_entry.hpp"
#include "platform/base/large_allocator.hpp"
#include "platform/base/result.hpp"

namespace file_explorer {

// A large folder's rows take megabytes that are filled once, in order.
using Listing = std::vector<DirectoryEntry, vask_base::LargeAllocator<DirectoryEntry>>;

// The items of `folder` in the order the file system returns them, or the read error's text.
// Synchronisation fields are filled only when `folder` lies inside a workspace root.
vask_base::Result<Listing> read_local_directory(const std::filesystem::path& folder);

// The same, with the workspace roots supplied by the caller.
vask_base::Result<Listing> read_local_directory_in_roots(const std::filesystem::path& folder,
                                                         const std::vector<std::filesystem::path>& roots);

// Removes, in place and keeping order, every entry whose name begins with ".".
void filter_hidden(Listing& entries);

// Stable sort: folders first in either order, then the key, reversed for descending.
// Sort keys are computed once per entry.
void sort_entries(Listing& entries, SortKey key, SortOrder order);

// The first entry, in listing order, whose name starts with `typed`, ignoring the case of ASCII
// letters (what type-ahead finds); none when no name does or `typed` is empty.
std::optional<std::size_t> first_name_match(const Listing& entries, std::string_view typed);

} // namespace file_explorer
