/*
 * Tests the wire format. It checks frame prefixes, varint encoding and the width limits of each
 * integer reader, and a payload written by Writer and read back field by field in the same order.
 * It also checks that Reader refuses bad lengths, counts and values, and that its first failure
 * sticks.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/wire/wire.hpp"

namespace vask_wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Frame, PrefixIsBigEndianAndBothEmptyAndOversizedAreRefused)
{
    // Three payload bytes give the big-endian prefix 00 00 00 03.
    auto frame = encode_frame(Bytes{0xAA, 0xBB, 0xCC});
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, (Bytes{0, 0, 0, 3, 0xAA, 0xBB, 0xCC}));
    EXPECT_FALSE(encode_frame(Bytes{}));
    EXPECT_TRUE(encode_frame(Bytes(kMaxPayload, 1)));
    EXPECT_FALSE(encode_frame(Bytes(kMaxPayload + 1, 1)));
    // A caller's limit of 9 refuses 10 bytes even though kMaxPayload would allow them.
    EXPECT_FALSE(encode_frame(Bytes(10, 1), 9)) << "a smaller limit of the caller holds";

    struct Case {
        std::array<std::uint8_t, 4> prefix;
        std::optional<std::size_t> length;
    };
    // {0,2,0,0} is 2·65536 = 131072, exactly kMaxPayload, and is accepted. {0,2,0,1} is one over
    // it. {0x01,0,0,0} is 16777216 and all ones is 4294967295, and both are refused.
    const Case cases[] = {
        {{0, 0, 0, 0}, std::nullopt},          {{0, 0, 0, 1}, 1},
        {{0, 2, 0, 0}, 131072},                {{0, 2, 0, 1}, std::nullopt},
        {{0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt}, {{0x01, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame_length(c.prefix), c.length) << int(c.prefix[1]) << "," << int(c.prefix[3]);
}

TEST(Varint, RoundTripsAtEveryWidthBoundary)
{
    // The values sit on each side of a byte-count boundary: 127/128 needs a second byte and
    // 16383/16384 a third. 65535/65536 and 0xFFFFFFFF/0x100000000 cross the u16 and u32 limits,
    // and the maximum needs all ten bytes.
    for (std::uint64_t v : std::initializer_list<std::uint64_t>{0, 1, 127, 128, 16383, 16384, 65535, 65536, 0xFFFFFFFF,
                            0x100000000, std::numeric_limits<std::uint64_t>::max()}) {
        Writer w;
        w.varint(v);
        Reader r(w.payload());
        std::uint64_t back = 0;
        // u64 accepts every value, so each round trip goes through the widest reader.
        ASSERT_TRUE(r.u64(back)) << v;
        EXPECT_EQ(back, v);
        // finish confirms that the writer emitted no byte beyond the varint.
        EXPECT_TRUE(r.finish());
    }
    Writer w;
    w.varint(300);
    // 300 is 0b10_0101100. Its low seven bits 0x2C with the continuation bit give 0xAC, and the
    // remaining 2 gives 0x02.
    EXPECT_EQ(w.payload(), (Bytes{0xAC, 0x02}));
}

// Each encoding is hostile for the width named: too long, not minimal, or too large a value.
TEST(Varint, RefusesOverlongNonMinimalAndOversizedForms)
{
    enum Width { U16, U32, U64 };
    struct Case {
        Bytes bytes;
        Width width;
        bool valid;
    };
    // 0x80×4 then 0x10 puts bit 4 at shift 28, giving 2^32, which is one past the u32 maximum. Six
    // bytes exceed the five a u32 allows, and eleven exceed the ten of a u64.
    const Case cases[] = {
        {{0x00}, U16, true},
        {{0x80, 0x00}, U16, false},                 // zero padded
        {{0xFF, 0x80, 0x00}, U32, false},           // padded after real digits
        {{0xFF, 0xFF, 0x03}, U16, true},            // 65535
        {{0x80, 0x80, 0x04}, U16, false},           // 65536
        {{0x80, 0x80, 0x80, 0x01}, U16, false},     // four bytes for a u16
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, U32, true}, // 2^32 - 1
        {{0x80, 0x80, 0x80, 0x80, 0x10}, U32, false},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, U32, false},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, U64, true},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, U64, false}, // bit 64
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, U64, false},
        {{0x80}, U64, false},                       // cut short by the end of the payload
        {{}, U64, false},
    };
    for (const auto& c : cases) {
        Reader r(c.bytes);
        bool read = false;
        if (c.width == U16) {
            std::uint16_t v;
            read = r.u16(v);
        } else if (c.width == U32) {
            std::uint32_t v;
            read = r.u32(v);
        } else {
            std::uint64_t v;
            read = r.u64(v);
        }
        // A case is valid only when the value is read and no byte is left.
        EXPECT_EQ(read && r.finish(), c.valid) << ::testing::PrintToString(c.bytes);
    }
}

// No field carries a tag, so the reads must follow the writes in exactly the same order and types.
TEST(Payload, FieldsRoundTripInOrder)
{
    std::array<std::uint8_t, 16> id{};
    id[0] = 0x12;
    id[15] = 0x34;
    std::array<std::uint8_t, 32> key{};
    key[31] = 9;
    Writer w;
    // Read back by variant(…, 2), which accepts indexes 0 and 1.
    w.varint(1); // variant
    w.uuid(id);
    w.fixed(key);
    w.option(true);
    w.varint(1700000000000);
    w.boolean(false);
    // "Grüße" is 7 bytes in UTF-8 because ü and ß take two bytes each, so its length prefix is 7
    // and the reader's UTF-8 check is exercised.
    w.text("Grüße");
    // A sequence of two 32-byte keys: the count, then the elements with no per-element length.
    w.varint(2);
    w.fixed(key);
    w.fixed(key);

    Reader r(w.payload());
    std::uint32_t variant = 0;
    std::array<std::uint8_t, 16> id_back{};
    std::array<std::uint8_t, 32> key_back{};
    bool present = false, flag = true;
    std::uint64_t when = 0;
    std::string text;
    std::size_t n = 0;
    ASSERT_TRUE(r.variant(variant, 2) && r.uuid(id_back) && r.fixed(key_back) && r.option(present) && r.u64(when) &&
                r.boolean(flag) && r.text(text) && r.count(n, 32, 32));
    EXPECT_EQ(variant, 1u);
    EXPECT_EQ(id_back, id);
    EXPECT_EQ(key_back, key);
    EXPECT_TRUE(present);
    EXPECT_EQ(when, 1700000000000u);
    EXPECT_FALSE(flag);
    EXPECT_EQ(text, "Grüße");
    ASSERT_EQ(n, 2u);
    EXPECT_TRUE(r.fixed(key_back) && r.fixed(key_back));
    EXPECT_TRUE(r.finish());
}

// Hostile payloads: each must fail without reading past its end or allocating what it claims.
TEST(Payload, HostileLengthsCountsAndValuesFail)
{
    // True when the read fails or leaves bytes unread.
    auto fails = [](Bytes bytes, auto read) {
        Reader r(bytes);
        return !(read(r) && r.finish());
    };
    std::vector<std::uint8_t> out;
    std::string text;
    std::array<std::uint8_t, 16> id{};
    std::size_t n = 0;
    bool b = false;
    std::uint32_t variant = 0;
    // A byte string claiming 2^63 bytes, and one claiming one byte more than there is.
    EXPECT_TRUE(fails({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, [&](Reader& r) { return r.bytes(out); }));
    // The length is refused before anything is copied, so `out` is left untouched.
    EXPECT_TRUE(out.empty());
    // A length of 3 with only two bytes after it fails in take.
    EXPECT_TRUE(fails({0x03, 'a', 'b'}, [&](Reader& r) { return r.bytes(out); }));
    // 0xFF never appears in UTF-8.
    EXPECT_TRUE(fails({0x01, 0xFF}, [&](Reader& r) { return r.text(text); })) << "not UTF-8";
    // A length of 15 is refused before any of the bytes are read.
    EXPECT_TRUE(fails({0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, [&](Reader& r) { return r.uuid(id); }))
        << "a UUID of 15 bytes";
    EXPECT_TRUE(fails({0x02}, [&](Reader& r) { return r.boolean(b); })) << "a boolean is 0 or 1";
    EXPECT_TRUE(fails({0x02}, [&](Reader& r) { return r.option(b); })) << "so is an option marker";
    // With 4 variants the valid indexes are 0 to 3.
    EXPECT_TRUE(fails({0x04}, [&](Reader& r) { return r.variant(variant, 4); })) << "no fifth variant";
    // A million 32-byte keys announced in a few bytes.
    EXPECT_TRUE(fails({0xC0, 0x84, 0x3D, 0, 0}, [&](Reader& r) { return r.count(n, 1u << 30, 32); }));
    // 0x21 is 33, above the limit of 32. A minimum element size of 0 is treated as 1.
    EXPECT_TRUE(fails({0x21}, [&](Reader& r) { return r.count(n, 32, 0); })) << "more than the limit";
    // The boolean 0 reads fine, but the second byte is left over, so finish fails.
    EXPECT_TRUE(fails({0x00, 0x00}, [&](Reader& r) { return r.boolean(b); })) << "bytes left over";
    // After a failure every later read fails as well.
    const Bytes bad_boolean{0x05, 0x00};
    Reader r(bad_boolean);
    // 5 is neither 0 nor 1, so the reader enters its failed state.
    ASSERT_FALSE(r.boolean(b));
    std::uint8_t next = 0;
    EXPECT_FALSE(r.byte(next)) << "the zero after the bad boolean is not read";
    // remaining reports 0 once failed, even though one byte was never consumed.
    EXPECT_EQ(r.remaining(), 0u);
}

} // namespace
} // namespace vask_wire
