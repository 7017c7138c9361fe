// Published commands: the explorer's command table answers every invocation except the control
// invocations of toolkit controls, which go to the control with that id.
#include <utility>

#include "files_app/file_explorer_widget.hpp"
#include "platform/actions/control_invocation.hpp"

namespace file_explorer {

vask_ui::InvocationOutcome FileExplorerWidget::invoke(const vask_actions::Invocation& invocation)
{
    if (invocation.command_id != vask_actions::kControlInvokeCommand) {
        // File operations started by this command answer it when they finish.
        auto previous = std::exchange(m_serving, invocation.id);
        auto outcome = m_commands.invoke(invocation, *this);
        m_serving = previous;
        return outcome;
    }
    auto control = vask_actions::ControlInvocation::from_invocation(invocation);
    if (!control)
        return vask_ui::InvocationOutcome::not_handled();
    if (control->control_id == m_retry.control_id() && m_load_error) {
        reload();
        return vask_ui::InvocationOutcome::handled();
    }
    if (m_toolbar.invoke_control(control->control_id)) {
        apply_view_events();
        return vask_ui::InvocationOutcome::handled();
    }
    return vask_ui::InvocationOutcome::not_handled();
}

std::vector<std::filesystem::path> FileExplorerWidget::place_paths() const
{
    std::vector<std::filesystem::path> paths;
    for (const auto& f : m_favourites.items())
        paths.push_back(f.path);
    for (const auto& p : system_places(m_env.trash_files_dir))
        paths.push_back(p.path);
    return paths;
}

} // namespace file_explorer
