#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/share-sim/frame_server.hpp"

// The ways a stand-in service can answer badly on purpose, so that a client's handling of each
// broken answer can be tried. The request is always read first.
namespace vask_share_sim {

enum class Fault {
    ZeroPrefix,      // a length prefix of 0
    OversizedPrefix, // a length prefix one above the largest payload
    CloseInPayload,  // a prefix of 100, then 10 bytes, then the end of the stream
    Close,           // the end of the stream, no answer
    Silent,          // no answer; the connection stays open until the peer closes it
    Garbage,         // a whole frame whose payload decodes to nothing
};

// "zero-prefix", "oversized-prefix", "close-in-payload", "close", "silent", "garbage"; none for
// anything else.
std::optional<Fault> parse_fault(std::string_view text);
std::string_view fault_name(Fault fault);

// The reply that plays `fault`. `garbage` is the invalid payload a Garbage reply frames.
Reply fault_reply(Fault fault, std::span<const std::uint8_t> garbage);

// The reply carrying `payload` in one whole frame.
Reply frame_reply(std::span<const std::uint8_t> payload);

// A decimal number up to `max`, none for anything else.
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max);

} // namespace vask_share_sim
