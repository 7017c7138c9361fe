#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/workspace-sim/workspace_state.hpp"

namespace vask_workspace_sim {

// What the command line asks for.
struct Options {
    std::optional<std::filesystem::path> state_file;
    std::vector<InjectedFailure> failures;
    bool foreground = false;
    // Also serve the workspace's share service on this Unix socket path.
    std::optional<std::filesystem::path> share_socket;
    Clock::duration retry_delay = kDefaultRetryDelay;
    std::filesystem::path backing;
    std::filesystem::path mount_point;
    bool help = false; // --help: print the usage and do nothing else
};

// The usage text, one option a line.
std::string_view usage();

// Reads the command line's arguments (without the program's name).
vask_base::Result<Options> parse_options(std::span<const std::string_view> arguments);

// Reads "PATH:ATTRIBUTE:ERRNO" (the path may itself hold colons).
vask_base::Result<InjectedFailure> parse_failure(std::string_view text);

} // namespace vask_workspace_sim
