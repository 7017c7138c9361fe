#pragma once

#include <filesystem>

namespace file_explorer {

// "vask-files-archive-demo.zip" in the temporary folder: a small trip archive.
std::filesystem::path build_archive_demo();

// "vask-files-sync-demo" in the temporary folder: files whose synchronisation states are local,
// projected and downloading, and a shared folder.
std::filesystem::path build_sync_demo();

} // namespace file_explorer
