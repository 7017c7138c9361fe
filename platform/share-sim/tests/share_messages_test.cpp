// The share service's codec against bytes written by hand.
#include <gtest/gtest.h>

#include "platform/share-sim/received_endpoint.hpp"
#include "platform/share-sim/share_messages.hpp"
#include "platform/share-sim/share_script.hpp"
#include "platform/share-sim/tests/sim_test_support.hpp"

namespace vask_share_sim {
namespace {

using namespace testing;

// Fixed ids, so that expected bytes can be built with uuid_field; dereferencing assumes each text
// parses.
const Uuid kRecord = *Uuid::parse("11111111-2222-4333-8444-555555555555");
const Uuid kGrant = *Uuid::parse("99999999-8888-4777-8666-555555555555");

// What a request should decode to: the variant's index, or the refusal.
using Outcome = std::variant<std::size_t, Refusal>;

// One row of the decode table: name is printed on failure, payload is the unframed request body,
// and outcome is what decoding must yield.
struct DecodeCase {
    const char* name;
    Bytes payload;
    Outcome outcome;
};

// The first varint of a body is its version and the second is its variant. The "02 03 ff" case
// shows that the version is judged before the rest of the body is read, since "03 ff" is refused
// as UnsupportedVersion rather than InvalidRequest.
TEST(ShareMessages, DecodesRequestsOrRefusesThem)
{
    // Version 2 and variant 0, then the record's length-prefixed id and 32 bytes of 7 as the
    // person. The device count and devices follow per case.
    const Bytes grant_head = hex("02 00") + uuid_field(kRecord) + repeat(7);
    // Version 2 and variant 2, then the grant's id; the trailing-byte case reuses it.
    const Bytes revoke = hex("02 02") + uuid_field(kGrant);
    // Grant tails read count, devices, permission, expiry marker and varint: "01 01 e807" is Edit
    // with expiry 0x68 + 7·128 = 1000. Devices must be 1 to 32 (0x21 = 33 is refused) and strictly
    // ascending, so 9 before 8 or 9 twice is refused. A link carries its expiry unmarked: "00 8001
    // 01 05" is View, 128, marker 1, at most 5. The case "80 80 80 80 10" decodes to 16·2^28 =
    // 2^32, one past the u32 range.
    const DecodeCase cases[] = {
        {"grant to person", grant_head + hex("01") + repeat(9) + hex("01 01 e807"), std::size_t(0)},
        {"grant, two devices in order", grant_head + hex("02") + repeat(8) + repeat(9) + hex("00 00"), std::size_t(0)},
        {"create link", hex("02 01") + uuid_field(kRecord) + hex("00 8001 01 05"), std::size_t(1)},
        {"revoke", revoke, std::size_t(2)},
        {"another version", hex("01 02") + uuid_field(kGrant), Refusal::UnsupportedVersion},
        {"another version, junk after", hex("03 ff"), Refusal::UnsupportedVersion},
        {"version cut short", hex("82"), Refusal::InvalidRequest},
        {"no body", hex("02"), Refusal::InvalidRequest},
        {"unknown variant", hex("02 03"), Refusal::InvalidRequest},
        {"trailing byte", revoke + hex("00"), Refusal::InvalidRequest},
        {"uuid of 15 bytes", hex("02 02 0f") + repeat(1, 15), Refusal::InvalidRequest},
        {"no devices", grant_head + hex("00 00 00"), Refusal::InvalidRequest},
        {"devices out of order", grant_head + hex("02") + repeat(9) + repeat(8) + hex("00 00"), Refusal::InvalidRequest},
        {"device repeated", grant_head + hex("02") + repeat(9) + repeat(9) + hex("00 00"), Refusal::InvalidRequest},
        {"33 devices", grant_head + hex("21") + repeat(9, 33 * 32) + hex("00 00"), Refusal::InvalidRequest},
        {"permission 2", hex("02 01") + uuid_field(kRecord) + hex("02 00 00"), Refusal::InvalidRequest},
        {"redemptions above u32", hex("02 01") + uuid_field(kRecord) + hex("00 00 01 8080808010"),
         Refusal::InvalidRequest},
        {"option marker 2", hex("02 01") + uuid_field(kRecord) + hex("00 00 02"), Refusal::InvalidRequest},
    };
    for (const auto& c : cases) {
        auto request = decode_share_request(c.payload);
        // The index is compared, not only success, so a body that decodes to the wrong variant
        // still fails.
        const Outcome got = request ? Outcome(request->index()) : Outcome(request.error());
        EXPECT_EQ(got, c.outcome) << c.name;
    }
}

TEST(ShareMessages, DecodesEveryField)
{
    auto grant = decode_share_request(hex("02 00") + uuid_field(kRecord) + repeat(7) + hex("02") + repeat(8) +
                                      repeat(9) + hex("01 01 e807"));
    ASSERT_TRUE(grant);
    // std::get throws if the decode picked another variant, which ends the test.
    const auto& g = std::get<GrantToPerson>(*grant);
    EXPECT_EQ(g.record_id, kRecord);
    EXPECT_EQ(Bytes(g.person.begin(), g.person.end()), repeat(7));
    EXPECT_EQ(g.devices.size(), 2u);
    // The 9s came second on the wire and stay second, so order is kept.
    EXPECT_EQ(g.devices[1][0], 9);
    EXPECT_EQ(g.permission, Permission::Edit);
    EXPECT_EQ(g.expires_at_ms, 1000u);

    // "8001" is 0 plus 1·128, giving the 128 checked below.
    auto link = decode_share_request(hex("02 01") + uuid_field(kRecord) + hex("00 8001 01 05"));
    ASSERT_TRUE(link);
    const auto& l = std::get<CreateLink>(*link);
    EXPECT_EQ(l.permission, Permission::View);
    EXPECT_EQ(l.expires_at_ms, 128u);
    EXPECT_EQ(l.max_redemptions, 5u);

    auto revoke = decode_share_request(hex("02 02") + uuid_field(kGrant));
    ASSERT_TRUE(revoke);
    EXPECT_EQ(std::get<RevokeGrant>(*revoke).grant_id, kGrant);
}

TEST(ShareMessages, EncodesEachResponse)
{
    const Uuid delivery = *Uuid::parse("dddddddd-dddd-4ddd-8ddd-dddddddddddd");
    // Distinct bytes 0xA0..0xBF, so a reversed or shifted key changes the expected hex.
    Key granter{};
    for (std::size_t i = 0; i < granter.size(); ++i)
        granter[i] = std::uint8_t(0xA0 + i);
    Key recipient{};
    recipient.fill(7);
    // A grant is encoded as three id fields, the recipient's 32 raw bytes with no length,
    // permission, expiry marker and varint, the granter key, and a delivery byte (00 for Pending).
    // Refused{300} becomes "ac02": 300 & 0x7F = 0x2C with the continuation bit set is 0xAC, and
    // 300 >> 7 = 2.
    const std::pair<ShareResponse, Bytes> cases[] = {
        {GrantCreated{kGrant, kRecord, delivery, recipient, Permission::Edit, 1000, granter, DeliveryState::Pending},
         hex("02 00") + uuid_field(kGrant) + uuid_field(kRecord) + uuid_field(delivery) + repeat(7) +
             hex("01 01 e807") + Bytes(granter.begin(), granter.end()) + hex("00")},
        {LinkCreated{"ab"}, hex("02 01 02 6162")},
        {RevokeResult{kGrant, true}, hex("02 02") + uuid_field(kGrant) + hex("01")},
        {Refused{3}, hex("02 03 03")},
        {Refused{300}, hex("02 03 ac02")},
    };
    // Hex text is compared so a failure prints both sides readably, and describe names the
    // response.
    for (const auto& [response, bytes] : cases)
        EXPECT_EQ(hex_of(encode_share_response(response)), hex_of(bytes)) << describe(response);
}

TEST(ShareMessages, ReadsScriptStepsAndAnswers)
{
    // Each accepted step must name itself back exactly, so parse_share_step and step_name agree on
    // every spelling.
    for (const char* good : {"answer", "refuse:0", "refuse:5", "wrong", "delivery:pending", "zero-prefix",
                             "oversized-prefix", "close-in-payload", "close", "silent", "garbage"}) {
        auto step = parse_share_step(good);
        ASSERT_TRUE(step) << good;
        EXPECT_EQ(step_name(*step), good);
    }
    // Parsing is case sensitive and refuse needs a non-negative number.
    for (const char* bad : {"", "refuse", "refuse:", "refuse:x", "refuse:-1", "delivery:done", "Close"})
        EXPECT_FALSE(parse_share_step(bad)) << bad;

    // The path may hold colons; the state after the last colon is split off, leaving "/a:b/c".
    auto ready = parse_received_answer("admitted:/a:b/c:ready");
    ASSERT_TRUE(ready && ready->local);
    EXPECT_EQ(ready->local->path, "/a:b/c");
    EXPECT_TRUE(ready->local->ready);
    for (const char* good : {"admitted:/x:starting", "admitted-nopath", "record", "refuse:4", "silent"})
        EXPECT_TRUE(parse_received_answer(good)) << good;
    // Refused forms: no path, no state, an empty path, and an unknown state.
    for (const char* bad : {"admitted", "admitted:/x", "admitted::ready", "admitted:/x:done", "refuse:", "nope"})
        EXPECT_FALSE(parse_received_answer(bad)) << bad;
}

} // namespace
} // namespace vask_share_sim
