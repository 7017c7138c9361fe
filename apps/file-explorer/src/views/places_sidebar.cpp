/*
 * Draws and drives the sidebar column of places: favourites, then system places, then remote
 * accounts, all addressed by one running row index. Geometry comes from a fixed 34-unit row pitch
 * and 26-unit heading bands scaled by m_s, so favourites_top, system_top, remote_top, row_rect and
 * hit must stay in step. Input handlers and draw read and write the caller-owned PlacesState,
 * which outlives each rebuilt sidebar and carries focus, hover and the press-then-drag reorder of
 * favourites. Choices become events posted to the queue (open a path, move a favourite, show a
 * menu, press a remote account) rather than being acted on here.
 */
#include "views/places_sidebar.hpp"

#include <algorithm>
#include <cmath>

#include "i18n/messages.hpp"
#include "model/workspace_roots.hpp"
#include "platform/base/fs.hpp"
#include "platform/base/utf8.hpp"
#include "platform/ui/icons.hpp"

namespace file_explorer {

using vask_ui::Point;
using vask_ui::Rect;

namespace {
constexpr float kPad = 12;
constexpr float kDragThreshold = 5;

// Only the bytes 'a' to 'z' change; bytes of multibyte UTF-8 characters fall outside that range
// and pass through untouched.
std::string upper_ascii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return text;
}

PlaceIcon icon_for_kind(PlaceKind kind)
{
    switch (kind) {
    case PlaceKind::Home: return PlaceIcon::Home;
    case PlaceKind::Documents: return PlaceIcon::Documents;
    case PlaceKind::Downloads: return PlaceIcon::Downloads;
    case PlaceKind::Pictures: return PlaceIcon::Pictures;
    case PlaceKind::Music: return PlaceIcon::Music;
    case PlaceKind::Videos: return PlaceIcon::Videos;
    case PlaceKind::Folder: return PlaceIcon::Folder;
    }
    // Reached only for a value outside the listed enumerators; such a kind falls back to the plain
    // folder icon.
    return PlaceIcon::Folder;
}

} // namespace

void draw_place_icon(vask_ui::Scene& scene, PlaceIcon icon, Rect b, vask_ui::Color color, float w)
{
    // Icons are drawn on a 16-unit grid scaled to the box width, so a 17-pixel box gives u =
    // 1.0625 and the point (8, 2) lands at (8.5, 2.125) from the box corner.
    const float u = b.width / 16;
    auto line = [&](float x0, float y0, float x1, float y1) {
        scene.line({b.x + x0 * u, b.y + y0 * u}, {b.x + x1 * u, b.y + y1 * u}, color, w);
    };
    switch (icon) {
    case PlaceIcon::Home:
        line(2, 8, 8, 2.5f), line(8, 2.5f, 14, 8), line(3.5f, 7, 3.5f, 14), line(12.5f, 7, 12.5f, 14), line(3.5f, 14, 12.5f, 14);
        break;
    case PlaceIcon::Root:
        scene.stroke_rect({b.x + 2 * u, b.y + 3 * u, 12 * u, 10 * u}, color, w, 1.5f * u);
        line(5, 10, 11, 10);
        break;
    case PlaceIcon::Trash:
        line(2.5f, 4, 13.5f, 4), line(6, 4, 6.5f, 2), line(6.5f, 2, 9.5f, 2), line(9.5f, 2, 10, 4);
        line(4, 4, 5, 14), line(12, 4, 11, 14), line(5, 14, 11, 14);
        break;
    case PlaceIcon::Downloads:
        line(8, 2, 8, 11), line(4.5f, 7.5f, 8, 11), line(11.5f, 7.5f, 8, 11), line(3, 14, 13, 14);
        break;
    case PlaceIcon::Documents:
        scene.stroke_rect({b.x + 3 * u, b.y + 1.5f * u, 10 * u, 13 * u}, color, w, 1.5f * u);
        line(5.5f, 6, 10.5f, 6), line(5.5f, 9, 10.5f, 9), line(5.5f, 12, 8.5f, 12);
        break;
    case PlaceIcon::Pictures:
        scene.stroke_rect({b.x + 1.5f * u, b.y + 3 * u, 13 * u, 10 * u}, color, w, 1.5f * u);
        line(3.5f, 11, 7, 7.5f), line(7, 7.5f, 9.5f, 10), line(9.5f, 10, 11, 8.5f), line(11, 8.5f, 13, 11);
        break;
    case PlaceIcon::Music:
        line(6, 12, 6, 3), line(6, 3, 13, 2), line(13, 2, 13, 11);
        scene.stroke_rect({b.x + 2.5f * u, b.y + 11 * u, 3.5f * u, 3 * u}, color, w, 1.5f * u);
        scene.stroke_rect({b.x + 9.5f * u, b.y + 10 * u, 3.5f * u, 3 * u}, color, w, 1.5f * u);
        break;
    case PlaceIcon::Videos:
        scene.stroke_rect({b.x + 1.5f * u, b.y + 3 * u, 13 * u, 10 * u}, color, w, 1.5f * u);
        line(6.5f, 5.5f, 10.5f, 8), line(10.5f, 8, 6.5f, 10.5f), line(6.5f, 10.5f, 6.5f, 5.5f);
        break;
    case PlaceIcon::Folder:
        line(1.5f, 4, 6, 4), line(6, 4, 7.5f, 5.5f), line(7.5f, 5.5f, 14.5f, 5.5f), line(14.5f, 5.5f, 14.5f, 13);
        line(14.5f, 13, 1.5f, 13), line(1.5f, 13, 1.5f, 4);
        break;
    case PlaceIcon::Remote:
        // A globe: the outline, the equator and one meridian.
        scene.stroke_rect({b.x + 2 * u, b.y + 2 * u, 12 * u, 12 * u}, color, w, 6 * u);
        scene.stroke_rect({b.x + 5.5f * u, b.y + 2 * u, 5 * u, 12 * u}, color, w, 2.5f * u);
        line(2, 8, 14, 8);
        break;
    case PlaceIcon::Workspace:
        scene.stroke_rect({b.x + 1.5f * u, b.y + 1.5f * u, 8 * u, 8 * u}, color, w, 1.5f * u);
        scene.stroke_rect({b.x + 6.5f * u, b.y + 6.5f * u, 8 * u, 8 * u}, color, w, 1.5f * u);
        break;
    }
}

// Root is always the first entry; the Trash is added only when a folder is given and it exists at
// the moment of the call.
std::vector<SystemPlace> system_places(const std::optional<std::filesystem::path>& trash_files_dir)
{
    std::vector<SystemPlace> places{{i18n::message("files-place-root"), PlaceIcon::Root, "/"}};
    if (trash_files_dir && vask_base::directory_exists(*trash_files_dir))
        places.push_back({i18n::message("files-place-trash"), PlaceIcon::Trash, *trash_files_dir});
    return places;
}

PlacesSidebar::PlacesSidebar(const std::vector<Favourite>& favourites, std::vector<SystemPlace> system,
                             std::filesystem::path current, PlacesState& state, ViewEventQueue& events, float scale,
                             std::vector<RemotePlace> remote)
    : m_favourites(favourites), m_system(std::move(system)), m_remote(std::move(remote)), m_current(std::move(current)),
      m_state(state), m_events(events), m_s(scale)
{
    // The shared state outlives the list it indexes: a favourite removed since the last build
    // must not leave focus, hover or a drag pointing past the end.
    const std::size_t count = place_count();
    // When the list is now shorter, focus moves to the new last row, or is cleared when there are
    // no rows at all.
    if (m_state.focused_index && *m_state.focused_index >= count)
        m_state.focused_index = count ? std::optional(count - 1) : std::nullopt;
    if (m_state.hovered && *m_state.hovered >= count)
        m_state.hovered.reset();
    // Only favourites can be dragged, so the drag is checked against the favourite count rather
    // than the full row count.
    if (m_state.drag != PlacesState::Drag::Idle && m_state.drag_index >= m_favourites.size())
        m_state.drag = PlacesState::Drag::Idle;
}

vask_ui::LayoutNodeId PlacesSidebar::build_layout(vask_ui::LayoutTree& tree, const vask_ui::LayoutContext&)
{
    vask_ui::LayoutStyle style;
    // The sidebar takes the whole of the space its parent gives it; rows are placed by its own
    // arithmetic, not by child layout nodes.
    style.width = vask_ui::Dimension::percent(100);
    style.height = vask_ui::Dimension::percent(100);
    return tree.add_node(style);
}

// The first favourite row sits below the top pad and one 26-unit heading band.
float PlacesSidebar::favourites_top() const { return bounds().y + kPad + 26 * m_s; }

float PlacesSidebar::system_top() const
{
    // With no favourites there is no favourites section or heading, so the system heading starts
    // right at the top pad. Example at scale 1 with bounds.y 0 and three favourites: 38 + 3 * 34 +
    // 12 = 152 for the heading, so system rows begin at 178.
    float start = m_favourites.empty() ? bounds().y + kPad : favourites_top() + 34 * m_s * float(m_favourites.size()) + kPad;
    return start + 26 * m_s;
}

float PlacesSidebar::remote_top() const
{
    // The system section always has at least its heading, so the remote heading follows its rows
    // plus a pad.
    return system_top() + 34 * m_s * float(m_system.size()) + kPad + 26 * m_s;
}

Rect PlacesSidebar::row_rect(std::size_t index) const
{
    const float row = 34 * m_s;
    // The running index is split by section: with three favourites and two system places, index 4
    // is system row 1 at system_top() + 34, and index 5 is remote row 0 at remote_top().
    float top = index < m_favourites.size() ? favourites_top() + row * float(index)
                : index < local_count()     ? system_top() + row * float(index - m_favourites.size())
                                            : remote_top() + row * float(index - local_count());
    return {bounds().x + kPad, top, bounds().width - 2 * kPad, row};
}

std::optional<std::size_t> PlacesSidebar::hit(Point p) const
{
    // Points in the side padding hit nothing, matching the kPad inset of row_rect.
    if (p.x < bounds().x + kPad || p.x > bounds().right() - kPad)
        return std::nullopt;
    const float row = 34 * m_s;
    // A point above a section's top, or past its last row, yields nothing, so points in a heading
    // band or the gap between sections fall through every check and return nullopt.
    auto in_section = [&](float top, std::size_t count) -> std::optional<std::size_t> {
        if (p.y < top)
            return std::nullopt;
        auto i = std::size_t(std::floor((p.y - top) / row));
        return i < count ? std::optional(i) : std::nullopt;
    };
    if (auto i = in_section(favourites_top(), m_favourites.size()))
        return i;
    if (auto i = in_section(system_top(), m_system.size()))
        return m_favourites.size() + *i;
    if (auto i = in_section(remote_top(), m_remote.size()))
        return local_count() + *i;
    return std::nullopt;
}

const std::filesystem::path& PlacesSidebar::place_path(std::size_t i) const
{
    // Remote rows have no folder; a static empty path gives callers a reference that stays valid.
    static const std::filesystem::path none;
    if (i >= local_count())
        return none;
    return i < m_favourites.size() ? m_favourites[i].path : m_system[i - m_favourites.size()].path;
}

const std::string& PlacesSidebar::place_label(std::size_t i) const
{
    if (auto* remote = remote_at(i))
        return remote->label;
    // Indexes at or past place_count() are a caller precondition here; only remote_at checks its
    // bound.
    return i < m_favourites.size() ? m_favourites[i].label : m_system[i - m_favourites.size()].label;
}

PlaceIcon PlacesSidebar::place_icon(std::size_t i) const
{
    if (i >= local_count())
        return PlaceIcon::Remote;
    // Every remote row uses the Remote icon; favourites map their kind, system places carry their
    // own icon.
    return i < m_favourites.size() ? icon_for_kind(m_favourites[i].kind) : m_system[i - m_favourites.size()].icon;
}

void PlacesSidebar::activate(std::size_t index)
{
    // The press flag is false here and true in request_menu, so the two remote requests share one
    // event type; indexes past every row post nothing.
    if (auto* remote = remote_at(index))
        post(m_events, view_event::RemoteAccountPress{remote->account_id, false});
    else if (index < local_count())
        post(m_events, view_event::OpenPath{place_path(index)});
}

void PlacesSidebar::request_menu(std::size_t index)
{
    // System places have no menu: a request on one posts nothing.
    if (auto* remote = remote_at(index))
        post(m_events, view_event::RemoteAccountPress{remote->account_id, true});
    else if (index < m_favourites.size())
        post(m_events, view_event::RequestPlaceMenu{place_path(index)});
}

std::optional<std::size_t> PlacesSidebar::current_index() const
{
    // The first match wins and favourites are scanned before system places, so a favourite
    // pointing at "/" is marked current instead of Root. Remote rows are never current.
    for (std::size_t i = 0; i < local_count(); ++i)
        if (same_path(place_path(i), m_current))
            return i;
    return std::nullopt;
}

void PlacesSidebar::draw(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    const auto& theme = context.theme;
    Rect b = bounds();
    // Background first, then a one-pixel border along the right edge separating the sidebar from
    // the file view.
    scene.fill_rect(b, theme.sidebar);
    scene.line({b.right() - 1, b.y}, {b.right() - 1, b.bottom()}, theme.border);
    auto heading = [&](const char* id, float band_top) {
        // Each heading is drawn into the 26-unit band that sits just above its section's first
        // row.
        scene.text(upper_ascii(i18n::message(id)), {b.x + 24, band_top, b.width - 36, 26 * m_s}, theme.caption,
                   theme.text_muted);
    };
    if (!m_favourites.empty())
        heading("files-place-favourites", b.y + kPad);
    // The system heading is drawn even when the list of system places is empty, matching
    // system_top() which always reserves its band.
    heading("files-place-system", system_top() - 26 * m_s);
    if (!m_remote.empty())
        heading("files-place-remote", remote_top() - 26 * m_s);

    const bool dragging = m_state.drag == PlacesState::Drag::Dragging;
    auto current = current_index();
    auto paint_row = [&](std::size_t i, Rect row) {
        // The highlight is inset two pixels top and bottom so neighbouring highlighted rows do not
        // touch.
        Rect inner{row.x, row.y + 2, row.width, row.height - 4};
        // The current place's selection fill wins over hover, and hover is suppressed during a
        // drag so rows sliding under the pointer do not flash.
        if (current == i)
            scene.fill_rect(inner, theme.selection, theme.radius);
        else if (m_state.hovered == i && !dragging)
            scene.fill_rect(inner, theme.hover, theme.radius);
        // The focus ring is stroked after either fill, so a focused current row shows both.
        if (m_state.focused && m_state.focused_index == i)
            scene.stroke_rect(inner, theme.focus_ring, 2, theme.radius);
        // A 17-pixel icon is centred vertically, 12 pixels in from the row's left edge, followed
        // by an 8-pixel gap before the text.
        Rect icon{row.x + 12, row.y + (row.height - 17) / 2, 17, 17};
        draw_place_icon(scene, place_icon(i), icon, current == i ? theme.text : theme.text_muted);
        float x = icon.right() + 8;
        float right = row.right() - 6;
        const auto* remote = remote_at(i);
        if (remote && !remote->status.empty()) {
            // The status on the right, muted; the label keeps its width and the status is cut
            // (or left to the row's accessible description) when both do not fit.
            const float label_w = context.text.width(remote->label, theme.body);
            // Example: with x at 41, right at 194 and a label 80 wide, room is 194 - 41 - 80 - 10
            // = 63, so the status is elided to 63 and shown; room under 40 drops it entirely.
            const float room = right - x - label_w - 10;
            if (room >= 40) {
                std::string status = context.text.elide_end(remote->status, theme.caption, room);
                const float status_w = context.text.width(status, theme.caption);
                scene.text(status, {right - status_w, row.y, status_w + 2, row.height}, theme.caption, theme.text_muted);
                right -= status_w + 10;
            }
        }
        // Whatever width the status left is given to the label, which is elided to fit; disabled
        // remote accounts use the muted colour.
        scene.text(context.text.elide_end(place_label(i), theme.body, right - x), {x, row.y, right - x, row.height}, theme.body,
                   remote && remote->disabled ? theme.text_muted : theme.text);
    };
    for (std::size_t i = 0; i < place_count(); ++i) {
        Rect row = row_rect(i);
        if (dragging && i < m_favourites.size()) {
            // The dragged favourite is left out of its slot here and painted last as a floating
            // card.
            if (i == m_state.drag_index)
                continue;
            // Rows between the dragged slot and the target shift by one to open a gap at the target.
            const float pitch = 34 * m_s;
            // Example: dragging row 1 to target 3 lifts rows 2 and 3 by one pitch, leaving slot 3
            // empty; dragging row 3 to target 1 lowers rows 1 and 2 instead.
            if (m_state.drag_target > m_state.drag_index && i > m_state.drag_index && i <= m_state.drag_target)
                row.y -= pitch;
            else if (m_state.drag_target < m_state.drag_index && i >= m_state.drag_target && i < m_state.drag_index)
                row.y += pitch;
        }
        paint_row(i, row);
    }
    if (dragging) {
        // The card keeps its slot's x and follows only the pointer's vertical offset from the
        // press point; painting it after every row keeps it on top.
        Rect slot = row_rect(m_state.drag_index);
        Rect card{slot.x, slot.y + (m_state.pointer.y - m_state.press_point.y), slot.width, slot.height};
        scene.shadow(card, vask_ui::Color::rgb(0x000000, 50), 8, theme.radius);
        scene.fill_rect(card, theme.surface, theme.radius);
        paint_row(m_state.drag_index, card);
    }
}

void PlacesSidebar::set_focus(bool focused)
{
    m_state.focused = focused;
    // Gaining focus with no focused row starts at the current place, or at the first row; losing
    // focus keeps the index for next time.
    if (focused && !m_state.focused_index)
        m_state.focused_index = current_index().value_or(0);
}

void PlacesSidebar::handle_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    using vask_ui::Key;
    if (auto* key = std::get_if<vask_ui::KeyPress>(&event)) {
        // Keys are ignored while unfocused or with no rows, and are then left unhandled for other
        // widgets.
        if (!m_state.focused || place_count() == 0)
            return;
        std::size_t last = place_count() - 1;
        // The starting row falls back to the current place, then to 0, and is clamped so a stale
        // index cannot step past the last row.
        std::size_t now = std::min(m_state.focused_index.value_or(current_index().value_or(0)), last);
        switch (key->key) {
        case Key::Down: m_state.focused_index = std::min(now + 1, last); break;
        case Key::Up: m_state.focused_index = now > 0 ? now - 1 : 0; break;
        case Key::End: m_state.focused_index = last; break;
        case Key::Home: m_state.focused_index = 0; break;
        case Key::Enter: activate(now); break;
        case Key::Menu: request_menu(now); break;
        // Unlisted keys return before handled is set, so they propagate.
        default: return;
        }
        context.handled = true;
        return;
    }
    if (auto* move = std::get_if<vask_ui::PointerMove>(&event)) {
        m_state.pointer = move->position;
        // Hover follows every move, including during a drag.
        m_state.hovered = hit(move->position);
        // A press becomes a drag only after the pointer travels more than kDragThreshold pixels,
        // so a small wobble during a click still opens the favourite on release.
        if (m_state.drag == PlacesState::Drag::Pressed &&
            std::hypot(move->position.x - m_state.press_point.x, move->position.y - m_state.press_point.y) > kDragThreshold)
            m_state.drag = PlacesState::Drag::Dragging;
        if (m_state.drag == PlacesState::Drag::Dragging) {
            // Travel is rounded to whole rows: at scale 1, dragging row 1 down 50 pixels gives
            // lround(1.47) = 1 and a target of 2; the result is clamped to the favourites so it
            // never lands among system places.
            long moved = std::lround((move->position.y - m_state.press_point.y) / (34 * m_s));
            long target = std::clamp(long(m_state.drag_index) + moved, 0L, long(m_favourites.size()) - 1);
            m_state.drag_target = std::size_t(target);
            context.handled = true;
        }
        return;
    }
    if (auto* press = std::get_if<vask_ui::PointerPress>(&event)) {
        auto index = hit(press->position);
        // Presses outside any row are left unhandled.
        if (!index)
            return;
        context.handled = true;
        // A secondary press moves focus and asks for a menu on any row; on a system place
        // request_menu posts nothing but the press is still consumed.
        if (press->button == vask_ui::MouseButton::Secondary) {
            m_state.focused_index = *index;
            request_menu(*index);
            return;
        }
        if (press->button != vask_ui::MouseButton::Primary)
            return;
        m_state.focused_index = *index;
        // A favourite is not opened on press: opening waits for release so the same press can
        // start a reorder drag. Other rows open at once.
        if (*index < m_favourites.size()) {
            m_state.drag = PlacesState::Drag::Pressed;
            m_state.drag_index = *index;
            m_state.drag_target = *index;
            m_state.press_point = press->position;
            m_state.pointer = press->position;
        } else {
            activate(*index);
        }
        return;
    }
    if (auto* release = std::get_if<vask_ui::PointerRelease>(&event)) {
        // Releases matter only when they end a primary press on a favourite.
        if (release->button != vask_ui::MouseButton::Primary || m_state.drag == PlacesState::Drag::Idle)
            return;
        if (m_state.drag == PlacesState::Drag::Dragging) {
            // Dropping a favourite back on its own slot posts no move.
            if (m_state.drag_target != m_state.drag_index)
                post(m_events, view_event::MoveFavourite{m_state.drag_index, m_state.drag_target});
        } else {
            // Released before the drag threshold: the press counts as a click and opens the
            // favourite.
            post(m_events, view_event::OpenPath{place_path(m_state.drag_index)});
        }
        m_state.drag = PlacesState::Drag::Idle;
        context.handled = true;
    }
}

bool PlacesSidebar::perform_action(std::string_view action)
{
    auto index = m_state.focused_index;
    // Actions need a focused row still inside the list.
    if (!index || *index >= place_count())
        return false;
    if (action == "activate") {
        activate(*index);
        return true;
    }
    // Returning false for a system place tells the caller the menu action is not offered there.
    if (action == "show-menu" && (*index < m_favourites.size() || remote_at(*index))) {
        request_menu(*index);
        return true;
    }
    return false;
}

std::optional<vask_ui::a11y::AccessNode> PlacesSidebar::accessibility() const
{
    vask_ui::a11y::AccessNode list;
    list.role = vask_ui::a11y::Role::List;
    list.name = i18n::message("files-a11y-places");
    list.bounds = bounds();
    list.focused = m_state.focused;
    if (m_state.focused_index && *m_state.focused_index < place_count())
        list.value = place_label(*m_state.focused_index);
    auto current = current_index();
    const std::size_t n = place_count();
    for (std::size_t i = 0; i < n; ++i) {
        vask_ui::a11y::AccessNode item;
        item.role = vask_ui::a11y::Role::ListItem;
        item.name = place_label(i);
        if (const auto* remote = remote_at(i))
            item.description = i18n::message_with_args("files-a11y-remote-place-description",
                                                       {{"detail", remote->detail}, {"status", remote->status}});
        else
            item.description = i18n::message_with_args(
            "files-a11y-place-description",
            {{"section", i18n::message(i < m_favourites.size() ? "files-a11y-favourite" : "files-a11y-system-location")},
             {"path", vask_base::lossy_utf8(place_path(i))}});
        // Position in the form "2 / 5", counting from one across all sections.
        item.value = std::to_string(i + 1) + " / " + std::to_string(n);
        // Bounds are the resting slots from row_rect, not the shifted positions draw uses during a
        // drag.
        item.bounds = row_rect(i);
        item.selected = current == i;
        item.focused = m_state.focused && m_state.focused_index == i;
        list.children.push_back(std::move(item));
    }
    return list;
}

} // namespace file_explorer
