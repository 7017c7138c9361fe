#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/base/result.hpp"

namespace vask_workspace_sim {

// How to start the stand-in.
struct MountOptions {
    std::filesystem::path program;      // the vask-workspace-sim binary; empty when it was not built
    std::string state_json;             // the state file's text; empty for no state file
    std::vector<std::string> failures;  // each "PATH:ATTRIBUTE:ERRNO", passed as --fail
    std::vector<std::string> arguments; // further options, e.g. {"--retry-delay", "2000"}
};

// The stand-in running in the foreground over a fresh mount point, on a fresh backing folder,
// both inside one fresh temporary folder: the constructor returns once the mount is listed in
// /proc/self/mountinfo (or the program failed). Dropping it unmounts (fusermount3 -u, else a lazy
// umount2), stops the program and removes the folders.
class SimMount {
  public:
    explicit SimMount(const MountOptions& options);
    ~SimMount();
    SimMount(const SimMount&) = delete;
    SimMount& operator=(const SimMount&) = delete;

    bool is_mounted() const { return m_mounted; }
    // True when this machine cannot mount FUSE file systems (no usable /dev/fuse, or the mount
    // itself refused) or the program was not built; tests skip then instead of failing.
    bool is_unsupported() const { return m_error.kind == vask_base::ErrorKind::Unsupported; }
    // Why it is not mounted (empty when it is).
    const vask_base::Error& error() const { return m_error; }

    const std::filesystem::path& backing() const { return m_backing; }
    const std::filesystem::path& mount_point() const { return m_mount_point; }
    // An item inside the mount point.
    std::filesystem::path operator/(std::string_view relative) const { return m_mount_point / relative; }
    // What the program wrote to its standard output and error so far.
    std::string log() const;

    // Unmounts and stops the program now (dropping it then does nothing more than remove the
    // folders). Fails when the mount could not be taken down or the program did not leave
    // cleanly by itself (its log is in the text).
    vask_base::Status stop();

    // True when `mount_point` is listed in /proc/self/mountinfo as a FUSE mount.
    static bool is_fuse_mount(const std::filesystem::path& mount_point);

  private:
    vask_base::Status start(const MountOptions& options);
    vask_base::Status wait_for_mount();
    vask_base::Status stop_process();
    void remove_folders();

    std::filesystem::path m_root;
    std::filesystem::path m_backing;
    std::filesystem::path m_mount_point;
    std::filesystem::path m_log;
    pid_t m_pid = -1;
    bool m_mounted = false;
    vask_base::Error m_error;
};

} // namespace vask_workspace_sim
