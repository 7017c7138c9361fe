#pragma once

#include <memory>
#include <string>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"
#include "platform/workspace-sim/options.hpp"
#include "platform/workspace-sim/state_file.hpp"
#include "platform/workspace-sim/workspace_state.hpp"

namespace vask_workspace_sim {

// What the mounted file system serves: the backing folder every path is resolved in, and the
// service's state.
struct Workspace {
    Workspace(vask_base::UniqueFd folder, StateFile state_file, const Options& options);

    vask_base::UniqueFd backing;
    // "/proc/self/fd/N/": the backing folder by its descriptor, for the calls that have no form
    // relative to a descriptor (the extended attribute calls).
    std::string backing_by_fd;
    WorkspaceState state;
};

// Opens the backing folder and loads the state file the options name.
vask_base::Result<std::unique_ptr<Workspace>> open_workspace(const Options& options);

} // namespace vask_workspace_sim
