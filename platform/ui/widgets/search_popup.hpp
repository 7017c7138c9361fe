#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/search_catalog.hpp"
#include "platform/ui/widgets/text_input.hpp"

namespace vask_ui {

// A search field with the matches of some search catalogues in a panel below it, a few per
// catalogue under the catalogue's title, as a command palette lists them. Keyboard first: typing
// lists the matches at once, Up and Down (Tab and Shift+Tab too) move the highlight, Enter
// activates the highlighted result (the first until another is chosen), Escape cancels. A click
// on a result activates it; a press anywhere else cancels. The owner takes the outcome and closes.
class SearchPopup final : public Widget {
  public:
    using SearchCatalog = search::provider::SearchCatalog;
    using SearchEntry = search::provider::SearchEntry;

    // The texts it shows, looked up by the owner.
    struct Texts {
        std::string field_name; // the field's accessible name
        std::string placeholder;
        std::string list_name; // the accessible name of the results list
        std::string hint;      // shown while the query is empty
        std::function<std::string(const std::string& query)> no_results;
        std::function<std::string(std::size_t count)> result_count;
    };
    // Paints the icon an entry names (a freedesktop icon name) into the square `box`.
    using IconPainter = std::function<void(Scene&, std::string_view icon, Rect box, const Theme&)>;

    // One listed match, copied from its catalogue so that it outlives changes there.
    struct Result {
        std::size_t group = 0;   // index into groups()
        std::size_t catalog = 0; // index into the catalogues the popup was opened with
        std::string key;
        SearchEntry entry;
    };
    // The results of one catalogue: [first, first + count) of results().
    struct Group {
        std::string title;
        std::size_t first = 0;
        std::size_t count = 0;
    };
    struct Outcome {
        enum class Kind { None, Activated, Cancelled };
        Kind kind = Kind::None;
        std::optional<SearchEntry> entry; // the activated result's
    };

    static constexpr std::size_t kPerCatalog = 5;
    static constexpr float kPadding = 6;
    static constexpr float kHeaderHeight = 28;
    static constexpr float kRowHeight = 44;
    static constexpr float kMessageHeight = 44;
    static constexpr float kMinPanelWidth = 360;
    static constexpr float kLeadingInset = 32; // the field's room for its magnifier

    SearchPopup(std::string control_id, Texts texts, IconPainter icons = {});

    // Opens focused with an empty query over `catalogs`, which must outlive the open popup.
    // Opening it again while open keeps the query and selects all of it.
    void open(std::vector<const SearchCatalog*> catalogs);
    void close();
    bool is_open() const { return m_open; }
    // Replaces the query and lists its matches.
    void set_query(std::string query);
    const std::string& query() const { return m_field.text(); }
    // Lists the matches again when a catalogue changed since they were listed, keeping the
    // highlighted result when it is still there; true when it did.
    bool refresh_if_changed();
    // The rectangle the panel stays inside (the window).
    void set_limit(Rect limit) { m_limit = limit; }

    const std::vector<Result>& results() const { return m_results; }
    const std::vector<Group>& groups() const { return m_groups; }
    std::optional<std::size_t> highlighted() const { return m_highlight; }
    // What the panel says: the hint for an empty query, "no results", or the number of results.
    std::string status_text() const;
    Outcome take_outcome() { return std::exchange(m_outcome, {}); }

    Rect panel_rect() const;
    // Where result `index` is painted, when it is scrolled into the panel.
    std::optional<Rect> result_rect(std::size_t index) const;
    // The control id a reader presses result `index` by: stable while the result stays listed.
    std::string result_control_id(std::size_t index) const;

    LayoutNodeId build_layout(LayoutTree& tree, const LayoutContext& context) override;
    void apply_layout(const LayoutTree& tree, LayoutNodeId node) override;
    void place(Rect bounds) override;
    void draw(Scene& scene, const DrawContext& context) override;
    void draw_overlay(Scene& scene, const DrawContext& context) override;
    void handle_event(const InputEvent& event, EventContext& context) override;
    CursorShape cursor_shape(Point p) const override;
    bool wants_pointer_capture() const override { return m_field.wants_pointer_capture(); }
    bool is_focusable() const override { return m_open; }
    void set_focus(bool focused) override { m_field.set_focus(focused && m_open); }
    bool has_focus() const override { return m_open && m_field.is_focused(); }
    std::optional<a11y::AccessNode> accessibility() const override;
    // A result's control id activates it, as a reader's press does.
    bool perform_semantic_action(std::string_view id, std::string_view payload) override;

  private:
    // A line of the panel's content: a catalogue's title, or one result.
    struct Line {
        float top = 0;
        float height = 0;
        std::size_t group = 0;
        std::optional<std::size_t> result; // none for the catalogue's title
    };

    void refresh(bool keep_highlight);
    void step(int direction);
    void activate(std::size_t index);
    void ensure_visible(std::size_t index);
    float content_height() const;
    float max_scroll() const;
    Rect line_rect(const Line& line) const;
    const Line* line_of(std::size_t result) const;
    std::optional<std::size_t> result_at(Point p) const;
    void handle_key(const KeyPress& key, EventContext& context);
    void handle_pointer(const InputEvent& event, EventContext& context);
    void draw_result(Scene& scene, const DrawContext& context, std::size_t index, Rect row) const;

    TextInput m_field;
    std::string m_control_id;
    Texts m_texts;
    IconPainter m_icons;
    std::vector<const SearchCatalog*> m_catalogs;
    std::vector<std::uint64_t> m_generations; // of each catalogue when it was last queried
    std::vector<Result> m_results;
    std::vector<Group> m_groups;
    std::vector<Line> m_lines;
    std::optional<std::size_t> m_highlight;
    std::optional<std::size_t> m_hover;
    std::optional<std::size_t> m_pressed;
    // Whether the arrows moved the highlight since the last edit: a reader then follows the
    // results rather than the field.
    bool m_navigated = false;
    bool m_open = false;
    float m_scroll = 0;
    Rect m_limit;
    Outcome m_outcome;
};

// Paints the toolkit's icon for a freedesktop icon name: folders ("folder", "folder-…",
// "user-home") as a folder, the families of `icons::icon_name`, else a plain file.
void draw_named_icon(Scene& scene, std::string_view icon, Rect box, const Theme& theme);

} // namespace vask_ui
