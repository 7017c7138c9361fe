#pragma once

#include <filesystem>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "explorer/applied.hpp"

namespace file_explorer {

class CommandTable;
class ExplorerContext;
struct MenuEntry;

namespace action {
struct DeleteSelection { static constexpr Places refused_in = Places::Archive; };
struct UndoTrash { static constexpr Places refused_in = Places::None; };
struct RestoreSelection { static constexpr Places refused_in = Places::None; };
struct ConfirmEmptyTrash { static constexpr Places refused_in = Places::None; };
struct DeletePermanently { std::vector<std::filesystem::path> paths; static constexpr Places refused_in = Places::None; };
struct EmptyTrash { static constexpr Places refused_in = Places::None; };
} // namespace action

namespace trash {

// The paths the last move to Trash added to the Trash folder.
using UndoRecord = std::vector<std::filesystem::path>;

// Moving the selection to the Trash with undo, restoring, deleting permanently and emptying,
// with their commands, menu entries and confirmations.
class Feature {
public:
    using Action = std::variant<action::DeleteSelection, action::UndoTrash, action::RestoreSelection,
                                action::ConfirmEmptyTrash, action::DeletePermanently, action::EmptyTrash>;

    Applied apply(const Action& action, ExplorerContext& explorer);
    void add_commands(CommandTable& table);

    const std::optional<UndoRecord>& undo_record() const { return m_undo; }
    void set_undo_record(std::optional<UndoRecord> record) { m_undo = std::move(record); }

private:
    Applied delete_selection(ExplorerContext& explorer);
    Applied undo(ExplorerContext& explorer);
    Applied confirm_empty(ExplorerContext& explorer);
    Applied empty(ExplorerContext& explorer);

    // Forgets the undo record and any queued move's record to come: the Trash changed.
    void forget_undo();

    std::optional<UndoRecord> m_undo;
    // The items of the last move to the Trash while it is still queued: undo waits for it rather
    // than undo an older one.
    std::optional<std::vector<std::filesystem::path>> m_pending_move;
    // Counts the moves to the Trash (and what forgets them): a finished move's record is kept only
    // when no later one was asked for meanwhile.
    std::uint64_t m_moves = 0;
};

// The file context menu in the Trash location.
std::vector<MenuEntry> trash_context_menu(const ExplorerContext& explorer);

} // namespace trash
} // namespace file_explorer
