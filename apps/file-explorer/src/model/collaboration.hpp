#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/directory_entry.hpp"

namespace file_explorer {

// What the explorer derives from an item's projections for its labels and sheets.

// Grants whose status is "active".
std::size_t active_grant_count(const ShareProjection& share);
// Conflicts whose status is "Open".
std::size_t open_conflict_count(const HistoryProjection& history);
bool has_open_conflict(const DirectoryEntry& entry);

// The accessible state texts of an item, in the order they follow its kind text.
std::vector<std::string> collaboration_labels(const DirectoryEntry& entry);

// How much of the content is on this device, as the Properties sheet says it.
std::string residency_text(const AvailabilityProjection& availability);

// The Properties sheet's lines about collaboration, after the file-system lines.
std::vector<std::string> collaboration_property_lines(const DirectoryEntry& entry);

// A duration as "m:ss", or "h:mm:ss" from an hour on; whole seconds, truncated.
std::string format_duration(std::uint64_t milliseconds);

// The Availability sheet of an item with an availability projection: title, summary and lines.
struct AvailabilitySheetText {
    std::string title;
    std::string summary;
    std::vector<std::string> lines;
};
AvailabilitySheetText availability_sheet_text(const DirectoryEntry& entry);

} // namespace file_explorer
