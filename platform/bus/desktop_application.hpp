#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/actions/invocation.hpp"
#include "platform/actions/resource.hpp"
#include "platform/base/result.hpp"

namespace vask_ui::search::provider {
class SearchCatalog;
}

namespace vask_bus {

// Where a pending invocation stands.
struct InvocationState {
    enum class State { Pending, Succeeded, Failed };
    State state = State::Pending;
    std::string text; // the failure text; empty otherwise
};

// What an application answers on the session bus. The bus calls it on the UI thread, one call
// at a time, and never waits on it: each call returns at once.
class DesktopApplication {
public:
    virtual ~DesktopApplication() = default;

    // The desktop activated the application (a launcher, a notification).
    virtual void activate() = 0;
    // Opens each location: a folder is shown, a file is shown selected in its folder.
    virtual vask_base::Status open(std::span<const std::filesystem::path> paths) = 0;
    // The file manager requests other programs make ("show this folder", "show these files").
    virtual vask_base::Status show_folders(std::span<const std::filesystem::path> paths) = 0;
    virtual vask_base::Status show_items(std::span<const std::filesystem::path> paths) = 0;
    virtual vask_base::Status show_item_properties(std::span<const std::filesystem::path> paths) = 0;

    // The published resources and the door for their actions.
    virtual std::vector<vask_actions::Resource> resources() const = 0;
    // One resource by id; apps with resources too many to list answer those here.
    virtual std::optional<vask_actions::Resource> resource(std::string_view id) const
    {
        for (auto& r : resources())
            if (r.id == id)
                return std::move(r);
        return std::nullopt;
    }
    virtual vask_actions::InvocationOutcome invoke(const vask_actions::Invocation& invocation) = 0;
    // The completion of a pending invocation, once its work has finished; none while it runs.
    virtual std::optional<InvocationState> take_completion(const vask_actions::InvocationId& id) = 0;

    // What the main view shows, as JSON text.
    virtual std::string view_state() const = 0;
    // The catalogues the desktop search queries, in the order results should be shown.
    virtual std::vector<const vask_ui::search::provider::SearchCatalog*> search_catalogs() const = 0;
};

} // namespace vask_bus
