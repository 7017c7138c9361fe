#pragma once

#include <optional>
#include <string>
#include <vector>

#include "explorer/features.hpp"

namespace file_explorer {

// One item of a menu the explorer opens: its label, the action it applies (none: disabled) and
// whether it shows a check mark. An empty label without an action is a separator.
struct MenuEntry {
    std::string label;
    std::optional<ExplorerAction> action;
    bool checked = false;

    static MenuEntry separator() { return {}; }
    bool is_separator() const { return label.empty() && !action; }
};
using Menu = std::vector<MenuEntry>;

// An item labelled with catalogue message `id`.
MenuEntry menu_item(const char* id, std::optional<ExplorerAction> action, bool checked = false);

} // namespace file_explorer
