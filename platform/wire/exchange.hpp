#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/fd.hpp"

// One request and one response over a local stream socket: connect, write one frame, read one
// frame. Non-blocking I/O with poll and one deadline for the whole exchange, so a service that
// accepts and never answers cannot hold its caller for ever.
namespace vask_wire {

using Deadline = std::chrono::steady_clock::time_point;

// Where an exchange stopped; each step has its own message for the user.
enum class ExchangeStep {
    Connect,   // the socket could not be reached
    Send,      // the request could not be written (or was too large for a frame)
    NoResponse, // the connection ended, failed or timed out before a whole length prefix
    Truncated, // the connection ended inside the payload
    Oversized, // the prefix declared 0 bytes or more than a frame may hold
};

struct ExchangeError {
    ExchangeStep step;
    std::string text; // the system's wording, or what else went wrong
};

// Connects to the Unix stream socket at `address`: a file-system path, or, when its first byte
// is NUL, a name in the abstract namespace. The returned socket is non-blocking.
std::expected<vask_base::UniqueFd, ExchangeError> connect_unix(std::string_view address, Deadline deadline);

// Writes `payload` as one frame on `fd` (non-blocking) and reads one frame back: its payload.
std::expected<std::vector<std::uint8_t>, ExchangeError> exchange_frame(int fd, std::span<const std::uint8_t> payload,
                                                                        Deadline deadline);

} // namespace vask_wire
