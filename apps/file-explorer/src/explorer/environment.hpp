#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/base/result.hpp"
#include "platform/desktop/opener.hpp"
#include "platform/thumbnail/thumbnail_service.hpp"

namespace file_explorer {

// What the explorer takes from its host; tests supply their own folders.
struct ExplorerEnvironment {
    // The application's configuration folder ("zoom", "favorites"), or none.
    std::optional<std::filesystem::path> config_dir;
    // The Trash's "files" folder, or none.
    std::optional<std::filesystem::path> trash_files_dir;
    vask_desktop::opener::Mode opener_mode = vask_desktop::opener::Mode::Desktop;
    // Called instead of the desktop opener when the mode is Embedded.
    std::function<vask_base::Status(const std::filesystem::path&)> embedded_opener;
    // The templates folder for "New file"; none hides the template items.
    std::optional<std::filesystem::path> templates_dir;
    // Where the explorer starts when no workspace root applies; the home folder when empty.
    std::filesystem::path home;
    // A preview service supplied by the host (a demonstration) and used as is; none: the explorer
    // makes its own in the configuration folder.
    std::shared_ptr<thumbnail::ThumbnailService> thumbnails;
    // Runs without previews at all (hosts that never paint, tests of other things).
    bool without_thumbnails = false;
    // How long the window waits for a file operation before letting it run on with its progress
    // shown; none waits until it has finished (tests that look at outcomes right after an action).
    std::optional<std::chrono::milliseconds> file_operation_wait;

    // The environment of the running desktop session.
    static ExplorerEnvironment from_desktop();
};

} // namespace file_explorer
