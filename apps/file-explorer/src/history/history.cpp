/*
 * Provides a file's history and conflict actions in the explorer: menu entries that restore an
 * earlier version or resolve open conflicts, and handling of the actions those entries raise.
 * Conflict resolution writes a JSON request into an extended attribute on the file from a
 * background worker, and the outcome returns as ApplyHistoryChange, which re-reads the history.
 * Merge review opens a sheet, reads a preflight attribute in the background, and replaces the
 * sheet when ApplyMergePreflight arrives for the same conflict and version. m_pending limits
 * history changes to one at a time, and m_review ties preflight answers to the sheet being shown.
 */
#include "history/history.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "explorer/background_inbox.hpp"
#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "explorer/menu.hpp"
#include "i18n/messages.hpp"
#include "model/sync_facets.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/utf8.hpp"
#include "platform/base/xattr.hpp"
#include "sharing/sharing.hpp"

namespace file_explorer::history {

namespace {

using vask_base::Uuid;

constexpr const char* kHistoryControlAttribute = "user.vask.history-control";
// Largest encoded resolution request, in bytes, that the worker will write; a larger one fails
// before the file is touched.
constexpr std::size_t kHistoryControlBound = 1024;
constexpr const char* kFailureId = "files.history_failed";
constexpr const char* kAppId = "org.vask.Files";

// Empty result marking a history change that finished without error.
struct ChangeDone {};

// "0a1b2c3d": the first 8 of the 32 hexadecimal digits of a conflict's id.
std::string conflict_short(const Uuid& id) { return vask_base::to_hex(std::span(id.bytes).first(4)); }

// The first 6 bytes of a key as 12 hexadecimal digits.
std::string key_short(const Bytes32& key) { return vask_base::to_hex(std::span(key).first(6)); }

// Only .txt and .pdoc names get a merge-review entry; the comparison is exact, so notes.TXT is not
// mergeable.
bool mergeable_name(const std::filesystem::path& path)
{
    const auto extension = path.extension().string();
    return extension == ".txt" || extension == ".pdoc";
}

// Notice shown while a resolution runs; any strategy not named here, such as Merge, shows the
// merging message.
const char* progress_id(std::string_view strategy)
{
    if (strategy == "KeepCurrent")
        return "files-keeping-current";
    if (strategy == "UseOther")
        return "files-applying-other";
    if (strategy == "KeepBoth")
        return "files-strategy-keep-both";
    return "files-merging-versions";
}

const char* action_id(const FileProvenance& provenance)
{
    switch (provenance.kind) {
    case ProvenanceKind::Create: return "files-history-action-created";
    case ProvenanceKind::Edit: return "files-history-action-edited";
    case ProvenanceKind::Rename: return "files-history-action-renamed";
    case ProvenanceKind::Move: return "files-history-action-moved";
    case ProvenanceKind::Delete: return "files-history-action-deleted";
    case ProvenanceKind::ConflictResolution: return "files-history-action-conflict-resolved";
    case ProvenanceKind::Restore: return "files-history-action-restored";
    }
    // Reached only for a kind outside the listed enumerators.
    return "files-history-action-changed";
}

// The 64-bit FNV-1a hash of `text`.
std::uint64_t fnv1a(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

// Handles of the two background kinds this feature registers.
struct Feature::Workers {
    BackgroundInbox::Kind<ChangeDone> change;
    BackgroundInbox::Kind<action::ApplyMergePreflight> preflight;
};

// Registers both kinds with the inbox on the first call and returns the same set afterwards, so
// later calls ignore the inbox passed in. The change kind turns a failure into ApplyHistoryChange
// carrying its text, and a success into one with no failure.
Feature::Workers& Feature::workers(BackgroundInbox& background)
{
    if (!m_workers) {
        m_workers = std::make_shared<Workers>();
        m_workers->change = background.add_kind<ChangeDone>(
            BackgroundKindOptions{std::string(kFailureId)}, [](vask_base::Result<ChangeDone> outcome) -> ExplorerAction {
                return action::ApplyHistoryChange{outcome ? std::nullopt : std::optional(outcome.error().text)};
            });
        // A preflight that could not be read is the unavailable answer, which the sheet shows.
        m_workers->preflight = background.add_kind<action::ApplyMergePreflight>(
            BackgroundKindOptions{std::string(kFailureId)},
            [](vask_base::Result<action::ApplyMergePreflight> outcome) -> ExplorerAction {
                return outcome ? *outcome : action::ApplyMergePreflight{};
            });
    }
    return *m_workers;
}

// Walks the versions from the end of the list backwards and returns the first that is not a head,
// has a content hash and has an id that parses; for versions A, B, C where C is a head and B has
// no hash, the result is A.
std::optional<Uuid> restore_target(const HistoryProjection& history)
{
    for (auto v = history.versions.rbegin(); v != history.versions.rend(); ++v) {
        if (std::ranges::find(history.heads, v->id) != history.heads.end() || !v->content_hash)
            continue;
        if (auto id = Uuid::parse(v->id))
            return id;
    }
    return std::nullopt;
}

std::vector<MenuEntry> conflict_menu_items(const DirectoryEntry& entry)
{
    std::vector<MenuEntry> items;
    const auto& sync = entry.sync();
    if (!sync.history)
        return items;
    for (const auto& conflict : sync.history->conflicts) {
        if (conflict.status != ConflictStatus::Open)
            continue;
        // Collects this conflict's versions by parsing each history version id and looking it up
        // in the conflict's version list; ids that do not parse are skipped.
        std::vector<const HistoryVersion*> matched;
        for (const auto& version : sync.history->versions) {
            auto id = Uuid::parse(version.id);
            if (id && std::ranges::find(conflict.versions, *id) != conflict.versions.end())
                matched.push_back(&version);
        }
        // A version counts as current when it has a content hash equal to the file's.
        auto is_current = [&](const HistoryVersion* v) { return v->content_hash && v->content_hash == sync.content_hash; };
        if (std::ranges::count_if(matched, is_current) != 1)
            continue; // without exactly one current version there is nothing safe to offer
        const HistoryVersion* current = *std::ranges::find_if(matched, is_current);
        const auto short_id = conflict_short(conflict.id);
        items.push_back(MenuEntry{i18n::message_with_args("files-resolve-keep-current", {{"conflict", short_id}}),
                                  action::ResolveConflict{"KeepCurrent", conflict.id.text(), current->id, std::nullopt}});
        // For every other matched version: a use-other entry labelled with the first 12 hex digits
        // of its device key, and, for mergeable names, a merge-review entry as well.
        for (const HistoryVersion* other : matched) {
            if (other == current)
                continue;
            const auto device = key_short(other->actor.device);
            items.push_back(MenuEntry{
                i18n::message_with_args("files-resolve-use-other", {{"conflict", short_id}, {"device", device}}),
                action::ResolveConflict{"UseOther", conflict.id.text(), other->id, std::nullopt}});
            if (mergeable_name(entry.path()))
                items.push_back(menu_item("files-merge-review-menu", action::ReviewMerge{conflict.id.text(), other->id, device}));
        }
    }
    return items;
}

std::string encode_resolution(const Uuid& conflict, std::string_view strategy, const Uuid& version)
{
    // Doubled braces are literal braces in fmt, so the output reads
    // {"schema_version":1,"operation":{"operation":"resolve_conflict","conflict_id":"…","strategy":"…","version_id":"…"}}
    // with both uuids as text.
    return fmt::format(R"({{"schema_version":1,"operation":{{"operation":"resolve_conflict","conflict_id":"{}",)"
                       R"("strategy":"{}","version_id":"{}"}}}})",
                       conflict.text(), strategy, version.text());
}

std::vector<MenuEntry> Feature::menu_items(const DirectoryEntry& entry) const
{
    std::vector<MenuEntry> items;
    if (!entry.sync().history)
        return items;
    // The restore entry comes first in the menu, ahead of the conflict entries.
    if (auto target = restore_target(*entry.sync().history))
        items.push_back(menu_item("files-restore-previous", action::RestorePrevious{target->text()}));
    std::ranges::move(conflict_menu_items(entry), std::back_inserter(items));
    return items;
}

Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    return std::visit(
        [&](const auto& a) -> Applied {
            using A = std::decay_t<decltype(a)>;
            // Show and open reach the history view without a version; select and restore-previous
            // open it at a.version.
            if constexpr (std::is_same_v<A, action::ShowHistory> || std::is_same_v<A, action::OpenHistory>) {
                return open_history(explorer, std::nullopt);
            } else if constexpr (std::is_same_v<A, action::SelectHistoryVersion> || std::is_same_v<A, action::RestorePrevious>) {
                return open_history(explorer, a.version);
            } else if constexpr (std::is_same_v<A, action::ResolveConflict>) {
                return resolve(a, explorer);
            } else if constexpr (std::is_same_v<A, action::ReviewMerge>) {
                return review_merge(a, explorer);
            } else if constexpr (std::is_same_v<A, action::ApplyMergePreflight>) {
                return apply_preflight(a, explorer);
            } else if constexpr (std::is_same_v<A, action::CloseMergeReview>) {
                m_review.reset();
                return Applied::unchanged();
            } else if constexpr (std::is_same_v<A, action::HandOffVersion>) {
                return hand_off(a, explorer);
            } else {
                static_assert(std::is_same_v<A, action::ApplyHistoryChange>);
                // The pending path is cleared before the failure check, so a failed change does
                // not block the next resolution.
                auto path = std::exchange(m_pending, std::nullopt);
                if (a.failure) {
                    explorer.set_notice(*a.failure);
                    return Applied::done();
                }
                explorer.set_notice(m_success_notice.empty() ? i18n::message("files-history-change-saved") : m_success_notice);
                // On success the history is read again from the file that was changed and stored
                // on that entry.
                if (path) {
                    auto history = read_history(path->c_str());
                    explorer.edit_entry(*path, [&](DirectoryEntry& entry) { entry.edit_sync().history = std::move(history); });
                }
                return Applied::done();
            }
        },
        action);
}

// Needs a primary entry with history; a version that does not parse as a uuid leaves everything
// unchanged rather than opening at the latest version.
Applied Feature::open_history(ExplorerContext& explorer, std::optional<std::string> version)
{
    const DirectoryEntry* primary = explorer.primary_entry();
    if (!primary)
        return Applied::unchanged();
    const auto& entry = *primary;
    if (!entry.sync().history)
        return Applied::unchanged();
    std::optional<Uuid> at;
    if (version) {
        at = Uuid::parse(*version);
        if (!at)
            return Applied::unchanged();
    }
    return explorer.open_history(entry.path(), at) ? Applied::done() : Applied::unchanged();
}

Applied Feature::resolve(const action::ResolveConflict& a, ExplorerContext& explorer)
{
    // Every refusal is shown as a notice and also returned as a failure.
    auto refuse = [&](std::string text) {
        explorer.set_notice(text);
        return Applied::failed(std::move(text), false);
    };
    // Only one history change may be in flight. Because the checks run in this order, a pending
    // change is reported before any selection or argument problem.
    if (m_pending)
        return refuse(i18n::message("files-history-change-pending"));
    const DirectoryEntry* entry = explorer.single_selected_entry();
    if (!entry || !entry->sync().history)
        return refuse(i18n::message("files-select-file-with-history"));
    const auto conflict = Uuid::parse(a.conflict);
    const auto version = Uuid::parse(a.version);
    constexpr std::string_view kStrategies[] = {"KeepCurrent", "UseOther", "KeepBoth", "Merge"};
    // The strategy is checked against the four supported names before either id is parsed.
    if (std::ranges::find(kStrategies, a.strategy) == std::end(kStrategies))
        return refuse(i18n::message("files-conflict-strategy-unsupported"));
    if (!conflict || !version)
        return refuse(i18n::message("files-conflict-encode-failed"));

    auto& background = explorer.background();
    auto& kinds = workers(background);
    const auto path = entry->path();
    // The request is encoded on this thread and captured; the size check and the attribute write
    // both run in the background worker.
    auto work = [path, request = encode_resolution(*conflict, a.strategy, *version)]() -> vask_base::Result<ChangeDone> {
        if (request.size() > kHistoryControlBound)
            return vask_base::failure(i18n::message("files-conflict-request-too-large"));
        if (auto written = vask_base::write_attribute(path.c_str(), kHistoryControlAttribute, request); !written)
            return vask_base::failure(
                i18n::message_with_args("files-conflict-resolve-failed", {{"error", written.error().text}}));
        return ChangeDone{};
    };
    // The start is tied to the current load generation and to the action's invocation; if it
    // cannot start, nothing is marked pending.
    if (auto started = background.start<ChangeDone>(kinds.change, std::move(work), explorer.load_generation(), a.invocation);
        !started)
        return refuse(started.error().text);
    // Set only after a successful start; ApplyHistoryChange clears it and shows the success
    // notice.
    m_pending = path;
    m_success_notice = i18n::message("files-conflict-resolved-signed");
    explorer.set_notice(i18n::message(progress_id(a.strategy)));
    return Applied::started();
}

Applied Feature::review_merge(const action::ReviewMerge& a, ExplorerContext& explorer)
{
    const DirectoryEntry* entry = explorer.single_selected_entry();
    const auto conflict = Uuid::parse(a.conflict);
    if (!entry || !entry->sync().history || !conflict)
        return Applied::unchanged();
    // Stored before the read starts, so apply_preflight can drop answers for any other conflict or
    // version.
    m_review = Review{a.conflict, a.version, entry->name, a.device};
    // A placeholder sheet is shown at once and replaced when the preflight answer arrives.
    Sheet sheet;
    sheet.title = i18n::message_with_args("files-merge-review-title", {{"name", entry->name}});
    sheet.summary = i18n::message("files-merge-review-checking");
    sheet.lines = {i18n::message_with_args("files-merge-review-incoming", {{"device", a.device}}),
                   i18n::message("files-merge-review-checking-detail")};
    sheet.on_dismiss = action::CloseMergeReview{};
    explorer.open_sheet(std::move(sheet));

    auto& background = explorer.background();
    auto& kinds = workers(background);
    // Reads the attribute named by the preflight prefix followed by the conflict's uuid text,
    // bounded by kMergePreflightBound; a failed read or an absent value leaves preflight empty.
    auto work = [path = entry->path(), conflict = *conflict, a]() -> vask_base::Result<action::ApplyMergePreflight> {
        action::ApplyMergePreflight answer{a.conflict, a.version, std::nullopt};
        const auto name = vask_collab::kMergePreflightPrefix + conflict.text();
        auto value = vask_base::read_attribute(path.c_str(), name.c_str(), vask_collab::kMergePreflightBound);
        if (value && *value)
            answer.preflight = vask_collab::parse_merge_preflight(**value, conflict);
        return answer;
    };
    (void)background.start<action::ApplyMergePreflight>(kinds.preflight, std::move(work), explorer.load_generation());
    return Applied::done();
}

Applied Feature::apply_preflight(const action::ApplyMergePreflight& a, ExplorerContext& explorer)
{
    if (!m_review || m_review->conflict != a.conflict || m_review->version != a.version)
        return Applied::unchanged(); // an answer for a review no longer shown
    Sheet sheet;
    sheet.title = i18n::message_with_args("files-merge-review-title", {{"name", m_review->name}});
    sheet.on_dismiss = action::CloseMergeReview{};
    // Three outcomes: no preflight and an unsafe preflight both report that review is needed and
    // nothing can be applied, while only a safe preflight adds a non-destructive confirm that
    // sends a Merge resolution.
    if (!a.preflight) {
        sheet.summary = i18n::message("files-merge-review-needs-review");
        sheet.lines = {i18n::message("files-merge-review-unavailable"), i18n::message("files-merge-review-no-apply")};
    } else if (a.preflight->safe) {
        sheet.summary = i18n::message("files-merge-review-safe");
        sheet.lines = {a.preflight->explanation, a.preflight->diff_summary, i18n::message("files-merge-review-undo")};
        sheet.confirmation = SheetConfirmation{.label_id = "files-merge-apply-safe",
                                               .loss_id = "files-merge-apply-safe-detail",
                                               .destructive = false,
                                               .action = action::ResolveConflict{"Merge", a.conflict, a.version, std::nullopt}};
    } else {
        sheet.summary = i18n::message("files-merge-review-needs-review");
        sheet.lines = {a.preflight->explanation, a.preflight->diff_summary, i18n::message("files-merge-review-no-apply")};
    }
    // The explanation or diff summary may be empty, and empty lines are removed so the sheet draws
    // no blank rows.
    std::erase_if(sheet.lines, [](const std::string& line) { return line.empty(); });
    explorer.open_sheet(std::move(sheet));
    return Applied::done();
}

Applied Feature::hand_off(const action::HandOffVersion& a, ExplorerContext& explorer)
{
    const auto record = Uuid::parse(a.record);
    if (!record)
        return Applied::unchanged();
    // Only the first entry with a matching record id and a history is considered; if that entry
    // lacks the version, the search stops there.
    for (const auto& entry : explorer.entries()) {
        if (!entry.sync().record_id || *entry.sync().record_id != record->bytes || !entry.sync().history)
            continue;
        const auto& versions = entry.sync().history->versions;
        auto version = std::ranges::find(versions, a.version, &HistoryVersion::id);
        if (version == versions.end())
            return Applied::unchanged();
        const auto path = entry.path();
        // Falls back to "File" when the path has no file name.
        const std::string name = path.has_filename() ? vask_base::lossy_utf8(std::string_view(path.filename().native())) : "File";
        const auto person = version->actor.person;
        const std::string author = m_people ? sharing::display_name_for(m_people->identities(), person)
                                            : sharing::short_key(person);
        // Hue in 0 to 359 from the hash of the person's 12-digit short key, so the same person
        // always gets the same hue.
        const double hue = double(fnv1a(key_short(person)) % 360);
        m_hand_off = vask_actions::ActionContext(kAppId, "Files", "files.entry")
                         .with_facet("version", version->id)
                         .with_text(i18n::message(action_id(version->provenance)) + " · " + name)
                         .with_time(std::chrono::system_clock::time_point(std::chrono::milliseconds(version->timestamp_ms)))
                         .with_author(vask_actions::ActionAuthor{author, hue});
        // The hand-off context stays in m_hand_off, and any drag in progress is cancelled.
        explorer.cancel_drag();
        return Applied::done();
    }
    return Applied::unchanged();
}

void Feature::add_commands(CommandTable& table)
{
    // The word history on an entry raises ShowHistory, which opens the primary entry's history.
    table.add(EntryWord{"history", vask_actions::OperationType::Navigation,
                        [](const ExplorerContext&, const std::filesystem::path&) { return one(action::ShowHistory{}); }});
}

} // namespace file_explorer::history
