#pragma once

#include <filesystem>

#include "platform/base/result.hpp"

namespace accounts {

// Where the account library keeps its files: the account records and secrets under the user's
// configuration folder, the sync status under the user's state folder.
struct ConfigRoot {
    std::filesystem::path config; // $XDG_CONFIG_HOME/vask/accounts
    std::filesystem::path state;  // $XDG_STATE_HOME/vask/accounts
};

// The user's root, from the XDG folders; fails when neither they nor a home folder are known.
vask_base::Result<ConfigRoot> config_root();

} // namespace accounts
