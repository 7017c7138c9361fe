// The window's search: the search catalogues the explorer keeps, the search field that lists
// their matches in the path bar's place (Primary+F, or the toolbar's search button), and a chosen
// result's action run through the explorer's own command dispatch, as the desktop's search runs it.
#include "files_app/file_explorer_widget.hpp"
#include "i18n/messages.hpp"
#include "platform/actions/address_invocation.hpp"

namespace file_explorer {

using vask_ui::InvocationOutcome;
using vask_ui::InvocationStatus;

std::vector<const vask_ui::search::provider::SearchCatalog*> FileExplorerWidget::search_catalogs() const
{
    return {&m_places_catalog, &records_catalog(), &m_remote_catalog};
}

InvocationOutcome
FileExplorerWidget::activate_search_entry(const vask_ui::search::provider::SearchEntry& entry)
{
    // Run from the window, nobody waits on a pending invocation's completion: it needs no id.
    auto invocation = vask_actions::resolve_action_address(resource(entry.action.resource_id), entry.action);
    auto outcome = invocation ? invoke(*invocation) : InvocationOutcome::not_handled();
    // A result whose resource or action went away (or that no command takes) is not there any more.
    if (outcome.status == InvocationStatus::NotHandled)
        outcome = InvocationOutcome::failed(i18n::message("files-search-result-gone"));
    if (outcome.status == InvocationStatus::Failed)
        set_notice(outcome.text);
    mark_dirty();
    return outcome;
}

void FileExplorerWidget::open_search()
{
    // The field takes the keys from the view, the places and a narrow window's sidebar.
    m_shell.set_sidebar_open(false);
    m_places.focused = false;
    if (m_sidebar)
        m_sidebar->set_focus(false);
    if (m_view)
        m_view->set_focus(false);
    m_toolbar.open_search(search_catalogs());
    m_toolbar.search().set_limit(bounds());
    mark_dirty();
}

bool FileExplorerWidget::handle_search_event(const vask_ui::InputEvent& event, vask_ui::EventContext& context)
{
    m_toolbar.handle_event(event, context);
    if (!m_toolbar.is_searching())
        focus_view(); // an Escape, a chosen result or a press elsewhere ends the search
    apply_view_events();
    mark_redraw();
    // Keys never get past an open search; a press that ended it still reaches what it landed on.
    return context.handled || std::holds_alternative<vask_ui::KeyPress>(event) ||
           std::holds_alternative<vask_ui::TextCommit>(event);
}

bool FileExplorerWidget::apply_search_event(const ViewEvent& event)
{
    if (auto* toolbar = std::get_if<view_event::Toolbar>(&event);
        toolbar && toolbar->command == view_event::ToolbarCommand::OpenSearch) {
        open_search();
        return true;
    }
    if (auto* chosen = std::get_if<view_event::ActivateSearchResult>(&event)) {
        // The search closed as the result was chosen (by a key, a click or a reader's press).
        focus_view();
        activate_search_entry(chosen->entry);
        return true;
    }
    return false;
}

} // namespace file_explorer
