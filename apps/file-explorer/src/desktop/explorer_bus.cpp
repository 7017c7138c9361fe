/*
 * Forwards the session bus's desktop requests to the explorer widget it holds by reference, and
 * turns the widget's results into bus answers. Opening and showing handle one location per window.
 * A properties request first shows the items, then applies the properties action only when that
 * leaves a primary selection. A completion taken from the widget becomes a bus invocation state,
 * succeeded or failed, that carries the record's text.
 */
#include "desktop/explorer_bus.hpp"

#include <system_error>

#include "files_app/file_explorer_widget.hpp"

namespace file_explorer {

vask_base::Status ExplorerBusApplication::open(std::span<const std::filesystem::path> paths)
{
    // An empty request is answered as success and leaves the window as it is.
    if (paths.empty())
        return {};
    // One window shows one location: the first path is opened, a file shown selected in its folder.
    std::error_code ec;
    // With the error_code overload, is_directory does not throw, so a missing or unreadable path
    // counts as not a directory and is shown as an item.
    if (std::filesystem::is_directory(paths.front(), ec))
        return show_folders(paths.first(1));
    return show_items(paths.first(1));
}

vask_base::Status ExplorerBusApplication::show_folders(std::span<const std::filesystem::path> paths)
{
    if (paths.empty())
        return {};
    m_explorer.open_path(paths.front());
    // The load error is read right after open_path, so a folder that could not be listed fails
    // this request.
    if (const auto& error = m_explorer.load_error())
        return vask_base::failure(*error);
    return {};
}

vask_base::Status ExplorerBusApplication::show_items(std::span<const std::filesystem::path> paths)
{
    return m_explorer.show_items(paths);
}

vask_base::Status ExplorerBusApplication::show_item_properties(std::span<const std::filesystem::path> paths)
{
    if (auto shown = m_explorer.show_items(paths); !shown)
        return shown;
    // Showing can succeed and still select nothing when the item is not listed, so this is checked
    // before properties are shown.
    if (!m_explorer.selection().primary())
        return vask_base::failure("the item is not in its folder's listing");
    m_explorer.apply(action::ShowProperties{});
    return {};
}

std::vector<vask_actions::Resource> ExplorerBusApplication::resources() const { return m_explorer.resources(); }

std::optional<vask_actions::Resource> ExplorerBusApplication::resource(std::string_view id) const
{
    return m_explorer.resource(id);
}

vask_actions::InvocationOutcome ExplorerBusApplication::invoke(const vask_actions::Invocation& invocation)
{
    return m_explorer.invoke(invocation);
}

std::optional<vask_bus::InvocationState> ExplorerBusApplication::take_completion(const vask_actions::InvocationId& id)
{
    auto record = m_explorer.take_completion(id);
    if (!record)
        return std::nullopt;
    using State = vask_bus::InvocationState::State;
    return vask_bus::InvocationState{record->succeeded ? State::Succeeded : State::Failed, record->text};
}

std::string ExplorerBusApplication::view_state() const { return m_explorer.view_state_json(); }

std::vector<const vask_ui::search::provider::SearchCatalog*> ExplorerBusApplication::search_catalogs() const
{
    return m_explorer.search_catalogs();
}

} // namespace file_explorer
