// The window's composition: the toolbar on top, the navigation shell with the places sidebar and
// the scrolled file view (or a state panel), the status line at the bottom; and the input that
// reaches them.
#include <algorithm>
#include <cmath>

#include "files_app/file_explorer_widget.hpp"
#include "i18n/messages.hpp"
#include "platform/base/utf8.hpp"
#include "platform/ui/gesture.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/widgets/empty_state.hpp"

namespace file_explorer {

using vask_ui::Point;
using vask_ui::Rect;

float FileExplorerWidget::compact_breakpoint() const
{
    // At text scale 1 or below the breakpoint is 640; each unit of scale above 1 adds 900. For
    // example, scale 1.2 gives 640 + 180 = 820. The outer max keeps the result at least 1.
    return std::max(640.f + 900.f * std::max(m_text_scale - 1.f, 0.f), 1.f);
}

vask_ui::LayoutNodeId FileExplorerWidget::build_layout(vask_ui::LayoutTree& tree, const vask_ui::LayoutContext& context)
{
    // Asked before the sidebar and the view are replaced: the new view takes over the old one's focus.
    const bool view_focused = view_has_focus();
    using namespace vask_ui;
    // This must be stored before compact_breakpoint() is called below, because the breakpoint is
    // derived from it.
    m_text_scale = context.text.text_scale();
    const bool can_up = parent_for_up(m_current).has_value();
    // Back and Forward are enabled only when their history stacks are non-empty. Up is enabled
    // only when parent_for_up finds a parent, so it is disabled at "/".
    m_toolbar.set_state(!m_back.empty(), !m_forward.empty(), can_up, m_view_mode == ViewMode::Grid, archive().has_value());
    // An empty home path is passed as no home, so the path bar gets nothing rather than an empty
    // path.
    m_toolbar.path_bar().set_location(m_current, m_env.home.empty() ? std::nullopt : std::optional(m_env.home), roots());

    m_shell.set_compact_breakpoint(compact_breakpoint());
    // The shell spans the window's width; knowing it now lets the first build pick the arrangement.
    m_shell.set_bounds({bounds().x, m_shell.bounds().y, bounds().width, m_shell.bounds().height});
    // The accounts as read at the last folder load: the sidebar is rebuilt at every layout build,
    // and reading the account stores each time would cost a file read per frame.
    std::vector<RemotePlace> remote;
    // The subtitle is the account kind and server joined by " · ". A Disabled account is flagged
    // so its row can be shown as such.
    for (const auto& account : feature<remote::Feature>().published())
        remote.push_back({account.id, account.label,
                          std::string(remote::kind_name(account.kind)) + " · " + account.server,
                          std::string(remote::status_label(account.status)), account.status == remote::RemoteStatus::Disabled});
    auto sidebar = std::make_unique<PlacesSidebar>(m_favourites.items(), system_places(m_env.trash_files_dir), m_current,
                                                   m_places, m_view_events, 1.f, std::move(remote));
    // This raw pointer is taken before the move; the shell owns the sidebar from here on. The
    // pointer is valid only until the next layout build replaces it.
    m_sidebar = sidebar.get();
    m_shell.set_sidebar(std::move(sidebar));

    // These are cleared first so they never point at the view the shell is about to drop. While
    // loading or after an error they stay null, and ensure_visible, page_step and view_rects fall
    // back accordingly.
    m_view = nullptr;
    m_scrollable = nullptr;
    if (m_loading || m_load_error) {
        // The content is an empty spacer here; draw() paints the state panel over m_list_rect
        // instead.
        m_shell.set_content(std::make_unique<Spacer>());
    } else {
        FileViewInputs in;
        in.entries = &m_entries;
        in.selection = &m_selection;
        in.mode = m_view_mode;
        in.sort_key = m_sort_by;
        in.descending = m_sort_order == SortOrder::Descending;
        in.item_size_step = m_item_size_step;
        in.text_scale = m_text_scale;
        // The keyboard cursor is the selection's primary item, if there is one.
        in.cursor = m_selection.primary();
        in.focused = view_focused;
        in.events = &m_view_events;
        in.drop_targets = &m_drop_targets;
        in.rename_editor_box = &m_rename_box;
        in.rename_index = m_rename_index;
        // Archive members are not files on disk: they get placeholders, never previews.
        const auto kind = location_kind();
        in.thumbnails = kind == LocationKind::Archive ? nullptr : &m_thumbnails;
        in.in_workspace = kind == LocationKind::WorkspaceFolder;
        auto view = std::make_unique<FileView>(in);
        m_view = view.get();
        // The scroll offset survives the rebuild because it is stored in m_widget_states under
        // kContentId; scroll_offset() reads it back from there.
        auto scrollable = Scrollable::with_kept_offset(std::move(view), m_widget_states, std::string(kContentId));
        m_scrollable = scrollable.get();
        auto column = std::make_unique<Column>();
        column->add(std::move(scrollable));
        m_shell.set_content(std::move(column));
    }

    LayoutStyle column;
    column.direction = FlexDirection::Column;
    column.width = Dimension::percent(100);
    column.height = Dimension::percent(100);
    // The root is a full-size column: the toolbar node is added first, so it sits on top, and the
    // shell fills the rest.
    auto root = tree.add_node(column);
    m_toolbar_node = m_toolbar.build_layout(tree, context);
    tree.add_child(root, m_toolbar_node);
    m_shell_node = m_shell.build_layout(tree, context);
    tree.add_child(root, m_shell_node);
    m_text = &context.text;
    m_theme = &context.theme;
    // Until this is set, view_rects() reports no rectangles.
    m_layout_built = true;
    return root;
}

void FileExplorerWidget::apply_layout(const vask_ui::LayoutTree& tree, vask_ui::LayoutNodeId node)
{
    Widget::apply_layout(tree, node);
    m_toolbar.apply_layout(tree, m_toolbar_node);
    // The search field's extent is limited to the explorer's whole rectangle.
    m_toolbar.search().set_limit(bounds());
    // The shell's bounds come from the computed layout before it lays out its own children.
    // m_list_rect is read afterwards, so it reflects this pass.
    m_shell.set_bounds(tree.layout(m_shell_node));
    m_shell.apply_layout(tree, m_shell_node);
    m_list_rect = m_shell.overview_content_rect();
}

std::vector<const vask_ui::Widget*> FileExplorerWidget::children() const
{
    // No children are reported while a sheet is open, but for_each_child still visits the panes.
    if (m_sheet)
        return {};
    return {&m_toolbar, &m_shell, &m_main_menu, &m_template_menu};
}

void FileExplorerWidget::for_each_child(const std::function<void(vask_ui::Widget&)>& visit)
{
    // Kept while a sheet is open, so that the focus it covers is still known when it closes.
    visit(m_toolbar);
    visit(m_shell);
    // The retry button is visited only in the same state in which draw_state_panel paints it: an
    // error that is not being reloaded.
    if (m_load_error && !m_loading)
        visit(m_retry);
}

FileExplorerWidget::ViewRects FileExplorerWidget::view_rects() const
{
    ViewRects rects;
    if (!m_layout_built)
        return rects;
    rects.root = bounds();
    if (m_scrollable)
        rects.viewport = m_scrollable->bounds();
    if (m_view)
        rects.content = m_view->bounds();
    return rects;
}

float FileExplorerWidget::scroll_offset() const
{
    const auto* kept = m_widget_states.find(kContentId);
    // Before any scroll state has been stored, this returns 0.
    return kept ? kept->scroll_offset : 0;
}

FileExplorerWidget::PageStep FileExplorerWidget::page_step() const
{
    if (m_view && m_view_mode == ViewMode::Grid) {
        const auto& tiles = m_view->tiles();
        const float pitch = tiles.height + tiles.gap;
        // The number of whole rows that fit in the content height is at least 1. For example, a
        // height of 500 with 100-pixel tiles and a 20-pixel gap gives a pitch of 120, so 4 rows;
        // with 5 columns a page is 20 items.
        const std::size_t rows = pitch > 0 ? std::size_t(std::max(1L, long(m_list_rect.height / pitch))) : 1;
        const std::size_t columns = std::max<std::size_t>(tiles.columns, 1);
        return {rows * columns, columns};
    }
    // With no file view, a 34-pixel row height is assumed.
    const float row = m_view ? m_view->metrics().row_height() : 34;
    // List mode keeps two rows of overlap. For example, 500 / 34 gives 14 rows, minus 2 is 12; the
    // result is never below 1. A non-positive row height gives 1.
    return {row > 0 ? std::size_t(std::max(1L, long(m_list_rect.height / row) - 2)) : 1, 1};
}

void FileExplorerWidget::ensure_visible(std::size_t index)
{
    if (!m_view || !m_scrollable)
        return;
    // Only list mode has a header. Passing its height keeps a row that is scrolled into view from
    // ending up under the header.
    float header = m_view_mode == ViewMode::List ? m_view->metrics().header_height() : 0;
    m_scrollable->scroll_to_show(m_view->item_rect(index), header);
}

void FileExplorerWidget::draw_with_presence(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    // Outcomes for this occasion are taken first; draw() then drains again for the Paint occasion.
    drain_background(Occasion::PaintWithPresence);
    draw(scene, context);
}

void FileExplorerWidget::draw(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    // Finished background outcomes are applied before anything is painted, so this frame already
    // shows them.
    drain_background(Occasion::Paint);
    const auto& theme = context.theme;
    const auto& text = context.text;
    scene.fill_rect(bounds(), theme.surface);
    m_shell.draw_content(scene, context);

    // Everything painted into the content area goes under a compact shell's dimming and sidebar.
    if (m_load_error || m_loading) {
        draw_state_panel(scene, context);
    } else if (m_entries.empty() && m_list_rect.width > 1 && m_list_rect.height > 1) {
        const float cx = m_list_rect.x + m_list_rect.width / 2, cy = m_list_rect.y + m_list_rect.height / 2;
        // The 40×40 icon is centred horizontally and placed 50 pixels above the content's centre,
        // with the text just below it.
        draw_place_icon(scene, is_trash() ? PlaceIcon::Trash : PlaceIcon::Folder, {cx - 20, cy - 50, 40, 40}, theme.text_muted, 1.5f);
        std::string empty = i18n::message(is_trash() ? "files-empty-trash" : "files-empty-folder");
        float w = text.width(empty, theme.body);
        scene.text(empty, {cx - w / 2, cy - 0.2f * theme.body.size, w + 2, text.line_height(theme.body)}, theme.body,
                   theme.text_muted);
    }
    // The field is painted only while a rename runs and the file view has reported where its
    // editor box is.
    if (m_rename_index && m_rename_box) {
        m_rename_field.place(*m_rename_box);
        scene.fill_rect(*m_rename_box, theme.surface, theme.radius);
        m_rename_field.draw(scene, context);
    }
    m_shell.draw_over_content(scene, context);
    m_toolbar.draw(scene, context);
    // Painting clears both the structure flag and the paint-only flag.
    m_dirty = false;
    m_redraw = false;
}

std::string short_load_error(const std::string& error)
{
    // Only the part after the first ": " is kept; with no separator the whole text is used.
    auto colon = error.find(": ");
    std::string part = colon == std::string::npos ? error : error.substr(colon + 2);
    auto starts = vask_base::char_starts(part);
    // The size of starts is the character count. For example, 30 characters become the first 25
    // plus "…", while 26 or fewer are kept whole.
    if (starts.size() <= 26)
        return part;
    return part.substr(0, starts[25]) + "\u2026";
}

std::string short_panel_path(const std::string& path, std::size_t limit)
{
    auto starts = vask_base::char_starts(path);
    // A limit of 0 returns the path unchanged, which also keeps limit − 1 from wrapping around.
    if (starts.size() <= limit || limit == 0)
        return path;
    // For example, with a limit of 22 and a 30-character path, the text from starts[9] is kept:
    // the last 21 characters, so 22 in all with the leading "…".
    return "\u2026" + path.substr(starts[starts.size() - (limit - 1)]);
}

void FileExplorerWidget::draw_state_panel(vask_ui::Scene& scene, const vask_ui::DrawContext& context)
{
    // Nothing is painted while the content area is collapsed.
    if (m_list_rect.width <= 1 || m_list_rect.height <= 1)
        return;
    // The loading panel allows 36 characters of path; the error panel allows only 22.
    const std::string path = short_panel_path(vask_base::lossy_utf8(m_current), m_loading ? 36 : 22);
    if (m_loading) {
        vask_ui::paint_empty_state(scene, context, m_list_rect,
                                   {std::nullopt, i18n::message("files-loading-title"),
                                    i18n::message_with_args("files-loading-detail", {{"path", path}}), std::nullopt});
        const float cx = m_list_rect.x + m_list_rect.width / 2, cy = m_list_rect.y + m_list_rect.height / 2;
        // The 28-pixel spinner is centred horizontally, 76 pixels above the content's centre.
        m_spinner.set_bounds({cx - 14, cy - 76, 28, 28});
        m_spinner.draw(scene, context);
        return;
    }
    auto action = vask_ui::paint_empty_state(
        scene, context, m_list_rect,
        {vask_ui::Glyph::Close, i18n::message("files-load-error-title"),
         i18n::message_with_args("files-load-error-detail", {{"error", short_load_error(*m_load_error)}, {"path", path}}),
         i18n::message("files-try-again")});
    // When the panel reserves an action rectangle, the retry button takes it, so its bounds match
    // what is painted, and its label is centred in it.
    if (action) {
        m_retry.set_bounds(*action);
        scene.fill_rect(*action, context.theme.accent, context.theme.radius);
        float w = context.text.width(i18n::message("files-try-again"), context.theme.body);
        scene.text(i18n::message("files-try-again"), {action->x + (action->width - w) / 2, action->y, w + 2, action->height},
                   context.theme.body, context.theme.accent_text);
    }
}

} // namespace file_explorer
