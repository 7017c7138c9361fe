// Nearby Send needs the platform's runtime channel, which is not built yet: a send asks for one
// item, and every later step changes nothing.
#include "nearby/nearby.hpp"

#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "i18n/messages.hpp"

namespace file_explorer::nearby {

namespace {
using vask_actions::OperationType;

// A nearby command that finds nothing to act on yet.
CommandRow gone(std::string_view id, const char* text)
{
    return CommandRow{.id = id, .type = OperationType::Effect, .read = [text](const CommandCall&) { return fail(text); }};
}
} // namespace

Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    if (std::holds_alternative<action::NearbySendStart>(action) && explorer.selected_count() != 1) {
        explorer.set_notice(i18n::message("files-nearby-select-one"));
        return Applied::failed(i18n::message("files-nearby-select-one"));
    }
    return Applied::unchanged();
}

void Feature::add_commands(CommandTable& table)
{
    table.add(EntryWord{"send-nearby", OperationType::Navigation,
                        [](const ExplorerContext&, const std::filesystem::path&) { return one(action::NearbySendStart{}); }});
    table.add(gone("files.nearby-send", "nearby device is no longer available"));
    for (std::string_view id : {"files.nearby-decide", "files.nearby-retry", "files.nearby-cancel"})
        table.add(gone(id, "nearby transfer is no longer available"));
}

} // namespace file_explorer::nearby
