#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fileops/operation.hpp"

namespace file_explorer {

// The explorer's private clipboard: ordered absolute paths and whether they were cut.
struct Clipboard {
    std::vector<std::filesystem::path> items;
    bool cut = false;

    bool is_empty() const { return items.empty(); }
};

// Replaces the clipboard with `paths` (copied or cut) and returns the notice text
// ("files-copied" / "files-cut" with the count).
std::string copy_to_clipboard(Clipboard& clipboard, std::vector<std::filesystem::path> paths,
                              TransferMode mode);

// What one paste did: the published paths, each failed source with its failure text, and the
// sources left untouched because its user stopped it.
struct PasteReport {
    std::vector<std::filesystem::path> published;
    std::vector<std::pair<std::filesystem::path, std::string>> failures;
    std::vector<std::filesystem::path> not_done;
};

// Transfers each of `items` into `destination`, in order, reporting to the current operation;
// a stop leaves the item under way and those after it where they were. Staging that a killed
// process left in `destination` is removed first.
PasteReport paste_items(const std::vector<std::filesystem::path>& items, const std::filesystem::path& destination,
                        TransferMode mode);

// After a paste of `pasted` reported in `report`: a cut paste leaves only the items that were not
// moved on the clipboard, when it still holds what was pasted; a copy paste leaves it unchanged.
void settle_clipboard(Clipboard& clipboard, const Clipboard& pasted, const PasteReport& report);

// The paste command's notice for a paste of `total` items: "files-pasted",
// "files-pasted-with-failures", or "files-paste-stopped" when its user stopped it.
std::string paste_notice(std::size_t total, const PasteReport& report);

// The paste action's answer: "paste failed: " with each "path: text" joined by "; " when any item
// failed or was not pasted.
vask_base::Status paste_status(const PasteReport& report);

// What dropping items on a folder did and the notice to show.
struct DropReport {
    int moved = 0;
    int failed = 0;
    std::string notice;
};

// Whether a drop on `target` leaves `item` alone: it is already directly in `target`, is `target`
// itself or a folder that contains `target`.
bool skipped_by_drop(const std::filesystem::path& item, const std::filesystem::path& target);

// Moves each dragged path into `target`, skipping what skipped_by_drop says. The caller reloads
// the listing when `moved` > 0.
DropReport move_by_drop(const std::vector<std::filesystem::path>& dragged,
                        const std::filesystem::path& target);

} // namespace file_explorer
