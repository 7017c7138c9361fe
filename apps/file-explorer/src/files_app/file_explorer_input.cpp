// Input: which part of the window sees an event first (sheet, menus, children, rename field,
// keyboard map), the translation of view events into actions, and the overlay pass that paints
// the status pill, the sheet and the menus.
#include <algorithm>

#include "command/key_map.hpp"
#include "command/menus.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/widgets/button.hpp"

namespace file_explorer {

using vask_ui::Point;
using vask_ui::Rect;

namespace {

// The action a view event asks for; none for the window's search, which the explorer runs itself.
std::optional<ExplorerAction> to_action(const ViewEvent& event)
{
    return std::visit(
        [](const auto& e) -> std::optional<ExplorerAction> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, view_event::ActivateSearchResult>)
                return std::nullopt;
            else if constexpr (std::is_same_v<E, view_event::ItemPress>)
                return action::ItemPress{e.index, e.toggle, e.range};
            else if constexpr (std::is_same_v<E, view_event::ArmDrag>)
                return action::ArmDrag{e.position, e.path, e.is_dir};
            else if constexpr (std::is_same_v<E, view_event::StartDrag>)
                return action::StartDrag{e.path, e.is_dir};
            else if constexpr (std::is_same_v<E, view_event::SecondaryPress>)
                return action::SecondaryPress{e.index};
            else if constexpr (std::is_same_v<E, view_event::MoveSelection>)
                return action::MoveSelection{e.index, e.extend};
            else if constexpr (std::is_same_v<E, view_event::SortColumn>)
                return action::SortColumn{e.column};
            else if constexpr (std::is_same_v<E, view_event::OpenPath>)
                return action::OpenPath{e.path};
            else if constexpr (std::is_same_v<E, view_event::OpenItem>)
                return action::OpenItem{e.path};
            else if constexpr (std::is_same_v<E, view_event::RequestPlaceMenu>)
                return action::RequestPlaceMenu{e.path};
            else if constexpr (std::is_same_v<E, view_event::MoveFavourite>)
                return action::MoveFavourite{e.from, e.to};
            else if constexpr (std::is_same_v<E, view_event::RemoteAccountPress>)
                return action::StartRemoteOperation{nlohmann::json::array({"browse", e.account_id}), {}};
            else {
                using view_event::ToolbarCommand;
                switch (e.command) {
                case ToolbarCommand::GoBack: return action::GoBack{};
                case ToolbarCommand::GoForward: return action::GoForward{};
                case ToolbarCommand::GoUp: return action::GoUp{};
                case ToolbarCommand::ViewList: return action::SetViewMode{ViewMode::List};
                case ToolbarCommand::ViewGrid: return action::SetViewMode{ViewMode::Grid};
                case ToolbarCommand::OpenSortMenu: return action::OpenSortMenu{};
                case ToolbarCommand::OpenViewMenu: return action::OpenViewMenu{};
                case ToolbarCommand::ExtractCurrentArchive: return action::ExtractCurrentArchive{};
                case ToolbarCommand::OpenSearch: return std::nullopt;
                }
                return action::Reload{};
            }
        },
        event);
}

// A key that acts on the window whatever holds the focus: a primary or Alt shortcut, a
// function key, the browser keys.
bool is_window_shortcut(const vask_ui::KeyPress& key)
{
    using vask_ui::Key;
    return key.modifiers.primary() || key.modifiers.has(vask_ui::Modifier::Alt) ||
           (key.key >= Key::F1 && key.key <= Key::F12) || key.key == Key::BrowserBack || key.key == Key::BrowserForward;
}

} // namespace

void FileExplorerWidget::apply_view_events()
{
    while (!m_view_events.empty()) {
        auto events = std::move(m_view_events);
        m_view_events.clear();
        for (const auto& event : events) {
            if (std::holds_alternative<view_event::OpenPath>(event))
                m_shell.set_sidebar_open(false); // a place chosen in the compact sidebar closes it
            const bool secondary = std::holds_alternative<view_event::SecondaryPress>(event);
            if (auto* remote = std::get_if<view_event::RemoteAccountPress>(&event); remote && remote->menu) {
                open_remote_account_menu(remote->account_id);
                continue;
            }
            if (apply_search_event(event))
                continue;
            if (auto action = to_action(event))
                apply(*action);
            if (secondary)
                open_context_menu(m_pointer);
        }
    }
}

void FileExplorerWidget::open_menu(vask_ui::ContextMenu& menu, Menu& entries, Menu items, Point at)
{
    if (!m_text || !m_theme)
        return;
    // Separators group items; one at either end or next to another would only draw a stray line.
    std::vector<vask_ui::ContextMenu::Item> shown;
    bool separate = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].is_separator()) {
            separate = !shown.empty();
            continue;
        }
        if (separate)
            shown.push_back(vask_ui::ContextMenu::Item::separator_item());
        separate = false;
        shown.push_back({items[i].label, int(i), items[i].action.has_value(), items[i].checked, false});
    }
    if (&menu == &m_main_menu)
        m_template_menu.close();
    entries = std::move(items);
    menu.open(std::move(shown), at, bounds(), *m_text, *m_theme);
    mark_redraw();
}

void FileExplorerWidget::open_remote_account_menu(const std::string& account_id)
{
    const auto& remote = feature<remote::Feature>();
    for (const auto& account : remote.published())
        if (account.id == account_id) {
            // Under the row when the keyboard asked, at the pointer when it pressed.
            Point at = m_pointer;
            if (m_sidebar && m_places.focused_index && m_places.focused_index < m_sidebar->place_count()) {
                Rect row = m_sidebar->row_rect(*m_places.focused_index);
                if (!row.contains(m_pointer))
                    at = {row.x + 24, row.bottom()};
            }
            open_menu(m_main_menu, m_main_menu_entries, remote.account_menu(account), at);
            return;
        }
}

void FileExplorerWidget::open_context_menu(Point at)
{
    open_menu(m_main_menu, m_main_menu_entries, file_context_menu(*this), at);
}

// While a sheet is open it takes every event: presses on its buttons, outside it, and keys.
void FileExplorerWidget::handle_sheet_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    context.handled = true;
    // A picked line's menu, opened over the sheet, takes the events while it is open.
    if (m_main_menu.is_open()) {
        handle_menu_event(event, context);
        context.handled = true;
        return;
    }
    const auto geometry = SheetGeometry::of(*m_sheet, bounds());
    auto& menus = m_sheet->line_menus;
    auto open_line_menu = [&](Point at) {
        if (m_sheet->picked < menus.size())
            open_menu(m_main_menu, m_main_menu_entries, menus[m_sheet->picked], at);
    };
    if (auto* press = std::get_if<vask_ui::PointerPress>(&event); press && !menus.empty()) {
        auto line = geometry.line_at(*m_sheet, press->position);
        if (line && *line < menus.size()) {
            m_sheet->picked = *line;
            open_line_menu(press->position);
            return;
        }
    }
    if (auto* key = std::get_if<vask_ui::KeyPress>(&event); key && !menus.empty()) {
        auto& picked = m_sheet->picked;
        // Only the drawn lines can be picked.
        const std::size_t last = std::min(menus.size(), std::size_t(SheetGeometry::kMaxLines)) - 1;
        switch (key->key) {
        case vask_ui::Key::Down: picked = std::min(picked + 1, last); return;
        case vask_ui::Key::Up: picked = picked > 0 ? picked - 1 : 0; return;
        case vask_ui::Key::Home: picked = 0; return;
        case vask_ui::Key::End: picked = last; return;
        case vask_ui::Key::Enter:
        case vask_ui::Key::Menu:
        case vask_ui::Key::Space: {
            Rect line = geometry.line(std::min(picked, last));
            open_line_menu({line.x + 24, line.bottom()});
            return;
        }
        default: break;
        }
    }
    if (m_sheet->field) {
        // The field takes typing, committed text and presses inside it; Enter and Escape stay
        // the sheet's.
        auto* key = std::get_if<vask_ui::KeyPress>(&event);
        auto position = vask_ui::pointer_position(event);
        const bool for_field = (key && key->key != vask_ui::Key::Enter && key->key != vask_ui::Key::Escape) ||
                               std::holds_alternative<vask_ui::TextCommit>(event) ||
                               (position && geometry.field.contains(*position)) || m_sheet_field.wants_pointer_capture();
        if (for_field) {
            m_sheet_field.place(geometry.field);
            m_sheet_field.handle_event(event, context);
            context.handled = true;
            mark_redraw();
            return;
        }
    }
    if (auto* press = std::get_if<vask_ui::PointerPress>(&event)) {
        if (press->button != vask_ui::MouseButton::Primary)
            return;
        if (m_sheet->confirmation && geometry.confirm.contains(press->position)) {
            auto confirm = sheet_confirmation();
            close_sheet();
            if (confirm)
                apply(*confirm);
        } else if (!geometry.card.contains(press->position) || geometry.close.contains(press->position)) {
            apply(action::CloseSheet{});
        }
        return;
    }
    if (auto* key = std::get_if<vask_ui::KeyPress>(&event)) {
        if (key->key == vask_ui::Key::Escape) {
            apply(action::CloseSheet{});
        } else if (key->key == vask_ui::Key::Enter && (m_sheet->confirmation || m_sheet->field)) {
            auto confirm = sheet_confirmation();
            close_sheet();
            if (confirm)
                apply(*confirm);
        }
    }
}

// An open menu takes keys and presses; a chosen item applies its action.
bool FileExplorerWidget::handle_menu_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    auto* menu = m_template_menu.is_open() ? &m_template_menu : m_main_menu.is_open() ? &m_main_menu : nullptr;
    if (!menu)
        return false;
    auto& entries = menu == &m_template_menu ? m_template_menu_entries : m_main_menu_entries;
    const bool takes = std::holds_alternative<vask_ui::KeyPress>(event) || std::holds_alternative<vask_ui::PointerPress>(event) ||
                       std::holds_alternative<vask_ui::PointerRelease>(event) || std::holds_alternative<vask_ui::PointerMove>(event);
    if (!takes)
        return false;
    menu->handle_event(event, context);
    mark_redraw();
    if (auto chosen = menu->take_chosen(); chosen && std::size_t(*chosen) < entries.size()) {
        // The menu closed; copy the action first, since applying it may open another menu.
        auto picked = entries[std::size_t(*chosen)].action;
        // A listing line's action replaces the listing: its progress shows in the notice, or it
        // asks on a sheet of its own.
        if (picked && m_sheet && !m_sheet->line_menus.empty())
            close_sheet();
        if (picked)
            apply(*picked);
    }
    return context.handled;
}

// While a rename is in progress, Enter commits, Escape cancels and other keys edit the name.
bool FileExplorerWidget::handle_rename_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    if (!m_rename_index)
        return false;
    if (auto* key = std::get_if<vask_ui::KeyPress>(&event)) {
        if (key->key == vask_ui::Key::Escape)
            apply(action::CancelRename{});
        else if (key->key == vask_ui::Key::Enter)
            apply(action::CommitRename{});
        else
            m_rename_field.handle_event(event, context);
        context.handled = true;
        return true;
    }
    if (std::holds_alternative<vask_ui::TextCommit>(event)) {
        m_rename_field.handle_event(event, context);
        context.handled = true;
        return true;
    }
    auto position = vask_ui::pointer_position(event);
    const bool inside = position && m_rename_box && m_rename_box->contains(*position);
    if (auto* press = std::get_if<vask_ui::PointerPress>(&event); press && !inside) {
        // A press elsewhere ends the edit the way leaving a field does: the typed name is kept.
        apply(action::CommitRename{});
        return false;
    }
    if (inside || m_rename_field.wants_pointer_capture()) {
        m_rename_field.handle_event(event, context);
        return context.handled;
    }
    return false;
}

void FileExplorerWidget::type_ahead(const vask_ui::KeyPress& key, vask_ui::EventContext& context)
{
    using vask_ui::Modifier;
    if (!view_has_focus() || key.key != vask_ui::Key::Character || key.text.empty() || key.modifiers.primary() ||
        key.modifiers.has(Modifier::Alt) || static_cast<unsigned char>(key.text.front()) < 0x20)
        return;
    // A pause longer than this starts a new name.
    constexpr auto kTypeAheadPause = std::chrono::milliseconds(1000);
    if (!m_type_ahead_at || context.now - *m_type_ahead_at > kTypeAheadPause)
        m_type_ahead.clear();
    m_type_ahead += key.text;
    m_type_ahead_at = context.now;
    context.handled = true;
    // The typed text shows in the status pill while it is typed.
    set_notice(m_type_ahead);
    if (auto match = first_name_match(m_entries, m_type_ahead))
        select_path(m_entries[*match].path());
    mark_dirty();
}

void FileExplorerWidget::run_key_command(const vask_ui::KeyPress& key, vask_ui::EventContext& context)
{
    auto command = key_command_for(*this, key);
    if (!command) {
        type_ahead(key, context);
        return;
    }
    context.handled = true;
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, ExplorerAction>) {
                apply(c);
            } else if constexpr (std::is_same_v<C, key_command::FocusLocation>) {
                m_toolbar.path_bar().begin_edit();
                mark_dirty();
            } else if constexpr (std::is_same_v<C, key_command::FocusSearch>) {
                open_search();
            } else if constexpr (std::is_same_v<C, key_command::ResetItemSize>) {
                set_item_size(0);
            } else if constexpr (std::is_same_v<C, key_command::ClearSelection>) {
                m_selection.clear();
                m_last_click.reset();
                mark_dirty();
            } else {
                Point at{bounds().x + 24, bounds().y + 72};
                if (auto p = m_selection.primary(); p && m_view && *p < m_entries.size()) {
                    Rect row = m_view->item_rect(*p);
                    at = {row.x + 24, row.y + 24};
                }
                open_context_menu(at);
            }
        },
        *command);
}

bool FileExplorerWidget::view_has_focus()
{
    auto* holder = vask_ui::focus::holder(*this);
    return !holder || holder == m_view;
}

void FileExplorerWidget::focus_view()
{
    m_toolbar.clear_focus();
    for (auto* widget : vask_ui::focus::chain(*this))
        widget->set_focus(widget == m_view);
    m_places.focused = false;
    mark_dirty();
}

bool FileExplorerWidget::handle_focus_key(const vask_ui::KeyPress& key)
{
    if (m_toolbar.path_bar().is_editing() || m_toolbar.is_searching())
        return false; // the editor completes with Tab and ends with Escape; the search moves through its results
    const bool shift = key.modifiers == vask_ui::Modifiers(vask_ui::Modifier::Shift);
    if (key.key == vask_ui::Key::Tab && (key.modifiers.none() || shift)) {
        vask_ui::focus::advance(*this, shift);
        mark_redraw();
        return true;
    }
    if (key.key == vask_ui::Key::Escape && key.modifiers.none() && !view_has_focus()) {
        focus_view();
        return true;
    }
    return false;
}

void FileExplorerWidget::handle_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    m_now = context.now;
    drain_background(Occasion::Input);
    const std::optional<Point> position = vask_ui::pointer_position(event);
    if (position)
        m_pointer = *position;
    m_redraw = true;

    // The running file operation's Cancel, by pointer, or by Escape when nothing else would take
    // the key (no sheet, menu, rename, search or drag, and the items hold the focus).
    if (m_file_operations.busy()) {
        if (auto* press = std::get_if<vask_ui::PointerPress>(&event);
            press && m_cancel_rect && m_cancel_rect->contains(press->position)) {
            cancel_file_operations();
            context.handled = true;
            return;
        }
        if (auto* key = std::get_if<vask_ui::KeyPress>(&event);
            key && key->key == vask_ui::Key::Escape && key->modifiers.none() && !m_sheet && !m_main_menu.is_open() &&
            !m_template_menu.is_open() && !m_rename_index && !m_drag && !is_searching() && view_has_focus()) {
            cancel_file_operations();
            context.handled = true;
            return;
        }
    }

    // The error panel's retry button, and Enter or Space, load the folder again. The keys belong
    // to the panel only while the view has the focus: a focused path editor or sidebar gets them.
    if (m_load_error && !m_sheet) {
        const bool view_focused = view_has_focus() || m_retry.has_focus();
        if (auto* key = std::get_if<vask_ui::KeyPress>(&event); key && view_focused && key->modifiers.none() &&
                                                                 (key->key == vask_ui::Key::Enter || key->key == vask_ui::Key::Space)) {
            apply(action::Reload{});
            context.handled = true;
            return;
        }
        if (!std::holds_alternative<vask_ui::KeyPress>(event)) {
            m_retry.handle_event(event, context);
            if (context.handled)
                return;
        }
    }
    if (m_history_view) {
        m_history_view->handle_event(event, context);
        context.handled = true; // the view is modal
        if (!m_history_view->is_open())
            m_history_view.reset();
        return;
    }
    if (m_sheet) {
        handle_sheet_event(event, context);
        return;
    }
    // The window's search, while open, takes keys and the presses on its field and results.
    if (m_toolbar.is_searching() && handle_search_event(event, context))
        return;
    if (handle_drag_event(event, context)) {
        apply_view_events();
        return;
    }
    // A narrow window's sidebar, opened over the content, sees events first.
    if (m_shell.is_compact() && m_shell.shows_sidebar()) {
        m_shell.handle_event(event, context);
        if (context.handled) {
            apply_view_events();
            return;
        }
    }
    if (handle_menu_event(event, context))
        return;

    if (auto* press = std::get_if<vask_ui::PointerPress>(&event)) {
        if (press->button == vask_ui::MouseButton::Back || press->button == vask_ui::MouseButton::Forward) {
            apply(press->button == vask_ui::MouseButton::Back ? ExplorerAction{action::GoBack{}} : ExplorerAction{action::GoForward{}});
            context.handled = true;
            return;
        }
        if (m_sidebar && press->button == vask_ui::MouseButton::Primary && !m_toolbar.bounds().contains(press->position)) {
            // Keyboard focus follows the pointer between the places and the file view. The live
            // widgets change their focus in place: a rebuild between this press and its release
            // would replace the widget the press was meant for.
            bool on_places = m_shell.shows_sidebar() && m_sidebar->bounds().contains(press->position);
            if (on_places != m_places.focused || m_toolbar.focus_within()) {
                if (!m_toolbar.path_bar().is_editing())
                    m_toolbar.clear_focus();
                m_sidebar->set_focus(on_places);
                if (m_view)
                    m_view->set_focus(!on_places && !m_toolbar.path_bar().is_editing());
                mark_redraw();
            }
        }
    }
    if (auto* wheel = std::get_if<vask_ui::Wheel>(&event); wheel && wheel->modifiers.primary() && wheel->dy != 0) {
        // The toolkit's dy is positive towards the end of the content (the wheel turned down); turning
        // the wheel up, away from the user, makes items larger.
        apply(wheel->dy < 0 ? ExplorerAction{action::ZoomIn{}} : ExplorerAction{action::ZoomOut{}});
        context.handled = true;
        return;
    }
    if (handle_rename_event(event, context))
        return;
    if (auto* key = std::get_if<vask_ui::KeyPress>(&event); key && handle_focus_key(*key)) {
        context.handled = true;
        return;
    }

    // Pointer moves and releases reach every child so hover and presses end cleanly.
    const bool broadcast = std::holds_alternative<vask_ui::PointerMove>(event) ||
                           std::holds_alternative<vask_ui::PointerRelease>(event) ||
                           std::holds_alternative<vask_ui::PointerLeave>(event);
    // While the path is being edited the toolbar sees everything first: keys type into the
    // editor and a press elsewhere ends the edit.
    const bool editing = m_toolbar.path_bar().is_editing();
    const bool on_toolbar = position && m_toolbar.bounds().contains(*position);
    const bool keys_to_toolbar = std::holds_alternative<vask_ui::KeyPress>(event) && m_toolbar.focus_within();
    if (editing || broadcast || on_toolbar || keys_to_toolbar)
        m_toolbar.handle_event(event, context);
    // An edit the keys ended (Escape) gives them back to the items.
    if (editing && !m_toolbar.path_bar().is_editing() && !m_places.focused)
        focus_view();
    if (!context.handled && !on_toolbar)
        m_shell.handle_event(event, context);
    if (!context.handled) {
        if (auto* press = std::get_if<vask_ui::PointerPress>(&event); press && m_list_rect.contains(press->position)) {
            if (press->button == vask_ui::MouseButton::Primary) {
                click_item(std::nullopt, context.now); // a press on empty space
                context.handled = true;
            } else if (press->button == vask_ui::MouseButton::Secondary) {
                apply(action::SecondaryPress{std::nullopt});
                open_context_menu(press->position);
                context.handled = true;
            }
        } else if (auto* key = std::get_if<vask_ui::KeyPress>(&event); key && (!keys_to_toolbar || is_window_shortcut(*key))) {
            // With a toolbar control focused, the keys it leaves (arrows, Delete) do not act on
            // the items behind it; shortcuts of the whole window still run.
            run_key_command(*key, context);
        }
    }
    apply_view_events();
}

void FileExplorerWidget::draw_status_pill(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    m_cancel_rect.reset();
    if (auto shown = m_file_operations.shown()) {
        draw_operation_pill(scene, context, *shown);
        return;
    }
    std::string line = status_line();
    if (line != m_bubble_text) {
        m_bubble_text = line;
        m_bubble.poke(line, context.now);
    }
    if (line.empty())
        return;
    const Rect area = bounds();
    const float margin = context.theme.margin;
    const auto size = m_bubble.pill_size(context.text, context.theme, area.width - 2 * margin);
    const Rect pill{area.right() - margin - size.width, area.bottom() - margin - size.height, size.width, size.height};
    const Rect hover_zone{pill.x - 40, pill.y - 24, area.right() - (pill.x - 40), area.bottom() - (pill.y - 24)};
    const bool pointer_near = m_pointer.x >= hover_zone.x && m_pointer.y >= hover_zone.y && m_pointer.x < area.right() &&
                              m_pointer.y < area.bottom();
    m_bubble.set_hovered(m_archive.has_value() || pointer_near, context.now);
    float alpha = m_bubble.opacity(context.now);
    if (!context.theme.fade_status && alpha > 0)
        alpha = 1;
    m_bubble.draw_at(scene, context, pill, alpha);
}

void FileExplorerWidget::draw_overlay(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    m_shell.draw_overlay(scene, context);
    if (!(m_shell.is_compact() && m_shell.shows_sidebar()))
        draw_status_pill(scene, context);
    // The path editor's suggestions and the search's results lie over the status pill.
    m_toolbar.draw_overlay(scene, context);
    if (m_sheet) {
        paint_sheet(scene, context, *m_sheet, bounds());
        if (m_sheet->field) {
            m_sheet_field.place(SheetGeometry::of(*m_sheet, bounds()).field);
            m_sheet_field.draw(scene, context);
        }
    }
    if (m_main_menu.is_open())
        m_main_menu.draw_overlay(scene, context);
    if (m_template_menu.is_open())
        m_template_menu.draw_overlay(scene, context);
    draw_drag(scene, context);
    if (m_history_view)
        m_history_view->draw_panel(scene, bounds(), context);
}

} // namespace file_explorer
