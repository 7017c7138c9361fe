#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "model/listing.hpp"

namespace file_explorer {

class FileExplorerWidget;

// The lower-case hexadecimal SHA-256 of the listing order: for each entry the byte length of its
// name (unsigned 64-bit, little-endian), the name's bytes, and 1 for a folder or 0.
std::string listing_order_hash(const Listing& entries);

// What the file view shows now, as a JSON object for programs that watch the window (the
// desktop's automation, tests): the folder, the order of its entries, the selection, the scroll
// offset, the geometry and the view settings.
nlohmann::ordered_json view_state(const FileExplorerWidget& explorer);

} // namespace file_explorer
