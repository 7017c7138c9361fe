#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/desktop/persist.hpp"
#include "platform/ui/event_source.hpp"
#include "platform/ui/widget.hpp"

namespace vask_ui::launch {

// Why an application could not start; the process reports it and exits with status 1.
struct LaunchError {
    std::string description;
};

// The command line as parsed against the application's declared options.
class LaunchArgs {
public:
    const std::vector<std::string>& positional() const { return m_positional; }
    // The value given to an option that takes one ("--size"), if it was given.
    std::optional<std::string> value(std::string_view option) const;
    bool flag(std::string_view option) const;
    const std::optional<std::string>& screenshot_scenario() const { return m_scenario; }
    const std::optional<std::string>& screenshot_output() const { return m_output; }

    // Parses `args` (without the program name).
    static std::expected<LaunchArgs, LaunchError> parse(std::span<const std::string> args,
                                                        std::span<const std::string_view> value_options,
                                                        std::span<const std::string_view> flag_options,
                                                        std::span<const std::string_view> scenarios);

private:
    std::vector<std::string> m_positional;
    std::map<std::string, std::string, std::less<>> m_values;
    std::vector<std::string> m_flags;
    std::optional<std::string> m_scenario;
    std::optional<std::string> m_output;
};

// A source of the history view, as registered with the desktop.
struct HistorySource {
    int kind = 0;
    std::string_view id;
    std::string_view label;
};
struct HistoryDescriptor {
    std::string_view app_id;
    std::vector<HistorySource> sources;
};

using RootFactory = std::function<std::expected<std::unique_ptr<Widget>, LaunchError>(const LaunchArgs&)>;
using ScreenshotHook = std::function<std::expected<void, LaunchError>(const LaunchArgs&)>;
using StateDocumentHook = std::function<std::unique_ptr<vask_desktop::persist::StateDocument>(const vask_desktop::persist::OpenOptions&)>;
// Called before any window exists (never in screenshot mode): true when the launch was handed to
// an instance already running, and this process should exit without opening a window.
using HandOffHook = std::function<bool(const LaunchArgs&)>;
// Called once the root widget exists: the sources the event loop serves beside the window.
using EventSourcesHook = std::function<std::vector<std::unique_ptr<EventSource>>(Widget& root, const LaunchArgs&)>;

// Everything the toolkit needs to run an application.
struct LaunchDescription {
    std::string_view app_id;
    std::string_view window_title;
    std::vector<std::string_view> value_options;
    std::vector<std::string_view> flag_options;
    std::vector<std::string_view> screenshot_scenarios;
    const HistoryDescriptor* history = nullptr;
    RootFactory root_factory;
    ScreenshotHook screenshot;
    std::function<std::pair<std::uint32_t, std::uint32_t>()> window_size;
    StateDocumentHook state_document;
    HandOffHook hand_off;
    EventSourcesHook event_sources;
};

// Runs the application until its window closes. Parses the process's command line against the
// description; in screenshot mode ("--screenshot NAME --output FILE") calls the screenshot hook instead
// of opening a window.
std::expected<void, LaunchError> run(const LaunchDescription& description, int argc, char** argv);

// The process arguments as the operating system gave them, program name first (valid inside `run`).
const std::vector<std::string>& process_arguments();

// The state document opened at launch, if the application has one.
vask_desktop::persist::StateDocument* state_document();

} // namespace vask_ui::launch
