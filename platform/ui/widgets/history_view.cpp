/*
 * Turns a file's version history into the text, rows and controls of the history panel. Every
 * shown string comes from the text table, and formatted ones are filled through fmt named
 * arguments. rebuild_list lays the loaded versions out as rows under day headings in m_list, and
 * rebuild_detail turns the current detail mode (hint, preview, comparison, restore confirmation or
 * outcome) into m_detail_lines; both must run again after the state they read changes, because
 * detail_text and accessibility only read what they built. buttons derives which actions are
 * offered and enabled from the selection, the mark and the restore step, and accessibility
 * assembles all of it into one dialog node.
 */
#include "platform/ui/widgets/history_view.hpp"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "platform/base/hex.hpp"
#include "platform/base/utf8.hpp"

namespace vask_ui {

// Every text the view shows, in one table so that it can be translated. Placeholders are named.
namespace text {
// Placeholders are filled with fmt::runtime and fmt::arg, so a translation must keep every
// placeholder name; a name with no matching argument makes fmt throw when formatting.
constexpr std::string_view kTitle = "Version history";
constexpr std::string_view kPanelName = "Version history — {file}";
constexpr std::string_view kVersionList = "Versions";
// Shown while only part of the history is loaded, for example "50 of 120 versions".
constexpr std::string_view kCountSome = "{shown} of {total} versions";
constexpr std::string_view kCountOne = "1 version";
constexpr std::string_view kCountAll = "{total} versions";
constexpr std::string_view kReading = "Reading the history…";
constexpr std::string_view kEmpty = "No versions of this file are recorded yet.";
constexpr std::string_view kHint = "Select a version and press Enter to preview it. Press Space to mark one, "
                                   "then select another to compare them.";
constexpr std::string_view kKeysHint =
    "R restores the selected version; D switches how comparisons are shown.";

// Versions.
constexpr std::string_view kCreated = "Created";
constexpr std::string_view kEdited = "Edited";
constexpr std::string_view kRenamed = "Renamed";
constexpr std::string_view kMoved = "Moved";
constexpr std::string_view kDeleted = "Deleted";
constexpr std::string_view kConflictResolved = "Conflict resolved";
constexpr std::string_view kRestoredFrom = "Restored from {id}";
constexpr std::string_view kCurrent = "Current";
constexpr std::string_view kMarked = "Marked";
// The accessible name of a list row; kRowLine is the shorter line, with the time of day only.
constexpr std::string_view kRowName = "{action} by {author}, {time}";
constexpr std::string_view kRowLine = "{author} · {device} · {time}";
constexpr std::string_view kRowDevice = "Device {device}";
constexpr std::string_view kRowCurrent = "current version";
constexpr std::string_view kRowMarked = "marked for comparison";
// Names each version in the comparison heading.
constexpr std::string_view kVersionLabel = "{action}, {time}";

// Preview and comparison.
constexpr std::string_view kPreviewRegion = "Preview";
constexpr std::string_view kCompareRegion = "Comparison";
constexpr std::string_view kRestoreRegion = "Restore";
constexpr std::string_view kDetailsRegion = "Details";
constexpr std::string_view kReadingVersion = "Reading the version…";
constexpr std::string_view kComparing = "Reading both versions…";
constexpr std::string_view kCompareHeading = "{older} → {newer}";
constexpr std::string_view kIdentical = "The two versions have the same content.";
constexpr std::string_view kNotText = "These versions cannot be compared as text.";
constexpr std::string_view kOlderNoContent = "The older version has no recorded content to compare.";
constexpr std::string_view kNewerNoContent = "The newer version has no recorded content to compare.";
constexpr std::string_view kOlderFailed = "The older version could not be read: {error}";
constexpr std::string_view kNewerFailed = "The newer version could not be read: {error}";
constexpr std::string_view kNotMinimal =
    "These versions differ too much to match line by line; the differing part is shown as replaced.";
constexpr std::string_view kMarkedHint = "Marked for comparison. Select another version to compare it with.";
constexpr std::string_view kUnmarked = "No version is marked for comparison.";
constexpr std::string_view kNotActionable =
    "This version cannot be opened: the history names it in a form it cannot be asked for.";

// Restore.
constexpr std::string_view kConfirmHeading = "Restore this version?";
constexpr std::string_view kChecking = "Checking the history before restoring…";
constexpr std::string_view kConfirmQuestion =
    "Restore the version of {time} by {author}? The current content stays in the history.";
constexpr std::string_view kConfirmKeys = "Enter restores, Escape cancels.";
constexpr std::string_view kRestoring = "Restoring…";
constexpr std::string_view kUndoing = "Undoing the restore…";
constexpr std::string_view kRedoing = "Redoing the restore…";
constexpr std::string_view kAlreadyCurrent = "This is already the current version.";
constexpr std::string_view kAimMissing = "The version to restore is no longer in this file's history.";
constexpr std::string_view kUndoHint = "Ctrl+Z undoes the restore.";
constexpr std::string_view kRedoHint = "Ctrl+Shift+Z restores it again.";
constexpr std::string_view kCallFailed = "The history could not be reached: {what}";

// How a restore ended.
constexpr std::string_view kApplied = "Restored. The previous content is kept as a version.";
constexpr std::string_view kUndone = "Restore undone. The restored content is kept as a version.";
constexpr std::string_view kRedone = "Restored again. The previous content is kept as a version.";
constexpr std::string_view kUnchanged = "This restore was already applied.";
constexpr std::string_view kRecoveryPending =
    "An interrupted restore is still being completed; try again in a moment.";
constexpr std::string_view kReviewRequired = "The history changed since it was checked; review it again.";
constexpr std::string_view kNotVisible = "This file's history is not visible to you.";
constexpr std::string_view kReadOnly = "This file is read-only here, so no version can be restored.";
constexpr std::string_view kPendingWrites = "Changes are still being saved; try again in a moment.";
constexpr std::string_view kUnsupportedOwner =
    "The place that keeps this file does not support restoring versions.";
constexpr std::string_view kUnavailable = "Version history is unavailable right now; try again later.";
constexpr std::string_view kInvalidRequest = "The restore was refused as an invalid request.";

// How a history read failed.
constexpr std::string_view kReadStale = "The history changed while it was being read; try again.";
constexpr std::string_view kReadNotVisible = "This file's history is not visible to you.";
constexpr std::string_view kReadMissing = "This version is no longer in the history.";
constexpr std::string_view kReadInvalid =
    "The history could not be read: the request was refused as invalid.";
constexpr std::string_view kReadUnavailable = "Version history is unavailable right now; try again later.";
constexpr std::string_view kReadTooLarge = "This version is too large to show.";
constexpr std::string_view kReadNoContent = "This version has no recorded content.";

// Buttons: label, then the accessible name where it says more.
constexpr std::string_view kPreview = "Preview";
constexpr std::string_view kCompare = "Compare";
constexpr std::string_view kRestore = "Restore this version";
constexpr std::string_view kUndo = "Undo restore";
constexpr std::string_view kRedo = "Redo";
constexpr std::string_view kRedoName = "Redo restore";
constexpr std::string_view kLoadOlder = "Load older versions";
constexpr std::string_view kSideBySide = "Side by side";
constexpr std::string_view kSideBySideName = "Show side by side";
constexpr std::string_view kUnified = "Unified";
constexpr std::string_view kUnifiedName = "Show unified";
constexpr std::string_view kConfirm = "Restore";
constexpr std::string_view kCancel = "Cancel";
constexpr std::string_view kClose = "Close";
constexpr std::string_view kCloseName = "Close version history";
constexpr std::string_view kStatus = "Status";
constexpr std::string_view kWorking = "Working…";
} // namespace text

using namespace vask_collab;
using vask_base::Uuid;

namespace {

// Lines in the detail region are cut to this many bytes.
constexpr std::size_t kDisplayLineBytes = 400;
// detail_text stops adding lines once its output passes this size, so it can exceed it by at most
// one line.
constexpr std::size_t kAccessibleTextBytes = 65536;

std::string problem_text(const HistoryView::Comparison& c)
{
    using Problem = HistoryView::Comparison::Problem;
    // None, and any value outside the enum, give an empty string; read_error matters only for the
    // two read failures.
    switch (c.problem) {
    case Problem::None:
        break;
    case Problem::OlderNoContent:
        return std::string(text::kOlderNoContent);
    case Problem::NewerNoContent:
        return std::string(text::kNewerNoContent);
    case Problem::OlderFailed:
        return fmt::format(fmt::runtime(text::kOlderFailed), fmt::arg("error", c.read_error));
    case Problem::NewerFailed:
        return fmt::format(fmt::runtime(text::kNewerFailed), fmt::arg("error", c.read_error));
    case Problem::NotText:
        return std::string(text::kNotText);
    }
    return {};
}

std::string short_key(const Key32& key)
{
    // The first 6 bytes of the key as hex, a 12-digit short form used for authors and devices.
    return vask_base::to_hex(std::span(key.data(), 6));
}

// A line as the detail region shows it: valid UTF-8, tabs as spaces, no control characters, cut
// short (the region elides what does not fit anyway).
std::string display_line(std::string_view line)
{
    if (line.size() > kDisplayLineBytes) {
        std::size_t cut = kDisplayLineBytes;
        // Steps back from byte 400 while it is a UTF-8 continuation byte, so the cut falls before
        // a character's first byte; a 3-byte character at bytes 399 to 401 is dropped whole,
        // leaving 399 bytes.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line = line.substr(0, cut);
    }
    // After lossy_utf8 each tab becomes four spaces and bytes below 0x20 and DEL are dropped,
    // while bytes from 0x80 up pass unchanged.
    std::string text = vask_base::lossy_utf8(line);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            out += "    ";
        else if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            continue;
        else
            out += c;
    }
    return out;
}

} // namespace

std::string HistoryView::outcome_sentence(const CheckedOutcome& outcome)
{
    switch (outcome.kind) {
    case OutcomeKind::Applied:
        return std::string(text::kApplied);
    case OutcomeKind::Unchanged:
        return std::string(text::kUnchanged);
    case OutcomeKind::RecoveryPending:
        return std::string(text::kRecoveryPending);
    case OutcomeKind::ReviewRequired:
        return std::string(text::kReviewRequired);
    case OutcomeKind::NotVisible:
        return std::string(text::kNotVisible);
    case OutcomeKind::ReadOnly:
        return std::string(text::kReadOnly);
    case OutcomeKind::PendingWrites:
        return std::string(text::kPendingWrites);
    case OutcomeKind::UnsupportedOwner:
        // A non-empty detail from the outcome replaces the generic sentence, for this kind only.
        return outcome.detail.empty() ? std::string(text::kUnsupportedOwner) : outcome.detail;
    case OutcomeKind::Unavailable:
        return std::string(text::kUnavailable);
    case OutcomeKind::InvalidRequest:
        return std::string(text::kInvalidRequest);
    }
    // Reached only for a value outside the enum.
    return std::string(text::kUnavailable);
}

std::string HistoryView::read_error_sentence(HistoryReadError error)
{
    switch (error) {
    case HistoryReadError::Stale:
        return std::string(text::kReadStale);
    case HistoryReadError::NotVisible:
        return std::string(text::kReadNotVisible);
    case HistoryReadError::MissingVersion:
        return std::string(text::kReadMissing);
    case HistoryReadError::InvalidRequest:
        return std::string(text::kReadInvalid);
    case HistoryReadError::Unavailable:
        return std::string(text::kReadUnavailable);
    case HistoryReadError::TooLarge:
        return std::string(text::kReadTooLarge);
    case HistoryReadError::NoContent:
        return std::string(text::kReadNoContent);
    }
    return std::string(text::kReadUnavailable);
}

// ---- Texts of versions ----

std::optional<Uuid> HistoryView::version_id(std::size_t index) const
{
    // An id that does not parse as a Uuid gives no id, and buttons then treats that version as
    // unusable.
    return index < m_versions.size() ? Uuid::parse(m_versions[index].id) : std::nullopt;
}

std::optional<std::size_t> HistoryView::find_version(std::string_view id) const
{
    // An empty id never matches, not even a version whose id is empty.
    if (id.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < m_versions.size(); ++i)
        if (m_versions[i].id == id)
            return i;
    return std::nullopt;
}

bool HistoryView::is_head(std::size_t index) const
{
    auto id = version_id(index);
    // A version is a head when its parsed id is among m_heads; an unparseable id never is.
    return id && std::find(m_heads.begin(), m_heads.end(), *id) != m_heads.end();
}

bool HistoryView::can_restore(std::size_t index) const
{
    // Restoring the one current version over itself would change nothing; with several heads
    // (unmerged edits) each can still be chosen.
    return version_id(index) && !(is_head(index) && m_heads.size() <= 1);
}

std::string HistoryView::action_text(const HistoryVersion& version) const
{
    switch (version.provenance.kind) {
    case ProvenanceKind::Create:
        return std::string(text::kCreated);
    case ProvenanceKind::Edit:
        return std::string(text::kEdited);
    case ProvenanceKind::Rename:
        return std::string(text::kRenamed);
    case ProvenanceKind::Move:
        return std::string(text::kMoved);
    case ProvenanceKind::Delete:
        return std::string(text::kDeleted);
    case ProvenanceKind::ConflictResolution:
        return std::string(text::kConflictResolved);
    case ProvenanceKind::Restore:
        // The source of the restore is shown by the first 8 characters of its id.
        return fmt::format(fmt::runtime(text::kRestoredFrom),
                           fmt::arg("id", version.provenance.restored_from.substr(0, 8)));
    }
    return std::string(text::kEdited);
}

std::string HistoryView::author_text(const HistoryVersion& version) const
{
    // Without a name callback, or when it returns an empty name, the person's short key is shown.
    if (m_author_name)
        if (std::string name = m_author_name(version.actor.person); !name.empty())
            return name;
    return short_key(version.actor.person);
}

std::string HistoryView::time_text(std::uint64_t timestamp_ms, TimeStyle style) const
{
    // m_format_time is called unchecked, so it must be set before any text is built.
    return m_format_time(timestamp_ms, style);
}

std::string HistoryView::row_name(std::size_t index) const
{
    const auto& v = m_versions[index];
    return fmt::format(fmt::runtime(text::kRowName), fmt::arg("action", action_text(v)),
                       fmt::arg("author", author_text(v)),
                       fmt::arg("time", time_text(v.timestamp_ms, TimeStyle::DateTime)));
}

std::string HistoryView::row_description(std::size_t index) const
{
    std::string description = fmt::format(fmt::runtime(text::kRowDevice),
                                          fmt::arg("device", short_key(m_versions[index].actor.device)));
    // For a row that is a head and also marked this gives "Device <key>, current version, marked
    // for comparison".
    if (is_head(index))
        description += fmt::format(", {}", text::kRowCurrent);
    if (m_marked == index)
        description += fmt::format(", {}", text::kRowMarked);
    return description;
}

std::string HistoryView::row_detail_line(std::size_t index) const
{
    const auto& v = m_versions[index];
    return fmt::format(fmt::runtime(text::kRowLine), fmt::arg("author", author_text(v)),
                       fmt::arg("device", short_key(v.actor.device)),
                       fmt::arg("time", time_text(v.timestamp_ms, TimeStyle::TimeOfDay)));
}

std::string HistoryView::version_label(std::size_t index) const
{
    const auto& v = m_versions[index];
    return fmt::format(fmt::runtime(text::kVersionLabel), fmt::arg("action", action_text(v)),
                       fmt::arg("time", time_text(v.timestamp_ms, TimeStyle::DateTime)));
}

std::string HistoryView::count_text() const
{
    if (!m_loaded)
        return std::string(text::kReading);
    // Fewer loaded than the total means more remain; a complete history of one version reads "1
    // version", any other complete count "N versions", zero included.
    if (m_versions.size() < m_total)
        return fmt::format(fmt::runtime(text::kCountSome), fmt::arg("shown", m_versions.size()),
                           fmt::arg("total", m_total));
    if (m_total == 1)
        return std::string(text::kCountOne);
    return fmt::format(fmt::runtime(text::kCountAll), fmt::arg("total", m_total));
}

std::string HistoryView::title() const
{
    return fmt::format(fmt::runtime(text::kPanelName),
                       fmt::arg("file", vask_base::lossy_utf8(std::string_view(m_file_name))));
}

// detail is only used by CallFailed.
std::string HistoryView::sentence(Sentence which, std::string_view detail)
{
    switch (which) {
    case Sentence::CallFailed:
        return fmt::format(fmt::runtime(text::kCallFailed), fmt::arg("what", detail));
    case Sentence::AimMissing:
        return std::string(text::kAimMissing);
    case Sentence::NotActionable:
        return std::string(text::kNotActionable);
    case Sentence::Unmarked:
        return std::string(text::kUnmarked);
    case Sentence::MarkedHint:
        return std::string(text::kMarkedHint);
    case Sentence::AlreadyCurrent:
        return std::string(text::kAlreadyCurrent);
    case Sentence::Undoing:
        return std::string(text::kUndoing);
    case Sentence::Redoing:
        return std::string(text::kRedoing);
    case Sentence::Undone:
        return std::string(text::kUndone);
    case Sentence::Redone:
        return std::string(text::kRedone);
    }
    return {};
}

std::string_view HistoryView::caption(Caption which)
{
    switch (which) {
    case Caption::Title:
        return text::kTitle;
    case Caption::Current:
        return text::kCurrent;
    case Caption::Marked:
        return text::kMarked;
    }
    return {};
}

std::string HistoryView::empty_text() const
{
    return std::string(m_loaded ? text::kEmpty : text::kReading);
}

// ---- What the list and the detail region hold ----

void HistoryView::rebuild_list()
{
    m_list.clear();
    float top = 0;
    std::string day;
    for (std::size_t i = 0; i < m_versions.size(); ++i) {
        // A day heading goes before the first version and wherever the formatted day changes, and
        // has no version index; versions on days A, A, B give heading A, row 0, row 1, heading B,
        // row 2, each top being the sum of the heights above it.
        std::string this_day = time_text(m_versions[i].timestamp_ms, TimeStyle::Day);
        if (i == 0 || this_day != day) {
            day = this_day;
            m_list.push_back({std::nullopt, day, top, kDayHeight});
            top += kDayHeight;
        }
        m_list.push_back({i, {}, top, kRowHeight});
        top += kRowHeight;
    }
}

void HistoryView::rebuild_detail()
{
    using Kind = DetailLine::Kind;
    auto& lines = m_detail_lines;
    lines.clear();
    auto add = [&](Kind kind, std::string_view line) { lines.push_back({kind, std::string(line)}); };
    switch (m_detail) {
    case Detail::None:
        // Until the history is read, or when it holds no versions, only the reading or empty
        // sentence shows.
        if (!m_loaded || m_versions.empty()) {
            add(Kind::Paragraph, empty_text());
            break;
        }
        add(Kind::Paragraph, text::kHint);
        add(Kind::Hint, text::kKeysHint);
        if (m_marked)
            add(Kind::Hint, text::kMarkedHint);
        break;
    case Detail::Preview:
        // While loading, or before a result exists, the reading sentence shows instead of earlier
        // content.
        if (m_detail_loading || !m_preview) {
            add(Kind::Paragraph, text::kReadingVersion);
            break;
        }
        add(Kind::Heading, display_line(m_preview->title));
        for (auto line : split_lines(m_preview->body))
            add(Kind::Text, display_line(line));
        break;
    case Detail::Compare: {
        // The higher index is labelled older and the lower newer; the heading needs both a mark
        // and a selection.
        if (m_marked && m_selected)
            add(Kind::Paragraph,
                fmt::format(fmt::runtime(text::kCompareHeading),
                            fmt::arg("older", version_label(std::max(*m_marked, *m_selected))),
                            fmt::arg("newer", version_label(std::min(*m_marked, *m_selected)))));
        const Comparison* c = m_comparison.get();
        if (m_detail_loading || !c) {
            add(Kind::Paragraph, text::kComparing);
            break;
        }
        // A problem replaces the diff entirely, so neither layout nor the not-minimal hint
        // appears.
        if (c->problem != Comparison::Problem::None) {
            add(Kind::Paragraph, problem_text(*c));
            break;
        }
        if (c->diff.identical()) {
            add(Kind::Paragraph, text::kIdentical);
            break;
        }
        if (!c->diff.minimal)
            add(Kind::Hint, text::kNotMinimal);
        if (m_diff_layout == DiffLayout::Unified) {
            for (const auto& u : c->unified) {
                // Indexed by the unified line's kind value, so its order follows that enum's
                // order; hunk headers keep their text as it is, other lines go through
                // display_line.
                static constexpr Kind kinds[] = {Kind::Hunk, Kind::Context, Kind::Removed, Kind::Added};
                DetailLine line{kinds[int(u.kind)],
                                u.kind == UnifiedLine::Kind::Hunk ? u.header : display_line(u.text)};
                // Added lines carry their number in the newer version; every other kind, hunks
                // included, the older number.
                line.number = u.kind == UnifiedLine::Kind::Added ? u.new_number : u.old_number;
                lines.push_back(std::move(line));
            }
            break;
        }
        for (const auto& row : c->rows) {
            DetailLine line;
            line.two_columns = true;
            // Maps each row kind, by value, to its left and right kinds: unchanged, changed,
            // removed only and added only.
            static constexpr std::pair<Kind, Kind> kinds[] = {{Kind::Context, Kind::Context},
                                                              {Kind::Removed, Kind::Added},
                                                              {Kind::Removed, Kind::Blank},
                                                              {Kind::Blank, Kind::Added}};
            std::tie(line.kind, line.right_kind) = kinds[int(row.kind)];
            if (row.old_line) {
                line.text = display_line(c->older_lines[*row.old_line]);
                // Row indices are zero-based, shown numbers one-based.
                line.number = *row.old_line + 1;
            }
            if (row.new_line) {
                line.right_text = display_line(c->newer_lines[*row.new_line]);
                line.right_number = *row.new_line + 1;
            }
            lines.push_back(std::move(line));
        }
        break;
    }
    case Detail::ConfirmRestore:
        add(Kind::Heading, text::kConfirmHeading);
        if (m_restore_step == RestoreStep::Reviewing) {
            add(Kind::Paragraph, text::kChecking);
        } else if (m_restore_index && m_restore_index < m_versions.size()) {
            const auto& v = m_versions[*m_restore_index];
            add(Kind::Paragraph, fmt::format(fmt::runtime(text::kConfirmQuestion),
                                             fmt::arg("time", time_text(v.timestamp_ms, TimeStyle::DateTime)),
                                             fmt::arg("author", author_text(v))));
            add(Kind::Hint,
                m_restore_step == RestoreStep::Requesting ? text::kRestoring : text::kConfirmKeys);
        }
        break;
    case Detail::Outcome:
        add(Kind::Paragraph, m_outcome_text);
        // Hints appear only once no restore step is running, and undo comes before redo when both
        // are possible.
        if (m_restore_step == RestoreStep::None && m_undo_target)
            add(Kind::Hint, text::kUndoHint);
        else if (m_restore_step == RestoreStep::None && m_redo_target)
            add(Kind::Hint, text::kRedoHint);
        break;
    }
}

std::string HistoryView::detail_text() const
{
    using Kind = DetailLine::Kind;
    auto marked = [](Kind kind, const std::string& line) -> std::string {
        switch (kind) {
        case Kind::Context:
            // Unified-diff prefixes of space, minus and plus; other kinds are copied plain.
            return " " + line;
        case Kind::Removed:
            return "-" + line;
        case Kind::Added:
            return "+" + line;
        default:
            return line;
        }
    };
    std::string out;
    for (const auto& line : m_detail_lines) {
        if (out.size() > kAccessibleTextBytes)
            break;
        if (line.two_columns) {
            if (line.kind != Kind::Blank)
                out += marked(line.kind, line.text) + "\n";
            // Each side of a two-column row becomes its own line and blank sides are skipped; a
            // context row writes only its left side, so an unchanged line appears once.
            if (line.right_kind != Kind::Blank && line.right_kind != Kind::Context)
                out += marked(line.right_kind, line.right_text) + "\n";
            continue;
        }
        out += marked(line.kind, line.text) + "\n";
    }
    // Drops the final newline.
    if (!out.empty())
        out.pop_back();
    return out;
}

std::vector<HistoryView::PanelButton> HistoryView::buttons() const
{
    // Every action that changes what the panel shows is disabled while a restore step runs.
    const bool idle = m_restore_step == RestoreStep::None;
    // A selection is usable only when its version id parses.
    const bool usable = m_selected && version_id(*m_selected);
    std::vector<PanelButton> out;
    auto add = [&](std::string_view id, std::string_view label, std::string_view name, bool enabled) {
        // The accessible name falls back to the label when none is given.
        out.push_back({id, std::string(label), std::string(name.empty() ? label : name), enabled});
    };
    // Offered only while another page of older versions remains.
    if (m_next_after)
        add(kLoadOlderId, text::kLoadOlder, {}, true);
    if (m_detail == Detail::Compare && m_comparison && m_comparison->problem == Comparison::Problem::None &&
        !m_comparison->diff.identical()) {
        const bool unified = m_diff_layout == DiffLayout::Unified;
        // The button is labelled with the layout it switches to.
        add(kDiffLayoutId, unified ? text::kSideBySide : text::kUnified,
            unified ? text::kSideBySideName : text::kUnifiedName, true);
    }
    if (m_restore_step == RestoreStep::Reviewing || m_restore_step == RestoreStep::Confirming) {
        // During review the confirm button is shown but disabled until the check ends.
        add(kConfirmId, text::kConfirm, {}, m_restore_step == RestoreStep::Confirming);
        add(kCancelId, text::kCancel, {}, true);
    }
    add(kPreviewId, text::kPreview, {}, idle && usable);
    add(kCompareId, text::kCompare, {}, idle && usable);
    // Restore additionally needs can_restore, so a lone head is never offered.
    add(kRestoreId, text::kRestore, {}, idle && m_selected && can_restore(*m_selected));
    add(kUndoId, text::kUndo, {}, idle && m_undo_target.has_value());
    add(kRedoId, text::kRedo, text::kRedoName, idle && m_redo_target.has_value());
    add(kCloseId, text::kClose, text::kCloseName, true);
    return out;
}

std::optional<a11y::AccessNode> HistoryView::accessibility() const
{
    if (!m_open)
        return std::nullopt;
    using a11y::AccessNode;
    using a11y::Role;
    AccessNode panel;
    panel.role = Role::Dialog;
    panel.name = title();
    panel.description = count_text();
    panel.bounds = m_geometry.panel;

    AccessNode list;
    list.role = Role::List;
    list.name = std::string(text::kVersionList);
    list.description = count_text();
    list.bounds = m_geometry.list;
    list.focusable = true;
    // Focus with no named target is on the list, and the selected row counts as focused with it.
    list.focused = m_has_focus && m_focus.empty();
    for (const auto& entry : m_list) {
        if (!entry.version)
            continue;
        const std::size_t i = *entry.version;
        AccessNode row;
        row.role = Role::ListItem;
        row.name = row_name(i);
        row.description = row_description(i);
        row.selected = m_selected == i;
        row.focusable = true;
        row.focused = list.focused && row.selected;
        // Row bounds move up by the list's scroll so they match the drawn rows; day headings get
        // no node.
        row.bounds = {m_geometry.list.x, m_geometry.list.y + entry.top - m_list_scroll, m_geometry.list.width,
                      entry.height};
        list.children.push_back(std::move(row));
    }
    panel.children.push_back(std::move(list));

    AccessNode detail;
    detail.role = Role::Group;
    switch (m_detail) {
    case Detail::Preview:
        detail.name = std::string(text::kPreviewRegion);
        break;
    case Detail::Compare:
        detail.name = std::string(text::kCompareRegion);
        break;
    case Detail::ConfirmRestore:
        detail.name = std::string(text::kRestoreRegion);
        break;
    case Detail::None:
    case Detail::Outcome:
        detail.name = std::string(text::kDetailsRegion);
        break;
    }
    detail.value = detail_text();
    detail.bounds = m_geometry.detail;
    // The idle hint region cannot take focus.
    detail.focusable = m_detail != Detail::None;
    detail.focused = m_has_focus && m_focus == kDetailId;

    std::vector<AccessNode> bar;
    for (const auto& button : buttons()) {
        AccessNode node;
        node.role = Role::Button;
        node.name = button.name;
        node.control_id = std::string(button.id);
        node.disabled = !button.enabled;
        node.focusable = button.enabled;
        node.focused = m_has_focus && m_focus == button.id;
        // A button with no known rectangle gets an empty one.
        node.bounds = button_rect(button.id).value_or(Rect{});
        // Buttons that act on what the detail region shows belong to it.
        if (button.id == kDiffLayoutId || button.id == kConfirmId || button.id == kCancelId)
            detail.children.push_back(std::move(node));
        else
            bar.push_back(std::move(node));
    }
    panel.children.push_back(std::move(detail));
    for (auto& node : bar)
        panel.children.push_back(std::move(node));

    AccessNode status;
    status.role = Role::StatusBar;
    status.name = std::string(text::kStatus);
    status.value = m_status;
    status.bounds = m_geometry.status;
    panel.children.push_back(std::move(status));
    // A progress node exists only while work is running.
    if (m_running) {
        AccessNode progress;
        progress.role = Role::ProgressIndicator;
        progress.name = std::string(text::kWorking);
        progress.bounds = m_geometry.spinner;
        panel.children.push_back(std::move(progress));
    }
    return panel;
}

} // namespace vask_ui
