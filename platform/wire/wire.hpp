#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

// The length-framed binary messages the platform's local services speak: a frame is a 4-byte
// big-endian payload length and the payload; a payload is its fields in declaration order with no
// names or tags. Unsigned integers wider than a byte are LEB128 varints, single bytes are written
// as they are, booleans and option markers are one byte 0 or 1, strings, byte strings and
// sequences carry a varint length or count first, fixed arrays are their elements alone, and an
// enumeration is its variant index as a varint followed by that variant's fields.
namespace vask_wire {

// The largest payload a frame may carry; an empty payload is never valid.
inline constexpr std::size_t kMaxPayload = 131072;
inline constexpr std::size_t kPrefixBytes = 4;

// The frame for `payload`: its length prefix then its bytes. Refused when the payload is empty or
// longer than `max_payload`.
vask_base::Result<std::vector<std::uint8_t>> encode_frame(std::span<const std::uint8_t> payload,
                                                          std::size_t max_payload = kMaxPayload);

// The payload length a received prefix declares, or none when it is 0 or above `max_payload` (the
// frame must then not be read any further).
std::optional<std::size_t> frame_length(std::span<const std::uint8_t, kPrefixBytes> prefix,
                                        std::size_t max_payload = kMaxPayload);

// Builds a payload field by field.
class Writer {
public:
    void byte(std::uint8_t value) { m_bytes.push_back(value); }
    void boolean(bool value) { byte(value ? 1 : 0); }
    // An unsigned integer as a LEB128 varint, in as few bytes as it needs.
    void varint(std::uint64_t value);
    // A byte string or a text: its length as a varint, then its bytes.
    void bytes(std::span<const std::uint8_t> value);
    void text(std::string_view value);
    // A fixed array: its bytes without a count.
    template <std::size_t N>
    void fixed(const std::array<std::uint8_t, N>& value)
    {
        m_bytes.insert(m_bytes.end(), value.begin(), value.end());
    }
    // A UUID: a byte string of length 16.
    void uuid(const std::array<std::uint8_t, 16>& value);
    // An option's marker; the value, when present, is written next by the caller.
    void option(bool present) { boolean(present); }
    // An option of an unsigned integer: the marker, then the varint when present.
    void optional_varint(std::optional<std::uint64_t> value)
    {
        option(value.has_value());
        if (value)
            varint(*value);
    }

    const std::vector<std::uint8_t>& payload() const { return m_bytes; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Reads a payload field by field. Every read checks the bytes that remain first, so nothing is
// read past the payload, and nothing is allocated beyond what the remaining bytes can fill. The
// first failure sticks: later reads fail too, and `finish` tells whether the whole payload was
// read exactly.
class Reader {
public:
    // The reader views `payload`, which must outlive it.
    explicit Reader(std::span<const std::uint8_t> payload) : m_bytes(payload) {}
    explicit Reader(std::vector<std::uint8_t>&&) = delete;

    bool byte(std::uint8_t& out);
    // Exactly 0 or 1.
    bool boolean(bool& out);
    // A minimal LEB128 varint of at most the width's bytes (u16: 3, u32: 5, u64: 10) whose value
    // fits the width.
    bool u16(std::uint16_t& out);
    bool u32(std::uint32_t& out);
    bool u64(std::uint64_t& out);
    // An enumeration's variant index, below `variants`.
    bool variant(std::uint32_t& out, std::uint32_t variants);
    bool bytes(std::vector<std::uint8_t>& out, std::size_t max_length = kMaxPayload);
    // A text that is UTF-8.
    bool text(std::string& out, std::size_t max_length = kMaxPayload);
    template <std::size_t N>
    bool fixed(std::array<std::uint8_t, N>& out)
    {
        auto taken = take(N);
        if (!taken)
            return false;
        std::copy(taken->begin(), taken->end(), out.begin());
        return true;
    }
    // A byte string of exactly 16 bytes.
    bool uuid(std::array<std::uint8_t, 16>& out);
    // An option's marker.
    bool option(bool& present) { return boolean(present); }
    // A sequence's count, refused when above `max_count` or when that many elements of at least
    // `min_element_bytes` each cannot fit in what remains.
    bool count(std::size_t& out, std::size_t max_count, std::size_t min_element_bytes = 1);

    // True when every read succeeded and the payload was read to its last byte.
    bool finish() const { return m_ok && m_at == m_bytes.size(); }
    bool ok() const { return m_ok; }
    std::size_t remaining() const { return m_ok ? m_bytes.size() - m_at : 0; }

private:
    bool varint(std::uint64_t& out, unsigned max_bytes, std::uint64_t max_value);
    std::optional<std::span<const std::uint8_t>> take(std::size_t n);
    // The bytes of a length-prefixed field of at most `max_length` bytes.
    std::optional<std::span<const std::uint8_t>> sized(std::size_t max_length);
    bool fail() { return m_ok = false; }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

} // namespace vask_wire
