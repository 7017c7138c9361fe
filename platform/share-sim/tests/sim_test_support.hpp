#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/base/hex.hpp"
#include "platform/base/uuid.hpp"

extern char** environ;

// What the stand-ins' tests share: temporary folders, bytes written by hand, programs run with a
// deadline and raw connections that show exactly what a service sent.
namespace vask_share_sim::testing {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// A fresh folder under /tmp, removed with everything in it when dropped.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = "/tmp/share-sim-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Bytes from hexadecimal text; spaces are for the reader.
inline Bytes hex(std::string_view text)
{
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits.push_back(c);
    auto bytes = vask_base::from_hex(digits);
    EXPECT_TRUE(bytes) << text;
    return bytes ? *bytes : Bytes{};
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `count` copies of `value`, for keys.
inline Bytes repeat(std::uint8_t value, std::size_t count = 32) { return Bytes(count, value); }

// A UUID on the wire: its length 16, then its bytes.
inline Bytes uuid_field(const vask_base::Uuid& id)
{
    return Bytes{16} + Bytes(id.bytes.begin(), id.bytes.end());
}

inline Bytes framed(const Bytes& payload)
{
    const auto n = std::uint32_t(payload.size());
    return Bytes{std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)} + payload;
}

inline std::string hex_of(const Bytes& bytes) { return vask_base::to_hex(bytes); }

// The attribute's value, none when the item has none.
inline std::optional<std::string> attribute(const std::filesystem::path& path, const char* name)
{
    std::string value(65536, '\0');
    const ssize_t n = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0)
        return std::nullopt;
    value.resize(std::size_t(n));
    return value;
}

inline void set_attribute(const std::filesystem::path& path, const char* name, std::string_view value)
{
    ASSERT_EQ(::lsetxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << std::strerror(errno);
}

// A connected Unix stream socket to `address` (a path, or a NUL then an abstract name), -1 if
// nothing listens there.
inline int connect_to(const std::string& address)
{
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, address.data(), address.size());
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + address.size() + (address[0] ? 1 : 0));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What a service sent on a connection: every byte until it closed, or until `wait` passed.
struct Received {
    Bytes bytes;
    bool closed = false;
};

inline Received receive_all(int fd, std::chrono::milliseconds wait)
{
    Received out;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return out;
        std::uint8_t chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            out.closed = true;
            return out;
        }
        out.bytes.insert(out.bytes.end(), chunk, chunk + n);
    }
}

// Sends `bytes` as they are on a new connection and takes what comes back.
inline Received exchange(const std::string& address, const Bytes& bytes, std::chrono::milliseconds wait = 5s)
{
    const int fd = connect_to(address);
    if (fd < 0) {
        ADD_FAILURE() << "nothing listens on the service's address";
        return {};
    }
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    auto received = receive_all(fd, wait);
    ::close(fd);
    return received;
}

// Starts `argv` with its standard error in `error_log` (when given).
inline pid_t spawn(const std::vector<std::string>& argv, const std::optional<std::filesystem::path>& error_log = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (error_log)
        posix_spawn_file_actions_addopen(&actions, 2, error_log->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << std::strerror(error);
    return error == 0 ? pid : -1;
}

// The exit status of `pid` (128 + signal when killed), or none when it did not end within
// `wait`, in which case it is killed.
inline std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds wait = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace vask_share_sim::testing
