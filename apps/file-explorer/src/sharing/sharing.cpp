// Sharing goes through the platform's share service, whose client is not built yet: a one-time
// link request says that sharing is unavailable, the other actions change nothing.
#include "sharing/sharing.hpp"

#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "explorer/resource_ids.hpp"
#include "i18n/messages.hpp"

namespace file_explorer::sharing {

namespace {
using vask_actions::OperationType;
} // namespace

Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    if (std::holds_alternative<action::CopyOneTimeLink>(action)) {
        explorer.set_notice(i18n::message("files-share-not-available"));
        return Applied::failed(i18n::message("files-share-not-available"));
    }
    return Applied::unchanged();
}

bool Feature::refresh_identities()
{
    auto loaded = load_trusted_identities();
    IdentityDirectory fresh = loaded ? std::move(*loaded) : IdentityDirectory{};
    if (fresh == m_identities)
        return false;
    m_identities = std::move(fresh);
    return true;
}

void Feature::add_commands(CommandTable& table)
{
    table.add(EntryWord{"sharing", OperationType::Navigation,
                        [](const ExplorerContext&, const std::filesystem::path&) { return one(action::ShowSharing{}); }});
    // Handled once a share request is pending; until the share service client exists none can be,
    // and the caller learns why from the notice the attempt left.
    table.add(CommandRow{.id = "files.share-link",
                         .type = OperationType::Effect,
                         .read = [](const CommandCall& call) -> CommandPlan {
                             const auto& entries = call.explorer.entries();
                             auto index = entry_index_for(entries, call.argument(0, "resource").value_or(""));
                             if (!index)
                                 return fail("file entry is no longer visible");
                             return std::vector<ExplorerAction>{action::SelectEntry{entries[*index].path()},
                                                                action::CopyOneTimeLink{}};
                         },
                         .when_unchanged = WhenUnchanged::Fails});
}

} // namespace file_explorer::sharing
