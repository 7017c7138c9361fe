#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/json_record.hpp"
#include "platform/base/result.hpp"
#include "platform/base/uuid.hpp"

// The collaboration library's records of a file's version history: the versions the service
// lists, the pages of the checked history reads, and the checked-restore protocol (review,
// request, outcome, receipt). JSON as the service writes it; strict reading as every platform
// record (unknown keys refused, required fields present, UUIDs in a standard text form).
namespace vask_collab {

namespace json = vask_base::json;
using Key32 = std::array<std::uint8_t, 32>;
using vask_base::Uuid;

// ---- Versions ----

struct FileActor {
    Key32 person{};
    Key32 device{};
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("person", &FileActor::person), json::field("device", &FileActor::device)};
    }
    friend bool operator==(const FileActor&, const FileActor&) = default;
};

enum class ProvenanceKind { Create, Edit, Rename, Move, Delete, ConflictResolution, Restore };

// How a version came about: a word, or {"Restore": {"from": …}} for a restored version.
struct FileProvenance {
    ProvenanceKind kind = ProvenanceKind::Create;
    std::string restored_from; // the version a restore brought back (Restore only)
    friend bool operator==(const FileProvenance&, const FileProvenance&) = default;
};

// One version of a file. Identifiers are kept as their text: the summary projection lists them as
// the service wrote them, and only those that parse as UUIDs can be acted on.
struct HistoryVersion {
    std::string id;
    std::string record_id;
    std::vector<std::string> parents;
    FileActor actor;
    std::uint64_t timestamp_ms = 0;
    std::optional<Key32> content_hash;
    Key32 metadata_hash{};
    FileProvenance provenance;
    static constexpr auto json_fields()
    {
        using V = HistoryVersion;
        return std::tuple{json::field("id", &V::id),
                          json::field("record_id", &V::record_id),
                          json::field("parents", &V::parents),
                          json::field("actor", &V::actor),
                          json::field("timestamp_ms", &V::timestamp_ms),
                          json::field("content_hash", &V::content_hash),
                          json::field("metadata_hash", &V::metadata_hash),
                          json::field("provenance", &V::provenance)};
    }
    friend bool operator==(const HistoryVersion&, const HistoryVersion&) = default;
};

// ---- Checked history reads ----

// Which history a read answered from: the workspace, the mount's lifetime, the record and the
// revision the history was read at.
struct HistoryScope {
    Uuid workspace_id;
    Key32 mount_lifetime{};
    Uuid record_id;
    Uuid frontier;
    static constexpr auto json_fields()
    {
        using S = HistoryScope;
        return std::tuple{json::field("workspace_id", &S::workspace_id), json::field("mount_lifetime", &S::mount_lifetime),
                          json::field("record_id", &S::record_id), json::field("frontier", &S::frontier)};
    }
    friend bool operator==(const HistoryScope&, const HistoryScope&) = default;
};

// A page of versions, newest first; `next_after` names the version the next page starts after.
struct HistoryPage {
    HistoryScope scope;
    std::vector<HistoryVersion> versions;
    std::uint64_t total_versions = 0;
    std::vector<Uuid> heads;
    Uuid current_revision;
    std::optional<Uuid> next_after;
    friend bool operator==(const HistoryPage&, const HistoryPage&) = default;
};

struct HistoryVersionRead {
    HistoryScope scope;
    HistoryVersion version;
    friend bool operator==(const HistoryVersionRead&, const HistoryVersionRead&) = default;
};

enum class HistoryReadError { Stale, NotVisible, MissingVersion, InvalidRequest, Unavailable, TooLarge, NoContent };

using HistoryReadValue = std::variant<HistoryPage, HistoryVersionRead>;
using HistoryReadResult = std::variant<HistoryReadValue, HistoryReadError>;

// What a history read query asks for; its attribute name says it.
struct HistoryReadQuery {
    enum class Kind { Page, Version, Content } kind = Kind::Page;
    std::uint32_t limit = 0;       // Page: 1 to kMaxPageVersions versions
    std::optional<Uuid> after;     // Page: the version the page starts after; none for the newest
    Uuid version;                  // Version, Content

    static HistoryReadQuery page(std::uint32_t limit, std::optional<Uuid> after = std::nullopt)
    {
        return {Kind::Page, limit, after, {}};
    }
    static HistoryReadQuery one_version(Uuid id) { return {Kind::Version, 0, std::nullopt, id}; }
    static HistoryReadQuery content(Uuid id) { return {Kind::Content, 0, std::nullopt, id}; }

    // The attribute the query is read from:
    //   "user.vask.history-read.page.<N>"                 the newest N versions
    //   "user.vask.history-read.page.<N>.after.<uuid>"    the N versions after <uuid>
    //   "user.vask.history-read.version.<uuid>"           one version
    //   "user.vask.history-content.<uuid>"                one version's recorded content (raw bytes)
    // N is decimal; UUIDs are lower-case hyphenated. The first three hold a history read response.
    std::string xattr_name() const;
    friend bool operator==(const HistoryReadQuery&, const HistoryReadQuery&) = default;
};

inline constexpr std::uint32_t kMaxPageVersions = 32;

// ---- Checked restore ----

// What the service checked before a restore may be asked for: the history it will be applied to.
struct RestoreReview {
    std::uint16_t schema_version = 1;
    Uuid workspace_id;
    Key32 mount_lifetime{};
    Uuid record_id;
    Uuid frontier;
    static constexpr auto json_fields()
    {
        using R = RestoreReview;
        return std::tuple{json::field("schema_version", &R::schema_version), json::field("workspace_id", &R::workspace_id),
                          json::field("mount_lifetime", &R::mount_lifetime), json::field("record_id", &R::record_id),
                          json::field("frontier", &R::frontier)};
    }
    friend bool operator==(const RestoreReview&, const RestoreReview&) = default;
};

// What an applied restore did: which version it brought back, over which revision, and the new
// revision it made; an undo or redo names the restore or undo it compensates.
struct RestoreReceipt {
    std::uint16_t schema_version = 1;
    Uuid intent_id;
    Uuid workspace_id;
    Key32 mount_lifetime{};
    Uuid record_id;
    Uuid selected_version;
    Uuid prior_revision;
    json::AnyValue prior_reference; // the service's own account of the prior content
    Uuid restored_revision;
    std::optional<Uuid> compensates;
    static constexpr auto json_fields()
    {
        using R = RestoreReceipt;
        return std::tuple{json::field("schema_version", &R::schema_version),
                          json::field("intent_id", &R::intent_id),
                          json::field("workspace_id", &R::workspace_id),
                          json::field("mount_lifetime", &R::mount_lifetime),
                          json::field("record_id", &R::record_id),
                          json::field("selected_version", &R::selected_version),
                          json::field("prior_revision", &R::prior_revision),
                          json::field("prior_reference", &R::prior_reference),
                          json::field("restored_revision", &R::restored_revision),
                          json::field("compensates", &R::compensates)};
    }
    friend bool operator==(const RestoreReceipt&, const RestoreReceipt&) = default;
};

enum class OutcomeKind {
    Applied,
    Unchanged,
    RecoveryPending,
    ReviewRequired,
    NotVisible,
    ReadOnly,
    PendingWrites,
    UnsupportedOwner,
    Unavailable,
    InvalidRequest,
};
// "applied", "unchanged", …: the outcome's name as the service spells it.
std::string_view outcome_name(OutcomeKind kind);

// How a checked history request ended. An applied restore carries its receipt; an unchanged one
// (its intent was applied before) the intent and review; the others only their kind, and a text
// where one says more than the kind.
struct CheckedOutcome {
    OutcomeKind kind = OutcomeKind::Unavailable;
    std::optional<RestoreReceipt> receipt;
    std::optional<Uuid> intent_id;
    std::optional<RestoreReview> review;
    std::string detail;
    friend bool operator==(const CheckedOutcome&, const CheckedOutcome&) = default;
};

// What a restore request asks: bring back a version, undo an applied restore, or redo an undone one.
struct RestoreOperation {
    enum class Kind { Restore, Undo, Redo } kind = Kind::Restore;
    Uuid target; // the version (Restore), the restore's intent (Undo), the undo's intent (Redo)
    friend bool operator==(const RestoreOperation&, const RestoreOperation&) = default;
};

struct RestoreRequest {
    Uuid intent_id;
    RestoreReview review;
    RestoreOperation operation;
    friend bool operator==(const RestoreRequest&, const RestoreRequest&) = default;
};

// The attributes of the checked-restore protocol, on the file itself.
inline constexpr const char* kHistoryReviewAttribute = "user.vask.history-review";
inline constexpr const char* kHistoryRestoreAttribute = "user.vask.history-restore";
inline constexpr const char* kHistoryResultPrefix = "user.vask.history-result."; // + the intent's UUID
inline constexpr std::size_t kHistoryValueBound = 61440;
inline constexpr std::size_t kVersionContentBound = 49152;
inline constexpr std::size_t kRestoreRequestBound = 1024;

// ---- Merge preflight ----

// The service's verdict on merging the two revisions of a conflict: whether it proved the changes
// do not overlap, why, and what the merge would change.
struct MergePreflight {
    std::uint16_t schema_version = 1;
    Uuid conflict_id;
    bool safe = false;
    std::string explanation;
    std::string diff_summary;
    static constexpr auto json_fields()
    {
        using M = MergePreflight;
        return std::tuple{json::field("schema_version", &M::schema_version), json::field("conflict_id", &M::conflict_id),
                          json::field("safe", &M::safe), json::field("explanation", &M::explanation),
                          json::field("diff_summary", &M::diff_summary)};
    }
    friend bool operator==(const MergePreflight&, const MergePreflight&) = default;
};
inline constexpr const char* kMergePreflightPrefix = "user.vask.merge-preflight."; // + the conflict's UUID
inline constexpr std::size_t kMergePreflightBound = 4096;

// The preflight of `conflict` in `text`: none when the text is longer than its bound, does not
// parse, has another schema version, names another (or the nil) conflict, or has an explanation
// outside 1–512 bytes or a summary above 1024 bytes.
std::optional<MergePreflight> parse_merge_preflight(std::string_view text, const Uuid& conflict);

// ---- Reading and writing ----

// A history read response: {"schema_version":1,"result":{"Ok":{"kind":"Page"|"Version",…}}} or
// {"schema_version":1,"result":{"Err":"Stale"|…}}. None when it is not one.
std::optional<HistoryReadResult> parse_history_read_response(std::string_view text);

// A review response: {"schema_version":1,"result":{"Ok":<review>}} or {… {"Err":<outcome>}}. An
// unusable text, or a review that fails check_review, is an invalid_request outcome.
std::variant<RestoreReview, CheckedOutcome> parse_review_response(std::string_view text);

// A restore result: {"schema_version":1,"outcome":<outcome>}; none when it is not one.
std::optional<CheckedOutcome> parse_checked_response(std::string_view text);

// Whether a review may be used: its schema version is 1 and its workspace, record and frontier are
// not nil.
bool check_review(const RestoreReview& review);

// The request's JSON, keys in protocol order.
std::string encode_restore_request(const RestoreRequest& request);

// A fresh random (version 4) UUID, for intents.
Uuid random_uuid();

} // namespace vask_collab

template <>
struct vask_base::json::Reader<vask_collab::FileProvenance> {
    static bool read(const Value& v, vask_collab::FileProvenance& out);
};
