/*
 * Checks the history, restore and merge-preflight records against JSON texts built here.
 * Well-formed texts must parse to the expected values. Every entry of a refused or invalid list
 * must be rejected, and each one differs from an accepted text in a single respect. The helpers
 * assemble the texts from fixed UUID strings and byte-array keys.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/collab/history_records.hpp"

namespace vask_collab {
namespace {

// Fixed lower-case hyphenated UUID texts. review() uses kW as the workspace, kR as the record and
// kF as the frontier; elsewhere any of them serves where a valid, distinct UUID is needed.
constexpr const char* kW = "6f1d2c3e-8a4b-4c5d-9e6f-0a1b2c3d4e5f";
constexpr const char* kR = "0b8e2a9c-4f61-4f0e-9c1a-3d2b5e7f9a10";
constexpr const char* kF = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
constexpr const char* kV = "b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d6e";
// The nil UUID, which the readers refuse where a workspace, frontier or conflict is required.
constexpr const char* kNil = "00000000-0000-0000-0000-000000000000";

// A JSON array of 32 equal numbers, the length a Key32 needs: key32(7) gives [7,7,…,7]. Distinct
// fills tell keys apart, and fill 0 matches a default-constructed Key32.
std::string key32(int fill = 7)
{
    std::string out = "[";
    for (int i = 0; i < 32; ++i)
        out += (i ? "," : "") + std::to_string(fill);
    return out + "]";
}

// `extra` is pasted in before the closing brace, so a test can add an unknown key, which strict
// reading must refuse.
std::string review(const char* workspace = kW, const char* frontier = kF, const char* extra = "")
{
    return fmt::format(R"({{"schema_version":1,"workspace_id":"{}","mount_lifetime":{},"record_id":"{}","frontier":"{}"{}}})",
                       workspace, key32(), kR, frontier, extra);
}

// No parents and a null content_hash, which leaves the optional empty; `provenance` is raw JSON,
// either a bare word or a {"Restore":{"from":…}} object.
std::string version(const char* id, const char* provenance = R"("Edit")")
{
    return fmt::format(R"({{"id":"{}","record_id":"{}","parents":[],"actor":{{"person":{},"device":{}}},"timestamp_ms":5,)"
                       R"("content_hash":null,"metadata_hash":{},"provenance":{}}})",
                       id, kR, key32(1), key32(2), key32(3), provenance);
}

std::string scope() { return fmt::format(R"({{"workspace_id":"{}","mount_lifetime":{},"record_id":"{}","frontier":"{}"}})", kW, key32(), kR, kF); }

// Two versions, the second a restored one. `next_after` is pasted raw, so callers pass a quoted
// UUID, null for the last page, or a malformed value.
std::string page(const std::string& next_after)
{
    return fmt::format(R"({{"schema_version":1,"result":{{"Ok":{{"kind":"Page","scope":{},"versions":[{},{}],)"
                       R"("total_versions":9,"heads":["{}"],"current_revision":"{}","next_after":{}}}}}}})",
                       scope(), version(kF), version(kV, R"({"Restore":{"from":"b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d6e"}})"), kF,
                       kF, next_after);
}

TEST(HistoryRead, PagesVersionsAndErrorsAreReadStrictly)
{
    auto first = parse_history_read_response(page(fmt::format("\"{}\"", kV)));
    ASSERT_TRUE(first);
    const auto& p = std::get<HistoryPage>(std::get<HistoryReadValue>(*first));
    ASSERT_EQ(p.versions.size(), 2u);
    EXPECT_EQ(p.total_versions, 9u);
    EXPECT_EQ(p.next_after, Uuid::parse(kV));
    // The restore source is kept as the text the service wrote, not as a parsed Uuid.
    EXPECT_EQ(p.versions[1].provenance, (FileProvenance{ProvenanceKind::Restore, kV}));
    auto last = parse_history_read_response(page("null"));
    ASSERT_TRUE(last);
    EXPECT_FALSE(std::get<HistoryPage>(std::get<HistoryReadValue>(*last)).next_after);

    auto one = parse_history_read_response(fmt::format(
        R"({{"schema_version":1,"result":{{"Ok":{{"kind":"Version","scope":{},"version":{}}}}}}})", scope(), version(kV)));
    ASSERT_TRUE(one);
    EXPECT_EQ(std::get<HistoryVersionRead>(std::get<HistoryReadValue>(*one)).version.id, kV);

    EXPECT_EQ(parse_history_read_response(R"({"schema_version":1,"result":{"Err":"TooLarge"}})"),
              HistoryReadResult(HistoryReadError::TooLarge));
    // Refused in order: another schema version, an unknown error name, an unknown page kind, Err
    // and Ok together, an unknown top-level key, a next_after that is not a UUID, and a negative
    // count for an unsigned field.
    const std::string refused[] = {
        R"({"schema_version":2,"result":{"Err":"Stale"}})",
        R"({"schema_version":1,"result":{"Err":"Gone"}})",
        R"({"schema_version":1,"result":{"Ok":{"kind":"Chapter"}}})",
        R"({"schema_version":1,"result":{"Err":"Stale","Ok":{}}})",
        R"({"schema_version":1,"result":{"Err":"Stale"},"extra":1})",
        page("\"not-a-uuid\""),
        [] {
            auto text = page("null");
            // The 18 characters replaced are exactly "total_versions":9: 16 for the quoted key,
            // one colon and one digit.
            text.replace(text.find("\"total_versions\":9"), 18, "\"total_versions\":-9");
            return text;
        }(),
    };
    for (const auto& text : refused)
        EXPECT_FALSE(parse_history_read_response(text)) << text;
}

TEST(HistoryQuery, NamesItsAttribute)
{
    const auto v = *Uuid::parse(kV);
    EXPECT_EQ(HistoryReadQuery::page(32).xattr_name(), "user.vask.history-read.page.32");
    EXPECT_EQ(HistoryReadQuery::page(8, v).xattr_name(), std::string("user.vask.history-read.page.8.after.") + kV);
    EXPECT_EQ(HistoryReadQuery::one_version(v).xattr_name(), std::string("user.vask.history-read.version.") + kV);
    EXPECT_EQ(HistoryReadQuery::content(v).xattr_name(), std::string("user.vask.history-content.") + kV);
}

TEST(CheckedRestore, ReviewsAndOutcomesAreReadStrictly)
{
    auto ok = parse_review_response(R"({"schema_version":1,"result":{"Ok":)" + review() + "}}");
    ASSERT_TRUE(std::holds_alternative<RestoreReview>(ok));
    EXPECT_EQ(std::get<RestoreReview>(ok).frontier, Uuid::parse(kF));
    auto busy = parse_review_response(R"({"schema_version":1,"result":{"Err":{"outcome":"pending_writes"}}})");
    EXPECT_EQ(std::get<CheckedOutcome>(busy).kind, OutcomeKind::PendingWrites);

    // Every failure comes back as an InvalidRequest outcome. A nil workspace or a nil frontier
    // fails check_review, while an unknown key or outcome name fails strict reading.
    const std::string invalid[] = {
        R"({"schema_version":1,"result":{"Ok":)" + review(kNil) + "}}",
        R"({"schema_version":1,"result":{"Ok":)" + review(kW, kNil) + "}}",
        R"({"schema_version":1,"result":{"Ok":)" + review(kW, kF, R"(,"extra":true)") + "}}",
        R"({"schema_version":1,"result":{"Err":{"outcome":"exploded"}}})",
        R"({"schema_version":1,"result":{"Err":{"outcome":"read_only","why":"x"}}})",
        // One byte over the bound, the rest of it white space.
        R"({"schema_version":1,"result":{"Ok":)" + review() + "}}" + std::string(kHistoryValueBound, ' '),
    };
    for (const auto& text : invalid)
        EXPECT_EQ(std::get<CheckedOutcome>(parse_review_response(text)).kind, OutcomeKind::InvalidRequest) << text.substr(0, 120);

    // The positional arguments reuse kV as the intent, the selected version and the restored
    // revision, and kF as the prior revision. prior_reference may be any JSON object, since it is
    // held as AnyValue.
    const std::string receipt = fmt::format(
        R"({{"schema_version":1,"intent_id":"{0}","workspace_id":"{1}","mount_lifetime":{2},"record_id":"{3}",)"
        R"("selected_version":"{4}","prior_revision":"{5}","prior_reference":{{"observed_revision":"{5}"}},)"
        R"("restored_revision":"{0}","compensates":null}})",
        kV, kW, key32(), kR, kV, kF);
    auto applied = parse_checked_response(R"({"schema_version":1,"outcome":{"outcome":"applied","receipt":)" + receipt + "}}");
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->kind, OutcomeKind::Applied);
    EXPECT_EQ(applied->receipt->prior_revision, Uuid::parse(kF));
    auto unchanged = parse_checked_response(
        fmt::format(R"({{"schema_version":1,"outcome":{{"outcome":"unchanged","intent_id":"{}","review":{}}}}})", kV, review()));
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->intent_id, Uuid::parse(kV));
    // An applied outcome must carry its receipt, outcome names form a closed set, and the size
    // bound applies here too.
    const std::string bad[] = {
        R"({"schema_version":1,"outcome":{"outcome":"applied"}})",
        R"({"schema_version":1,"outcome":{"outcome":"teleported"}})",
        R"({"schema_version":1,"outcome":{"outcome":"applied","receipt":)" + receipt + "}}" + std::string(kHistoryValueBound, ' '),
    };
    for (const auto& text : bad)
        EXPECT_FALSE(parse_checked_response(text)) << text.substr(0, 120);
}

TEST(CheckedRestore, RequestsAreWrittenInProtocolOrder)
{
    // mount_lifetime is left as {}, all zero bytes, hence key32(0) in the expected text; the Undo
    // target is the restore's intent.
    RestoreRequest request{*Uuid::parse(kV), RestoreReview{1, *Uuid::parse(kW), {}, *Uuid::parse(kR), *Uuid::parse(kF)},
                           {RestoreOperation::Kind::Undo, *Uuid::parse(kF)}};
    const auto text = encode_restore_request(request);
    // Keys appear in a fixed order: schema_version, intent_id, review, operation. An Undo is
    // written as operation "undo" with its target under restore_intent.
    EXPECT_EQ(text, fmt::format(R"({{"schema_version":1,"intent_id":"{}","review":{{"schema_version":1,"workspace_id":"{}",)"
                                R"("mount_lifetime":{},"record_id":"{}","frontier":"{}"}},)"
                                R"("operation":{{"operation":"undo","restore_intent":"{}"}}}})",
                                kV, kW, key32(0), kR, kF, kF));
    EXPECT_LE(text.size(), kRestoreRequestBound);
    const auto a = random_uuid(), b = random_uuid();
    EXPECT_NE(a, b);
    // The high nibble of byte 6 holds the UUID version, and 4 marks a random UUID. The inequality
    // of two draws is only a smoke check.
    EXPECT_EQ(a.bytes[6] >> 4, 4);
}

TEST(MergePreflight, OnlyAVerdictOnTheAskedConflictCounts)
{
    const auto conflict = *Uuid::parse(kV);
    auto text = [](const char* id, const std::string& explanation, const std::string& summary = "2 lines") {
        return fmt::format(R"({{"schema_version":1,"conflict_id":"{}","safe":true,"explanation":"{}","diff_summary":"{}"}})",
                           id, explanation, summary);
    };
    EXPECT_TRUE(parse_merge_preflight(text(kV, "Edits touch different paragraphs"), conflict));
    // Refused in turn: another conflict, the nil conflict, an empty explanation, a 513-byte
    // explanation, a 1025-byte summary, and a text padded with spaces to 4097 bytes, one past
    // kMergePreflightBound.
    const std::string refused[] = {
        text(kF, "another conflict"),
        text(kNil, "nil"),
        text(kV, ""),
        text(kV, std::string(513, 'x')),
        text(kV, "ok", std::string(1025, 'x')),
        text(kV, "ok") + std::string(4097 - text(kV, "ok").size(), ' '),
    };
    for (const auto& t : refused)
        EXPECT_FALSE(parse_merge_preflight(t, conflict)) << t.substr(0, 100);
}

} // namespace
} // namespace vask_collab
