/*
 * Lays out a row of equal-width segments, each as wide as the widest label plus room for its glyph
 * and padding. It paints the selected segment raised and a hovered one tinted. Pointer presses,
 * and the Left and Right keys while focused, go through select, which changes the selection and
 * calls on_select only for another valid index. Segment rectangles come from bounds and the width
 * build_layout stores, so the default width is used until layout runs.
 */
#include "platform/ui/widgets/toggle_group.hpp"

#include <algorithm>

namespace vask_ui {

ToggleGroup::ToggleGroup(std::string control_id, std::vector<Segment> segments, std::size_t selected)
    : m_control_id(std::move(control_id)), m_segments(std::move(segments)), m_selected(selected)
{
}

LayoutNodeId ToggleGroup::build_layout(LayoutTree& tree, const LayoutContext& context)
{
    float widest = 0;
    for (const auto& s : m_segments)
        widest = std::max(widest, context.text.width(s.label, context.theme.body));
    // Widest label plus 24 of padding and 22 for the 16-wide glyph and its gap: a 50-wide label
    // gives 96 per segment.
    m_segment_width = widest + 24 + 22;
    LayoutStyle style;
    // The segments side by side plus 2 on each side: three 96-wide segments give 292.
    style.width = Dimension::points(m_segment_width * float(m_segments.size()) + 4);
    style.height = Dimension::points(32);
    style.flex_shrink = 0;
    return tree.add_node(style);
}

Rect ToggleGroup::segment_rect(std::size_t index) const
{
    Rect b = bounds();
    // Segment index starts 2 in from the left plus index widths, and is inset 2 at top and bottom.
    return {b.x + 2 + m_segment_width * float(index), b.y + 2, m_segment_width, b.height - 4};
}

void ToggleGroup::draw(Scene& scene, const DrawContext& context)
{
    const auto& theme = context.theme;
    scene.fill_rect(bounds(), theme.hover, theme.radius + 2);
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        Rect r = segment_rect(i);
        if (i == m_selected) {
            scene.shadow(r, Color::rgb(0x000000, 30), 3, theme.radius);
            scene.fill_rect(r, theme.surface, theme.radius);
        } else if (interaction().hovered_part == i) {
            scene.fill_rect(r, theme.selection.with_alpha(120), theme.radius);
        }
        Color color = i == m_selected ? theme.text : theme.text_muted;
        float label_w = context.text.width(m_segments[i].label, theme.body);
        // Centres glyph and label as one unit, where 22 is the 16-wide glyph plus a 6 gap.
        float x = r.x + (r.width - label_w - 22) / 2;
        draw_glyph(scene, m_segments[i].glyph, {x, r.y + (r.height - 16) / 2, 16, 16}, color, 1.4f);
        scene.text(m_segments[i].label, {x + 22, r.y, label_w + 2, r.height}, theme.body, color);
    }
    if (interaction().focused)
        scene.stroke_rect(bounds(), theme.focus_ring, 2, theme.radius + 2);
}

void ToggleGroup::select(std::size_t index)
{
    // Out-of-range and unchanged indices are ignored, so on_select fires only on a real change.
    if (index >= m_segments.size() || index == m_selected)
        return;
    m_selected = index;
    if (on_select)
        on_select(index);
}

void ToggleGroup::handle_event(const InputEvent& event, EventContext& context)
{
    auto hit = [&](Point p) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < m_segments.size(); ++i)
            if (segment_rect(i).contains(p))
                return i;
        return std::nullopt;
    };
    if (auto* move = std::get_if<PointerMove>(&event)) {
        // Hover is cleared when the pointer is over no segment.
        interaction().hovered_part = hit(move->position);
    } else if (auto* press = std::get_if<PointerPress>(&event)) {
        if (press->button != MouseButton::Primary)
            return;
        if (auto index = hit(press->position)) {
            context.handled = true;
            select(*index);
        }
    } else if (auto* key = std::get_if<KeyPress>(&event); key && interaction().focused && key->modifiers.none()) {
        // With the focus the arrows pick the neighbouring segment, as in a row of radio buttons.
        if (key->key == Key::Left && m_selected > 0) {
            select(m_selected - 1);
            context.handled = true;
        } else if (key->key == Key::Right) {
            // select checks the bounds, so Right at the last segment changes nothing, though the
            // key still counts as handled.
            select(m_selected + 1);
            context.handled = true;
        }
    }
}

std::optional<a11y::AccessNode> ToggleGroup::accessibility() const
{
    a11y::AccessNode group;
    group.role = a11y::Role::Group;
    group.bounds = bounds();
    group.focusable = true;
    group.focused = interaction().focused;
    group.control_id = m_control_id;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        a11y::AccessNode segment;
        segment.role = a11y::Role::ToggleButton;
        segment.name = m_segments[i].label;
        segment.bounds = segment_rect(i);
        segment.selected = i == m_selected;
        // Only the selected segment is reported as focused, because the focus belongs to the
        // group.
        segment.focused = interaction().focused && i == m_selected;
        group.children.push_back(std::move(segment));
    }
    return group;
}

} // namespace vask_ui
