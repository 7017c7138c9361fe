#pragma once

#include <string>
#include <string_view>

#include "platform/accounts/config_root.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/url.hpp"
#include "remote/remote_failure.hpp"

namespace file_explorer {

// Settings of every remote request.
inline constexpr std::chrono::seconds kRemoteTimeout{20};
inline constexpr std::chrono::seconds kRemoteConnectTimeout{8};
inline constexpr std::string_view kRemoteUserAgent = "Vask-Files/0.2";

// Everything one remote operation needs, built on its worker thread and dropped with it.
struct RemoteContext {
    std::string account_id;
    vask_net::Url base; // the account's root folder, its path ending in "/"
    std::string origin; // scheme, host and port of the base
    vask_net::http::Client client;
    std::string user; // the credential user name, possibly empty
    std::string secret;
    accounts::ConfigRoot root; // where status reports go
};

// Opens the context of `account_id` from the account store and vault under `root`. Nothing is
// sent. AccountUnavailable: no such account, another kind, Nextcloud files off, disabled.
// NeedsAttention: a server URL that is not a plain https URL, a bad Nextcloud user name.
// SignInRequired: no secret. Failed: no HTTP client.
RemoteOutcome<RemoteContext> open_remote_context(std::string_view account_id,
                                                 const accounts::ConfigRoot& root);
// The same under the user's own configuration root.
RemoteOutcome<RemoteContext> open_remote_context(std::string_view account_id);

} // namespace file_explorer
