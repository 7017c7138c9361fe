#pragma once

#include <string_view>

#include "platform/ui/widgets/search_popup.hpp"

namespace file_explorer {

// The control id of the toolbar's search button; the search field is "files.search_input" and
// its results "files.search:<catalogue>:<key>".
inline constexpr std::string_view kSearchControlId = "files.search";

// The window's search over the explorer's search catalogues, with its texts from the catalogue
// and the places' icons drawn as the sidebar draws them.
vask_ui::SearchPopup make_window_search();

// Paints a search result's icon: a place's icon name as the sidebar draws that place, any other
// name as the toolkit draws it.
void draw_search_icon(vask_ui::Scene& scene, std::string_view icon, vask_ui::Rect box,
                      const vask_ui::Theme& theme);

} // namespace file_explorer
