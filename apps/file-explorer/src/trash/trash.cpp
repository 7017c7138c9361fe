// The Trash flows: moving the selection to the Trash with an undo record, undo, restore,
// permanent deletion and emptying, each reported through the notice; their published words.
#include "trash/trash.hpp"

#include <utility>

#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "fileops/progress.hpp"
#include "fileops/trash.hpp"
#include "i18n/messages.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer::trash {

namespace {

using vask_actions::OperationType;

template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// How far the operation running on this thread came: the items it finished.
std::uint64_t items_finished()
{
    auto* progress = current_progress();
    return progress ? progress->snapshot().items_done : 0;
}

// Runs a Trash operation on `paths` that gives a count, forgetting the undo record first (the
// Trash changes under it), then reloads and reports `done_id` with the count or `failed_id`; a
// stopped one reports `stopped_id` with what was and was not done.
template <typename Operation>
Applied count_trash_operation(ExplorerContext& explorer, const std::vector<std::filesystem::path>& paths,
                              Operation operation, const char* title_id, const char* done_id, const char* failed_id,
                              const char* stopped_id)
{
    if (paths.empty())
        return Applied::unchanged();
    return explorer.run_file_operation(FileOperation{
        .title = i18n::message(title_id),
        .changes = paths,
        .work = [paths, operation, done_id, failed_id, stopped_id]() -> ApplyOutcome {
            auto done = operation(paths);
            const bool stopped = !done && stop_requested();
            const double finished = double(items_finished());
            return [done = std::move(done), stopped, finished, total = double(paths.size()), done_id, failed_id,
                    stopped_id](ExplorerContext& explorer) {
                explorer.reload();
                if (stopped) {
                    explorer.set_notice(
                        i18n::message_with_args(stopped_id, {{"count", finished}, {"left", total - finished}}));
                    return Applied::failed(kCancelledText);
                }
                if (!done) {
                    explorer.set_notice(i18n::message_with_args(failed_id, {{"error", done.error().text}}));
                    return Applied::failed(done.error().text);
                }
                explorer.set_notice(i18n::message_with_args(done_id, {{"count", double(*done)}}));
                return Applied::done();
            };
        }});
}

} // namespace

Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    return std::visit(
        Overloaded{
            [&](const action::DeleteSelection&) { return delete_selection(explorer); },
            [&](const action::UndoTrash&) { return undo(explorer); },
            [&](const action::RestoreSelection&) {
                if (explorer.selected_paths().empty())
                    return Applied::unchanged();
                forget_undo();
                return count_trash_operation(explorer, explorer.selected_paths(), restore_from_trash,
                                             "files-op-restoring", "files-restored", "files-restore-failed",
                                             "files-restore-stopped");
            },
            [&](const action::ConfirmEmptyTrash&) { return confirm_empty(explorer); },
            [&](const action::DeletePermanently& a) {
                if (a.paths.empty())
                    return Applied::unchanged();
                forget_undo();
                return count_trash_operation(explorer, a.paths, delete_from_trash, "files-op-deleting",
                                             "files-permanently-deleted", "files-delete-failed", "files-delete-stopped");
            },
            [&](const action::EmptyTrash&) { return empty(explorer); },
        },
        action);
}

Applied Feature::delete_selection(ExplorerContext& explorer)
{
    auto paths = explorer.selected_paths();
    if (paths.empty())
        return Applied::unchanged();
    const double count = double(paths.size());
    if (explorer.is_trash()) {
        // Items already in the Trash are only deleted after the user confirms it.
        explorer.open_sheet(Sheet{i18n::message_with_args("files-permanent-delete-title", {{"count", count}}),
                                  i18n::message_with_args("files-permanent-delete-summary", {{"count", count}}),
                                  {i18n::message("files-permanent-delete-loss")},
                                  SheetConfirmation{"files-permanent-delete-confirm", "files-permanent-delete-loss",
                                                    true, action::DeletePermanently{paths}}});
        return Applied::done();
    }
    // A Trash that was never used has no folder yet; create it so that the first move to the
    // Trash can be undone like any other.
    ensure_trash_folder();
    // From now on undo means this move, even while it waits behind other work.
    const std::uint64_t move = ++m_moves;
    m_undo.reset();
    m_pending_move = paths;
    auto applied = explorer.run_file_operation(FileOperation{
        .title = i18n::message("files-op-trashing"),
        .changes = paths,
        .work = [this, paths, count, move]() -> ApplyOutcome {
            auto before = trash_snapshot();
            auto moved = move_to_trash(paths);
            const bool stopped = !moved && stop_requested();
            const double finished = double(items_finished());
            // Only a move of every item can be undone as one step.
            auto record = moved ? undo_record_after(before, trash_snapshot(), paths.size()) : std::nullopt;
            return [this, moved = std::move(moved), stopped, finished, count, record, move](ExplorerContext& explorer) {
                const bool last = move == m_moves;
                if (last)
                    m_pending_move.reset();
                if (stopped) {
                    explorer.reload();
                    explorer.set_notice(
                        i18n::message_with_args("files-trash-stopped", {{"count", finished}, {"left", count - finished}}));
                    return Applied::failed(kCancelledText);
                }
                if (!moved) {
                    explorer.set_notice(i18n::message_with_args("files-delete-failed", {{"error", moved.error().text}}));
                    return Applied::failed(moved.error().text);
                }
                if (last)
                    m_undo = record;
                explorer.reload();
                explorer.set_notice(i18n::message_with_args("files-moved-to-trash", {{"count", count}}));
                return Applied::done();
            };
        }});
    // Refused before it was queued: nothing of it is to come.
    if (applied.failure && move == m_moves)
        m_pending_move.reset();
    return applied;
}

void Feature::forget_undo()
{
    ++m_moves;
    m_undo.reset();
    m_pending_move.reset();
}

Applied Feature::undo(ExplorerContext& explorer)
{
    if (m_pending_move) {
        // The move to undo is still queued: it is what the user means, never an older one.
        std::optional<std::string> busy;
        for (const auto& path : *m_pending_move)
            if ((busy = explorer.file_operation_conflict(path)))
                break;
        if (!busy)
            busy = i18n::message_with_args("files-op-busy", {{"operation", i18n::message("files-op-trashing")},
                                                             {"name", vask_base::lossy_utf8(m_pending_move->front().filename())}});
        explorer.set_notice(*busy);
        return Applied::failed(std::move(*busy));
    }
    if (!m_undo) {
        explorer.set_notice(i18n::message("files-undo-trash-unavailable"));
        return Applied::done();
    }
    // Refused while queued work uses what it would restore, keeping the record for later.
    for (const auto& path : *m_undo)
        if (auto busy = explorer.file_operation_conflict(path)) {
            explorer.set_notice(*busy);
            return Applied::failed(std::move(*busy));
        }
    // The record goes with this undo; a failed undo gives it back, so it can be tried again.
    auto record = std::exchange(m_undo, std::nullopt);
    const UndoRecord items = *record;
    const std::uint64_t undo_of = m_moves;
    return explorer.run_file_operation(FileOperation{
        .title = i18n::message("files-op-restoring"),
        .changes = items,
        .work = [this, record = std::move(record), undo_of]() mutable -> ApplyOutcome {
            const double total = double(record->size());
            auto outcome = undo_move_to_trash(record);
            const bool stopped = outcome.kind == UndoKind::Failed && stop_requested();
            const double finished = double(items_finished());
            return [this, outcome = std::move(outcome), stopped, finished, total, record = std::move(record),
                    undo_of](ExplorerContext& explorer) {
                // Kept for another try when it failed or stopped, unless the Trash changed since.
                if (outcome.kind == UndoKind::Failed && record && undo_of == m_moves && !m_undo)
                    m_undo = record;
                if (stopped) {
                    explorer.reload();
                    explorer.set_notice(
                        i18n::message_with_args("files-restore-stopped", {{"count", finished}, {"left", total - finished}}));
                    return Applied::failed(kCancelledText);
                }
                switch (outcome.kind) {
                case UndoKind::Restored:
                    explorer.reload();
                    explorer.set_notice(
                        i18n::message_with_args("files-undo-trash-restored", {{"count", double(outcome.count)}}));
                    break;
                case UndoKind::Unavailable:
                    // Part of it may have been restored before the rest turned out to be gone.
                    explorer.reload();
                    explorer.set_notice(i18n::message("files-undo-trash-unavailable"));
                    break;
                case UndoKind::Failed:
                    explorer.reload();
                    explorer.set_notice(i18n::message_with_args("files-undo-trash-failed", {{"error", outcome.error}}));
                    break;
                }
                return Applied::done();
            };
        }});
}

Applied Feature::confirm_empty(ExplorerContext& explorer)
{
    // Emptying purges every trash, the volumes' too, so the sheet counts them all; the listing
    // shows only the home Trash.
    const std::size_t count = count_trash_items().value_or(explorer.entries().size());
    if (count == 0) {
        explorer.set_notice(i18n::message("files-trash-already-empty"));
        return Applied::done();
    }
    explorer.open_sheet(Sheet{i18n::message("files-empty-trash-title"),
                              i18n::message_with_args("files-empty-trash-summary", {{"count", double(count)}}),
                              {i18n::message("files-permanent-delete-loss")},
                              SheetConfirmation{"files-empty-trash-confirm", "files-permanent-delete-loss", true,
                                                action::EmptyTrash{}}});
    return Applied::done();
}

Applied Feature::empty(ExplorerContext& explorer)
{
    m_undo.reset();
    std::vector<std::filesystem::path> trash;
    if (explorer.environment().trash_files_dir)
        trash.push_back(*explorer.environment().trash_files_dir);
    return explorer.run_file_operation(FileOperation{
        .title = i18n::message("files-op-emptying"),
        .changes = trash,
        .work = []() -> ApplyOutcome {
            auto purged = empty_trash();
            const bool stopped = !purged && stop_requested();
            std::uint64_t total = 0;
            if (auto* progress = current_progress())
                total = progress->snapshot().items_total;
            const double finished = double(items_finished());
            return [purged = std::move(purged), stopped, finished, total](ExplorerContext& explorer) {
                explorer.reload();
                if (stopped) {
                    explorer.set_notice(i18n::message_with_args(
                        "files-delete-stopped", {{"count", finished}, {"left", double(total) - finished}}));
                    return Applied::failed(kCancelledText);
                }
                if (!purged) {
                    explorer.set_notice(
                        i18n::message_with_args("files-empty-trash-failed", {{"error", purged.error().text}}));
                    return Applied::failed(purged.error().text);
                }
                if (*purged == 0)
                    explorer.set_notice(i18n::message("files-trash-already-empty"));
                else
                    explorer.set_notice(i18n::message_with_args("files-emptied-trash", {{"count", double(*purged)}}));
                return Applied::done();
            };
        }});
}

void Feature::add_commands(CommandTable& table)
{
    table.add(FolderWord{"undo-trash", OperationType::Effect, [](const ExplorerContext&) { return one(action::UndoTrash{}); }});
    // At once, without the sheet: the published action is marked destructive, so its caller confirms.
    table.add(FolderWord{"empty-trash", OperationType::Effect, [](const ExplorerContext& explorer) {
                             return explorer.is_trash() ? one(action::EmptyTrash{}) : not_ours();
                         }});
    table.add(EntryWord{"trash", OperationType::Effect, [](const ExplorerContext& explorer, const std::filesystem::path&) {
                            if (explorer.is_trash())
                                return fail("Use the separately confirmed permanent-delete action for items already in Trash");
                            return one(action::DeleteSelection{});
                        }});
    table.add(EntryWord{"restore", OperationType::Effect, [](const ExplorerContext& explorer, const std::filesystem::path&) {
                            return explorer.is_trash() ? one(action::RestoreSelection{}) : not_ours();
                        }});
    table.add(EntryWord{"purge", OperationType::Effect, [](const ExplorerContext& explorer, const std::filesystem::path& entry) {
                            return explorer.is_trash() ? one(action::DeletePermanently{{entry}}) : not_ours();
                        }});
}

std::vector<MenuEntry> trash_context_menu(const ExplorerContext& explorer)
{
    Menu menu;
    if (explorer.selected_count() > 0) {
        auto primary = explorer.primary_index();
        menu.push_back(menu_item("files-menu-open", primary ? std::optional<ExplorerAction>(action::ActivateIndex{*primary})
                                                            : std::nullopt));
        menu.push_back(MenuEntry::separator());
        menu.push_back(menu_item("files-menu-restore", action::RestoreSelection{}));
        menu.push_back(menu_item("files-menu-delete-permanently", action::DeleteSelection{}));
    }
    menu.push_back(MenuEntry::separator());
    menu.push_back(menu_item("files-menu-empty-trash", action::ConfirmEmptyTrash{}));
    return menu;
}

} // namespace file_explorer::trash
