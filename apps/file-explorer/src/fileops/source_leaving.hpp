#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/base/result.hpp"

namespace file_explorer {

// What tells one item from another that later took its name: device and inode, and since inode
// numbers are reused at once, the birth time where the file system keeps one and the modification
// time.
struct ItemIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t born_ns = 0; // 0 where the file system keeps no birth time
    std::uint64_t modified_ns = 0;

    // The identity of the item at `path`, never following a final link; none when it is not there.
    static std::optional<ItemIdentity> of(const std::filesystem::path& path);
    friend bool operator==(const ItemIdentity&, const ItemIdentity&) = default;
};

// The record a cross-device move writes into its staging folder (kSourceLeavingMarker) before its
// source starts to leave: from then on the staged payload is whole and durable, and the record
// tells a later run where the source was and the private names the move uses next to it, so that
// a move cut short by a crash is finished rather than left half done.
struct SourceLeaving {
    std::filesystem::path source;      // absolute
    std::filesystem::path quarantine;  // where the source is renamed aside before it is removed
    std::filesystem::path restoration; // where a copy back is built before it is renamed to `source`
    ItemIdentity identity;             // of the source when it started to leave, or of its copy back
};

// Writes `record` as the marker of the staging folder `staging` (replacing an earlier one) and
// makes it durable: the file, then the folder's entry.
vask_base::Status write_source_leaving(const std::filesystem::path& staging, const SourceLeaving& record);

// The record of the marker open as `fd`, or none when it is not one this program wrote.
std::optional<SourceLeaving> read_source_leaving(int fd);

// Removes the marker of `staging` durably; what is left is then an ordinary move staging.
vask_base::Status remove_source_leaving(const std::filesystem::path& staging);

} // namespace file_explorer
