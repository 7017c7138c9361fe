/*
 * Reads the JSON responses of history reads, restore reviews and checked outcomes, and writes
 * restore requests. Responses are parsed strictly: each object must hold exactly its expected
 * keys, the envelope must carry schema_version 1, and anything else yields no value or an
 * InvalidRequest outcome. The Ok/Err result envelope is resolved through only_member, and tagged
 * outcomes through the kOutcomes table, which outcome_name also reads in reverse. Requests are
 * built by string formatting, and random_uuid makes version-4 ids.
 */
#include "platform/collab/history_records.hpp"

#include <fmt/format.h>
#include <random>

namespace vask_collab {

namespace {

using json::Member;
using json::Value;

// The one member of an object of exactly one member, with its key; none otherwise.
const Member* only_member(const Value& v)
{
    // Used to unwrap {"Ok": …} or {"Err": …}, where exactly one key is allowed.
    return v.kind == Value::Kind::Object && v.members.size() == 1 ? &v.members[0] : nullptr;
}

// Reads `v` (an object holding exactly the `keys`) member by member.
bool has_exactly(const Value& v, std::initializer_list<std::string_view> keys)
{
    // Equal sizes plus every listed key present means the object has no extra key, given that the
    // listed keys are distinct.
    if (v.kind != Value::Kind::Object || v.members.size() != keys.size())
        return false;
    for (auto key : keys)
        if (!v.member(key))
            return false;
    return true;
}

// Reads schema_version as a 16-bit number. A missing member, a value that does not fit, or any
// value other than 1 fails.
bool schema_one(const Value& v)
{
    std::uint16_t version = 0;
    const Value* member = v.member("schema_version");
    return member && json::Reader<std::uint16_t>::read(*member, version) && version == 1;
}

template <typename T>
bool read_into(const Value* v, T& out)
{
    return v && json::Reader<T>::read(*v, out);
}

// An Err whose text is not one of these names makes the whole response unparsable.
constexpr std::pair<std::string_view, HistoryReadError> kReadErrors[] = {
    {"Stale", HistoryReadError::Stale},
    {"NotVisible", HistoryReadError::NotVisible},
    {"MissingVersion", HistoryReadError::MissingVersion},
    {"InvalidRequest", HistoryReadError::InvalidRequest},
    {"Unavailable", HistoryReadError::Unavailable},
    {"TooLarge", HistoryReadError::TooLarge},
    {"NoContent", HistoryReadError::NoContent},
};

// Looked up both ways: read_outcome maps a tag to a kind, and outcome_name maps a kind back to its
// tag.
constexpr std::pair<std::string_view, OutcomeKind> kOutcomes[] = {
    {"applied", OutcomeKind::Applied},
    {"unchanged", OutcomeKind::Unchanged},
    {"recovery_pending", OutcomeKind::RecoveryPending},
    {"review_required", OutcomeKind::ReviewRequired},
    {"not_visible", OutcomeKind::NotVisible},
    {"read_only", OutcomeKind::ReadOnly},
    {"pending_writes", OutcomeKind::PendingWrites},
    {"unsupported_owner", OutcomeKind::UnsupportedOwner},
    {"unavailable", OutcomeKind::Unavailable},
    {"invalid_request", OutcomeKind::InvalidRequest},
};

std::optional<HistoryPage> read_page(const Value& v)
{
    // All seven keys are required. next_after must be present even on the last page, as null or a
    // UUID.
    if (!has_exactly(v, {"kind", "scope", "versions", "total_versions", "heads", "current_revision", "next_after"}))
        return std::nullopt;
    HistoryPage page;
    const Value* next = v.member("next_after");
    if (!read_into(v.member("scope"), page.scope) || !read_into(v.member("versions"), page.versions) ||
        !read_into(v.member("total_versions"), page.total_versions) || !read_into(v.member("heads"), page.heads) ||
        !read_into(v.member("current_revision"), page.current_revision))
        return std::nullopt;
    // next is not null here, because has_exactly has already required the key.
    if (next->kind != Value::Kind::Null) {
        Uuid after;
        if (!read_into(next, after))
            return std::nullopt;
        page.next_after = after;
    }
    return page;
}

// An outcome object, tagged by "outcome"; its keys are exactly those of its kind.
std::optional<CheckedOutcome> read_outcome(const Value& v)
{
    const Value* tag = v.kind == Value::Kind::Object ? v.member("outcome") : nullptr;
    if (!tag || tag->kind != Value::Kind::String)
        return std::nullopt;
    CheckedOutcome out;
    bool known = false;
    // The loop does not stop at a match; the names are distinct, so at most one entry matches.
    for (const auto& [name, kind] : kOutcomes)
        if (tag->text == name) {
            out.kind = kind;
            known = true;
        }
    if (!known)
        return std::nullopt;
    // Only Applied and Unchanged carry data, a receipt or an intent with its review. Every other
    // kind must be the bare tag with no extra key.
    switch (out.kind) {
    case OutcomeKind::Applied: {
        RestoreReceipt receipt;
        if (!has_exactly(v, {"outcome", "receipt"}) || !read_into(v.member("receipt"), receipt))
            return std::nullopt;
        out.receipt = std::move(receipt);
        return out;
    }
    case OutcomeKind::Unchanged: {
        Uuid intent;
        RestoreReview review;
        if (!has_exactly(v, {"outcome", "intent_id", "review"}) || !read_into(v.member("intent_id"), intent) ||
            !read_into(v.member("review"), review))
            return std::nullopt;
        out.intent_id = intent;
        out.review = review;
        return out;
    }
    default:
        if (!has_exactly(v, {"outcome"}))
            return std::nullopt;
        return out;
    }
}

// Only the kind is set; the receipt, intent and review keep their defaults.
CheckedOutcome outcome_of(OutcomeKind kind) { return CheckedOutcome{.kind = kind}; }

} // namespace

std::string HistoryReadQuery::xattr_name() const
{
    switch (kind) {
    case Kind::Page:
        // Example: limit 50 with no cursor gives "user.vask.history-read.page.50". With a cursor,
        // ".after." and the cursor's UUID text are appended.
        return after ? fmt::format("user.vask.history-read.page.{}.after.{}", limit, after->text())
                     : fmt::format("user.vask.history-read.page.{}", limit);
    case Kind::Version: return "user.vask.history-read.version." + version.text();
    case Kind::Content: return "user.vask.history-content." + version.text();
    }
    // Reached only for a kind outside the enum's three values.
    return {};
}

std::string_view outcome_name(OutcomeKind kind)
{
    for (const auto& [name, k] : kOutcomes)
        if (k == kind)
            return name;
    // A kind missing from kOutcomes is named "unavailable".
    return "unavailable";
}

std::optional<HistoryReadResult> parse_history_read_response(std::string_view text)
{
    // The expected shape is {"schema_version":1,"result":{"Ok":{…}}} or
    // {"schema_version":1,"result":{"Err":"Stale"}}.
    auto value = json::parse_strict_packed(text);
    if (!value || !has_exactly(*value, {"schema_version", "result"}) || !schema_one(*value))
        return std::nullopt;
    // member("result") is not null here, because has_exactly has already required it.
    const Member* result = only_member(*value->member("result"));
    if (!result)
        return std::nullopt;
    if (result->first == "Err") {
        if (result->second.kind != Value::Kind::String)
            return std::nullopt;
        for (const auto& [name, error] : kReadErrors)
            if (result->second.text == name)
                return HistoryReadResult(error);
        return std::nullopt;
    }
    if (result->first != "Ok")
        return std::nullopt;
    const Value& ok = result->second;
    const Value* kind = ok.kind == Value::Kind::Object ? ok.member("kind") : nullptr;
    if (!kind || kind->kind != Value::Kind::String)
        return std::nullopt;
    // Only the Page and Version kinds are read. Any other kind tag yields no result.
    if (kind->text == "Page") {
        auto page = read_page(ok);
        return page ? std::optional<HistoryReadResult>(HistoryReadValue(std::move(*page))) : std::nullopt;
    }
    if (kind->text == "Version") {
        HistoryVersionRead read;
        if (!has_exactly(ok, {"kind", "scope", "version"}) || !read_into(ok.member("scope"), read.scope) ||
            !read_into(ok.member("version"), read.version))
            return std::nullopt;
        return HistoryReadResult(HistoryReadValue(std::move(read)));
    }
    return std::nullopt;
}

std::optional<MergePreflight> parse_merge_preflight(std::string_view text, const Uuid& conflict)
{
    // The size is checked before parsing. The id must be the conflict that was asked about, the
    // explanation 1 to 512 bytes, and the diff summary at most 1024 bytes.
    if (text.size() > kMergePreflightBound)
        return std::nullopt;
    auto preflight = json::read_record<MergePreflight>(text);
    if (!preflight || preflight->schema_version != 1 || preflight->conflict_id.is_nil() ||
        preflight->conflict_id != conflict || preflight->explanation.empty() || preflight->explanation.size() > 512 ||
        preflight->diff_summary.size() > 1024)
        return std::nullopt;
    return preflight;
}

bool check_review(const RestoreReview& review)
{
    // A review counts only with schema 1 and non-nil workspace, record and frontier ids.
    return review.schema_version == 1 && !review.workspace_id.is_nil() && !review.record_id.is_nil() &&
           !review.frontier.is_nil();
}

std::variant<RestoreReview, CheckedOutcome> parse_review_response(std::string_view text)
{
    // Every malformed input maps to an InvalidRequest outcome, so the caller always receives
    // either a review or an outcome, never nothing.
    const auto invalid = outcome_of(OutcomeKind::InvalidRequest);
    if (text.size() > kHistoryValueBound)
        return invalid;
    auto value = json::parse_strict_packed(text);
    if (!value || !has_exactly(*value, {"schema_version", "result"}) || !schema_one(*value))
        return invalid;
    const Member* result = only_member(*value->member("result"));
    if (!result)
        return invalid;
    if (result->first == "Ok") {
        RestoreReview review;
        if (!read_into(&result->second, review) || !check_review(review))
            return invalid;
        return review;
    }
    if (result->first == "Err") {
        auto outcome = read_outcome(result->second);
        // An Err must be a valid tagged outcome; otherwise it too becomes InvalidRequest.
        return outcome ? *outcome : invalid;
    }
    return invalid;
}

std::optional<CheckedOutcome> parse_checked_response(std::string_view text)
{
    if (text.size() > kHistoryValueBound)
        return std::nullopt;
    // The envelope holds "outcome" directly instead of an Ok/Err "result".
    auto value = json::parse_strict_packed(text);
    if (!value || !has_exactly(*value, {"schema_version", "outcome"}) || !schema_one(*value))
        return std::nullopt;
    return read_outcome(*value->member("outcome"));
}

std::string encode_restore_request(const RestoreRequest& request)
{
    std::string lifetime;
    // Joins the lifetime values with commas; for example, [3, 7] becomes "3,7" inside the brackets
    // below.
    for (std::size_t i = 0; i < request.review.mount_lifetime.size(); ++i)
        lifetime += fmt::format("{}{}", i ? "," : "", request.review.mount_lifetime[i]);
    const auto& r = request.review;
    std::string operation;
    switch (request.operation.kind) {
    case RestoreOperation::Kind::Restore:
        // Doubled braces are fmt's escape for literal braces in the JSON text.
        operation = fmt::format(R"({{"operation":"restore","version_id":"{}"}})", request.operation.target.text());
        break;
    case RestoreOperation::Kind::Undo:
        operation = fmt::format(R"({{"operation":"undo","restore_intent":"{}"}})", request.operation.target.text());
        break;
    case RestoreOperation::Kind::Redo:
        operation = fmt::format(R"({{"operation":"redo","undo_intent":"{}"}})", request.operation.target.text());
        break;
    }
    return fmt::format(
        R"({{"schema_version":1,"intent_id":"{}","review":{{"schema_version":{},"workspace_id":"{}","mount_lifetime":[{}],"record_id":"{}","frontier":"{}"}},"operation":{}}})",
        request.intent_id.text(), r.schema_version, r.workspace_id.text(), lifetime, r.record_id.text(), r.frontier.text(),
        operation);
}

Uuid random_uuid()
{
    // One engine per thread, seeded once on first use, so threads never share engine state.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    Uuid id;
    for (std::size_t i = 0; i < id.bytes.size(); i += 8) {
        // Each 64-bit draw fills eight bytes, lowest byte first.
        const auto word = engine();
        for (std::size_t j = 0; j < 8; ++j)
            id.bytes[i + j] = std::uint8_t(word >> (8 * j));
    }
    id.bytes[6] = std::uint8_t((id.bytes[6] & 0x0f) | 0x40); // version 4
    id.bytes[8] = std::uint8_t((id.bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    return id;
}

} // namespace vask_collab

namespace vask_base::json {

// Accepts either a bare word such as "Edit", which carries no source, or {"Restore":{"from":"…"}}
// with exactly those keys.
bool Reader<vask_collab::FileProvenance>::read(const Value& v, vask_collab::FileProvenance& out)
{
    using vask_collab::ProvenanceKind;
    if (v.kind == Value::Kind::String) {
        static constexpr std::pair<std::string_view, ProvenanceKind> kWords[] = {
            {"Create", ProvenanceKind::Create},       {"Edit", ProvenanceKind::Edit},
            {"Rename", ProvenanceKind::Rename},       {"Move", ProvenanceKind::Move},
            {"Delete", ProvenanceKind::Delete},       {"ConflictResolution", ProvenanceKind::ConflictResolution}};
        for (const auto& [word, kind] : kWords)
            if (v.text == word) {
                out = {kind, {}};
                return true;
            }
        return false;
    }
    // {"Restore": {"from": …}}: one key, whose object holds exactly the restored version.
    if (v.kind != Value::Kind::Object || v.members.size() != 1 || v.members[0].first != "Restore")
        return false;
    const Value& restore = v.members[0].second;
    if (restore.kind != Value::Kind::Object || restore.members.size() != 1 || restore.members[0].first != "from" ||
        restore.members[0].second.kind != Value::Kind::String)
        return false;
    // The "from" text is kept as given; it is not parsed as a UUID here.
    out = {ProvenanceKind::Restore, restore.members[0].second.text};
    return true;
}

} // namespace vask_base::json
