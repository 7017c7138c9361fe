#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "explorer/background_inbox.hpp"
#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "explorer/environment.hpp"
#include "explorer/features.hpp"
#include "explorer/menu.hpp"
#include "explorer/resource_ids.hpp"
#include "explorer/sheet.hpp"
#include "i18n/messages.hpp"
#include "files_app/sheet_painter.hpp"
#include "model/listing.hpp"
#include "model/location.hpp"
#include "platform/actions/invocation.hpp"
#include "platform/ui/search_catalog.hpp"
#include "files_app/record_catalogue.hpp"
#include "platform/ui/selection_model.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/containers.hpp"
#include "platform/ui/widgets/context_menu.hpp"
#include "platform/ui/widgets/history_view.hpp"
#include "platform/ui/widgets/spinner.hpp"
#include "platform/ui/widgets/status_bubble.hpp"
#include "platform/ui/widgets/text_input.hpp"
#include "views/favorites.hpp"
#include "views/file_view.hpp"
#include "views/places_sidebar.hpp"
#include "views/toolbar.hpp"

namespace file_explorer {

inline constexpr int kMinItemSizeStep = -2;
inline constexpr std::size_t kNoticeMaxChars = 512;

inline constexpr int kMaxItemSizeStep = 6;
// The state-store id of the scrolled content (the file view's scrollable).
inline constexpr std::string_view kContentId = "files.content";

// The application's root widget and the owner of all explorer state: the location, its listing,
// view settings, selection and history. Features (explorer/features.hpp) keep their own state and
// reach the explorer through its ExplorerContext side only.
class FileExplorerWidget : public vask_ui::Widget, public ExplorerContext {
public:
    // Starts in the initial folder, or, when `open_first` is given, as if that were opened from the
    // initial folder at once (Back returns there), without listing the initial folder first.
    explicit FileExplorerWidget(ExplorerEnvironment environment, vask_ui::Clock::time_point now = vask_ui::Clock::now(),
                                std::optional<std::filesystem::path> open_first = std::nullopt);

    // Navigation.
    void open_path(const std::filesystem::path& path);
    void go_up();
    void go_back();
    void go_forward();
    void reload() override;
    void activate_path(const std::filesystem::path& path);
    // A primary click on item `index` (or empty space); returns the path to activate when the click
    // completes a double click.
    std::optional<std::filesystem::path> click_item(std::optional<std::size_t> index, vask_ui::Clock::time_point now);

    // View settings.
    void set_view_mode(ViewMode mode)
    {
        m_view_mode = mode;
        mark_dirty();
    }
    void set_sort_by(SortKey key);
    void set_sort_order(SortOrder order);
    void toggle_sort_order();
    void toggle_hidden();
    void set_item_size(int step);

    // The automatic re-listing, called from every synchronisation.
    void poll(vask_ui::Clock::time_point now);

    // Queries.
    const std::filesystem::path& current_path() const override { return m_current; }
    LocationKind location_kind() const;
    // Cheaper than location_kind(): no workspace roots are looked up (it runs while painting).
    bool is_trash() const override;
    const std::optional<ArchiveSplit>& archive() const override { return m_archive; }
    const Listing& entries() const override { return m_entries; }
    // The previews the file view paints, kept across its rebuilds.
    const Thumbnails& thumbnails() const { return m_thumbnails; }
    const vask_ui::SelectionModel& selection() const { return m_selection; }
    vask_ui::SelectionModel& selection() { return m_selection; }
    ViewMode view_mode() const { return m_view_mode; }
    SortKey sort_by() const { return m_sort_by; }
    SortOrder sort_order() const { return m_sort_order; }
    bool show_hidden() const { return m_show_hidden; }
    int item_size_step() const { return m_item_size_step; }
    float item_zoom() const { return 1.0f + 0.15f * float(m_item_size_step); }
    bool is_loading() const { return m_loading; }
    const std::optional<std::string>& load_error() const { return m_load_error; }
    std::uint64_t load_generation() const override { return m_load_generation; }
    const std::vector<std::filesystem::path>& back_history() const { return m_back; }
    const std::vector<std::filesystem::path>& forward_history() const { return m_forward; }
    vask_ui::Clock::time_point poll_deadline() const { return m_poll_deadline; }
    // The notice: the one-line status message (at most 512 characters).
    const std::optional<std::string>& notice() const override { return m_status; }
    void set_notice(std::optional<std::string> text) override;
    // The status pill's text: the notice, else the item count; with a selection, the selected count too.
    std::string status_line() const;
    void set_status_pinned(bool pinned) { m_bubble.set_pinned(pinned); }

    // The operation hub: the only way an action changes the explorer. Returns whether anything
    // visible changed. A refused action only sets the refusal as the notice.
    bool apply(const ExplorerAction& action) { return run(action).changed; }
    // The same, telling a failure apart (published commands answer with it).
    Applied run(const ExplorerAction& action) override;
    std::optional<std::string> refusal(const ExplorerAction& action) const override;
    // A published action invoked by another program or the desktop (command ids "files.*").
    vask_ui::InvocationOutcome invoke(const vask_actions::Invocation& invocation);
    const CommandTable& commands() const { return m_commands; }

    // A feature's own state, for the menus, the screenshot scenarios and tests.
    template <typename F>
    F& feature() { return std::get<F>(m_features); }
    template <typename F>
    const F& feature() const { return std::get<F>(m_features); }
    BackgroundInbox& background() override { return m_background; }
    Applied run_file_operation(FileOperation operation) override;
    std::optional<std::string> file_operation_conflict(const std::filesystem::path& path) const override
    {
        return m_file_operations.conflict({}, {path});
    }
    const FileOperations& file_operations() const { return m_file_operations; }
    // Asks the running file operation and those waiting to stop (the pill's Cancel, Escape).
    void cancel_file_operations();
    // Applies the file operations that have finished, in order.
    void take_file_operations();
    // Applies the finished background outcomes taken at `occasion`.
    void drain_background(Occasion occasion);
    // The answer to pending effect action `invocation` once its work has finished (every kind's
    // outcomes are taken first); none while it runs.
    std::optional<CompletionRecord> take_completion(const InvocationId& invocation)
    {
        drain_background(Occasion::ResultQuery);
        return m_background.pending().collect(invocation);
    }
    vask_ui::InvocationOutcome invoke_resource_operation_v2(const vask_actions::Invocation& invocation) override
    {
        return invoke(invocation);
    }
    std::vector<vask_actions::Resource> resources() const override;

    // States the screenshot scenarios show without reaching them the slow way.
    void show_loading_state();
    void show_load_error(std::string text);

    // Sheets.
    const std::optional<Sheet>& sheet() const override { return m_sheet; }
    const vask_ui::HistoryView* history_view() const { return m_history_view.get(); }
    vask_ui::HistoryView* history_view() { return m_history_view.get(); }
    void open_sheet(Sheet sheet) override;
    void close_sheet() override;
    std::optional<ExplorerAction> sheet_confirmation() const;

    // Menus: the main menu (context, view, sort, place menus) and the template menu.
    void open_context_menu(vask_ui::Point at);
    const vask_ui::ContextMenu& main_menu() const { return m_main_menu; }
    const vask_ui::ContextMenu& template_menu() const { return m_template_menu; }
    const Menu& main_menu_entries() const { return m_main_menu_entries; }

    // Rename and template state.
    std::optional<std::size_t> rename_index() const { return m_rename_index; }
    const vask_ui::TextInput& rename_field() const { return m_rename_field; }
    const vask_ui::TextInput& sheet_field() const { return m_sheet_field; }
    std::vector<std::filesystem::path> template_paths() const;
    const std::vector<std::filesystem::path>& drag_candidates() const { return m_drag_candidates; }
    // The items of the drag in progress inside the window (empty without one) and the folder
    // highlighted under an internal or a platform file drag.
    std::vector<std::filesystem::path> dragged_items() const { return m_drag ? m_drag->items : std::vector<std::filesystem::path>{}; }
    const std::optional<std::filesystem::path>& drop_target() const { return m_drop_target; }
    // The selected entries' paths in index order.
    std::vector<std::filesystem::path> selected_paths() const override;
    std::size_t selected_count() const override { return m_selection.count_selected(); }
    std::vector<std::size_t> selected_indices() const override;
    void reload_keeping_selection() override;
    void edit_entry(const std::filesystem::path& path, const std::function<void(DirectoryEntry&)>& edit) override;
    std::optional<std::size_t> primary_index() const override { return m_selection.primary(); }
    void select_path(const std::filesystem::path& path) override;
    std::vector<std::filesystem::path> workspace_roots() const override { return roots(); }
    const ExplorerEnvironment& environment() const override { return m_env; }
    std::vector<std::filesystem::path> place_paths() const override;
    void open_menu_at_pointer(Menu items) override;
    void copy_text(const std::string& text) override;
    bool open_history(const std::filesystem::path& file, std::optional<vask_base::Uuid> version) override;
    void cancel_drag() override;
    float scroll_offset() const;
    const std::optional<std::filesystem::path>& config_dir() const { return m_env.config_dir; }


    // Widget operations.
    void sync(const vask_ui::SyncContext& context) override;
    void draw(vask_ui::Scene& scene, const vask_ui::DrawContext& context) override;
    void draw_with_presence(vask_ui::Scene& scene, const vask_ui::DrawContext& context) override;
    void draw_overlay(vask_ui::Scene& scene, const vask_ui::DrawContext& context) override;
    FileToolbar& toolbar() { return m_toolbar; }
    void handle_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context) override;
    bool take_structure_dirty() override;
    // Also when a preview arrived since the file view was last painted.
    bool needs_redraw() const override { return m_dirty || m_redraw || m_thumbnails.has_news(); }
    // Frames only while the status pill fades or the loading spinner turns.
    bool needs_animation_frame() const override
    {
        return m_loading || m_bubble.is_animating(vask_ui::Clock::now()) || (m_history_view && m_history_view->busy());
    }
    // The next re-listing, or the status pill's fade-out if that comes first; while previews are
    // being made, soon, to paint those that arrived.
    std::optional<vask_ui::Clock::time_point> next_wake_deadline() const override;
    bool is_focusable() const override { return m_sheet.has_value(); }
    void set_focus(bool focused) override
    {
        if (m_sheet)
            m_sheet->focused = focused;
    }
    vask_ui::LayoutNodeId build_layout(vask_ui::LayoutTree& tree, const vask_ui::LayoutContext& context) override;
    void apply_layout(const vask_ui::LayoutTree& tree, vask_ui::LayoutNodeId node) override;
    std::vector<const vask_ui::Widget*> children() const override;
    // The focus order: the toolbar's controls, the compact layout's sidebar toggle, the sidebar,
    // then the view (or the error panel's retry button in its place).
    void for_each_child(const std::function<void(vask_ui::Widget&)>& visit) override;

    const Favourites& favourites() const { return m_favourites; }
    const FileToolbar& toolbar() const { return m_toolbar; }
    const PlacesSidebar* sidebar() const { return m_shell.shows_sidebar() ? m_sidebar : nullptr; }
    // Shows the places sidebar, over the content in a compact window.
    void open_sidebar()
    {
        m_shell.set_sidebar_open(true);
        mark_dirty();
    }
    // Below this width the sidebar is hidden and the content takes the window.
    float compact_breakpoint() const;
    std::optional<vask_ui::a11y::AccessNode> accessibility() const override;
    bool perform_semantic_action(std::string_view id, std::string_view payload) override;
    // Where entry `index` is painted, while the file view is shown.
    std::optional<vask_ui::Rect> item_rect(std::size_t index) const
    {
        return m_view ? std::optional(m_view->item_rect(index)) : std::nullopt;
    }
    // How far Page Up and Page Down move: a screenful of rows (in list mode less two, at least one),
    // each `columns` items wide, so that a move keeps the column.
    struct PageStep {
        std::size_t items = 1;
        std::size_t columns = 1;
    };
    PageStep page_step() const;
    // The explorer's whole rectangle at the last layout.
    vask_ui::Rect explorer_rect() const { return bounds(); }
    // The explorer's, the scrolled viewport's and the file view's rectangles, once laid out.
    struct ViewRects {
        std::optional<vask_ui::Rect> root, viewport, content;
    };
    ViewRects view_rects() const;
    vask_ui::Point last_pointer() const { return m_pointer; }
    std::string view_state_json() const override;

    // The places the desktop search finds ("files-a11y-places"), kept equal to the sidebar's.
    const vask_ui::search::provider::SearchCatalog& places_catalog() const { return m_places_catalog; }
    // The remote file accounts the desktop search finds ("Remote file accounts").
    const vask_ui::search::provider::SearchCatalog& remote_catalog() const { return m_remote_catalog; }
    // The collaborative records the desktop search finds ("Collaborative files").
    const vask_ui::search::provider::SearchCatalog& records_catalog() const { return m_record_catalogue.catalog(); }
    // One published resource by id: the records are answered from the record map, which is too
    // large to list; every other id from resources().
    std::optional<vask_actions::Resource> resource(std::string_view id) const;
    // Every search catalogue the explorer keeps, in the order their results are shown; the
    // desktop's search and the window's search both list these.
    std::vector<const vask_ui::search::provider::SearchCatalog*> search_catalogs() const;
    // Runs a search result's action inside the explorer: the resource its address names, that
    // resource's action, its command through invoke (files_app/file_explorer_search.cpp). A
    // failure is shown as the notice and returned.
    vask_ui::InvocationOutcome activate_search_entry(const vask_ui::search::provider::SearchEntry& entry);
    // Opens the window's search field (Primary+F) in the path bar's place, with the keys.
    void open_search();
    bool is_searching() const { return m_toolbar.is_searching(); }
    // Opens the folder of the first item and selects the items that are in it, the first one
    // primary and scrolled to; shows hidden entries when one of them is hidden.
    vask_base::Status show_items(std::span<const std::filesystem::path> items);

private:
    void load(const std::filesystem::path& path);
    // Brings the places catalogue up to date with the favourites and the system places.
    void publish_places();
    // Brings the remote accounts catalogue up to date with the accounts read at the last load.
    void publish_remote_accounts();
    void step_history(std::vector<std::filesystem::path>& from, std::vector<std::filesystem::path>& to);
    // Lists `path`, from the archive when `split` says it lies inside one.
    vask_base::Result<Listing> list_location(const std::filesystem::path& path, const std::optional<ArchiveSplit>& split) const;
    void relist_in_place();
    void replace_entries_keeping_selection(Listing next);
    void mark_dirty() { m_dirty = true; }
    void mark_redraw() { m_redraw = true; }
    std::vector<std::filesystem::path> roots() const;

    // The operation hub (file_explorer_hub.cpp): the explorer's own actions, and the dispatch of
    // the features' actions to the feature that owns them.
    Applied dispatch(const ExplorerAction& action);
    Applied apply_core(const CoreAction& action);
    Applied item_press(const action::ItemPress& press);
    Applied secondary_press(const action::SecondaryPress& press);
    Applied start_rename();
    Applied commit_rename();
    Applied finish_creation(const OperationOutcome& created, const char* failed_id, const char* done_id);
    Applied show_shortcuts();
    Applied show_properties();
    Applied close_sheet_action();
    Applied open_terminal();
    Applied add_favourite(const action::AddFavourite& add);
    Applied remove_favourite(const action::RemoveFavourite& remove);
    Applied open_sort_menu();
    Applied open_view_menu();
    Applied open_template_menu();
    Applied open_place_menu(const action::RequestPlaceMenu& request);
    // The menu of a remote account row (as read at the last load).
    void open_remote_account_menu(const std::string& account_id);

    // Calls `visit` with each feature, in the order they are listed.
    template <typename Visit>
    void for_each_feature(Visit&& visit)
    {
        std::apply([&](auto&... feature) { (visit(feature), ...); }, m_features);
    }

    // The window's panes, the file view and their input (file_explorer_view.cpp).
    void ensure_visible(std::size_t index);
    void apply_view_events();
    void draw_state_panel(vask_ui::Scene& scene, const vask_ui::DrawContext& context);
    void draw_status_pill(vask_ui::Scene& scene, const vask_ui::DrawContext& context);
    // The pill of the running file operation: its line, a progress bar and Cancel.
    void draw_operation_pill(vask_ui::Scene& scene, const vask_ui::DrawContext& context, const FileOperations::Shown& shown);
    void handle_sheet_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context);
    bool handle_menu_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context);
    bool handle_rename_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context);
    void open_menu(vask_ui::ContextMenu& menu, Menu& entries, Menu items, vask_ui::Point at);
    void run_key_command(const vask_ui::KeyPress& key, vask_ui::EventContext& context);
    // Moves to the first entry whose name starts with the letters typed so far.
    void type_ahead(const vask_ui::KeyPress& key, vask_ui::EventContext& context);
    // Tab and Shift+Tab move the focus along the window's controls; Escape brings it back to the
    // items. True when the key was one of those.
    bool handle_focus_key(const vask_ui::KeyPress& key);
    // Gives the keys to the items: every other control loses the focus.
    void focus_view();
    // Whether the keys go to the items: no other control holds the focus.
    bool view_has_focus();
    bool end_rename();
    // The window's search (file_explorer_search.cpp): its events while it is open, and the view
    // events it posts. Each returns whether it took the event.
    bool handle_search_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context);
    bool apply_search_event(const ViewEvent& event);

    // Dragging items and dropping files (file_explorer_drag.cpp).
    bool arm_drag(const action::ArmDrag& armed);
    bool start_drag(const action::StartDrag& start);
    // The folder item under `p` that is not one of `dragged`, else the Up button's folder.
    std::optional<std::filesystem::path> drop_target_at(vask_ui::Point p, std::span<const std::filesystem::path> dragged) const;
    bool is_over_places(vask_ui::Point p) const;
    bool handle_drag_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context);
    void drop(vask_ui::Point p);
    bool handle_file_drag_event(const vask_ui::InputEvent& event);
    // Why no files may be dropped here (the Trash, an archive); none when they may.
    std::optional<std::string> file_drop_refusal() const;
    std::optional<std::filesystem::path> file_drop_target(const vask_ui::FileDrop& drop,
                                                          std::span<const std::filesystem::path> items) const;
    void drop_files(const vask_ui::FileDrop& drop);
    void draw_drag(vask_ui::Scene& scene, const vask_ui::DrawContext& context);

    ExplorerEnvironment m_env;
    std::filesystem::path m_current;
    std::optional<ArchiveSplit> m_archive; // where m_current lies inside an archive
    Listing m_entries;
    Thumbnails m_thumbnails{nullptr};
    std::vector<std::filesystem::path> m_back;
    std::vector<std::filesystem::path> m_forward;
    std::optional<std::string> m_load_error;
    bool m_loading = false;
    std::uint64_t m_load_generation = 0;
    vask_ui::Clock::time_point m_poll_deadline;

    ViewMode m_view_mode = ViewMode::List;
    SortKey m_sort_by = SortKey::Name;
    SortOrder m_sort_order = SortOrder::Ascending;
    bool m_show_hidden = false;
    int m_item_size_step = 0;

    vask_ui::SelectionModel m_selection;
    struct LastClick {
        std::size_t index;
        vask_ui::Clock::time_point at;
    };
    std::optional<LastClick> m_last_click;
    // Type-ahead: the text typed to find a name, and when its last key came.
    std::string m_type_ahead;
    std::optional<vask_ui::Clock::time_point> m_type_ahead_at;

    // The features, the published commands and background work.
    Features::Storage m_features;
    CommandTable m_commands;
    BackgroundInbox m_background;
    // The invocation being answered while a published command runs.
    std::optional<InvocationId> m_serving;

    // Hub state.
    std::optional<Sheet> m_sheet;
    // The version-history view, while it is open.
    std::unique_ptr<vask_ui::HistoryView> m_history_view;
    std::optional<std::size_t> m_rename_index;
    bool m_rename_focus_pending = false;
    vask_ui::TextInput m_rename_field{"files.rename_input", ""};
    // The open sheet's text field, when it has one.
    vask_ui::TextInput m_sheet_field{"files.sheet_input", ""};
    vask_ui::ContextMenu m_main_menu;
    vask_ui::ContextMenu m_template_menu;
    Menu m_main_menu_entries;
    Menu m_template_menu_entries;
    std::vector<std::filesystem::path> m_drag_candidates;
    std::optional<action::ArmDrag> m_armed_drag;
    struct InternalDrag {
        std::vector<std::filesystem::path> items;
        std::filesystem::path path; // the pressed item
        bool is_dir = false;
    };
    std::optional<InternalDrag> m_drag;
    std::optional<std::filesystem::path> m_drop_target;
    vask_ui::Point m_pointer;
    vask_ui::StatusBubble m_bubble;
    std::string m_bubble_text;
    vask_ui::Clock::time_point m_now{};
    // Where the toolkit measures text; kept from the last layout for menus opened by actions.
    const vask_ui::TextRenderer* m_text = nullptr;
    const vask_ui::Theme* m_theme = nullptr;

    std::optional<std::string> m_status;
    // Transient state of the widgets rebuilt at every layout build (the content's scroll offset).
    vask_ui::StateStore m_widget_states;
    bool m_layout_built = false;
    vask_ui::search::provider::SearchCatalog m_places_catalog{i18n::message("files-a11y-places")};
    std::vector<std::string> m_places_keys;
    vask_ui::search::provider::SearchCatalog m_remote_catalog{"Remote file accounts"};
    RecordCatalogue m_record_catalogue;
    std::vector<std::string> m_remote_keys;
    std::uint64_t m_remote_published_generation = 0;
    bool m_remote_published_once = false;
    bool m_dirty = true;   // the structure changed: rebuild the layout and the file view
    bool m_redraw = false; // only the painting changed (hover, scrolling)
    ViewEventQueue m_view_events;
    FileToolbar m_toolbar{m_view_events};
    Favourites m_favourites;
    PlacesState m_places;
    vask_ui::NavShell m_shell;
    // Rebuilt at every layout build and owned by the shell.
    PlacesSidebar* m_sidebar = nullptr;
    vask_ui::Scrollable* m_scrollable = nullptr;
    FileView* m_view = nullptr;
    vask_ui::LayoutNodeId m_toolbar_node{}, m_shell_node{};
    vask_ui::Spinner m_spinner;
    vask_ui::Button m_retry{"files.retry", "", vask_ui::Glyph::None};
    float m_text_scale = 1;
    std::vector<DropTarget> m_drop_targets;
    std::optional<vask_ui::Rect> m_rename_box;
    vask_ui::Rect m_list_rect;          // the shell's content rectangle at the last layout
    // The status pill's Cancel button while a file operation runs, where it was last painted.
    std::optional<vask_ui::Rect> m_cancel_rect;
    // Last, so that it is dropped first: closing the window stops the running operation and
    // waits for it to clean up before anything it reports to is gone.
    FileOperations m_file_operations{m_env.file_operation_wait};
};

// Where Up leads from `path`: the parent of its lexically normal form; none at "/".
std::optional<std::filesystem::path> parent_for_up(const std::filesystem::path& path);

// The explorer's initial folder: the first workspace root, else "/workspace" when the roots
// variable is unset and it exists, else `home`, else the working directory, else "/".
std::filesystem::path initial_folder(const std::filesystem::path& home);

// A load error as the error panel shows it: the text after its first ": " (the system's part),
// cut to 25 characters and "…" when longer than 26.
std::string short_load_error(const std::string& error);

// A path as a state panel shows it: longer than `limit` characters, "…" and its last limit − 1.
std::string short_panel_path(const std::string& path, std::size_t limit);

// The item size step stored in `zoom_file_text`: trimmed, parsed as a signed 32-bit decimal,
// clamped to the allowed steps; unparsable text gives 0.
int parse_item_size_step(std::string_view zoom_file_text);

} // namespace file_explorer
