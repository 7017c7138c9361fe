#pragma once

#include <memory>
#include <vector>

#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/toggle_group.hpp"
#include "views/path_bar.hpp"
#include "views/window_search.hpp"

namespace file_explorer {

// The row above the file view: Back, Forward, Up, the path bar (or the search field in its
// place while searching), the search button and the view controls.
class FileToolbar final : public vask_ui::Widget {
public:
    static constexpr float kCompactWidth = 760;

    explicit FileToolbar(ViewEventQueue& events) : m_events(events), m_path_bar(events), m_search(make_window_search()) {}

    // What navigation is possible and how the view looks; called before each layout build.
    void set_state(bool can_go_back, bool can_go_forward, bool can_go_up, bool grid, bool in_archive);
    PathBar& path_bar() { return m_path_bar; }
    // The search field shown in the path bar's place, with its results below it.
    vask_ui::SearchPopup& search() { return m_search; }
    const vask_ui::SearchPopup& search() const { return m_search; }
    bool is_searching() const { return m_search.is_open(); }
    // Shows the search field, focused, over `catalogs` (the path editor closes); while it is open a
    // chosen result is posted as ActivateSearchResult and the field closes.
    void open_search(std::vector<const vask_ui::search::provider::SearchCatalog*> catalogs);
    void close_search();
    bool is_compact() const { return m_compact; }

    vask_ui::LayoutNodeId build_layout(vask_ui::LayoutTree& tree, const vask_ui::LayoutContext& context) override;
    void apply_layout(const vask_ui::LayoutTree& tree, vask_ui::LayoutNodeId node) override;
    void draw(vask_ui::Scene& scene, const vask_ui::DrawContext& context) override;
    void draw_overlay(vask_ui::Scene& scene, const vask_ui::DrawContext& context) override;
    void handle_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context) override;
    std::vector<const vask_ui::Widget*> children() const override;
    // The buttons before the path bar, the path bar, then the controls after it.
    void for_each_child(const std::function<void(vask_ui::Widget&)>& visit) override;
    // Whether one of the toolbar's controls or the path bar holds the keyboard focus.
    bool focus_within() const;
    // Takes the keyboard focus from every control of the toolbar.
    void clear_focus();
    bool take_structure_dirty() override;
    vask_ui::CursorShape cursor_shape(vask_ui::Point p) const override
    {
        return m_search.is_open() ? m_search.cursor_shape(p) : m_path_bar.cursor_shape(p);
    }
    std::optional<vask_ui::a11y::AccessNode> accessibility() const override;
    // Where the button with `control_id` is, when it is shown.
    std::optional<vask_ui::Rect> control_rect(std::string_view control_id) const;
    // Presses the enabled button with `control_id` as automation does, or activates the search
    // result with that control id; false when there is none.
    bool invoke_control(std::string_view control_id);
    // Control ids of the buttons shown now, left to right (for tests and automation).
    std::vector<std::string> control_ids() const;

private:
    std::unique_ptr<vask_ui::Button> button(const char* id, const char* name_id, vask_ui::Glyph glyph,
                                           view_event::ToolbarCommand command, bool enabled = true, const char* label_id = nullptr);
    // The search field's share of an event, and what came of it.
    void handle_search_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context);
    void take_search_outcome();
    // The path bar, or the search field while it is open.
    vask_ui::Widget& location_widget();
    const vask_ui::Widget& location_widget() const;

    ViewEventQueue& m_events;
    PathBar m_path_bar;
    vask_ui::SearchPopup m_search;
    // Pressed, hovered and focused states of the buttons, which are recreated at every build.
    vask_ui::StateStore m_states;
    std::vector<std::unique_ptr<vask_ui::Widget>> m_left;
    std::vector<std::unique_ptr<vask_ui::Widget>> m_right;
    std::vector<vask_ui::LayoutNodeId> m_left_nodes, m_right_nodes;
    vask_ui::LayoutNodeId m_path_node{};
    bool m_can_back = false, m_can_forward = false, m_can_up = false, m_grid = false, m_in_archive = false;
    bool m_compact = true;
    bool m_structure_changed = true;
};

} // namespace file_explorer
