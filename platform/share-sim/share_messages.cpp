/*
 * Decodes share-control request payloads and encodes the service's responses with the vask_wire
 * Reader and Writer. decode_share_request checks the version, reads a variant index below 3 and
 * hands the Reader to the matching read_ helper. That helper fills the request field by field and
 * yields nothing at the first failure. The request stands only if in.finish() then succeeds.
 * Responses are written as the version, a variant tag 0–3 and the body, and describe turns
 * requests and responses into log lines.
 */
#include "platform/share-sim/share_messages.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/base/hex.hpp"
#include "platform/wire/wire.hpp"

namespace vask_share_sim {

namespace {

using vask_wire::Reader;
using vask_wire::Writer;

bool read_uuid(Reader& in, Uuid& out) { return in.uuid(out.bytes); }

bool read_permission(Reader& in, Permission& out)
{
    std::uint32_t index = 0;
    // The index is bounded by 2 before the cast, so an out-of-range number fails here rather than
    // becoming a Permission.
    if (!in.variant(index, 2))
        return false;
    out = Permission(index);
    return true;
}

bool read_optional_u64(Reader& in, std::optional<std::uint64_t>& out)
{
    bool present = false;
    std::uint64_t value = 0;
    // The value is read only when the presence flag is set, and `out` is written only after both
    // reads succeed.
    if (!in.option(present) || (present && !in.u64(value)))
        return false;
    out = present ? std::optional(value) : std::nullopt;
    return true;
}

// The devices must be 1–32 distinct keys in ascending order.
bool read_devices(Reader& in, std::vector<Key>& out)
{
    std::size_t count = 0;
    // The count is bounded by kMaxDevices, with the key size passed along, and zero devices is
    // refused.
    if (!in.count(count, kMaxDevices, Key{}.size()) || count == 0)
        return false;
    out.resize(count);
    for (auto& device : out)
        if (!in.fixed(device))
            return false;
    // adjacent_find with greater_equal stops at the first neighbouring pair that is not strictly
    // ascending. Finding none proves order and distinctness at once: keys 1, 3, 3 stop at the pair
    // 3, 3 and fail.
    return std::adjacent_find(out.begin(), out.end(), std::greater_equal<>()) == out.end();
}

std::optional<ShareRequest> read_grant_to_person(Reader& in)
{
    GrantToPerson grant;
    // The && chain stops at the first failed read and leaves the rest unread; the caller then sees
    // no request.
    if (read_uuid(in, grant.record_id) && in.fixed(grant.person) && read_devices(in, grant.devices) &&
        read_permission(in, grant.permission) && read_optional_u64(in, grant.expires_at_ms))
        return grant;
    return std::nullopt;
}

std::optional<ShareRequest> read_create_link(Reader& in)
{
    CreateLink link;
    bool limited = false;
    std::uint32_t most = 0;
    // Unlike a grant, a link always carries an expiry, as a plain u64. Only the redemption limit
    // is optional, as a flag followed by a u32.
    if (!read_uuid(in, link.record_id) || !read_permission(in, link.permission) || !in.u64(link.expires_at_ms) ||
        !in.option(limited) || (limited && !in.u32(most)))
        return std::nullopt;
    // max_redemptions stays empty when the flag is clear, which describe shows as unlimited.
    if (limited)
        link.max_redemptions = most;
    return link;
}

std::optional<ShareRequest> read_revoke(Reader& in)
{
    RevokeGrant revoke;
    if (read_uuid(in, revoke.grant_id))
        return revoke;
    return std::nullopt;
}

void write_body(Writer& out, const GrantCreated& grant)
{
    out.varint(0);
    out.uuid(grant.grant_id.bytes);
    out.uuid(grant.record_id.bytes);
    out.uuid(grant.delivery_id.bytes);
    out.fixed(grant.recipient);
    // Permission and delivery state go out as the varint of their enum values.
    out.varint(std::uint64_t(grant.permission));
    out.optional_varint(grant.expires_at_ms);
    out.fixed(grant.granter);
    out.varint(std::uint64_t(grant.delivery));
}

void write_body(Writer& out, const LinkCreated& link)
{
    out.varint(1);
    out.text(link.link);
}

void write_body(Writer& out, const RevokeResult& result)
{
    out.varint(2);
    out.uuid(result.grant_id.bytes);
    out.boolean(result.revoked);
}

void write_body(Writer& out, const Refused& refused)
{
    out.varint(3);
    out.varint(refused.code);
}

std::string_view permission_name(Permission permission)
{
    return permission == Permission::Edit ? "Edit" : "View";
}

std::string expiry_text(std::optional<std::uint64_t> expires_at_ms)
{
    return expires_at_ms ? fmt::format("{}", *expires_at_ms) : "never";
}

} // namespace

std::expected<ShareRequest, Refusal> decode_share_request(std::span<const std::uint8_t> payload)
{
    Reader in(payload);
    std::uint16_t version = 0;
    if (!in.u16(version))
        return std::unexpected(Refusal::InvalidRequest);
    if (version != kShareVersion)
        return std::unexpected(Refusal::UnsupportedVersion);
    std::uint32_t variant = 0;
    std::optional<ShareRequest> request;
    if (in.variant(variant, 3)) {
        switch (variant) {
        case 0: request = read_grant_to_person(in); break;
        case 1: request = read_create_link(in); break;
        case 2: request = read_revoke(in); break;
        }
    }
    if (!request || !in.finish())
        return std::unexpected(Refusal::InvalidRequest);
    return std::move(*request);
}

std::vector<std::uint8_t> encode_share_response(const ShareResponse& response)
{
    Writer out;
    out.varint(kShareVersion);
    std::visit([&](const auto& body) { write_body(out, body); }, response);
    return out.take();
}

std::vector<std::uint8_t> share_garbage_payload()
{
    Writer out;
    out.varint(kShareVersion);
    // Tag 9 is no response variant (those run 0–3) and has no body.
    out.varint(9);
    return out.take();
}

std::string_view refusal_name(std::uint64_t code)
{
    static constexpr std::string_view kNames[] = {"UnsupportedVersion", "InvalidRequest", "RecordNotFound",
                                                  "LimitReached",       "FrameTooLarge",  "Internal"};
    // Any code from 6 up is shown as "unknown"; describe still prints the number beside the name.
    return code < std::size(kNames) ? kNames[code] : "unknown";
}

std::string describe(const ShareRequest& request)
{
    struct {
        std::string operator()(const GrantToPerson& r) const
        {
            // Only the first 16 hex digits of the person's key are logged, that is its first 8
            // bytes.
            return fmt::format("grant to person {} on record {}: {} devices, {}, expires {}",
                               vask_base::to_hex(r.person).substr(0, 16), r.record_id.text(), r.devices.size(),
                               permission_name(r.permission), expiry_text(r.expires_at_ms));
        }
        std::string operator()(const CreateLink& r) const
        {
            // A link's expiry is printed as a number because it cannot be absent; an empty limit
            // prints "unlimited".
            return fmt::format("create link on record {}: {}, expires {}, at most {} redemptions", r.record_id.text(),
                               permission_name(r.permission), r.expires_at_ms,
                               r.max_redemptions ? fmt::format("{}", *r.max_redemptions) : "unlimited");
        }
        std::string operator()(const RevokeGrant& r) const { return fmt::format("revoke grant {}", r.grant_id.text()); }
    } text;
    return std::visit(text, request);
}

std::string describe(const ShareResponse& response)
{
    struct {
        std::string operator()(const GrantCreated& r) const
        {
            return fmt::format("grant created: {} on record {}, {}, {}", r.grant_id.text(), r.record_id.text(),
                               permission_name(r.permission),
                               r.delivery == DeliveryState::Delivered ? "delivered" : "delivery pending");
        }
        std::string operator()(const LinkCreated& r) const { return fmt::format("link created: {}", r.link); }
        std::string operator()(const RevokeResult& r) const
        {
            // A false revoked is logged as "already inactive".
            return fmt::format("revoke result: {} {}", r.grant_id.text(), r.revoked ? "revoked" : "already inactive");
        }
        std::string operator()(const Refused& r) const
        {
            return fmt::format("refused: {} ({})", refusal_name(r.code), r.code);
        }
    } text;
    return std::visit(text, response);
}

} // namespace vask_share_sim
