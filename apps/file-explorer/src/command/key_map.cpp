/*
 * Turns a key press into a KeyCommand for the explorer, reading the entry count, the primary
 * selection, the view mode and the page step from the widget. F1 and ? are checked first. A
 * character typed with Primary held then goes either to the Primary+0 case or to primary_shortcut;
 * every other key goes through a single switch. Selection moves are built by move_to, which
 * extends the selection when Shift is held. A key the explorer does not handle gives no command.
 */
#include "command/key_map.hpp"

#include <algorithm>

#include "files_app/file_explorer_widget.hpp"

namespace file_explorer {

namespace {

// Matches one character in lower or upper case, taking the upper case as lower minus 32. That
// holds only for ASCII lower-case letters: 'l' also matches 'L'.
bool is_letter(const vask_ui::KeyPress& key, char lower)
{
    return key.key == vask_ui::Key::Character && key.text.size() == 1 &&
           (key.text[0] == lower || key.text[0] == char(lower - 32));
}

// Matches a, or b when one is given; the empty default b is never compared.
bool is_text(const vask_ui::KeyPress& key, std::string_view a, std::string_view b = {})
{
    return key.key == vask_ui::Key::Character && (key.text == a || (!b.empty() && key.text == b));
}

// A selection move to `index`, extending with Shift.
std::optional<KeyCommand> move_to(std::size_t index, const vask_ui::KeyPress& key)
{
    // Built in place: moving a temporary action through the nested variants trips a false
    // "may be used uninitialized" warning in g++ 12 at -O2.
    return std::optional<KeyCommand>(std::in_place, std::in_place_type<ExplorerAction>,
                                     action::MoveSelection{index, key.modifiers.has(vask_ui::Modifier::Shift)});
}

std::optional<KeyCommand> primary_shortcut(const vask_ui::KeyPress& key)
{
    using vask_ui::Modifier;
    const bool shift = key.modifiers.has(Modifier::Shift);
    if (is_letter(key, 'l'))
        return key_command::FocusLocation{};
    if (is_letter(key, 'f'))
        return key_command::FocusSearch{};
    if (is_letter(key, 'a'))
        return ExplorerAction{action::SelectAll{}};
    if (is_letter(key, 'c'))
        return ExplorerAction{action::Copy{}};
    if (is_letter(key, 'x'))
        return ExplorerAction{action::Cut{}};
    if (is_letter(key, 'v'))
        return ExplorerAction{action::Paste{}};
    if (is_letter(key, 'z'))
        return ExplorerAction{action::UndoTrash{}};
    // Primary+Shift+N makes a new folder; Primary+N alone gives no command.
    if (is_letter(key, 'n'))
        return shift ? std::optional<KeyCommand>(ExplorerAction{action::NewFolder{}}) : std::nullopt;
    if (is_letter(key, 'h'))
        return ExplorerAction{action::ToggleHidden{}};
    if (is_text(key, "+", "="))
        return ExplorerAction{action::ZoomIn{}};
    if (is_text(key, "-", "_"))
        return ExplorerAction{action::ZoomOut{}};
    if (is_text(key, "1"))
        return ExplorerAction{action::SetViewMode{ViewMode::List}};
    if (is_text(key, "2"))
        return ExplorerAction{action::SetViewMode{ViewMode::Grid}};
    return std::nullopt;
}

} // namespace

std::optional<KeyCommand> key_command_for(const FileExplorerWidget& e, const vask_ui::KeyPress& key)
{
    using vask_ui::Key;
    using vask_ui::Modifier;
    const std::size_t count = e.entries().size();
    const auto primary = e.selection().primary();
    const bool alt = key.modifiers.has(Modifier::Alt);
    const bool grid = e.view_mode() == ViewMode::Grid;

    // F1 and ? are checked before the modifiers, so they open the shortcuts whatever modifiers are
    // held.
    if (key.key == Key::F1 || is_text(key, "?"))
        return ExplorerAction{action::ShowShortcuts{}};
    // Primary+0 is caught here because primary_shortcut has no case for it. Any other character
    // typed with Primary held ends in primary_shortcut and never reaches the switch.
    if (key.modifiers.primary() && key.key == Key::Character) {
        if (is_text(key, "0"))
            return key_command::ResetItemSize{};
        return primary_shortcut(key);
    }
    switch (key.key) {
    case Key::Enter:
        // The primary index is checked against the count, since the selection may point past the
        // listed entries.
        if (primary && *primary < count)
            return ExplorerAction{action::ActivateIndex{*primary}};
        return std::nullopt;
    case Key::Down:
        if (count == 0 || grid)
            return std::nullopt;
        // Without a primary, the move goes to the first entry. Otherwise it goes one down and
        // stops at the last: a primary of 9 with 10 entries stays at 9. Grid view gets no Up or
        // Down command here.
        return move_to(primary ? std::min(*primary + 1, count - 1) : 0, key);
    case Key::Up:
        // Alt+Up goes to the parent folder even in an empty folder or in grid view.
        if (alt)
            return ExplorerAction{action::GoUp{}};
        if (count == 0 || grid)
            return std::nullopt;
        return move_to(primary ? (*primary > 0 ? *primary - 1 : 0) : 0, key);
    case Key::End: return count ? move_to(count - 1, key) : std::nullopt;
    case Key::Home: return count ? move_to(0, key) : std::nullopt;
    case Key::PageDown:
    case Key::PageUp: {
        if (count == 0)
            return std::nullopt;
        // Whole rows only: near either end the move stops in the last row that keeps the column.
        const auto step = e.page_step();
        // A missing primary starts from 0, and an index past the end is held at the last entry.
        // step.columns must not be zero.
        const std::size_t from = std::min(primary.value_or(0), count - 1);
        if (key.key == Key::PageDown) {
            // The room below is rounded down to whole rows. With 23 entries and 5 columns,
            // starting from 7 gives (22-7)/5*5 = 15, so a step of 10 lands on 17; starting from 19
            // the room is 0 and the move stays at 19.
            const std::size_t room = (count - 1 - from) / step.columns * step.columns;
            return move_to(from + std::min(step.items, room), key);
        }
        // The room above is the whole rows before from. Starting from 7 with 5 columns gives 5, so
        // a step of 10 lands on 2.
        const std::size_t room = from / step.columns * step.columns;
        return move_to(from - std::min(step.items, room), key);
    }
    case Key::Left: return alt ? std::optional<KeyCommand>(ExplorerAction{action::GoBack{}}) : std::nullopt;
    case Key::Right: return alt ? std::optional<KeyCommand>(ExplorerAction{action::GoForward{}}) : std::nullopt;
    case Key::BrowserBack: return ExplorerAction{action::GoBack{}};
    case Key::BrowserForward: return ExplorerAction{action::GoForward{}};
    case Key::Backspace: return ExplorerAction{action::GoUp{}};
    case Key::Delete: return ExplorerAction{action::DeleteSelection{}};
    case Key::F10:
        // Shift+F10 opens the context menu, as the Menu key does.
        if (!key.modifiers.has(Modifier::Shift) || e.selection().is_empty())
            return std::nullopt;
        return key_command::OpenContextMenu{};
    case Key::Menu:
        if (e.selection().is_empty())
            return std::nullopt;
        return key_command::OpenContextMenu{};
    case Key::Escape:
        if (e.selection().is_empty())
            return std::nullopt;
        return key_command::ClearSelection{};
    case Key::F2: return ExplorerAction{action::StartRename{}};
    case Key::F5: return ExplorerAction{action::Reload{}};
    default: return std::nullopt;
    }
}

} // namespace file_explorer
