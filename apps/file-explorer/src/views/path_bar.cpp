/*
 * Builds the explorer's breadcrumb trail and its editable path field. Free functions turn a
 * location into crumbs, display text, typed paths and completion suggestions, and PathBar uses
 * them. set_location stores the location and rebuilds the crumbs unless an edit is open; draw lays
 * the crumbs out into m_items, which the pointer handlers and cursor_shape then hit-test, so
 * hit-testing follows the last paint. Clicking an earlier crumb, or pressing Enter on it, posts
 * OpenPath; clicking anywhere else, or pressing Enter on the current folder, sets
 * m_edit_requested, which handle_event turns into begin_edit once the trail handler returns. While
 * editing, events go to the autocomplete editor, whose submitted text is resolved against the
 * folder shown when editing began and posted as OpenItem.
 */
#include "views/path_bar.hpp"

#include <algorithm>

#include "i18n/messages.hpp"
#include "model/listing.hpp"
#include "model/mime_types.hpp"
#include "model/workspace_roots.hpp"
#include "platform/base/utf8.hpp"
#include "views/places_sidebar.hpp"

namespace file_explorer {

using vask_ui::Point;
using vask_ui::Rect;

namespace {
// Drawn between crumbs; its width also sets the spacing slot in layout_items.
constexpr std::string_view kSeparator = "\u203A";
const vask_ui::TextStyle kCrumbStyle{13, vask_ui::FontWeight::Regular};

// Normal components of `path` below `base` (both absolute, `path` inside `base`).
std::vector<std::filesystem::path> components_below(const std::filesystem::path& path, const std::filesystem::path& base)
{
    std::vector<std::filesystem::path> out;
    // lexically_relative is purely textual: an empty result or "." means `path` is `base` itself
    // or cannot be expressed relative to it, and both give no components.
    auto rel = path.lexically_relative(base);
    if (rel.empty() || rel == ".")
        return out;
    // Empty elements from a trailing separator and "." elements are skipped, so "a/./b/" gives
    // just "a" and "b".
    for (const auto& part : rel)
        if (!part.empty() && part != ".")
            out.push_back(part);
    return out;
}

// Every crumb label and every piece of display text goes through this conversion.
std::string text_of(const std::filesystem::path& p) { return vask_base::lossy_utf8(p); }
} // namespace

std::vector<Crumb> build_crumbs(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home,
                                const std::vector<std::filesystem::path>& roots)
{
    std::vector<Crumb> crumbs;
    std::optional<std::filesystem::path> root;
    // The longest matching root by native length wins, and with `>=` a later root of equal length
    // replaces an earlier one. Example: roots /w and /w/p with path /w/p/x choose /w/p, so the
    // trail starts at "p".
    for (const auto& r : roots)
        if (path_starts_with(path, r) && (!root || r.native().size() >= root->native().size()))
            root = r;
    std::filesystem::path base;
    if (root) {
        base = *root;
        // A root written with a trailing separator has an empty filename, so its parent_path's
        // filename is used instead ("/w/p/" gives "p"); if that is empty too, the generic
        // workspace label is shown.
        auto name = root->lexically_normal().filename();
        if (name.empty())
            name = root->lexically_normal().parent_path().filename();
        crumbs.push_back({name.empty() ? i18n::message("files-place-workspace") : text_of(name), *root});
    } else if (home && path_starts_with(path, *home)) {
        base = *home;
        crumbs.push_back({i18n::message("files-place-home"), *home});
    } else {
        base = "/";
        crumbs.push_back({"/", "/"});
    }
    // Each crumb's path is the base joined with the parts so far, so activating crumb k opens
    // exactly that prefix of the location.
    std::filesystem::path accumulated = base;
    for (const auto& part : components_below(path, base)) {
        // ".." parts appear when the path leaves the base textually; each gets its own crumb
        // labelled literally.
        if (part == "..") {
            accumulated /= part;
            crumbs.push_back({"..", accumulated});
            continue;
        }
        accumulated /= part;
        crumbs.push_back({text_of(part), accumulated});
    }
    return crumbs;
}

std::string display_path(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home)
{
    // Checked first so home itself shows as "~" rather than "~/.".
    if (home && same_path(path, *home))
        return "~";
    if (home && path_starts_with(path, *home)) {
        // Example: home /h and path /h/a/b give "~/a/b".
        auto rest = path.lexically_relative(*home);
        return "~/" + text_of(rest);
    }
    return text_of(path);
}

std::filesystem::path resolve_typed_path(const std::string& text, const std::optional<std::filesystem::path>& home,
                                         const std::filesystem::path& origin)
{
    std::filesystem::path typed;
    // Only an exact "~" or a "~/" prefix expands; "~name" is kept as plain relative text.
    if (home && text == "~")
        typed = *home;
    else if (home && text.starts_with("~/"))
        typed = *home / text.substr(2);
    else
        typed = text;
    // Joining an absolute path replaces `origin`, so "/etc" ignores it; relative text such as
    // "docs" with origin /h/a gives /h/a/docs.
    return origin / typed;
}

std::vector<PathSuggestion> path_suggestions(const std::string& text, const std::optional<std::filesystem::path>& home,
                                             const std::filesystem::path& origin)
{
    std::string resolved = resolve_typed_path(text, home, origin).native();
    // Empty text or "~" names a folder, not a prefix: the added slash makes the split below list
    // that whole folder with an empty prefix.
    if ((text.empty() || text == "~") && !resolved.ends_with('/'))
        resolved.push_back('/');
    // Splits at the last slash: "/h/a/do" gives folder "/h/a/" and prefix "do". Without any slash,
    // npos + 1 wraps to 0, giving an empty folder and the whole text as prefix.
    auto slash = resolved.rfind('/');
    std::string folder = resolved.substr(0, slash + 1);
    std::string prefix = vask_base::to_lower_unicode(resolved.substr(slash + 1));
    // An unreadable folder gives no suggestions at all.
    auto listing = read_local_directory_in_roots(folder, {});
    if (!listing)
        return {};
    // Hidden names are offered only when the typed prefix itself begins with ".".
    const bool hidden = prefix.starts_with('.');
    Listing kept;
    for (auto& e : *listing) {
        if (e.name.starts_with('.') && !hidden)
            continue;
        if (!vask_base::to_lower_unicode(e.name).starts_with(prefix))
            continue;
        kept.push_back(std::move(e));
    }
    // Sorted before the cap, so the 60 kept are the first ones in name order.
    sort_entries(kept, SortKey::Name, SortOrder::Ascending);
    if (kept.size() > 60)
        kept.resize(60);
    std::vector<PathSuggestion> out;
    for (const auto& e : kept) {
        auto p = e.path();
        std::string shown = display_path(p, home);
        // The trailing slash marks folders, so completing one continues into it.
        if (e.is_dir)
            shown.push_back('/');
        out.push_back({shown, p, e.is_dir});
    }
    return out;
}

PathBar::PathBar(ViewEventQueue& events)
    : m_events(events),
      m_editor("files.path_input", i18n::message("files-path-placeholder"), [this](const std::string& text) {
          std::vector<vask_ui::Autocomplete::Suggestion> out;
          for (auto& s : path_suggestions(text, m_home, m_edit_origin))
              out.push_back({std::move(s.text),
                             s.is_dir ? vask_ui::icons::IconKind::Folder
                                      : vask_ui::icons::icon_for(mime_type_for_path(s.path), false),
                             s.is_dir});
          return out;
      })
{
}

void PathBar::begin_edit()
{
    m_editing = true;
    // Cleared so handle_event does not start the edit again.
    m_edit_requested = false;
    // The origin is frozen here, so relative text and suggestions resolve against the folder shown
    // at this moment even if set_location changes m_current while editing.
    m_edit_origin = m_current;
    m_editor.set_text(display_path(m_current, m_home));
    m_editor.begin_edit();
}

void PathBar::end_edit()
{
    m_editing = false;
    m_editor.close();
    // Rebuilt because set_location leaves the crumbs untouched while editing.
    m_crumbs = build_crumbs(m_current, m_home, m_roots);
}

void PathBar::apply_layout(const vask_ui::LayoutTree& tree, vask_ui::LayoutNodeId node)
{
    Widget::apply_layout(tree, node);
    // The editor covers the bar's whole bounds, replacing the trail in place.
    m_editor.set_bounds_direct(bounds());
}

void PathBar::draw_overlay(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    if (m_editing)
        m_editor.draw_overlay(scene, context);
}

void PathBar::handle_editor_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    m_editor.handle_event(event, context);
    auto outcome = m_editor.take_outcome();
    // A submitted path is opened and the event marked handled; a cancel only returns to the trail
    // and leaves the event unhandled.
    if (outcome.kind == vask_ui::TextInput::Outcome::Submitted) {
        post(m_events, view_event::OpenItem{resolve_typed_path(outcome.text, m_home, m_edit_origin)});
        end_edit();
        context.handled = true;
    } else if (outcome.kind == vask_ui::TextInput::Outcome::Cancelled) {
        end_edit();
    }
}

void PathBar::set_location(const std::filesystem::path& current, std::optional<std::filesystem::path> home,
                           std::vector<std::filesystem::path> roots)
{
    m_current = current;
    m_home = std::move(home);
    m_roots = std::move(roots);
    // While editing, only the location is stored; end_edit rebuilds the crumbs from it later.
    if (m_editing)
        return;
    m_crumbs = build_crumbs(m_current, m_home, m_roots);
    // build_crumbs always pushes a base crumb, so front() exists; it chooses the place icon drawn
    // at the left.
    m_base_is_root_folder = m_crumbs.front().path == "/";
    m_base_is_workspace = std::any_of(m_roots.begin(), m_roots.end(), [&](auto& r) { return r == m_crumbs.front().path; });
    // A missing or out-of-range focused crumb (the trail got shorter) moves to the current folder.
    if (!m_focused_crumb || *m_focused_crumb >= m_crumbs.size())
        m_focused_crumb = m_crumbs.size() - 1;
}

vask_ui::LayoutNodeId PathBar::build_layout(vask_ui::LayoutTree& tree, const vask_ui::LayoutContext&)
{
    vask_ui::LayoutStyle style;
    style.width = vask_ui::Dimension::percent(100);
    // Fixed 34-point height; the width may grow or shrink with its row.
    style.height = vask_ui::Dimension::points(34);
    style.flex_grow = 1;
    style.flex_shrink = 1;
    return tree.add_node(style);
}

std::vector<PathBar::Item> PathBar::layout_items(const vask_ui::TextRenderer& text, const vask_ui::TextStyle& style) const
{
    // 26 pixels on the left hold the 16-pixel place icon drawn at x + 2; 4 pixels stay free on the
    // right.
    const float start = bounds().x + 26, limit = bounds().right() - 4;
    // slot is the separator's width plus 12 pixels of spacing around it.
    const float slot = text.width(kSeparator, style) + 12;
    std::vector<float> widths;
    float total = 0;
    for (std::size_t i = 0; i < m_crumbs.size(); ++i) {
        widths.push_back(text.width(m_crumbs[i].label, style));
        total += widths.back() + (i ? slot : 0);
    }
    std::vector<Item> items;
    std::size_t first = 0;
    float x = start;
    // Elides from the front only when the trail overflows and has two or more crumbs; the last
    // crumb is always kept. Example: 200 pixels free, ellipsis 10, slot 20, so room 170; widths
    // [50, 60, 70, 80] keep 80, then 70 (80 + 20 + 70 = 170), stop at 60, and show "… › c › d".
    if (start + total > limit && m_crumbs.size() >= 2) {
        const float ellipsis = text.width("\u2026", style);
        float room = limit - start - ellipsis - slot, used = widths.back();
        first = m_crumbs.size() - 1;
        while (first > 0 && used + slot + widths[first - 1] <= room) {
            used += slot + widths[first - 1];
            --first;
        }
        // The ellipsis item has no crumb index, so it is never hit or focused.
        items.push_back({std::nullopt, "\u2026", x, ellipsis});
        x += ellipsis + slot;
    }
    for (std::size_t i = first; i < m_crumbs.size(); ++i) {
        items.push_back({i, m_crumbs[i].label, x, widths[i]});
        x += widths[i] + slot;
    }
    return items;
}

void PathBar::draw(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    if (m_editing) {
        m_editor.draw(scene, context);
        return;
    }
    const auto& theme = context.theme;
    const auto& text = context.text;
    Rect b = bounds();
    // Recomputed at every paint and cached for the hit tests in the event handlers.
    m_items = layout_items(text, kCrumbStyle);
    scene.fill_rect(b, theme.surface, theme.radius);
    Rect icon{b.x + 2, b.y + (b.height - 16) / 2, 16, 16};
    draw_place_icon(scene, m_base_is_root_folder ? PlaceIcon::Root : m_base_is_workspace ? PlaceIcon::Workspace : PlaceIcon::Home,
                    icon, theme.text_muted);
    const float line_h = text.line_height(kCrumbStyle);
    const float y = b.y + (b.height - line_h) / 2;
    for (std::size_t k = 0; k < m_items.size(); ++k) {
        const auto& item = m_items[k];
        // The last crumb is the current folder: full text colour, medium weight and never the
        // hover accent.
        const bool last = item.crumb && *item.crumb + 1 == m_crumbs.size();
        vask_ui::Color color = last ? theme.text : (item.crumb && m_hovered_crumb == item.crumb) ? theme.accent : theme.text_muted;
        vask_ui::TextStyle style = kCrumbStyle;
        if (last)
            style.weight = vask_ui::FontWeight::Medium;
        scene.text(item.label, {item.x, y, item.width + 2, line_h}, style, color);
        if (m_focused && item.crumb && m_focused_crumb == item.crumb)
            scene.stroke_rect({item.x - 4, b.y + 4, item.width + 8, b.height - 8}, theme.focus_ring, 2, 4);
        if (k + 1 < m_items.size()) {
            float sep_w = text.width(kSeparator, kCrumbStyle);
            // The separator sits right-aligned 6 pixels before the next item, inside the slot gap.
            scene.text(std::string(kSeparator), {m_items[k + 1].x - 6 - sep_w, y, sep_w + 1, line_h}, kCrumbStyle, theme.text_muted);
        }
    }
    // The bottom border is drawn half a pixel above the bar's bottom edge.
    scene.line({b.x, b.bottom() - 0.5f}, {b.right(), b.bottom() - 0.5f}, theme.border);
}

void PathBar::activate(std::size_t crumb)
{
    // Indices outside the trail are ignored.
    if (crumb < m_crumbs.size())
        post(m_events, view_event::OpenPath{m_crumbs[crumb].path});
}

void PathBar::handle_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    if (m_editing) {
        handle_editor_event(event, context);
        return;
    }
    handle_trail_event(event, context);
    // The trail handler only sets the flag; the editor opens here, after that handler has
    // finished.
    if (m_edit_requested)
        begin_edit();
}

void PathBar::handle_trail_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    // Only crumbs before the current folder are targets, each with 3 pixels of slack on both
    // sides.
    auto crumb_at = [&](Point p) -> std::optional<std::size_t> {
        if (p.y < bounds().y || p.y > bounds().bottom())
            return std::nullopt;
        for (const auto& item : m_items)
            if (item.crumb && *item.crumb + 1 < m_crumbs.size() && p.x >= item.x - 3 && p.x <= item.x + item.width + 3)
                return item.crumb;
        return std::nullopt;
    };
    if (auto* move = std::get_if<vask_ui::PointerMove>(&event)) {
        m_hovered_crumb = crumb_at(move->position);
        return;
    }
    if (auto* press = std::get_if<vask_ui::PointerPress>(&event)) {
        // Non-primary presses and presses outside the bar are not consumed.
        if (press->button != vask_ui::MouseButton::Primary || !bounds().contains(press->position))
            return;
        if (auto crumb = crumb_at(press->position))
            activate(*crumb);
        else
            m_edit_requested = true;
        context.handled = true;
        return;
    }
    auto* key = std::get_if<vask_ui::KeyPress>(&event);
    if (!key || !m_focused || m_crumbs.empty())
        return;
    std::size_t now = m_focused_crumb.value_or(m_crumbs.size() - 1);
    switch (key->key) {
    // Arrow keys clamp at either end of the trail instead of wrapping.
    case vask_ui::Key::Left: m_focused_crumb = now > 0 ? now - 1 : 0; break;
    case vask_ui::Key::Right: m_focused_crumb = std::min(now + 1, m_crumbs.size() - 1); break;
    case vask_ui::Key::Home: m_focused_crumb = 0; break;
    case vask_ui::Key::End: m_focused_crumb = m_crumbs.size() - 1; break;
    case vask_ui::Key::Enter:
        // Enter opens an earlier crumb; on the current folder it starts editing instead.
        if (now + 1 < m_crumbs.size())
            activate(now);
        else
            m_edit_requested = true;
        break;
    // Other keys leave the event unhandled.
    default: return;
    }
    context.handled = true;
}

vask_ui::CursorShape PathBar::cursor_shape(Point p) const
{
    if (m_editing)
        return m_editor.cursor_shape(p);
    for (const auto& item : m_items)
        if (item.crumb && *item.crumb + 1 < m_crumbs.size() && p.x >= item.x - 3 && p.x <= item.x + item.width + 3)
            return vask_ui::CursorShape::Pointer;
    // The text cursor over the rest of the bar shows that clicking there edits the path.
    return bounds().contains(p) ? vask_ui::CursorShape::Text : vask_ui::CursorShape::Default;
}

bool PathBar::perform_action(std::string_view action)
{
    if (action != "activate" || m_editing || m_crumbs.empty())
        return false;
    // Clamped in case the focused index is stale; no focus means the current folder, which opens
    // nothing.
    const std::size_t crumb = std::min(m_focused_crumb.value_or(m_crumbs.size() - 1), m_crumbs.size() - 1);
    if (crumb + 1 == m_crumbs.size())
        return false; // the current folder: nothing to open
    activate(crumb);
    return true;
}

void PathBar::set_focus(bool focused)
{
    m_focused = focused;
    // The first focus lands on the current folder.
    if (focused && !m_focused_crumb && !m_crumbs.empty())
        m_focused_crumb = m_crumbs.size() - 1;
}

std::optional<vask_ui::a11y::AccessNode> PathBar::accessibility() const
{
    if (m_editing)
        return m_editor.accessibility();
    vask_ui::a11y::AccessNode list;
    list.role = vask_ui::a11y::Role::List;
    list.name = i18n::message("files-a11y-breadcrumbs");
    list.bounds = bounds();
    list.focused = m_focused;
    if (m_focused_crumb && *m_focused_crumb < m_crumbs.size())
        list.value = m_crumbs[*m_focused_crumb].label;
    for (std::size_t i = 0; i < m_crumbs.size(); ++i) {
        const bool last = i + 1 == m_crumbs.size();
        vask_ui::a11y::AccessNode crumb;
        // The current folder is a selected label; the earlier crumbs are links.
        crumb.role = last ? vask_ui::a11y::Role::Label : vask_ui::a11y::Role::Link;
        crumb.name = m_crumbs[i].label;
        crumb.description = i18n::message_with_args(last ? "files-a11y-current-breadcrumb" : "files-a11y-open-folder",
                                                    {{"path", text_of(m_crumbs[i].path)}});
        // Position in the trail, e.g. "2 / 4".
        crumb.value = std::to_string(i + 1) + " / " + std::to_string(m_crumbs.size());
        crumb.focused = m_focused && m_focused_crumb == i;
        crumb.selected = last;
        list.children.push_back(std::move(crumb));
    }
    return list;
}

} // namespace file_explorer
