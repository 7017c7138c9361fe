#pragma once

#include <functional>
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

// A one-line text field on a sheet: what it is for (its accessible name), the text it starts with
// (selected, so that typing replaces it), and the action that confirming makes of the typed text.
// A field's sheet confirms with Enter or with its confirm button; the button's own action is then
// not used.
struct SheetField {
    std::string label;
    std::string initial;
    std::function<ExplorerAction(const std::string&)> submit;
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
    std::optional<SheetField> field;
};

} // namespace file_explorer
