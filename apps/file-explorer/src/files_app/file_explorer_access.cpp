// The accessibility tree: the folder's activity, the state panel and the children, or, while a
// sheet is open, only the sheet as a modal dialog.
#include "files_app/file_explorer_widget.hpp"
#include "i18n/messages.hpp"
#include "platform/base/utf8.hpp"
#include "platform/ui/focus.hpp"

namespace file_explorer {

namespace {

using vask_ui::a11y::AccessNode;
using vask_ui::a11y::Role;

AccessNode sheet_node(const Sheet& sheet, vask_ui::Rect explorer, const vask_ui::TextInput& field)
{
    // The card, line, field and confirm rectangles all come from one layout, so the nodes match
    // what is drawn.
    const auto geometry = SheetGeometry::of(sheet, explorer);
    AccessNode dialog{.role = Role::Dialog,
                      .name = sheet.title,
                      .description = i18n::message_with_args("files-a11y-dialog-close", {{"summary", sheet.summary}}),
                      .bounds = geometry.card,
                      .focusable = true,
                      .focused = sheet.focused && !sheet.field, // a field takes the focus
                      .modal = true};
    std::string details;
    for (const auto& line : sheet.lines)
        details += (details.empty() ? "" : ". ") + line;
    AccessNode detail_node{.role = Role::Group,
                           .description = i18n::message_with_args(
                               "files-a11y-panel-details", {{"title", sheet.title}, {"summary", sheet.summary}, {"details", details}}),
                           .bounds = geometry.card};
    // Lines with menus are items to pick; the picked one is selected and focused.
    const bool pickable = !sheet.line_menus.empty();
    for (std::size_t i = 0; i < sheet.lines.size(); ++i) {
        AccessNode line{.role = pickable ? Role::ListItem : Role::Label, .name = sheet.lines[i]};
        // Lines beyond kMaxLines are still listed, but they get no bounds, selection or focus.
        if (pickable && i < SheetGeometry::kMaxLines) {
            line.bounds = geometry.line(i);
            line.selected = i == sheet.picked;
            line.focused = sheet.focused && i == sheet.picked;
        }
        detail_node.children.push_back(std::move(line));
    }
    // Pickable lines turn the details group into a list named after the summary.
    if (pickable) {
        detail_node.role = Role::List;
        detail_node.name = sheet.summary;
    }
    dialog.children.push_back(std::move(detail_node));
    if (sheet.field) {
        // The field appears only when the text input exposes a node; its name is replaced by the
        // sheet's label, and it holds the focus whenever the sheet does.
        if (auto node = field.accessibility()) {
            node->name = sheet.field->label;
            node->bounds = geometry.field;
            node->focused = sheet.focused;
            dialog.children.push_back(std::move(*node));
        }
    }
    // The confirmation button's description is the loss message, so the consequence is announced
    // before the press.
    if (sheet.confirmation)
        dialog.children.push_back(AccessNode{.role = Role::Button,
                                             .name = i18n::message(sheet.confirmation->label_id),
                                             .description = i18n::message(sheet.confirmation->loss_id),
                                             .bounds = geometry.confirm,
                                             .focusable = true});
    return dialog;
}

// The nodes of `widget`'s subtree: its own node, or, for a container without one (the shell, a
// scrollable), its children's nodes, so that the sidebar and the file view inside them are seen.
void append_nodes(const vask_ui::Widget& widget, std::vector<AccessNode>& out)
{
    // A widget that has its own node hides its whole subtree.
    if (auto node = widget.accessibility()) {
        out.push_back(std::move(*node));
        return;
    }
    for (const auto* child : widget.children())
        append_nodes(*child, out);
}

} // namespace

std::optional<vask_ui::a11y::AccessNode> FileExplorerWidget::accessibility() const
{
    AccessNode root{.role = Role::Window, .name = i18n::message("files-app-title"), .bounds = bounds()};
    // The history view hides everything else; if it gives no node, the window is left with no
    // children.
    if (m_history_view) {
        if (auto node = m_history_view->accessibility())
            root.children.push_back(std::move(*node));
        return root;
    }
    if (m_sheet) {
        root.children.push_back(sheet_node(*m_sheet, bounds(), m_sheet_field));
        return root;
    }
    const std::string path = vask_base::lossy_utf8(m_current);
    AccessNode activity{.role = Role::StatusBar,
                        .name = i18n::message("files-a11y-activity"),
                        .description = i18n::message_with_args("files-a11y-current-folder", {{"path", path}}),
                        .live = true};
    // Loading takes precedence over an error, an error over the status line, and an empty folder
    // over nothing, so exactly one value is announced.
    if (m_loading)
        activity.value = i18n::message_with_args("files-loading-folder", {{"path", path}});
    else if (m_load_error)
        activity.value = i18n::message_with_args("files-a11y-load-error", {{"error", *m_load_error}});
    else if (!m_entries.empty())
        activity.value = status_line();
    else
        activity.value = i18n::message(is_trash() ? "files-empty-trash" : "files-empty-folder");
    root.children.push_back(std::move(activity));
    // The running file operation: its progress, announced as it changes, and its Cancel.
    if (auto shown = m_file_operations.shown()) {
        AccessNode progress{.role = Role::Group, .name = i18n::message("files-op-progress")};
        progress.children.push_back(AccessNode{.role = Role::ProgressIndicator,
                                               .name = shown->title,
                                               .value = progress_line(*shown),
                                               .live = true});
        progress.children.push_back(AccessNode{.role = Role::Button,
                                               .name = i18n::message("files-op-cancel"),
                                               .bounds = m_cancel_rect.value_or(vask_ui::Rect{}),
                                               .focusable = true,
                                               .control_id = "files-cancel-operation"});
        root.children.push_back(std::move(progress));
    }
    // The retry button's control id is the one perform_semantic_action maps to a reload.
    if (m_load_error) {
        AccessNode panel{.role = Role::Group,
                         .name = i18n::message("files-load-error-title"),
                         .description = *m_load_error,
                         .bounds = m_list_rect};
        panel.children.push_back(AccessNode{.role = Role::Button,
                                            .name = i18n::message("files-try-again"),
                                            .bounds = m_retry.bounds(),
                                            .focusable = true,
                                            .control_id = "files-retry-folder"});
        root.children.push_back(std::move(panel));
    }
    // The children come after the activity, progress and error nodes.
    for (const auto* child : children())
        append_nodes(*child, root.children);
    return root;
}

bool FileExplorerWidget::perform_semantic_action(std::string_view id, std::string_view)
{
    // Ids are tried in order, and the first match wins; the action's argument is ignored.
    if (id == "files-retry-folder") {
        apply(action::Reload{});
        return true;
    }
    // When no operation is running, this id falls through and, unless the toolbar claims it, the
    // call returns false.
    if (id == "files-cancel-operation" && m_file_operations.busy()) {
        cancel_file_operations();
        return true;
    }
    // The toolbar's buttons, pressed by their control ids as a screen reader's press action does.
    if (m_toolbar.invoke_control(id)) {
        apply_view_events();
        return true;
    }
    // The default action of the control holding the focus: the trail opens its focused crumb,
    // the sidebar its focused place.
    if (id == "activate") {
        auto* holder = vask_ui::focus::holder(*this);
        // The file view is excluded even when it holds the focus, and a holder that refuses
        // "activate" also gives false.
        if (!holder || holder == m_view || !holder->perform_action("activate"))
            return false;
        apply_view_events();
        return true;
    }
    constexpr std::string_view kHistoryVersion = "files-history-version:";
    // The suffix must parse as a Uuid; for example, "files-history-version:abc" gives false.
    if (id.starts_with(kHistoryVersion) && vask_base::Uuid::parse(id.substr(kHistoryVersion.size()))) {
        apply(action::SelectHistoryVersion{std::string(id.substr(kHistoryVersion.size()))});
        return true;
    }
    return false;
}

} // namespace file_explorer
