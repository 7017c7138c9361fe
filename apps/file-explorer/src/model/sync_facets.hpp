#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/directory_entry.hpp"

namespace file_explorer {

// Extended attributes the synchronisation service publishes on items, with their bounds.
inline constexpr const char* kSyncAttribute = "user.vask.sync";
inline constexpr const char* kContentHashAttribute = "user.vask.content-hash";
inline constexpr const char* kRecordIdAttribute = "user.vask.record-id";
inline constexpr const char* kAvailabilityAttribute = "user.vask.availability";
inline constexpr const char* kShareAttribute = "user.vask.share";
inline constexpr const char* kHistoryAttribute = "user.vask.history";
inline constexpr const char* kMetadataAttribute = "user.vask.metadata";
inline constexpr const char* kThumbnailAttribute = "user.vask.thumb";
inline constexpr std::size_t kAvailabilityBound = 2048;
inline constexpr std::size_t kShareBound = 16384;
inline constexpr std::size_t kHistoryBound = 16384;
inline constexpr std::size_t kMetadataBound = 2048;
// The largest value an extended attribute can hold on Linux.
inline constexpr std::size_t kThumbnailBound = 65536;

// Fills the synchronisation fields of an entry inside a workspace root (its path and folder flag
// already set) from the item's own extended attributes, never following a link. The item's
// attribute names are asked for once and only the present ones are read; a missing, unreadable,
// oversized or invalid attribute leaves its field absent.
void read_sync_facets(DirectoryEntry& entry);

// The readers of single attributes of `path` (none when absent, unreadable or invalid).
std::optional<SyncState> read_sync_state(const char* path);
std::optional<std::array<std::uint8_t, 32>> read_content_hash(const char* path);
std::optional<std::array<std::uint8_t, 16>> read_record_id(const char* path);
std::optional<AvailabilityProjection> read_availability(const char* path);
std::optional<ShareProjection> read_share(const char* path);
std::optional<HistoryProjection> read_history(const char* path);
std::optional<MetadataProjection> read_metadata(const char* path);
// The encoded preview the service stored on the item, when present and not empty.
std::optional<std::string> read_thumbnail_attribute(const char* path);

// The same from an attribute's value as read (before its bound is checked), for tests and fuzzing.
std::optional<SyncState> parse_sync_state(std::string_view value);
std::optional<AvailabilityProjection> parse_availability(std::string_view value);
std::optional<ShareProjection> parse_share(std::string_view value);
std::optional<HistoryProjection> parse_history(std::string_view value);
std::optional<MetadataProjection> parse_metadata(std::string_view value);

} // namespace file_explorer
