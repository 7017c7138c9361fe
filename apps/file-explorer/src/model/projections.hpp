/*
 * Declares the typed records read from the synchronisation service's extended attributes:
 * availability, sharing, history and metadata. Each top-level record carries its own schema
 * version and record id. Every record lists its JSON keys in a static json_fields() tuple that
 * pairs each key with a member pointer. Tagged unions are wrappers around a std::variant, where
 * json_tag names the tag key and each alternative gives its json_name. Enums give their accepted
 * words through a json_names overload. Nested records are declared the same way down to integers,
 * strings, optionals and vectors, and defaulted equality compares every member.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "platform/base/json_record.hpp"
#include "platform/base/uuid.hpp"
#include "platform/collab/history_records.hpp"

// The records the synchronisation service publishes about an item in its "user.vask.*" extended
// attributes, each declared once as a table of its fields for the strict record reader. Readers
// and checks are in model/projection_readers.hpp.
namespace file_explorer {

namespace json = vask_base::json;
using Bytes32 = std::array<std::uint8_t, 32>;

// ---- Availability ----

struct NotResident {
    // An alternative with no payload declares only its json_name and no json_fields.
    // ReplicasUnknown and BearerLinkSubject have the same form.
    static constexpr std::string_view json_name = "not_resident";
    friend bool operator==(const NotResident&, const NotResident&) = default;
};
struct PartlyResident {
    static constexpr std::string_view json_name = "partial";
    // PartlyResident and Resident keep their counts under different keys, resident_bytes and
    // bytes. A field added to one does not carry over to the other.
    std::uint64_t resident_bytes = 0;
    static constexpr auto json_fields() { return std::tuple{json::field("resident_bytes", &PartlyResident::resident_bytes)}; }
    friend bool operator==(const PartlyResident&, const PartlyResident&) = default;
};
struct Resident {
    static constexpr std::string_view json_name = "resident";
    std::uint64_t bytes = 0;
    static constexpr auto json_fields() { return std::tuple{json::field("bytes", &Resident::bytes)}; }
    friend bool operator==(const Resident&, const Resident&) = default;
};
// How much of the content is on this device.
struct Residency {
    // The tag key is "state" here and in ReplicaEvidence, and "kind" in ShareSubject. Alternatives
    // within one variant must have distinct json_name values to be told apart.
    static constexpr std::string_view json_tag = "state";
    // A default-built Residency holds NotResident, the variant's first alternative.
    // ReplicaEvidence likewise starts as ReplicasUnknown and ShareSubject as PersonSubject.
    std::variant<NotResident, PartlyResident, Resident> value;
    friend bool operator==(const Residency&, const Residency&) = default;
};

struct ReplicasUnknown {
    static constexpr std::string_view json_name = "unknown";
    friend bool operator==(const ReplicasUnknown&, const ReplicasUnknown&) = default;
};
struct ReplicasKnown {
    static constexpr std::string_view json_name = "known";
    // reachable and durable are separate unsigned counts, and nothing in this type relates one to
    // the other.
    std::uint32_t reachable = 0;
    std::uint32_t durable = 0;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("reachable", &ReplicasKnown::reachable), json::field("durable", &ReplicasKnown::durable)};
    }
    friend bool operator==(const ReplicasKnown&, const ReplicasKnown&) = default;
};
// What is known of copies on other devices.
struct ReplicaEvidence {
    static constexpr std::string_view json_tag = "state";
    std::variant<ReplicasUnknown, ReplicasKnown> value;
    friend bool operator==(const ReplicaEvidence&, const ReplicaEvidence&) = default;
};

enum class TransferPhase { Idle, Queued, Downloading, Uploading, Verifying };
// Each json_names overload is chosen by the enum type of its unnamed argument and returns
// word-to-value pairs. TransferPhase, OfflinePolicy and GrantStatus use lower-case words, while
// SharePermission, ConflictStatus and ResolutionStrategy use capitalised ones. New entries should
// follow their enum's own style.
constexpr auto json_names(TransferPhase)
{
    using P = TransferPhase;
    return std::array{std::pair{std::string_view("idle"), P::Idle}, std::pair{std::string_view("queued"), P::Queued},
                      std::pair{std::string_view("downloading"), P::Downloading},
                      std::pair{std::string_view("uploading"), P::Uploading},
                      std::pair{std::string_view("verifying"), P::Verifying}};
}

struct TransferProgress {
    std::uint64_t completed_bytes = 0;
    // Optional, so progress can report completed bytes while the total size is still unknown.
    std::optional<std::uint64_t> total_bytes;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("completed_bytes", &TransferProgress::completed_bytes),
                          json::field("total_bytes", &TransferProgress::total_bytes)};
    }
    friend bool operator==(const TransferProgress&, const TransferProgress&) = default;
};

struct ProjectedTransfer {
    TransferPhase phase = TransferPhase::Idle;
    std::optional<TransferProgress> progress;
    // last_error, last_error_at_ms and error_truncated are three independent fields. No one of
    // them implies another in this type.
    std::optional<std::string> last_error;
    std::optional<std::uint64_t> last_error_at_ms;
    bool error_truncated = false;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("phase", &ProjectedTransfer::phase), json::field("progress", &ProjectedTransfer::progress),
                          json::field("last_error", &ProjectedTransfer::last_error),
                          json::field("last_error_at_ms", &ProjectedTransfer::last_error_at_ms),
                          json::field("error_truncated", &ProjectedTransfer::error_truncated)};
    }
    friend bool operator==(const ProjectedTransfer&, const ProjectedTransfer&) = default;
};

struct AvailabilityFreshness {
    // One optional timestamp per aspect: the metadata, the local content check and the replica
    // evidence. Each can be missing while the others are present.
    std::optional<std::uint64_t> metadata_observed_at_ms;
    std::optional<std::uint64_t> local_verified_at_ms;
    std::optional<std::uint64_t> replicas_observed_at_ms;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("metadata_observed_at_ms", &AvailabilityFreshness::metadata_observed_at_ms),
                          json::field("local_verified_at_ms", &AvailabilityFreshness::local_verified_at_ms),
                          json::field("replicas_observed_at_ms", &AvailabilityFreshness::replicas_observed_at_ms)};
    }
    friend bool operator==(const AvailabilityFreshness&, const AvailabilityFreshness&) = default;
};

enum class OfflinePolicy { Automatic, Pinned };
constexpr auto json_names(OfflinePolicy)
{
    return std::array{std::pair{std::string_view("automatic"), OfflinePolicy::Automatic},
                      std::pair{std::string_view("pinned"), OfflinePolicy::Pinned}};
}

// Where the item's content lives and what keeps it there ("user.vask.availability").
struct AvailabilityProjection {
    // Read as an ordinary field; nothing in this declaration compares it with an expected version.
    std::uint16_t schema_version = 0;
    // A plain string here, as in ShareProjection and HistoryProjection. MetadataProjection and
    // FileConflictV1 use vask_base::Uuid instead.
    std::string record_id;
    std::optional<std::string> current_version;
    Residency residency;
    ProjectedTransfer transfer;
    OfflinePolicy policy = OfflinePolicy::Automatic;
    bool policy_inherited = false;
    ReplicaEvidence replicas;
    AvailabilityFreshness freshness;
    static constexpr auto json_fields()
    {
        using A = AvailabilityProjection;
        return std::tuple{json::field("schema_version", &A::schema_version), json::field("record_id", &A::record_id),
                          json::field("current_version", &A::current_version), json::field("residency", &A::residency),
                          json::field("transfer", &A::transfer), json::field("policy", &A::policy),
                          json::field("policy_inherited", &A::policy_inherited, json::Presence::Optional),
                          json::field("replicas", &A::replicas), json::field("freshness", &A::freshness)};
    }
    friend bool operator==(const AvailabilityProjection&, const AvailabilityProjection&) = default;
};

// ---- Sharing ----

struct PersonSubject {
    static constexpr std::string_view json_name = "person";
    // A fixed 32-byte array (Bytes32), so the key always has exactly that length in memory.
    Bytes32 person{};
    static constexpr auto json_fields() { return std::tuple{json::field("person", &PersonSubject::person)}; }
    friend bool operator==(const PersonSubject&, const PersonSubject&) = default;
};
struct BearerLinkSubject {
    static constexpr std::string_view json_name = "bearer_link";
    friend bool operator==(const BearerLinkSubject&, const BearerLinkSubject&) = default;
};
// Who holds a grant: a person by public key, or anyone holding the link.
struct ShareSubject {
    static constexpr std::string_view json_tag = "kind";
    std::variant<PersonSubject, BearerLinkSubject> value;
    friend bool operator==(const ShareSubject&, const ShareSubject&) = default;
};

enum class SharePermission { View, Edit };
constexpr auto json_names(SharePermission)
{
    return std::array{std::pair{std::string_view("View"), SharePermission::View},
                      std::pair{std::string_view("Edit"), SharePermission::Edit}};
}
enum class GrantStatus { Active, Expired, Revoked, Exhausted };
constexpr auto json_names(GrantStatus)
{
    using S = GrantStatus;
    return std::array{std::pair{std::string_view("active"), S::Active}, std::pair{std::string_view("expired"), S::Expired},
                      std::pair{std::string_view("revoked"), S::Revoked},
                      std::pair{std::string_view("exhausted"), S::Exhausted}};
}

struct ShareGrantProjection {
    std::string grant_id;
    ShareSubject subject;
    SharePermission permission = SharePermission::View;
    std::optional<std::uint64_t> expires_at_ms;
    // The four flags and status are separate members, each read from its own key. This type keeps
    // no rule tying them together.
    bool revoked = false;
    bool expired = false;
    bool used = false;
    bool exhausted = false;
    GrantStatus status = GrantStatus::Active;
    std::uint32_t redemptions = 0;
    // max_redemptions may be absent, while redemptions always has a value that defaults to zero.
    std::optional<std::uint32_t> max_redemptions;
    static constexpr auto json_fields()
    {
        using G = ShareGrantProjection;
        return std::tuple{json::field("grant_id", &G::grant_id),       json::field("subject", &G::subject),
                          json::field("permission", &G::permission),   json::field("expires_at_ms", &G::expires_at_ms),
                          json::field("revoked", &G::revoked),         json::field("expired", &G::expired),
                          json::field("used", &G::used),               json::field("exhausted", &G::exhausted),
                          json::field("status", &G::status),           json::field("redemptions", &G::redemptions),
                          json::field("max_redemptions", &G::max_redemptions)};
    }
    friend bool operator==(const ShareGrantProjection&, const ShareGrantProjection&) = default;
};

// Sharing grants known for the item ("user.vask.share").
struct ShareProjection {
    std::uint16_t schema_version = 0;
    std::string record_id;
    std::uint64_t observed_at_ms = 0;
    // One entry per grant, in the order the record lists them.
    std::vector<ShareGrantProjection> grants;
    static constexpr auto json_fields()
    {
        using S = ShareProjection;
        return std::tuple{json::field("schema_version", &S::schema_version), json::field("record_id", &S::record_id),
                          json::field("observed_at_ms", &S::observed_at_ms), json::field("grants", &S::grants)};
    }
    friend bool operator==(const ShareProjection&, const ShareProjection&) = default;
};

// ---- History ----

using vask_collab::FileActor;
using vask_collab::FileProvenance;
using vask_collab::HistoryVersion;
using vask_collab::ProvenanceKind;

enum class ConflictStatus { Open, Resolved };
constexpr auto json_names(ConflictStatus)
{
    return std::array{std::pair{std::string_view("Open"), ConflictStatus::Open},
                      std::pair{std::string_view("Resolved"), ConflictStatus::Resolved}};
}
enum class ResolutionStrategy { KeepCurrent, UseOther, KeepBoth, Merge };
constexpr auto json_names(ResolutionStrategy)
{
    using S = ResolutionStrategy;
    return std::array{std::pair{std::string_view("KeepCurrent"), S::KeepCurrent},
                      std::pair{std::string_view("UseOther"), S::UseOther},
                      std::pair{std::string_view("KeepBoth"), S::KeepBoth}, std::pair{std::string_view("Merge"), S::Merge}};
}

struct ConflictResolution {
    ResolutionStrategy strategy = ResolutionStrategy::KeepCurrent;
    // result is a Uuid, and actor is the FileActor type shared with the history records.
    vask_base::Uuid result;
    FileActor actor;
    std::uint64_t timestamp_ms = 0;
    static constexpr auto json_fields()
    {
        using R = ConflictResolution;
        return std::tuple{json::field("strategy", &R::strategy), json::field("result", &R::result),
                          json::field("actor", &R::actor), json::field("timestamp_ms", &R::timestamp_ms)};
    }
    friend bool operator==(const ConflictResolution&, const ConflictResolution&) = default;
};

struct FileConflictV1 {
    vask_base::Uuid id;
    vask_base::Uuid record_id;
    // Conflicting versions are Uuids, while HistoryProjection::heads holds plain strings.
    std::vector<vask_base::Uuid> versions;
    ConflictStatus status = ConflictStatus::Open;
    // status and resolution are separate members, so a Resolved status and a present resolution
    // are each read on their own.
    std::optional<ConflictResolution> resolution;
    static constexpr auto json_fields()
    {
        using C = FileConflictV1;
        return std::tuple{json::field("id", &C::id), json::field("record_id", &C::record_id),
                          json::field("versions", &C::versions), json::field("status", &C::status),
                          json::field("resolution", &C::resolution)};
    }
    friend bool operator==(const FileConflictV1&, const FileConflictV1&) = default;
};

// Version history and conflicts of the item ("user.vask.history").
struct HistoryProjection {
    std::uint16_t schema_version = 0;
    std::string record_id;
    // Stored apart from the versions vector, with the two truncation flags next to the lists they
    // accompany.
    std::uint64_t total_versions = 0;
    bool versions_truncated = false;
    // Strings, unlike the Uuid identifiers used in FileConflictV1.
    std::vector<std::string> heads;
    std::vector<HistoryVersion> versions;
    bool conflicts_truncated = false;
    std::vector<FileConflictV1> conflicts;
    static constexpr auto json_fields()
    {
        using H = HistoryProjection;
        return std::tuple{json::field("schema_version", &H::schema_version),
                          json::field("record_id", &H::record_id),
                          json::field("total_versions", &H::total_versions),
                          json::field("versions_truncated", &H::versions_truncated),
                          json::field("heads", &H::heads),
                          json::field("versions", &H::versions),
                          json::field("conflicts_truncated", &H::conflicts_truncated),
                          json::field("conflicts", &H::conflicts)};
    }
    friend bool operator==(const HistoryProjection&, const HistoryProjection&) = default;
};

// ---- Metadata ----

struct FilePropertiesV1 {
    // A version of its own, separate from MetadataProjection::schema_version.
    std::uint16_t schema_version = 0;
    // Every property except schema_version is optional, so a record may carry any subset, for
    // example width and height with no duration or page count.
    std::optional<std::uint32_t> image_width;
    std::optional<std::uint32_t> image_height;
    std::optional<std::uint64_t> duration_ms;
    std::optional<std::uint32_t> page_count;
    std::optional<std::string> codec;
    std::optional<std::string> container;
    static constexpr auto json_fields()
    {
        using P = FilePropertiesV1;
        return std::tuple{json::field("schema_version", &P::schema_version), json::field("image_width", &P::image_width),
                          json::field("image_height", &P::image_height),     json::field("duration_ms", &P::duration_ms),
                          json::field("page_count", &P::page_count),         json::field("codec", &P::codec),
                          json::field("container", &P::container)};
    }
    friend bool operator==(const FilePropertiesV1&, const FilePropertiesV1&) = default;
};

// Descriptive metadata of a file's content ("user.vask.metadata").
struct MetadataProjection {
    std::uint16_t schema_version = 0;
    // A Uuid here, unlike the string record_id in the availability, share and history records.
    vask_base::Uuid record_id;
    FilePropertiesV1 properties;
    static constexpr auto json_fields()
    {
        using M = MetadataProjection;
        return std::tuple{json::field("schema_version", &M::schema_version), json::field("record_id", &M::record_id),
                          json::field("properties", &M::properties)};
    }
    friend bool operator==(const MetadataProjection&, const MetadataProjection&) = default;
};

} // namespace file_explorer
