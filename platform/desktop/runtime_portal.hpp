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

// True when `fd` is a connected Unix-domain stream socket, the only kind a service is passed as.
bool is_connected_unix_stream(int fd);

// Takes the descriptors passed to this process: each is checked to be a connected Unix-domain
// stream socket and marked close-on-exec, and LISTEN_PID, LISTEN_FDS and LISTEN_FDNAMES are
// removed from the environment, so that programs this one starts never see them. Called first
// thing in main, before anything else can open a descriptor that a stale variable would name;
// later calls do nothing. A descriptor that fails the check is refused, never used or closed.
void adopt_passed_fds();

// The descriptor passed for service `name` to this process, none when there is none or it was
// refused (adopt_passed_fds runs first when nothing called it yet).
std::optional<int> service_fd(std::string_view name);

// True when a descriptor was passed for service `name` but refused.
bool service_refused(std::string_view name);

} // namespace vask_desktop::runtime_portal
