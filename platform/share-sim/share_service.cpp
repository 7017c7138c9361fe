/*
 * Implements the share service's core. It keeps each record's grants in memory, loads a record
 * lazily from the store's last projection, and republishes the whole projection after each change.
 * When publishing fails, the in-memory change is undone and the request is refused as Internal.
 * answer routes each request kind to its handler, and all ids and link tokens come from one
 * mt19937_64 seeded from random_device.
 */
#include "platform/share-sim/share_service.hpp"

#include <chrono>

#include <spdlog/spdlog.h>

#include "platform/base/hex.hpp"

namespace vask_share_sim {

std::uint64_t system_now_ms()
{
    using namespace std::chrono;
    return std::uint64_t(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

ShareService::ShareService(ShareStore& store, MillisecondClock now)
    : m_store(store), m_now(std::move(now)), m_random(std::random_device{}())
{
}

// Each 64-bit draw fills eight bytes, lowest byte first, so a 16-byte id takes two draws. The
// masks then force the version and variant bits; for example, 0xFF in byte 6 becomes 0x4F.
Uuid ShareService::new_uuid()
{
    Uuid id;
    for (std::size_t i = 0; i < id.bytes.size(); i += 8) {
        const std::uint64_t word = m_random();
        for (std::size_t j = 0; j < 8; ++j)
            id.bytes[i + j] = std::uint8_t(word >> (8 * j));
    }
    id.bytes[6] = std::uint8_t((id.bytes[6] & 0x0F) | 0x40); // version 4
    id.bytes[8] = std::uint8_t((id.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return id;
}

std::string ShareService::new_link()
{
    // The token is the hex of a new UUID's bytes, 32 digits for 16 bytes.
    return std::string(kLinkPrefix) + vask_base::to_hex(new_uuid().bytes);
}

// A record the store does not know returns null and is not cached, so it is checked again next
// time. A known record is cached even with no grants, so its projection is read at most once. An
// unreadable projection starts the record empty, and the next publish replaces it.
ShareService::Grants* ShareService::record(const Uuid& id)
{
    if (auto found = m_records.find(id.bytes); found != m_records.end())
        return &found->second;
    if (!m_store.has_record(id))
        return nullptr;
    Grants grants;
    if (auto text = m_store.current_projection(id)) {
        if (auto seeded = read_projection(*text, id))
            grants = std::move(*seeded);
        else
            spdlog::warn("the share projection of record {} is unreadable; starting without grants", id.text());
    }
    return &m_records.emplace(id.bytes, std::move(grants)).first->second;
}

std::optional<Refused> ShareService::add(const Uuid& record_id, Grants& grants, Grant grant)
{
    // The limit counts every entry, kept JSON grants included, so at 32 entries the request is
    // refused before anything changes.
    if (grants.size() >= kMaxGrantsPerRecord)
        return refused(Refusal::LimitReached);
    grants.emplace_back(std::move(grant));
    if (auto published = m_store.publish(record_id, render_projection(record_id, m_now(), grants)); !published) {
        spdlog::error("publishing the shares of record {} failed: {}", record_id.text(), published.error());
        // Removing the just-added grant restores the list to what it was before the call.
        grants.pop_back();
        return refused(Refusal::Internal);
    }
    return std::nullopt;
}

ShareResponse ShareService::grant_to_person(const GrantToPerson& request, DeliveryState delivery)
{
    auto* grants = record(request.record_id);
    if (!grants)
        return refused(Refusal::RecordNotFound);
    Grant grant{.grant_id = new_uuid(),
                .person = request.person,
                .permission = request.permission,
                .expires_at_ms = request.expires_at_ms};
    // The id is copied out before `grant` is moved into the list.
    const auto grant_id = grant.grant_id;
    if (auto refusal = add(request.record_id, *grants, std::move(grant)))
        return *refusal;
    // delivery_id is fresh for each response and is not kept on the grant.
    return GrantCreated{.grant_id = grant_id,
                        .record_id = request.record_id,
                        .delivery_id = new_uuid(),
                        .recipient = request.person,
                        .permission = request.permission,
                        .expires_at_ms = request.expires_at_ms,
                        .granter = kGranterKey,
                        .delivery = delivery};
}

ShareResponse ShareService::create_link(const CreateLink& request)
{
    auto* grants = record(request.record_id);
    if (!grants)
        return refused(Refusal::RecordNotFound);
    Grant grant{.grant_id = new_uuid(),
                .permission = request.permission,
                .expires_at_ms = request.expires_at_ms,
                .max_redemptions = request.max_redemptions};
    if (auto refusal = add(request.record_id, *grants, std::move(grant)))
        return *refusal;
    // The link is made from a fresh UUID, unrelated to the new grant's id.
    return LinkCreated{new_link()};
}

std::optional<std::pair<Uuid, Grant*>> ShareService::find_grant(const Uuid& grant_id)
{
    // Only modelled Grant entries can match; grants kept as JSON are never found by id.
    auto search = [&]() -> std::optional<std::pair<Uuid, Grant*>> {
        for (auto& [key, grants] : m_records)
            for (auto& each : grants)
                if (auto* grant = std::get_if<Grant>(&each); grant && grant->grant_id == grant_id)
                    return std::pair{Uuid{key}, grant};
        return std::nullopt;
    };
    if (auto found = search())
        return found;
    // On a miss, every record the store lists is loaded into the cache, then the search runs
    // again. A store that lists nothing makes the second search repeat the first.
    for (const auto& id : m_store.record_ids())
        record(id);
    return search();
}

ShareResponse ShareService::revoke(const RevokeGrant& request)
{
    auto found = find_grant(request.grant_id);
    if (!found)
        return refused(Refusal::RecordNotFound);
    auto& [record_id, grant] = *found;
    // One timestamp serves both the status check and the republished projection.
    const auto now = m_now();
    const bool was_active = status_at(*grant, now) == GrantStatus::Active;
    // Only an active grant is flipped. A grant already revoked, expired or exhausted stays as it
    // is, the projection is still republished, and the result reports false.
    if (was_active)
        grant->revoked = true;
    // The record is already in m_records because find_grant found the grant there, so operator[]
    // inserts nothing.
    if (auto published = m_store.publish(record_id, render_projection(record_id, now, m_records[record_id.bytes]));
        !published) {
        spdlog::error("publishing the shares of record {} failed: {}", record_id.text(), published.error());
        if (was_active)
            grant->revoked = false;
        return refused(Refusal::Internal);
    }
    return RevokeResult{request.grant_id, was_active};
}

ShareResponse ShareService::answer(const ShareRequest& request, DeliveryState delivery)
{
    if (const auto* grant = std::get_if<GrantToPerson>(&request))
        return grant_to_person(*grant, delivery);
    if (const auto* link = std::get_if<CreateLink>(&request))
        return create_link(*link);
    // RevokeGrant is the only remaining alternative.
    return revoke(std::get<RevokeGrant>(request));
}

} // namespace vask_share_sim
