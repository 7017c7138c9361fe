#include "explorer/environment.hpp"

#include "fileops/templates.hpp"
#include "model/location.hpp"
#include "platform/desktop/xdg_paths.hpp"

namespace file_explorer {

ExplorerEnvironment ExplorerEnvironment::from_desktop()
{
    ExplorerEnvironment env;
    env.config_dir = vask_desktop::xdg::config_dir("vask-files");
    env.trash_files_dir = file_explorer::trash_files_dir();
    env.home = vask_desktop::xdg::home_dir();
    env.templates_dir = templates_folder();
    return env;
}

} // namespace file_explorer
