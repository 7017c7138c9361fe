#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Descriptors of platform services that the desktop's runtime portal hands a program when it
// starts it, by the socket-activation convention: the descriptors are 3, 4, … in order,
// LISTEN_FDS counts them, LISTEN_PID names the process they are meant for (a child that inherits
// the environment is not), and LISTEN_FDNAMES lists their names separated by colons.
namespace vask_desktop::runtime_portal {

struct PassedFd {
    std::string name;
    int fd = -1;
};

// The descriptors passed to this process, read from `listen_pid`, `listen_fds` and
// `listen_fdnames` as the environment holds them (none for an unset variable); empty when they
// are not meant for process `pid` or do not parse. A descriptor without a name is "unknown".
std::vector<PassedFd> passed_fds(std::optional<std::string_view> listen_pid, std::optional<std::string_view> listen_fds,
                                 std::optional<std::string_view> listen_fdnames, long pid);

// The descriptor passed for service `name` to this process, none when there is none. The passed
// descriptors are marked close-on-exec the first time they are looked at, so that programs this
// one starts do not inherit them.
std::optional<int> service_fd(std::string_view name);

} // namespace vask_desktop::runtime_portal
