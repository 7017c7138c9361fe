#pragma once

#include <filesystem>
#include <variant>
#include <vector>

#include "explorer/applied.hpp"

namespace file_explorer {

class CommandTable;
class ExplorerContext;
struct DirectoryEntry;
struct MenuEntry;

namespace action {
struct KeepOffline { static constexpr Places refused_in = Places::None; };
struct UseAutomaticStorage { static constexpr Places refused_in = Places::None; };
struct FreeLocalSpace { static constexpr Places refused_in = Places::None; };
struct RemoveLocalCopyAnyway { std::vector<std::filesystem::path> paths; static constexpr Places refused_in = Places::None; };
struct RetryTransfer { static constexpr Places refused_in = Places::None; };
struct ShowAvailability { static constexpr Places refused_in = Places::None; };
} // namespace action

namespace availability {

// Requests to the synchronisation service about where a file's content is kept: keep offline,
// automatic storage, free local space, retry a transfer, and the availability sheet.
class Feature {
public:
    using Action = std::variant<action::KeepOffline, action::UseAutomaticStorage, action::FreeLocalSpace,
                                action::RemoveLocalCopyAnyway, action::RetryTransfer, action::ShowAvailability>;

    Applied apply(const Action& action, ExplorerContext& explorer);
    void add_commands(CommandTable& table);
};

// The availability entries of the context menu for the selected entries: a separator, then each
// action that applies to at least one of them (or the disabled "Pinned by Parent Folder" when the
// only pins come from a parent).
std::vector<MenuEntry> availability_menu_items(const std::vector<const DirectoryEntry*>& selected);

} // namespace availability
} // namespace file_explorer
