/*
 * Layout containers: a flexible Spacer, a vertical Column, a Scrollable viewport and a NavShell
 * that pairs a sidebar with content. Each build_layout adds its node and its children's nodes to
 * the layout tree and keeps their ids; apply_layout later reads the computed rectangles back
 * through those ids, so the two must run in that order on the same tree. Events pass down through
 * reaches, which sends ending and unpositioned events to every child and positioned ones only to
 * the child under the pointer.
 */
#include "platform/ui/widgets/containers.hpp"

#include <algorithm>
#include <cmath>

namespace vask_ui {

namespace {
// Moves, releases and leaves reach every child so hover and presses end cleanly; presses and
// wheels go where the pointer is.
bool reaches(const InputEvent& event, const Widget& child)
{
    // Key presses and committed text also go to every child; any other event reaches a child only
    // if it carries a position inside the child's bounds.
    if (std::holds_alternative<PointerMove>(event) || std::holds_alternative<PointerRelease>(event) ||
        std::holds_alternative<PointerLeave>(event) || std::holds_alternative<KeyPress>(event) ||
        std::holds_alternative<TextCommit>(event))
        return true;
    auto p = pointer_position(event);
    return p && child.bounds().contains(*p);
}
} // namespace

LayoutNodeId Spacer::build_layout(LayoutTree& tree, const LayoutContext&)
{
    LayoutStyle style;
    // Growing with no size of its own, it absorbs the free space along its parent's direction.
    style.flex_grow = 1;
    return tree.add_node(style);
}

Column& Column::add(std::unique_ptr<Widget> child)
{
    m_children.push_back(std::move(child));
    return *this;
}

LayoutNodeId Column::build_layout(LayoutTree& tree, const LayoutContext& context)
{
    LayoutStyle style;
    style.direction = FlexDirection::Column;
    style.flex_grow = 1;
    auto node = tree.add_node(style);
    // m_nodes is refilled in child order, so apply_layout's m_nodes[i] belongs to m_children[i];
    // this holds only after a build_layout that follows the last add.
    m_nodes.clear();
    for (auto& child : m_children)
        tree.add_child(node, m_nodes.emplace_back(child->build_layout(tree, context)));
    return node;
}

void Column::apply_layout(const LayoutTree& tree, LayoutNodeId node)
{
    Widget::apply_layout(tree, node);
    for (std::size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->apply_layout(tree, m_nodes[i]);
}

void Column::draw(Scene& scene, const DrawContext& context)
{
    for (auto& child : m_children)
        child->draw(scene, context);
}

void Column::draw_overlay(Scene& scene, const DrawContext& context)
{
    for (auto& child : m_children)
        child->draw_overlay(scene, context);
}

void Column::handle_event(const InputEvent& event, EventContext& context)
{
    // Children are tried first to last, and the loop stops as soon as one marks the event handled.
    for (auto& child : m_children) {
        if (context.handled)
            return;
        if (reaches(event, *child))
            child->handle_event(event, context);
    }
}

void Column::for_each_child(const std::function<void(Widget&)>& visit)
{
    for (auto& child : m_children)
        visit(*child);
}

std::vector<const Widget*> Column::children() const
{
    std::vector<const Widget*> out;
    for (const auto& child : m_children)
        out.push_back(child.get());
    return out;
}

std::unique_ptr<Scrollable> Scrollable::with_kept_offset(std::unique_ptr<Widget> child, StateStore& store, std::string id)
{
    // The constructor is private, so this is how a Scrollable is made; keep_state_in ties its
    // interaction state, scroll_offset included, to id in store.
    auto scrollable = std::unique_ptr<Scrollable>(new Scrollable(std::move(child)));
    scrollable->keep_state_in(store, std::move(id));
    return scrollable;
}

LayoutNodeId Scrollable::build_layout(LayoutTree& tree, const LayoutContext& context)
{
    // The renderer and theme are kept because relayout also runs outside layout passes, when
    // scrolling, and needs them to measure the child; they must stay valid for as long as relayout
    // can run.
    m_text = &context.text;
    m_theme = &context.theme;
    LayoutStyle style;
    style.flex_grow = 1;
    style.width = Dimension::percent(100);
    return tree.add_node(style);
}

void Scrollable::apply_layout(const LayoutTree& tree, LayoutNodeId node)
{
    Widget::apply_layout(tree, node);
    relayout();
}

void Scrollable::relayout()
{
    Rect b = bounds();
    // Before the first build_layout there is nothing to measure with, so the content counts as
    // exactly the viewport's height and nothing scrolls; the content is never shorter than the
    // viewport.
    float content = b.height;
    if (m_text && m_theme) {
        LayoutContext context{*m_text, *m_theme, 1};
        content = std::max(m_child->measure(b.width, b.width, context).height, b.height);
    }
    m_bar.set_geometry(b, content);
    // Every change of offset passes through here, so wheel, bar, scroll_to_show, a resize or a
    // restored offset all end within 0 and the bar's maximum.
    interaction().scroll_offset = std::clamp(interaction().scroll_offset, 0.f, m_bar.max_offset());
    // The child gets its whole content height, shifted up by the offset; the clip tells it which
    // part is visible.
    m_child->place({b.x, b.y - interaction().scroll_offset, b.width, content});
    m_child->set_visible_clip(b);
}

void Scrollable::scroll_to_show(Rect rect, float top_inset)
{
    Rect b = bounds();
    // With the viewport top at 100, a top_inset of 40 and a rect at 120, the offset falls by 20 so
    // the rect lands at 140; a rect already inside changes nothing, and relayout clamps any
    // overshoot.
    if (rect.y < b.y + top_inset)
        interaction().scroll_offset -= b.y + top_inset - rect.y;
    else if (rect.bottom() > b.bottom())
        interaction().scroll_offset += rect.bottom() - b.bottom();
    relayout();
}

void Scrollable::draw(Scene& scene, const DrawContext& context)
{
    scene.push_clip(bounds());
    m_child->draw(scene, context);
    m_bar.draw(scene, context.theme, interaction().scroll_offset);
    scene.pop_clip();
}

void Scrollable::handle_event(const InputEvent& event, EventContext& context)
{
    float offset = interaction().scroll_offset;
    // The bar works on a copy of the offset and reports whether it took the event.
    if (m_bar.handle_event(event, offset)) {
        interaction().scroll_offset = offset;
        relayout();
        // A plain move over the bar, not a drag, still goes on to the child so its hover can
        // update; anything else the bar takes stops here.
        if (!std::holds_alternative<PointerMove>(event) || m_bar.is_dragging()) {
            context.handled = true;
            return;
        }
    }
    if (auto* wheel = std::get_if<Wheel>(&event)) {
        // A wheel outside the viewport is neither used nor passed to the child.
        if (!bounds().contains(wheel->position))
            return;
        // Line steps scale by 3 lines of 34, so a notch with dy 1 scrolls 102; pixel deltas apply
        // as they are.
        float step = wheel->unit == WheelUnit::Lines ? wheel->dy * kLinesPerNotch * kLineHeight : wheel->dy;
        interaction().scroll_offset += step;
        relayout();
        context.handled = true;
        return;
    }
    m_child->handle_event(event, context);
}

NavShell::NavShell() : m_toggle("vask.nav_shell.sidebar", "Sidebar", Glyph::List)
{
    m_toggle.on_click = [this] { set_sidebar_open(!m_open); };
}

void NavShell::set_sidebar_open(bool open)
{
    if (open != m_open) {
        m_open = open;
        // Only a real change marks the structure dirty, so take_structure_dirty asks for one
        // rebuild per change.
        m_dirty = true;
    }
}

LayoutNodeId NavShell::build_layout(LayoutTree& tree, const LayoutContext& context)
{
    // The arrangement follows the width of the previous layout; leaving compact closes the
    // sidebar, so it is not found open when the shell becomes compact again.
    m_laid_out_compact = is_compact();
    if (!m_laid_out_compact)
        m_open = false;
    LayoutStyle row;
    row.direction = FlexDirection::Row;
    row.flex_grow = 1;
    row.width = Dimension::percent(100);
    auto node = tree.add_node(row);
    m_sidebar_node.reset();
    // While compact the sidebar gets no node; apply_layout lays it over the content instead.
    if (m_sidebar && !m_laid_out_compact) {
        // The sidebar's own node, held at the shell's sidebar width.
        auto side = m_sidebar->build_layout(tree, context);
        LayoutStyle style = tree.style(side);
        style.width = Dimension::points(kSidebarWidth);
        style.height = Dimension::automatic();
        style.flex_shrink = 0;
        tree.set_style(side, style);
        m_sidebar_node = side;
        tree.add_child(node, side);
    }
    if (m_content) {
        m_content_node = m_content->build_layout(tree, context);
    } else {
        // Without content a growing placeholder still yields a content rectangle for the toggle
        // and for panels.
        LayoutStyle grow;
        grow.flex_grow = 1;
        m_content_node = tree.add_node(grow);
    }
    tree.add_child(node, m_content_node);
    return node;
}

void NavShell::apply_layout(const LayoutTree& tree, LayoutNodeId node)
{
    Widget::apply_layout(tree, node);
    if (m_content)
        m_content->apply_layout(tree, m_content_node);
    m_content_rect = tree.layout(m_content_node);
    // A sidebar without a node was left out for the compact arrangement; it covers the content's
    // left edge, at most 232 wide.
    if (m_sidebar && m_sidebar_node)
        m_sidebar->apply_layout(tree, *m_sidebar_node);
    else if (m_sidebar) // above the content while compact
        m_sidebar->set_bounds({m_content_rect.x, m_content_rect.y, std::min(kSidebarWidth, m_content_rect.width),
                               m_content_rect.height});
    // The toggle sits 8 in from the content's left edge and 36 up from its bottom, 32 by 28.
    m_toggle.set_bounds({m_content_rect.x + 8, m_content_rect.bottom() - 36, 32, 28});
    // The width seen here decides the arrangement of the next build.
    if (is_compact() != m_laid_out_compact)
        m_dirty = true;
}

void NavShell::draw(Scene& scene, const DrawContext& context)
{
    draw_content(scene, context);
    draw_over_content(scene, context);
}

void NavShell::draw_content(Scene& scene, const DrawContext& context)
{
    if (m_sidebar && !is_compact())
        m_sidebar->draw(scene, context);
    if (m_content)
        m_content->draw(scene, context);
}

void NavShell::draw_over_content(Scene& scene, const DrawContext& context)
{
    if (!is_compact())
        return;
    if (m_sidebar && m_open) {
        Rect side = m_sidebar->bounds();
        // The scrim dims only the content to the right of the opened sidebar.
        scene.fill_rect({side.right(), m_content_rect.y, m_content_rect.right() - side.right(), m_content_rect.height},
                        context.theme.scrim);
        scene.shadow(side, Color::rgb(0x000000, 40), 10);
        m_sidebar->draw(scene, context);
    } else {
        // A mostly opaque surface behind the toggle keeps its glyph readable over the content.
        scene.fill_rect(m_toggle.bounds(), context.theme.surface.with_alpha(230), context.theme.radius);
        m_toggle.draw(scene, context);
    }
}

void NavShell::draw_overlay(Scene& scene, const DrawContext& context)
{
    if (m_content)
        m_content->draw_overlay(scene, context);
    if (m_sidebar && shows_sidebar())
        m_sidebar->draw_overlay(scene, context);
}

void NavShell::handle_event(const InputEvent& event, EventContext& context)
{
    const bool compact = is_compact();
    // While compact and closed, the toggle gets the first chance at every event.
    if (compact && !m_open) {
        m_toggle.handle_event(event, context);
        if (context.handled)
            return;
    }
    if (compact && m_open && m_sidebar) {
        if (reaches(event, *m_sidebar))
            m_sidebar->handle_event(event, context);
        if (context.handled)
            return;
        if (auto* press = std::get_if<PointerPress>(&event); press && m_content_rect.contains(press->position) &&
                                                              !m_sidebar->bounds().contains(press->position)) {
            set_sidebar_open(false); // a press on the dimmed content closes the sidebar
            context.handled = true;
            return;
        }
        if (pointer_position(event))
            return; // nothing under the dim reacts
    }
    if (m_sidebar && !compact && reaches(event, *m_sidebar))
        m_sidebar->handle_event(event, context);
    // Keys and committed text still reach the content while a compact sidebar is open, because
    // only positioned events are stopped above.
    if (!context.handled && m_content && reaches(event, *m_content))
        m_content->handle_event(event, context);
}

void NavShell::for_each_child(const std::function<void(Widget&)>& visit)
{
    // Unlike children(), this visits the toggle while it is showing.
    if (is_compact() && !m_open)
        visit(m_toggle);
    if (m_sidebar && shows_sidebar())
        visit(*m_sidebar);
    if (m_content)
        visit(*m_content);
}

std::vector<const Widget*> NavShell::children() const
{
    std::vector<const Widget*> out;
    if (m_sidebar && shows_sidebar())
        out.push_back(m_sidebar.get());
    if (m_content)
        out.push_back(m_content.get());
    return out;
}

} // namespace vask_ui
