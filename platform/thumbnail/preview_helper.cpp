#include "platform/thumbnail/preview_helper.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/base/os_error.hpp"

extern char** environ;

namespace thumbnail {

using vask_base::ErrorKind;
using vask_base::failure;
using vask_base::Result;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kProgramName = "vask-preview-helper";
// How long a helper told to stop (SIGTERM) may take to kill what its thumbnailer started and
// exit before it is killed itself. It needs milliseconds; the bound only matters for a helper
// that is stuck.
constexpr auto kTerminateGrace = std::chrono::milliseconds(500);
// A helper gets at least this long to start and greet, whatever the job's limit: starting is
// not the file's fault.
constexpr auto kStartLimit = std::chrono::seconds(5);

std::shared_ptr<spdlog::logger> logger()
{
    static auto log = [] {
        auto existing = spdlog::get("thumbnail");
        return existing ? existing : spdlog::default_logger()->clone("thumbnail");
    }();
    return log;
}

bool is_runnable(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> runnable(std::filesystem::path path)
{
    if (is_runnable(path))
        return path;
    return std::nullopt;
}

bool stop_signalled(int stop_fd)
{
    if (stop_fd < 0)
        return false;
    pollfd fd{stop_fd, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);
}

// What a request is about, for the log.
std::string subject(const helper::Request& request)
{
    switch (request.kind) {
    case helper::RequestKind::ImageBytes:
        return "a preview attribute";
    case helper::RequestKind::Thumbnailer:
        return fmt::format("{} (a thumbnailer)", request.arguments.empty() ? "?" : request.arguments.front());
    default:
        return request.path.string();
    }
}

std::string seconds_text(std::chrono::milliseconds limit)
{
    return fmt::format("{:.1f} s", double(limit.count()) / 1000.0);
}

} // namespace

std::optional<std::filesystem::path> find_preview_helper(const std::optional<std::filesystem::path>& chosen)
{
    // A helper named by the caller or the environment is the only one tried: falling back to
    // another would hide a mistake.
    if (chosen)
        return runnable(*chosen);
    if (const char* named = std::getenv("VASK_PREVIEW_HELPER"); named && *named)
        return runnable(named);
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        if (auto found = runnable(self.parent_path() / kProgramName))
            return found;
#ifdef VASK_PREVIEW_HELPER_FROM_BINDIR
    // An installed program finds the helper in its own tree's libexec folder, wherever the tree
    // was installed; only a program run from the build tree goes on to the build tree's helper.
    if (!ec)
        if (auto found = runnable((self.parent_path() / VASK_PREVIEW_HELPER_FROM_BINDIR).lexically_normal()))
            return found;
#endif
#ifdef VASK_PREVIEW_HELPER_BUILD_PATH
    if (auto found = runnable(VASK_PREVIEW_HELPER_BUILD_PATH))
        return found;
#endif
#ifdef VASK_PREVIEW_HELPER_INSTALL_PATH
    if (auto found = runnable(VASK_PREVIEW_HELPER_INSTALL_PATH))
        return found;
#endif
    return std::nullopt;
}

PreviewHelper::PreviewHelper(Settings settings) : m_settings(std::move(settings)) {}

// Between jobs a helper has no children, so killing it leaves nothing behind.
PreviewHelper::~PreviewHelper()
{
    end(Ending::Kill);
}

HelperOutcome PreviewHelper::run(const helper::Request& request)
{
    if (m_stopped || stop_signalled(m_settings.stop_fd)) {
        m_stopped = true;
        end(Ending::Kill);
        return {failure("the preview service is stopping", ErrorKind::Other), false};
    }
    auto frame = helper::request_frame(request);
    if (!frame)
        return {std::unexpected(frame.error()), false};
    for (int attempt = 0;; ++attempt) {
        const bool fresh = m_pid < 0;
        if (fresh) {
            if (auto started = start(); !started)
                return {std::unexpected(started.error()), false};
        }
        bool retry = false;
        auto outcome = exchange(request, *frame, retry);
        // A helper that had been waiting may have died meanwhile (the system ran short of
        // memory, say); that says nothing about this file, so a fresh one gets the job once.
        if (retry && !fresh && attempt == 0)
            continue;
        return outcome;
    }
}

HelperOutcome PreviewHelper::exchange(const helper::Request& request, const std::vector<std::uint8_t>& frame,
                                      bool& retry)
{
    // The helper kills a thumbnailer at its own limit and then decodes what it wrote, so such a
    // job gets its limit, the decoding limit and a second more; a decoding job gets the limit.
    const bool thumbnailer = request.kind == helper::RequestKind::Thumbnailer;
    const Ending ending = thumbnailer ? Ending::Terminate : Ending::Kill;
    const auto limit = thumbnailer ? request.time_limit + m_settings.time_limit + std::chrono::seconds(1)
                                   : m_settings.time_limit;
    const auto deadline = Clock::now() + limit;

    bool stopped = false, timed_out = false;
    auto fail = [&](vask_base::Error error, bool tried) -> HelperOutcome {
        end(ending);
        if (stopped) {
            m_stopped = true;
            return {failure("the preview service is stopping", ErrorKind::Other), false};
        }
        if (timed_out) {
            logger()->info("a preview of {} took longer than {}; its helper was killed", subject(request),
                           seconds_text(limit));
            return {failure(fmt::format("the preview took longer than {}", seconds_text(limit))), true};
        }
        return {failure(std::move(error)), tried};
    };

    if (auto sent = send(frame, deadline, stopped, timed_out); !sent) {
        const int error = sent.error().os_error;
        retry = error == EPIPE || error == ECONNRESET;
        return fail(sent.error().with_text("the preview helper ended before it took the job"), !retry);
    }
    auto payload = receive(helper::max_answer_payload(request.edge), deadline, stopped, timed_out);
    if (!payload) {
        // The helper died while on this file (a crash in a decoder, the memory limit) or
        // answered with a frame it may not send: the file is what made it fail.
        if (!stopped && !timed_out)
            logger()->warn("the preview helper failed on {}: {}", subject(request), payload.error().text);
        return fail(payload.error(), true);
    }
    auto answer = helper::parse_answer(*payload, request.edge);
    if (!answer) {
        logger()->warn("the preview helper answered {} wrongly: {}", subject(request), answer.error().text);
        return fail(answer.error(), true);
    }
    return {std::move(answer->image), answer->tried};
}

vask_base::Status PreviewHelper::start()
{
    if (!m_settings.program)
        return failure("no preview helper (vask-preview-helper) was found", ErrorKind::NotFound);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return vask_base::last_os_failure();
    vask_base::UniqueFd ours(pair[0]), theirs(pair[1]);

    const std::string program = m_settings.program->string();
    std::vector<std::string> args{program, fmt::format("--memory-limit={}", m_settings.memory_limit),
                                  fmt::format("--parent={}", ::getpid())};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The socket is the helper's stdin and stdout; stderr stays ours, for its log. Its own
    // process group keeps a terminal's Ctrl-C away from it: it ends with us, not before.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return failure(vask_base::Error::os(error).with_text(
            fmt::format("cannot start the preview helper {}: {}", program, vask_base::os_error_text(error))));
    theirs.reset();
    ::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
    m_pid = pid;
    m_socket = std::move(ours);

    bool stopped = false, timed_out = false;
    const auto deadline =
        Clock::now() + std::max<std::chrono::milliseconds>(m_settings.time_limit, kStartLimit);
    auto hello = receive(64, deadline, stopped, timed_out);
    vask_base::Status greeted =
        hello ? helper::parse_hello(*hello) : vask_base::Status(std::unexpected(hello.error()));
    if (greeted)
        return {};
    end(Ending::Kill);
    if (stopped) {
        m_stopped = true;
        return failure("the preview service is stopping", ErrorKind::Other);
    }
    const auto text = fmt::format("the preview helper {} did not start: {}", program,
                                  timed_out ? "it did not answer" : greeted.error().text);
    logger()->error("{}", text);
    return failure(text);
}

void PreviewHelper::end(Ending how)
{
    if (m_pid < 0)
        return;
    // Closing our end first lets a waiting helper see the end of its input.
    m_socket.reset();
    bool reaped = false;
    if (how == Ending::Terminate) {
        // A helper running a thumbnailer kills everything the thumbnailer started before it
        // exits; killed outright it could not.
        ::kill(m_pid, SIGTERM);
        const auto give_up = Clock::now() + kTerminateGrace;
        while (!reaped) {
            const pid_t done = ::waitpid(m_pid, nullptr, WNOHANG);
            if (done == m_pid || (done < 0 && errno != EINTR)) {
                reaped = true;
                break;
            }
            if (Clock::now() >= give_up) {
                logger()->warn("the preview helper did not stop in time; it is killed");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (!reaped) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
}

PreviewHelper::Wait PreviewHelper::wait_until(short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd fds[2] = {{m_socket.get(), events, 0}, {m_settings.stop_fd, POLLIN, 0}};
        const auto now = Clock::now();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        const int timeout = now >= deadline ? 0 : int(std::min<long long>(left, INT_MAX));
        const int ready = ::poll(fds, m_settings.stop_fd >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Wait::Ready; // the next read or write tells what is wrong
        if (m_settings.stop_fd >= 0 && (fds[1].revents & POLLIN))
            return Wait::Stopped;
        if (fds[0].revents != 0)
            return Wait::Ready;
        if (Clock::now() >= deadline)
            return Wait::TimedOut;
    }
}

vask_base::Status PreviewHelper::send(const std::vector<std::uint8_t>& frame, Clock::time_point deadline,
                                      bool& stopped, bool& timed_out)
{
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n =
            ::send(m_socket.get(), frame.data() + done, frame.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            switch (wait_until(POLLOUT, deadline)) {
            case Wait::Ready:
                continue;
            case Wait::Stopped:
                stopped = true;
                return failure("stopped", ErrorKind::Other);
            case Wait::TimedOut:
                timed_out = true;
                return failure("timed out");
            }
        }
        return vask_base::last_os_failure();
    }
    return {};
}

Result<std::vector<std::uint8_t>> PreviewHelper::receive(std::size_t max_payload, Clock::time_point deadline,
                                                         bool& stopped, bool& timed_out)
{
    auto read_exact = [&](std::uint8_t* into, std::size_t size) -> vask_base::Status {
        while (size > 0) {
            const ssize_t n = ::recv(m_socket.get(), into, size, MSG_DONTWAIT);
            if (n > 0) {
                into += n;
                size -= std::size_t(n);
                continue;
            }
            if (n == 0)
                return failure("the preview helper ended without answering", ErrorKind::UnexpectedEof);
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                switch (wait_until(POLLIN, deadline)) {
                case Wait::Ready:
                    continue;
                case Wait::Stopped:
                    stopped = true;
                    return failure("stopped", ErrorKind::Other);
                case Wait::TimedOut:
                    timed_out = true;
                    return failure("timed out");
                }
            }
            return vask_base::last_os_failure();
        }
        return {};
    };
    std::uint8_t prefix[helper::kPrefixBytes];
    if (auto read = read_exact(prefix, sizeof prefix); !read)
        return std::unexpected(read.error());
    auto length =
        helper::payload_length(std::span<const std::uint8_t, helper::kPrefixBytes>(prefix), max_payload);
    if (!length)
        return std::unexpected(length.error());
    std::vector<std::uint8_t> payload(*length);
    if (auto read = read_exact(payload.data(), payload.size()); !read)
        return std::unexpected(read.error());
    return payload;
}

} // namespace thumbnail
