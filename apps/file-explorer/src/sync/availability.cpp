// Requests to the synchronisation service about where a file's content is kept. The explorer
// writes a request attribute on each eligible item; the service answers through the write itself
// (EBUSY on an eviction it cannot prove safe) and shows the effect in the item's availability
// projection, which the reload re-reads.
#include "sync/availability.hpp"

#include <cerrno>

#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "i18n/messages.hpp"
#include "model/collaboration.hpp"
#include "platform/base/utf8.hpp"
#include "platform/base/xattr.hpp"

namespace file_explorer::availability {

namespace {

using vask_actions::OperationType;

// The policy attribute: set_policy writes "pinned" or "automatic" to it, and the service reports
// the resulting policy in the availability projection.
constexpr const char* kPinAttribute = "user.vask.pin";
// The control attribute carries one-shot requests rather than a lasting setting: "evict",
// "evict-destructive" or "retry".
constexpr const char* kControlAttribute = "user.vask.availability-control";

// The word's handler ignores the context and the path and always yields a default-constructed A,
// so the action reads the current selection only when it is applied.
template <typename A>
EntryWord word(std::string_view name, OperationType type)
{
    return EntryWord{name, type, [](const ExplorerContext&, const std::filesystem::path&) { return one(A{}); }};
}

bool is_automatic(const AvailabilityProjection& a) { return a.policy == OfflinePolicy::Automatic; }
// A pin inherited from a parent folder does not count, so unpinning never writes to items whose
// pin this attribute cannot lift.
bool is_direct_pin(const AvailabilityProjection& a) { return a.policy == OfflinePolicy::Pinned && !a.policy_inherited; }
// Needs a file (not a folder) whose own policy is automatic, with no transfer running and some
// content still local. The caller must have checked that the availability projection exists;
// targets and the menu's any helper do so first.
bool can_free_space(const DirectoryEntry& e)
{
    const auto& a = *e.sync().availability;
    return !e.is_dir && is_automatic(a) && !a.policy_inherited && a.transfer.phase == TransferPhase::Idle &&
           !std::holds_alternative<NotResident>(a.residency.value);
}
// Accepts anything not fully resident while idle, so partly downloaded items qualify as well as
// items with no local content.
bool can_retry(const AvailabilityProjection& a)
{
    return !std::holds_alternative<Resident>(a.residency.value) && a.transfer.phase == TransferPhase::Idle;
}

// The selected items with an availability projection that `eligible` accepts, in selection order.
template <typename Eligible>
std::vector<std::filesystem::path> targets(const ExplorerContext& explorer, Eligible eligible)
{
    std::vector<std::filesystem::path> out;
    // Walking selected_indices keeps the selection order, which later decides the order of writes
    // and of error texts.
    for (auto i : explorer.selected_indices()) {
        const auto& entry = explorer.entries()[i];
        if (entry.sync().availability && eligible(entry))
            out.push_back(entry.path());
    }
    return out;
}

// What writing a request to each target did.
struct Writes {
    std::vector<std::string> errors;               // "path: error" for each failed write
    std::vector<std::filesystem::path> refused_busy; // evictions the service could not prove safe

    // For example, errors "a: x" and "b: y" join to "a: x; b: y"; no errors give an empty string.
    std::string joined_errors() const
    {
        std::string text;
        for (const auto& e : errors)
            text += (text.empty() ? "" : "; ") + e;
        return text;
    }
};

Writes write_each(const std::vector<std::filesystem::path>& paths, const char* attribute, std::string_view value,
                  bool busy_asks_to_confirm = false)
{
    Writes writes;
    // Each path is written even after an earlier one failed; results are only collected.
    for (const auto& path : paths) {
        auto written = vask_base::write_attribute(path.c_str(), attribute, value);
        if (written)
            continue;
        // EBUSY counts as a refusal only when the caller asked for it, which only free_local_space
        // does; everywhere else it is reported like any other error.
        if (busy_asks_to_confirm && written.error().os_error == EBUSY)
            writes.refused_busy.push_back(path);
        else
            writes.errors.push_back(vask_base::lossy_utf8(path) + ": " + written.error().text);
    }
    return writes;
}

// Nothing selected qualified: the notice says so and a published caller learns nothing was done.
Applied nothing_to_do(ExplorerContext& explorer, const char* notice_id)
{
    explorer.set_notice(i18n::message(notice_id));
    // A failure rather than unchanged, so a published caller cannot take the empty selection for
    // success.
    return Applied::failed(std::string(kNotAppliedText));
}

// The notice after a write loop: the failure with the errors, else the done message with a count.
Applied report(ExplorerContext& explorer, const Writes& writes, const char* failed_id, const char* done_id, std::size_t count)
{
    // Reloads before choosing the notice, so the listing shows the projections after the writes on
    // every path, including failure.
    explorer.reload_keeping_selection();
    if (!writes.errors.empty()) {
        const auto errors = writes.joined_errors();
        explorer.set_notice(i18n::message_with_args(failed_id, {{"errors", errors}}));
        return Applied::failed(errors);
    }
    // The count is the number of targets written; it is reached only when none failed, so every
    // one of them succeeded.
    explorer.set_notice(i18n::message_with_args(done_id, {{"count", double(count)}}));
    return Applied::done();
}

Applied set_policy(ExplorerContext& explorer, bool pin)
{
    // Pinning targets only items on automatic storage and unpinning only direct pins. For example,
    // with an automatic file and a file pinned by its parent selected, keep-offline writes to the
    // first only and use-automatic-storage finds nothing.
    auto paths = pin ? targets(explorer, [](const DirectoryEntry& e) { return is_automatic(*e.sync().availability); })
                     : targets(explorer, [](const DirectoryEntry& e) { return is_direct_pin(*e.sync().availability); });
    if (paths.empty())
        return nothing_to_do(explorer, pin ? "files-no-pin-needed" : "files-no-direct-pin");
    auto writes = write_each(paths, kPinAttribute, pin ? "pinned" : "automatic");
    return report(explorer, writes, "files-offline-policy-failed", pin ? "files-keeping-offline" : "files-using-automatic",
                  paths.size());
}

Applied free_local_space(ExplorerContext& explorer)
{
    auto paths = targets(explorer, can_free_space);
    if (paths.empty())
        return nothing_to_do(explorer, "files-no-local-space-releasable");
    // The only write that asks for EBUSY refusals, since only an ordinary eviction may be refused
    // as unproven.
    auto writes = write_each(paths, kControlAttribute, "evict", true);
    // Reports by itself instead of through report, because a refused eviction needs its own notice
    // and the confirmation sheet.
    explorer.reload_keeping_selection();
    Applied applied = Applied::done();
    // Errors take precedence in the notice; the busy notice shows only when every write either
    // succeeded or was refused.
    if (!writes.errors.empty()) {
        const auto errors = writes.joined_errors();
        explorer.set_notice(i18n::message_with_args("files-free-local-space-failed", {{"errors", errors}}));
        applied = Applied::failed(errors);
    } else if (writes.refused_busy.empty()) {
        explorer.set_notice(i18n::message_with_args("files-freeing-local-space", {{"count", double(paths.size())}}));
    } else {
        explorer.set_notice(i18n::message("files-eviction-needs-confirmation"));
    }
    // Items whose safety could not be verified are offered for removal anyway, also when others
    // failed outright; closing the sheet writes nothing.
    if (!writes.refused_busy.empty()) {
        // Only the refused paths go into the confirmation action, so confirming retries those and
        // never the ones already evicted.
        const double count = double(writes.refused_busy.size());
        explorer.open_sheet(Sheet{i18n::message("files-destructive-eviction-title"),
                                  i18n::message_with_args("files-destructive-eviction-summary", {{"count", count}}),
                                  {i18n::message("files-destructive-eviction-no-replica"),
                                   i18n::message("files-destructive-eviction-loss"),
                                   i18n::message("files-destructive-eviction-protected")},
                                  SheetConfirmation{"files-destructive-eviction-confirm", "files-destructive-eviction-loss", true,
                                                    action::RemoveLocalCopyAnyway{writes.refused_busy}}});
    }
    return applied;
}

Applied remove_anyway(ExplorerContext& explorer, const std::vector<std::filesystem::path>& paths)
{
    // The paths come from the confirmation sheet and are not filtered again by can_free_space, and
    // EBUSY here is an ordinary error.
    auto writes = write_each(paths, kControlAttribute, "evict-destructive");
    return report(explorer, writes, "files-free-local-space-failed", "files-destructive-eviction-started", paths.size());
}

Applied retry(ExplorerContext& explorer)
{
    // Selected items that are already resident or are transferring are skipped silently. The
    // notice appears only when none remain.
    auto paths = targets(explorer, [](const DirectoryEntry& e) { return can_retry(*e.sync().availability); });
    if (paths.empty())
        return nothing_to_do(explorer, "files-no-retryable-transfer");
    auto writes = write_each(paths, kControlAttribute, "retry");
    return report(explorer, writes, "files-retry-failed", "files-retrying-transfers", paths.size());
}

Applied show_sheet(ExplorerContext& explorer)
{
    const DirectoryEntry* primary = explorer.primary_entry();
    // Without a primary entry or its projection there is nothing to show, and nothing is reported.
    if (!primary || !primary->sync().availability)
        return Applied::unchanged();
    auto text = availability_sheet_text(*primary);
    explorer.open_sheet(Sheet{std::move(text.title), std::move(text.summary), std::move(text.lines), std::nullopt});
    return Applied::done();
}

} // namespace

Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    // The final else catches ShowAvailability, the only alternative not named.
    return std::visit(
        [&](const auto& a) -> Applied {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, action::KeepOffline>)
                return set_policy(explorer, true);
            else if constexpr (std::is_same_v<A, action::UseAutomaticStorage>)
                return set_policy(explorer, false);
            else if constexpr (std::is_same_v<A, action::FreeLocalSpace>)
                return free_local_space(explorer);
            else if constexpr (std::is_same_v<A, action::RemoveLocalCopyAnyway>)
                return remove_anyway(explorer, a.paths);
            else if constexpr (std::is_same_v<A, action::RetryTransfer>)
                return retry(explorer);
            else
                return show_sheet(explorer);
        },
        action);
}

void Feature::add_commands(CommandTable& table)
{
    // Showing the sheet is published as navigation and each request that writes an attribute as an
    // effect.
    table.add(word<action::ShowAvailability>("availability", OperationType::Navigation));
    table.add(word<action::KeepOffline>("keep-offline", OperationType::Effect));
    table.add(word<action::UseAutomaticStorage>("automatic-storage", OperationType::Effect));
    table.add(word<action::FreeLocalSpace>("free-local-space", OperationType::Effect));
    table.add(word<action::RetryTransfer>("retry-transfer", OperationType::Effect));
}

std::vector<MenuEntry> availability_menu_items(const std::vector<const DirectoryEntry*>& selected)
{
    // Checks that the projection exists before running the predicate, which dereferences it.
    auto any = [&](auto eligible) {
        return std::ranges::any_of(selected, [&](const DirectoryEntry* e) { return e->sync().availability && eligible(*e); });
    };
    // The menu always begins with a separator, so it holds at least one entry even when no action
    // applies.
    Menu menu{MenuEntry::separator()};
    if (any([](const DirectoryEntry& e) { return is_automatic(*e.sync().availability); }))
        menu.push_back(menu_item("files-keep-offline", action::KeepOffline{}));
    // When the selection holds any direct pin, the disabled parent-pin entry is left out, since
    // the enabled unpin covers it.
    if (any([](const DirectoryEntry& e) { return is_direct_pin(*e.sync().availability); }))
        menu.push_back(menu_item("files-use-automatic-storage", action::UseAutomaticStorage{}));
    else if (any([](const DirectoryEntry& e) { return e.sync().availability->policy_inherited; }))
        menu.push_back(menu_item("files-pinned-by-parent", std::nullopt));
    if (any(can_free_space))
        menu.push_back(menu_item("files-free-local-space", action::FreeLocalSpace{}));
    if (any([](const DirectoryEntry& e) { return can_retry(*e.sync().availability); }))
        menu.push_back(menu_item("files-retry-download", action::RetryTransfer{}));
    return menu;
}

} // namespace file_explorer::availability
