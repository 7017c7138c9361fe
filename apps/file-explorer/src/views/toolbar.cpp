/*
 * FileToolbar rebuilds its buttons and view toggle at every layout build from the flags that
 * set_state stored, so pressed, hovered and focused states are kept in m_states under each control
 * id rather than in the widgets. The middle slot holds the path bar, or the search popup while it
 * is open. location_widget makes that choice, and layout, drawing, events, children and
 * accessibility all follow it. Clicks post view_event::Toolbar commands onto the shared event
 * queue for the explorer to act on. apply_layout compares the width against kCompactWidth and sets
 * a structure flag, as opening or closing search does, and take_structure_dirty reports that flag
 * once so the caller builds again.
 */
#include "views/toolbar.hpp"

#include <algorithm>
#include <utility>

#include "i18n/messages.hpp"

namespace file_explorer {

using vask_ui::Glyph;
using view_event::ToolbarCommand;

// Only stores the flags; nothing changes on screen until the next build_layout reads them.
void FileToolbar::set_state(bool can_go_back, bool can_go_forward, bool can_go_up, bool grid, bool in_archive)
{
    m_can_back = can_go_back;
    m_can_forward = can_go_forward;
    m_can_up = can_go_up;
    m_grid = grid;
    m_in_archive = in_archive;
}

std::unique_ptr<vask_ui::Button> FileToolbar::button(const char* id, const char* name_id, Glyph glyph, ToolbarCommand command,
                                                     bool enabled, const char* label_id)
{
    // A null label_id gives an empty label and so an icon-only button; the sort and extract
    // buttons pass one and get a wider fixed size.
    auto b = std::make_unique<vask_ui::Button>(id, i18n::message(name_id), glyph, label_id ? i18n::message(label_id) : "");
    b->set_enabled(enabled);
    // The widget is new at every build, so its interaction state is looked up in m_states by id
    // and survives the rebuild.
    b->keep_state_in(m_states, id);
    // Captures this; the button ends up owned by m_left or m_right, so it never outlives the
    // toolbar.
    b->on_click = [this, command] { post(m_events, view_event::Toolbar{command}); };
    return b;
}

vask_ui::LayoutNodeId FileToolbar::build_layout(vask_ui::LayoutTree& tree, const vask_ui::LayoutContext& context)
{
    // Destroys the previous build's widgets; their layout nodes are replaced below.
    m_left.clear();
    m_right.clear();
    m_left.push_back(button("files.back", "files-back", Glyph::Back, ToolbarCommand::GoBack, m_can_back));
    // A compact toolbar drops Forward, the view toggle and the sort button.
    if (!m_compact)
        m_left.push_back(button("files.forward", "files-forward", Glyph::Forward, ToolbarCommand::GoForward, m_can_forward));
    m_left.push_back(button("files.up", "files-up", Glyph::Up, ToolbarCommand::GoUp, m_can_up));
    // The search button is always built and always enabled.
    m_right.push_back(button(kSearchControlId.data(), "files-search", Glyph::Search, ToolbarCommand::OpenSearch));

    if (!m_compact) {
        auto toggle = std::make_unique<vask_ui::ToggleGroup>(
            "files.view-mode",
            std::vector<vask_ui::ToggleGroup::Segment>{{i18n::message("files-view-list"), Glyph::List},
                                                       {i18n::message("files-view-grid"), Glyph::Grid}},
            m_grid ? 1 : 0);
        toggle->keep_state_in(m_states, "files.view-mode");
        toggle->on_select = [this](std::size_t i) {
            // Segment 0 is List and any other index is Grid, matching the initial selection of 1
            // when m_grid is set.
            post(m_events, view_event::Toolbar{i == 0 ? ToolbarCommand::ViewList : ToolbarCommand::ViewGrid});
        };
        m_right.push_back(std::move(toggle));
        // Sorting is offered here only in grid mode.
        if (m_grid) {
            auto sort = button("files.sort_menu", "files-sort-by", Glyph::Sort, ToolbarCommand::OpenSortMenu, true, "files-sort-by");
            sort->set_fixed_size({104, 32});
            m_right.push_back(std::move(sort));
        }
    }
    // Inside an archive, Extract takes the view menu's place: 36 wide and icon-only when compact,
    // otherwise 104 wide with its label.
    if (m_in_archive) {
        auto extract = button("files.archive.extract", "files-archive-extract", Glyph::Extract,
                              ToolbarCommand::ExtractCurrentArchive, true, m_compact ? nullptr : "files-archive-extract");
        extract->set_fixed_size(m_compact ? vask_ui::Size{36, 32} : vask_ui::Size{104, 32});
        m_right.push_back(std::move(extract));
    } else {
        m_right.push_back(button("files.view_menu", "files-view-options", Glyph::Menu, ToolbarCommand::OpenViewMenu));
    }

    vask_ui::LayoutStyle row;
    row.direction = vask_ui::FlexDirection::Row;
    row.width = vask_ui::Dimension::percent(100);
    row.height = vask_ui::Dimension::points(52);
    row.flex_shrink = 0;
    row.padding = vask_ui::Edges::symmetric(12, 9);
    row.gap = 6;
    row.align_items = vask_ui::AlignItems::Center;
    // Children are added as left buttons, location widget, right controls; apply_layout walks the
    // same order.
    auto node = tree.add_node(row);
    // These lists run parallel to m_left and m_right, so apply_layout pairs widget i with node i.
    m_left_nodes.clear();
    m_right_nodes.clear();
    for (auto& w : m_left)
        tree.add_child(node, m_left_nodes.emplace_back(w->build_layout(tree, context)));
    m_path_node = location_widget().build_layout(tree, context);
    tree.add_child(node, m_path_node);
    for (auto& w : m_right)
        tree.add_child(node, m_right_nodes.emplace_back(w->build_layout(tree, context)));
    return node;
}

void FileToolbar::apply_layout(const vask_ui::LayoutTree& tree, vask_ui::LayoutNodeId node)
{
    Widget::apply_layout(tree, node);
    for (std::size_t i = 0; i < m_left.size(); ++i)
        m_left[i]->apply_layout(tree, m_left_nodes[i]);
    location_widget().apply_layout(tree, m_path_node);
    for (std::size_t i = 0; i < m_right.size(); ++i)
        m_right[i]->apply_layout(tree, m_right_nodes[i]);
    // Compactness is judged from the width just laid out, so it only takes effect at the next
    // build. For example, a width of 700 is below 760 and sets m_compact, while this build keeps
    // its Forward button. Because m_compact starts true, a first width of 760 or more flips it and
    // asks for a rebuild.
    const bool compact = bounds().width < kCompactWidth;
    if (compact != m_compact) {
        m_compact = compact;
        m_structure_changed = true;
    }
}

bool FileToolbar::take_structure_dirty()
{
    // Returns the flag and clears it, so each change is reported once.
    return std::exchange(m_structure_changed, false);
}

void FileToolbar::draw(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    // Children are clipped to the toolbar; the bottom border is drawn afterwards, half a unit
    // inside the bottom edge.
    scene.fill_rect(bounds(), context.theme.window);
    scene.push_clip(bounds());
    for (auto& w : m_left)
        w->draw(scene, context);
    location_widget().draw(scene, context);
    for (auto& w : m_right)
        w->draw(scene, context);
    scene.pop_clip();
    scene.line({bounds().x, bounds().bottom() - 0.5f}, {bounds().right(), bounds().bottom() - 0.5f}, context.theme.border);
}

void FileToolbar::draw_overlay(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    // Only the location widget has an overlay to paint.
    location_widget().draw_overlay(scene, context);
}

vask_ui::Widget& FileToolbar::location_widget()
{
    if (m_search.is_open())
        return m_search;
    return m_path_bar;
}

const vask_ui::Widget& FileToolbar::location_widget() const
{
    if (m_search.is_open())
        return m_search;
    return m_path_bar;
}

void FileToolbar::open_search(std::vector<const vask_ui::search::provider::SearchCatalog*> catalogs)
{
    // An open path edit is ended first, so it does not stay in editing mode hidden behind the
    // field.
    if (m_path_bar.is_editing())
        m_path_bar.end_edit();
    // The field takes the focus from the trail and the buttons.
    m_states.clear_focus();
    m_path_bar.set_focus(false);
    // Laid out at once in the trail's place, so that keys and painting before the next layout
    // build find it where the trail was.
    m_search.place(m_path_bar.bounds());
    m_search.open(std::move(catalogs));
    // The next build lays out the search field instead of the path bar.
    m_structure_changed = true;
}

void FileToolbar::close_search()
{
    // Closing when nothing is open does nothing and forces no rebuild.
    if (!m_search.is_open())
        return;
    m_search.close();
    m_structure_changed = true;
}

void FileToolbar::take_search_outcome()
{
    auto outcome = m_search.take_outcome();
    using Kind = vask_ui::SearchPopup::Outcome::Kind;
    // A result is posted only when an entry came with the activation; any outcome other than None
    // closes the field either way.
    if (outcome.kind == Kind::Activated && outcome.entry)
        post(m_events, view_event::ActivateSearchResult{std::move(*outcome.entry)});
    if (outcome.kind != Kind::None)
        close_search();
}

void FileToolbar::handle_search_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    // A press on the search button leaves the field open: the button only selects the query.
    if (auto* press = std::get_if<vask_ui::PointerPress>(&event)) {
        // The early return skips only the field and its outcome: handle_event still offers the
        // press to the buttons, so the search button receives it.
        auto button = control_rect(kSearchControlId);
        if (button && button->contains(press->position))
            return;
    }
    m_search.handle_event(event, context);
    take_search_outcome();
}

void FileToolbar::handle_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    // The location widget sees the event first; if it marks the event handled, the loop below
    // returns before any button sees it.
    if (m_search.is_open())
        handle_search_event(event, context);
    else
        m_path_bar.handle_event(event, context);
    // Buttons are offered the event left to right, stopping at the first one that handles it.
    for (auto* list : {&m_left, &m_right})
        for (auto& w : *list) {
            if (context.handled)
                return;
            w->handle_event(event, context);
        }
}

std::vector<const vask_ui::Widget*> FileToolbar::children() const
{
    // Same order as the layout and for_each_child.
    std::vector<const vask_ui::Widget*> out;
    for (auto& w : m_left)
        out.push_back(w.get());
    out.push_back(&location_widget());
    for (auto& w : m_right)
        out.push_back(w.get());
    return out;
}

void FileToolbar::for_each_child(const std::function<void(vask_ui::Widget&)>& visit)
{
    for (auto& w : m_left)
        visit(*w);
    visit(location_widget());
    for (auto& w : m_right)
        visit(*w);
}

bool FileToolbar::focus_within() const
{
    // Also covers the location widget, so an open search field counts.
    return std::ranges::any_of(children(), [](const vask_ui::Widget* w) { return w->has_focus(); });
}

void FileToolbar::clear_focus()
{
    // The controls keep their focus in the state store, so that it survives their rebuilds; the
    // ones not built now (a compact toolbar's) lose it too.
    m_states.clear_focus();
    // A path bar that is editing keeps its focus.
    if (!m_path_bar.is_editing())
        m_path_bar.set_focus(false);
}

std::optional<vask_ui::Rect> FileToolbar::control_rect(std::string_view control_id) const
{
    // Only buttons of the current build are found; a compact toolbar has no Forward, so its id
    // gives nullopt.
    for (const auto* side : {&m_left, &m_right})
        for (const auto& w : *side)
            if (auto* b = dynamic_cast<const vask_ui::Button*>(w.get()); b && b->control_id() == control_id)
                return b->bounds();
    return std::nullopt;
}

bool FileToolbar::invoke_control(std::string_view control_id)
{
    // The search popup is tried first, with an empty argument; if it takes the id, its outcome may
    // post a result and close the field.
    if (m_search.perform_semantic_action(control_id, "")) {
        take_search_outcome();
        return true;
    }
    for (auto* side : {&m_left, &m_right})
        for (auto& w : *side)
            if (auto* b = dynamic_cast<vask_ui::Button*>(w.get()); b && b->control_id() == control_id)
                return b->perform_action("press");
    return false;
}

std::vector<std::string> FileToolbar::control_ids() const
{
    std::vector<std::string> ids;
    // Ids come from the children's accessibility nodes, so the location widget's id is included
    // when it reports one, and children with an empty id are skipped.
    for (const auto* child : children())
        if (auto node = child->accessibility(); node && !node->control_id.empty())
            ids.push_back(node->control_id);
    return ids;
}

std::optional<vask_ui::a11y::AccessNode> FileToolbar::accessibility() const
{
    // Children without an accessibility node are left out; the others are nested in children()
    // order.
    vask_ui::a11y::AccessNode bar;
    bar.role = vask_ui::a11y::Role::Toolbar;
    bar.bounds = bounds();
    for (const auto* child : children())
        if (auto node = child->accessibility())
            bar.children.push_back(std::move(*node));
    return bar;
}

} // namespace file_explorer
