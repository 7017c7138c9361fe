#pragma once

#include <filesystem>

#include "fileops/collision_names.hpp"
#include "fileops/copy_tree.hpp"
#include "fileops/operation.hpp"
#include "fileops/source_leaving.hpp"

namespace file_explorer {

// Copies or moves `source` into `destination` without ever overwriting anything and without a
// partial item under a final name. A move within one file system is one rename; otherwise the
// item is copied into a private staging folder inside `destination` and published with a
// no-replace rename under the first free collision name. Success carries the published path.
OperationOutcome transfer(const std::filesystem::path& source, const std::filesystem::path& destination,
                          TransferMode mode, const CopyTreeHooks& hooks = {});

// Renames the staged `payload` to the first free collision name of `pieces` in `destination`.
vask_base::Result<std::filesystem::path> publish_under_free_name(const std::filesystem::path& payload,
                                                                 const std::filesystem::path& destination,
                                                                 const NamePieces& pieces);

// Finishes a cross-device move that a killed process left after its source started to leave,
// from the record in its staging folder `staging` (whose lock the caller holds): when the source,
// or its whole copy back, is in its place the staged copy is dropped; otherwise the staged copy,
// whole and durable, is published as the moved item. Either way the private names next to the
// source and the staging go. Gives what was done, for the log; empty when it had to stop.
std::string finish_interrupted_move(const std::filesystem::path& staging, const SourceLeaving& record);

} // namespace file_explorer
