/*
 * Finds published commands and command words by linear search, and runs an invocation through its
 * row. The row's type check comes first, then the row reads the payload into a plan. Each action
 * in the plan is checked against the location and applied in order, stopping at the first refusal
 * or failure. The last action's result then decides the answer: pending, a failure when nothing
 * changed and the row demands a change, or handled.
 */
#include "explorer/command_table.hpp"

#include <algorithm>

#include "explorer/context.hpp"

namespace file_explorer {

using vask_actions::InvocationOutcome;

std::optional<std::string> CommandCall::argument(std::size_t index, std::string_view name) const
{
    // The positional text wins; an empty one falls through to the named lookup, and an empty named
    // text gives none.
    if (auto t = args.text_at(index); t && !t->empty())
        return t;
    if (auto t = args.text(name); t && !t->empty())
        return t;
    return std::nullopt;
}

const CommandRow* CommandTable::row(std::string_view id) const
{
    // With duplicate ids, the row added first is the one found.
    auto found = std::ranges::find(m_rows, id, &CommandRow::id);
    return found == m_rows.end() ? nullptr : &*found;
}

const FolderWord* CommandTable::folder_word(std::string_view word) const
{
    auto found = std::ranges::find(m_folder_words, word, &FolderWord::word);
    return found == m_folder_words.end() ? nullptr : &*found;
}

const EntryWord* CommandTable::entry_word(std::string_view word) const
{
    auto found = std::ranges::find(m_entry_words, word, &EntryWord::word);
    return found == m_entry_words.end() ? nullptr : &*found;
}

InvocationOutcome CommandTable::invoke(const vask_actions::Invocation& invocation, ExplorerContext& explorer) const
{
    const CommandRow* command = row(invocation.command_id);
    if (!command)
        return InvocationOutcome::not_handled();
    if (command->type && *command->type != invocation.operation_type)
        return command->wrong_type;
    const vask_actions::ActionArgs args(invocation.payload);
    auto plan = command->read(CommandCall{*this, invocation, args, explorer});
    if (!plan)
        return plan.error();
    // A failed invocation is answered to its caller; the notice stays as it was, whatever the
    // action would have said to a user.
    const auto notice = explorer.notice();
    // The notice captured before any action is put back, so even a failure after earlier actions
    // applied leaves the notice unchanged.
    auto failed = [&](std::string text) {
        explorer.set_notice(notice);
        return InvocationOutcome::failed(std::move(text));
    };
    Applied last;
    // Actions that already applied are not undone when a later one is refused or fails.
    for (const auto& action : *plan) {
        if (auto refused = explorer.refusal(action))
            return failed(std::move(*refused));
        last = explorer.run(action);
        if (last.failure)
            return failed(std::move(*last.failure));
    }
    if (last.pending)
        return InvocationOutcome::pending();
    // An empty plan leaves the default Applied, with nothing changed, so a Fails row answers "not
    // applied".
    if (!last.changed && command->when_unchanged == WhenUnchanged::Fails)
        return failed(std::string(kNotAppliedText));
    return InvocationOutcome::handled();
}

} // namespace file_explorer
