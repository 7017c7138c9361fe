#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "fileops/operation.hpp"

namespace file_explorer {

// What a drop asks of its items before their file systems are looked at: a held key forces a move
// or a copy; otherwise where the items lie decides.
enum class DropIntent { ByFileSystem, Move, Copy };

// The transfer a drop makes: the forced mode, else a move when every item lies on the file system
// of `target` (each move is one rename) and a copy when any does not or cannot be looked at.
TransferMode drop_transfer_mode(std::span<const std::filesystem::path> items,
                                const std::filesystem::path& target, DropIntent intent);

// What moving or copying dropped items did and the notice to show.
struct DropTransferReport {
    int transferred = 0;
    int failed = 0;
    std::string notice;
};

// Moves or copies each item into `target`, skipping items already directly in it, `target` itself
// and folders that contain `target`, as move_by_drop does. Moves read as a drop ("files-moved-…"),
// copies as a paste ("files-pasted…"). The caller reloads the listing when `transferred` > 0.
DropTransferReport transfer_by_drop(std::span<const std::filesystem::path> items,
                                    const std::filesystem::path& target, TransferMode mode);

} // namespace file_explorer
