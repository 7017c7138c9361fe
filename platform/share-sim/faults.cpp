/*
 * Maps fault names to Fault values and back through one table, and builds the bytes each fault
 * sends in answer to a request. Garbage is sent as a proper frame, and every other reply is raw
 * bytes or none at all. Silent is the only fault that sets keep_open; each of the others leaves it
 * unset, which Close uses to mean the end of the stream.
 */
#include "platform/share-sim/faults.hpp"

#include <array>
#include <cassert>
#include <charconv>

#include "platform/wire/wire.hpp"

namespace vask_share_sim {

namespace {

constexpr std::array<std::pair<Fault, std::string_view>, 6> kNames{{
    {Fault::ZeroPrefix, "zero-prefix"},
    {Fault::OversizedPrefix, "oversized-prefix"},
    {Fault::CloseInPayload, "close-in-payload"},
    {Fault::Close, "close"},
    {Fault::Silent, "silent"},
    {Fault::Garbage, "garbage"},
}};

// Most significant byte first: 100 becomes 00 00 00 64.
std::vector<std::uint8_t> big_endian_prefix(std::uint32_t length)
{
    return {std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8), std::uint8_t(length)};
}

// The declared length and the bytes actually sent of a frame cut short.
constexpr std::uint32_t kPromisedBytes = 100;
constexpr std::size_t kSentBytes = 10;

} // namespace

std::optional<Fault> parse_fault(std::string_view text)
{
    for (const auto& [fault, name] : kNames)
        if (name == text)
            return fault;
    return std::nullopt;
}

std::string_view fault_name(Fault fault)
{
    for (const auto& [each, name] : kNames)
        if (each == fault)
            return name;
    // Only reached for a value that is not in the table.
    return "?";
}

Reply frame_reply(std::span<const std::uint8_t> payload)
{
    auto frame = vask_wire::encode_frame(payload);
    assert(frame && "an answer is never empty or larger than a frame");
    // When assertions are off, a failed encoding yields an empty reply, which ends the stream just
    // as Close does.
    return Reply{frame ? std::move(*frame) : std::vector<std::uint8_t>{}};
}

Reply fault_reply(Fault fault, std::span<const std::uint8_t> garbage)
{
    switch (fault) {
    case Fault::ZeroPrefix:
        return Reply{big_endian_prefix(0)};
    case Fault::OversizedPrefix:
        return Reply{big_endian_prefix(std::uint32_t(vask_wire::kMaxPayload + 1))};
    case Fault::CloseInPayload: {
        auto bytes = big_endian_prefix(kPromisedBytes);
        // Ten zero bytes against a promise of 100, so a reader still waits for 90 more bytes when
        // the stream ends.
        bytes.insert(bytes.end(), kSentBytes, 0);
        return Reply{std::move(bytes)};
    }
    case Fault::Close:
        return Reply{};
    case Fault::Silent:
        return Reply{.keep_open = true};
    case Fault::Garbage:
        return frame_reply(garbage);
    }
    return Reply{};
}

std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max)
{
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts no sign or whitespace and reports an error for values beyond uint64.
    // Trailing text such as "12a" leaves end short of the text's end, so it is refused.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

} // namespace vask_share_sim
