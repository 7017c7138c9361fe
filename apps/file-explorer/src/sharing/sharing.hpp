#pragma once

#include <optional>
#include <string>
#include <variant>

#include "explorer/applied.hpp"
#include "sharing/identity_directory.hpp"

namespace file_explorer {

class CommandTable;
class ExplorerContext;

namespace action {
struct ShowSharing { static constexpr Places refused_in = Places::None; };
struct CopyOneTimeLink { static constexpr Places refused_in = Places::None; };
struct ShareWith { std::string recipient; std::string role; std::optional<std::string> expiry; static constexpr Places refused_in = Places::None; };
struct ShareWithOptions { std::string options; static constexpr Places refused_in = Places::None; };
struct RevokeShare { std::string grant; static constexpr Places refused_in = Places::None; };
} // namespace action

namespace sharing {

// Share links and grants through the platform's share service, and the sharing sheet.
class Feature {
public:
    using Action = std::variant<action::ShowSharing, action::CopyOneTimeLink, action::ShareWith, action::ShareWithOptions,
                                action::RevokeShare>;

    Applied apply(const Action& action, ExplorerContext& explorer);
    void add_commands(CommandTable& table);
    // At each automatic re-listing: the trusted identities are read again.
    void on_poll(ExplorerContext&) { refresh_identities(); }

    // Reads the identity directory again; an unusable file counts as an empty directory. True
    // when it changed. Menus and sheets built after it use the new reading.
    bool refresh_identities();
    const IdentityDirectory& identities() const { return m_identities; }

private:
    IdentityDirectory m_identities;
};

} // namespace sharing
} // namespace file_explorer
