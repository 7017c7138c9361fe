#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/base/result.hpp"

namespace vask_workspace_sim {

// The files of the backing folder that the service rewrites itself (a restored version, a kept
// conflict copy), by item key. Each change is whole or absent: content is written to a hidden
// file beside its target, synced, then renamed into place.
class BackingFiles {
  public:
    // `folder` is borrowed; -1 when there is none, and every change fails with EROFS.
    explicit BackingFiles(int folder = -1) : m_folder(folder) {}

    // The content of the regular file `key`, when it holds at most `limit` bytes (else EFBIG).
    vask_base::Result<std::string> read(std::string_view key, std::size_t limit) const;

    // Replaces the content of the regular file `key` with `bytes`, keeping its mode and owner.
    vask_base::Status replace(std::string_view key, std::string_view bytes) const;

    // Creates the file `key` holding `bytes` unless something has that name already; false then.
    vask_base::Result<bool> create_new(std::string_view key, std::string_view bytes) const;

  private:
    // Writes `bytes` to a fresh hidden file in the folder of `key`; its name relative to the folder.
    vask_base::Result<std::string> write_beside(std::string_view key, std::string_view bytes,
                                                mode_t mode) const;
    // Syncs the folder holding `key`, so that a rename into it lasts.
    void sync_folder_of(std::string_view key) const;

    int m_folder = -1;
};

} // namespace vask_workspace_sim
