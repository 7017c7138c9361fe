// The operation hub: every action the explorer takes goes through run(), behind the location
// guard. The explorer's own actions are handled here; a feature's go to the feature that owns
// them. Local file operations run synchronously; their outcomes become the notice.
#include <algorithm>

#include "command/menus.hpp"
#include "fileops/item_operations.hpp"
#include "fileops/templates.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "history/history_transport.hpp"
#include "i18n/messages.hpp"
#include "model/collaboration.hpp"
#include "model/formatting.hpp"
#include "model/workspace_roots.hpp"
#include "platform/base/utf8.hpp"
#include "platform/desktop/opener.hpp"
#include "platform/ui/clipboard.hpp"

namespace file_explorer {

namespace {

// Inherits each lambda's call operator so that a single visitor covers every alternative;
// apply_core builds its visitor this way.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// The first `limit` characters (code points) of `text`.
std::string first_chars(std::string text, std::size_t limit)
{
    // char_starts yields the byte offset at which each code point begins, so the cut never splits
    // a character. For "héllo" with limit 2 the starts are {0,1,3,4,5}, so the text is resized to
    // 3 bytes, giving "hé".
    auto starts = vask_base::char_starts(text);
    if (starts.size() > limit)
        text.resize(starts[limit]);
    return text;
}

// The parent folder of `path` as text; "/" when it has none.
std::string parent_text(const std::filesystem::path& path)
{
    // "/home/a.txt" gives "/home". A root-only path has no relative part, and a bare name such as
    // "a.txt" has an empty parent, so both come out as "/".
    std::string parent = path.has_relative_path() ? vask_base::lossy_utf8(path.parent_path()) : std::string();
    return parent.empty() ? std::string(1, '/') : parent;
}

// The feature in `features` whose action type is `A`.
template <typename A, typename Storage, std::size_t I = 0>
auto& feature_for(Storage& features)
{
    using F = std::tuple_element_t<I, Storage>;
    // Compile-time linear search over the tuple. If no element's Action type is A, the recursion
    // runs past the end of the tuple and the build fails, so each dispatched action group needs a
    // feature here.
    if constexpr (std::is_same_v<typename F::Action, A>)
        return std::get<I>(features);
    else
        return feature_for<A, Storage, I + 1>(features);
}

// Builds an Applied from a did-change flag alone, with no accompanying text.
Applied changed(bool did) { return {did, std::nullopt}; }

} // namespace

// The outer visit picks the action group and the inner one picks the action type. Each action type
// declares a static refused_in naming the places where it must not run.
Places refused_places(const ExplorerAction& action)
{
    return std::visit(
        [](const auto& group) {
            return std::visit([](const auto& a) { return std::decay_t<decltype(a)>::refused_in; }, group);
        },
        action);
}

// The archive is checked before the Trash, so inside an archive the archive message is the one
// given.
std::optional<std::string> FileExplorerWidget::refusal(const ExplorerAction& action) const
{
    const Places refused = refused_places(action);
    if (m_archive && refuses(refused, Places::Archive))
        return i18n::message("files-archive-read-only");
    if (is_trash() && refuses(refused, Places::Trash))
        return i18n::message("files-trash-read-only");
    return std::nullopt;
}

// The single entry point for actions. A refused action sets the notice and fails without being
// dispatched. A changed result is marked dirty and the places are published here once, so that
// handlers need not do it.
Applied FileExplorerWidget::run(const ExplorerAction& action)
{
    if (auto refused = refusal(action)) {
        set_notice(*refused);
        return Applied::failed(std::move(*refused));
    }
    Applied applied = dispatch(action);
    if (applied.changed) {
        mark_dirty();
        publish_places();
    }
    return applied;
}

// The core group goes to apply_core. Any other group goes to the element of m_features whose
// Action type is that group, and that feature is given the widget as well.
Applied FileExplorerWidget::dispatch(const ExplorerAction& action)
{
    return std::visit(
        [&]<typename Group>(const Group& group) -> Applied {
            if constexpr (std::is_same_v<Group, CoreAction>)
                return apply_core(group);
            else
                return feature_for<Group>(m_features).apply(group, *this);
        },
        action);
}

// Finished file operations are collected before the background queue is drained for this occasion
// and the current load generation. Each drained action is then passed to apply in turn.
void FileExplorerWidget::drain_background(Occasion occasion)
{
    take_file_operations();
    for (const auto& action : m_background.drain(occasion, m_load_generation))
        apply(action);
}

Applied FileExplorerWidget::apply_core(const CoreAction& action)
{
    return std::visit(
        Overloaded{
            // Navigation and view settings.
            [&](const action::OpenPath& a) { return open_path(a.path), Applied::done(); },
            [&](const action::OpenItem& a) {
                // The error_code overload does not throw, so a missing or unreadable path goes to
                // open_path, as a folder does.
                std::error_code ec;
                if (std::filesystem::is_regular_file(a.path, ec))
                    activate_path(a.path);
                else
                    open_path(a.path);
                return Applied::done();
            },
            [&](const action::GoUp&) { return go_up(), Applied::done(); },
            [&](const action::GoBack&) { return go_back(), Applied::done(); },
            [&](const action::GoForward&) { return go_forward(), Applied::done(); },
            [&](const action::Reload&) { return reload(), Applied::done(); },
            [&](const action::ItemPress& a) { return item_press(a); },
            [&](const action::SecondaryPress& a) { return secondary_press(a); },
            [&](const action::ActivateIndex& a) {
                // The index comes from the view and can outlast a reload; out of range, it reports
                // unchanged instead of reading past the end.
                if (a.index >= m_entries.size())
                    return Applied::unchanged();
                activate_path(m_entries[a.index].path());
                return Applied::done();
            },
            [&](const action::Activate& a) { return activate_path(a.path), Applied::done(); },
            [&](const action::MoveSelection& a) {
                if (a.index >= m_entries.size())
                    return Applied::unchanged();
                m_selection.move_to(a.index, a.extend ? vask_ui::SelectionModel::Extend::Yes : vask_ui::SelectionModel::Extend::No);
                ensure_visible(a.index);
                return Applied::done();
            },
            [&](const action::SortColumn& a) {
                // Columns are numbered 1 for name, 2 for size and 3 for modified. Pressing the
                // column already sorted by flips the order: column 2 while sorting by size toggles
                // ascending and descending.
                if (a.column < 1 || a.column > 3)
                    return Applied::unchanged();
                SortKey key = a.column == 1 ? SortKey::Name : a.column == 2 ? SortKey::Size : SortKey::Modified;
                if (key == m_sort_by)
                    toggle_sort_order();
                else
                    set_sort_by(key);
                return Applied::done();
            },
            [&](const action::SetViewMode& a) { return set_view_mode(a.mode), Applied::done(); },
            [&](const action::OpenSortMenu&) { return open_sort_menu(); },
            [&](const action::OpenViewMenu&) { return open_view_menu(); },
            [&](const action::SetSortBy& a) { return set_sort_by(a.key), Applied::done(); },
            [&](const action::ToggleSortOrder&) { return toggle_sort_order(), Applied::done(); },
            [&](const action::ShowShortcuts&) { return show_shortcuts(); },
            [&](const action::SetSortOrder& a) { return set_sort_order(a.order), Applied::done(); },
            [&](const action::SelectAll&) { return m_selection.select_all(), Applied::done(); },
            [&](const action::OpenTerminal&) { return open_terminal(); },

            // New folder, templates and rename.
            [&](const action::NewFolder&) {
                // finish_creation then selects the new folder and opens the rename field on it.
                auto created = create_folder(m_current, i18n::message("files-new-folder-default-name"));
                return finish_creation(created, "files-new-folder-failed", "files-created-folder");
            },
            [&](const action::CreateFolder& a) {
                // Unlike NewFolder, this sets no notice and starts no rename; it only reloads when
                // the folder was made.
                auto created = create_folder(m_current, a.name);
                if (!created)
                    return Applied::failed(created.error().text, false);
                reload();
                return Applied::done();
            },
            [&](const action::NewFromTemplate& a) {
                auto created = create_from_template(a.template_path, m_current);
                return finish_creation(created, "files-new-file-failed", "files-created-file");
            },
            [&](const action::StartRename&) { return start_rename(); },
            [&](const action::CommitRename&) { return commit_rename(); },
            [&](const action::CancelRename&) { return changed(end_rename()); },
            [&](const action::RenameEntry& a) {
                // A path that a running file operation is working on is not renamed.
                if (auto busy = file_operation_conflict(a.path))
                    return Applied::failed(std::move(*busy), false);
                auto renamed = rename_item(a.path, a.name);
                if (!renamed)
                    return Applied::failed(renamed.error().text, false);
                reload();
                return Applied::done();
            },

            // Menus, places, favourites and dragging.
            [&](const action::OpenTemplateMenu&) { return open_template_menu(); },
            [&](const action::RequestPlaceMenu& a) { return open_place_menu(a); },
            [&](const action::ArmDrag& a) { return changed(arm_drag(a)); },
            [&](const action::StartDrag& a) { return changed(start_drag(a)); },
            [&](const action::AddFavourite& a) { return add_favourite(a); },
            [&](const action::RemoveFavourite& a) { return remove_favourite(a); },
            [&](const action::MoveFavourite& a) {
                // The new order is saved to the config folder at once.
                m_favourites.move(a.from, a.to);
                m_favourites.save(m_env.config_dir);
                return Applied::done();
            },
            [&](const action::ZoomIn&) { return set_item_size(m_item_size_step + 1), Applied::done(); },
            [&](const action::ZoomOut&) { return set_item_size(m_item_size_step - 1), Applied::done(); },
            [&](const action::ResetZoom&) { return set_item_size(0), Applied::done(); },
            [&](const action::ToggleHidden&) { return toggle_hidden(), Applied::done(); },
            [&](const action::SelectEntry& a) {
                select_path(a.path);
                m_last_click.reset();
                return Applied::done();
            },

            // Sheets.
            [&](const action::ShowProperties&) { return show_properties(); },
            [&](const action::CloseSheet&) { return close_sheet_action(); },
        },
        action);
}

// A toggle or range press changes only the selection. For a plain press on an item that belongs to
// a selection of two or more, the whole selection is remembered as drag candidates, so a drag
// starting from this press carries all of it. click_item may then return a path to activate.
Applied FileExplorerWidget::item_press(const action::ItemPress& a)
{
    if (a.index >= m_entries.size())
        return Applied::unchanged();
    if (a.toggle || a.range) {
        using vask_ui::SelectionModel;
        m_selection.click(a.index, a.toggle ? SelectionModel::Toggle::Yes : SelectionModel::Toggle::No,
                          a.range ? SelectionModel::Range::Yes : SelectionModel::Range::No);
        m_last_click.reset();
        return Applied::done();
    }
    m_drag_candidates.clear();
    if (m_selection.is_selected(a.index) && m_selection.count_selected() >= 2)
        m_drag_candidates = selected_paths();
    if (auto target = click_item(a.index, m_now))
        activate_path(*target);
    return Applied::done();
}

// A press on empty space or on a stale index clears the selection, and a press on an unselected
// item selects it alone. A press on a selected item keeps the whole selection.
Applied FileExplorerWidget::secondary_press(const action::SecondaryPress& a)
{
    if (!a.index || *a.index >= m_entries.size())
        m_selection.clear();
    else if (!m_selection.is_selected(*a.index))
        m_selection.select_only(*a.index);
    m_last_click.reset();
    return Applied::done();
}

// Success reports unchanged because nothing in the widget changes; failure returns the error text
// without setting a notice.
Applied FileExplorerWidget::open_terminal()
{
    // From a key or a menu a terminal that cannot be started is not reported; the published
    // command answers with it.
    if (auto started = vask_desktop::opener::start_in_folder("terminal", m_current); !started)
        return Applied::failed("could not open terminal: " + started.error().text, false);
    return Applied::unchanged();
}

// Shared by NewFolder and NewFromTemplate. The reload must come before select_path, which looks
// the new path up in m_entries; start_rename then opens the field on the selected item.
Applied FileExplorerWidget::finish_creation(const OperationOutcome& created, const char* failed_id, const char* done_id)
{
    if (!created) {
        set_notice(i18n::message_with_args(failed_id, {{"error", created.error().text}}));
        return Applied::failed(created.error().text);
    }
    reload();
    select_path(*created);
    start_rename();
    set_notice(i18n::message(done_id));
    return Applied::done();
}

// When no entry matches, nothing changes: the selection stays as it was and no redraw is
// requested.
void FileExplorerWidget::select_path(const std::filesystem::path& path)
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (same_path(m_entries[i].path(), path)) {
            m_selection.select_only(i);
            ensure_visible(i);
            mark_dirty();
            return;
        }
}

// The rename field starts with the entry's current name, and the notice is cleared. Focus is only
// flagged as pending here.
Applied FileExplorerWidget::start_rename()
{
    auto primary = m_selection.primary();
    if (!primary || *primary >= m_entries.size())
        return Applied::unchanged();
    m_rename_index = *primary;
    m_rename_field.set_text(m_entries[*primary].name);
    m_rename_focus_pending = true;
    m_status.reset();
    return Applied::done();
}

// If the entries shrank since the rename began, the stored index is stale and the rename simply
// ends.
Applied FileExplorerWidget::commit_rename()
{
    if (!m_rename_index)
        return Applied::unchanged();
    if (*m_rename_index >= m_entries.size())
        return changed(end_rename());
    const DirectoryEntry& entry = m_entries[*m_rename_index];
    const std::string& field = m_rename_field.text();
    // Only surrounding Unicode whitespace is trimmed: " notes.txt " becomes "notes.txt".
    std::string typed(vask_base::trim_unicode_whitespace(field));
    // The field starts with the name as it is, surrounding spaces included: unchanged, it must
    // not rename " notes.txt" to "notes.txt".
    if (typed.empty() || field == entry.name || typed == entry.name)
        return changed(end_rename());
    if (auto busy = file_operation_conflict(entry.path())) {
        set_notice(*busy);
        return Applied::failed(std::move(*busy));
    }
    auto renamed = rename_item(entry.path(), typed);
    if (!renamed) {
        set_notice(i18n::message_with_args("files-rename-failed", {{"error", renamed.error().text}}));
        return Applied::failed(renamed.error().text);
    }
    // The rename ends before the reload, while the index still refers to the entries it was taken
    // from. The item is then found again by its new path.
    end_rename();
    reload();
    select_path(*renamed);
    set_notice(i18n::message("files-renamed"));
    return Applied::done();
}

Applied FileExplorerWidget::show_shortcuts()
{
    Sheet sheet{i18n::message("files-shortcuts-title"), i18n::message("files-shortcuts-summary"), {}, std::nullopt};
    for (const char* id : {"files-shortcuts-primary", "files-shortcuts-navigate", "files-shortcuts-grid",
                           "files-shortcuts-open", "files-shortcuts-location", "files-shortcuts-new-folder",
                           "files-shortcuts-edit", "files-shortcuts-hidden", "files-shortcuts-size",
                           "files-shortcuts-context", "files-shortcuts-close"})
        sheet.lines.push_back(i18n::message(id));
    open_sheet(std::move(sheet));
    return Applied::done();
}

// Shows the properties of the primary selected entry and does nothing without one. Folders show a
// dash for size and the folder label for type; an unknown modification time gets its own message.
Applied FileExplorerWidget::show_properties()
{
    auto primary = m_selection.primary();
    if (!primary || *primary >= m_entries.size())
        return Applied::unchanged();
    const DirectoryEntry& e = m_entries[*primary];
    const auto path = e.path();
    std::string location = parent_text(path);
    std::string type = e.is_dir ? i18n::message("files-a11y-folder") : std::string(e.mime_type);
    std::string time = e.modified ? format_time(*e.modified) : i18n::message("files-property-unknown");
    std::vector<std::string> lines{i18n::message_with_args("files-property-type", {{"type", type}}),
                                   i18n::message_with_args("files-property-location", {{"location", location}}),
                                   i18n::message_with_args("files-property-size", {{"size", e.is_dir ? "\u2014" : size_text(e)}}),
                                   i18n::message_with_args("files-property-modified", {{"time", time}})};
    // Collaboration lines follow the four basic lines in the order they are returned.
    for (auto& line : collaboration_property_lines(e))
        lines.push_back(std::move(line));
    // The summary text depends on whether the entry has a sync record id.
    open_sheet(Sheet{i18n::message_with_args("files-properties-title", {{"name", e.name}}),
                     i18n::message(e.sync().record_id ? "files-properties-collab-summary" : "files-properties-summary"),
                     std::move(lines), std::nullopt});
    return Applied::done();
}

// on_dismiss is moved out before close_sheet resets m_sheet, which would otherwise destroy it. It
// is applied afterwards, so it runs with the sheet already gone.
Applied FileExplorerWidget::close_sheet_action()
{
    if (!m_sheet)
        return Applied::unchanged();
    // Closing a sheet that offered something declines it (an incoming transfer, say).
    auto dismissed = std::move(m_sheet->on_dismiss);
    close_sheet();
    if (dismissed)
        apply(*dismissed);
    return Applied::done();
}

Applied FileExplorerWidget::add_favourite(const action::AddFavourite& a)
{
    // A favourite already present reports unchanged with no notice. An unstorable one fails with a
    // notice naming the item. Only an actual addition is saved.
    switch (m_favourites.add(a.path)) {
    case Favourites::Added::AlreadyThere: return Applied::unchanged();
    case Favourites::Added::Unstorable: {
        auto text = i18n::message_with_args("files-favourite-unstorable", {{"name", vask_base::lossy_utf8(a.path.filename())}});
        set_notice(text);
        return Applied::failed(std::move(text));
    }
    case Favourites::Added::Yes: break;
    }
    m_favourites.save(m_env.config_dir);
    set_notice(i18n::message("files-added-favourite"));
    return Applied::done();
}

Applied FileExplorerWidget::remove_favourite(const action::RemoveFavourite& a)
{
    // Removing a path that is not a favourite fails with kNotAppliedText and sets no notice.
    if (!m_favourites.remove(a.path))
        return Applied::failed(std::string(kNotAppliedText), false);
    m_favourites.save(m_env.config_dir);
    set_notice(i18n::message("files-removed-favourite"));
    return Applied::done();
}

Applied FileExplorerWidget::open_sort_menu()
{
    auto anchor = m_toolbar.control_rect("files.sort_menu");
    // The menu opens 4 pixels below the Sort button, or at the pointer when the toolbar shows no
    // such button.
    vask_ui::Point at = anchor ? vask_ui::Point{anchor->x, anchor->bottom() + 4} : m_pointer;
    open_menu(m_main_menu, m_main_menu_entries, sort_menu(*this), at);
    return Applied::done();
}

Applied FileExplorerWidget::open_view_menu()
{
    // The menu's x is the button's right edge minus ContextMenu::kMinWidth, so a menu of the
    // minimum width ends flush with the button's right edge.
    auto anchor = m_toolbar.control_rect("files.view_menu");
    if (!anchor) // inside an archive the Extract button stands where the menu button was
        anchor = m_toolbar.control_rect("files.archive.extract");
    // Right-aligned under its button; the menu keeps itself inside the window.
    vask_ui::Point at = anchor ? vask_ui::Point{anchor->right() - vask_ui::ContextMenu::kMinWidth, anchor->bottom() + 4}
                               : m_pointer;
    open_menu(m_main_menu, m_main_menu_entries, view_menu(*this), at);
    return Applied::done();
}

// With no templates, no menu opens and the result is unchanged.
Applied FileExplorerWidget::open_template_menu()
{
    Menu items;
    for (const auto& t : template_paths())
        items.push_back({template_label(t), action::NewFromTemplate{t}});
    if (items.empty())
        return Applied::unchanged();
    open_menu(m_template_menu, m_template_menu_entries, std::move(items), m_pointer);
    return Applied::done();
}

Applied FileExplorerWidget::open_place_menu(const action::RequestPlaceMenu& a)
{
    Menu items{{i18n::message("files-menu-open"), action::OpenPath{a.place}},
               MenuEntry::separator(),
               {i18n::message("files-menu-remove-favourite"), action::RemoveFavourite{a.place}}};
    open_menu(m_main_menu, m_main_menu_entries, std::move(items), m_pointer);
    return Applied::done();
}

// The notice is cut to kNoticeMaxChars code points; nullopt clears it.
void FileExplorerWidget::set_notice(std::optional<std::string> text)
{
    if (text)
        text = first_chars(std::move(*text), kNoticeMaxChars);
    m_status = std::move(text);
    mark_dirty();
}

std::string FileExplorerWidget::status_line() const
{
    return status_text(m_entries.size(), m_selection.count_selected(), m_status);
}

// The selection can hold indices left over from an earlier listing, and those past the end are
// skipped. The paths come in the selection model's order.
std::vector<std::filesystem::path> FileExplorerWidget::selected_paths() const
{
    std::vector<std::filesystem::path> paths;
    for (auto i : m_selection.selected())
        if (i < m_entries.size())
            paths.push_back(m_entries[i].path());
    return paths;
}

std::vector<std::size_t> FileExplorerWidget::selected_indices() const
{
    std::vector<std::size_t> indices;
    for (auto i : m_selection.selected())
        if (i < m_entries.size())
            indices.push_back(i);
    // Sorted ascending, so callers get the indices in listing order whatever order the selection
    // model keeps.
    std::ranges::sort(indices);
    return indices;
}

std::vector<std::filesystem::path> FileExplorerWidget::template_paths() const
{
    return m_env.templates_dir ? list_templates(*m_env.templates_dir) : std::vector<std::filesystem::path>{};
}

// Returns whether a rename was active; callers use that as their did-change flag.
bool FileExplorerWidget::end_rename()
{
    if (!m_rename_index)
        return false;
    m_rename_index.reset();
    m_rename_field.set_focus(false);
    mark_dirty();
    return true;
}

// Opening a sheet closes both menus. A sheet with a field gets that field filled with its initial
// text and focused.
void FileExplorerWidget::open_sheet(Sheet sheet)
{
    m_main_menu.close();
    m_template_menu.close();
    m_sheet = std::move(sheet);
    if (m_sheet->field) {
        m_sheet_field.set_text(m_sheet->field->initial);
        m_sheet_field.set_focus(true);
    }
    mark_dirty();
}

void FileExplorerWidget::close_sheet()
{
    m_sheet.reset();
    mark_dirty();
}

// For a sheet with a field, the field's submit turns the typed text into the action. Otherwise the
// confirmation's action is used, and nullopt is returned when there is neither.
std::optional<ExplorerAction> FileExplorerWidget::sheet_confirmation() const
{
    if (m_sheet && m_sheet->field)
        return m_sheet->field->submit(m_sheet_field.text());
    if (!m_sheet || !m_sheet->confirmation)
        return std::nullopt;
    return m_sheet->confirmation->action;
}

void FileExplorerWidget::copy_text(const std::string& text) { vask_ui::clipboard::set_text(text); }

// When the history cannot be opened, the error becomes the notice and nothing else is closed or
// changed. On success the sheet and main menu close before the view is created.
bool FileExplorerWidget::open_history(const std::filesystem::path& file, std::optional<vask_base::Uuid> version)
{
    auto transport = history::XattrHistoryTransport::open(file);
    if (!transport) {
        set_notice(transport.error().text);
        return false;
    }
    close_sheet();
    m_main_menu.close();
    const auto& people = feature<sharing::Feature>();
    // The name callback gives an empty string for any key that find_human does not match among the
    // sharing feature's identities.
    m_history_view = std::make_unique<vask_ui::HistoryView>(
        vask_base::lossy_utf8(file.filename()), std::move(*transport), history::render_version_preview, version,
        [&people](const vask_collab::Key32& person) {
            return sharing::find_human(people.identities(), person) ? sharing::display_name_for(people.identities(), person)
                                                                    : std::string();
        });
    mark_dirty();
    return true;
}

void FileExplorerWidget::open_menu_at_pointer(Menu items)
{
    open_menu(m_main_menu, m_main_menu_entries, std::move(items), m_pointer);
}

} // namespace file_explorer
