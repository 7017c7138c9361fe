/*
 * Implements frame encoding, prefix decoding and the Writer/Reader field codec. Every Reader read
 * goes through `take`, which checks the failure flag and the bytes left before handing out a span.
 * Length-prefixed fields, UUIDs and counts are bounded by their declared limits before any byte is
 * copied. Any check that fails calls `fail`, which clears `m_ok` for every later call.
 */
#include "platform/wire/wire.hpp"

#include <algorithm>
#include <limits>

#include "platform/base/utf8.hpp"

namespace vask_wire {

vask_base::Result<std::vector<std::uint8_t>> encode_frame(std::span<const std::uint8_t> payload, std::size_t max_payload)
{
    if (payload.empty())
        return vask_base::failure("an empty frame cannot be sent", vask_base::ErrorKind::InvalidData);
    // The caller's limit can only lower kMaxPayload, never raise it.
    if (payload.size() > std::min(max_payload, kMaxPayload))
        return vask_base::failure("the message is larger than a frame may be", vask_base::ErrorKind::InvalidData);
    // The size is at most 131072 here, so it fits in 32 bits.
    const auto length = std::uint32_t(payload.size());
    std::vector<std::uint8_t> frame;
    frame.reserve(kPrefixBytes + payload.size());
    // Shifts 24, 16, 8 and 0 emit the most significant byte first; a length of 3 becomes 00 00 00
    // 03.
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(std::uint8_t(length >> shift));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

std::optional<std::size_t> frame_length(std::span<const std::uint8_t, kPrefixBytes> prefix, std::size_t max_payload)
{
    std::size_t length = 0;
    // Big-endian accumulation: {0,2,0,0} gives 2<<16 = 131072.
    for (std::uint8_t b : prefix)
        length = length << 8 | b;
    // A zero length is refused here as in encode_frame, so an empty frame is never read.
    if (length == 0 || length > std::min(max_payload, kMaxPayload))
        return std::nullopt;
    return length;
}

void Writer::varint(std::uint64_t value)
{
    // do-while so that 0 still writes one byte, 0x00.
    do {
        std::uint8_t low = value & 0x7F;
        value >>= 7;
        // The continuation bit is set only while bits remain, which gives the minimal form Reader
        // insists on.
        byte(value ? std::uint8_t(low | 0x80) : low);
    } while (value);
}

void Writer::bytes(std::span<const std::uint8_t> value)
{
    // The raw bytes follow the varint length.
    varint(value.size());
    m_bytes.insert(m_bytes.end(), value.begin(), value.end());
}

void Writer::text(std::string_view value)
{
    // A text uses the byte-string encoding, with its chars viewed as unsigned bytes.
    bytes(std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
}

void Writer::uuid(const std::array<std::uint8_t, 16>& value)
{
    // The length 16 is written so that Reader::uuid can check it before the fixed read.
    varint(value.size());
    fixed(value);
}

std::optional<std::span<const std::uint8_t>> Reader::take(std::size_t n)
{
    // Written as n > size − at rather than at + n > size, so a huge n cannot wrap; m_at never
    // exceeds the size.
    if (!m_ok || n > m_bytes.size() - m_at) {
        fail();
        return std::nullopt;
    }
    auto taken = m_bytes.subspan(m_at, n);
    m_at += n;
    return taken;
}

bool Reader::byte(std::uint8_t& out)
{
    auto taken = take(1);
    if (!taken)
        return false;
    out = (*taken)[0];
    return true;
}

bool Reader::boolean(bool& out)
{
    std::uint8_t b = 0;
    if (!byte(b))
        return false;
    // fail() clears m_ok and returns false.
    if (b > 1)
        return fail();
    out = b == 1;
    return true;
}

bool Reader::varint(std::uint64_t& out, unsigned max_bytes, std::uint64_t max_value)
{
    std::uint64_t value = 0;
    // max_bytes is the width's byte count (3, 5 or 10); a continuation bit still set at the last
    // allowed byte ends the loop.
    for (unsigned i = 0; i < max_bytes; ++i) {
        std::uint8_t b = 0;
        if (!byte(b))
            return false;
        const std::uint64_t bits = b & 0x7F;
        // The tenth byte has shift 63, so only its lowest bit fits. A tenth byte of 0x02 makes
        // bits >> 1 nonzero and fails.
        const unsigned shift = 7 * i;
        // Bits that would fall off the top of 64 make the number too large (only the tenth byte,
        // at shift 63, can have any).
        if (shift > 57 && (bits >> (64 - shift)) != 0)
            return fail();
        value |= bits << shift;
        // A clear high bit ends the number.
        if (!(b & 0x80)) {
            // A last byte of zero after others only pads: the same number has a shorter form.
            if (i > 0 && b == 0)
                return fail();
            // Three bytes hold 21 bits, so 0x80 0x80 0x04 (65536) passes the byte limit for u16
            // but fails here.
            if (value > max_value)
                return fail();
            out = value;
            return true;
        }
    }
    return fail(); // longer than the width allows
}

bool Reader::u16(std::uint16_t& out)
{
    std::uint64_t v = 0;
    if (!varint(v, 3, std::numeric_limits<std::uint16_t>::max()))
        return false;
    // The cast keeps every bit because the value was already checked against the u16 maximum.
    out = std::uint16_t(v);
    return true;
}

bool Reader::u32(std::uint32_t& out)
{
    std::uint64_t v = 0;
    if (!varint(v, 5, std::numeric_limits<std::uint32_t>::max()))
        return false;
    out = std::uint32_t(v);
    return true;
}

bool Reader::u64(std::uint64_t& out) { return varint(out, 10, std::numeric_limits<std::uint64_t>::max()); }

bool Reader::variant(std::uint32_t& out, std::uint32_t variants)
{
    std::uint32_t v = 0;
    if (!u32(v))
        return false;
    // Valid indexes are 0 to variants−1; with variants 0 every index is refused.
    if (v >= variants)
        return fail();
    out = v;
    return true;
}

std::optional<std::span<const std::uint8_t>> Reader::sized(std::size_t max_length)
{
    std::uint64_t length = 0;
    if (!u64(length))
        return std::nullopt;
    // A claimed length is compared with the caller's limit before take, so a length near 2^63
    // fails without allocating anything.
    if (length > max_length) {
        fail();
        return std::nullopt;
    }
    // The cast cannot lose bits, since length ≤ max_length, which is a size_t.
    return take(std::size_t(length));
}

bool Reader::bytes(std::vector<std::uint8_t>& out, std::size_t max_length)
{
    auto taken = sized(max_length);
    if (!taken)
        return false;
    out.assign(taken->begin(), taken->end());
    return true;
}

bool Reader::text(std::string& out, std::size_t max_length)
{
    auto taken = sized(max_length);
    if (!taken)
        return false;
    std::string_view view(reinterpret_cast<const char*>(taken->data()), taken->size());
    // Invalid UTF-8 fails the reader and leaves `out` unchanged.
    if (!vask_base::is_valid_utf8(view))
        return fail();
    out.assign(view);
    return true;
}

bool Reader::uuid(std::array<std::uint8_t, 16>& out)
{
    std::uint64_t length = 0;
    if (!u64(length))
        return false;
    // Only a length of exactly 16 is accepted, before the 16 bytes are taken.
    if (length != out.size())
        return fail();
    return fixed(out);
}

bool Reader::count(std::size_t& out, std::size_t max_count, std::size_t min_element_bytes)
{
    std::uint64_t n = 0;
    if (!u64(n))
        return false;
    // Dividing the bytes left, instead of multiplying n, avoids overflow. A million elements of at
    // least 32 bytes fail unless 32 MB remain, and a minimum of 0 is treated as 1.
    if (n > max_count || n > remaining() / std::max<std::size_t>(min_element_bytes, 1))
        return fail();
    out = std::size_t(n);
    return true;
}

} // namespace vask_wire
