#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"

// What the desktop runtime's portal does for an application that may talk to a service: the
// application is started with sockets already connected to the service, passed the way socket
// activation passes them (descriptors from 3 on, LISTEN_FDS, LISTEN_PID and LISTEN_FDNAMES).
namespace vask_share_sim {

// The first descriptor handed over.
inline constexpr int kFirstPassedFd = 3;

struct LaunchedChild {
    pid_t pid = -1;
    // The service's ends, one per name, in the names' order.
    std::vector<vask_base::UniqueFd> service_ends;
};

// Starts `command` (looked up in PATH) with one connected stream socket per name as descriptors
// 3, 4, …, no other descriptor beyond 2 open, and LISTEN_FDS = the number of names,
// LISTEN_PID = its own process id and LISTEN_FDNAMES = the names joined by ':'. Its standard
// input, output and error are this process's.
vask_base::Result<LaunchedChild> launch_with_sockets(const std::vector<std::string>& command,
                                                     const std::vector<std::string>& names);

// Waits for the child to end: its exit status, or 128 + the signal that killed it.
int wait_for_exit(pid_t pid);

} // namespace vask_share_sim
