#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"

namespace file_explorer {

// Staging names inside a destination and next to a quarantined source.
inline constexpr std::string_view kStagingPrefix = ".vask-transfer-";
inline constexpr std::string_view kQuarantinePrefix = ".vask-transfer-source-";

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

// Removes the folder `path` that this program made (a staging folder, a copy back), with all in
// it: folders inside that keep a read-only mode of the items they were copied from are made
// writable first. Never used on a user's own items.
vask_base::Result<void> remove_own_tree(const std::filesystem::path& path);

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

// What a staging folder is for, written into its owner file: the cleanup treats a copy's payload
// (a duplicate of something still in place) differently from a move's.
enum class StagingKind { Copy, Move, Download };

// The owner file inside every staging folder: it carries the signature of this program and the
// staging's kind, and its owner holds an exclusive lock on it for as long as the staging is in use.
inline constexpr const char* kStagingOwnerFile = "owner";

// Owns one transfer's private staging folder (".vask-transfer-<uuid>" inside the destination).
// Dropped while unfinished, it removes the staging folder and logs when that fails. While it
// lives it holds the lock of the folder's owner file: a signed staging folder nobody holds a lock
// on was left by a process that died, and remove_abandoned_staging may take it away.
class StagingGuard {
  public:
    // Creates a staging folder in `folder` and claims it: the owner file is created, locked and
    // signed before anything else is put there.
    static vask_base::Result<StagingGuard> create(const std::filesystem::path& folder, StagingKind kind);

    StagingGuard(StagingGuard&& other) noexcept;
    StagingGuard& operator=(StagingGuard&&) = delete;
    ~StagingGuard();
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;

    const std::filesystem::path& staging() const { return m_staging; }
    const std::filesystem::path& payload() const { return m_payload; }
    bool is_finished() const { return m_finished; }
    // After this the guard never touches the file system again.
    void mark_finished() { m_finished = true; }

    // Removes the staging folder and finishes the guard; `error` gains a note naming the retained
    // payload (and the removal's kind) when the removal fails.
    vask_base::Error abandon(vask_base::Error error);
    std::string abandon(std::string message) { return abandon(vask_base::Error{.text = std::move(message)}).text; }

  private:
    StagingGuard(std::filesystem::path staging, vask_base::UniqueFd lock);

    std::filesystem::path m_staging;
    std::filesystem::path m_payload;
    vask_base::UniqueFd m_lock;
    bool m_finished = false;
};

// The file a move creates in its staging folder before its source starts to leave: from then on
// the staged payload may be the only whole copy, and an abandoned staging folder holding it is
// kept for the user rather than removed.
inline constexpr const char* kSourceLeavingMarker = "source-leaving";

// True when `name` is `prefix` followed by a canonical lower-case version-4 UUID, as the staging
// folders this program creates are named.
bool is_staging_name(std::string_view name, std::string_view prefix);

// Takes away the staging folders a killed process left in `folder`, and only those that are
// provably ours: named `prefix` + a canonical version-4 UUID, a real folder of this user, older
// than `settle`, holding exactly our layout (the signed owner file and the payload), with its lock
// free and no source-leaving marker. A copy's or a download's payload is removed; a move's goes to
// the Trash, since its source may have changed since. Anything else is left alone and logged once.
// Gives how many were taken away; failures are logged, never reported, since the transfer that
// looks goes on regardless.
std::size_t remove_abandoned_staging(const std::filesystem::path& folder, std::string_view prefix,
                                     std::chrono::seconds settle = std::chrono::seconds(10));

// Logs a staging cleanup warning with its message, path and error (target "file_explorer::fileops").
void log_staging_warning(std::string_view message, const std::filesystem::path& path, std::string_view error);

} // namespace file_explorer
