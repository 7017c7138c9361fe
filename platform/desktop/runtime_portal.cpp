#include "platform/desktop/runtime_portal.hpp"

#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace vask_desktop::runtime_portal {

namespace {

constexpr int kFirstFd = 3;
// More would be a mistake of the starter; the bound keeps a hostile value from naming every fd.
constexpr long kMaxFds = 64;

std::optional<long> decimal(std::string_view text)
{
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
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
    for (long i = 0; i < *count; ++i)
        out.push_back({std::size_t(i) < names.size() && !names[std::size_t(i)].empty() ? names[std::size_t(i)] : "unknown",
                       kFirstFd + int(i)});
    return out;
}

std::optional<int> service_fd(std::string_view name)
{
    static std::once_flag once;
    static std::vector<PassedFd> fds;
    std::call_once(once, [] {
        fds = passed_fds(env("LISTEN_PID"), env("LISTEN_FDS"), env("LISTEN_FDNAMES"), long(::getpid()));
        for (const auto& passed : fds)
            if (int flags = ::fcntl(passed.fd, F_GETFD); flags >= 0)
                ::fcntl(passed.fd, F_SETFD, flags | FD_CLOEXEC);
    });
    for (const auto& passed : fds)
        if (passed.name == name && ::fcntl(passed.fd, F_GETFD) >= 0)
            return passed.fd;
    return std::nullopt;
}

} // namespace vask_desktop::runtime_portal
