/*
 * Runs one bounded request and response over a Unix stream socket. connect_unix opens a
 * non-blocking socket and waits for the connect to finish. exchange_frame sends one encoded frame,
 * then reads a length prefix and that many payload bytes. Every wait goes through wait_for with
 * the caller's single deadline, and each failure carries the step where it happened and an OS or
 * plain-text message.
 */
#include "platform/wire/exchange.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/base/result.hpp"
#include "platform/wire/wire.hpp"

namespace vask_wire {

namespace {

std::unexpected<ExchangeError> stop(ExchangeStep step, std::string text) { return std::unexpected(ExchangeError{step, std::move(text)}); }

std::string os_text(int error) { return vask_base::Error::os(error).text; }

constexpr const char* kTimedOut = "timed out";

// Waits until `fd` is ready for `events` or the deadline passes; 0 when ready, else the error
// number (ETIMEDOUT at the deadline).
int wait_for(int fd, short events, Deadline deadline)
{
    for (;;) {
        // Recomputed on each pass, so interrupted or repeated polls still keep the original
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pollfd p{fd, events, 0};
        // duration_cast truncates, so the extra millisecond keeps poll from waking just before the
        // deadline; the 60 s cap keeps the timeout within int, and a timed-out poll loops to
        // recheck the deadline.
        const int n = ::poll(&p, 1, int(std::min<std::int64_t>(left.count() + 1, 60'000)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // Any readiness counts, including error or hang-up flags; the recv, send or getsockopt
        // that follows reports the actual error.
        if (n > 0)
            return 0;
    }
}

// Reads exactly `out.size()` bytes; the number read before the connection ended or failed, with
// the error number (0 at the end of the stream).
std::pair<std::size_t, int> read_exactly(int fd, std::span<std::uint8_t> out, Deadline deadline)
{
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::recv(fd, out.data() + got, out.size() - got, 0);
        if (n > 0) {
            got += std::size_t(n);
            continue;
        }
        // recv returning 0 means the peer closed; the partial count is reported with error 0.
        if (n == 0)
            return {got, 0};
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return {got, errno};
        // Would block, so it waits for data and gives up with ETIMEDOUT at the deadline.
        if (int waited = wait_for(fd, POLLIN, deadline); waited != 0)
            return {got, waited};
    }
    return {got, 0};
}

} // namespace

std::expected<vask_base::UniqueFd, ExchangeError> connect_unix(std::string_view address, Deadline deadline)
{
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    // A path needs room for its terminating NUL and an abstract name does not, so with Linux's
    // 108-byte sun_path a path may have 107 bytes and an abstract name 108.
    if (address.empty() || address.size() > sizeof where.sun_path - (address.front() == '\0' ? 0 : 1))
        return stop(ExchangeStep::Connect, os_text(ENAMETOOLONG));
    std::memcpy(where.sun_path, address.data(), address.size());
    // A path ends at its NUL; an abstract name's length is told by the address length alone.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + address.size() + (address.front() == '\0' ? 0 : 1));
    const int raw = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (raw < 0)
        return stop(ExchangeStep::Connect, os_text(errno));
    vask_base::UniqueFd fd(raw);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&where), length) != 0) {
        // A non-blocking connect may still be in progress; EINPROGRESS and EAGAIN are both
        // finished by waiting until the socket is writable.
        if (errno != EINPROGRESS && errno != EAGAIN)
            return stop(ExchangeStep::Connect, os_text(errno));
        if (int waited = wait_for(fd.get(), POLLOUT, deadline); waited != 0)
            return stop(ExchangeStep::Connect, waited == ETIMEDOUT ? kTimedOut : os_text(waited));
        int pending = 0;
        socklen_t size = sizeof pending;
        // Writability only shows that the attempt ended; SO_ERROR tells whether it succeeded.
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0)
            return stop(ExchangeStep::Connect, os_text(errno));
        if (pending != 0)
            return stop(ExchangeStep::Connect, os_text(pending));
    }
    return fd;
}

std::expected<std::vector<std::uint8_t>, ExchangeError> exchange_frame(int fd, std::span<const std::uint8_t> payload,
                                                                        Deadline deadline)
{
    auto frame = encode_frame(payload);
    if (!frame)
        return stop(ExchangeStep::Send, frame.error().text);
    std::size_t sent = 0;
    while (sent < frame->size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
        const ssize_t n = ::send(fd, frame->data() + sent, frame->size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return stop(ExchangeStep::Send, os_text(errno));
        // A send that wrote nothing or would block waits for room in the socket buffer.
        if (int waited = wait_for(fd, POLLOUT, deadline); waited != 0)
            return stop(ExchangeStep::Send, waited == ETIMEDOUT ? kTimedOut : os_text(waited));
    }

    std::array<std::uint8_t, kPrefixBytes> prefix{};
    // A short prefix counts as NoResponse whether the peer closed, failed or timed out.
    if (auto [got, error] = read_exactly(fd, prefix, deadline); got < prefix.size())
        return stop(ExchangeStep::NoResponse,
                    error == ETIMEDOUT ? kTimedOut : error ? os_text(error) : "the connection closed");
    auto length = frame_length(prefix);
    // An unusable prefix stops the exchange before a buffer of that size is allocated.
    if (!length)
        return stop(ExchangeStep::Oversized, "the response declares an impossible length");
    std::vector<std::uint8_t> response(*length);
    // Inside the payload a timeout still counts as NoResponse, while a close or error counts as
    // Truncated.
    if (auto [got, error] = read_exactly(fd, response, deadline); got < response.size())
        return stop(error == ETIMEDOUT ? ExchangeStep::NoResponse : ExchangeStep::Truncated,
                    error == ETIMEDOUT ? kTimedOut : error ? os_text(error) : "the connection closed inside the response");
    return response;
}

} // namespace vask_wire
