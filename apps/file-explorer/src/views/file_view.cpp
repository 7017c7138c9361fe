/*
 * Draws a folder's entries as list rows or grid tiles, turns pointer and key input into queued
 * view events, and exposes the entries to accessibility readers. All geometry comes from
 * `m_metrics` (zoom `z`, text scale `t`) and `m_tiles`, which is recomputed whenever the bounds
 * change, so hit testing, drawing, drop targets and accessibility nodes share the same rects.
 * Selection, cursor, sort key and rename index are read from `m_in`; the view does not change them
 * but queues events such as ItemPress, SortColumn, MoveSelection and StartDrag for its owner. Each
 * `draw` clears the drop targets, the thumbnail frame and the rename editor box, refills them from
 * the visible items, then prefetches previews and draws the focus ring.
 */
#include "views/file_view.hpp"

#include <algorithm>
#include <cmath>

#include "i18n/messages.hpp"
#include "model/collaboration.hpp"
#include "model/formatting.hpp"
#include "platform/ui/icons.hpp"

namespace file_explorer {

using vask_ui::Point;
using vask_ui::Rect;

namespace {
// The pointer has to travel more than this from the press point before a drag starts, so jitter
// during a click stays a click.
constexpr float kDragDistance = 6;

// The badge glyphs; rows that say the same share a glyph.
enum class Badge { Failed, Downloading, Uploading, Pending, OnlineOnly, Pinned, Replicated, Local, LocalAvailable };

struct BadgeChoice {
    Badge badge;
    bool accent; // in the accent colour, else the secondary text colour
};

// What the badge on an item's icon shows: from its availability when it has one, else from its
// sync state; none for an item the service says nothing about.
std::optional<BadgeChoice> badge_for(const DirectoryEntry& entry)
{
    // Availability, when present, overrides the older sync state. An error comes first, then a
    // running transfer, then residency, pin and replicas. For example, a NotResident item in the
    // Downloading phase shows an accented Downloading arrow, while a PartlyResident idle item
    // shows the same arrow muted.
    if (const auto& a = entry.sync().availability) {
        if (a->transfer.last_error)
            return BadgeChoice{Badge::Failed, true};
        switch (a->transfer.phase) {
        case TransferPhase::Downloading: return BadgeChoice{Badge::Downloading, true};
        case TransferPhase::Uploading: return BadgeChoice{Badge::Uploading, true};
        case TransferPhase::Queued:
        case TransferPhase::Verifying: return BadgeChoice{Badge::Pending, true};
        case TransferPhase::Idle: break;
        }
        if (std::holds_alternative<NotResident>(a->residency.value))
            return BadgeChoice{Badge::OnlineOnly, false};
        if (std::holds_alternative<PartlyResident>(a->residency.value))
            return BadgeChoice{Badge::Downloading, false};
        if (a->policy == OfflinePolicy::Pinned)
            return BadgeChoice{Badge::Pinned, true};
        const auto* known = std::get_if<ReplicasKnown>(&a->replicas.value);
        if (known && known->durable > 0)
            return BadgeChoice{Badge::Replicated, false};
        // The plain Local badge is accented only when replicas are known but none is durable.
        return BadgeChoice{Badge::Local, known != nullptr};
    }
    if (!entry.sync().sync_state)
        return std::nullopt;
    switch (*entry.sync().sync_state) {
    case SyncState::Local: return BadgeChoice{Badge::LocalAvailable, false};
    case SyncState::Projected: return BadgeChoice{Badge::OnlineOnly, false};
    case SyncState::Downloading: return BadgeChoice{Badge::Downloading, true};
    }
    // Reached only for a sync state outside the listed values, which then gets no badge.
    return std::nullopt;
}

// Draws `badge` as strokes in the square `g` (side e).
void draw_badge(vask_ui::Scene& scene, Badge badge, Rect g, vask_ui::Color color, float stroke)
{
    const float e = g.width;
    // Positions are fractions of the square's side: `at(0.5f, 0.5f)` is its centre.
    auto at = [&](float x, float y) { return Point{g.x + e * x, g.y + e * y}; };
    auto arrow = [&](bool down) {
        // A down arrow runs from 0.15 to a tip at 0.85, with its wings meeting the tip from 0.6;
        // an up arrow mirrors these values.
        const float tip = down ? 0.85f : 0.15f, tail = down ? 0.15f : 0.85f, wing = down ? 0.6f : 0.4f;
        scene.line(at(0.5f, tail), at(0.5f, tip), color, stroke);
        scene.line(at(0.25f, wing), at(0.5f, tip), color, stroke);
        scene.line(at(0.75f, wing), at(0.5f, tip), color, stroke);
    };
    switch (badge) {
    case Badge::Failed: // an exclamation mark
        scene.line(at(0.5f, 0.15f), at(0.5f, 0.6f), color, stroke);
        scene.fill_rect({g.x + e * 0.42f, g.y + e * 0.74f, e * 0.16f, e * 0.16f}, color, e * 0.08f);
        break;
    case Badge::Downloading: arrow(true); break;
    case Badge::Uploading: arrow(false); break;
    case Badge::Pending: // three dots
        for (float x : {0.2f, 0.5f, 0.8f})
            scene.fill_rect({g.x + e * (x - 0.08f), g.y + e * 0.42f, e * 0.16f, e * 0.16f}, color, e * 0.08f);
        break;
    case Badge::OnlineOnly: scene.stroke_rect(g.inset(e * 0.2f), color, stroke, e * 0.3f); break;
    case Badge::Pinned: // a pin: head and needle
        scene.fill_rect({g.x + e * 0.3f, g.y + e * 0.12f, e * 0.4f, e * 0.4f}, color, e * 0.2f);
        scene.line(at(0.5f, 0.5f), at(0.5f, 0.9f), color, stroke);
        break;
    case Badge::Replicated: // a check mark
        scene.line(at(0.18f, 0.55f), at(0.42f, 0.78f), color, stroke);
        scene.line(at(0.42f, 0.78f), at(0.84f, 0.25f), color, stroke);
        break;
    case Badge::Local:
    case Badge::LocalAvailable: scene.fill_rect(g.inset(e * 0.25f), color, e * 0.25f); break;
    }
}
} // namespace

FileView::FileView(FileViewInputs inputs) : m_in(inputs)
{
    // Each size step adds 15% zoom within [0.5, 3]: step 2 gives 1.3, step -4 would give 0.4 and
    // is raised to 0.5.
    m_metrics.z = std::clamp(1.0f + 0.15f * float(m_in.item_size_step), 0.5f, 3.0f);
    m_metrics.t = std::clamp(m_in.text_scale, 0.5f, 4.0f);
    // A zero-width layout is used until the first bounds arrive.
    m_tiles = m_metrics.grid_tiles(0);
}

float FileView::content_height(float width) const
{
    if (m_in.mode == ViewMode::List)
        return m_metrics.list_content_height(entries().size());
    return m_metrics.grid_content_height(entries().size(), m_metrics.grid_tiles(width));
}

vask_ui::Size FileView::measure(float known_width, float available_width, const vask_ui::LayoutContext& context)
{
    // The text scale from the layout context replaces the one given at construction.
    m_metrics.t = context.text.text_scale();
    float width = known_width;
    // A NaN known width means the width is unconstrained: the finite available width is used, else
    // the current bounds' grid width plus a 20·z margin.
    if (std::isnan(width))
        width = std::isfinite(available_width) ? available_width : m_metrics.grid_tiles(bounds().width).width + 20 * m_metrics.z;
    return {width, content_height(width)};
}

void FileView::apply_layout(const vask_ui::LayoutTree& tree, vask_ui::LayoutNodeId node)
{
    set_view_bounds(tree.layout(node));
}

void FileView::set_view_bounds(Rect bounds)
{
    set_bounds(bounds);
    m_tiles = m_metrics.grid_tiles(bounds.width);
}

Rect FileView::item_rect(std::size_t index) const
{
    return m_in.mode == ViewMode::List ? m_metrics.list_row(bounds(), index) : m_metrics.grid_tile(bounds(), m_tiles, index);
}

std::optional<std::size_t> FileView::hit_test(Point p) const
{
    if (m_in.mode == ViewMode::List) {
        std::optional<float> pinned;
        // Once scrolled, the header is drawn at the clip's top, so the hit test gets that y and
        // clicks there never reach the rows beneath.
        if (m_clip && m_clip->y > bounds().y)
            pinned = m_clip->y;
        return m_metrics.list_hit(bounds(), p, entries().size(), pinned);
    }
    return m_metrics.grid_hit(bounds(), m_tiles, p, entries().size());
}

std::vector<DropTarget> FileView::item_rects() const
{
    std::vector<DropTarget> out;
    out.reserve(entries().size());
    for (std::size_t i = 0; i < entries().size(); ++i)
        out.push_back({entries()[i].path(), item_rect(i)});
    return out;
}

std::optional<int> FileView::header_column_at(Point p) const
{
    if (m_in.mode != ViewMode::List)
        return std::nullopt;
    // This matches the header band's top in `draw_list`, so clicks land on the labels as drawn.
    float top = m_clip && m_clip->y > bounds().y ? m_clip->y : bounds().y;
    if (p.y < top || p.y >= top + m_metrics.header_height() || p.x < bounds().x || p.x > bounds().right())
        return std::nullopt;
    auto c = m_metrics.list_columns(bounds().x, bounds().width);
    // Columns are tried from Modified back to Name, so the rightmost start at or left of the
    // pointer decides: 3 Modified, 2 Size, 1 Name.
    if (c.modified_start && p.x >= *c.modified_start)
        return 3;
    if (c.size_start && p.x >= *c.size_start)
        return 2;
    // A point past `name_end` but before any later column starts is no column.
    return p.x >= c.name_start && p.x <= c.name_end ? std::optional(1) : std::nullopt;
}

void FileView::handle_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    using vask_ui::Modifier;
    if (auto* move = std::get_if<vask_ui::PointerMove>(&event)) {
        m_pointer = move->position;
        m_hover = hit_test(m_pointer);
        // Only one StartDrag is queued per press, because the press is forgotten once the drag
        // begins.
        if (m_press && std::hypot(m_pointer.x - m_press->position.x, m_pointer.y - m_press->position.y) > kDragDistance) {
            queue(view_event::StartDrag{m_press->path, m_press->is_dir});
            m_press.reset();
        }
        return;
    }
    if (auto* press = std::get_if<vask_ui::PointerPress>(&event)) {
        m_pointer = press->position;
        if (press->button == vask_ui::MouseButton::Secondary) {
            // Queued even over empty space, with no index, so a menu can open for the folder
            // itself.
            queue(view_event::SecondaryPress{hit_test(m_pointer)});
            context.handled = true;
            return;
        }
        if (press->button != vask_ui::MouseButton::Primary)
            return;
        // Header clicks are checked before items, since the pinned header can lie over rows.
        if (auto column = header_column_at(m_pointer)) {
            queue(view_event::SortColumn{*column});
            context.handled = true;
            return;
        }
        auto index = hit_test(m_pointer);
        if (!index)
            return;
        const bool toggle = press->modifiers.primary();
        const bool range = press->modifiers.has(Modifier::Shift);
        queue(view_event::ItemPress{*index, toggle, range});
        // Only an unmodified press can start a drag; Ctrl/Cmd or Shift presses only change the
        // selection.
        if (!toggle && !range) {
            const auto& entry = entries()[*index];
            m_press = Press{m_pointer, entry.path(), entry.is_dir};
            queue(view_event::ArmDrag{m_pointer, entry.path(), entry.is_dir});
        }
        context.handled = true;
        return;
    }
    if (auto* release = std::get_if<vask_ui::PointerRelease>(&event)) {
        // Forgetting the press on release keeps later pointer moves from starting a drag.
        if (release->button == vask_ui::MouseButton::Primary)
            m_press.reset();
        return;
    }
    if (auto* leave = std::get_if<vask_ui::PointerLeave>(&event)) {
        (void)leave;
        m_hover.reset();
        return;
    }
    auto* key = std::get_if<vask_ui::KeyPress>(&event);
    // Arrow keys are handled only by a focused grid with entries; anything else is left unhandled
    // for other handlers.
    if (!key || !m_in.focused || m_in.mode != ViewMode::Grid || entries().empty())
        return;
    const std::size_t last = entries().size() - 1;
    // A missing cursor counts as 0, and a stale one beyond the list is pulled back to the last
    // entry.
    std::size_t current = std::min(m_in.cursor.value_or(0), last);
    const std::size_t columns = m_tiles.columns;
    std::size_t target;
    switch (key->key) {
    // With 10 entries in 4 columns and the cursor at 8, Down gives min(12, 9) = 9 and Up gives 4;
    // from 2, Up stops at 0.
    case vask_ui::Key::Down: target = std::min(current + columns, last); break;
    case vask_ui::Key::Up: target = current >= columns ? current - columns : 0; break;
    case vask_ui::Key::Right: target = std::min(current + 1, last); break;
    case vask_ui::Key::Left: target = current > 0 ? current - 1 : 0; break;
    default: return;
    }
    queue(view_event::MoveSelection{target, key->modifiers.has(Modifier::Shift)});
    context.handled = true;
}

void FileView::draw_item_background(vask_ui::Scene& scene, std::size_t index, Rect rect, float radius,
                                    const vask_ui::Theme& theme) const
{
    // Selection wins over hover, so a hovered selected item keeps its selection colour.
    if (m_in.selection->is_selected(index))
        scene.fill_rect(rect, theme.selection, radius);
    else if (m_hover == index)
        scene.fill_rect(rect, theme.hover, radius);
}

void FileView::draw_item_image(vask_ui::Scene& scene, const DirectoryEntry& entry, Rect box,
                               const vask_ui::DrawContext& context) const
{
    const auto& theme = context.theme;
    const bool grid = m_in.mode == ViewMode::Grid;
    bool painted = false;
    // Files go to the thumbnail painter when there is one; without it only the grid paints a
    // placeholder. Folders, and anything left unpainted, get the MIME-type icon.
    if (!entry.is_dir) {
        if (m_in.thumbnails)
            painted = m_in.thumbnails->paint_file_item(scene, entry, box, grid, m_in.in_workspace, m_metrics.z, theme,
                                                       context.text);
        else if (grid) {
            paint_placeholder(scene, entry, box, m_metrics.z, context.text);
            painted = true;
        }
    }
    if (!painted)
        vask_ui::icons::draw(scene, vask_ui::icons::icon_for(entry.mime_type, entry.is_dir), box, theme);
    auto choice = badge_for(entry);
    if (!choice)
        return;
    // A badge on the icon's bottom-right corner for what the synchronisation service reports.
    float e = std::max(0.62f * box.width, 9.f);
    Point corner{box.right(), box.bottom()};
    float r = 0.62f * e;
    scene.fill_rect({corner.x - r, corner.y - r, 2 * r, 2 * r}, theme.window, r);
    draw_badge(scene, choice->badge, {corner.x - e / 2, corner.y - e / 2, e, e},
               choice->accent ? theme.accent : theme.text_muted, 1.5f * std::max(m_metrics.z, 1.f));
}

void FileView::prefetch_around(std::size_t first, std::size_t last) const
{
    // Nothing is prefetched without a thumbnail service or when no item is visible.
    if (!m_in.thumbnails || !m_in.thumbnails->service() || first >= last)
        return;
    // Half a screen of items on either side; items scrolled past are not asked for again, so
    // their unstarted work is dropped.
    const std::size_t margin = (last - first + 1) / 2;
    const std::size_t n = entries().size();
    for (std::size_t i = last; i < std::min(n, last + margin); ++i)
        m_in.thumbnails->prefetch(entries()[i], m_in.in_workspace);
    for (std::size_t i = first > margin ? first - margin : 0; i < first; ++i)
        m_in.thumbnails->prefetch(entries()[i], m_in.in_workspace);
}

void FileView::draw(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    // These outputs are rebuilt every frame; if the renamed item is off screen, the editor box
    // stays empty.
    if (m_in.drop_targets)
        m_in.drop_targets->clear();
    if (m_in.thumbnails)
        m_in.thumbnails->begin_frame();
    if (m_in.rename_editor_box)
        m_in.rename_editor_box->reset();
    if (m_in.mode == ViewMode::List)
        draw_list(scene, context);
    else
        draw_grid(scene, context);
    // After the visible items, so that their previews are queued first.
    const std::size_t n = entries().size();
    auto [first, last] = m_in.mode == ViewMode::Grid ? m_metrics.grid_visible(bounds(), m_tiles, m_clip, n)
                                                  : m_metrics.list_visible(bounds(), m_clip, n);
    // `last` is clamped because the visible range may reach past the entry count.
    prefetch_around(first, std::min(last, n));

    if (m_in.focused && m_in.cursor && *m_in.cursor < entries().size()) {
        Rect r = item_rect(*m_in.cursor);
        if (m_in.mode == ViewMode::List)
            r = {r.x + 8, r.y + 2, r.width - 16, r.height - 4};
        // The ring is drawn only while the cursor item meets the visible area grown by 4 units on
        // each side; without a clip it is always drawn. Its corner radius is half the shorter
        // side, at most 8.
        Rect extended = m_clip ? Rect{m_clip->x - 4, m_clip->y - 4, m_clip->width + 8, m_clip->height + 8} : r;
        if (!extended.intersected(r).is_empty())
            scene.stroke_rect(r, context.theme.focus_ring, 2, std::min(std::min(r.width, r.height) / 2, 8.f));
    }
}

void FileView::draw_list(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    const auto& theme = context.theme;
    const auto& text = context.text;
    const float z = m_metrics.z;
    auto columns = m_metrics.list_columns(bounds().x, bounds().width);
    vask_ui::TextStyle body{theme.body.size * z, theme.body.weight};
    const float icon = 18 * z;
    const float text_h = text.line_height(body);
    auto [first, last] = m_metrics.list_visible(bounds(), m_clip, entries().size());
    for (std::size_t i = first; i < last; ++i) {
        const auto& entry = entries()[i];
        Rect row = m_metrics.list_row(bounds(), i);
        // Rows starting at or below the clip's bottom are skipped.
        if (m_clip && row.bottom() > m_clip->bottom() && row.y >= m_clip->bottom())
            continue;
        // Only folders are drop targets, and the whole row accepts the drop.
        if (entry.is_dir && m_in.drop_targets)
            m_in.drop_targets->push_back({entry.path(), row});
        draw_item_background(scene, i, {row.x + 8, row.y + 2, row.width - 16, row.height - 4}, 8, theme);
        Rect icon_box{columns.name_start + 4, row.y + (row.height - icon) / 2, icon, icon};
        draw_item_image(scene, entry, icon_box, context);
        const float name_x = icon_box.right() + 12;
        const float name_w = columns.name_end - name_x - 12;
        // The row being renamed gets the editor's box instead of its drawn name.
        if (m_in.rename_index == i) {
            if (m_in.rename_editor_box)
                *m_in.rename_editor_box = Rect{name_x - 6, row.y + 2, columns.name_end - 4 - (name_x - 6), row.height - 4};
        } else {
            // An item with an open conflict gets a warning sign after two spaces, added before the
            // name is elided to fit.
            std::string name = has_open_conflict(entry) ? entry.name + "  \u26A0" : entry.name;
            scene.text(text.elide_middle(name, body, name_w), {name_x, row.y + (row.height - text_h) / 2, std::max(0.f, name_w), text_h},
                       body, theme.text);
        }
        // Sizes and dates are secondary: smaller type keeps long dates inside their column.
        vask_ui::TextStyle detail{theme.caption.size * z, theme.caption.weight};
        // The size and date widths (96·z·t and 158·z·t) are the same as the header labels' below,
        // so values line up under their titles.
        if (columns.size_start)
            scene.text(size_text(entry), {*columns.size_start, row.y, 96 * z * m_metrics.t, row.height}, detail, theme.text_muted);
        if (columns.modified_start) {
            const float w = 158 * z * m_metrics.t;
            scene.text(text.elide_end(modified_text(entry), detail, w), {*columns.modified_start, row.y, w, row.height}, detail,
                       theme.text_muted);
        }
    }

    // The header band stays at the visible top while the rows scroll beneath it.
    float top = m_clip && m_clip->y > bounds().y ? m_clip->y : bounds().y;
    Rect band{bounds().x, top, bounds().width, m_metrics.header_height()};
    // The band is filled after the rows so it covers any row scrolled beneath it.
    scene.fill_rect(band, theme.window);
    auto label = [&](const char* id, float x, float w, SortKey key) {
        std::string title = i18n::message(id);
        scene.text(title, {x, band.y, w, band.height}, theme.caption, theme.text_muted);
        // The sort column's title gets a small arrow just after it: ▾ for descending, ▴ for
        // ascending.
        if (key == m_in.sort_key) {
            float after = x + text.width(title, theme.caption) + 4;
            scene.text(m_in.descending ? "\u25BE" : "\u25B4", {after, band.y, 16, band.height}, theme.caption, theme.accent);
        }
    };
    label("files-column-name", columns.name_start + 4, columns.name_end - columns.name_start, SortKey::Name);
    if (columns.size_start)
        label("files-column-size", *columns.size_start, 96 * z * m_metrics.t, SortKey::Size);
    if (columns.modified_start)
        label("files-column-modified", *columns.modified_start, 158 * z * m_metrics.t, SortKey::Modified);
    float sep = band.bottom() - 0.5f;
    scene.line({band.x + m_metrics.padding(), sep}, {band.right() - m_metrics.padding(), sep}, theme.border);
}

void FileView::draw_grid(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    const auto& theme = context.theme;
    const auto& text = context.text;
    const float z = m_metrics.z;
    vask_ui::TextStyle body{theme.body.size * z, theme.body.weight};
    const float line = text.line_height(body);
    auto [first, last] = m_metrics.grid_visible(bounds(), m_tiles, m_clip, entries().size());
    for (std::size_t i = first; i < last; ++i) {
        const auto& entry = entries()[i];
        Rect tile = m_metrics.grid_tile(bounds(), m_tiles, i);
        // Tiles starting at or below the clip's bottom are skipped.
        if (m_clip && tile.y >= m_clip->bottom())
            continue;
        if (entry.is_dir && m_in.drop_targets)
            m_in.drop_targets->push_back({entry.path(), tile});
        draw_item_background(scene, i, tile, 8 * z, theme);
        const float area_top = tile.y + 12 * z;
        // The icon area is what the tile leaves after the top padding, the label line and 14·z,
        // kept within [44, 59.8·z]. With z 1, a 110 tile and an 18 line: 110−12−18−14 = 66, so
        // 59.8.
        const float area_h = std::min(59.8f * z, std::max(tile.height - 12 * z - line - 14 * z, 44.f));
        // Folder icons stop at 46·z; files fill the whole area so that thumbnails get the room.
        const float box = entry.is_dir ? std::min(46 * z, area_h) : area_h;
        Rect icon_box{tile.x + (tile.width - box) / 2, area_top + (area_h - box) / 2, box, box};
        draw_item_image(scene, entry, icon_box, context);
        const float label_top = area_top + area_h + 6 * z;
        if (m_in.rename_index == i) {
            if (m_in.rename_editor_box)
                *m_in.rename_editor_box = Rect{tile.x + 6, label_top - 4, tile.width - 12, line + 10};
            // The label is skipped; the rename editor takes its place.
            continue;
        }
        std::string name = text.elide_middle(entry.name, body, tile.width - 10);
        float w = text.width(name, body);
        // The label is centred in the tile; one extra unit keeps the measured text from being
        // clipped.
        scene.text(name, {tile.x + (tile.width - w) / 2, label_top, w + 1, line}, body, theme.text);
    }
}

vask_ui::a11y::AccessNode FileView::item_node(std::size_t i) const
{
    const auto& entry = entries()[i];
    const std::size_t n = entries().size();
    vask_ui::a11y::AccessNode item;
    item.role = vask_ui::a11y::Role::ListItem;
    item.name = entry.name;
    item.bounds = item_rect(i);
    item.selected = m_in.selection->is_selected(i);
    item.focusable = true;
    item.focused = m_in.focused && m_in.cursor == i;
    // The value gives the one-based position, such as "3 / 10".
    item.value = std::to_string(i + 1) + " / " + std::to_string(n);
    std::string description = entry.is_dir ? i18n::message("files-a11y-folder")
                                           : i18n::message_with_args("files-a11y-file", {{"size", size_text(entry)}});
    // Collaboration labels are appended to the description, each after ". ".
    for (const auto& label : collaboration_labels(entry))
        description += ". " + label;
    item.description = std::move(description);
    return item;
}

std::optional<vask_ui::a11y::AccessNode> FileView::accessibility() const
{
    vask_ui::a11y::AccessNode list;
    list.role = vask_ui::a11y::Role::List;
    list.name = i18n::message("files-a11y-list");
    // Readers get only the visible part of the view when it is clipped.
    list.bounds = m_clip ? bounds().intersected(*m_clip) : bounds();
    list.focusable = true;
    list.focused = m_in.focused;
    const std::size_t n = entries().size();
    if (m_in.cursor && *m_in.cursor < n) {
        list.value = entries()[*m_in.cursor].name;
        list.description = std::to_string(*m_in.cursor + 1) + " / " + std::to_string(n);
    }
    // The rows are made only when a reader asks for them: a folder of 100,000 entries must not
    // cost 100,000 nodes on every request.
    auto lazy = std::make_shared<vask_ui::a11y::LazyChildren>();
    lazy->count = n;
    // The closure holds `this`, so nodes can be made only while this view is alive.
    lazy->make = [this](std::size_t i) { return item_node(i); };
    auto [first, last] = m_in.mode == ViewMode::Grid ? m_metrics.grid_visible(bounds(), m_tiles, m_clip, n)
                                                  : m_metrics.list_visible(bounds(), m_clip, n);
    // The visible range is clamped into [0, n], with its end never before its start.
    lazy->visible_begin = std::min(first, n);
    lazy->visible_end = std::clamp(last, lazy->visible_begin, n);
    if (m_in.cursor && *m_in.cursor < n)
        lazy->focused = *m_in.cursor;
    list.lazy_children = std::move(lazy);
    return list;
}

} // namespace file_explorer
