/*
 * Derives the account library's two folders from the XDG configuration and state folders, each
 * with vask/accounts appended, and fails with NotFound when either base folder is unknown.
 */
#include "platform/accounts/config_root.hpp"

#include "platform/desktop/xdg_paths.hpp"

namespace accounts {

vask_base::Result<ConfigRoot> config_root()
{
    auto config = vask_desktop::xdg::config_home();
    auto state = vask_desktop::xdg::state_dir();
    if (!config || !state)
        return vask_base::failure("no configuration folder is known (set HOME or XDG_CONFIG_HOME)",
                                  vask_base::ErrorKind::NotFound);
    return ConfigRoot{*config / "vask" / "accounts", *state / "vask" / "accounts"};
}

} // namespace accounts
