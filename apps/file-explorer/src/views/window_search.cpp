/*
 * Builds the window's search popup with texts from the message catalogue and an icon painter.
 * draw_search_icon sends the places catalogue's icon names to the sidebar's place painter in the
 * muted text colour, and every other name to the toolkit's named icons.
 */
#include "views/window_search.hpp"

#include <optional>
#include <utility>

#include "i18n/messages.hpp"
#include "views/places_sidebar.hpp"

namespace file_explorer {

namespace {

// The sidebar's icon for the icon names the places catalogue gives its entries.
std::optional<PlaceIcon> place_icon_named(std::string_view icon)
{
    // A linear scan over nine exact, case-sensitive names; any other name gives nullopt and is
    // drawn by the toolkit.
    static constexpr std::pair<std::string_view, PlaceIcon> kNames[] = {
        {"user-home", PlaceIcon::Home},
        {"folder-documents", PlaceIcon::Documents},
        {"folder-download", PlaceIcon::Downloads},
        {"folder-pictures", PlaceIcon::Pictures},
        {"folder-music", PlaceIcon::Music},
        {"folder-videos", PlaceIcon::Videos},
        {"drive-harddisk", PlaceIcon::Root},
        {"user-trash", PlaceIcon::Trash},
        {"remote-folder", PlaceIcon::Remote},
    };
    for (const auto& [name, place] : kNames)
        if (name == icon)
            return place;
    return std::nullopt;
}

} // namespace

void draw_search_icon(vask_ui::Scene& scene, std::string_view icon, vask_ui::Rect box,
                      const vask_ui::Theme& theme)
{
    if (auto place = place_icon_named(icon))
        draw_place_icon(scene, *place, box, theme.text_muted);
    else
        vask_ui::draw_named_icon(scene, icon, box, theme);
}

vask_ui::SearchPopup make_window_search()
{
    vask_ui::SearchPopup::Texts texts{
        .field_name = i18n::message("files-search"),
        .placeholder = i18n::message("files-search-placeholder"),
        .list_name = i18n::message("files-a11y-search-results"),
        .hint = i18n::message("files-search-hint"),
        .no_results =
            [](const std::string& query) {
                // The user's query is passed as the message's "query" argument.
                return i18n::message_with_args("files-search-no-results", {{"query", query}});
            },
        .result_count =
            [](std::size_t count) {
                // The count is passed as a number, converted to double.
                return i18n::message_with_args("files-search-result-count", {{"count", double(count)}});
            },
    };
    // The popup's control id is the toolbar search button's id, so both share kSearchControlId.
    return vask_ui::SearchPopup(std::string(kSearchControlId), std::move(texts), draw_search_icon);
}

} // namespace file_explorer
