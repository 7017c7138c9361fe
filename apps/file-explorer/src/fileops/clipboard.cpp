/*
 * Keeps the explorer's cut/copy clipboard and carries out pastes and drag-and-drop moves.
 * copy_to_clipboard fills a Clipboard. paste_items hands each item in order to transfer, reports
 * progress to the current operation, and gathers a PasteReport of published paths, failures and
 * untouched sources. settle_clipboard, paste_notice and paste_status then read that report to trim
 * a cut clipboard, word the notice and build the error status. move_by_drop filters dragged paths
 * through skipped_by_drop and runs the same paste in move mode.
 */
#include "fileops/clipboard.hpp"

#include <fmt/format.h>

#include <sys/stat.h>

#include "fileops/progress.hpp"
#include "fileops/transfer.hpp"
#include "i18n/messages.hpp"
#include "model/workspace_roots.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer {

namespace fs = std::filesystem;

namespace {

// The bytes a transfer of `items` into `destination` will copy: all of them for a copy, those on
// another device for a move (a move within one file system is a rename and copies nothing).
std::uint64_t transfer_bytes(const std::vector<fs::path>& items, const fs::path& destination, TransferMode mode)
{
    struct stat target {};
    // stat follows links, so the device compared is that of the folder the items land in. If it
    // fails, target_known is false and every moved item is counted as if it were copied.
    const bool target_known = ::stat(destination.c_str(), &target) == 0;
    std::uint64_t bytes = 0;
    for (const auto& item : items) {
        struct stat st {};
        // lstat compares the item's own device, not the device of a link's target. An item that
        // cannot be lstat'd is measured in full. Example: a move of two 10 MB trees, one on the
        // destination's device, totals 10 MB.
        if (mode == TransferMode::Move && target_known && ::lstat(item.c_str(), &st) == 0 &&
            st.st_dev == target.st_dev)
            continue;
        bytes += measure_tree(item).bytes;
    }
    return bytes;
}

} // namespace

std::string copy_to_clipboard(Clipboard& clipboard, std::vector<fs::path> paths, TransferMode mode)
{
    // This replaces the clipboard's contents rather than adding to them, so earlier contents are
    // dropped.
    clipboard.items = std::move(paths);
    clipboard.cut = mode == TransferMode::Move;
    return i18n::message_with_args(clipboard.cut ? "files-cut" : "files-copied",
                                   {{"count", double(clipboard.items.size())}});
}

PasteReport paste_items(const std::vector<fs::path>& items, const fs::path& destination, TransferMode mode)
{
    PasteReport report;
    // Leftover staging is cleared before this paste creates any staging of its own.
    remove_abandoned_staging(destination, kStagingPrefix);
    // Measuring walks every tree once more: only for someone who watches.
    if (current_progress())
        add_operation_totals(items.size(), transfer_bytes(items, destination, mode));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        // A false result means a stop came before this item began. Item i and every later item go
        // to not_done untouched. Example: with 5 items and a stop before the third, not_done holds
        // items 2 to 4.
        if (!begin_operation_item(vask_base::lossy_utf8(item.filename()))) {
            report.not_done.assign(items.begin() + std::ptrdiff_t(i), items.end());
            break;
        }
        auto outcome = transfer(item, destination, mode);
        if (outcome) {
            report.published.push_back(*outcome);
        } else if (outcome.error().kind == vask_base::ErrorKind::Cancelled) {
            // Stopped cleanly: the item is where it was and nothing of it was left behind.
            report.not_done.assign(items.begin() + std::ptrdiff_t(i), items.end());
            break;
        } else {
            // A failure is told even when a stop was asked for meanwhile: its text may name a
            // retained copy that the user must know about.
            report.failures.emplace_back(item, outcome.error().text);
            // The failed item is already in failures, so not_done starts at i + 1.
            // finish_operation_item runs here because the break skips the call at the end of the
            // loop.
            if (stop_requested()) {
                finish_operation_item();
                report.not_done.assign(items.begin() + std::ptrdiff_t(i) + 1, items.end());
                break;
            }
        }
        // Each item that begins and is neither cancelled nor stopped is finished here, which keeps
        // begin and finish paired.
        finish_operation_item();
    }
    return report;
}

void settle_clipboard(Clipboard& clipboard, const Clipboard& pasted, const PasteReport& report)
{
    // Only a cut paste of exactly what the clipboard still holds is settled. The vector comparison
    // is order-sensitive. A copy paste, or a clipboard that was replaced meanwhile, is left as it
    // is.
    if (!pasted.cut || !clipboard.cut || clipboard.items != pasted.items)
        return;
    std::vector<fs::path> left;
    for (const auto& [item, text] : report.failures)
        left.push_back(item);
    left.insert(left.end(), report.not_done.begin(), report.not_done.end());
    // Moved items are dropped because they no longer sit at their old paths. Failed items come
    // first, then not-done ones. Example: cut a, b, c, d; b fails and a stop leaves d, so the
    // clipboard becomes b, d.
    clipboard.items = std::move(left);
}

std::string paste_notice(std::size_t total, const PasteReport& report)
{
    // A stopped paste takes precedence over failures: its notice carries published, left and
    // failed counts.
    if (!report.not_done.empty())
        return i18n::message_with_args("files-paste-stopped", {{"count", double(report.published.size())},
                                                                 {"left", double(report.not_done.size())},
                                                                 {"failed", double(report.failures.size())}});
    if (report.failures.empty())
        return i18n::message_with_args("files-pasted", {{"count", double(total)}});
    return i18n::message_with_args(
        "files-pasted-with-failures",
        {{"count", double(report.published.size())}, {"failed", double(report.failures.size())}});
}

vask_base::Status paste_status(const PasteReport& report)
{
    // An empty Status is success, returned only when nothing failed and nothing was left.
    if (report.failures.empty() && report.not_done.empty())
        return {};
    std::string text = "paste failed: ";
    bool first = true;
    auto add = [&](const fs::path& item, std::string_view why) {
        // The separator is skipped before the first entry, giving "paste failed: /a/x: denied;
        // /a/y: not pasted: the paste was stopped".
        text += fmt::format("{}{}: {}", first ? "" : "; ", vask_base::lossy_utf8(item), why);
        first = false;
    };
    for (const auto& [item, why] : report.failures)
        add(item, why);
    for (const auto& item : report.not_done)
        add(item, "not pasted: the paste was stopped");
    return vask_base::failure(std::move(text));
}

bool skipped_by_drop(const fs::path& item, const fs::path& target)
{
    // These are lexical path tests only, with no file system access.
    return item.parent_path() == target || item == target || path_starts_with(target, item);
}

DropReport move_by_drop(const std::vector<fs::path>& dragged, const fs::path& target)
{
    DropReport report;
    std::vector<fs::path> items;
    for (const auto& path : dragged)
        if (!skipped_by_drop(path, target))
            items.push_back(path);
    // If every item was skipped, the paste runs on an empty list and the notice becomes
    // "files-nothing-to-move".
    auto pasted = paste_items(items, target, TransferMode::Move);
    report.moved = int(pasted.published.size());
    report.failed = int(pasted.failures.size());
    // The target is named by its last component; a path with no filename component is shown whole.
    std::string destination = target.has_filename()
                                  ? vask_base::lossy_utf8(std::string_view(target.filename().native()))
                                  : vask_base::lossy_utf8(target);
    // The notices follow the same precedence as paste_notice: stopped first, then failures, then
    // moved.
    if (!pasted.not_done.empty())
        report.notice = i18n::message_with_args("files-move-stopped", {{"count", double(report.moved)},
                                                                        {"left", double(pasted.not_done.size())},
                                                                        {"failed", double(report.failed)}});
    else if (report.failed > 0)
        report.notice =
            i18n::message_with_args("files-moved-with-failures", {{"moved", double(report.moved)},
                                                                  {"failed", double(report.failed)},
                                                                  {"destination", destination}});
    else if (report.moved > 0)
        report.notice = i18n::message_with_args(
            "files-moved-to-folder", {{"count", double(report.moved)}, {"destination", destination}});
    else
        report.notice = i18n::message("files-nothing-to-move");
    return report;
}

} // namespace file_explorer
