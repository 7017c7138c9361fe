// Availability requests are written to the synchronisation service as extended attributes; the
// readers and writers they need are not built yet, so these actions change nothing for now.
#include "sync/availability.hpp"

#include "explorer/command_table.hpp"

namespace file_explorer::availability {

namespace {
using vask_actions::OperationType;

template <typename A>
EntryWord word(std::string_view name, OperationType type)
{
    return EntryWord{name, type, [](const ExplorerContext&, const std::filesystem::path&) { return one(A{}); }};
}
} // namespace

Applied Feature::apply(const Action&, ExplorerContext&) { return Applied::unchanged(); }

void Feature::add_commands(CommandTable& table)
{
    table.add(word<action::ShowAvailability>("availability", OperationType::Navigation));
    table.add(word<action::KeepOffline>("keep-offline", OperationType::Effect));
    table.add(word<action::UseAutomaticStorage>("automatic-storage", OperationType::Effect));
    table.add(word<action::FreeLocalSpace>("free-local-space", OperationType::Effect));
    table.add(word<action::RetryTransfer>("retry-transfer", OperationType::Effect));
}

} // namespace file_explorer::availability
