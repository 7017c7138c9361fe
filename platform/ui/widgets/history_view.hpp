#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/collab/history_transport.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/line_diff.hpp"
#include "platform/ui/widgets/scroll_bar.hpp"

namespace vask_ui {

// One file's version history as a modal panel over the window: the versions newest first and
// grouped by day, a read-only preview of one, a line comparison of two, and the checked restore
// (review, confirmation, request) with undo and redo.
//
// Hosting: while is_open(), send it every input event, call poll() each tick (repaint when it
// returns true, and keep painting while busy()), and paint it last with draw_panel(scene, window,
// context); drop it once it is closed. Transport calls run on a background thread, one at a
// time; dropping the view while one runs is safe (the call finishes on its own and is discarded).
class HistoryView final : public Widget {
  public:
    enum class TimeStyle { DateTime, Day, TimeOfDay };
    // Turns an author's key into a name; an empty answer keeps the short key.
    using AuthorName = std::function<std::string(const vask_collab::Key32& person)>;
    // Formats a time (milliseconds since the epoch) in one of the styles; the default is local
    // time as "2024-05-01 14:32", "2024-05-01" and "14:32".
    using TimeFormat = std::function<std::string(std::uint64_t timestamp_ms, TimeStyle style)>;

    enum class Detail { None, Preview, Compare, ConfirmRestore, Outcome };
    enum class DiffLayout { Unified, SideBySide };

    // Control ids, for perform_action and automation.
    static constexpr std::string_view kPreviewId = "history.preview";
    static constexpr std::string_view kCompareId = "history.compare";
    static constexpr std::string_view kRestoreId = "history.restore";
    static constexpr std::string_view kUndoId = "history.undo";
    static constexpr std::string_view kRedoId = "history.redo";
    static constexpr std::string_view kLoadOlderId = "history.load-older";
    static constexpr std::string_view kDiffLayoutId = "history.diff-layout";
    static constexpr std::string_view kConfirmId = "history.confirm-restore";
    static constexpr std::string_view kCancelId = "history.cancel-restore";
    static constexpr std::string_view kCloseId = "history.close";
    // The focus target of the detail region (scrolled with the arrow keys when focused).
    static constexpr std::string_view kDetailId = "history.detail";

    // Two versions' contents compared line by line, the older on the left.
    struct Comparison {
        std::string older_version, newer_version; // the versions' ids
        std::string older_text, newer_text;
        std::vector<std::string_view> older_lines, newer_lines; // point into the texts
        LineDiff diff;
        std::vector<UnifiedLine> unified;
        std::vector<SideBySideRow> rows;
        // Why they could not be compared as text, with the read's error text when one failed.
        enum class Problem { None, OlderNoContent, NewerNoContent, OlderFailed, NewerFailed, NotText };
        Problem problem = Problem::None;
        std::string read_error;

        Comparison() = default;
        Comparison(const Comparison&) = delete;
        Comparison& operator=(const Comparison&) = delete;
    };

    // One button of the panel as it stands: its id, visible label, accessible name and whether it
    // can be pressed now.
    struct PanelButton {
        std::string_view id;
        std::string label;
        std::string name;
        bool enabled = true;
    };

    // Opens on `file_name`'s history and reads its newest versions. With `aim_at_version` the
    // view opens with that version selected and its restore offered.
    HistoryView(std::string file_name, std::unique_ptr<vask_collab::FileHistoryTransport> transport,
                vask_collab::PreviewRenderer renderer,
                std::optional<vask_base::Uuid> aim_at_version = std::nullopt, AuthorName author_name = {},
                TimeFormat format_time = {});
    ~HistoryView() override;
    HistoryView(const HistoryView&) = delete;
    HistoryView& operator=(const HistoryView&) = delete;

    bool is_open() const { return m_open; }
    void close();
    // On the UI thread: applies a finished background call and starts the next one asked for.
    // True when something changed.
    bool poll();
    // A transport call is running.
    bool busy() const { return m_running; }
    // Paints the dimmed window and the panel centred over `window`.
    void draw_panel(Scene& scene, Rect window, const DrawContext& context);

    // What the view shows, for hosts and tests.
    const std::string& file_name() const { return m_file_name; }
    const std::vector<vask_collab::HistoryVersion>& versions() const { return m_versions; }
    std::uint64_t total_versions() const { return m_total; }
    bool has_older() const { return m_next_after.has_value(); }
    std::optional<std::size_t> selected() const { return m_selected; }
    std::optional<std::size_t> marked() const { return m_marked; }
    Detail detail() const { return m_detail; }
    DiffLayout diff_layout() const { return m_diff_layout; }
    const std::optional<vask_collab::VersionPreview>& preview() const { return m_preview; }
    const Comparison* comparison() const { return m_comparison.get(); }
    // The last outcome or failure, as a sentence (the status line).
    const std::string& status() const { return m_status; }
    // The detail region's text as a screen reader reads it.
    std::string detail_text() const;
    std::vector<PanelButton> buttons() const;
    std::string focused_control() const { return m_focus; }
    void select(std::size_t index);

    // The sentence for each way a restore request can end.
    static std::string outcome_sentence(const vask_collab::CheckedOutcome& outcome);
    // The sentence for a history read that failed.
    static std::string read_error_sentence(vask_collab::HistoryReadError error);

    Size measure(float known_width, float available_width, const LayoutContext& context) override;
    void sync(const SyncContext&) override { poll(); }
    void draw(Scene& scene, const DrawContext& context) override { draw_panel(scene, bounds(), context); }
    void handle_event(const InputEvent& event, EventContext& context) override;
    bool is_focusable() const override { return m_open; }
    void set_focus(bool focused) override { m_has_focus = focused; }
    std::optional<a11y::AccessNode> accessibility() const override;
    // Presses the button with that control id; false when it is absent or cannot be pressed.
    bool perform_action(std::string_view control_id) override;
    bool needs_animation_frame() const override { return m_running; }
    bool wants_pointer_capture() const override
    {
        return m_list_bar.is_dragging() || m_detail_bar.is_dragging();
    }

    // Heights of the list's entries.
    static constexpr float kRowHeight = 50;
    static constexpr float kDayHeight = 30;
    static constexpr float kFooterHeight = 72;

  private:
    struct CallSlot;
    using Apply = std::function<void(HistoryView&)>;
    using Job = std::function<Apply(vask_collab::FileHistoryTransport&)>;
    enum class PageMode { Replace, Append };
    enum class RestoreStep { None, Reviewing, Confirming, Requesting };
    // One line of the detail region: a heading, a paragraph (wrapped), or a line of a preview or a
    // comparison (one or two columns, never wrapped).
    struct DetailLine {
        enum class Kind { Heading, Paragraph, Hint, Text, Hunk, Context, Removed, Added, Blank };
        Kind kind = Kind::Text;
        std::string text;
        std::optional<std::size_t> number;
        // The right column of a side-by-side row.
        bool two_columns = false;
        Kind right_kind = Kind::Blank;
        std::string right_text;
        std::optional<std::size_t> right_number;
    };
    // An entry of the version list: a day heading or a version, with its place in the list.
    struct ListEntry {
        std::optional<std::size_t> version; // none for a day heading
        std::string day;
        float top = 0;
        float height = 0;
    };
    struct Geometry {
        Rect panel, close, list, detail, detail_body, status, spinner;
        float list_content = 0;
        float detail_content = 0;
        float line_height = 18;
        std::vector<std::pair<std::string, Rect>> buttons; // on screen; the list footer's scrolls
    };
    enum class Caption { Title, Current, Marked };
    // Status sentences the state changes set.
    enum class Sentence {
        CallFailed,
        AimMissing,
        NotActionable,
        Unmarked,
        MarkedHint,
        AlreadyCurrent,
        Undoing,
        Redoing,
        Undone,
        Redone
    };

    // Background calls and state changes (history_view_calls.cpp).
    void start(Job job);
    void run_or_defer(std::function<void()> action);
    void call_failed(const std::string& what);
    void read_page(PageMode mode);
    void apply_page(PageMode mode, const vask_collab::HistoryReadResult& result);
    void open_preview();
    void open_compare();
    void begin_restore();
    void confirm_restore();
    void cancel_restore();
    void undo_or_redo(vask_collab::RestoreOperation::Kind kind);
    void apply_outcome(vask_collab::RestoreOperation operation, const vask_base::Uuid& intent,
                       const vask_collab::CheckedOutcome& outcome);
    void toggle_mark();
    void toggle_diff_layout();
    void close_detail();
    void selection_changed();
    void load_older(bool advance);

    // Texts and what the list, the detail region and the accessibility tree hold (history_view.cpp).
    std::string action_text(const vask_collab::HistoryVersion& version) const;
    std::string author_text(const vask_collab::HistoryVersion& version) const;
    std::string time_text(std::uint64_t timestamp_ms, TimeStyle style) const;
    std::string row_name(std::size_t index) const;
    std::string row_description(std::size_t index) const;
    std::string row_detail_line(std::size_t index) const;
    std::string version_label(std::size_t index) const;
    std::string count_text() const;
    std::string title() const;
    std::string empty_text() const;
    static std::string_view caption(Caption which);
    static std::string sentence(Sentence which, std::string_view detail = {});
    bool is_head(std::size_t index) const;
    bool can_restore(std::size_t index) const;
    std::optional<vask_base::Uuid> version_id(std::size_t index) const;
    std::optional<std::size_t> find_version(std::string_view id) const;
    void rebuild_list();
    void rebuild_detail();

    // Input and focus (history_view_input.cpp).
    void handle_key(const KeyPress& key);
    void handle_pointer(const InputEvent& event);
    void move_selection(long delta);
    void move_focus(int direction);
    std::vector<std::string> focus_order() const;
    bool press(std::string_view id);
    void scroll_detail(float by);
    std::size_t page_rows() const;

    // Geometry and painting (history_view_paint.cpp).
    void layout_panel(Rect window, const TextRenderer& text, const Theme& theme);
    std::optional<Rect> button_rect(std::string_view id) const;
    std::optional<std::size_t> row_at(Point p) const;
    void reveal_selection();
    void draw_list(Scene& scene, const DrawContext& context) const;
    void draw_detail(Scene& scene, const DrawContext& context) const;
    void draw_buttons(Scene& scene, const DrawContext& context) const;

    std::string m_file_name;
    std::shared_ptr<CallSlot> m_slot;
    vask_collab::PreviewRenderer m_renderer;
    AuthorName m_author_name;
    TimeFormat m_format_time;
    std::optional<vask_base::Uuid> m_aim;
    int m_aim_pages = 0;

    bool m_open = true;
    bool m_running = false;
    std::deque<std::function<void()>> m_queue; // actions asked for while a call ran, in order

    // The history as read.
    std::vector<vask_collab::HistoryVersion> m_versions;
    std::vector<vask_base::Uuid> m_heads;
    std::uint64_t m_total = 0;
    std::optional<vask_base::Uuid> m_next_after;
    bool m_loaded = false;
    bool m_advance_after_load = false;
    std::vector<ListEntry> m_list;

    // Selection and what the detail region shows. The token changes whenever the detail is asked
    // for something else, so a late answer to an older question is dropped.
    std::optional<std::size_t> m_selected;
    std::optional<std::size_t> m_marked;
    Detail m_detail = Detail::None;
    std::uint64_t m_detail_token = 0;
    bool m_detail_loading = false;
    std::optional<vask_collab::VersionPreview> m_preview;
    std::shared_ptr<const Comparison> m_comparison;
    DiffLayout m_diff_layout = DiffLayout::SideBySide;
    std::string m_outcome_text;
    std::vector<DetailLine> m_detail_lines;
    std::vector<std::vector<std::string>> m_prose; // the leading prose lines of the detail, wrapped

    // The checked restore and what can be undone or redone.
    RestoreStep m_restore_step = RestoreStep::None;
    std::optional<std::size_t> m_restore_index;
    vask_collab::RestoreReview m_review;
    std::optional<vask_base::Uuid> m_undo_target; // the intent of the applied restore or redo
    std::optional<vask_base::Uuid> m_redo_target; // the intent of the applied undo

    std::string m_status;
    std::string m_focus; // empty: the version list; else a control id or kDetailId
    bool m_has_focus = true;

    Geometry m_geometry;
    float m_list_scroll = 0;
    float m_detail_scroll = 0;
    bool m_reveal_pending = false;
    bool m_reveal_footer = false;
    ScrollBar m_list_bar;
    ScrollBar m_detail_bar;
    std::string m_hovered;
    std::string m_pressed; // the control a primary press went down on
    std::optional<std::size_t> m_hovered_row;
};

} // namespace vask_ui
