/*
 * Converts a record's grants to and from its projection JSON. render_projection writes each
 * modelled Grant through grant_json, working out the derived state fields at the observation time,
 * and copies kept JSON grants back out unchanged. read_projection checks that the text names the
 * expected record, then turns each entry into a Grant only when read_grant accepts it exactly,
 * keeping every other entry as raw JSON in its original position. A Grant read back renders the
 * same stored fields, and its derived fields are recomputed from the new time.
 */
#include "platform/share-sim/share_projection.hpp"

namespace vask_share_sim {

namespace {

using Json = nlohmann::ordered_json;

// Any value outside the four enumerators falls through to "active".
std::string_view status_name(GrantStatus status)
{
    switch (status) {
    case GrantStatus::Active: return "active";
    case GrantStatus::Expired: return "expired";
    case GrantStatus::Revoked: return "revoked";
    case GrantStatus::Exhausted: return "exhausted";
    }
    return "active";
}

// The expiry instant itself already counts as expired: expiry 1000 at now 1000 gives true. A grant
// without expiry never expires.
bool is_expired(const Grant& grant, std::uint64_t now_ms)
{
    return grant.expires_at_ms && now_ms >= *grant.expires_at_ms;
}

// A grant without a maximum is never exhausted; a maximum of 0 is exhausted at once, since 0 >= 0.
bool is_exhausted(const Grant& grant) { return grant.max_redemptions && grant.redemptions >= *grant.max_redemptions; }

template <typename T>
Json or_null(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// ordered_json keeps insertion order, so the fields come out in the order they are assigned below.
// The person key is written as an array of byte values, one number per byte.
Json grant_json(const Grant& grant, std::uint64_t now_ms)
{
    Json subject = Json::object();
    if (grant.person) {
        subject["kind"] = "person";
        subject["person"] = Json::array();
        for (auto byte : *grant.person)
            subject["person"].push_back(byte);
    } else {
        subject["kind"] = "bearer_link";
    }
    Json out = Json::object();
    out["grant_id"] = grant.grant_id.text();
    out["subject"] = std::move(subject);
    out["permission"] = grant.permission == Permission::Edit ? "Edit" : "View";
    out["expires_at_ms"] = or_null(grant.expires_at_ms);
    out["revoked"] = grant.revoked;
    out["expired"] = is_expired(grant, now_ms);
    // True once the grant has been redeemed at least once.
    out["used"] = grant.redemptions > 0;
    out["exhausted"] = is_exhausted(grant);
    out["status"] = status_name(status_at(grant, now_ms));
    out["redemptions"] = grant.redemptions;
    out["max_redemptions"] = or_null(grant.max_redemptions);
    return out;
}

// An unsigned number that fits 32 bits, or null when `nullable`.
bool read_u32(const Json& value, std::optional<std::uint32_t>& out, bool nullable)
{
    if (nullable && value.is_null()) {
        out.reset();
        return true;
    }
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > UINT32_MAX)
        return false;
    out = std::uint32_t(value.get<std::uint64_t>());
    return true;
}

// Accepts only the two shapes this service writes: a bearer_link subject with no other field, or a
// person subject with exactly kind and person, whose array has one value from 0 to 255 per key
// byte. On failure `person` may be left as it was.
bool read_subject(const Json& subject, std::optional<Key>& person)
{
    if (!subject.is_object() || !subject.contains("kind"))
        return false;
    if (subject["kind"] == "bearer_link" && subject.size() == 1) {
        person.reset();
        return true;
    }
    if (subject["kind"] != "person" || subject.size() != 2 || !subject.contains("person"))
        return false;
    const auto& bytes = subject["person"];
    if (!bytes.is_array() || bytes.size() != Key{}.size())
        return false;
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (!bytes[i].is_number_unsigned() || bytes[i].get<std::uint64_t>() > 255)
            return false;
        key[i] = std::uint8_t(bytes[i].get<std::uint64_t>());
    }
    person = key;
    return true;
}

// The grant when `value` is one exactly as this service writes it. The state fields derived
// from the others (expired, used, exhausted, status) are worked out again when published.
std::optional<Grant> read_grant(const Json& value)
{
    // The size check together with the contains loop means exactly these eleven keys: none missing
    // and none extra.
    static constexpr std::string_view kKeys[] = {"grant_id", "subject",   "permission", "expires_at_ms",
                                                 "revoked",  "expired",   "used",       "exhausted",
                                                 "status",   "redemptions", "max_redemptions"};
    if (!value.is_object() || value.size() != std::size(kKeys))
        return std::nullopt;
    for (auto key : kKeys)
        if (!value.contains(key))
            return std::nullopt;
    Grant grant;
    const auto& id = value["grant_id"];
    // The id must parse and print back to the same text, so any spelling Uuid::text would not
    // produce makes the whole entry stay JSON. The right side of || is only reached when the parse
    // succeeded, so get<std::string> never runs on a non-string.
    auto parsed = id.is_string() ? Uuid::parse(id.get<std::string>()) : std::nullopt;
    if (!parsed || parsed->text() != id.get<std::string>())
        return std::nullopt;
    grant.grant_id = *parsed;
    if (!read_subject(value["subject"], grant.person))
        return std::nullopt;
    if (value["permission"] != "View" && value["permission"] != "Edit")
        return std::nullopt;
    grant.permission = value["permission"] == "Edit" ? Permission::Edit : Permission::View;
    const auto& expiry = value["expires_at_ms"];
    if (!expiry.is_null() && !expiry.is_number_unsigned())
        return std::nullopt;
    if (!expiry.is_null())
        grant.expires_at_ms = expiry.get<std::uint64_t>();
    // The derived fields (expired, used, exhausted, status) must be present, but their values are
    // not read.
    if (!value["revoked"].is_boolean())
        return std::nullopt;
    grant.revoked = value["revoked"].get<bool>();
    // Unlike max_redemptions, redemptions may not be null.
    std::optional<std::uint32_t> redemptions;
    if (!read_u32(value["redemptions"], redemptions, false) ||
        !read_u32(value["max_redemptions"], grant.max_redemptions, true))
        return std::nullopt;
    grant.redemptions = *redemptions;
    return grant;
}

} // namespace

// Checks run in priority order, so a revoked grant that has also expired reports Revoked, and an
// expired grant that is also exhausted reports Expired.
GrantStatus status_at(const Grant& grant, std::uint64_t now_ms)
{
    if (grant.revoked)
        return GrantStatus::Revoked;
    if (is_expired(grant, now_ms))
        return GrantStatus::Expired;
    if (is_exhausted(grant))
        return GrantStatus::Exhausted;
    return GrantStatus::Active;
}

// Entries keep the order of `grants`, and the text is dumped without indentation.
std::string render_projection(const Uuid& record, std::uint64_t now_ms, const std::vector<ProjectedGrant>& grants)
{
    Json out = Json::object();
    out["schema_version"] = 1;
    out["record_id"] = record.text();
    out["observed_at_ms"] = now_ms;
    out["grants"] = Json::array();
    for (const auto& grant : grants) {
        if (const auto* modelled = std::get_if<Grant>(&grant))
            out["grants"].push_back(grant_json(*modelled, now_ms));
        else
            out["grants"].push_back(std::get<Json>(grant));
    }
    return out.dump();
}

std::optional<std::vector<ProjectedGrant>> read_projection(std::string_view json, const Uuid& record)
{
    // With exceptions off, malformed text yields a discarded value, which is not an object, so the
    // check below returns none.
    const Json document = Json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object() || !document.contains("grants") || !document["grants"].is_array() ||
        !document.contains("record_id") || !document["record_id"].is_string())
        return std::nullopt;
    // The ids are compared as parsed Uuids, not as text.
    auto id = Uuid::parse(document["record_id"].get<std::string>());
    if (!id || *id != record)
        return std::nullopt;
    std::vector<ProjectedGrant> grants;
    // An entry read_grant rejects, even one that is not an object, is kept as its JSON and
    // republished as it was.
    for (const auto& value : document["grants"]) {
        if (auto grant = read_grant(value))
            grants.emplace_back(std::move(*grant));
        else
            grants.emplace_back(value);
    }
    return grants;
}

} // namespace vask_share_sim
