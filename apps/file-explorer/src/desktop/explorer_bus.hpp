#pragma once

#include "platform/bus/desktop_application.hpp"

namespace file_explorer {

class FileExplorerWidget;

// The explorer as the session bus sees it: the desktop's requests (activate, open, show these
// folders or items, their properties), the published resources and actions, the view-state
// snapshot and the search catalogues, all answered on the UI thread.
class ExplorerBusApplication final : public vask_bus::DesktopApplication {
public:
    explicit ExplorerBusApplication(FileExplorerWidget& explorer) : m_explorer(explorer) {}

    void activate() override {}
    vask_base::Status open(std::span<const std::filesystem::path> paths) override;
    vask_base::Status show_folders(std::span<const std::filesystem::path> paths) override;
    vask_base::Status show_items(std::span<const std::filesystem::path> paths) override;
    vask_base::Status show_item_properties(std::span<const std::filesystem::path> paths) override;
    std::vector<vask_actions::Resource> resources() const override;
    std::optional<vask_actions::Resource> resource(std::string_view id) const override;
    vask_actions::InvocationOutcome invoke(const vask_actions::Invocation& invocation) override;
    std::optional<vask_bus::InvocationState> take_completion(const vask_actions::InvocationId& id) override;
    std::string view_state() const override;
    std::vector<const vask_ui::search::provider::SearchCatalog*> search_catalogs() const override;

private:
    FileExplorerWidget& m_explorer;
};

} // namespace file_explorer
