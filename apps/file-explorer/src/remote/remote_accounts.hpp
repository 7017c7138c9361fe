#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts/account_store.hpp"
#include "platform/accounts/sync_status.hpp"

namespace file_explorer::remote {

enum class RemoteKind : std::uint8_t { WebDav, Nextcloud };

// How an account stands: 0 is disabled; an enabled account is 1 when nothing was recorded for it,
// else 1 plus the recorded state's place in the status store's order.
enum class RemoteStatus : std::uint8_t {
    Disabled = 0,
    NotChecked = 1,
    Connecting = 2,
    Ready = 3,
    Offline = 4,
    SignInRequired = 5,
    NeedsAttention = 6,
};

std::string_view kind_name(RemoteKind kind);          // "WebDAV", "Nextcloud"
std::string_view status_label(RemoteStatus status);   // "Ready to mount", …
std::string_view status_sentence(RemoteStatus status); // "The remote file account is ready", …

// One usable account as the explorer offers it.
struct RemoteAccount {
    std::string id;
    std::string label;  // at most 120 characters
    std::string server; // the server URL's authority, ASCII lower case
    RemoteKind kind = RemoteKind::WebDav;
    RemoteStatus status = RemoteStatus::NotChecked;

    friend bool operator==(const RemoteAccount&, const RemoteAccount&) = default;
};

// The account a record describes, or none when the record is not one the explorer can offer (a
// kind it does not know, Nextcloud without files, a server that is not plain https).
std::optional<RemoteAccount> remote_account_from(const accounts::AccountRecord& record,
                                                 std::optional<accounts::status::SyncState> recorded);

// Every usable account of the user's stores, in the store's order; none when the stores cannot
// be read.
std::vector<RemoteAccount> load_remote_accounts();
std::vector<RemoteAccount> load_remote_accounts(const accounts::ConfigRoot& root);

// "files.remote-account:" and the lower-case hex of the id's bytes.
std::string account_resource_id(std::string_view account_id);
// The account resource's id, ":" and the lower-case hex of the entry URL's bytes.
std::string entry_resource_id(std::string_view account_id, std::string_view url);

} // namespace file_explorer::remote
