// Copy, cut and paste with the explorer's own clipboard, and the published paste.
#include "clipboard/clipboard_feature.hpp"

#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "i18n/messages.hpp"

namespace file_explorer::clipboard {

namespace {
using vask_actions::OperationType;
} // namespace

// Copy and cut only record the selection in m_clipboard, with no file operation. Paste copies or
// moves the recorded items into the current folder as a file operation.
Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    if (std::holds_alternative<action::Copy>(action) || std::holds_alternative<action::Cut>(action)) {
        auto mode = std::holds_alternative<action::Cut>(action) ? TransferMode::Move : TransferMode::Copy;
        explorer.set_notice(copy_to_clipboard(m_clipboard, explorer.selected_paths(), mode));
        return Applied::done();
    }
    // std::get is reached only for Paste, the one alternative left after the check above.
    const bool published = std::get<action::Paste>(action).published;
    // An empty clipboard is an error only for a published paste; a paste from the keyboard or a
    // menu does nothing.
    if (m_clipboard.is_empty()) {
        if (published)
            return Applied::failed("The clipboard is empty");
        return Applied::unchanged();
    }
    // The clipboard is copied so that a copy or cut made while the operation runs does not change
    // what this paste transfers. settle_clipboard later receives both the live clipboard and this
    // copy.
    const Clipboard pasted = m_clipboard;
    const auto destination = explorer.current_path();
    // A cut lists its items as changed, since they move away; a copy lists them only as read.
    FileOperation operation{
        .title = i18n::message(pasted.cut ? "files-op-moving" : "files-op-copying"),
        .reads = pasted.cut ? std::vector<std::filesystem::path>{} : pasted.items,
        .changes = pasted.cut ? pasted.items : std::vector<std::filesystem::path>{},
        .into = {destination},
        .work = [this, pasted, destination, published]() -> ApplyOutcome {
            auto report = paste_items(pasted.items, destination, pasted.cut ? TransferMode::Move : TransferMode::Copy);
            return [this, pasted, published, report = std::move(report)](ExplorerContext& explorer) {
                // The clipboard is settled against the report before the reload and before any
                // result is returned.
                settle_clipboard(m_clipboard, pasted, report);
                explorer.reload();
                // Another program pastes: failures go back to it, the notice stays as it was.
                if (published) {
                    if (auto status = paste_status(report); !status)
                        return Applied::failed(status.error().text);
                    return Applied::done();
                }
                explorer.set_notice(paste_notice(pasted.items.size(), report));
                return Applied::done();
            };
        }};
    return explorer.run_file_operation(std::move(operation));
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
