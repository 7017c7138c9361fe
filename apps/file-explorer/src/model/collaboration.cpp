/*
 * Turns the sync projections on a DirectoryEntry into display text: short accessible labels, the
 * collaboration lines of the Properties sheet and the Availability sheet. Every string comes from
 * i18n::message or message_with_args under a message id, and numeric arguments are passed as
 * doubles. The anonymous helpers map a transfer phase or residency alternative to a message id and
 * are shared by the public functions. None of the functions keep state; each reads only the entry
 * it is given.
 */
#include "model/collaboration.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "i18n/messages.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/uuid.hpp"

namespace file_explorer {

namespace {

// Message arguments are numbers the catalogue writes; counts beyond the signed 64-bit range are
// clamped to it.
double count_arg(std::uint64_t n)
{
    // For example, a count of 2^64 − 1 is clamped to 2^63 − 1, which the double conversion then
    // rounds to 2^63.
    constexpr auto kMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return double(std::min(n, kMax));
}

const char* phase_label_id(TransferPhase phase)
{
    // Idle yields nullptr so that collaboration_labels falls through to the residency label
    // instead of naming a phase.
    switch (phase) {
    case TransferPhase::Idle: return nullptr;
    case TransferPhase::Queued: return "files-a11y-transfer-queued";
    case TransferPhase::Downloading: return "files-a11y-downloading";
    case TransferPhase::Uploading: return "files-a11y-uploading";
    case TransferPhase::Verifying: return "files-a11y-verifying";
    }
    // Reached only for a value outside the listed enumerators.
    return nullptr;
}

const char* residency_label_id(const Residency& residency)
{
    // Any alternative other than NotResident or PartlyResident is read as fully resident.
    return std::visit(
        [](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, NotResident>)
                return "files-a11y-online-only";
            else if constexpr (std::is_same_v<R, PartlyResident>)
                return "files-a11y-partly-offline";
            else
                return "files-a11y-available-offline";
        },
        residency.value);
}

const char* transfer_state_id(TransferPhase phase)
{
    // Unlike phase_label_id, Idle has its own text here, because the Availability sheet always
    // states a transfer state.
    switch (phase) {
    case TransferPhase::Idle: return "files-transfer-idle";
    case TransferPhase::Queued: return "files-transfer-queued";
    case TransferPhase::Downloading: return "files-transfer-downloading";
    case TransferPhase::Uploading: return "files-transfer-uploading";
    case TransferPhase::Verifying: return "files-transfer-verifying";
    }
    // Reached only for a value outside the listed enumerators.
    return "files-transfer-idle";
}

} // namespace

std::size_t active_grant_count(const ShareProjection& share)
{
    return std::size_t(std::ranges::count(share.grants, GrantStatus::Active, &ShareGrantProjection::status));
}

std::size_t open_conflict_count(const HistoryProjection& history)
{
    return std::size_t(std::ranges::count(history.conflicts, ConflictStatus::Open, &FileConflictV1::status));
}

// True only when a history projection is present and holds at least one Open conflict.
bool has_open_conflict(const DirectoryEntry& entry) { return entry.sync().history && open_conflict_count(*entry.sync().history) > 0; }

std::vector<std::string> collaboration_labels(const DirectoryEntry& entry)
{
    std::vector<std::string> labels;
    // An availability projection takes precedence; the older sync_state is used only when it is
    // absent. With it, exactly one state label comes first: a recorded transfer error beats an
    // active phase, and an active phase beats residency.
    if (const auto& a = entry.sync().availability) {
        if (a->transfer.last_error)
            labels.push_back(i18n::message("files-a11y-transfer-failed"));
        else if (const char* id = phase_label_id(a->transfer.phase))
            labels.push_back(i18n::message(id));
        else
            labels.push_back(i18n::message(residency_label_id(a->residency)));
        // Pinned is the only policy that adds a label; the inherited flag picks the wording for a
        // pin set on a parent.
        if (a->policy == OfflinePolicy::Pinned)
            labels.push_back(i18n::message(a->policy_inherited ? "files-a11y-kept-offline-parent" : "files-a11y-kept-offline"));
        // Any non-zero durable replica count counts as durably replicated; an unknown replica
        // state still adds its own label.
        if (const auto* known = std::get_if<ReplicasKnown>(&a->replicas.value))
            labels.push_back(i18n::message(known->durable != 0 ? "files-a11y-durably-replicated"
                                                                : "files-a11y-not-durably-replicated"));
        else
            labels.push_back(i18n::message("files-a11y-replica-unknown"));
    } else if (entry.sync().sync_state) {
        switch (*entry.sync().sync_state) {
        case SyncState::Local: labels.push_back(i18n::message("files-a11y-available-offline")); break;
        case SyncState::Projected: labels.push_back(i18n::message("files-a11y-online-only")); break;
        case SyncState::Downloading: labels.push_back(i18n::message("files-a11y-downloading")); break;
        }
    }
    // A share projection always adds a label, even when no grant is active (count 0).
    if (entry.sync().share)
        labels.push_back(
            i18n::message_with_args("files-a11y-shared-recipients", {{"count", count_arg(active_grant_count(*entry.sync().share))}}));
    if (has_open_conflict(entry))
        labels.push_back(i18n::message("files-a11y-version-conflict"));
    return labels;
}

std::string residency_text(const AvailabilityProjection& availability)
{
    return std::visit(
        [](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, NotResident>)
                return i18n::message("files-residency-metadata-only");
            else if constexpr (std::is_same_v<R, PartlyResident>)
                return i18n::message_with_args("files-residency-partly-local", {{"bytes", count_arg(r.resident_bytes)}});
            else
                return i18n::message_with_args("files-residency-local", {{"bytes", count_arg(r.bytes)}});
        },
        availability.residency.value);
}

// Seconds are truncated. For example, 3,725,000 ms gives 3725 s; since this is at least 3,600,000
// ms the result is "1:02:05". 3,599,999 ms gives "59:59" and 59,999 ms gives "0:59".
std::string format_duration(std::uint64_t milliseconds)
{
    const std::uint64_t seconds = milliseconds / 1000;
    if (milliseconds >= 3'600'000)
        return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

std::vector<std::string> collaboration_property_lines(const DirectoryEntry& entry)
{
    std::vector<std::string> lines;
    // Lines follow a fixed order: record, content hash, media metadata, on-device state, sharing,
    // history. Each is added only when its source is present.
    if (entry.sync().record_id) {
        lines.push_back(
            i18n::message_with_args("files-property-collaborative-record", {{"record", vask_base::Uuid{*entry.sync().record_id}.text()}}));
    }
    if (entry.sync().content_hash)
        lines.push_back(i18n::message_with_args(
            "files-property-content", {{"hash", vask_base::to_hex(std::span(entry.sync().content_hash->data(), 8))}}));
    if (entry.sync().metadata) {
        const auto& p = entry.sync().metadata->properties;
        // Dimensions need both width and height; a single one is not shown.
        if (p.image_width && p.image_height)
            lines.push_back(i18n::message_with_args("files-property-dimensions",
                                                    {{"width", double(*p.image_width)}, {"height", double(*p.image_height)}}));
        if (p.duration_ms)
            lines.push_back(i18n::message_with_args("files-property-duration", {{"duration", format_duration(*p.duration_ms)}}));
        if (p.page_count)
            lines.push_back(i18n::message_with_args("files-property-pages", {{"count", double(*p.page_count)}}));
        if (p.codec)
            lines.push_back(i18n::message_with_args("files-property-codec", {{"codec", *p.codec}}));
        if (p.container)
            lines.push_back(i18n::message_with_args("files-property-container", {{"container", *p.container}}));
    }
    if (entry.sync().availability)
        lines.push_back(i18n::message_with_args("files-property-on-device", {{"state", residency_text(*entry.sync().availability)}}));
    if (entry.sync().share)
        lines.push_back(
            i18n::message_with_args("files-property-sharing", {{"count", count_arg(active_grant_count(*entry.sync().share))}}));
    if (entry.sync().history)
        lines.push_back(i18n::message_with_args("files-property-history",
                                                {{"versions", count_arg(entry.sync().history->total_versions)},
                                                 {"conflicts", count_arg(open_conflict_count(*entry.sync().history))}}));
    return lines;
}

AvailabilitySheetText availability_sheet_text(const DirectoryEntry& entry)
{
    AvailabilitySheetText text;
    // Precondition: the entry must have an availability projection, because it is dereferenced
    // without a check.
    const auto& a = *entry.sync().availability;
    text.title = i18n::message_with_args("files-availability-title", {{"name", entry.name}});
    text.summary = std::visit(
        [](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, NotResident>)
                return i18n::message("files-not-stored");
            else if constexpr (std::is_same_v<R, PartlyResident>)
                return i18n::message_with_args("files-partly-stored", {{"bytes", count_arg(r.resident_bytes)}});
            else
                return i18n::message_with_args("files-stored", {{"bytes", count_arg(r.bytes)}});
        },
        a.residency.value);
    // An Automatic policy ignores policy_inherited; otherwise the flag picks between the parent's
    // pin and the item's own.
    text.lines.push_back(a.policy == OfflinePolicy::Automatic ? i18n::message("files-automatic-storage")
                         : a.policy_inherited                  ? i18n::message("files-kept-offline-parent")
                                                               : i18n::message("files-kept-offline"));
    if (const auto* known = std::get_if<ReplicasKnown>(&a.replicas.value))
        text.lines.push_back(i18n::message_with_args("files-replica-counts",
                                                     {{"reachable", double(known->reachable)}, {"durable", double(known->durable)}}));
    else
        text.lines.push_back(i18n::message("files-replica-unverified"));
    // A recorded error text is shown as it stands, in place of the transfer state line.
    if (a.transfer.last_error)
        text.lines.push_back(*a.transfer.last_error);
    else
        text.lines.push_back(
            i18n::message_with_args("files-transfer-state", {{"state", i18n::message(transfer_state_id(a.transfer.phase))}}));
    return text;
}

} // namespace file_explorer
