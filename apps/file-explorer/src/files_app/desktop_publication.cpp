// What the explorer offers the desktop besides its published actions: the places it lets the
// desktop search find, and the file manager's "show these items" request.
#include <set>

#include "files_app/file_explorer_widget.hpp"
#include "i18n/messages.hpp"
#include "model/workspace_roots.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer {

namespace {

const char* place_icon_name(PlaceKind kind)
{
    // Folder, and any value not listed, reaches the "folder" fallback after the switch.
    switch (kind) {
    case PlaceKind::Home: return "user-home";
    case PlaceKind::Documents: return "folder-documents";
    case PlaceKind::Downloads: return "folder-download";
    case PlaceKind::Pictures: return "folder-pictures";
    case PlaceKind::Music: return "folder-music";
    case PlaceKind::Videos: return "folder-videos";
    case PlaceKind::Folder: break;
    }
    return "folder";
}

const char* place_icon_name(PlaceIcon icon)
{
    switch (icon) {
    case PlaceIcon::Root: return "drive-harddisk";
    case PlaceIcon::Trash: return "user-trash";
    case PlaceIcon::Home: return "user-home";
    // Every other icon kind shares the generic folder icon.
    default: return "folder";
    }
}

} // namespace

void FileExplorerWidget::publish_places()
{
    using vask_ui::search::provider::SearchEntry;
    std::vector<std::pair<std::string, SearchEntry>> wanted;
    // Each place is keyed by its resource id, and its entry's "open" action carries that same id.
    auto add = [&](const std::filesystem::path& path, const std::string& label, const char* icon) {
        const std::string id = place_resource_id(path);
        // lossy_utf8 lets a path that is not UTF-8 still appear, with its bad bytes replaced.
        const std::string where = vask_base::lossy_utf8(path);
        wanted.emplace_back(id, SearchEntry{label, where, icon,
                                            vask_actions::ActionAddress{std::string(kAppId), id, "open", std::nullopt},
                                            where});
    };
    // Favourites come before system places; when two places share an id, the later one in this
    // order replaces the earlier.
    for (const auto& f : m_favourites.items())
        add(f.path, f.label, place_icon_name(f.kind));
    for (const auto& p : system_places(m_env.trash_files_dir))
        add(p.path, p.label, place_icon_name(p.icon));
    // Only what changed is touched, so the catalogue's generation moves only when the places do.
    std::set<std::string, std::less<>> keep;
    for (auto& [key, entry] : wanted) {
        keep.insert(key);
        const auto* present = m_places_catalog.find(key);
        if (!present || !(*present == entry))
            m_places_catalog.insert_or_replace(key, std::move(entry));
    }
    // m_places_keys holds the keys published last time; the ones no longer wanted are removed.
    for (const auto& key : m_places_keys)
        if (!keep.contains(key))
            m_places_catalog.remove(key);
    // The keys are stored in the set's sorted order, ready for the next comparison.
    m_places_keys.assign(keep.begin(), keep.end());
}

void FileExplorerWidget::publish_remote_accounts()
{
    // Once per load generation: the accounts were read with that load.
    const auto& remote = feature<remote::Feature>();
    // m_remote_published_once makes the first call publish even when the generation still equals
    // its starting value.
    if (m_remote_published_generation == remote.published_generation() && m_remote_published_once)
        return;
    m_remote_published_once = true;
    m_remote_published_generation = remote.published_generation();
    std::set<std::string, std::less<>> keep;
    for (const auto& account : remote.published()) {
        const std::string id = remote::account_resource_id(account.id);
        keep.insert(id);
        // Unlike places, every account is replaced on each new generation, whether it changed or
        // not; its description reads kind · server · status.
        m_remote_catalog.insert_or_replace(
            id, {account.label,
                 std::string(remote::kind_name(account.kind)) + " · " + account.server + " · " +
                     std::string(remote::status_label(account.status)),
                 "remote-folder", vask_actions::ActionAddress{std::string(kAppId), id, "open-remote-account", std::nullopt},
                 account.server});
    }
    for (const auto& key : m_remote_keys)
        if (!keep.contains(key))
            m_remote_catalog.remove(key);
    m_remote_keys.assign(keep.begin(), keep.end());
}

vask_base::Status FileExplorerWidget::show_items(std::span<const std::filesystem::path> items)
{
    if (items.empty())
        return {};
    const auto folder = items.front().parent_path();
    // Only the first item's folder is opened; an item that is a bare name, with an empty parent,
    // is opened itself.
    open_path(folder.empty() ? items.front() : folder);
    if (m_load_error)
        return vask_base::failure(*m_load_error);
    auto indices = [&] {
        std::vector<std::size_t> found;
        // Items not found in the opened folder's entries are dropped; each item stops at its first
        // matching entry.
        for (const auto& item : items)
            for (std::size_t i = 0; i < m_entries.size(); ++i)
                if (same_path(m_entries[i].path(), item)) {
                    found.push_back(i);
                    break;
                }
        return found;
    };
    auto found = indices();
    // A hidden item asked for by name is shown rather than silently left out.
    if (found.size() < items.size() && !m_show_hidden)
        for (const auto& item : items)
            if (item.filename().native().starts_with('.') && same_path(item.parent_path(), m_current)) {
                toggle_hidden();
                found = indices();
                break;
            }
    if (found.empty())
        return {};
    // The first found item is also the one scrolled into view.
    m_selection.set_selection(found, found.front());
    ensure_visible(found.front());
    mark_dirty();
    return {};
}

} // namespace file_explorer
