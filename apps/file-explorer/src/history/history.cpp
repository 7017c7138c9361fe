// The history view, version hand-off and conflict resolution need the history transport, which
// is not built yet: these actions change nothing for now.
#include "history/history.hpp"

#include "explorer/command_table.hpp"

namespace file_explorer::history {

Applied Feature::apply(const Action&, ExplorerContext&) { return Applied::unchanged(); }

void Feature::add_commands(CommandTable& table)
{
    table.add(EntryWord{"history", vask_actions::OperationType::Navigation,
                        [](const ExplorerContext&, const std::filesystem::path&) { return one(action::ShowHistory{}); }});
}

} // namespace file_explorer::history
