/*
 * Builds a JSON snapshot of what the file view shows now, plus a SHA-256 of the order of its
 * entries, for programs that watch the window. view_state reads the widget's rectangles,
 * selection, entries, thumbnail queue, scroll offset and view settings in one pass, and the
 * helpers turn rectangles into corner arrays and sort keys into names. view_state_json is the
 * widget's way to get that snapshot as text.
 */
#include "native_observer.hpp"

#include <cmath>

#include "files_app/file_explorer_widget.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/sha256.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer {

namespace {

// A rectangle counts only when all four numbers are finite and it has positive width and height,
// so a NaN or zero-sized rectangle keeps "ready" false.
bool is_real(const vask_ui::Rect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
           r.width > 0 && r.height > 0;
}

// An absent rectangle becomes JSON null; a present one is written as corners from right() and
// bottom(), not as width and height.
nlohmann::ordered_json rect_json(const std::optional<vask_ui::Rect>& r)
{
    if (!r)
        return nullptr;
    return nlohmann::ordered_json::array({r->x, r->y, r->right(), r->bottom()});
}

const char* sort_key_name(SortKey key)
{
    switch (key) {
    case SortKey::Name: return "Name";
    case SortKey::Size: return "Size";
    case SortKey::Modified: return "Modified";
    case SortKey::Type: return "Type";
    }
    // Reached only when the key holds a value outside the four enumerators; it then reads as
    // "Name".
    return "Name";
}

} // namespace

std::string listing_order_hash(const Listing& entries)
{
    vask_base::Sha256 hash;
    for (const auto& e : entries) {
        // The length prefix keeps ["ab", "c"] and ["a", "bc"] apart; a 300-byte name (0x12C) is
        // written 2C 01 00 00 00 00 00 00.
        std::uint8_t length[8];
        std::uint64_t n = e.name.size();
        for (auto& byte : length) {
            byte = std::uint8_t(n & 0xff);
            n >>= 8;
        }
        hash.update(std::span<const std::uint8_t>(length));
        hash.update(e.name);
        // The folder flag makes a folder and a file with the same name hash differently.
        const std::uint8_t folder = e.is_dir ? 1 : 0;
        hash.update(std::span<const std::uint8_t>(&folder, 1));
    }
    return vask_base::to_hex(hash.finish());
}

nlohmann::ordered_json view_state(const FileExplorerWidget& e)
{
    const auto rects = e.view_rects();
    // Ready only when loading has finished without error and all three rectangles exist and are
    // real.
    const bool ready = !e.is_loading() && !e.load_error() && rects.root && rects.viewport && rects.content &&
                       is_real(*rects.root) && is_real(*rects.viewport) && is_real(*rects.content);
    nlohmann::ordered_json selected_indices = nlohmann::ordered_json::array();
    nlohmann::ordered_json selected_names = nlohmann::ordered_json::array();
    // Indices past the end of the entries are skipped, so the two arrays stay the same length and
    // in step.
    for (auto i : e.selection().selected())
        if (i < e.entries().size()) {
            selected_indices.push_back(i);
            selected_names.push_back(e.entries()[i].name);
        }
    const auto primary = e.selection().primary();
    const auto pointer = e.last_pointer();
    nlohmann::ordered_json state;
    state["app"] = kAppId;
    state["view_id"] = "file_view";
    state["directory"] = vask_base::lossy_utf8(e.current_path());
    state["entry_count"] = e.entries().size();
    state["order_hash"] = listing_order_hash(e.entries());
    state["hash_algorithm"] = "sha256";
    state["ready"] = ready;
    state["is_loading"] = e.is_loading();
    state["has_error"] = e.load_error().has_value();
    const auto pending = e.thumbnails().pending();
    // Null when no thumbnail is pending.
    state["thumbnail_pending"] = pending ? nlohmann::ordered_json(*pending) : nullptr;
    state["selected_indices"] = std::move(selected_indices);
    state["selected_names"] = std::move(selected_names);
    // Null when there is no primary selection or it lies past the entries.
    state["primary_index"] = primary && *primary < e.entries().size() ? nlohmann::ordered_json(*primary) : nullptr;
    // The horizontal offset is always reported as 0.0; only the vertical scroll is read from the
    // widget.
    state["offset_x"] = 0.0;
    state["offset_y"] = e.scroll_offset();
    state["offset_units"] = "pixels";
    state["last_cursor"] = nlohmann::ordered_json::array({pointer.x, pointer.y});
    state["root_rect"] = rect_json(rects.root);
    state["viewport_rect"] = rect_json(rects.viewport);
    state["content_rect"] = rect_json(rects.content);
    state["view_mode"] = e.view_mode() == ViewMode::Grid ? "Grid" : "List";
    state["sort_by"] = sort_key_name(e.sort_by());
    state["sort_order"] = e.sort_order() == SortOrder::Descending ? "Descending" : "Ascending";
    return state;
}

std::string FileExplorerWidget::view_state_json() const { return view_state(*this).dump(); }

} // namespace file_explorer
