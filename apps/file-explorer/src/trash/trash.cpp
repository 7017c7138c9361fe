// The Trash flows: moving the selection to the Trash with an undo record, undo, restore,
// permanent deletion and emptying, each reported through the notice; their published words.
#include "trash/trash.hpp"

#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "fileops/trash.hpp"
#include "i18n/messages.hpp"

namespace file_explorer::trash {

namespace {

using vask_actions::OperationType;

template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// Runs a Trash operation on `paths` that gives a count, forgetting the undo record first (the
// Trash changes under it), then reloads and reports `done_id` with the count or `failed_id`.
template <typename Operation>
Applied count_trash_operation(ExplorerContext& explorer, std::optional<UndoRecord>& undo,
                              const std::vector<std::filesystem::path>& paths, Operation operation, const char* done_id,
                              const char* failed_id)
{
    if (paths.empty())
        return Applied::unchanged();
    undo.reset();
    auto done = operation(paths);
    explorer.reload();
    if (!done) {
        explorer.set_notice(i18n::message_with_args(failed_id, {{"error", done.error().text}}));
        return Applied::failed(done.error().text);
    }
    explorer.set_notice(i18n::message_with_args(done_id, {{"count", double(*done)}}));
    return Applied::done();
}

} // namespace

Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    return std::visit(
        Overloaded{
            [&](const action::DeleteSelection&) { return delete_selection(explorer); },
            [&](const action::UndoTrash&) { return undo(explorer); },
            [&](const action::RestoreSelection&) {
                return count_trash_operation(explorer, m_undo, explorer.selected_paths(), restore_from_trash,
                                             "files-restored", "files-restore-failed");
            },
            [&](const action::ConfirmEmptyTrash&) { return confirm_empty(explorer); },
            [&](const action::DeletePermanently& a) {
                return count_trash_operation(explorer, m_undo, a.paths, delete_from_trash, "files-permanently-deleted",
                                             "files-delete-failed");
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
    auto before = trash_snapshot();
    if (auto moved = move_to_trash(paths); !moved) {
        explorer.set_notice(i18n::message_with_args("files-delete-failed", {{"error", moved.error().text}}));
        return Applied::failed(moved.error().text);
    }
    m_undo = undo_record_after(before, trash_snapshot(), paths.size());
    explorer.reload();
    explorer.set_notice(i18n::message_with_args("files-moved-to-trash", {{"count", count}}));
    return Applied::done();
}

Applied Feature::undo(ExplorerContext& explorer)
{
    auto outcome = undo_move_to_trash(m_undo);
    switch (outcome.kind) {
    case UndoKind::Restored:
        explorer.reload();
        explorer.set_notice(i18n::message_with_args("files-undo-trash-restored", {{"count", double(outcome.count)}}));
        break;
    case UndoKind::Unavailable: explorer.set_notice(i18n::message("files-undo-trash-unavailable")); break;
    case UndoKind::Failed:
        explorer.set_notice(i18n::message_with_args("files-undo-trash-failed", {{"error", outcome.error}}));
        break;
    }
    return Applied::done();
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
    auto purged = empty_trash();
    explorer.reload();
    if (!purged) {
        explorer.set_notice(i18n::message_with_args("files-empty-trash-failed", {{"error", purged.error().text}}));
        return Applied::failed(purged.error().text);
    }
    if (*purged == 0)
        explorer.set_notice(i18n::message("files-trash-already-empty"));
    else
        explorer.set_notice(i18n::message_with_args("files-emptied-trash", {{"count", double(*purged)}}));
    return Applied::done();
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
