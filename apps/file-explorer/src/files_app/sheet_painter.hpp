#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "explorer/sheet.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/widget.hpp"

namespace file_explorer {

// Where a sheet sits inside the explorer's rectangle, and its two buttons.
struct SheetGeometry {
    vask_ui::Rect card;
    vask_ui::Rect confirm; // empty without a confirmation
    vask_ui::Rect field;   // empty without a text field
    vask_ui::Rect close;   // the close box (larger than the drawn close icon)

    static constexpr int kMaxLines = 14;
    static SheetGeometry of(const Sheet& sheet, vask_ui::Rect explorer);
    // Where detail line `index` is drawn, and the drawn line under `p`, if any.
    vask_ui::Rect line(std::size_t index) const;
    std::optional<std::size_t> line_at(const Sheet& sheet, vask_ui::Point p) const;
};

// Paints the dimmed backdrop, the card, its texts and buttons.
void paint_sheet(vask_ui::Scene& scene, const vask_ui::DrawContext& context, const Sheet& sheet, vask_ui::Rect explorer);

} // namespace file_explorer
