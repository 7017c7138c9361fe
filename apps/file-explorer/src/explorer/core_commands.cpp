// The explorer's own published commands, as rows of the command table.
#include "explorer/core_commands.hpp"

#include <algorithm>
#include <cctype>

#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "explorer/resource_ids.hpp"
#include "fileops/templates.hpp"
#include "i18n/messages.hpp"
#include "platform/base/fs.hpp"

namespace file_explorer {

namespace {

using vask_actions::InvocationOutcome;
using vask_actions::OperationType;
constexpr auto kEffect = OperationType::Effect;
constexpr auto kNavigation = OperationType::Navigation;

FolderWord word(std::string_view name, OperationType type, ExplorerAction action)
{
    // The action is moved into the closure once, and every call ignores the context and answers a
    // one-action plan built from that stored value, so the same word always gives the same action.
    return FolderWord{name, type, [action = std::move(action)](const ExplorerContext&) { return one(action); }};
}

// The command word of a folder command: the payload itself when it is a text, else its
// "command" member or first element.
std::optional<std::string> folder_command_word(const CommandCall& call)
{
    if (auto named = call.args.text("command"))
        return named;
    return call.args.text_at(0);
}

CommandPlan read_folder_command(const CommandCall& call)
{
    // The word is looked up by whichever of the "command" member or the first element is present,
    // and the member wins when both are given.
    const FolderWord* word = call.table.folder_word(folder_command_word(call).value_or(""));
    // An unknown word answers not_ours() instead of a failure.
    if (!word)
        return not_ours();
    // A word answers only the operation type it was registered with: "up" is registered as
    // Navigation, so an Effect invocation of it fails with kInvalidKindText.
    if (word->type != call.invocation.operation_type)
        return fail(std::string(kInvalidKindText));
    return word->to_actions(call.explorer);
}

CommandPlan read_entry_command(const CommandCall& call)
{
    // The checks run in this order: the command, the resource, the entry still being listed, then
    // the word. So an unknown word with a stale resource fails as "no longer visible" instead of
    // answering not_ours().
    auto word = call.argument(0, "command");
    if (!word)
        return fail("missing file command");
    auto resource = call.argument(1, "resource");
    if (!resource)
        return fail("missing file resource");
    const auto& entries = call.explorer.entries();
    auto index = entry_index_for(entries, *resource);
    if (!index)
        return fail("file entry is no longer visible");
    const EntryWord* known = call.table.entry_word(*word);
    if (!known)
        return not_ours();
    if (known->type != call.invocation.operation_type)
        return fail(std::string(kInvalidKindText));
    // The path comes from the listed entry found by its resource id, not from the caller's text.
    const auto path = entries[*index].path();
    auto plan = known->to_actions(call.explorer, path);
    if (plan) // the entry becomes the only selection, then its action runs
        plan->insert(plan->begin(), action::SelectEntry{path});
    return plan;
}

CommandPlan read_open(const CommandCall& call)
{
    auto resource = call.argument(0, "resource").value_or("");
    const auto& entries = call.explorer.entries();
    // Listed entries are searched before the places, so an id found in both opens the listed
    // entry.
    if (auto index = entry_index_for(entries, resource))
        return one(action::Activate{entries[*index].path()});
    // Each place path is turned into its resource id and compared in turn, and the first match
    // wins.
    for (const auto& place : call.explorer.place_paths())
        if (place_resource_id(place) == resource)
            return one(action::Activate{place});
    return fail("file location is no longer available");
}

CommandPlan read_rename(const CommandCall& call)
{
    auto resource = call.argument(0, "resource");
    if (!resource)
        return fail("missing file resource");
    // The new name is taken from the second element first and from the "name" member only when
    // that is absent.
    auto name = call.args.text_at(1);
    if (!name)
        name = call.args.text("name");
    if (!name)
        return fail("missing new file name");
    const auto& entries = call.explorer.entries();
    auto index = entry_index_for(entries, *resource);
    if (!index)
        return fail("file entry is no longer visible");
    return one(action::RenameEntry{entries[*index].path(), *name});
}

CommandPlan read_template(const CommandCall& call)
{
    auto id = call.argument(0, "template").value_or("");
    // Without a templates folder, no id can match, so the call fails before any listing.
    const auto& folder = call.explorer.environment().templates_dir;
    if (!folder)
        return fail("the Templates directory is unavailable");
    // The templates are listed again on each call, so an id matches only a template present now,
    // and the first match wins.
    for (const auto& t : list_templates(*folder))
        if (template_resource_id(t) == id)
            return one(action::NewFromTemplate{t});
    return fail("the template is no longer available");
}

} // namespace

void add_core_commands(CommandTable& table)
{
    // For this row, an invocation of the wrong operation type answers not_handled() instead of
    // being refused.
    table.add(CommandRow{.id = "files.refresh",
                         .type = kEffect,
                         .wrong_type = InvocationOutcome::not_handled(),
                         .read = [](const CommandCall&) { return one(action::Reload{}); }});
    // Without a name the folder gets the default one, numbered past those that exist, as the
    // New Folder command names it.
    table.add(CommandRow{.id = "files.new-folder", .type = kEffect, .read = [](const CommandCall& call) {
                             return one(action::CreateFolder{
                                 call.argument(0, "name").value_or(i18n::message("files-new-folder-default-name"))});
                         }});
    table.add(CommandRow{.id = "files.new-from-template", .type = kEffect, .read = read_template});
    table.add(CommandRow{.id = "files.open", .type = kNavigation, .read = read_open});
    // This row declares no type; read_folder_command checks the type of each word against the
    // invocation instead.
    table.add(CommandRow{.id = "files.folder-command", .read = read_folder_command});
    // Only the entry-command row sets WhenUnchanged::Fails.
    table.add(CommandRow{.id = "files.entry-command", .read = read_entry_command, .when_unchanged = WhenUnchanged::Fails});
    table.add(CommandRow{.id = "files.rename", .type = kEffect, .read = read_rename});

    // These rows and the next fourteen are folder words reached through "files.folder-command";
    // view, sort, zoom, hidden and shortcuts words are Navigation like up, back and forward.
    table.add(word("up", kNavigation, action::GoUp{}));
    table.add(word("back", kNavigation, action::GoBack{}));
    table.add(word("forward", kNavigation, action::GoForward{}));
    table.add(word("list", kNavigation, action::SetViewMode{ViewMode::List}));
    table.add(word("grid", kNavigation, action::SetViewMode{ViewMode::Grid}));
    table.add(word("sort-name", kNavigation, action::SetSortBy{SortKey::Name}));
    table.add(word("sort-size", kNavigation, action::SetSortBy{SortKey::Size}));
    table.add(word("sort-type", kNavigation, action::SetSortBy{SortKey::Type}));
    table.add(word("sort-modified", kNavigation, action::SetSortBy{SortKey::Modified}));
    table.add(word("sort-ascending", kNavigation, action::SetSortOrder{SortOrder::Ascending}));
    table.add(word("sort-descending", kNavigation, action::SetSortOrder{SortOrder::Descending}));
    table.add(word("zoom-in", kNavigation, action::ZoomIn{}));
    table.add(word("zoom-out", kNavigation, action::ZoomOut{}));
    table.add(word("hidden", kNavigation, action::ToggleHidden{}));
    table.add(word("shortcuts", kNavigation, action::ShowShortcuts{}));
    table.add(FolderWord{"add-favorite", kEffect, [](const ExplorerContext& explorer) {
                             // The current location must be an existing directory, checked again
                             // when the command runs; the favourite gets no title, so none is
                             // stored with it.
                             if (!vask_base::directory_exists(explorer.current_path()))
                                 return fail("the current location cannot be a favourite");
                             return one(action::AddFavourite{explorer.current_path(), std::nullopt});
                         }});
    table.add(FolderWord{"remove-favorite", kEffect, [](const ExplorerContext& explorer) {
                             // The removal runs without a directory check, so a location that is
                             // no longer a directory can still be taken off the favourites.
                             return one(action::RemoveFavourite{explorer.current_path()});
                         }});
    // Among the plain words, only "terminal" is an Effect; OpenTerminal is refused in archives by
    // its own refused_in.
    table.add(word("terminal", kEffect, action::OpenTerminal{}));
}

} // namespace file_explorer
