#include <gtest/gtest.h>

#include <numeric>

#include "sharing/share_messages.hpp"

namespace file_explorer::sharing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Uuid16 counting_uuid()
{
    Uuid16 id{};
    std::iota(id.begin(), id.end(), std::uint8_t(0));
    return id;
}

PublicKey filled(std::uint8_t b)
{
    PublicKey k;
    k.fill(b);
    return k;
}

// The bytes a request must have, spelled out field by field from the protocol's field lists.
Bytes golden(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kUuidField = golden({{0x10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}});

TEST(ShareRequest, EachVariantHasItsExactBytes)
{
    // Version 2, variant 1, the UUID, View, 1700000000000 ms, one redemption.
    EXPECT_EQ(encode_share_request(CreateLink{counting_uuid(), Permission::View, 1700000000000, 1}),
              golden({{0x02, 0x01}, kUuidField, {0x00}, {0x80, 0xD0, 0x95, 0xFF, 0xBC, 0x31}, {0x01, 0x01}}));
    // Version 2, variant 0, the UUID, the person, two devices, Edit, no expiry.
    EXPECT_EQ(encode_share_request(GrantToPerson{counting_uuid(), filled(0xAA), {filled(1), filled(2)}, Permission::Edit, {}}),
              golden({{0x02, 0x00}, kUuidField, Bytes(32, 0xAA), {0x02}, Bytes(32, 1), Bytes(32, 2), {0x01}, {0x00}}));
    // An expiry of 300 ms is the option marker and a two-byte varint.
    EXPECT_EQ(encode_share_request(GrantToPerson{counting_uuid(), filled(0xAA), {filled(1)}, Permission::View, 300}),
              golden({{0x02, 0x00}, kUuidField, Bytes(32, 0xAA), {0x01}, Bytes(32, 1), {0x00}, {0x01, 0xAC, 0x02}}));
    // Version 2, variant 2, the grant's UUID.
    EXPECT_EQ(encode_share_request(RevokeGrant{counting_uuid()}), golden({{0x02, 0x02}, kUuidField}));
}

TEST(ShareResponse, EachVariantIsReadAndAnythingElseRefused)
{
    const Bytes grant = golden({{0x02, 0x00}, kUuidField, kUuidField, kUuidField, Bytes(32, 0x42), {0x01},
                                {0x01, 0xAC, 0x02}, Bytes(32, 0x43), {0x01}});
    auto decoded = decode_share_response(grant);
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(*decoded, ShareResponse(GrantCreated{filled(0x42), true}));

    const Bytes link = golden({{0x02, 0x01, 0x0B}, {'h', 't', 't', 'p', 's', ':', '/', '/', 'x', '/', 'l'}});
    EXPECT_EQ(decode_share_response(link), ShareResponse(LinkCreated{"https://x/l"}));
    EXPECT_EQ(decode_share_response(golden({{0x02, 0x02}, kUuidField, {0x00}})),
              ShareResponse(RevokeResult{counting_uuid(), false}));
    EXPECT_EQ(decode_share_response(Bytes{0x02, 0x03, 0x03}), ShareResponse(Refused{RefusalCode::LimitReached}));
    EXPECT_EQ(refusal_name(RefusalCode::LimitReached), "LimitReached");

    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes changed = grant;
        changed[at] = value;
        return changed;
    };
    const std::size_t kind_at = 2 + 3 * 17 + 32;
    const Bytes hostile[] = {
        {},
        {0x02},
        {0x80, 0x00, 0x01, 0x00},                  // a padded version varint
        {0x02, 0x04},                               // no fifth answer
        {0x02, 0x03, 0x06},                         // no seventh refusal code
        {0x02, 0x03, 0x03, 0x00},                   // a byte after the answer
        with(kind_at, 0x02),                        // the first enumeration of a grant is 0 or 1
        with(grant.size() - 1, 0x02),               // and so is the delivery state
        Bytes(grant.begin(), grant.end() - 1),      // cut short
        golden({{0x02, 0x01, 0x0C}, {'s', 'h', 'o', 'r', 't'}}), // a link longer than the payload
        golden({{0x02, 0x01, 0x01}, {0xFF}}),       // a link that is not UTF-8
        golden({{0x02, 0x02}, kUuidField, {0x02}}), // revoked is a boolean
    };
    for (const auto& bytes : hostile)
        EXPECT_FALSE(decode_share_response(bytes)) << ::testing::PrintToString(bytes);
}

} // namespace
} // namespace file_explorer::sharing
