// Copy, cut and paste with the explorer's own clipboard, and the published paste.
#include "clipboard/clipboard_feature.hpp"

#include "explorer/command_table.hpp"
#include "explorer/context.hpp"

namespace file_explorer::clipboard {

namespace {
using vask_actions::OperationType;
} // namespace

Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    if (std::holds_alternative<action::Copy>(action) || std::holds_alternative<action::Cut>(action)) {
        auto mode = std::holds_alternative<action::Cut>(action) ? TransferMode::Move : TransferMode::Copy;
        explorer.set_notice(copy_to_clipboard(m_clipboard, explorer.selected_paths(), mode));
        return Applied::done();
    }
    if (std::get<action::Paste>(action).published) {
        // Another program pastes: failures go back to it, the notice stays as it was.
        const bool had_items = !m_clipboard.is_empty();
        auto pasted = paste_action(m_clipboard, explorer.current_path());
        if (had_items)
            explorer.reload();
        if (!pasted)
            return Applied::failed(pasted.error().text);
        return Applied::done();
    }
    auto text = paste_command(m_clipboard, explorer.current_path());
    if (!text)
        return Applied::unchanged();
    explorer.reload();
    explorer.set_notice(std::move(*text));
    return Applied::done();
}

void Feature::add_commands(CommandTable& table)
{
    table.add(CommandRow{.id = "files.paste",
                         .type = OperationType::Effect,
                         .read = [](const CommandCall&) { return one(action::Paste{.published = true}); }});
    table.add(EntryWord{"copy", OperationType::Effect,
                        [](const ExplorerContext&, const std::filesystem::path&) { return one(action::Copy{}); }});
    table.add(EntryWord{"cut", OperationType::Effect,
                        [](const ExplorerContext&, const std::filesystem::path&) { return one(action::Cut{}); }});
}

} // namespace file_explorer::clipboard
