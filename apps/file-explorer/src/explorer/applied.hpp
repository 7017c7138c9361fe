#pragma once

#include <optional>
#include <string>

namespace file_explorer {

// What applying one action did.
struct Applied {
    // Something visible changed: the explorer's structure must be rebuilt.
    bool changed = false;
    // The action failed; a published command that asked for it answers with this text (the
    // notice, if any, is the action's own business).
    std::optional<std::string> failure;
    // The action started work that answers later: a published command that asked for it is
    // pending until that work's completion is recorded.
    bool pending = false;

    static Applied unchanged() { return {}; }
    static Applied done() { return {true, std::nullopt}; }
    static Applied failed(std::string text, bool changed = true) { return {changed, std::move(text)}; }
    static Applied started() { return {true, std::nullopt, true}; }
};

// Where an action may not run. Every action type states it as `static constexpr Places
// refused_in`, so a new action that would change the folder cannot leave it out unnoticed.
enum class Places : unsigned {
    None = 0,
    Archive = 1, // inside an archive, which is read-only until extracted
    Trash = 2,   // in the Trash, whose items leave only by being restored or deleted
};
constexpr Places operator|(Places a, Places b) { return Places(unsigned(a) | unsigned(b)); }
constexpr bool refuses(Places set, Places place) { return (unsigned(set) & unsigned(place)) != 0; }

inline constexpr Places kChangesFolder = Places::Archive | Places::Trash;

} // namespace file_explorer
