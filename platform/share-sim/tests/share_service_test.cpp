// The share service's behaviour over a store kept in memory, with a clock the test sets.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

#include "platform/share-sim/share_service.hpp"

namespace vask_share_sim {
namespace {

// Known ids: kRecord is seeded by the fixture and kOtherRecord by tests; kUnknown is never added.
const Uuid kRecord = *Uuid::parse("11111111-2222-4333-8444-555555555555");
const Uuid kOtherRecord = *Uuid::parse("22222222-2222-4333-8444-555555555555");
const Uuid kUnknown = *Uuid::parse("33333333-2222-4333-8444-555555555555");

// A record exists when its text is a key in the map; nullopt means known but not yet published.
// Keys are id text, so record_ids() comes out sorted by that text.
struct MemoryStore : ShareStore {
    std::map<std::string, std::optional<std::string>> projections; // by record text
    bool fail_publish = false;

    bool has_record(const Uuid& record) override { return projections.contains(record.text()); }
    std::optional<std::string> current_projection(const Uuid& record) override { return projections[record.text()]; }
    vask_base::Status publish(const Uuid& record, const std::string& json) override
    {
        // A failing publish stores nothing and reports StorageFull.
        if (fail_publish)
            return vask_base::failure("no room", vask_base::ErrorKind::StorageFull);
        projections[record.text()] = json;
        return {};
    }
    std::vector<Uuid> record_ids() override
    {
        std::vector<Uuid> ids;
        for (const auto& [text, projection] : projections)
            ids.push_back(*Uuid::parse(text));
        return ids;
    }
};

Key key_of(std::uint8_t value)
{
    Key key{};
    key.fill(value);
    return key;
}

// A grant on kRecord to a person whose key is 32 copies of the byte, with one device, Edit and an
// optional expiry.
GrantToPerson grant_to(std::uint8_t person, std::optional<std::uint64_t> expires = std::nullopt)
{
    return GrantToPerson{kRecord, key_of(person), {key_of(1)}, Permission::Edit, expires};
}

CreateLink link_with(std::uint64_t expires, std::optional<std::uint32_t> most = std::nullopt)
{
    return CreateLink{kRecord, Permission::View, expires, most};
}

class ShareServiceTest : public ::testing::Test {
protected:
    // kRecord starts known and unpublished.
    ShareServiceTest() { store.projections[kRecord.text()] = std::nullopt; }

    MemoryStore store;
    // The service reads the time through the lambda below, so assigning now between calls moves
    // its clock.
    std::uint64_t now = 5000;
    // Declared after store and now, so both exist before the service is built with them.
    ShareService service{store, [this] { return now; }};
};

TEST_F(ShareServiceTest, PublishesTheProjectionOfEveryGrantLinkAndRevocation)
{
    // The delivery state passed in comes back unchanged in the answer.
    auto created = service.answer(grant_to(7, 9000), DeliveryState::Pending);
    ASSERT_TRUE(std::holds_alternative<GrantCreated>(created));
    const auto& grant = std::get<GrantCreated>(created);
    EXPECT_EQ(grant.record_id, kRecord);
    EXPECT_EQ(grant.recipient, key_of(7));
    EXPECT_EQ(grant.granter, kGranterKey);
    EXPECT_EQ(grant.delivery, DeliveryState::Pending);
    EXPECT_EQ(grant.expires_at_ms, 9000u);

    now = 6000;
    auto link = service.answer(link_with(5500, 3));
    ASSERT_TRUE(std::holds_alternative<LinkCreated>(link));
    EXPECT_TRUE(std::get<LinkCreated>(link).link.starts_with(kLinkPrefix));
    // 32 token characters follow the prefix.
    EXPECT_EQ(std::get<LinkCreated>(link).link.size(), kLinkPrefix.size() + 32);

    now = 7000;
    auto revoked = service.answer(RevokeGrant{grant.grant_id});
    ASSERT_TRUE(std::holds_alternative<RevokeResult>(revoked));
    EXPECT_TRUE(std::get<RevokeResult>(revoked).revoked);

    // Grant ids are random, so the link's id is read back from the projection.
    const auto json = nlohmann::ordered_json::parse(*store.projections[kRecord.text()]);
    const auto link_id = json["grants"][1]["grant_id"].get<std::string>();
    std::string person = "7";
    for (int i = 1; i < 32; ++i)
        person += ",7";
    // The text is compared whole, so field order matters. observed_at_ms is the clock at the last
    // publish (7000). The grant shows as revoked though it expires only at 9000. The link,
    // expiring at 5500, was accepted at 6000 and shows as expired.
    EXPECT_EQ(*store.projections[kRecord.text()],
              fmt::format(R"({{"schema_version":1,"record_id":"{}","observed_at_ms":7000,"grants":[)"
                          R"({{"grant_id":"{}","subject":{{"kind":"person","person":[{}]}},"permission":"Edit",)"
                          R"("expires_at_ms":9000,"revoked":true,"expired":false,"used":false,"exhausted":false,)"
                          R"("status":"revoked","redemptions":0,"max_redemptions":null}},)"
                          R"({{"grant_id":"{}","subject":{{"kind":"bearer_link"}},"permission":"View",)"
                          R"("expires_at_ms":5500,"revoked":false,"expired":true,"used":false,"exhausted":false,)"
                          R"("status":"expired","redemptions":0,"max_redemptions":3}}]}})",
                          kRecord.text(), grant.grant_id.text(), person, link_id));
}

// Thirty-two grants on kRecord make both a 33rd grant and a first link hit LimitReached, so both
// kinds count toward one limit per record.
TEST_F(ShareServiceTest, RefusesWhatItCannotDo)
{
    // A second known record, left empty for the publish failure below.
    store.projections[kOtherRecord.text()] = std::nullopt;
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(std::holds_alternative<GrantCreated>(service.answer(grant_to(std::uint8_t(i))))) << i;

    struct Case {
        const char* name;
        ShareRequest request;
        Refusal refusal;
    };
    const Case cases[] = {
        {"a 33rd grant", grant_to(40), Refusal::LimitReached},
        {"a 33rd link", link_with(1), Refusal::LimitReached},
        {"a grant on an unknown record", GrantToPerson{kUnknown, key_of(1), {key_of(1)}}, Refusal::RecordNotFound},
        {"a link on an unknown record", CreateLink{kUnknown}, Refusal::RecordNotFound},
        {"revoking an unknown grant", RevokeGrant{kUnknown}, Refusal::RecordNotFound},
    };
    for (const auto& c : cases) {
        auto response = service.answer(c.request);
        ASSERT_TRUE(std::holds_alternative<Refused>(response)) << c.name;
        EXPECT_EQ(std::get<Refused>(response).code, std::uint64_t(c.refusal)) << c.name;
    }

    store.fail_publish = true;
    // A failed publish turns into Internal.
    auto failed = service.answer(GrantToPerson{kOtherRecord, key_of(1), {key_of(1)}});
    ASSERT_TRUE(std::holds_alternative<Refused>(failed));
    EXPECT_EQ(std::get<Refused>(failed).code, std::uint64_t(Refusal::Internal));
    store.fail_publish = false;
    ASSERT_TRUE(std::holds_alternative<GrantCreated>(service.answer(GrantToPerson{kOtherRecord, key_of(1), {key_of(1)}})));
    // Only the retried grant is published, so a grant whose publish failed is dropped rather than
    // kept in memory.
    EXPECT_EQ(nlohmann::json::parse(*store.projections[kOtherRecord.text()])["grants"].size(), 1u)
        << "the grant whose publication failed is not kept";
}

TEST_F(ShareServiceTest, RevokingAnInactiveGrantRevokesNothing)
{
    // Expiry 4000 is before now (5000), so this grant is inactive from the start.
    auto expired = std::get<GrantCreated>(service.answer(grant_to(7, 4000)));
    auto active = std::get<GrantCreated>(service.answer(grant_to(8)));
    // Revoking an expired grant gives false, an active one true, and the same one again false.
    const std::pair<Uuid, bool> cases[] = {{expired.grant_id, false}, {active.grant_id, true}, {active.grant_id, false}};
    for (const auto& [id, revoked] : cases) {
        auto result = service.answer(RevokeGrant{id});
        ASSERT_TRUE(std::holds_alternative<RevokeResult>(result));
        EXPECT_EQ(std::get<RevokeResult>(result).revoked, revoked) << id.text();
    }
}

TEST_F(ShareServiceTest, StartsFromThePublishedProjectionKeepingWhatItDoesNotKnow)
{
    const std::string foreign = R"({"grant_id":"not-a-uuid","subject":{"kind":"group"},"permission":"View"})";
    const std::string earlier = fmt::format(
        R"({{"schema_version":1,"record_id":"{}","observed_at_ms":1,"grants":[{},)"
        R"({{"grant_id":"44444444-2222-4333-8444-555555555555","subject":{{"kind":"bearer_link"}},"permission":"Edit",)"
        R"("expires_at_ms":null,"revoked":false,"expired":false,"used":false,"exhausted":false,"status":"active",)"
        R"("redemptions":0,"max_redemptions":null}}]}})",
        kOtherRecord.text(), foreign);
    // kOtherRecord starts with a published projection holding one entry the service cannot read
    // and one active link.
    store.projections[kOtherRecord.text()] = earlier;

    // The seeded grant is found by its id alone, though its record was not touched before.
    auto result = service.answer(RevokeGrant{*Uuid::parse("44444444-2222-4333-8444-555555555555")});
    ASSERT_TRUE(std::holds_alternative<RevokeResult>(result));
    EXPECT_TRUE(std::get<RevokeResult>(result).revoked);
    const auto json = nlohmann::ordered_json::parse(*store.projections[kOtherRecord.text()]);
    ASSERT_EQ(json["grants"].size(), 2u);
    // The unreadable entry is written back unchanged and in its place; only the link changes, and
    // observed_at_ms becomes the current 5000.
    EXPECT_EQ(json["grants"][0].dump(), foreign);
    EXPECT_EQ(json["grants"][1]["status"], "revoked");
    EXPECT_EQ(json["observed_at_ms"], 5000);
}

} // namespace
} // namespace vask_share_sim
