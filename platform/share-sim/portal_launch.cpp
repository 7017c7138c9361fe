#include "platform/share-sim/portal_launch.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/os_error.hpp"

namespace vask_share_sim {

namespace {

// Runs in the child between fork and exec: puts the child's ends on 3, 4, … (without
// close-on-exec), closes every other descriptor above them, sets the variables and execs.
[[noreturn]] void exec_child(std::vector<int> child_ends, const std::vector<std::string>& names,
                             const std::vector<std::string>& command)
{
    // Out of the way first, so that moving one end onto 3 or 4 cannot close another.
    for (int& fd : child_ends)
        fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 64);
    for (std::size_t i = 0; i < child_ends.size(); ++i)
        if (child_ends[i] < 0 || ::dup2(child_ends[i], kFirstPassedFd + int(i)) < 0)
            ::_exit(127);
    ::close_range(unsigned(kFirstPassedFd + int(child_ends.size())), ~0U, 0);

    std::string joined;
    for (const auto& name : names)
        joined += (joined.empty() ? "" : ":") + name;
    ::setenv("LISTEN_FDS", std::to_string(names.size()).c_str(), 1);
    ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
    ::setenv("LISTEN_FDNAMES", joined.c_str(), 1);

    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
}

} // namespace

vask_base::Result<LaunchedChild> launch_with_sockets(const std::vector<std::string>& command,
                                                     const std::vector<std::string>& names)
{
    if (command.empty())
        return vask_base::failure("no command to run", vask_base::ErrorKind::InvalidInput);
    LaunchedChild launched;
    std::vector<vask_base::UniqueFd> child_ends;
    for (std::size_t i = 0; i < names.size(); ++i) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return vask_base::last_os_failure();
        launched.service_ends.emplace_back(pair[0]);
        child_ends.emplace_back(pair[1]);
    }
    std::fflush(nullptr);
    launched.pid = ::fork();
    if (launched.pid < 0)
        return vask_base::last_os_failure();
    if (launched.pid == 0) {
        std::vector<int> raw;
        for (const auto& end : child_ends)
            raw.push_back(end.get());
        exec_child(std::move(raw), names, command);
    }
    // The child's ends close here, so the service sees the end of the stream when the child ends.
    return launched;
}

int wait_for_exit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return 127;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 127;
}

} // namespace vask_share_sim
