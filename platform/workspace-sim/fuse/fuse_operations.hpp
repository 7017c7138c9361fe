#pragma once

#include <fuse.h>

// The file system's operations: everything passes through to the backing folder, except the
// service's attributes ("user.vask.*"), which the workspace's state serves and answers. Each
// operation finds the Workspace in the FUSE context's private data.
namespace vask_workspace_sim {

fuse_operations workspace_operations();

} // namespace vask_workspace_sim
