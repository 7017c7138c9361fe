#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"

namespace file_explorer {

// The text for a path holding a NUL byte, which no system call can take.
inline constexpr const char* kNulInPathText = "file name contained an unexpected NUL byte";

// True when `path` holds a NUL byte.
bool holds_nul(const std::filesystem::path& path);

// One atomic rename that fails with EEXIST when `to` exists; never replaces anything.
// A path holding a NUL byte fails with EINVAL before any system call.
vask_base::Result<void> no_replace_rename(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path`: a missing path is success, a directory (never followed when it is a symbolic
// link) goes recursively, anything else is unlinked. The first error ends the removal.
vask_base::Result<void> remove_path(const std::filesystem::path& path);

// A new random (version 4) UUID in its lower-case hyphenated form.
std::string random_uuid_text();

// Creates a private folder named `prefix` + UUID inside `folder` (bits 0700), retrying up to 32
// times on name collisions; after 32 collisions fails with `exhausted_text`.
vask_base::Result<std::filesystem::path> create_private_folder(const std::filesystem::path& folder,
                                                      std::string_view prefix,
                                                      std::string_view exhausted_text);

// Renames `source` next to itself under `prefix` + UUID without replacing anything, retrying up
// to 32 times on collisions; after 32 collisions fails with `exhausted_text`.
vask_base::Result<std::filesystem::path> rename_to_private_name(const std::filesystem::path& source,
                                                       std::string_view prefix,
                                                       std::string_view exhausted_text);

// Owns one transfer's private staging folder (".vask-transfer-<uuid>" inside the destination).
// Dropped while unfinished, it removes the staging folder and logs when that fails. While it
// lives it holds an exclusive lock on the folder: a staging folder nobody holds a lock on was
// left by a process that died, and remove_abandoned_staging may take it away.
class StagingGuard {
  public:
    StagingGuard(std::filesystem::path staging, std::filesystem::path payload);
    ~StagingGuard();
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;

    const std::filesystem::path& staging() const { return m_staging; }
    const std::filesystem::path& payload() const { return m_payload; }
    bool is_finished() const { return m_finished; }
    // After this the guard never touches the file system again.
    void mark_finished() { m_finished = true; }

    // Removes the staging folder and finishes the guard; `message` gains a note naming the
    // retained payload when the removal fails.
    std::string abandon(std::string message);

  private:
    std::filesystem::path m_staging;
    std::filesystem::path m_payload;
    vask_base::UniqueFd m_lock;
    bool m_finished = false;
};

// The file a move creates in its staging folder before its source starts to leave: from then on
// the staged payload may be the only whole copy, and an abandoned staging folder holding it is
// kept for the user rather than removed.
inline constexpr const char* kSourceLeavingMarker = "source-leaving";

// Removes the staging folders (`prefix` + UUID) in `folder` that a process killed outright left
// behind: folders of this user that no live transfer holds locked and that were not created in
// the last few seconds. A move's folder whose source had started to leave is kept and logged.
// Gives how many were removed; failures are logged, never reported, since the transfer that
// looks goes on regardless.
std::size_t remove_abandoned_staging(const std::filesystem::path& folder, std::string_view prefix,
                                     std::chrono::seconds settle = std::chrono::seconds(10));

// Logs a staging cleanup warning with its message, path and error (target "file_explorer::fileops").
void log_staging_warning(std::string_view message, const std::filesystem::path& path, std::string_view error);

} // namespace file_explorer
