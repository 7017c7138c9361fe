/*
 * Builds the Workspace. open_workspace loads the optional state file, opens the backing folder and
 * passes both to the constructor, which wires the folder into the state's history service and
 * folder test.
 */
#include "platform/workspace-sim/fuse/workspace.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "platform/base/os_error.hpp"
#include "platform/workspace-sim/state_file.hpp"

namespace vask_workspace_sim {

// Members are initialised in declaration order, so backing is already set when backing_by_fd and
// the history service read its descriptor.
Workspace::Workspace(vask_base::UniqueFd folder, StateFile state_file, const Options& options)
    : backing(std::move(folder)), backing_by_fd(fmt::format("/proc/self/fd/{}/", backing.get())),
      state(std::move(state_file.items), options.failures, options.retry_delay,
            HistoryService(std::move(state_file.workspace_id), backing.get()))
{
    // The state asks whether a key names a folder; the empty key is the backing root, tested as
    // ".".
    state.use_folder_test([fd = backing.get()](std::string_view key) {
        struct stat st {};
        const std::string relative = key.empty() ? std::string(".") : std::string(key);
        return ::fstatat(fd, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    });
}

vask_base::Result<std::unique_ptr<Workspace>> open_workspace(const Options& options)
{
    // Without a state file, the state starts from a default StateFile.
    StateFile state_file;
    if (options.state_file) {
        auto loaded = load_state_file(*options.state_file);
        if (!loaded)
            return std::unexpected(loaded.error());
        state_file = std::move(*loaded);
    }
    vask_base::UniqueFd folder(::open(options.backing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.is_valid()) {
        const auto error = vask_base::Error::os(errno);
        // The OS error keeps its code, and its text is prefixed with the folder's path.
        return vask_base::failure(
            error.with_text(fmt::format("backing folder {}: {}", options.backing.string(), error.text)));
    }
    return std::make_unique<Workspace>(std::move(folder), std::move(state_file), options);
}

} // namespace vask_workspace_sim
