// Keyboard, pointer and focus of the version-history panel.
#include "platform/ui/widgets/history_view.hpp"

#include <algorithm>
#include <cctype>

namespace vask_ui {

using vask_collab::RestoreOperation;

namespace {

// Keys that scroll the detail when it has focus and move the selection otherwise.
bool is_navigation(Key key)
{
    return key == Key::Up || key == Key::Down || key == Key::Home || key == Key::End || key == Key::PageUp ||
           key == Key::PageDown;
}

} // namespace

void HistoryView::handle_event(const InputEvent& event, EventContext& context)
{
    if (!m_open)
        return;
    // The panel is modal: nothing reaches the window under it.
    context.handled = true;
    if (auto* key = std::get_if<KeyPress>(&event))
        handle_key(*key);
    else
        handle_pointer(event);
}

void HistoryView::handle_key(const KeyPress& key)
{
    const bool shift = key.modifiers.has(Modifier::Shift);
    // Only a single-character key yields a letter. Lowercasing makes Shift+Z still read as 'z'.
    const char letter = key.key == Key::Character && key.text.size() == 1
                            ? char(std::tolower(static_cast<unsigned char>(key.text[0])))
                            : 0;
    // With the primary modifier only Z acts (Shift for redo); every other combination is
    // swallowed.
    if (key.modifiers.primary()) {
        if (letter == 'z')
            undo_or_redo(shift ? RestoreOperation::Kind::Redo : RestoreOperation::Kind::Undo);
        return;
    }
    if (key.key == Key::Tab) {
        move_focus(shift ? -1 : 1);
        return;
    }
    // Escape peels one layer at a time: the detail pane first, then the mark, then the panel
    // itself.
    if (key.key == Key::Escape) {
        if (m_restore_step == RestoreStep::Requesting)
            return; // the request is on its way; its outcome will be shown
        if (m_detail != Detail::None)
            close_detail();
        else if (m_marked)
            toggle_mark();
        else
            close();
        return;
    }
    // Any non-empty focus other than the detail names a button.
    const bool on_button = !m_focus.empty() && m_focus != kDetailId;
    if ((key.key == Key::Enter || key.key == Key::Space) && on_button) {
        press(m_focus);
        return;
    }
    if (m_restore_step == RestoreStep::Reviewing || m_restore_step == RestoreStep::Confirming) {
        // While the restore waits for its answer only Enter (restore) and Escape (cancel) act.
        if (key.key == Key::Enter)
            confirm_restore();
        return;
    }
    if (m_focus == kDetailId && is_navigation(key.key)) {
        // A page is the body height minus 40, but at least 40: a 300 body scrolls 260, a 60 body
        // scrolls 40.
        const float page = std::max(40.f, m_geometry.detail_body.height - 40);
        switch (key.key) {
        case Key::Up:
            scroll_detail(-m_geometry.line_height);
            break;
        case Key::Down:
            scroll_detail(m_geometry.line_height);
            break;
        case Key::PageUp:
            scroll_detail(-page);
            break;
        case Key::PageDown:
            scroll_detail(page);
            break;
        case Key::Home:
            m_detail_scroll = 0;
            break;
        case Key::End:
            // Scrolling by the full content height lands on the bottom, because scroll_detail
            // clamps.
            scroll_detail(m_geometry.detail_content);
            break;
        default:
            break;
        }
        return;
    }
    switch (key.key) {
    case Key::Up:
        move_selection(-1);
        break;
    case Key::Down:
        move_selection(1);
        break;
    case Key::PageUp:
        move_selection(-long(page_rows()));
        break;
    case Key::PageDown:
        move_selection(long(page_rows()));
        break;
    case Key::Home:
        if (!m_versions.empty())
            select(0);
        break;
    case Key::End:
        if (!m_versions.empty())
            select(m_versions.size() - 1);
        break;
    case Key::Enter:
        open_preview();
        break;
    case Key::Space:
        toggle_mark();
        break;
    case Key::Character:
        if (letter == 'd')
            toggle_diff_layout();
        else if (letter == 'r')
            begin_restore();
        break;
    default:
        break;
    }
}

// With nothing selected, the start is -1, so Down selects row 0.
void HistoryView::move_selection(long delta)
{
    if (m_versions.empty())
        return;
    const long last = long(m_versions.size()) - 1;
    const long from = m_selected ? long(*m_selected) : -1;
    long to = std::clamp(from + delta, 0L, last);
    // Moving past the last version read asks for the next page and continues into it.
    if (from + delta > last && m_next_after) {
        if (from == last) {
            load_older(true);
            return;
        }
        to = last;
    }
    select(std::size_t(to));
}

std::size_t HistoryView::page_rows() const
{
    // Before layout has measured the list, eight rows are assumed; a page is never less than one
    // row.
    const float height = m_geometry.list.height > 0 ? m_geometry.list.height : 8 * kRowHeight;
    return std::max<std::size_t>(1, std::size_t(height / kRowHeight));
}

void HistoryView::scroll_detail(float by)
{
    // The limit is zero when the content fits, so scrolling never goes negative.
    const float max = std::max(0.f, m_geometry.detail_content - m_geometry.detail_body.height);
    m_detail_scroll = std::clamp(m_detail_scroll + by, 0.f, max);
}

std::vector<std::string> HistoryView::focus_order() const
{
    // The list comes first and stays reachable; only enabled buttons join, and the detail joins
    // only while open.
    std::vector<std::string> order{std::string()}; // the version list
    auto all = buttons();
    auto add_if = [&](std::string_view id) {
        for (const auto& b : all)
            if (b.id == id && b.enabled)
                order.emplace_back(id);
    };
    add_if(kLoadOlderId);
    if (m_detail != Detail::None)
        order.emplace_back(kDetailId);
    for (auto id : {kDiffLayoutId, kConfirmId, kCancelId, kPreviewId, kCompareId, kRestoreId, kUndoId,
                    kRedoId, kCloseId})
        add_if(id);
    return order;
}

// Unknown focus counts as index 0. The double modulo wraps backwards too: with 4 entries, index 0
// and direction -1 give 3.
void HistoryView::move_focus(int direction)
{
    auto order = focus_order();
    auto at = std::find(order.begin(), order.end(), m_focus);
    const long n = long(order.size());
    long index = at == order.end() ? 0 : long(at - order.begin());
    index = ((index + direction) % n + n) % n;
    m_focus = order[std::size_t(index)];
    m_reveal_footer = m_focus == kLoadOlderId;
}

// Returns false for unknown or disabled buttons, so perform_action can report that nothing
// happened.
bool HistoryView::press(std::string_view id)
{
    auto all = buttons();
    auto button = std::find_if(all.begin(), all.end(), [&](const PanelButton& b) { return b.id == id; });
    if (button == all.end() || !button->enabled)
        return false;
    if (id == kPreviewId) {
        open_preview();
    } else if (id == kCompareId) {
        // With a distinct mark the button compares; otherwise it marks or unmarks the selection.
        if (m_marked && m_marked != m_selected)
            open_compare();
        else
            toggle_mark();
    } else if (id == kRestoreId) {
        begin_restore();
    } else if (id == kUndoId) {
        undo_or_redo(RestoreOperation::Kind::Undo);
    } else if (id == kRedoId) {
        undo_or_redo(RestoreOperation::Kind::Redo);
    } else if (id == kLoadOlderId) {
        load_older(false);
    } else if (id == kDiffLayoutId) {
        toggle_diff_layout();
    } else if (id == kConfirmId) {
        confirm_restore();
    } else if (id == kCancelId) {
        cancel_restore();
    } else if (id == kCloseId) {
        close();
    }
    // A pressed button that went away hands the focus back to the list.
    auto order = focus_order();
    if (std::find(order.begin(), order.end(), m_focus) == order.end())
        m_focus.clear();
    return true;
}

bool HistoryView::perform_action(std::string_view control_id)
{
    return m_open && press(control_id);
}

void HistoryView::handle_pointer(const InputEvent& event)
{
    const Geometry& g = m_geometry;
    if (auto* wheel = std::get_if<Wheel>(&event)) {
        // Line steps scroll three lines each; other units are used as given.
        const float by = wheel->unit == WheelUnit::Lines ? wheel->dy * 3 * g.line_height : wheel->dy;
        if (g.list.contains(wheel->position)) {
            m_list_scroll =
                std::clamp(m_list_scroll + by, 0.f, std::max(0.f, g.list_content - g.list.height));
        } else if (g.detail.contains(wheel->position)) {
            scroll_detail(by);
        }
        return;
    }
    // Scrollbars get the event first; a drag they take goes no further.
    if (m_list_bar.handle_event(event, m_list_scroll) || m_detail_bar.handle_event(event, m_detail_scroll))
        return;
    auto control_at = [&](Point p) -> std::string {
        for (const auto& [id, rect] : g.buttons) {
            // The list footer scrolls with the list and is hidden outside it.
            if (id == kLoadOlderId && !g.list.contains(p))
                continue;
            if (rect.contains(p))
                return id;
        }
        return {};
    };
    if (auto* move = std::get_if<PointerMove>(&event)) {
        m_hovered = control_at(move->position);
        // A row counts as hovered only when no control is under the pointer.
        m_hovered_row = m_hovered.empty() ? row_at(move->position) : std::nullopt;
        return;
    }
    if (std::holds_alternative<PointerLeave>(event)) {
        m_hovered.clear();
        m_hovered_row.reset();
        m_pressed.clear();
        return;
    }
    if (auto* down = std::get_if<PointerPress>(&event)) {
        if (down->button != MouseButton::Primary)
            return;
        // A press only records the control. The action fires on release over that same control, so
        // dragging off cancels it.
        m_pressed = control_at(down->position);
        if (!m_pressed.empty())
            return;
        if (auto row = row_at(down->position)) {
            m_focus.clear();
            // Row clicks still take focus but do not change the selection while a request is on
            // its way.
            if (m_restore_step != RestoreStep::Requesting)
                select(*row);
        } else if (g.detail.contains(down->position) && m_detail != Detail::None) {
            m_focus = std::string(kDetailId);
        }
        return;
    }
    if (auto* up = std::get_if<PointerRelease>(&event)) {
        if (up->button != MouseButton::Primary)
            return;
        // std::exchange clears the pressed control whether or not the release lands on it.
        std::string pressed = std::exchange(m_pressed, {});
        if (!pressed.empty() && control_at(up->position) == pressed)
            press(pressed);
    }
}

} // namespace vask_ui
