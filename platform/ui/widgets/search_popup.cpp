/*
 * Implements the popup whose field edits re-query every catalogue and rebuild three parallel views
 * of the hits: `m_results` (copied entries), `m_groups` (per-catalogue ranges) and `m_lines`
 * (stacked rows with running tops). Panel geometry, scrolling, hit testing, drawing and the
 * accessibility tree all read those three vectors, so `refresh` always clears and refills them
 * together. It also records each catalogue's generation, so that `refresh_if_changed` can tell
 * when to rebuild. Keys and clicks move `m_highlight` or set `m_outcome`, which the owner collects
 * with `take_outcome` before closing. The file also provides `draw_named_icon`, the painter used
 * when none is given.
 */
#include "platform/ui/widgets/search_popup.hpp"

#include <algorithm>

#include "platform/ui/icons.hpp"
#include "platform/ui/widgets/button.hpp"

namespace vask_ui {

namespace {

// Kinds a name can match exactly through `icons::icon_name`; `File` is absent because it is the
// fallback.
constexpr icons::IconKind kNamedKinds[] = {
    icons::IconKind::Folder,      icons::IconKind::Text,         icons::IconKind::Document,
    icons::IconKind::Spreadsheet, icons::IconKind::Presentation, icons::IconKind::Pdf,
    icons::IconKind::Image,       icons::IconKind::Audio,        icons::IconKind::Video,
    icons::IconKind::Archive,     icons::IconKind::Code,         icons::IconKind::Executable,
    icons::IconKind::Font,
};

// Smallest rectangle covering both: a={0,0,10,10} and b={5,20,10,10} give {0,0,15,30}.
Rect enclosing(Rect a, Rect b)
{
    const float x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

} // namespace

// Folder-like names are matched first, `folder-` by prefix; anything matching no kind's name falls
// back to a plain file.
void draw_named_icon(Scene& scene, std::string_view icon, Rect box, const Theme& theme)
{
    icons::IconKind kind = icons::IconKind::File;
    if (icon == "folder" || icon.starts_with("folder-") || icon == "user-home" || icon == "remote-folder")
        kind = icons::IconKind::Folder;
    else if (auto it =
                 std::ranges::find(kNamedKinds, icon, [](icons::IconKind k) { return icons::icon_name(k); });
             it != std::end(kNamedKinds))
        kind = *it;
    icons::draw(scene, kind, box, theme);
}

// `m_field` is declared before `m_control_id`, so `control_id` is still intact when the field's id
// is built from it; reordering those members would hand the field a moved-from string.
SearchPopup::SearchPopup(std::string control_id, Texts texts, IconPainter icons)
    : m_field(control_id + "_input", texts.placeholder), m_control_id(std::move(control_id)),
      m_texts(std::move(texts)), m_icons(icons ? std::move(icons) : IconPainter(draw_named_icon))
{
    // Keeps typed text clear of the magnifier that `draw` paints at the field's left.
    m_field.set_leading_inset(kLeadingInset);
}

// A first open starts with an empty query, a repeated one selects the old query. The outcome is
// reset so a stale Activated or Cancelled is not read again, and `refresh(true)` keeps the
// highlighted result across a reopen.
void SearchPopup::open(std::vector<const SearchCatalog*> catalogs)
{
    m_catalogs = std::move(catalogs);
    if (!m_open) {
        m_open = true;
        m_field.set_text("");
    } else {
        m_field.select_all();
    }
    m_field.set_focus(true);
    m_navigated = false;
    m_outcome = {};
    refresh(true);
}

// Every per-query vector is emptied and the catalogue pointers dropped, so nothing refers to the
// catalogues once closed.
void SearchPopup::close()
{
    m_open = false;
    m_field.set_focus(false);
    m_field.set_text("");
    m_catalogs.clear();
    m_generations.clear();
    m_results.clear();
    m_groups.clear();
    m_lines.clear();
    m_highlight.reset();
    m_hover.reset();
    m_pressed.reset();
    m_scroll = 0;
}

// `refresh(false)` puts the highlight back on the first result and the scroll at the top.
void SearchPopup::set_query(std::string query)
{
    m_field.set_text(std::move(query));
    m_field.place_caret_at_end();
    m_navigated = false;
    refresh(false);
}

// A differing count of catalogues counts as a change on its own. Otherwise each catalogue is asked
// whether the generation recorded for it is current, stopping at the first that is not.
bool SearchPopup::refresh_if_changed()
{
    if (!m_open)
        return false;
    bool changed = m_generations.size() != m_catalogs.size();
    for (std::size_t i = 0; !changed && i < m_catalogs.size(); ++i)
        changed = !m_catalogs[i]->cursor_is_current(m_generations[i]);
    if (changed)
        refresh(true);
    return changed;
}

// The kept highlight is identified by catalogue index and key, not by position, because positions
// shift when hits change. Tops accumulate: with 2 hits then 1 hit, the header sits at 0, rows at
// 28 and 72, the next header at 116 and its row at 144, for a content height of 188.
void SearchPopup::refresh(bool keep_highlight)
{
    std::optional<std::pair<std::size_t, std::string>> kept;
    if (keep_highlight && m_highlight && *m_highlight < m_results.size())
        kept.emplace(m_results[*m_highlight].catalog, m_results[*m_highlight].key);
    m_results.clear();
    m_groups.clear();
    m_lines.clear();
    m_generations.clear();
    m_hover.reset();
    m_pressed.reset();
    float top = 0;
    for (std::size_t c = 0; c < m_catalogs.size(); ++c) {
        const SearchCatalog& catalog = *m_catalogs[c];
        // Recorded for every catalogue, including those with no hits, so the sizes stay equal for
        // `refresh_if_changed`.
        m_generations.push_back(catalog.stats().generation);
        const auto page = catalog.query_page(m_field.text(), 0, kPerCatalog);
        // A catalogue without hits gets no title line and no group.
        if (page.hits.empty())
            continue;
        const std::size_t group = m_groups.size();
        m_lines.push_back({top, kHeaderHeight, group, std::nullopt});
        top += kHeaderHeight;
        m_groups.push_back({catalog.title(), m_results.size(), page.hits.size()});
        for (const auto& hit : page.hits) {
            m_lines.push_back({top, kRowHeight, group, m_results.size()});
            top += kRowHeight;
            m_results.push_back({group, c, hit.key, *hit.entry});
        }
    }
    // The first result is the default. A kept result found again overrides it; the loop does not
    // stop, so the last match wins.
    m_highlight.reset();
    if (!m_results.empty())
        m_highlight = 0;
    if (kept)
        for (std::size_t i = 0; i < m_results.size(); ++i)
            if (m_results[i].catalog == kept->first && m_results[i].key == kept->second)
                m_highlight = i;
    // When the highlight is kept, the scroll is only clamped into the new range; a new query
    // starts at the top.
    m_scroll = keep_highlight ? std::clamp(m_scroll, 0.f, max_scroll()) : 0;
    if (m_highlight)
        ensure_visible(*m_highlight);
}

// A query with no normalised tokens shows the hint. The two callbacks are optional, and an unset
// one yields an empty string.
std::string SearchPopup::status_text() const
{
    if (search::provider::normalise_tokens(m_field.text()).empty())
        return m_texts.hint;
    if (m_results.empty())
        return m_texts.no_results ? m_texts.no_results(m_field.text()) : std::string();
    return m_texts.result_count ? m_texts.result_count(m_results.size()) : std::string();
}

float SearchPopup::content_height() const
{
    // With nothing listed the panel keeps room for one message line; otherwise the content ends at
    // the last line's bottom.
    return m_lines.empty() ? kMessageHeight : m_lines.back().top + m_lines.back().height;
}

// The panel hangs 4 below the field and is at least `kMinPanelWidth` wide. Within a limit it keeps
// a 4 margin on each side, and the inner `max` keeps the clamp's upper bound at or above its lower
// one when the panel is too wide. The height stops 8 above the limit's bottom, but never below one
// message line plus padding: with a limit {0,0,800,600} and the field's bottom at 100, the top is
// 104 and the height at most 488.
Rect SearchPopup::panel_rect() const
{
    const Rect b = bounds();
    float width = std::max(b.width, kMinPanelWidth);
    float x = b.x;
    const float top = b.bottom() + 4;
    float height = content_height() + 2 * kPadding;
    if (m_limit.width > 0) {
        width = std::min(width, std::max(0.f, m_limit.width - 8));
        x = std::clamp(x, m_limit.x + 4, std::max(m_limit.x + 4, m_limit.right() - width - 4));
    }
    if (m_limit.height > 0)
        height = std::min(height, std::max(kMessageHeight + 2 * kPadding, m_limit.bottom() - top - 8));
    return {x, top, width, height};
}

float SearchPopup::max_scroll() const
{
    // Zero when the content fits inside the padded view.
    return std::max(0.f, content_height() - (panel_rect().height - 2 * kPadding));
}

// Line tops are content coordinates; subtracting the scroll maps them into the panel.
Rect SearchPopup::line_rect(const Line& line) const
{
    const Rect panel = panel_rect();
    return {panel.x + kPadding, panel.y + kPadding + line.top - m_scroll, panel.width - 2 * kPadding,
            line.height};
}

// Linear search; null for an index with no line.
const SearchPopup::Line* SearchPopup::line_of(std::size_t result) const
{
    for (const auto& line : m_lines)
        if (line.result == result)
            return &line;
    return nullptr;
}

std::optional<Rect> SearchPopup::result_rect(std::size_t index) const
{
    const Line* line = line_of(index);
    if (!line)
        return std::nullopt;
    const Rect panel = panel_rect();
    const Rect row = line_rect(*line);
    // Only a row at least partly inside the panel's padding is shown.
    if (row.bottom() <= panel.y + kPadding || row.y >= panel.bottom() - kPadding)
        return std::nullopt;
    return row;
}

std::string SearchPopup::result_control_id(std::size_t index) const
{
    if (index >= m_results.size())
        return {};
    // Catalogue index and key joined with ':', e.g. "search:1:notes.txt", so the id follows the
    // result rather than its position.
    return m_control_id + ":" + std::to_string(m_results[index].catalog) + ":" + m_results[index].key;
}

// Scrolls the least amount needed. A row above the view is aligned to the top, one below to the
// bottom: with a 300 view, a row at 400 of height 44 and scroll 0, the scroll becomes 144.
void SearchPopup::ensure_visible(std::size_t index)
{
    const Line* line = line_of(index);
    if (!line)
        return;
    const float view = panel_rect().height - 2 * kPadding;
    // The first result of a catalogue brings its title along.
    const bool first_of_group = index < m_results.size() && m_groups[m_results[index].group].first == index;
    const float top = first_of_group ? line->top - kHeaderHeight : line->top;
    if (top < m_scroll)
        m_scroll = top;
    else if (line->top + line->height > m_scroll + view)
        m_scroll = line->top + line->height - view;
    m_scroll = std::clamp(m_scroll, 0.f, max_scroll());
}

void SearchPopup::step(int direction)
{
    if (m_results.empty())
        return;
    const std::size_t n = m_results.size();
    // The ends wrap around, as in a menu of commands.
    if (!m_highlight)
        m_highlight = direction > 0 ? 0 : n - 1;
    else
        m_highlight = direction > 0 ? (*m_highlight + 1) % n : (*m_highlight + n - 1) % n;
    // Moves the reader's focus from the field to the highlighted item in `accessibility`.
    m_navigated = true;
    ensure_visible(*m_highlight);
}

// Only records the outcome with a copy of the entry; the popup stays open until the owner closes
// it.
void SearchPopup::activate(std::size_t index)
{
    if (index >= m_results.size())
        return;
    m_highlight = index;
    m_outcome = {Outcome::Kind::Activated, m_results[index].entry};
}

// Only result lines count, never catalogue titles.
std::optional<std::size_t> SearchPopup::result_at(Point p) const
{
    const Rect panel = panel_rect();
    // Rows scrolled under the panel's padding are not there to be hit.
    if (p.x < panel.x || p.x >= panel.right() || p.y < panel.y + kPadding || p.y >= panel.bottom() - kPadding)
        return std::nullopt;
    for (const auto& line : m_lines)
        if (line.result && line_rect(line).contains(p))
            return line.result;
    return std::nullopt;
}

LayoutNodeId SearchPopup::build_layout(LayoutTree& tree, const LayoutContext&)
{
    // The field takes the room it is given in a row, as a one-line editor does.
    LayoutStyle style;
    style.width = Dimension::percent(100);
    style.height = Dimension::points(34);
    style.flex_grow = 1;
    style.flex_shrink = 1;
    // A fixed 34-point height that grows and shrinks in width with its row.
    return tree.add_node(style);
}

void SearchPopup::apply_layout(const LayoutTree& tree, LayoutNodeId node)
{
    place(tree.layout(node));
}

// The panel hangs off these bounds, so its height and the scroll range may have changed.
void SearchPopup::place(Rect bounds)
{
    Widget::place(bounds);
    m_field.place(bounds);
    if (m_open)
        m_scroll = std::clamp(m_scroll, 0.f, max_scroll());
}

// Pointer over a clickable result, text cursor over the field.
CursorShape SearchPopup::cursor_shape(Point p) const
{
    if (m_open && result_at(p))
        return CursorShape::Pointer;
    return bounds().contains(p) ? CursorShape::Text : CursorShape::Default;
}

void SearchPopup::handle_event(const InputEvent& event, EventContext& context)
{
    if (!m_open)
        return;
    if (auto* key = std::get_if<KeyPress>(&event)) {
        handle_key(*key, context);
        return;
    }
    // Committed text (e.g. from an input method) goes to the field and re-runs the query only if
    // it edited the text.
    if (std::holds_alternative<TextCommit>(event)) {
        m_field.handle_event(event, context);
        if (m_field.take_edited()) {
            m_navigated = false;
            refresh(false);
        }
        context.handled = true;
        return;
    }
    handle_pointer(event, context);
}

void SearchPopup::handle_key(const KeyPress& key, EventContext& context)
{
    // While the popup is open no key falls through to the window's shortcuts.
    context.handled = true;
    // Exact equality, so Ctrl+Shift+Tab does not count as Shift+Tab.
    const bool shift_only = key.modifiers == Modifiers(Modifier::Shift);
    switch (key.key) {
    case Key::Down:
        step(1);
        return;
    case Key::Up:
        step(-1);
        return;
    case Key::Tab:
        // Tab with other modifiers is still swallowed, without moving the highlight.
        if (key.modifiers.none() || shift_only)
            step(shift_only ? -1 : 1);
        return;
    case Key::Enter:
        if (m_highlight)
            activate(*m_highlight);
        return;
    case Key::Escape:
        // Escape only reports the cancel; closing is the owner's job.
        m_outcome = {Outcome::Kind::Cancelled, std::nullopt};
        return;
    default:
        break;
    }
    // The shortcut that opened the search selects the query, ready to be typed over.
    if (key.key == Key::Character && key.modifiers.primary() && (key.text == "f" || key.text == "F")) {
        m_field.select_all();
        return;
    }
    // `handled` is set again after the field's handler, so the key stays consumed whatever the
    // field did. The field's own outcome is taken and dropped, leaving the popup's outcome as the
    // only one the owner sees.
    m_field.handle_event(key, context);
    context.handled = true;
    m_field.take_outcome();
    if (m_field.take_edited()) {
        m_navigated = false;
        refresh(false);
    }
}

void SearchPopup::handle_pointer(const InputEvent& event, EventContext& context)
{
    const Rect panel = panel_rect();
    // The move also reaches the field so a drag can extend its selection.
    if (auto* move = std::get_if<PointerMove>(&event)) {
        m_hover = result_at(move->position);
        m_field.handle_event(event, context);
        return;
    }
    if (std::holds_alternative<PointerLeave>(event)) {
        m_hover.reset();
        return;
    }
    if (auto* wheel = std::get_if<Wheel>(&event)) {
        if (!panel.contains(wheel->position))
            return;
        // Line-based scrolling is scaled by row height: dy 3 scrolls 132.
        const float by = wheel->unit == WheelUnit::Lines ? wheel->dy * kRowHeight : wheel->dy;
        m_scroll = std::clamp(m_scroll + by, 0.f, max_scroll());
        m_hover = result_at(wheel->position);
        context.handled = true;
        return;
    }
    if (auto* press = std::get_if<PointerPress>(&event)) {
        if (panel.contains(press->position)) {
            // Only a primary press is remembered; activation waits for a release over the same
            // result.
            m_pressed = press->button == MouseButton::Primary ? result_at(press->position) : std::nullopt;
            context.handled = true;
            return;
        }
        if (bounds().contains(press->position)) {
            m_field.handle_event(event, context);
            context.handled = true;
            return;
        }
        // A press elsewhere ends the search; the press still reaches what it landed on.
        m_outcome = {Outcome::Kind::Cancelled, std::nullopt};
        return;
    }
    if (auto* release = std::get_if<PointerRelease>(&event)) {
        m_field.handle_event(event, context);
        // The pressed result is cleared on every release, so a drag that ends elsewhere activates
        // nothing.
        const auto pressed = std::exchange(m_pressed, std::nullopt);
        if (pressed && release->button == MouseButton::Primary && result_at(release->position) == pressed) {
            activate(*pressed);
            context.handled = true;
        }
    }
}

void SearchPopup::draw(Scene& scene, const DrawContext& context)
{
    if (!m_open)
        return;
    m_field.draw(scene, context);
    const Rect b = bounds();
    // The 16-pixel magnifier sits 10 in, inside the field's 32-pixel inset, centred vertically.
    draw_glyph(scene, Glyph::Search, {b.x + 10, b.y + (b.height - 16) / 2, 16, 16}, context.theme.text_muted);
}

void SearchPopup::draw_result(Scene& scene, const DrawContext& context, std::size_t index, Rect row) const
{
    const auto& theme = context.theme;
    const auto& text = context.text;
    const auto& entry = m_results[index].entry;
    // The highlight takes precedence over hover.
    if (m_highlight == index)
        scene.fill_rect(row, theme.selection, theme.radius);
    else if (m_hover == index)
        scene.fill_rect(row, theme.hover, theme.radius);
    m_icons(scene, entry.icon, {row.x + 10, row.y + (row.height - 20) / 2, 20, 20}, theme);
    const float x = row.x + 40, width = row.right() - x - 10;
    const float title_h = text.line_height(theme.body), subtitle_h = text.line_height(theme.caption);
    // Title and subtitle are centred as one block: in a 44 row with a 20 title and 16 subtitle,
    // the title starts 4 from the top.
    const float y = row.y + (row.height - title_h - (entry.subtitle.empty() ? 0 : subtitle_h)) / 2;
    scene.text(text.elide_end(entry.title, theme.body, width), {x, y, width, title_h}, theme.body,
               theme.text);
    if (!entry.subtitle.empty())
        scene.text(text.elide_middle(entry.subtitle, theme.caption, width),
                   {x, y + title_h, width, subtitle_h}, theme.caption, theme.text_muted);
}

// Draws shadow, fill and border. With no lines it shows only the status message; otherwise it
// clips to the padded area and skips lines lying wholly outside it.
void SearchPopup::draw_overlay(Scene& scene, const DrawContext& context)
{
    if (!m_open)
        return;
    const auto& theme = context.theme;
    const auto& text = context.text;
    const Rect panel = panel_rect();
    scene.shadow(panel, Color::rgb(0x000000, 45), 12, theme.radius + 2);
    scene.fill_rect(panel, theme.surface, theme.radius + 2);
    scene.stroke_rect(panel, theme.border, 1, theme.radius + 2);
    const Rect inner{panel.x, panel.y + kPadding, panel.width, std::max(0.f, panel.height - 2 * kPadding)};
    if (m_lines.empty()) {
        const std::string message = status_text();
        const float h = text.line_height(theme.body);
        scene.text(text.elide_end(message, theme.body, inner.width - 28),
                   {inner.x + 14, inner.y + (kMessageHeight - h) / 2, inner.width - 28, h}, theme.body,
                   theme.text_muted);
        return;
    }
    scene.push_clip(inner);
    for (const auto& line : m_lines) {
        const Rect r = line_rect(line);
        if (r.bottom() <= inner.y || r.y >= inner.bottom())
            continue;
        if (line.result) {
            draw_result(scene, context, *line.result, r);
            continue;
        }
        // A catalogue's title above its results.
        TextStyle style = theme.caption;
        style.weight = FontWeight::Medium;
        const float h = text.line_height(style);
        // The title is drawn 4 above its line's bottom, just over the catalogue's first row.
        scene.text(text.elide_end(m_groups[line.group].title, style, r.width - 20),
                   {r.x + 10, r.bottom() - h - 4, r.width - 20, h}, style, theme.text_muted);
    }
    scene.pop_clip();
}

// Builds a group holding the field, a list with one section per catalogue, and a live status bar.
// Items scrolled out of the panel get an empty rectangle, and a section's bounds grow only over
// its visible items.
std::optional<a11y::AccessNode> SearchPopup::accessibility() const
{
    if (!m_open)
        return std::nullopt;
    using a11y::AccessNode;
    using a11y::Role;
    const Rect panel = panel_rect();
    AccessNode root{.role = Role::Group, .name = m_texts.field_name, .bounds = bounds()};
    if (auto field = m_field.accessibility()) {
        field->name = m_texts.field_name;
        field->description = m_texts.placeholder;
        // Once the arrows move through the results, the highlighted one holds the reader's focus.
        field->focused = has_focus() && !(m_navigated && m_highlight);
        root.children.push_back(std::move(*field));
    }
    AccessNode list{.role = Role::List, .name = m_texts.list_name, .bounds = panel};
    if (m_highlight)
        list.value = m_results[*m_highlight].entry.title;
    for (const auto& group : m_groups) {
        AccessNode section{.role = Role::Group, .name = group.title};
        for (std::size_t i = group.first; i < group.first + group.count; ++i) {
            AccessNode item{.role = Role::ListItem,
                            .name = m_results[i].entry.title,
                            .description = m_results[i].entry.subtitle,
                            .bounds = result_rect(i).value_or(Rect{}),
                            .focusable = true,
                            .focused = has_focus() && m_navigated && m_highlight == i,
                            .selected = m_highlight == i,
                            .control_id = result_control_id(i)};
            if (item.bounds.width > 0)
                section.bounds =
                    section.bounds.width > 0 ? enclosing(section.bounds, item.bounds) : item.bounds;
            section.children.push_back(std::move(item));
        }
        list.children.push_back(std::move(section));
    }
    root.children.push_back(std::move(list));
    // The count (or why there is none) is announced whenever it changes.
    root.children.push_back(
        AccessNode{.role = Role::StatusBar, .name = m_texts.list_name, .value = status_text(), .live = true});
    return root;
}

// Matches the id against each listed result's control id; the payload is not used.
bool SearchPopup::perform_semantic_action(std::string_view id, std::string_view)
{
    if (!m_open)
        return false;
    for (std::size_t i = 0; i < m_results.size(); ++i)
        if (result_control_id(i) == id) {
            activate(i);
            return true;
        }
    return false;
}

} // namespace vask_ui
