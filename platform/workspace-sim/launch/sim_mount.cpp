#include "platform/workspace-sim/launch/sim_mount.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/base/os_error.hpp"

extern char** environ;

namespace vask_workspace_sim {

namespace {

using namespace std::chrono_literals;
using vask_base::ErrorKind;
using vask_base::Status;

// Generous bounds for a loaded machine; reaching one is a failure, never a measurement.
constexpr auto kMountDeadline = 30s;
constexpr auto kExitDeadline = 10s;
constexpr auto kPollInterval = 10ms;

// The exit status of libfuse's fuse_main when mounting failed.
constexpr int kFuseMountRefused = 4;

// A mountinfo field with its octal escapes ("\040" for a space) decoded.
std::string unescaped(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string_view::npos) {
                out.push_back(char((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// Starts `argv` with standard output and error going to `log` (when given); its process id.
vask_base::Result<pid_t> spawn(const std::vector<std::string>& arguments, const std::filesystem::path* log)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (log) {
        posix_spawn_file_actions_addopen(&actions, 1, log->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return vask_base::failure(vask_base::Error::os(error));
    return pid;
}

// Waits for `pid` until `deadline`; its wait status, none when it is still running then.
std::optional<int> wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD))
            return status;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::string describe_exit(int status)
{
    if (WIFEXITED(status))
        return fmt::format("exited with status {}", WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return fmt::format("was killed by signal {}", WTERMSIG(status));
    return "stopped";
}

} // namespace

SimMount::SimMount(const MountOptions& options)
{
    auto started = start(options);
    if (!started) {
        m_error = started.error();
        (void)stop();
    }
}

SimMount::~SimMount()
{
    (void)stop();
    remove_folders();
}

Status SimMount::start(const MountOptions& options)
{
    if (options.program.empty())
        return vask_base::failure("the workspace stand-in was not built (libfuse3 was not found)",
                                  ErrorKind::Unsupported);
    if (vask_base::UniqueFd fuse(::open("/dev/fuse", O_RDWR | O_CLOEXEC)); !fuse.is_valid())
        return vask_base::failure("FUSE cannot mount here: /dev/fuse: " + vask_base::os_error_text(errno),
                                  ErrorKind::Unsupported);
    std::string pattern = (std::filesystem::temp_directory_path() / "vask-workspace-sim-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return vask_base::last_os_failure();
    m_root = pattern;
    m_backing = m_root / "backing";
    m_mount_point = m_root / "mount";
    m_log = m_root / "sim.log";
    std::error_code ec;
    std::filesystem::create_directory(m_backing, ec);
    std::filesystem::create_directory(m_mount_point, ec);
    if (ec)
        return vask_base::failure(vask_base::Error::os(ec.value()));
    // The kernel lists the mount point by its real path.
    m_mount_point = std::filesystem::canonical(m_mount_point, ec);
    if (ec)
        return vask_base::failure(vask_base::Error::os(ec.value()));

    std::vector<std::string> argv{options.program.string(), "--foreground"};
    if (!options.state_json.empty()) {
        const auto state = m_root / "state.json";
        std::ofstream out(state, std::ios::binary);
        if (!(out << options.state_json).flush())
            return vask_base::failure("cannot write the state file " + state.string(), ErrorKind::Io);
        argv.insert(argv.end(), {"--state", state.string()});
    }
    for (const auto& failure : options.failures)
        argv.insert(argv.end(), {"--fail", failure});
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    argv.insert(argv.end(), {m_backing.string(), m_mount_point.string()});
    auto pid = spawn(argv, &m_log);
    if (!pid)
        return vask_base::failure(
            pid.error().with_text(fmt::format("cannot start {}: {}", argv[0], pid.error().text)));
    m_pid = *pid;
    return wait_for_mount();
}

Status SimMount::wait_for_mount()
{
    const auto deadline = std::chrono::steady_clock::now() + kMountDeadline;
    for (;;) {
        if (is_fuse_mount(m_mount_point)) {
            m_mounted = true;
            return {};
        }
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            // libfuse's main leaves with 4 exactly when the kernel (or fusermount3) refused the
            // mount: no privilege for it here, which is the machine's limit, not the program's.
            const bool refused = WIFEXITED(status) && WEXITSTATUS(status) == kFuseMountRefused;
            return vask_base::failure(fmt::format("the workspace stand-in {}{}: {}", describe_exit(status),
                                                  refused ? " (FUSE cannot mount here)" : "", log()),
                                      refused ? ErrorKind::Unsupported : ErrorKind::Other);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return vask_base::failure("the workspace stand-in did not mount in time: " + log());
        std::this_thread::sleep_for(kPollInterval);
    }
}

Status SimMount::stop()
{
    Status result;
    if (!m_mount_point.empty() && is_fuse_mount(m_mount_point)) {
        if (auto fusermount = spawn({"fusermount3", "-u", m_mount_point.string()}, &m_log))
            wait_until(*fusermount, std::chrono::steady_clock::now() + kExitDeadline);
        // A busy or unresponsive mount is detached: gone from the tree now, freed when unused.
        if (is_fuse_mount(m_mount_point) && ::umount2(m_mount_point.c_str(), MNT_DETACH) != 0)
            result = vask_base::last_os_failure();
    }
    m_mounted = false;
    auto stopped = stop_process();
    return result ? stopped : result;
}

// The program leaves by itself once unmounted; otherwise it is asked to, then made to. Anything
// but leaving by itself with status 0 is a failure (a sanitizer's report ends the program with 1).
Status SimMount::stop_process()
{
    if (m_pid <= 0)
        return {};
    const pid_t pid = std::exchange(m_pid, -1);
    if (auto status = wait_until(pid, std::chrono::steady_clock::now() + kExitDeadline)) {
        if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            return {};
        return vask_base::failure(
            fmt::format("the workspace stand-in {}: {}", describe_exit(*status), log()));
    }
    ::kill(pid, SIGTERM);
    if (!wait_until(pid, std::chrono::steady_clock::now() + kExitDeadline)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return vask_base::failure("the workspace stand-in did not leave once unmounted: " + log());
}

void SimMount::remove_folders()
{
    if (m_root.empty())
        return;
    std::error_code ec;
    // Never walk into a file system still mounted: it is not ours to empty.
    if (is_fuse_mount(m_mount_point))
        std::filesystem::remove_all(m_backing, ec);
    else
        std::filesystem::remove_all(m_root, ec);
}

std::string SimMount::log() const
{
    std::ifstream in(m_log, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SimMount::is_fuse_mount(const std::filesystem::path& mount_point)
{
    // Each line: ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL…] - TYPE SOURCE SUPER
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field, point;
        for (int i = 0; i < 5 && fields >> field; ++i)
            point = field;
        while (fields >> field && field != "-") {
        }
        std::string type;
        fields >> type;
        if (unescaped(point) == mount_point.native() && type.starts_with("fuse"))
            return true;
    }
    return false;
}

} // namespace vask_workspace_sim
