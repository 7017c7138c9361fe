#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "explorer/applied.hpp"
#include "fileops/background_runner.hpp"
#include "model/projections.hpp"
#include "sharing/identity_directory.hpp"
#include "sharing/share_client.hpp"

namespace file_explorer {

class CommandTable;
class ExplorerContext;
struct DirectoryEntry;
struct MenuEntry;

namespace action {
// The Sharing sheet of the selected item.
struct ShowSharing { static constexpr Places refused_in = Places::None; };
// A one-use link, viewable for 24 hours, copied to the clipboard; `invocation` is the published
// command that waits for it, if any.
struct CopyOneTimeLink { std::optional<InvocationId> invocation; static constexpr Places refused_in = Places::None; };
// Shares the selected item with a person of the identity directory, delivered to their devices.
struct ShareWith {
    sharing::PublicKey person{};
    sharing::Permission permission = sharing::Permission::View;
    sharing::ShareExpiry expiry = sharing::ShareExpiry::Never;
    static constexpr Places refused_in = Places::None;
};
struct ShareWithOptions { sharing::ShareOptions options; static constexpr Places refused_in = Places::None; };
// Revokes the grant with this identifier (its text as the share projection lists it).
struct RevokeShare { std::string grant; static constexpr Places refused_in = Places::None; };
// Opens the choices of sharing with `person`, or of a link without one.
struct OpenShareMenu { std::optional<sharing::PublicKey> person; static constexpr Places refused_in = Places::None; };
// A finished share request: the failure's text, or the service's answer and the item's share
// projection as the service published it afterwards.
struct ApplyShareResult {
    std::optional<std::string> failure;
    std::optional<sharing::ShareResponse> response;
    std::optional<ShareProjection> share;
    static constexpr Places refused_in = Places::None;
};
} // namespace action

namespace sharing {

// Share links and grants through the workspace's share service, and the Sharing sheet. At most one
// share request runs at a time, on a worker; its answer comes back through the background inbox.
class Feature {
public:
    using Action = std::variant<action::ShowSharing, action::CopyOneTimeLink, action::ShareWith, action::ShareWithOptions,
                                action::RevokeShare, action::OpenShareMenu, action::ApplyShareResult>;

    Applied apply(const Action& action, ExplorerContext& explorer);
    void add_commands(CommandTable& table);
    // At each automatic re-listing: the trusted identities are read again.
    void on_poll(ExplorerContext&) { refresh_identities(); }

    // Reads the identity directory again; an unusable file counts as an empty directory. True
    // when it changed. Menus and sheets built after it use the new reading.
    bool refresh_identities();
    const IdentityDirectory& identities() const { return m_identities; }

    // The context menu's sharing items for a collaborative item: one "Share with" per person who
    // can receive (at most 16), the one-time link, the link choices, and Sharing & Access when the
    // item has a share projection.
    std::vector<MenuEntry> share_menu_items(const DirectoryEntry& entry) const;
    // One revoke item per active grant whose identifier is a UUID.
    std::vector<MenuEntry> revoke_menu_items(const DirectoryEntry& entry) const;
    // The Sharing sheet's lines for `share`.
    std::vector<std::string> sheet_lines(const ShareProjection& share) const;

    // The item whose share request is running.
    const std::optional<std::filesystem::path>& pending_path() const { return m_pending; }

private:
    struct Started {
        ShareRequest request;
        std::string progress;
        std::optional<PublicKey> person;
    };
    Applied start(ExplorerContext& explorer, bool one_time_link, bool revoke, std::optional<InvocationId> invocation,
                  const std::function<std::variant<Started, std::string>(const DirectoryEntry&, const Uuid16&)>& build);
    Applied show_sheet(ExplorerContext& explorer);
    Applied open_menu(const action::OpenShareMenu& a, ExplorerContext& explorer);
    Applied apply_result(const action::ApplyShareResult& a, ExplorerContext& explorer);

    IdentityDirectory m_identities;
    std::optional<std::filesystem::path> m_pending;
    // The background kind the workers' answers come back through, registered at the first start.
    struct Worker;
    std::shared_ptr<Worker> m_worker;
};

} // namespace sharing
} // namespace file_explorer
