/*
 * Draws the toolkit's push button and the line glyphs it and other widgets use. draw_glyph scales
 * a fixed 16-unit design grid into any box. Button takes a fixed size, paints hover, press and
 * focus from its interaction state, and routes a primary press then release inside its bounds,
 * Enter or Space while focused, or an automation "press" action into activate, which calls
 * on_click only while enabled.
 */
#include "platform/ui/widgets/button.hpp"

#include <cmath>

namespace vask_ui {

void draw_glyph(Scene& scene, Glyph glyph, Rect box, Color color, float stroke)
{
    // u is one sixteenth of the shorter side, so glyph points from -8 to 8 fill a square centred
    // at (cx, cy); in a 16 by 16 box u is 1, so points map to pixels one to one.
    const float cx = box.x + box.width / 2, cy = box.y + box.height / 2, u = std::min(box.width, box.height) / 16;
    // Each call strokes one open path through the given grid points; separate calls give separate
    // strokes, such as an arrow's head and its shaft.
    auto polyline = [&](std::initializer_list<Point> points) {
        PathData path;
        bool first = true;
        for (Point p : points) {
            Point q{cx + p.x * u, cy + p.y * u};
            if (first)
                path.move_to(q);
            else
                path.line_to(q);
            first = false;
        }
        scene.stroke_path(std::move(path), color, stroke);
    };
    switch (glyph) {
    case Glyph::None: break;
    case Glyph::Back: polyline({{3, -6}, {-3, 0}, {3, 6}}); break;
    case Glyph::Forward: polyline({{-3, -6}, {3, 0}, {-3, 6}}); break;
    case Glyph::Up:
        polyline({{-6, 1}, {0, -5}, {6, 1}});
        polyline({{0, -5}, {0, 6}});
        break;
    case Glyph::List:
        for (float y : {-5.f, 0.f, 5.f})
            polyline({{-6, y}, {6, y}});
        break;
    case Glyph::Grid:
        // Four 5-unit squares with corners at -6 and 1 leave a 2-unit gap between them, each
        // rounded by one unit.
        for (float x : {-6.f, 1.f})
            for (float y : {-6.f, 1.f})
                scene.stroke_rect({cx + x * u, cy + y * u, 5 * u, 5 * u}, color, stroke, u);
        break;
    case Glyph::Sort:
        polyline({{-6, -5}, {6, -5}});
        polyline({{-6, 0}, {3, 0}});
        polyline({{-6, 5}, {0, 5}});
        break;
    case Glyph::Menu:
        // Each square is 2.4 units with a 1.2-unit radius, half its side, so it reads as a round
        // dot centred at y -5, 0 and 5.
        for (float y : {-5.f, 0.f, 5.f})
            scene.fill_rect({cx - 1.2f * u, cy + (y - 1.2f) * u, 2.4f * u, 2.4f * u}, color, 1.2f * u);
        break;
    case Glyph::Extract:
        polyline({{0, -6}, {0, 3}});
        polyline({{-4, -1}, {0, 3}, {4, -1}});
        polyline({{-6, 6}, {6, 6}});
        break;
    case Glyph::Close:
        polyline({{-5, -5}, {5, 5}});
        polyline({{5, -5}, {-5, 5}});
        break;
    case Glyph::Search:
        // A lens and its handle, down to the right.
        scene.stroke_rect({cx - 6 * u, cy - 6 * u, 9 * u, 9 * u}, color, stroke, 4.5f * u);
        // The handle starts at (2, 2), about on the rim of the lens, whose centre is (-1.5, -1.5)
        // and radius 4.5 units.
        polyline({{2, 2}, {6.5f, 6.5f}});
        break;
    }
}

Button::Button(std::string control_id, std::string accessible_name, Glyph glyph, std::string label)
    : m_control_id(std::move(control_id)), m_accessible_name(std::move(accessible_name)), m_glyph(glyph),
      m_label(std::move(label))
{
}

LayoutNodeId Button::build_layout(LayoutTree& tree, const LayoutContext&)
{
    LayoutStyle style;
    // The size comes only from m_size; flex_shrink 0 keeps a crowded row from squeezing the
    // button.
    style.width = Dimension::points(m_size.width);
    style.height = Dimension::points(m_size.height);
    style.flex_shrink = 0;
    return tree.add_node(style);
}

void Button::draw(Scene& scene, const DrawContext& context)
{
    const auto& theme = context.theme;
    Rect b = bounds();
    // A disabled button shows no hover or press; pressed takes precedence and uses the selection
    // colour.
    if (m_enabled && (interaction().pressed || interaction().hovered))
        scene.fill_rect(b, interaction().pressed ? theme.selection : theme.hover, theme.radius);
    if (interaction().focused)
        scene.stroke_rect(b, theme.focus_ring, 2, theme.radius);
    Color color = m_enabled ? theme.text : theme.text_disabled;
    if (m_label.empty()) {
        draw_glyph(scene, m_glyph, b.inset(8), color);
        return;
    }
    // Label layout: 10 of padding, a 16 by 16 glyph centred vertically, a gap of 6 (x advances
    // 22), then the text, elided so 6 stay free at the right.
    float x = b.x + 10;
    if (m_glyph != Glyph::None) {
        draw_glyph(scene, m_glyph, {x, b.y + (b.height - 16) / 2, 16, 16}, color);
        x += 22;
    }
    scene.text(context.text.elide_end(m_label, theme.body, b.right() - x - 6), {x, b.y, b.right() - x, b.height}, theme.body,
               color);
}

void Button::activate()
{
    // Input and automation both end here, so a disabled button, or one without on_click, does
    // nothing.
    if (m_enabled && on_click)
        on_click();
}

void Button::handle_event(const InputEvent& event, EventContext& context)
{
    if (auto* move = std::get_if<PointerMove>(&event)) {
        interaction().hovered = bounds().contains(move->position);
        return;
    }
    if (std::holds_alternative<PointerLeave>(event)) {
        interaction().hovered = false;
        interaction().pressed = false;
        return;
    }
    if (auto* press = std::get_if<PointerPress>(&event)) {
        // The press is claimed even on a disabled button, so nothing behind it receives it, but
        // pressed is only set when enabled.
        if (press->button == MouseButton::Primary && bounds().contains(press->position)) {
            interaction().pressed = m_enabled;
            context.handled = true;
        }
        return;
    }
    if (auto* release = std::get_if<PointerRelease>(&event)) {
        if (release->button != MouseButton::Primary || !interaction().pressed)
            return;
        // pressed clears on any primary release, so dragging off the button before letting go
        // cancels the click.
        interaction().pressed = false;
        if (bounds().contains(release->position)) {
            activate();
            context.handled = true;
        }
        return;
    }
    if (auto* key = std::get_if<KeyPress>(&event)) {
        // Only plain Enter or Space count; with any modifier held the key is left to other
        // widgets.
        if (interaction().focused && key->modifiers.none() && (key->key == Key::Enter || key->key == Key::Space)) {
            activate();
            context.handled = true;
        }
    }
}

std::optional<a11y::AccessNode> Button::accessibility() const
{
    a11y::AccessNode node;
    node.role = a11y::Role::Button;
    node.name = m_accessible_name;
    node.bounds = bounds();
    node.focusable = m_enabled;
    node.focused = interaction().focused;
    node.disabled = !m_enabled;
    node.control_id = m_control_id;
    return node;
}

bool Button::perform_action(std::string_view action)
{
    // Any other action name, or a disabled button, gives false; true means activate ran, even with
    // an empty on_click.
    if (action != "press" || !m_enabled)
        return false;
    activate();
    return true;
}

} // namespace vask_ui
