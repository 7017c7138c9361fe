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
    // Long enough that a small paste or rename-sized move finishes as one step, short enough
    // that nobody sees the window stall before the progress appears.
    env.file_operation_wait = std::chrono::milliseconds(150);
    return env;
}

} // namespace file_explorer
