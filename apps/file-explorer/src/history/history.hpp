#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "explorer/applied.hpp"
#include "fileops/background_runner.hpp"
#include "model/projections.hpp"
#include "platform/actions/action_context.hpp"
#include "platform/collab/history_records.hpp"
#include "platform/collab/history_transport.hpp"

namespace file_explorer {

class BackgroundInbox;
class CommandTable;
class ExplorerContext;
struct DirectoryEntry;
struct MenuEntry;

namespace sharing {
class Feature;
}

namespace action {
// Opens the history view of the primary item.
struct ShowHistory { static constexpr Places refused_in = Places::None; };
// The same, at one version (its UUID text).
struct SelectHistoryVersion { std::string version; static constexpr Places refused_in = Places::None; };
struct OpenHistory { static constexpr Places refused_in = Places::None; };
// Hands one version of a listed item to the platform (the record's and the version's UUID texts).
struct HandOffVersion { std::string record; std::string version; static constexpr Places refused_in = Places::None; };
// Opens the history view aimed at restoring that version.
struct RestorePrevious { std::string version; static constexpr Places refused_in = Places::None; };
// Resolves a conflict of the selected item: the strategy ("KeepCurrent", "UseOther", "KeepBoth",
// "Merge"), the conflict and the version to keep or take (UUID texts).
struct ResolveConflict {
    std::string strategy;
    std::string conflict;
    std::string version;
    std::optional<InvocationId> invocation;
    static constexpr Places refused_in = Places::None;
};
// Shows the merge review sheet of a conflict against the incoming version from `device`.
struct ReviewMerge {
    std::string conflict;
    std::string version;
    std::string device;
    static constexpr Places refused_in = Places::None;
};
// A finished history change: its failure's text, if any.
struct ApplyHistoryChange { std::optional<std::string> failure; static constexpr Places refused_in = Places::None; };
// A finished merge preflight read of a conflict and version; none when it was unavailable.
struct ApplyMergePreflight {
    std::string conflict;
    std::string version;
    std::optional<vask_collab::MergePreflight> preflight;
    static constexpr Places refused_in = Places::None;
};
// The merge review sheet was closed.
struct CloseMergeReview { static constexpr Places refused_in = Places::None; };
} // namespace action

namespace history {

// The version to restore when the user asks for the previous version: from the last listed
// version to the first, the first that is not a head, has recorded content and has a UUID.
std::optional<vask_base::Uuid> restore_target(const HistoryProjection& history);

// The conflict items of an item's menu (see Feature::menu_items).
std::vector<MenuEntry> conflict_menu_items(const DirectoryEntry& entry);

// The history-control request resolving `conflict` with `strategy` by `version`.
std::string encode_resolution(const vask_base::Uuid& conflict, std::string_view strategy, const vask_base::Uuid& version);

// Version history, conflicts and merge review of collaborative files. At most one history change
// runs at a time, on a worker.
class Feature {
public:
    using Action = std::variant<action::ShowHistory, action::SelectHistoryVersion, action::OpenHistory,
                                action::HandOffVersion, action::RestorePrevious, action::ResolveConflict,
                                action::ReviewMerge, action::ApplyHistoryChange, action::ApplyMergePreflight,
                                action::CloseMergeReview>;

    Applied apply(const Action& action, ExplorerContext& explorer);
    void add_commands(CommandTable& table);

    // The menu's history items for an item with a history projection: Restore Previous Version
    // when there is a target, then the conflict items.
    std::vector<MenuEntry> menu_items(const DirectoryEntry& entry) const;

    // Names people in hand-offs; set by the explorer.
    void use_people(const sharing::Feature* people) { m_people = people; }

    const std::optional<std::filesystem::path>& pending_path() const { return m_pending; }
    // The version most recently handed to the platform.
    const std::optional<vask_actions::ActionContext>& pending_hand_off() const { return m_hand_off; }

private:
    Applied open_history(ExplorerContext& explorer, std::optional<std::string> version);
    Applied resolve(const action::ResolveConflict& a, ExplorerContext& explorer);
    Applied review_merge(const action::ReviewMerge& a, ExplorerContext& explorer);
    Applied apply_preflight(const action::ApplyMergePreflight& a, ExplorerContext& explorer);
    Applied hand_off(const action::HandOffVersion& a, ExplorerContext& explorer);

    struct Review {
        std::string conflict;
        std::string version;
        std::string name;
        std::string device;
    };

    const sharing::Feature* m_people = nullptr;
    std::optional<std::filesystem::path> m_pending;
    std::string m_success_notice;
    std::optional<Review> m_review;
    std::optional<vask_actions::ActionContext> m_hand_off;
    // The background kinds the workers' answers come back through, registered at the first use.
    struct Workers;
    Workers& workers(BackgroundInbox& background);
    std::shared_ptr<Workers> m_workers;
};

} // namespace history
} // namespace file_explorer

namespace file_explorer::history {

// The read-only preview of a historical version: "File revision <id>", and its content as text
// when it is UTF-8 without NUL bytes, else a sentence saying why there is none.
vask_collab::VersionPreview render_version_preview(const vask_collab::ContentRead& content, const vask_base::Uuid& version);

} // namespace file_explorer::history
