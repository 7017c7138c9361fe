#pragma once

#include "model/directory_entry.hpp"

namespace file_explorer {

// How the listing is shown: rows with columns, or a grid of tiles. With SortKey and SortOrder
// (beside DirectoryEntry) these are the explorer's view settings.
enum class ViewMode { List, Grid };

} // namespace file_explorer
