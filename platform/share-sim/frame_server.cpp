/*
 * Serves length-prefixed request and reply exchanges over Unix stream sockets from a single poll
 * loop. Each connection reads a prefix, then the payload it announces, passes the result to the
 * handler and writes the reply it returns. It then closes, or, when the reply keeps it open, parks
 * and discards input until the peer closes. A write to the eventfd in stop wakes the loop and ends
 * run; accepted connections carry a read deadline, adopted ones do not.
 */
#include "platform/share-sim/frame_server.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/base/os_error.hpp"
#include "platform/wire/wire.hpp"

namespace vask_share_sim {

using Clock = std::chrono::steady_clock;

struct FrameServer::Connection {
    enum class Stage { Reading, Writing, Parked };
    vask_base::UniqueFd fd;
    std::optional<Clock::time_point> deadline; // none: the peer may take its time
    Stage stage = Stage::Reading;
    std::vector<std::uint8_t> input;
    // Starts at the prefix size and is set to the announced payload length once the prefix is in,
    // so `input` grows to prefix plus payload.
    std::size_t wanted = vask_wire::kPrefixBytes; // bytes of `input` still to come
    Reply reply;
    std::size_t sent = 0;
};

namespace {

// The address structure and its length for a path or (first byte NUL) an abstract name.
std::optional<std::pair<sockaddr_un, socklen_t>> socket_address(std::string_view address)
{
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const bool abstract = !address.empty() && address.front() == '\0';
    // A path needs room for its terminating NUL and an abstract name does not; since `where` is
    // zero-filled, a copied path is already NUL-terminated.
    if (address.empty() || address.size() > sizeof where.sun_path - (abstract ? 0 : 1))
        return std::nullopt;
    std::memcpy(where.sun_path, address.data(), address.size());
    // A path ends at its NUL; an abstract name is as long as the address length says.
    return std::pair{where, socklen_t(offsetof(sockaddr_un, sun_path) + address.size() + (abstract ? 0 : 1))};
}

// Removes a socket file left by an earlier run; anything else at the path stays and makes bind fail.
void remove_stale_socket(const std::string& path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.c_str());
}

} // namespace

vask_base::Result<vask_base::UniqueFd> listen_unix(std::string_view address)
{
    auto where = socket_address(address);
    if (!where)
        return vask_base::failure("the socket address is empty or too long", vask_base::ErrorKind::InvalidInput);
    vask_base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.is_valid())
        return vask_base::last_os_failure();
    // An abstract name has no file in the file system to clear.
    if (address.front() != '\0')
        remove_stale_socket(std::string(address));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&where->first), where->second) != 0 ||
        ::listen(fd.get(), 64) != 0)
        return vask_base::last_os_failure();
    return fd;
}

FrameServer::FrameServer(Handler handler, std::chrono::milliseconds read_deadline)
    : m_handler(std::move(handler)), m_read_deadline(read_deadline),
      m_stop(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

FrameServer::~FrameServer()
{
    // The sockets are closed before their paths are unlinked.
    m_connections.clear();
    m_listeners.clear();
    for (const auto& path : m_socket_paths)
        ::unlink(path.c_str());
}

vask_base::Status FrameServer::listen(std::string_view address)
{
    auto fd = listen_unix(address);
    if (!fd)
        return std::unexpected(std::move(fd.error()));
    m_listeners.push_back(std::move(*fd));
    if (address.front() != '\0')
        m_socket_paths.emplace_back(address);
    return {};
}

void FrameServer::adopt(vask_base::UniqueFd connected)
{
    const int fd = connected.get();
    // Made non-blocking so that its recv and send calls return EAGAIN instead of stalling the
    // loop; an adopted connection has no deadline.
    if (int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    m_connections.push_back(Connection{.fd = std::move(connected)});
}

void FrameServer::stop()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_stop.get(), &one, sizeof one);
}

void FrameServer::accept_from(int listener)
{
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN: all taken; anything else concerns that one client alone
        m_connections.push_back(Connection{.fd = vask_base::UniqueFd(fd), .deadline = Clock::now() + m_read_deadline});
    }
}

bool FrameServer::on_readable(Connection& connection)
{
    const auto have = connection.input.size();
    // Reads no more than is missing, never past the current frame, so any following bytes stay in
    // the socket. The buffer is grown first, then trimmed to what actually arrived.
    connection.input.resize(have + connection.wanted);
    const ssize_t n = ::recv(connection.fd.get(), connection.input.data() + have, connection.wanted, 0);
    connection.input.resize(have + std::size_t(std::max<ssize_t>(n, 0)));
    if (n < 0)
        return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0)
        return false; // the peer gave up before a whole request: nobody to answer
    connection.wanted -= std::size_t(n);
    if (connection.wanted > 0)
        return true;

    Incoming incoming;
    // A buffer of exactly prefix size with nothing more wanted means the prefix has just
    // completed; otherwise the payload has.
    if (connection.input.size() == vask_wire::kPrefixBytes) {
        const std::span<const std::uint8_t, vask_wire::kPrefixBytes> prefix(connection.input.data(),
                                                                            vask_wire::kPrefixBytes);
        if (auto length = vask_wire::frame_length(prefix)) {
            connection.wanted = *length;
            return true;
        }
        // When frame_length gives no length, an all-zero prefix is reported as an empty frame and
        // any other prefix as too large; the handler still answers either case.
        const bool empty = std::all_of(prefix.begin(), prefix.end(), [](auto b) { return b == 0; });
        incoming.problem = empty ? Incoming::Problem::EmptyFrame : Incoming::Problem::FrameTooLarge;
    } else {
        incoming.payload = std::span(connection.input).subspan(vask_wire::kPrefixBytes);
    }
    connection.reply = m_handler(incoming);
    connection.stage = Connection::Stage::Writing;
    // Tries to write at once; whatever the socket does not take waits for POLLOUT.
    return on_writable(connection);
}

bool FrameServer::on_writable(Connection& connection)
{
    auto& bytes = connection.reply.bytes;
    while (connection.sent < bytes.size()) {
        const ssize_t n =
            ::send(connection.fd.get(), bytes.data() + connection.sent, bytes.size() - connection.sent, MSG_NOSIGNAL);
        if (n < 0)
            return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        connection.sent += std::size_t(n);
    }
    // A fully sent reply closes the connection unless it asks to stay open. A parked connection
    // loses its deadline.
    if (!connection.reply.keep_open)
        return false;
    connection.stage = Connection::Stage::Parked;
    connection.deadline.reset();
    return true;
}

bool FrameServer::on_ready(Connection& connection, short events)
{
    switch (connection.stage) {
    case Connection::Stage::Reading:
        // POLLHUP and POLLERR also lead to recv, which then returns 0 or an error and so ends the
        // connection.
        if (events & (POLLIN | POLLHUP | POLLERR))
            return on_readable(connection);
        return true;
    case Connection::Stage::Writing:
        if (events & (POLLHUP | POLLERR))
            return false;
        return (events & POLLOUT) ? on_writable(connection) : true;
    case Connection::Stage::Parked: {
        // Whatever else the peer sends is dropped; its end of the stream ends the connection.
        std::uint8_t scratch[512];
        if (!(events & (POLLIN | POLLHUP | POLLERR)))
            return true;
        const ssize_t n = ::recv(connection.fd.get(), scratch, sizeof scratch, 0);
        // Data read keeps the connection parked; end of stream (0) or a non-retryable error ends
        // it.
        return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));
    }
    }
    return false;
}

vask_base::Status FrameServer::run()
{
    std::vector<pollfd> polled;
    // Besides stop, the loop also ends once no listener and no connection remain.
    while (!m_listeners.empty() || !m_connections.empty()) {
        polled.clear();
        polled.push_back({m_stop.get(), POLLIN, 0});
        for (const auto& listener : m_listeners)
            polled.push_back({listener.get(), POLLIN, 0});
        auto next_deadline = Clock::time_point::max();
        for (const auto& connection : m_connections) {
            // Only the Writing stage waits for POLLOUT; the other stages wait for input or
            // hang-up.
            const short events = connection.stage == Connection::Stage::Writing ? POLLOUT : POLLIN;
            polled.push_back({connection.fd.get(), events, 0});
            if (connection.deadline)
                next_deadline = std::min(next_deadline, *connection.deadline);
        }
        int timeout = -1;
        if (next_deadline != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_deadline - Clock::now());
            // The timeout is the nearest deadline rounded up to whole milliseconds and clamped to
            // 0..60000, so a deadline 2.3 ms away gives 3. It stays -1 (no limit) when no
            // connection has a deadline.
            timeout = int(std::clamp<std::int64_t>(left.count(), 0, 60'000));
        }
        if (::poll(polled.data(), polled.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            return vask_base::last_os_failure();
        }
        // A stop signal ends the loop without handling this round's events; the remaining
        // connections are then dropped, while the listeners stay open.
        if (polled[0].revents & POLLIN)
            break;

        // New connections join the next round; the ones polled now are handled first.
        const std::size_t listeners = m_listeners.size();
        const std::size_t polled_connections = m_connections.size();
        std::vector<bool> finished(polled_connections, false);
        const auto now = Clock::now();
        for (std::size_t i = 0; i < polled_connections; ++i) {
            auto& connection = m_connections[i];
            // A connection's poll entry follows the stop fd and every listener.
            const short events = polled[1 + listeners + i].revents;
            if (events != 0)
                finished[i] = !on_ready(connection, events);
            // The deadline is checked even when no event came, and in the Writing stage too, since
            // only parking clears it.
            if (!finished[i] && connection.deadline && *connection.deadline <= now)
                finished[i] = true; // too slow: dropped unanswered
        }
        // Erased from the back so that the indices still to be checked stay valid.
        for (std::size_t i = polled_connections; i-- > 0;)
            if (finished[i])
                m_connections.erase(m_connections.begin() + std::ptrdiff_t(i));
        for (std::size_t i = 0; i < listeners; ++i)
            if (polled[1 + i].revents & POLLIN)
                accept_from(m_listeners[i].get());
    }
    m_connections.clear();
    return {};
}

} // namespace vask_share_sim
