#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/bus/nearby_client.hpp"

extern char** environ;

// What the nearby tests share: temporary folders, a private bus daemon, the stand-in service as
// a child process, and a loop that serves a client until the awaited events arrived.
namespace vask_nearby_sim::testing {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vask_bus::nearby::NearbyClient;
using vask_bus::nearby::NearbyEvent;

#ifdef VASK_NEARBY_SIM
inline constexpr const char* kSimProgram = VASK_NEARBY_SIM;
#else
inline constexpr const char* kSimProgram = "";
#endif

// A fresh folder under /tmp, removed with everything in it when dropped.
class TempDir {
  public:
    TempDir()
    {
        std::string pattern = "/tmp/nearby-sim-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

  private:
    fs::path m_path;
};

inline void write_file(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// `size` bytes of a pattern that differs from file to file.
inline std::string pattern(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + std::size_t(seed)) & 0xFF);
    return bytes;
}

// Starts `argv`, its standard output into `out_fd` (when not -1) and standard error appended to
// `error_log` (when given).
inline pid_t spawn(const std::vector<std::string>& argv, int out_fd = -1,
                   const std::optional<fs::path>& error_log = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    if (error_log)
        posix_spawn_file_actions_addopen(&actions, 2, error_log->c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << argv[0] << ": " << std::strerror(error);
    return error == 0 ? pid : -1;
}

// Stops `pid` with `signal` and waits for it (SIGKILL after `wait`). Its exit status, 128 +
// signal when a signal ended it.
inline int stop_process(pid_t pid, int signal = SIGTERM, std::chrono::milliseconds wait = 5s)
{
    if (pid <= 0)
        return -1;
    ::kill(pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A dbus-daemon of our own, a child process stopped when dropped.
class PrivateBus {
  public:
    PrivateBus()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        // Its complaints (no permission to raise the descriptor limit) are of no interest here.
        m_pid =
            spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"}, fds[1], "/dev/null");
        ::close(fds[1]);
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char chunk[256];
            const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            text.append(chunk, std::size_t(n));
        }
        ::close(fds[0]);
        m_address = text.substr(0, text.find('\n'));
        EXPECT_FALSE(m_address.empty()) << "dbus-daemon printed no address";
    }
    ~PrivateBus() { stop_process(m_pid); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return m_address; }

    // Whether `name` has an owner on this bus now.
    bool has_owner(const std::string& name) const
    {
        try {
            auto connection = sdbus::createSessionBusConnectionWithAddress(m_address);
            auto proxy = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
            bool owned = false;
            proxy->callMethod("NameHasOwner")
                .onInterface("org.freedesktop.DBus")
                .withArguments(name)
                .storeResultsTo(owned);
            return owned;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

  private:
    pid_t m_pid = -1;
    std::string m_address;
};

// vask-nearby-sim on a private bus, started with `options`; stopped when dropped.
class SimProcess {
  public:
    SimProcess(const PrivateBus& bus, const fs::path& log, std::vector<std::string> options) : m_log(log)
    {
        std::vector<std::string> argv{kSimProgram, "--bus", bus.address()};
        argv.insert(argv.end(), options.begin(), options.end());
        m_pid = spawn(argv, -1, log);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!bus.has_owner(std::string(vask_bus::nearby::kServiceName))) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "vask-nearby-sim did not take its name; its log:\n" << read_file(m_log);
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Stops it (SIGTERM: cleanly) and returns its exit status.
    int stop(int signal = SIGTERM)
    {
        const int status = stop_process(m_pid, signal);
        m_pid = -1;
        return status;
    }
    std::string log() const { return read_file(m_log); }

  private:
    pid_t m_pid = -1;
    fs::path m_log;
};

// Serves `client` as the toolkit's loop would (poll its descriptor, dispatch) and collects its
// events into `events` until `done(events)` holds or `wait` passed. Whether it held.
inline bool serve_until(NearbyClient& client, std::vector<NearbyEvent>& events,
                        const std::function<bool(const std::vector<NearbyEvent>&)>& done,
                        std::chrono::milliseconds wait = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto fresh = client.take_events();
        events.insert(events.end(), std::make_move_iterator(fresh.begin()),
                      std::make_move_iterator(fresh.end()));
        if (done(events))
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        auto until = deadline;
        if (const auto due = client.deadline())
            until = std::min(until, *due);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        pollfd p{client.descriptor(), short(POLLIN | (client.wants_write() ? POLLOUT : 0)), 0};
        ::poll(&p, p.fd >= 0 ? 1 : 0, int(std::max<long>(left, 0)));
        client.dispatch();
    }
}

// The events of one kind among `events`.
template <typename T> std::vector<T> all_of(const std::vector<NearbyEvent>& events)
{
    std::vector<T> found;
    for (const auto& event : events)
        if (const auto* e = std::get_if<T>(&event))
            found.push_back(*e);
    return found;
}

template <typename T> bool has(const std::vector<NearbyEvent>& events)
{
    return !all_of<T>(events).empty();
}

} // namespace vask_nearby_sim::testing
