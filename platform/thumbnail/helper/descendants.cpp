#include "platform/thumbnail/helper/descendants.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "platform/base/fd.hpp"

namespace thumbnail::helper {

namespace {

// The children of every thread of this process, as /proc lists them; none when /proc cannot
// tell (`known` is then false).
std::vector<pid_t> children(bool& known)
{
    std::vector<pid_t> out;
    known = false;
    auto tasks = vask_base::open_directory(AT_FDCWD, "/proc/self/task");
    if (!tasks)
        return out;
    auto entries = vask_base::read_directory(tasks->get());
    if (!entries)
        return out;
    for (const auto& [name, type] : *entries) {
        vask_base::UniqueFd fd(::openat(tasks->get(), (name + "/children").c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.is_valid())
            continue; // the thread ended meanwhile
        auto text = vask_base::read_all(fd.get(), 1 << 20);
        if (!text)
            continue;
        known = true;
        const char* at = text->data();
        const char* end = at + text->size();
        while (at < end) {
            pid_t pid = 0;
            auto [next, error] = std::from_chars(at, end, pid);
            if (error == std::errc() && pid > 0)
                out.push_back(pid);
            at = next == at ? at + 1 : next;
        }
    }
    return out;
}

} // namespace

void kill_all_descendants()
{
    using Clock = std::chrono::steady_clock;
    // Each round kills every child there is, then reaps what has died. A child killed in one
    // round may leave children of its own, which are re-parented here and killed in the next.
    // Killed processes cannot fork any more, so the rounds end.
    std::optional<Clock::time_point> blind_since;
    for (;;) {
        bool known = false;
        const auto pids = children(known);
        for (const pid_t pid : pids)
            ::kill(pid, SIGKILL);
        const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG);
        if (reaped < 0 && errno == ECHILD)
            return;
        if (reaped > 0 || (reaped < 0 && errno == EINTR))
            continue;
        // Children remain and none has ended yet.
        if (!pids.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Children that /proc does not list: a kernel without the children files. They cannot
        // be found to be killed; give up rather than wait for ever.
        if (!known) {
            const auto now = Clock::now();
            if (!blind_since)
                blind_since = now;
            if (now - *blind_since > std::chrono::seconds(1)) {
                spdlog::error(
                    "cannot list this process's children; a thumbnailer's processes may be left running");
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace thumbnail::helper
