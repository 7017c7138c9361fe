#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "platform/share-sim/share_messages.hpp"
#include "platform/share-sim/share_projection.hpp"
#include "platform/share-sim/share_store.hpp"

namespace vask_share_sim {

// Milliseconds since the Unix epoch.
using MillisecondClock = std::function<std::uint64_t()>;
std::uint64_t system_now_ms();

// The key every grant of this service names as its granter.
inline constexpr Key kGranterKey = [] {
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = std::uint8_t(0xA0 + i);
    return key;
}();

// The prefix of every link the service makes; 32 hexadecimal digits of a random token follow.
inline constexpr std::string_view kLinkPrefix = "https://share.vask.test/l/";

// The share service's behaviour: grants and links are kept per record, seeded from the store's
// projection the first time a record is touched, and the record's projection is published after
// every grant, link and revocation.
class ShareService {
public:
    explicit ShareService(ShareStore& store, MillisecondClock now = system_now_ms);

    // The answer to `request`; `delivery` is the state a new grant to a person reports.
    ShareResponse answer(const ShareRequest& request, DeliveryState delivery = DeliveryState::Delivered);

    // A fresh random version-4 UUID and link, also for answers made up on purpose.
    Uuid new_uuid();
    std::string new_link();

private:
    using Grants = std::vector<ProjectedGrant>;
    using RecordKey = std::array<std::uint8_t, 16>;

    // The record's grants; none when the store does not know the record.
    Grants* record(const Uuid& id);
    // Adds `grant` to the record and publishes; refused when the record is full or the store fails.
    std::optional<Refused> add(const Uuid& record_id, Grants& grants, Grant grant);
    ShareResponse grant_to_person(const GrantToPerson& request, DeliveryState delivery);
    ShareResponse create_link(const CreateLink& request);
    ShareResponse revoke(const RevokeGrant& request);
    // The record holding the grant (loading every record the store lists when it is not among
    // those touched already) and the grant; none when no record holds it.
    std::optional<std::pair<Uuid, Grant*>> find_grant(const Uuid& grant_id);

    ShareStore& m_store;
    MillisecondClock m_now;
    std::map<RecordKey, Grants> m_records;
    std::mt19937_64 m_random;
};

} // namespace vask_share_sim
