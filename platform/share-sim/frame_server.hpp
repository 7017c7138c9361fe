#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"

// The connection side of the stand-in services: Unix stream sockets on which each connection
// carries one request frame in and one answer out. One thread runs a poll loop over the listening
// sockets and every open connection, so a client that is slow, silent or never sends cannot hold
// up the others or a stop.
namespace vask_share_sim {

// What arrived on a connection: a whole request payload, or a prefix that declared a length no
// frame may have (the payload is then not read).
struct Incoming {
    enum class Problem { None, EmptyFrame, FrameTooLarge };
    Problem problem = Problem::None;
    std::span<const std::uint8_t> payload;
};

// What to send back: the bytes go out as they are (a whole frame, or one broken on purpose); the
// connection is then closed, or, with `keep_open`, left open until the peer closes it.
struct Reply {
    std::vector<std::uint8_t> bytes;
    bool keep_open = false;
};

using Handler = std::function<Reply(const Incoming&)>;

// How long a connection may take to send its request (and to take the answer) before it is dropped.
inline constexpr std::chrono::milliseconds kDefaultReadDeadline{5000};

class FrameServer {
public:
    explicit FrameServer(Handler handler, std::chrono::milliseconds read_deadline = kDefaultReadDeadline);
    ~FrameServer();
    FrameServer(const FrameServer&) = delete;
    FrameServer& operator=(const FrameServer&) = delete;

    // Listens on `address`: a file-system path, or, when its first byte is NUL, a name in the
    // abstract namespace. A stale socket file at the path is replaced; the path is removed again
    // when the server is dropped.
    vask_base::Status listen(std::string_view address);
    // Serves a socket that is already connected (one end of a socket pair); no read deadline
    // applies to it, its peer may take its time.
    void adopt(vask_base::UniqueFd connected);

    // Serves until stop() is called (the open connections are then closed), or until there is
    // nothing left to serve: no listening socket and every connection closed.
    vask_base::Status run();
    // Ends run(). Async-signal-safe, callable from any thread or a signal handler.
    void stop();
    // The descriptor stop() writes to, for a signal handler that cannot reach the server.
    int stop_fd() const { return m_stop.get(); }

private:
    struct Connection;
    void accept_from(int listener);
    // False when the connection is finished and is to be closed.
    bool on_ready(Connection& connection, short events);
    bool on_readable(Connection& connection);
    bool on_writable(Connection& connection);

    Handler m_handler;
    std::chrono::milliseconds m_read_deadline;
    vask_base::UniqueFd m_stop;
    std::vector<vask_base::UniqueFd> m_listeners;
    std::vector<std::string> m_socket_paths;
    std::vector<Connection> m_connections;
};

// Binds and listens on `address` (see FrameServer::listen); a non-blocking, close-on-exec socket.
vask_base::Result<vask_base::UniqueFd> listen_unix(std::string_view address);

} // namespace vask_share_sim
