#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts/config_root.hpp"
#include "remote/remote_failure.hpp"
#include "remote/remote_result.hpp"

namespace file_explorer {

// What a remote worker is given: the account, the operation's arguments exactly as invoked
// (operation word, account id, then its own arguments) and the local folder current when it began.
struct RemoteJob {
    std::string account_id;
    std::vector<std::string> arguments;
    std::filesystem::path local_folder;
};

// The worker body: opens the account's context and runs the operation the first argument names
// ("browse", "create-folder", "rename", "delete", "download"). Blocks on the network; call it on
// the operation's own thread. Never throws for a remote failure.
RemoteResult run_remote_job(const RemoteJob& job, const accounts::ConfigRoot& root);
// The same under the user's own configuration root.
RemoteResult run_remote_job(const RemoteJob& job);

// Saves downloaded `bytes` under the last "/"-separated piece of `item_url` (as written) inside
// `folder`. The file is written in private staging beside the target and published with a rename
// that never replaces: anything already at the target, a link included, is Changed, and no
// partial file ever appears under the final name. An empty last piece is InvalidResponse; a
// failed write is Failed.
RemoteOutcome<std::filesystem::path> save_download(const std::filesystem::path& folder,
                                                   std::string_view item_url, std::string_view bytes);

} // namespace file_explorer
