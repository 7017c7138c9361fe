/*
 * Turns the widget's state into three menus: the file context menu, the view menu and the sort
 * menu. Each menu is a list of MenuEntry items, each with a message id and an optional action, and
 * an item given no action is disabled, as open_item shows. Browsing an archive cuts both the
 * context and the view menu down to extraction, and the trash replaces the context menu with its
 * own. Which context-menu sections appear depends on how many entries are selected, their sync
 * data, the clipboard, the templates and the favourites.
 */
#include "command/menus.hpp"

#include <algorithm>

#include "fileops/archive.hpp"
#include "i18n/messages.hpp"
#include "model/workspace_roots.hpp"

namespace file_explorer {

namespace {

// Passes through to menu_item; an item is unchecked unless told otherwise.
MenuEntry item(const char* id, std::optional<ExplorerAction> action, bool checked = false)
{
    return menu_item(id, std::move(action), checked);
}

// Opens the primary item; disabled without one.
MenuEntry open_item(const FileExplorerWidget& e)
{
    auto primary = e.selection().primary();
    return item("files-menu-open", primary ? std::optional<ExplorerAction>(action::ActivateIndex{*primary}) : std::nullopt);
}

void add_separator(Menu& menu) { menu.push_back(MenuEntry::separator()); }

// Selection indices past the end of the entries are dropped. The pointers point into e.entries(),
// so they stay valid only while that list is unchanged.
std::vector<const DirectoryEntry*> selected_entries(const FileExplorerWidget& e)
{
    std::vector<const DirectoryEntry*> out;
    for (auto i : e.selection().selected())
        if (i < e.entries().size())
            out.push_back(&e.entries()[i]);
    return out;
}

MenuEntry hidden_toggle(const FileExplorerWidget& e)
{
    return item(e.show_hidden() ? "files-menu-hide-hidden" : "files-menu-show-hidden", action::ToggleHidden{});
}

void add_selection_items(const FileExplorerWidget& e, Menu& menu, const std::vector<const DirectoryEntry*>& selected)
{
    menu.push_back(open_item(e));
    menu.push_back(item("files-menu-rename", action::StartRename{}));
    add_separator(menu);
    menu.push_back(item("files-menu-cut", action::Cut{}));
    menu.push_back(item("files-menu-copy", action::Copy{}));
    // Sending nearby is offered only when exactly one item is selected.
    if (selected.size() == 1)
        menu.push_back(item("files-menu-send-nearby", action::NearbySendStart{}));
    // Extraction appears when any selected entry is an archive file. Compression is offered for
    // every selection.
    if (std::ranges::any_of(selected, [](const DirectoryEntry* d) { return is_archive_entry(*d); }))
        menu.push_back(item("files-archive-extract-here", action::ExtractSelection{}));
    menu.push_back(item("files-archive-compress", action::CompressSelection{}));
}

void add_single_item_items(const FileExplorerWidget& e, Menu& menu, const DirectoryEntry& entry)
{
    menu.push_back(item("files-menu-properties", action::ShowProperties{}));
    // Only an entry that has a record id and lies inside the workspace roots gets the sharing,
    // availability and history items. Every other entry stops at Properties.
    if (!entry.sync().record_id || !is_inside_roots(entry.path(), e.workspace_roots()))
        return;
    const auto& sharing = e.feature<sharing::Feature>();
    std::ranges::move(sharing.share_menu_items(entry), std::back_inserter(menu));
    menu.push_back(item("files-availability-title-short", action::ShowAvailability{}));
    std::ranges::move(sharing.revoke_menu_items(entry), std::back_inserter(menu));
    // The version history items need the entry's history flag.
    if (entry.sync().history) {
        menu.push_back(item("files-version-history", action::ShowHistory{}));
        std::ranges::move(e.feature<history::Feature>().menu_items(entry), std::back_inserter(menu));
    }
}

} // namespace

bool is_archive_entry(const DirectoryEntry& entry)
{
    // A directory never counts as an archive, whatever its name.
    return !entry.is_dir && has_archive_name(entry.path());
}

Menu file_context_menu(const FileExplorerWidget& e)
{
    Menu menu;
    const auto selected = selected_entries(e);
    const bool has_selection = !selected.empty();
    // Inside an archive, the menu offers only Open (when something is selected) and extraction of
    // the browsed archive.
    if (e.archive()) {
        if (has_selection) {
            menu.push_back(open_item(e));
            add_separator(menu);
        }
        menu.push_back(item("files-archive-extract", action::ExtractCurrentArchive{}));
        return menu;
    }
    // The trash uses its own menu in place of everything below.
    if (e.is_trash())
        return trash::trash_context_menu(e);
    if (has_selection)
        add_selection_items(e, menu, selected);
    // Availability items appear when any selected entry has a sync state or availability. They
    // receive the whole selection, including entries that have neither.
    if (std::ranges::any_of(selected, [](const DirectoryEntry* d) { return d->sync().sync_state || d->sync().availability; }))
        std::ranges::move(availability::availability_menu_items(selected), std::back_inserter(menu));
    auto primary = e.selection().primary();
    // The single-item extras use the primary entry. They need exactly one selected entry and a
    // primary index within the entries.
    if (selected.size() == 1 && primary && *primary < e.entries().size())
        add_single_item_items(e, menu, e.entries()[*primary]);
    if (!e.feature<clipboard::Feature>().clipboard().is_empty())
        menu.push_back(item("files-menu-paste", action::Paste{}));
    add_separator(menu);
    menu.push_back(item("files-menu-new-folder", action::NewFolder{}));
    if (!e.template_paths().empty())
        menu.push_back(item("files-menu-new-file", action::OpenTemplateMenu{}));
    if (has_selection) {
        add_separator(menu);
        menu.push_back(item("files-menu-move-trash", action::DeleteSelection{}));
    }
    // Adding a single selected folder as a favourite and removing the current folder from
    // favourites never appear together; the first wins.
    if (selected.size() == 1 && selected.front()->is_dir) {
        add_separator(menu);
        menu.push_back(item("files-menu-add-favourite", action::AddFavourite{selected.front()->path(), std::nullopt}));
    } else if (e.favourites().contains(e.current_path())) {
        add_separator(menu);
        menu.push_back(item("files-menu-remove-favourite", action::RemoveFavourite{e.current_path()}));
    }
    add_separator(menu);
    menu.push_back(hidden_toggle(e));
    add_separator(menu);
    menu.push_back(item("files-menu-sort-name", action::SetSortBy{SortKey::Name}));
    menu.push_back(item("files-menu-sort-size", action::SetSortBy{SortKey::Size}));
    menu.push_back(item("files-menu-sort-type", action::SetSortBy{SortKey::Type}));
    menu.push_back(item("files-menu-sort-date", action::SetSortBy{SortKey::Modified}));
    add_separator(menu);
    menu.push_back(item("files-menu-open-terminal", action::OpenTerminal{}));
    return menu;
}

Menu view_menu(const FileExplorerWidget& e)
{
    Menu menu;
    // A compact toolbar moves Forward, the view modes and the sort menu into this menu. Forward is
    // disabled when there is no forward history.
    if (e.toolbar().is_compact()) {
        menu.push_back(item("files-forward", e.forward_history().empty() ? std::nullopt
                                                                          : std::optional<ExplorerAction>(action::GoForward{})));
        add_separator(menu);
        menu.push_back(item("files-view-list", action::SetViewMode{ViewMode::List}, e.view_mode() == ViewMode::List));
        menu.push_back(item("files-view-grid", action::SetViewMode{ViewMode::Grid}, e.view_mode() == ViewMode::Grid));
        add_separator(menu);
        menu.push_back(item("files-sort-by", action::OpenSortMenu{}));
        add_separator(menu);
    }
    // Inside an archive, everything after the compact items is replaced by extraction of the
    // browsed archive.
    if (e.archive()) {
        menu.push_back(item("files-archive-extract", action::ExtractCurrentArchive{}));
        return menu;
    }
    menu.push_back(item("files-menu-new-folder", action::NewFolder{}));
    if (!e.template_paths().empty())
        menu.push_back(item("files-menu-new-file", action::OpenTemplateMenu{}));
    // Undoing a trash move is offered only while the trash feature holds an undo record.
    if (e.feature<trash::Feature>().undo_record())
        menu.push_back(item("files-undo-move-trash", action::UndoTrash{}));
    menu.push_back(hidden_toggle(e));
    if (e.is_trash())
        menu.push_back(item("files-menu-empty-trash", action::ConfirmEmptyTrash{}));
    menu.push_back(item("files-menu-open-terminal", action::OpenTerminal{}));
    menu.push_back(item("files-shortcuts-title", action::ShowShortcuts{}));
    return menu;
}

// The menu has two checked groups: the item matching the current sort key and the item matching
// the current order.
Menu sort_menu(const FileExplorerWidget& e)
{
    Menu menu;
    const SortKey key = e.sort_by();
    menu.push_back(item("files-sort-name", action::SetSortBy{SortKey::Name}, key == SortKey::Name));
    menu.push_back(item("files-sort-size", action::SetSortBy{SortKey::Size}, key == SortKey::Size));
    menu.push_back(item("files-sort-type", action::SetSortBy{SortKey::Type}, key == SortKey::Type));
    menu.push_back(item("files-sort-date", action::SetSortBy{SortKey::Modified}, key == SortKey::Modified));
    add_separator(menu);
    const SortOrder order = e.sort_order();
    menu.push_back(item("files-sort-ascending", action::SetSortOrder{SortOrder::Ascending}, order == SortOrder::Ascending));
    menu.push_back(item("files-sort-descending", action::SetSortOrder{SortOrder::Descending}, order == SortOrder::Descending));
    return menu;
}

} // namespace file_explorer
