/*
 * Decides whether dropped items move or copy, then carries out the transfer. drop_transfer_mode
 * keeps a forced intent; otherwise it compares the target's device with each item's, and any
 * difference or failed stat gives a copy. transfer_by_drop sends copies through paste_items after
 * removing the items skipped_by_drop rejects, and sends moves through move_by_drop, folding either
 * report into one DropTransferReport.
 */
#include "fileops/drop_transfer.hpp"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "fileops/clipboard.hpp"
#include "fileops/transfer.hpp"
#include "i18n/messages.hpp"

namespace file_explorer {

namespace fs = std::filesystem;

namespace {

// The device `path` lies on; a link is looked at itself, since it is the link that moves.
std::optional<dev_t> device_of(const fs::path& path, bool follow_links)
{
    struct stat st {};
    const int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0)
        return std::nullopt;
    return st.st_dev;
}

DropTransferReport copy_by_drop(std::span<const fs::path> items, const fs::path& target)
{
    DropTransferReport report;
    std::vector<fs::path> kept;
    for (const auto& item : items)
        if (!skipped_by_drop(item, target))
            kept.push_back(item);
    auto pasted = paste_items(kept, target, TransferMode::Copy);
    report.transferred = int(pasted.published.size());
    report.failed = int(pasted.failures.size());
    // With every item skipped, paste_notice is not asked; the notice says there was nothing to
    // move.
    report.notice = kept.empty() ? i18n::message("files-nothing-to-move") : paste_notice(kept.size(), pasted);
    return report;
}

} // namespace

TransferMode drop_transfer_mode(std::span<const fs::path> items, const fs::path& target, DropIntent intent)
{
    if (intent == DropIntent::Move)
        return TransferMode::Move;
    if (intent == DropIntent::Copy)
        return TransferMode::Copy;
    const auto target_device = device_of(target, true);
    if (!target_device)
        return TransferMode::Copy;
    for (const auto& item : items)
        if (device_of(item, false) != target_device)
            return TransferMode::Copy;
    return TransferMode::Move;
}

DropTransferReport transfer_by_drop(std::span<const fs::path> items, const fs::path& target,
                                    TransferMode mode)
{
    if (mode == TransferMode::Copy)
        return copy_by_drop(items, target);
    DropReport moved = move_by_drop(std::vector(items.begin(), items.end()), target);
    return {moved.moved, moved.failed, std::move(moved.notice)};
}

} // namespace file_explorer
