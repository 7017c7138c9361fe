#pragma once

#include <optional>
#include <string>
#include <vector>

#include "explorer/features.hpp"
#include "explorer/menu.hpp"

namespace file_explorer {

// What a sheet's confirm button does: its label, what confirming costs (told to screen readers),
// its style, and the action it applies.
struct SheetConfirmation {
    std::string label_id;
    std::string loss_id;
    bool destructive = false; // drawn in the destructive style
    ExplorerAction action;
};

// A modal panel over the explorer: title, summary, detail lines and an optional confirmation.
struct Sheet {
    std::string title;
    std::string summary;
    std::vector<std::string> lines;
    std::optional<SheetConfirmation> confirmation;
    // Applied when the sheet is closed without confirming (declining what it offered).
    std::optional<ExplorerAction> on_dismiss;
    // When not empty, one menu per line: the lines can be picked (arrow keys, a press) and the
    // picked line's menu opened (Enter, the Menu key, a press).
    std::vector<Menu> line_menus;
    std::size_t picked = 0;
    bool focused = true;
};

} // namespace file_explorer
