#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explorer/features.hpp"
#include "platform/actions/action_args.hpp"
#include "platform/actions/invocation.hpp"
#include "platform/actions/operation_type.hpp"

namespace file_explorer {

class ExplorerContext;
class CommandTable;

// What reading an invocation gave: the actions to apply in order (the answer follows from the
// last), or the answer at once (a missing argument, a gone entry, a word that is not ours).
using CommandPlan = std::expected<std::vector<ExplorerAction>, vask_actions::InvocationOutcome>;

inline constexpr std::string_view kInvalidKindText = "file command has an invalid operation kind";
inline constexpr std::string_view kNotAppliedText = "file operation could not be applied";

// One invocation as a command reader sees it.
struct CommandCall {
    const CommandTable& table;
    const vask_actions::Invocation& invocation;
    const vask_actions::ActionArgs& args;
    const ExplorerContext& explorer;

    // A positional text argument, or a named one as a fallback for object payloads; empty texts
    // count as missing.
    std::optional<std::string> argument(std::size_t index, std::string_view name) const;
};

// What the answer is when the last action changed nothing and reported no failure.
enum class WhenUnchanged { Handled, Fails };

// One published command.
struct CommandRow {
    std::string_view id;
    // The one operation type the command accepts, or none when the reader checks it.
    std::optional<vask_actions::OperationType> type;
    // The answer to another operation type.
    vask_actions::InvocationOutcome wrong_type = vask_actions::InvocationOutcome::failed(std::string(kInvalidKindText));
    std::function<CommandPlan(const CommandCall&)> read;
    WhenUnchanged when_unchanged = WhenUnchanged::Handled;
};

// A word of "files.folder-command", the command for the current folder.
struct FolderWord {
    std::string_view word;
    vask_actions::OperationType type;
    std::function<CommandPlan(const ExplorerContext&)> to_actions;
};

// A word of "files.entry-command", the command for one listed entry.
struct EntryWord {
    std::string_view word;
    vask_actions::OperationType type;
    // The entry's actions (after it was made the only selection), or the answer at once.
    std::function<CommandPlan(const ExplorerContext&, const std::filesystem::path& entry)> to_actions;
};

// Every command the explorer publishes, with the one way an invocation runs: the row reads its
// arguments into actions, the location refuses what may not run there, and each action goes
// through the explorer's apply like any key or menu item.
class CommandTable {
public:
    void add(CommandRow row) { m_rows.push_back(std::move(row)); }
    void add(FolderWord word) { m_folder_words.push_back(std::move(word)); }
    void add(EntryWord word) { m_entry_words.push_back(std::move(word)); }

    const CommandRow* row(std::string_view id) const;
    const FolderWord* folder_word(std::string_view word) const;
    const EntryWord* entry_word(std::string_view word) const;

    vask_actions::InvocationOutcome invoke(const vask_actions::Invocation& invocation, ExplorerContext& explorer) const;

private:
    std::vector<CommandRow> m_rows;
    std::vector<FolderWord> m_folder_words;
    std::vector<EntryWord> m_entry_words;
};

// A plan of one action.
inline CommandPlan one(ExplorerAction action) { return std::vector<ExplorerAction>{std::move(action)}; }
inline CommandPlan answer(vask_actions::InvocationOutcome outcome) { return std::unexpected(std::move(outcome)); }
inline CommandPlan fail(std::string text) { return answer(vask_actions::InvocationOutcome::failed(std::move(text))); }
inline CommandPlan not_ours() { return answer(vask_actions::InvocationOutcome::not_handled()); }

} // namespace file_explorer
