/*
 * Declares a segmented control whose selection is an index into its segments. on_select, when set,
 * is called with the new index whenever a click or arrow key picks a different valid segment.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/button.hpp"

namespace vask_ui {

// A row of mutually exclusive segments, one of them selected.
class ToggleGroup final : public Widget {
public:
    struct Segment {
        std::string label;
        Glyph glyph = Glyph::None;
    };
    ToggleGroup(std::string control_id, std::vector<Segment> segments, std::size_t selected);

    std::size_t selected() const { return m_selected; }
    // Set by the owner; when it is empty, selection changes without notice.
    std::function<void(std::size_t)> on_select;

    LayoutNodeId build_layout(LayoutTree& tree, const LayoutContext& context) override;
    void draw(Scene& scene, const DrawContext& context) override;
    void handle_event(const InputEvent& event, EventContext& context) override;
    CursorShape cursor_shape(Point) const override { return CursorShape::Pointer; }
    std::optional<a11y::AccessNode> accessibility() const override;
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override { interaction().focused = focused; }
    bool has_focus() const override { return interaction().focused; }
    Rect segment_rect(std::size_t index) const;

private:
    // Selects segment `index` and reports it, when it is another one.
    void select(std::size_t index);

    std::string m_control_id;
    std::vector<Segment> m_segments;
    std::size_t m_selected;
    // Per-segment width, recomputed by each build_layout; the 72 applies only before the first
    // layout.
    float m_segment_width = 72;
};

} // namespace vask_ui
