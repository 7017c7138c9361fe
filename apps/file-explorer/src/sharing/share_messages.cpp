/*
 * Encodes share requests into, and decodes share responses from, wire payloads: a version, then a
 * variant index, then the fields in a fixed order. encode_share_request writes the version and
 * lets std::visit pick the write overload for the body. decode_share_response reads the version
 * and answer index, reads the chosen answer, then requires the reader to be used up. From a grant
 * answer, only the recipient and whether it was delivered are kept.
 */
#include "sharing/share_messages.hpp"

#include "platform/wire/wire.hpp"

namespace file_explorer::sharing {

namespace {

void write(vask_wire::Writer& w, const GrantToPerson& g)
{
    // The index 0, 1 or 2 matches the position of the body in ShareRequest.
    w.varint(0);
    w.uuid(g.record_id);
    w.fixed(g.person);
    // The count comes before the 32-byte keys so a reader knows how many keys follow.
    w.varint(g.devices.size());
    for (const auto& device : g.devices)
        w.fixed(device);
    // Permission is sent as its underlying value, 0 for View and 1 for Edit.
    w.varint(std::uint8_t(g.permission));
    w.optional_varint(g.expires_at_ms);
}

void write(vask_wire::Writer& w, const CreateLink& l)
{
    w.varint(1);
    w.uuid(l.record_id);
    w.varint(std::uint8_t(l.permission));
    w.varint(l.expires_at_ms);
    w.optional_varint(l.max_redemptions);
}

void write(vask_wire::Writer& w, const RevokeGrant& r)
{
    w.varint(2);
    w.uuid(r.grant_id);
}

vask_base::Result<ShareResponse> invalid(const char* why)
{
    return vask_base::failure(why, vask_base::ErrorKind::InvalidData);
}

} // namespace

std::vector<std::uint8_t> encode_share_request(const ShareRequest& request)
{
    vask_wire::Writer w;
    w.varint(kShareProtocolVersion);
    std::visit([&](const auto& body) { write(w, body); }, request);
    return w.take();
}

vask_base::Result<ShareResponse> decode_share_response(std::span<const std::uint8_t> payload)
{
    vask_wire::Reader r(payload);
    std::uint16_t version = 0;
    std::uint32_t variant = 0;
    // The version is read but not compared here; the index must name one of the four answers.
    if (!r.u16(version) || !r.variant(variant, 4))
        return invalid("the response does not start with a version and a known answer");
    ShareResponse response;
    switch (variant) {
    case 0: {
        // The three ids, the kind, the expiry and the second key are read only to step past and
        // check them; only the recipient and the delivery are kept.
        Uuid16 ids[3];
        PublicKey recipient{}, further{};
        std::uint32_t kind = 0, delivery = 0;
        bool has_expiry = false;
        std::uint64_t expiry = 0;
        // The && chain stops at the first failed read, and the expiry u64 is read only when its
        // option flag is set.
        const bool read = r.uuid(ids[0]) && r.uuid(ids[1]) && r.uuid(ids[2]) && r.fixed(recipient) &&
                          r.variant(kind, 2) && r.option(has_expiry) && (!has_expiry || r.u64(expiry)) &&
                          r.fixed(further) && r.variant(delivery, 2);
        if (!read)
            return invalid("the grant answer is malformed");
        // Delivery index 1 means delivered; 0 means not yet.
        response = GrantCreated{recipient, delivery == 1};
        break;
    }
    case 1: {
        LinkCreated link;
        if (!r.text(link.link))
            return invalid("the link answer is malformed");
        response = std::move(link);
        break;
    }
    case 2: {
        RevokeResult revoke;
        if (!r.uuid(revoke.grant_id) || !r.boolean(revoke.revoked))
            return invalid("the revoke answer is malformed");
        response = revoke;
        break;
    }
    // Index 3 is a refusal, whose code must be one of the six RefusalCode values so that the cast
    // below is in range.
    default: {
        std::uint32_t code = 0;
        if (!r.variant(code, 6))
            return invalid("the refusal has an unknown code");
        response = Refused{RefusalCode(code)};
        break;
    }
    }
    // Trailing bytes reject the whole response, even if its answer was read correctly.
    if (!r.finish())
        return invalid("the response has bytes after its answer");
    return response;
}

std::string_view refusal_name(RefusalCode code)
{
    switch (code) {
    case RefusalCode::UnsupportedVersion: return "UnsupportedVersion";
    case RefusalCode::InvalidRequest: return "InvalidRequest";
    case RefusalCode::RecordNotFound: return "RecordNotFound";
    case RefusalCode::LimitReached: return "LimitReached";
    case RefusalCode::FrameTooLarge: return "FrameTooLarge";
    case RefusalCode::Internal: return "Internal";
    }
    // Reached only for a value outside the enumerators.
    return "Internal";
}

} // namespace file_explorer::sharing
