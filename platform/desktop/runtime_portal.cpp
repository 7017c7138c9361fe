/*
 * Takes over file descriptors handed to the process by a starter through LISTEN_PID, LISTEN_FDS
 * and LISTEN_FDNAMES, and looks them up by name. passed_fds turns the variables into name/fd
 * pairs. adopt_passed_fds runs once per process: it keeps the descriptors that are open, connected
 * Unix stream sockets, marks them close-on-exec and records the names of the rest as refused.
 * service_fd and service_refused trigger that adoption on first use and then query the stored
 * lists.
 */
#include "platform/desktop/runtime_portal.hpp"

#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>

namespace vask_desktop::runtime_portal {

namespace {

constexpr int kFirstFd = 3;
// More would be a mistake of the starter; the bound keeps a hostile value from naming every fd.
constexpr long kMaxFds = 64;

std::optional<long> decimal(std::string_view text)
{
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: empty text, trailing characters such as "3x" or a value out
    // of range for long give nullopt.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<std::string_view> env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string_view>(value) : std::nullopt;
}

} // namespace

std::vector<PassedFd> passed_fds(std::optional<std::string_view> listen_pid, std::optional<std::string_view> listen_fds,
                                 std::optional<std::string_view> listen_fdnames, long pid)
{
    std::vector<PassedFd> out;
    // The variables count only when LISTEN_PID names this process, so values inherited from a
    // parent and meant for another process are ignored.
    if (!listen_pid || !listen_fds || decimal(*listen_pid) != pid)
        return out;
    auto count = decimal(*listen_fds);
    if (!count || *count <= 0 || *count > kMaxFds)
        return out;
    std::vector<std::string> names;
    if (listen_fdnames) {
        std::string_view rest = *listen_fdnames;
        for (;;) {
            auto colon = rest.find(':');
            names.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    // Descriptors are numbered from 3 in order, and missing names become "unknown": with
    // LISTEN_FDS "2" and LISTEN_FDNAMES "ctl" the result is ctl on fd 3 and unknown on fd 4; an
    // empty name, as in "a::b", also becomes "unknown".
    for (long i = 0; i < *count; ++i)
        out.push_back({std::size_t(i) < names.size() && !names[std::size_t(i)].empty() ? names[std::size_t(i)] : "unknown",
                       kFirstFd + int(i)});
    return out;
}

bool is_connected_unix_stream(int fd)
{
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &length) != 0 || value != AF_UNIX)
        return false;
    length = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &length) != 0 || value != SOCK_STREAM)
        return false;
    sockaddr_un peer{};
    socklen_t peer_length = sizeof peer;
    // getpeername succeeds only for a socket that has a peer, which tells a connected socket from
    // a listening one.
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0;
}

namespace {

struct Adopted {
    std::vector<PassedFd> accepted;
    std::vector<std::string> refused;
};

Adopted& adopted()
{
    static Adopted fds;
    return fds;
}

std::once_flag& adopted_once()
{
    static std::once_flag once;
    return once;
}

} // namespace

void adopt_passed_fds()
{
    std::call_once(adopted_once(), [] {
        auto& fds = adopted();
        for (auto& passed : passed_fds(env("LISTEN_PID"), env("LISTEN_FDS"), env("LISTEN_FDNAMES"), long(::getpid()))) {
            // F_GETFD failing means the number is not an open descriptor in this process.
            const int flags = ::fcntl(passed.fd, F_GETFD);
            if (flags < 0 || !is_connected_unix_stream(passed.fd)) {
                fds.refused.push_back(std::move(passed.name));
                continue;
            }
            ::fcntl(passed.fd, F_SETFD, flags | FD_CLOEXEC);
            fds.accepted.push_back(std::move(passed));
        }
        // Whatever they named, they were meant for this process alone.
        ::unsetenv("LISTEN_PID");
        ::unsetenv("LISTEN_FDS");
        ::unsetenv("LISTEN_FDNAMES");
    });
}

std::optional<int> service_fd(std::string_view name)
{
    adopt_passed_fds();
    for (const auto& passed : adopted().accepted)
        if (passed.name == name)
            return passed.fd;
    return std::nullopt;
}

bool service_refused(std::string_view name)
{
    adopt_passed_fds();
    const auto& refused = adopted().refused;
    return std::find(refused.begin(), refused.end(), name) != refused.end();
}

} // namespace vask_desktop::runtime_portal
